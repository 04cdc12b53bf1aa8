// The document property sheet host: the context's life through the common property sheet
// host's reasons, the driver pages of the description, and the copy back to the caller.
#include "document_sheets.h"

#include "common/devmode_ops.h"
#include "image_page.h"
#include "layout_page.h"
#include "main_page.h"
#include "message_page.h"
#include "model_data.h"
#include "page_mechanics.h"
#include "setting_lock_page.h"
#include "sheet_host.h"
#include "split_state.h"
#include "template_page.h"
#include "tone_page.h"

namespace ui {

namespace {

#define SHEET_ICON_DOCUMENT 64082

// The pages are added as they are built; until then their kinds fail the sheet.
const PageKindEntry kPageKinds[] = {
    {2, MainPageProc, PAGE_SLOT_MAIN},
    {3, ImageAdjustPageProc, PAGE_SLOT_IMAGE},
    {12, ImageAdjustPageProc, PAGE_SLOT_IMAGE},
    {7, MessagePageProc, PAGE_SLOT_MESSAGE},
    {14, LayoutPageProc, PAGE_SLOT_LAYOUT},
    {23, TemplatePageProc, PAGE_SLOT_TEMPLATE},
    {25, AdjustmentPageProc, PAGE_SLOT_TONE},
    {26, SettingLockPageProc, PAGE_SLOT_SETTING_LOCK},
};

// Returns the first row with this kind and a procedure. Kinds 3 and 12 both give the image
// adjustment page.
const PageKindEntry* FindKind(const PageKindEntry* kinds, size_t count, WORD kind) {
    for (size_t i = 0; i < count; ++i)
        if (kinds[i].kind == kind && kinds[i].procedure) return &kinds[i];
    return nullptr;
}

// Either bit means the caller's output receives the working device mode.
bool CopiesBack(DWORD mode) { return (mode & (DM_UPDATE | DM_COPY)) != 0; }

// The silent form: the size, or the working device mode copied out.
LONG SilentDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
    // cbOut carries the caller's output size in and the driver's size out, so the caller's value
    // is saved before it is overwritten.
    const DWORD callerBytes = header->cbOut;
    header->cbOut = DRIVER_DEVMODE_BYTES;
    // A zero mode or no output is only a size query, answered without building a context.
    if (header->fMode == 0 || !header->pdmOut) return DRIVER_DEVMODE_BYTES;
    UiContext* context = CreateUiContext(header->hPrinter, header->pdmIn);
    if (!context) return -1;
    // Without DM_UPDATE or DM_COPY, the context is built and dropped, and success is reported.
    LONG answer = 1;
    if (CopiesBack(header->fMode) && !CopyWorkingDevModeOut(context, header->pdmIn, header->pdmOut, callerBytes))
        answer = -1;
    DestroyUiContext(context);
    return answer;
}

// A context is created only on INIT; every later reason takes it from info->UserData. An invalid
// one fails the reason with -1.
LONG SheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, DOCUMENTPROPERTYHEADER* header) {
    UiContext* context = info->Reason == PROPSHEETUI_REASON_INIT
                             ? CreateUiContext(header->hPrinter, header->pdmIn)
                             : reinterpret_cast<UiContext*>(info->UserData);
    if (!IsUiContextValid(context)) return -1;
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            // Kept in the context for adding pages through the common property sheet host.
            context->pfnComPropSheet = info->pfnComPropSheet;
            context->hComPropSheet = info->hComPropSheet;
            size_t count = 0;
            const PageKindEntry* kinds = LibraryPageKinds(&count);
            return FinishSheetInit(info, context, AddDescriptionPages(context, kinds, count));
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
            if (!result) return -1;
            // Cancel and other results pass through unchanged; only CPSUI_OK can be downgraded.
            LRESULT value = result->Result;
            // A confirmed sheet whose device mode cannot reach the caller is not confirmed.
            if (value == CPSUI_OK && CopiesBack(header->fMode) &&
                !CopyWorkingDevModeOut(context, header->pdmIn, header->pdmOut, header->cbOut))
                value = CPSUI_CANCEL;
            info->Result = static_cast<ULONG_PTR>(value);
            return 1;
        }
        default:
            return AnswerCommonSheetReason(info, lParam, context, header->pszPrinterName, SHEET_ICON_DOCUMENT);
    }
}

}  // namespace

// The count comes from the array size, so adding a row needs no other change.
const PageKindEntry* LibraryPageKinds(size_t* count) {
    *count = sizeof kPageKinds / sizeof kPageKinds[0];
    return kPageKinds;
}

// The kind is read at option offset 20 and passed with the value at offset 22. The first unknown
// kind or failed page stops the loop, and pages added before it stay.
BOOL AddDescriptionPages(UiContext* context, const PageKindEntry* kinds, size_t count) {
    for (const OptionNode* o = GetFirstOption(context->model, FEATURE_PROPERTY_PAGES); o; o = NextOption(o)) {
        const PageKindEntry* entry = FindKind(kinds, count, OptionU16(o, 20));
        if (!entry) return FALSE;
        LONG_PTR page = AddDriverPage(context, entry->procedure, entry->kind, OptionU16(o, 22));
        if (!page) return FALSE;
        context->lastPage = page;
    }
    return TRUE;
}

// With a valid input, each part of `needed` is the smaller of the input's and the working mode's.
// For example, public sizes 220 and 220 with extras 1000 and 1500 need 1220 bytes. Without an
// input, the full working size is needed.
BOOL CopyWorkingDevModeOut(const UiContext* context, const DEVMODEW* input, DEVMODEW* output, DWORD outputBytes) {
    if (!context || !output) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DEVMODEW& working = context->devMode.dm;
    // An input too short to be a device mode says nothing about the caller's sizes.
    if (input && input->dmSize < DEVMODE_SIZE_320) input = nullptr;
    DWORD needed = static_cast<DWORD>(working.dmSize) + working.dmDriverExtra;
    if (input)
        needed = static_cast<DWORD>(input->dmSize < working.dmSize ? input->dmSize : working.dmSize) +
                 (input->dmDriverExtra < working.dmDriverExtra ? input->dmDriverExtra : working.dmDriverExtra);
    if (outputBytes < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The heap, not the stack: a device mode is about 2 KB.
    auto* caller = static_cast<DriverDevMode*>(GlobalAlloc(GMEM_FIXED, sizeof(DriverDevMode)));
    if (!caller) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The caller's copy is built from the context, then written in the shape of `input`.
    DevModeForCaller(context, caller);
    const BOOL copied = CopyDevModeOut(caller, input, output, outputBytes);
    GlobalFree(caller);
    return copied;
}

// With DM_PROMPT the sheet runs with `header` as its init parameter. The answer is the sheet's
// result, or -1 if it could not be shown.
LONG RunDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW output, PDEVMODEW input,
                           DWORD mode) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    header.pszPrinterName = deviceName;
    header.pdmIn = input;
    header.pdmOut = output;
    // This entry receives no output size from its caller, so the driver's own size is assumed.
    header.cbOut = DRIVER_DEVMODE_BYTES;
    header.fMode = mode;
    if (mode & DM_PROMPT) {
        DWORD result = CPSUI_CANCEL;
        LONG shown = ShowCommonPropertySheet(window, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
        if (shown < 0) return -1;
        return static_cast<LONG>(result);
    }
    if (mode == 0) return DRIVER_DEVMODE_BYTES;
    UiContext* context = CreateUiContext(printer, input);
    if (!context) return -1;
    LONG answer = 1;
    // The same silent path as SilentDocumentProperties, but against the fixed driver size.
    if (CopiesBack(mode) && !CopyWorkingDevModeOut(context, input, output, DRIVER_DEVMODE_BYTES)) answer = -1;
    DestroyUiContext(context);
    return answer;
}

}  // namespace ui

using namespace ui;

// A null `info` is the silent call with the header in lParam. Otherwise the header is the init
// parameter given to the sheet.
extern "C" LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    if (!info) {
        auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
        if (!header) return -1;
        return SilentDocumentProperties(header);
    }
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
    if (!header) return -1;
    return SheetReason(info, lParam, header);
}

// Positive results become IDOK, 0 becomes IDCANCEL, and negative values pass through.
extern "C" LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                             PDEVMODEW input, DWORD mode) {
    if (mode == 0 || !output) return DRIVER_DEVMODE_BYTES;
    LONG result = RunDocumentProperties(window, printer, deviceName, output, input, mode);
    if (result > 0) return IDOK;
    if (result == 0) return IDCANCEL;
    return result;
}

extern "C" LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                                     PDEVMODEW input) {
    if (!output) return DRIVER_DEVMODE_BYTES;
    // The sheet is always shown and copied back. Only a positive result gives 1; cancel and
    // failure both give 0.
    return RunDocumentProperties(window, printer, deviceName, output, input, DM_PROMPT | DM_COPY | DM_ADVANCED) > 0
               ? 1 : 0;
}
