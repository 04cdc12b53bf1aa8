// Finding the property sheet host's calls in the system's modules.
#include "sheet_host.h"

namespace ui {

namespace {

// Looks in compstui first, then comctl32, and only in modules already loaded in the process, since
// GetModuleHandleW loads nothing; the first module that exports the name wins, and nullptr comes
// back when neither does.
FARPROC SystemEntry(const char* name) {
    for (LPCWSTR module : {u"compstui", u"comctl32"})
        if (HMODULE handle = GetModuleHandleW(module))
            if (FARPROC entry = GetProcAddress(handle, name)) return entry;
    return nullptr;
}

}  // namespace

LONG ShowCommonPropertySheet(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result) {
    using Fn = LONG(WINAPI*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);
    auto show = reinterpret_cast<Fn>(SystemEntry("CommonPropertySheetUIW"));
    if (!show) {
        // Callers that get ERR_CPSUI_GETLASTERROR read GetLastError, so a missing host is reported
        // as ERROR_CALL_NOT_IMPLEMENTED.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return ERR_CPSUI_GETLASTERROR;
    }
    return show(owner, callback, lParam, result);
}

HPROPSHEETPAGE CreateSheetPage(const PROPSHEETPAGEW* page) {
    using Fn = HPROPSHEETPAGE(WINAPI*)(LPCPROPSHEETPAGEW);
    auto create = reinterpret_cast<Fn>(SystemEntry("CreatePropertySheetPageW"));
    return create ? create(page) : nullptr;
}

void DestroySheetPage(HPROPSHEETPAGE page) {
    using Fn = BOOL(WINAPI*)(HPROPSHEETPAGE);
    // The entry is looked up on each call; without the host the page is left as it is.
    if (auto destroy = reinterpret_cast<Fn>(SystemEntry("DestroyPropertySheetPage"))) destroy(page);
}

}  // namespace ui
