// The main page of the document property sheet: paper, orientation, copies, scaling,
// lamination, cut, handle mode, auto-enlarge, interpolation and the split-screen choices of
// the working device mode. When the model's paper follows the printer's mounted media, the
// page shows the paper that is mounted.
#pragma once

#include "common/description.h"
#include "ui_context.h"
#include "windows.h"

namespace ui {

#define MAIN_PAGE_KIND 2

// Controls of the main page's dialog template.
#define IDC_MAIN_PAPER_LIST 110
#define IDC_MAIN_PAPER 111
#define IDC_MAIN_COPIES 112
#define IDC_MAIN_COPIES_SPIN 113
#define IDC_MAIN_COPIES_PRINTER 114
#define IDC_MAIN_SCALING 115
#define IDC_MAIN_SCALING_SPIN 116
#define IDC_MAIN_PORTRAIT 117
#define IDC_MAIN_LANDSCAPE 118
#define IDC_MAIN_SAVE_SETTINGS 120
#define IDC_MAIN_LOAD_SETTINGS 131
#define IDC_MAIN_ABOUT 142
#define IDC_MAIN_PRINTER_INFO 143
#define IDC_MAIN_SPARE_LIST 167
#define IDC_MAIN_LAMINATE 331
#define IDC_MAIN_CUT 332
#define IDC_MAIN_CUT_LABEL 333
#define IDC_MAIN_LAMINATE_LABEL 334
#define IDC_MAIN_COPIES_LABEL 356
#define IDC_MAIN_SCALING_LABEL 357
#define IDC_MAIN_HANDLE_MODE 358
#define IDC_MAIN_ENLARGE 500
#define IDC_MAIN_INTERPOLATION_LABEL 502
#define IDC_MAIN_INTERPOLATION 503
#define IDC_MAIN_PREVIEW 510
#define IDC_MAIN_SPLIT_LABEL 511
#define IDC_MAIN_SPLIT 512
#define IDC_MAIN_ORDER_LABEL 513
#define IDC_MAIN_ORDER 514
#define IDC_MAIN_PRINT_NOW 515
#define IDC_MAIN_ENLARGE_PRINTER 516
#define IDC_MAIN_ENLARGE_PRINTER_NOTE 517
#define IDC_MAIN_COPIES_PRINTER_NOTE 518

// The about dialog opened by the main page: the model's first three about texts.
#define ABOUT_DIALOG_TEMPLATE 11
#define IDC_ABOUT_FIRST_TEXT 336
#define IDC_ABOUT_LAST_TEXT 338

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MainPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void MainPageSetup(HWND dialog);
void MainPageRefresh(HWND dialog);
// The working device mode in the controls; with `mountedPaper` the paper follows the
// printer's mounted media where the model says so (MainPageRefresh), without it the
// device mode's own paper is shown.
void ShowMainPageValues(HWND dialog, bool mountedPaper);
void MainPageApply(HWND dialog);
void MainPageEnable(HWND dialog);
void MainPageDefaults(HWND dialog);
void PaperSelectionChanged(HWND dialog);
void SetPaperSizeFromOption(DriverDevMode* devMode, const PaperOption* paper);
const PaperOption* FindMountedPaper(const UiContext* context);
// A numeric edit of the page read as an unsigned number (`fallback` when it holds none) and
// kept within the range feature's minimum and maximum.
LONG ReadClampedEdit(HWND dialog, int edit, LONG fallback, FeatureId range);

// Split pages still waiting in the printer's job information (shared by the pages that
// show the split-screen choices).
BOOL SplitPagesPending();
DWORD SplitPagesWaiting();
// Set by the other page that reads the job information (the layout page).
void SetSplitState(BOOL pending, DWORD waiting);

}  // namespace ui
