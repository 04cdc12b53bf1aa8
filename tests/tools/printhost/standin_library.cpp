// A library that loads and declines whatever it is asked: fake builds use copies of it for the
// package's libraries and programs, which the installer takes only as loadable images of this
// system that export what the package's callers look up in each library
// (installer/library_calls.h). The functions the machine itself calls while it installs,
// lists and removes a printer (the configuration library's events, its device-mode
// conversion, the resource block, the ordinal table) have their real types, so that such a
// call is a well-formed call that gets a refusal; the others are never called.
#include <cstdint>

#include "windows.h"
#include "win/compstui.h"
#include "win/ddi.h"
#include "win/module.h"
#include "win/resources.h"
#include "win/winddiui.h"

#define STANDIN_EXPORT(name) \
    extern "C" __attribute__((visibility("default"))) int name() { return 0; }

STANDIN_EXPORT(StandInLibrary)
// The graphics library: it enables no driver.
WIN_EXPORT BOOL DrvQueryDriverInfo(DWORD, PVOID, DWORD, PDWORD) { return FALSE; }
WIN_EXPORT BOOL DrvEnableDriver(ULONG, ULONG, DRVENABLEDATA*) { return FALSE; }
WIN_EXPORT VOID DrvDisableDriver() {}
// The command library.
STANDIN_EXPORT(CmndEnableExtPDEV)
STANDIN_EXPORT(CmndDisableExtPDEV)
STANDIN_EXPORT(CmndStartDoc)
STANDIN_EXPORT(CmndEndDoc)
STANDIN_EXPORT(CmndStartPage)
STANDIN_EXPORT(CmndEndPage)
STANDIN_EXPORT(CmndSendBand)
// The interface library: no sheet, no capability, no device mode; events heard and refused,
// jobs admitted.
WIN_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO, LPARAM) { return -1; }
WIN_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO, LPARAM) { return -1; }
WIN_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE, LPWSTR, WORD, void*, PDEVMODEW) { return static_cast<DWORD>(-1); }
WIN_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD) { return FALSE; }
WIN_EXPORT int WINAPI DrvDocumentEvent(HANDLE, HDC, int, ULONG, void*, ULONG, void*) { return DOCUMENTEVENT_UNSUPPORTED; }
WIN_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR, int, DWORD, LPARAM) { return FALSE; }
WIN_EXPORT BOOL WINAPI DrvDriverEvent(DWORD, DWORD, LPBYTE, LPARAM) { return FALSE; }
WIN_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO) { return TRUE; }
// The status manager.
STANDIN_EXPORT(PSM_OpenPrinterStatusManager)
STANDIN_EXPORT(PSM_OpenPrinterStatusInformation)
STANDIN_EXPORT(PSM_GetPrinterHandle)
STANDIN_EXPORT(PSM_ClosePrinterStatusManager)
STANDIN_EXPORT(PSM_GetPrinterStatus)
STANDIN_EXPORT(PSM_GetDeviceId)
STANDIN_EXPORT(PSM_IsExistJob)
STANDIN_EXPORT(PSM_CancelJob)
STANDIN_EXPORT(PSM_SetShowMessage)
STANDIN_EXPORT(PSM_GetErrorMessage)
STANDIN_EXPORT(PSM_SetMessagePosition)
STANDIN_EXPORT(PSM_IsShowSmallWindow)
STANDIN_EXPORT(PSM_CanRetryPrinting)
STANDIN_EXPORT(PSM_CanDisplayErrorMsg)
STANDIN_EXPORT(PSM_GetPollingInterval)
// The resource library: no resources.
WIN_EXPORT const unsigned char* win_resource_block(uint32_t* size) {
    if (size) *size = 0;
    return nullptr;
}
// The helper libraries: ZIZA's functions, and the others' ordinal table, which names none.
STANDIN_EXPORT(ZizaStartDll)
STANDIN_EXPORT(ZizaFinishDll)
STANDIN_EXPORT(ZizaCreateIMG)
STANDIN_EXPORT(ZizaSelectFolder)
STANDIN_EXPORT(ZizaIsValidFile)
WIN_EXPORT const WinOrdinalEntry win_ordinal_table[] = {{0, nullptr}};
