// A printer configuration library for printhost options' tests: a page over the public
// device mode (copies through an edit with an up-down of 1..99, orientation as a radio
// group, print quality in a list, collation as a check box, scale on a track bar, and a
// locked edit); leaving it with copies outside 1..50 is refused with a message box. A second
// page shows collation again (the same setting of the device mode, shown again each time the
// page is shown) and a print quality of its own that is no setting of the device mode.
#include <cstring>
#include <string>

#include "windows.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/prsht.h"
#include "win/winddiui.h"

namespace {

// Kept from process attach so that the pages' dialog templates are loaded from this library.
HMODULE g_module = nullptr;

// State of the one open sheet, shared by both page procedures and the sheet callback. INIT resets
// it for each sheet.
struct Sheet {
    // callback and group are what the sheet gave at INIT. Page uses them to report its result on
    // apply.
    PFNCOMPROPSHEET callback = nullptr;
    HANDLE group = nullptr;
    HANDLE page = nullptr;
    HANDLE finishing = nullptr;
    // The caller's header. Its pdmOut receives the working device mode when the result is OK.
    DOCUMENTPROPERTYHEADER* header = nullptr;
    // Device mode being edited. Both pages read from it and write back to it, which is how
    // collation is one setting across them.
    DEVMODEW working{};
};
Sheet g_sheet;

struct Quality {
    const char16_t* name;
    short dpi;
};
// Maps list entries to dmPrintQuality values. Show selects by dpi and Read converts the selection
// back.
constexpr Quality kQualities[] = {{u"Draft", 150}, {u"Normal", 300}, {u"Fine", 600}};

void Defaults(DEVMODEW& dm, LPCWSTR printer) {
    // Zeroing first leaves the device name terminated and every field outside this page at zero.
    std::memset(&dm, 0, sizeof dm);
    if (printer) {
        size_t n = 0;
        while (printer[n] && n + 1 < CCHDEVICENAME) ++n;
        // At most CCHDEVICENAME - 1 characters are copied, so a 40-character name keeps 31
        // characters plus the zero.
        std::memcpy(dm.dmDeviceName, printer, n * sizeof(WCHAR));
    }
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    // Only these five fields are claimed, and only these five are merged from the caller or read
    // from the pages.
    dm.dmFields = DM_COPIES | DM_ORIENTATION | DM_PRINTQUALITY | DM_COLLATE | DM_SCALE;
    dm.dmCopies = 1;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPrintQuality = 300;
    dm.dmCollate = DMCOLLATE_FALSE;
    dm.dmScale = 100;
}

// The public settings of a caller's device mode that this page keeps.
void Merge(DEVMODEW& dm, const DEVMODEW* in) {
    // An input too short to reach dmFormName is ignored whole. The defaults then stand.
    if (!in || in->dmSize < offsetof(DEVMODEW, dmFormName)) return;
    // A field is taken only when the caller marked it in dmFields. For example, an input with only
    // DM_COPIES changes copies and keeps the other four defaults.
    if (in->dmFields & DM_COPIES) dm.dmCopies = in->dmCopies;
    if (in->dmFields & DM_ORIENTATION) dm.dmOrientation = in->dmOrientation;
    if (in->dmFields & DM_PRINTQUALITY) dm.dmPrintQuality = in->dmPrintQuality;
    if (in->dmFields & DM_COLLATE) dm.dmCollate = in->dmCollate;
    if (in->dmFields & DM_SCALE) dm.dmScale = in->dmScale;
}

void Show(HWND page, const DEVMODEW& dm) {
    // The range must be set before the position, or a position of up to 99 could be clamped to the
    // control's default range.
    SendMessageW(GetDlgItem(page, 102), UDM_SETRANGE32, 1, 99);
    SendMessageW(GetDlgItem(page, 102), UDM_SETPOS32, 0, dm.dmCopies);
    CheckRadioButton(page, 103, 104, dm.dmOrientation == DMORIENT_LANDSCAPE ? 104 : 103);
    HWND quality = GetDlgItem(page, 105);
    for (const auto& q : kQualities) {
        LRESULT at = SendMessageW(quality, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(q.name));
        // If dmPrintQuality matches none of the three dpi values, nothing is selected, and Read
        // then leaves the value unchanged.
        if (q.dpi == dm.dmPrintQuality) SendMessageW(quality, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    CheckDlgButton(page, 106, dm.dmCollate == DMCOLLATE_TRUE ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(GetDlgItem(page, 107), TBM_SETRANGE, TRUE, MAKELPARAM(10, 400));
    SendMessageW(GetDlgItem(page, 107), TBM_SETPOS, TRUE, dm.dmScale);
    // The locked edit always shows "fixed" and is never read back.
    SetDlgItemTextW(page, 108, reinterpret_cast<LPCWSTR>(u"fixed"));
}

void Read(HWND page, DEVMODEW& dm) {
    // Copies is read from the edit's text (item 101), not from the up-down, so a typed value
    // counts.
    dm.dmCopies = static_cast<short>(GetDlgItemInt(page, 101, nullptr, FALSE));
    dm.dmOrientation = IsDlgButtonChecked(page, 104) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    LRESULT q = SendMessageW(GetDlgItem(page, 105), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns -1 when nothing is selected. Only indexes 0 to 2 of kQualities are
    // used.
    if (q >= 0 && q < 3) dm.dmPrintQuality = kQualities[q].dpi;
    dm.dmCollate = IsDlgButtonChecked(page, 106) == BST_CHECKED ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    dm.dmScale = static_cast<short>(SendMessageW(GetDlgItem(page, 107), TBM_GETPOS, 0, 0));
}

INT_PTR CALLBACK Page(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Controls are filled only once, from the working device mode, when the page is created.
        Show(page, g_sheet.working);
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const auto* notify = reinterpret_cast<const NMHDR*>(lParam);
    // On leaving, copies outside 1 to 50, or not a number, keeps the page active. For example, 75
    // passes the up-down's 99 but is refused here with the message box.
    if (notify->code == PSN_KILLACTIVE) {
        BOOL ok = FALSE;
        UINT copies = GetDlgItemInt(page, 101, &ok, FALSE);
        BOOL refuse = !ok || copies < 1 || copies > 50;
        if (refuse) MessageBoxW(page, reinterpret_cast<LPCWSTR>(u"Copies must be from 1 to 50."),
                                reinterpret_cast<LPCWSTR>(u"Settings"), MB_OK | MB_ICONWARNING);
        // A refused page writes nothing into the working device mode.
        if (!refuse) Read(page, g_sheet.working);
        // TRUE in DWLP_MSGRESULT is what keeps the page from being left.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, refuse);
        return TRUE;
    }
    if (notify->code == PSN_APPLY) {
        // Read comes first so that the working device mode holds the page's values before the
        // result is reported.
        Read(page, g_sheet.working);
        // Reports CPSUI_OK for this page. The SET_RESULT case below copies the working device mode
        // out only on that result.
        g_sheet.callback(g_sheet.group, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(g_sheet.page), CPSUI_OK);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    return FALSE;
}

// The finishing page: collation from the device mode whenever it shows, read back when it
// is left; its print quality list belongs to the page alone.
INT_PTR CALLBACK FinishingPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
    // The list holds only "Low" and "High", with "Low" selected, and is never read.
    if (message == WM_INITDIALOG) {
        for (const char16_t* name : {u"Low", u"High"})
            SendMessageW(GetDlgItem(page, 205), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageW(GetDlgItem(page, 205), CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const auto* notify = reinterpret_cast<const NMHDR*>(lParam);
    // Collation is refreshed each time the page becomes active, so a change made on the Settings
    // page shows here.
    if (notify->code == PSN_SETACTIVE)
        CheckDlgButton(page, 201, g_sheet.working.dmCollate == DMCOLLATE_TRUE ? BST_CHECKED : BST_UNCHECKED);
    // Writing collation back on leave makes a change here visible to the other page's Read.
    if (notify->code == PSN_KILLACTIVE)
        g_sheet.working.dmCollate = IsDlgButtonChecked(page, 201) == BST_CHECKED ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    // Only SETACTIVE and KILLACTIVE count as handled. The zero result lets the page be left.
    return notify->code == PSN_SETACTIVE || notify->code == PSN_KILLACTIVE;
}

}  // namespace

WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

WIN_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    // Without info this is the non-UI call: lParam is the header, and a device mode is produced
    // without any pages.
    if (!info) {
        auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
        header->cbOut = sizeof(DEVMODEW);
        // fMode 0 or no output buffer is a size query, answered with the byte count.
        if (header->fMode == 0 || !header->pdmOut) return sizeof(DEVMODEW);
        DEVMODEW dm;
        Defaults(dm, header->pszPrinterName);
        // Defaults, then the caller's marked fields when DM_IN_BUFFER is set.
        if (header->fMode & DM_IN_BUFFER) Merge(dm, header->pdmIn);
        std::memcpy(header->pdmOut, &dm, sizeof dm);
        return 1;
    }
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            // Reset so that nothing from an earlier sheet, such as an old header, carries over.
            g_sheet = Sheet{};
            g_sheet.callback = info->pfnComPropSheet;
            g_sheet.group = info->hComPropSheet;
            g_sheet.header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
            Defaults(g_sheet.working, g_sheet.header->pszPrinterName);
            if (g_sheet.header->fMode & DM_IN_BUFFER) Merge(g_sheet.working, g_sheet.header->pdmIn);
            PROPSHEETPAGEW page{};
            page.dwSize = sizeof page;
            page.hInstance = g_module;
            // Templates 100 and 101 are resources of this library, found through g_module.
            page.pszTemplate = MAKEINTRESOURCEW(100);
            page.pfnDlgProc = Page;
            g_sheet.page = reinterpret_cast<HANDLE>(
                info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0));
            // The same structure is filled in again for the Finishing page.
            page.pszTemplate = MAKEINTRESOURCEW(101);
            page.pfnDlgProc = FinishingPage;
            g_sheet.finishing = reinterpret_cast<HANDLE>(
                info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0));
            // Either page failing to be added fails the whole INIT with -1.
            return g_sheet.page && g_sheet.finishing ? 1 : -1;
        }
        case PROPSHEETUI_REASON_GET_INFO_HEADER: return 1;
        case PROPSHEETUI_REASON_SET_RESULT: {
            auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
            info->Result = static_cast<ULONG_PTR>(result->Result);
            DOCUMENTPROPERTYHEADER* header = g_sheet.header;
            // The copy happens only on an OK result into a buffer that is known and large enough.
            // Otherwise pdmOut is left as it was.
            if (result->Result == CPSUI_OK && header && header->pdmOut && header->cbOut >= sizeof(DEVMODEW))
                std::memcpy(header->pdmOut, &g_sheet.working, sizeof(DEVMODEW));
            return 1;
        }
        case PROPSHEETUI_REASON_DESTROY: return 1;
        // Reasons not handled here are answered with -1.
        default: return -1;
    }
}

WIN_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printer, PDEVMODEW, PDEVMODEW out, LONG* needed, DWORD mode) {
    // Only the driver-default conversion is supported. The input device mode is never used.
    if (mode != CDM_DRIVER_DEFAULT || !needed) return FALSE;
    // A missing or short buffer gets the required size in *needed plus ERROR_INSUFFICIENT_BUFFER,
    // so the caller can retry.
    if (!out || *needed < static_cast<LONG>(sizeof(DEVMODEW))) {
        *needed = sizeof(DEVMODEW);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Defaults(*out, printer);
    *needed = sizeof(DEVMODEW);
    return TRUE;
}
