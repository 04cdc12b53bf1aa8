// Operations on the driver's device mode: the default device mode, merging a caller's
// device mode onto it, the paper metrics, the spooler's conversions and the copy back.
#pragma once

#include "common/description.h"
#include "common/devmode.h"
#include "windows.h"

// Conversion modes asked for by the spooler.
#ifndef CDM_CONVERT
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04
#endif

#define DEVMODE_SIZE_320 188
#define DEVMODE_SIZE_400 212
#define DEVMODE_SIZE_401 220
#define DEVMODE_351_DRIVER_EXTRA 136
#define DEVMODE_351_TOTAL (DEVMODE_SIZE_320 + DEVMODE_351_DRIVER_EXTRA)
#define DRIVER_VERSION 0x0100
#define DRIVER_VERSION_351 0x0350
#define DEFAULT_DISPMSG_MASK 0x4FFFFFu

struct DevModeVersionInfo {
    WORD driverVersion;
    WORD privateSize;
    WORD driverVersion351;
    WORD privateSize351;
};
inline constexpr DevModeVersionInfo kDevModeVersionInfo = {DRIVER_VERSION, DEVMODE_PRIVATE_SIZE, DRIVER_VERSION_351,
                                                           DEVMODE_351_DRIVER_EXTRA};

// Private part of a device mode (at dmSize bytes from its start).
inline DevModePrivate* PrivateOf(DEVMODEW* dm) {
    return reinterpret_cast<DevModePrivate*>(reinterpret_cast<BYTE*>(dm) + dm->dmSize);
}

// Fills `out` (1,972 bytes) with the defaults of the description, then reads the printer's
// default settings file over them. FALSE only for a missing output or description.
BOOL BuildDefaultDevMode(DriverDevMode* out, LPCWSTR deviceName, const PrinterDescription* description, HANDLE printer);
// BuildDefaultDevMode, then MergeDevMode with the printer's own device mode.
BOOL GetPrinterDefaultDevMode(DriverDevMode* out, LPCWSTR deviceName, const PrinterDescription* description,
                              HANDLE printer);
// Validates a caller's device mode (of `callerBytes` bytes when known, 0 when the caller
// gave no size) onto `target`.
BOOL MergeDevMode(DriverDevMode* target, const DEVMODEW* caller, const PrinterDescription* description, HANDLE printer,
                  DWORD callerBytes = 0);
BOOL ApplyPaperMetrics(DriverDevMode* dm, WORD* paperIdField, const PrinterDescription* description, BOOL withCut);
void SetPaperDimensions(const DriverDevMode* direction, DEVMODEW* dm, const PaperOption* paper);
// Copies the common part of `in` into `out`, keeping out's sizes; bytes copied or -1.
int ConvertDevMode(const DEVMODEW* in, DEVMODEW* out);
// The worker of DrvConvertDevMode: 1 success, 0 failure (last error set), 2 for the caller.
int ConvertDevModeForSpooler(LPCWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode,
                             const DevModeVersionInfo* info);
// Copies the working device mode to the caller's output buffer of `outBytes` bytes.
BOOL CopyDevModeOut(const DriverDevMode* working, const DEVMODEW* input, DEVMODEW* out, DWORD outBytes);
WORD DevModeSpecVersionFromSize(const DEVMODEW* dm);
BOOL ResolvePaperSelection(const DEVMODEW* caller, DriverDevMode* target, const PrinterDescription* description);
