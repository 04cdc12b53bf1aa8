// The status manager's exports (RT310VEpsm.dll), as its callers bind them by name.
#pragma once

#include "windows.h"

// The opaque handle of an open status manager.
using PrinterStatusHandle = HANDLE;

extern "C" {
using PSM_OpenPrinterStatusManagerFn = PrinterStatusHandle(WINAPI*)(LPCWSTR printerName);
using PSM_OpenPrinterStatusInformationFn = PrinterStatusHandle(WINAPI*)(LPCWSTR printerName);
using PSM_ClosePrinterStatusManagerFn = BOOL(WINAPI*)(PrinterStatusHandle handle);
using PSM_GetPrinterHandleFn = HANDLE(WINAPI*)(PrinterStatusHandle handle);
using PSM_GetPrinterStatusFn = DWORD(WINAPI*)(PrinterStatusHandle handle);
using PSM_GetPollingIntervalFn = DWORD(WINAPI*)(PrinterStatusHandle handle);
using PSM_IsExistJobFn = BOOL(WINAPI*)(PrinterStatusHandle handle);
using PSM_CancelJobFn = BOOL(WINAPI*)(PrinterStatusHandle handle);
using PSM_GetDeviceIdFn = const BYTE*(WINAPI*)(PrinterStatusHandle handle);
using PSM_SetShowMessageFn = BOOL(WINAPI*)(PrinterStatusHandle handle, BOOL show);
using PSM_IsShowSmallWindowFn = BOOL(WINAPI*)(PrinterStatusHandle handle);
using PSM_GetErrorMessageFn = LPCWSTR(WINAPI*)(PrinterStatusHandle handle, DWORD code);
using PSM_SetMessagePositionFn = void(WINAPI*)(PrinterStatusHandle handle, HWND dialog, UINT textId, UINT button1Id,
                                               UINT button2Id);
using PSM_CanRetryPrintingFn = BOOL(WINAPI*)(PrinterStatusHandle handle, DWORD code);
using PSM_CanDisplayErrorMsgFn = BOOL(WINAPI*)(PrinterStatusHandle handle, DWORD code);
}
