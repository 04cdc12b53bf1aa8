// The status monitor's binding of the status manager library beside it: the library loaded
// by the program's own path, its exports looked up by name, and one status manager opened
// for the printer. Destroying the wrapper closes the manager and unloads the library.
#pragma once

#include <string>

#include "psm/psm_exports.h"
#include "windows.h"

class CPrinterStatusWrapper {
public:
    CPrinterStatusWrapper() = default;
    ~CPrinterStatusWrapper();
    CPrinterStatusWrapper(const CPrinterStatusWrapper&) = delete;
    CPrinterStatusWrapper& operator=(const CPrinterStatusWrapper&) = delete;

    // Binds the library and opens the status manager for the printer; TRUE when it opened.
    BOOL Load(LPCWSTR printerName);

    // The path of a file beside the program: its own path, lower-cased, with every "sm.exe"
    // replaced by `replacement` (so "…\RT310VEsm.exe" gives "…\rt310vepsm.dll").
    static std::u16string SiblingPath(const std::u16string& programPath, const std::u16string& replacement);
    static std::u16string OwnPath();

    PrinterStatusHandle m_hStatus = nullptr;
    HMODULE m_hLibrary = nullptr;
    PSM_OpenPrinterStatusManagerFn m_pOpenPrinterStatusManager = nullptr;
    PSM_GetPrinterHandleFn m_pGetPrinterHandle = nullptr;
    PSM_ClosePrinterStatusManagerFn m_pClosePrinterStatusManager = nullptr;
    PSM_GetPrinterStatusFn m_pGetPrinterStatus = nullptr;
    PSM_GetDeviceIdFn m_pGetDeviceId = nullptr;
    PSM_IsExistJobFn m_pIsExistJob = nullptr;
    PSM_CancelJobFn m_pCancelJob = nullptr;
    PSM_SetShowMessageFn m_pSetShowMessage = nullptr;
    PSM_GetErrorMessageFn m_pGetErrorMessage = nullptr;
    PSM_SetMessagePositionFn m_pSetMessagePosition = nullptr;
    PSM_IsShowSmallWindowFn m_pIsShowSmallWindow = nullptr;
    PSM_CanRetryPrintingFn m_pCanRetryPrinting = nullptr;
    PSM_CanDisplayErrorMsgFn m_pCanDisplayErrorMsg = nullptr;
    PSM_GetPollingIntervalFn m_pGetPollingInterval = nullptr;
};
