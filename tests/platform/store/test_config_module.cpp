// A driver configuration library for the spooler's tests: its DrvConvertDevMode answers a
// default device mode of 220 public and 8 private bytes for CDM_DRIVER_DEFAULT.
#include <cstring>

#include "windows.h"

namespace {
constexpr DWORD kDriverDefault = 0x04;
constexpr WORD kPrivate = 8;
}  // namespace

WIN_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printer, PDEVMODEW, PDEVMODEW out, LONG* needed, DWORD mode) {
    const LONG size = static_cast<LONG>(sizeof(DEVMODEW)) + kPrivate;
    if (mode != kDriverDefault || !needed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!out || *needed < size) {
        *needed = size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(out, 0, static_cast<size_t>(size));
    for (int i = 0; i < 31 && printer && printer[i]; ++i) out->dmDeviceName[i] = printer[i];
    out->dmSpecVersion = 0x0401;
    out->dmDriverVersion = 0x0123;
    out->dmSize = sizeof(DEVMODEW);
    out->dmDriverExtra = kPrivate;
    out->dmFields = 0x1 | 0x2;  // DM_ORIENTATION | DM_PAPERSIZE
    out->dmOrientation = 1;
    out->dmPaperSize = 9;  // A4
    std::memcpy(reinterpret_cast<BYTE*>(out) + sizeof(DEVMODEW), "DRVDFLT", kPrivate);
    *needed = size;
    return TRUE;
}
