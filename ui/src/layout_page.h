// The layout page of the document property sheet: automatic enlargement, the resampling
// mode, printing inside the paper margins and, when its template carries them, the
// split-screen count, gap, order and print-now choice, with a preview of the sheet. While
// pages of earlier jobs wait for a split-screen sheet, the page takes their split settings
// and locks the controls that would change them.
#pragma once

#include "layout_preview.h"
#include "ui_context.h"
#include "windows.h"

namespace ui {

#define LAYOUT_PAGE_KIND 14

// Controls of the layout page's dialog template (511 to 515 may be absent when the main
// page carries the split-screen choices).
#define IDC_LAYOUT_ENLARGE 500
#define IDC_LAYOUT_MARGINS 501
#define IDC_LAYOUT_INTERPOLATION_LABEL 502
#define IDC_LAYOUT_INTERPOLATION 503
// 509 and 510, the preview and its tile size label, are the preview's own controls.
#define IDC_LAYOUT_SPLIT_LABEL 511
#define IDC_LAYOUT_SPLIT 512
#define IDC_LAYOUT_ORDER_LABEL 513
#define IDC_LAYOUT_ORDER 514
#define IDC_LAYOUT_PRINT_NOW 515

INT_PTR CALLBACK LayoutPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Puts the working device mode into the page's controls (also after a settings file load
// or a setting lock change, while the page is alive).
void RefreshLayoutPage(HWND dialog);
// Reads the page's controls into the working device mode (nothing while updating).
void ReadLayoutPage(HWND dialog);
// The enable and show rules of the page.
void EnableLayoutPage(HWND dialog);

}  // namespace ui
