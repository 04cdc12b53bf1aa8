// The template folder page: the folder of the watermark template images that lamination
// takes its pattern from, typed or chosen through the template library's folder dialog, and
// checked in the template check dialog.
#pragma once

#include "windows.h"

namespace ui {

#define TEMPLATE_PAGE_KIND 23

// Controls of the page's dialog template.
#define IDC_TEMPLATE_FOLDER 531
#define IDC_TEMPLATE_BROWSE 532
#define IDC_TEMPLATE_CHECK 533
INT_PTR CALLBACK TemplatePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows template_folder of the working device mode in the folder edit.
void RefreshTemplatePage(HWND dialog);
// template_folder from the folder edit (nothing while the sheet is updating).
void ReadTemplatePage(HWND dialog);

}  // namespace ui
