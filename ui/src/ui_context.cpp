// The property sheet's context: built from the printer, its description and the caller's
// device mode; adds the driver's papers as printer forms once per printer.
#include "ui_context.h"

#include <cstring>

#include "common/devmode_ops.h"
#include "common/printer_access.h"
#include "model_data.h"
#include "sheet_host.h"
#include "split_state.h"

namespace ui {

namespace {


// The first PAPER_TABLE_MAX papers of the description, ended by NULL.
void CollectPapers(const PrinterDescription* model, const PaperOption* (&papers)[PAPER_TABLE_MAX + 1]) {
    int n = 0;
    // Stops after PAPER_TABLE_MAX papers, so the table has room for the terminating NULL.
    for (const OptionNode* o = GetFirstOption(model, FEATURE_PAPER); o && n < PAPER_TABLE_MAX; o = NextOption(o))
        papers[n++] = AsPaper(o);
    papers[n] = nullptr;
}

// Adds the driver's papers as printer forms unless printer data "Forms" says they are.
void AddDriverForms(HANDLE printer, const PaperOption* const* papers) {
    DWORD forms = 0;
    // A missing or zero "Forms" value means the forms have not been added yet.
    if (ReadPrinterData(printer, PD_FORMS, &forms, sizeof forms) && forms > 0) return;
    for (int i = 0; papers[i]; ++i) {
        const PaperOption* paper = papers[i];
        FORM_INFO_1W form{};
        form.Flags = FORM_PRINTER;
        form.pName = const_cast<LPWSTR>(OptionName(reinterpret_cast<const OptionNode*>(paper)));
        // FORM_INFO_1 sizes are in thousandths of a millimetre; each unit of the paper's size
        // becomes 100 of them. The imageable area covers the whole form.
        form.Size.cx = paper->width * 100;
        form.Size.cy = paper->height * 100;
        form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
        AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form));  // an existing form is passed over
    }
    // Any nonzero value makes later calls for this printer skip the forms.
    DWORD added = 2;
    SetPrinterDataW(printer, PD_FORMS, REG_DWORD, reinterpret_cast<LPBYTE>(&added), sizeof added);
}

}  // namespace

BOOL IsUiContextValid(const UiContext* context) {
    return context && context->self == context && context->selfEnd == context;
}

UiContext* CreateUiContext(HANDLE printer, const DEVMODEW* callerDevMode) {
    // A growable private heap (the maximum of 0 means no fixed limit) holds the record and its
    // strings, so destroying the heap frees them all at once.
    HANDLE heap = HeapCreate(0, UI_CONTEXT_HEAP_SIZE, 0);
    if (!heap) return nullptr;
    auto* context = static_cast<UiContext*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(UiContext)));
    if (!context) {
        HeapDestroy(heap);
        return nullptr;
    }
    context->self = context;
    context->selfEnd = context;
    context->heap = heap;
    context->printer = printer;

    // Undoes in reverse whatever has been acquired so far, and the heap's destruction frees the
    // record itself.
    auto fail = [&](PRINTER_INFO_2W* info) -> UiContext* {
        if (info) GlobalFree(info);
        if (context->model) ReleaseModelData(context->model);
        if (context->resourceLibrary) FreeLibrary(context->resourceLibrary);
        HeapDestroy(heap);
        return nullptr;
    };

    context->resourceLibrary = LoadResourceLibrary(printer);
    if (!context->resourceLibrary) return fail(nullptr);
    context->model = AcquireModelData(printer);
    if (!context->model) return fail(nullptr);
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
    if (!info) return fail(nullptr);

    const size_t printerChars = static_cast<size_t>(lstrlenW(info->pPrinterName)), driverChars = static_cast<size_t>(lstrlenW(info->pDriverName));
    // One block holds both names: driver, zero, printer, zero. With driver "AB" and printer "XYZ"
    // it is 7 characters, A B 0 X Y Z 0; the zero-filled allocation supplies both terminators.
    auto* names = static_cast<LPWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (printerChars + driverChars + 2) * sizeof(WCHAR)));
    if (!names) return fail(info);
    if (driverChars) std::memcpy(names, info->pDriverName, driverChars * sizeof(WCHAR));
    if (printerChars) std::memcpy(names + driverChars + 1, info->pPrinterName, printerChars * sizeof(WCHAR));
    context->driverName = names;
    context->printerName = names + driverChars + 1;

    const PaperOption* papers[PAPER_TABLE_MAX + 1];
    CollectPapers(context->model, papers);

    // Later merges override earlier ones: the built defaults first, then the printer's device
    // mode, then the caller's, then a waiting split-screen sheet's settings.
    BuildDefaultDevMode(&context->devMode, context->printerName, context->model, printer);
    // Merged without the printer's job information, so that the caller's own split settings
    // are known; a waiting sheet's then go over them, as the merge would put them.
    MergeDevMode(&context->devMode, info->pDevMode, context->model, nullptr);
    MergeDevMode(&context->devMode, callerDevMode, context->model, nullptr);
    DWORD waiting = 0;
    TakeWaitingSplit(context, &waiting);
    GlobalFree(info);

    FormRecord form{};
    FormInfoFromDevMode(nullptr, papers, &context->devMode.dm, &form);
    // Done after the device mode is settled. A failure to add forms does not fail the context.
    AddDriverForms(printer, papers);
    return context;
}

BOOL DestroyUiContext(UiContext* context) {
    if (!IsUiContextValid(context)) return FALSE;
    if (context->resourceLibrary) FreeLibrary(context->resourceLibrary);
    FreeImageAdjustLibrary(&context->imageAdjustBinding);
    FreeTemplateLibrary(&context->templateBinding);
    ReleaseModelData(context->model);
    // Must come last, since the record being read lives in this heap.
    HeapDestroy(context->heap);  // the record and its strings
    return TRUE;
}

LONG_PTR AddDriverPage(UiContext* context, DLGPROC procedure, WORD pageKind, WORD titleId) {
    if (!IsUiContextValid(context) || !context->pfnComPropSheet) return 0;
    WCHAR title[UI_PAGE_TITLE_CHARS] = {};
    LoadStringW(context->resourceLibrary, titleId, title, UI_PAGE_TITLE_CHARS);
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = context->resourceLibrary;
    // The page kind is the dialog template's resource ID in the resource library; the tone page,
    // for example, is 25.
    page.pszTemplate = MAKEINTRESOURCEW(pageKind);
    page.pszTitle = title;
    page.pfnDlgProc = procedure;
    page.lParam = reinterpret_cast<LPARAM>(context);
    HPROPSHEETPAGE handle = CreateSheetPage(&page);
    if (!handle) return 0;
    const LONG_PTR added = context->pfnComPropSheet(context->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                    reinterpret_cast<LPARAM>(handle), 0);
    // A page that the sheet did not take is still ours.
    if (!added) DestroySheetPage(handle);
    return added;
}

LONG AnswerCommonSheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, UiContext* context, LPWSTR title, ULONG_PTR iconId) {
    switch (info->Reason) {
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
            if (!header) return -1;
            header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
            header->pTitle = title;
            header->hInst = LibraryModule();
            header->IconID = iconId;
            return 1;
        }
        case PROPSHEETUI_REASON_DESTROY:
            // UserData is cleared after destruction, so the sheet keeps no pointer to the freed
            // record.
            DestroyUiContext(context);
            info->UserData = 0;
            return 1;
        default:
            return -1;
    }
}

LONG FinishSheetInit(PPROPSHEETUI_INFO info, UiContext* context, bool added) {
    if (!added) {
        DestroyUiContext(context);
        return -1;
    }
    // From here on the sheet owns the context, and the DESTROY reason frees it.
    info->UserData = reinterpret_cast<ULONG_PTR>(context);
    info->Result = 0;
    return 1;
}

}  // namespace ui
