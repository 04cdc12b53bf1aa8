// The printer property sheet and the printer's upgrade after a driver update.
#include <string_view>

#include "common/printer_access.h"
#include "exports.h"
#include "model_data.h"
#include "sheet_host.h"
#include "ui_context.h"
#include "printer_properties.h"

namespace ui {

namespace {

// The icon id handed to AnswerCommonSheetReason for the printer sheet.
#define SHEET_ICON_PRINTER 64062

// The printer page changes nothing of the printer; OK on it confirms the sheet.
INT_PTR CALLBACK PrinterPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The host's block behind the page description: how to hand the sheet its result.
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(PPSPINFO_FROM_WM_INITDIALOG_LPARAM(lParam)));
        return FALSE;
    }
    // Apply reports CPSUI_OK for this page through the host's callback. Every other message
    // answers FALSE.
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
        auto* host = reinterpret_cast<const PSPINFO*>(GetWindowLongPtrW(page, DWLP_USER));
        if (host && host->pfnComPropSheet)
            host->pfnComPropSheet(host->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(host->hCPSUIPage),
                                  CPSUI_OK);
    }
    return FALSE;
}

LONG DeviceSheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, DEVICEPROPERTYHEADER* header) {
    // On INIT a new context is made for the header's printer, and later reasons read it back from
    // info->UserData. An invalid context fails any reason with -1.
    UiContext* context = info->Reason == PROPSHEETUI_REASON_INIT ? CreateUiContext(header->hPrinter, nullptr)
                                                                : reinterpret_cast<UiContext*>(info->UserData);
    if (!IsUiContextValid(context)) return -1;
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            PROPSHEETPAGEW page{};
            page.dwSize = sizeof page;
            page.hInstance = context->resourceLibrary;
            page.pszTemplate = MAKEINTRESOURCEW(PRINTER_PAGE_TEMPLATE);
            page.pfnDlgProc = PrinterPageProc;
            // Without the host's callback, added is false, and FinishSheetInit is told so.
            const bool added = info->pfnComPropSheet && info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                                      reinterpret_cast<LPARAM>(&page), 0);
            return FinishSheetInit(info, context, added);
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            // Copies the result the host hands in to info->Result. A null block fails with -1.
            auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
            if (!result) return -1;
            info->Result = static_cast<ULONG_PTR>(result->Result);
            return 1;
        }
        default:
            // Other reasons go to the shared handler, with the printer's name and this sheet's
            // icon.
            return AnswerCommonSheetReason(info, lParam, context, header->pszPrinterName, SHEET_ICON_PRINTER);
    }
}

}  // namespace

void ForgetClashingForms(HANDLE printer, const PrinterDescription* description) {
    DWORD forms = 0;
    // A Forms value that cannot be read counts as 0.
    if (!ReadPrinterData(printer, PD_FORMS, &forms, sizeof forms)) forms = 0;
    // A model without paper options changes nothing, not even Forms.
    if (!GetFirstOption(description, FEATURE_PAPER)) return;
    DWORD count = 0;
    FORM_INFO_1W* list = EnumFormsBuffer(printer, &count);
    // A failed listing also leaves Forms as it is.
    if (!list) return;
    bool anyUserForm = false;
    // Only forms flagged FORM_USER are considered for a clash.
    for (DWORD i = 0; i < count; ++i) anyUserForm = anyUserForm || list[i].Flags == FORM_USER;
    // Deletion runs only when Forms is nonzero, and each deleted match sets Forms to 0.
    if (forms > 0 && anyUserForm) {
        for (const OptionNode* o = GetFirstOption(description, FEATURE_PAPER); o; o = NextOption(o))
            for (DWORD i = 0; i < count; ++i)
                if (list[i].Flags == FORM_USER && list[i].pName &&
                    std::u16string_view(list[i].pName) == std::u16string_view(OptionName(o))) {
                    DeleteFormW(printer, list[i].pName);
                    forms = 0;
                }
    }
    // Forms is written as 0 when it was 0 or unreadable from the start, or after a deletion. A
    // nonzero value with nothing deleted is left as it is.
    if (forms == 0) {
        DWORD zero = 0;
        SetPrinterDataW(printer, PD_FORMS, REG_DWORD, reinterpret_cast<LPBYTE>(&zero), sizeof zero);
    }
    GlobalFree(list);
}

void MakePrinterSheetHeader(HANDLE printer, DEVICEPROPERTYHEADER* header) {
    *header = DEVICEPROPERTYHEADER{};
    header->cbSize = sizeof *header;
    header->hPrinter = printer;
    // Writing Permission = 1 is the test. On success the value stays written, and on failure the
    // sheet is marked as lacking permission.
    DWORD permission = 1;
    if (SetPrinterDataW(printer, PD_PERMISSION, REG_DWORD, reinterpret_cast<LPBYTE>(&permission), sizeof permission) !=
        ERROR_SUCCESS)
        header->Flags |= DPS_NOPERMISSION;
}

}  // namespace ui

extern "C" LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    // A null info or a null header fails with -1 before any reason is handled.
    if (!info) return -1;
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
    if (!header) return -1;
    return ui::DeviceSheetReason(info, lParam, header);
}

extern "C" BOOL WINAPI PrinterProperties(HWND window, HANDLE printer) {
    DEVICEPROPERTYHEADER header{};
    ui::MakePrinterSheetHeader(printer, &header);
    // Stays 1 unless the sheet writes another result.
    DWORD result = 1;
    // A sheet that could not be shown is no success.
    if (ui::ShowCommonPropertySheet(window, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result) < 0)
        return FALSE;
    // Success needs both a shown sheet and a positive result.
    return result > 0;
}

extern "C" BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE upgradeInfo) {
    auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(upgradeInfo);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    // Only level 1 with a printer name is handled. Other levels and a failed open both report
    // ERROR_INVALID_PARAMETER.
    if (level != 1 || !info || !info->pPrinterName || !OpenPrinterW(info->pPrinterName, &printer, &all)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The model data lock is held around acquiring, cleaning up and releasing the model data.
    ui::EnterModelDataLock();
    if (PrinterDescription* description = ui::AcquireModelData(printer)) {
        ui::ForgetClashingForms(printer, description);
        ui::ReleaseModelData(description);
    }
    ui::LeaveModelDataLock();
    ClosePrinter(printer);
    // Answers TRUE even when no model data could be acquired.
    return TRUE;
}
