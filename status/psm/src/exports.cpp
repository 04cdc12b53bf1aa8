// RT310VEpsm.dll: the status manager's application object and its 15 exports. Each export
// takes the handle an open export made (NULL answers as each one documents).
#include "afx/afxwin.h"
#include "printer_status.h"
#include "psm/psm_exports.h"

namespace {

// The library's application object.
class CZARNPSMApp : public CWinApp {};
// The framework is initialised through AfxDllMain with this object, and its m_hInstance gives
// OpenHandle this library's own module.
CZARNPSMApp theApp;

// A handle is a CPrinterStatus pointer made by OpenHandle, and this only casts it back.
psm::CPrinterStatus* StatusOf(PrinterStatusHandle handle) { return static_cast<psm::CPrinterStatus*>(handle); }

PrinterStatusHandle OpenHandle(LPCWSTR printerName, BOOL informationOnly) {
    auto status = psm::CPrinterStatus::Open(printerName, informationOnly, psm::IdentityOfModule(theApp.m_hInstance));
    // Ownership passes to the caller, and only PSM_ClosePrinterStatusManager deletes it. A failed
    // open gives NULL.
    return status.release();
}

}  // namespace

WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) { return AfxDllMain(module, reason); }

WIN_EXPORT PrinterStatusHandle WINAPI PSM_OpenPrinterStatusManager(LPCWSTR printerName) {
    return OpenHandle(printerName, FALSE);
}

WIN_EXPORT PrinterStatusHandle WINAPI PSM_OpenPrinterStatusInformation(LPCWSTR printerName) {
    // An information-only manager takes no per-printer guard, and its cancel and show-message
    // calls change nothing.
    return OpenHandle(printerName, TRUE);
}

WIN_EXPORT BOOL WINAPI PSM_ClosePrinterStatusManager(PrinterStatusHandle handle) {
    if (!handle) return FALSE;
    // The destructor releases the printer guard, the printer, the block and the resource library.
    // The handle is invalid afterwards.
    delete StatusOf(handle);
    return TRUE;
}

WIN_EXPORT HANDLE WINAPI PSM_GetPrinterHandle(PrinterStatusHandle handle) {
    return handle ? StatusOf(handle)->PrinterHandle() : nullptr;
}

WIN_EXPORT DWORD WINAPI PSM_GetPrinterStatus(PrinterStatusHandle handle) {
    return handle ? StatusOf(handle)->GetPrinterStatus() : 0;
}

WIN_EXPORT DWORD WINAPI PSM_GetPollingInterval(PrinterStatusHandle handle) {
    // A null handle polls at 1000 ms rather than 0, so a caller's timer still gets a nonzero
    // period.
    return handle ? StatusOf(handle)->PollingInterval() : 1000;
}

// A null handle reports no job, which makes the monitor close.
WIN_EXPORT BOOL WINAPI PSM_IsExistJob(PrinterStatusHandle handle) { return handle ? StatusOf(handle)->IsExistJob() : 0; }

WIN_EXPORT BOOL WINAPI PSM_CancelJob(PrinterStatusHandle handle) { return handle ? StatusOf(handle)->CancelJob() : 0; }

WIN_EXPORT const BYTE* WINAPI PSM_GetDeviceId(PrinterStatusHandle handle) {
    // The returned bytes live in the manager's buffer until the next call or the close.
    return handle ? StatusOf(handle)->GetDeviceId() : nullptr;
}

WIN_EXPORT BOOL WINAPI PSM_SetShowMessage(PrinterStatusHandle handle, BOOL show) {
    return handle ? StatusOf(handle)->SetShowMessage(show) : 0;
}

WIN_EXPORT BOOL WINAPI PSM_IsShowSmallWindow(PrinterStatusHandle handle) {
    return handle ? StatusOf(handle)->IsShowSmallWindow() : 0;
}

WIN_EXPORT LPCWSTR WINAPI PSM_GetErrorMessage(PrinterStatusHandle handle, DWORD code) {
    return handle ? StatusOf(handle)->GetErrorMessage(code) : nullptr;
}

WIN_EXPORT void WINAPI PSM_SetMessagePosition(PrinterStatusHandle handle, HWND dialog, UINT textId, UINT button1Id,
                                              UINT button2Id) {
    // With a null handle nothing is positioned.
    if (handle) StatusOf(handle)->SetMessagePosition(dialog, textId, button1Id, button2Id);
}

WIN_EXPORT BOOL WINAPI PSM_CanRetryPrinting(PrinterStatusHandle handle, DWORD code) {
    return handle ? StatusOf(handle)->CanRetryPrinting(code) : 0;
}

WIN_EXPORT BOOL WINAPI PSM_CanDisplayErrorMsg(PrinterStatusHandle handle, DWORD code) {
    // Like every query here, a null handle answers 0 (FALSE).
    return handle ? StatusOf(handle)->CanDisplayErrorMsg(code) : 0;
}
