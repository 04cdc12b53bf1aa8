// The property sheet host's two calls, found at run time: a process whose system lacks the
// common property sheet interface still loads the library, and its sheets then fail
// cleanly instead.
#pragma once

#include "win/compstui.h"
#include "windows.h"

namespace ui {

// CommonPropertySheetUIW; ERR_CPSUI_GETLASTERROR when the host is missing.
LONG ShowCommonPropertySheet(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result);
// CreatePropertySheetPageW; NULL when the host is missing.
HPROPSHEETPAGE CreateSheetPage(const PROPSHEETPAGEW* page);
// DestroyPropertySheetPage of a page that no sheet took.
void DestroySheetPage(HPROPSHEETPAGE page);

}  // namespace ui
