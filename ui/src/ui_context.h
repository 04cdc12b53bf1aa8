// The record that one property sheet works on: its private heap, the printer, the common
// property sheet host's callback, the working device mode that every page shows and
// changes, the printer's names, the shared description and the resource library.
#pragma once

#include "common/description.h"
#include "common/devmode.h"
#include "common/helper_libraries.h"
#include "common/job_info.h"
#include "win/compstui.h"
#include "windows.h"

namespace ui {

#define UI_CONTEXT_HEAP_SIZE 8192
#define UI_PAGE_SLOTS 8
#define UI_IMAGE_CHILDREN 5
#define UI_PAGE_TITLE_CHARS 16

// Bits of UiContext::pageFlags.
#define UIPF_MAIN_PAGE_READY 0x1u
#define UIPF_SPLIT_LIST 0x2u
#define UIPF_IMAGE_PAGE 0x4u

// The settings that a waiting split-screen sheet imposes on the jobs that join it.
struct SplitSettings {
    WORD count;          // main_splitscreen
    WORD gap;            // split_gap
    WORD order;          // main_screenorder
    WORD interpolation;  // main_interpolation
    WORD margins;        // use_margins
};

struct UiContext {
    UiContext* self;  // must equal the record's address
    HANDLE heap;
    HANDLE printer;   // the caller's, not owned
    PFNCOMPROPSHEET pfnComPropSheet;
    HANDLE hComPropSheet;
    DriverDevMode devMode;
    LPWSTR driverName;
    LPWSTR printerName;  // in the driver name's allocation, behind its zero
    PrinterDescription* model;
    HMODULE resourceLibrary;
    LONG_PTR lastPage;
    HWND pageWindow[UI_PAGE_SLOTS];
    DWORD updating;
    HWND imageChildWindow[UI_IMAGE_CHILDREN];
    JobInfo jobInfo;
    // While the pages show a waiting split-screen sheet's split settings in `devMode`
    // (`waitingSplitShown`), the caller's own values of those settings (`ownSplit`), which
    // the sheet hands back in their place.
    SplitSettings ownSplit;
    BOOL waitingSplitShown;
    ImageAdjustLibrary imageAdjustBinding;
    TemplateLibrary templateBinding;
    DWORD pageFlags;
    UiContext* selfEnd;  // must equal the record's address
};

// A new context for the printer with the caller's device mode (or none) merged over the
// printer's; NULL when the heap, the resource library, the description, the printer's
// information or the names cannot be had (nothing is left behind).
UiContext* CreateUiContext(HANDLE printer, const DEVMODEW* callerDevMode);
BOOL DestroyUiContext(UiContext* context);
// TRUE for a context whose two marks hold its address.
BOOL IsUiContextValid(const UiContext* context);

// Adds one driver page (its dialog template is the page kind in the resource library);
// the common UI's handle of the page, 0 on failure.
LONG_PTR AddDriverPage(UiContext* context, DLGPROC procedure, WORD pageKind, WORD titleId);

// The reasons that both sheets answer alike: GET_INFO_HEADER (the sheet's title, this
// library as its instance, the host's icon `iconId`) and DESTROY; -1 for any other reason.
LONG AnswerCommonSheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, UiContext* context, LPWSTR title, ULONG_PTR iconId);
// The end of a sheet's initialisation: the context kept as the sheet's data when `added`,
// else destroyed; 1 or -1.
LONG FinishSheetInit(PPROPSHEETUI_INFO info, UiContext* context, bool added);

}  // namespace ui
