// The document property sheet: the common property sheet host's callback and the two
// document property exports over it.
#pragma once

#include "exports.h"
#include "ui_context.h"
#include "win/winddiui.h"
#include "windows.h"

namespace ui {

#define DRIVER_DEVMODE_BYTES DRIVER_DEVMODE_SIZE

// A page kind of the description: its dialog procedure and its page slot. A kind without
// a procedure has no page in this build.
struct PageKindEntry {
    WORD kind;
    DLGPROC procedure;
    int slot;
};

// The page kinds this library shows.
const PageKindEntry* LibraryPageKinds(size_t* count);

// Adds one page per FEATURE_PROPERTY_PAGES option, in list order, with the procedures of
// `kinds`. FALSE when a kind is not in the table (or has no procedure) or a page cannot be
// added; `lastPage` holds the handle of the page added last.
BOOL AddDescriptionPages(UiContext* context, const PageKindEntry* kinds, size_t count);

// Copies the working device mode to the caller's output as the sheet's copy-out does,
// refusing (ERROR_INSUFFICIENT_BUFFER) an output smaller than what it would write.
BOOL CopyWorkingDevModeOut(const UiContext* context, const DEVMODEW* input, DEVMODEW* output, DWORD outputBytes);

LONG RunDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW output, PDEVMODEW input,
                           DWORD mode);

}  // namespace ui

