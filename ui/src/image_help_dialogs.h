// The print-adjust help dialog (three tabs of explanations) and the four information
// dialogs of the colour detail dialog.
#pragma once

#include "windows.h"

namespace ui {

#define PRINT_ADJUST_HELP_TEMPLATE 21
#define IDC_HELP_TABS 2010
#define IDC_HELP_TEXT 2011
#define IDS_HELP_FIRST_TAB 1175
#define IDS_HELP_FIRST_TEXT 1180
#define HELP_TABS 3

INT_PTR CALLBACK PrintAdjustHelpProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
