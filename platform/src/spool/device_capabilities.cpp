// DeviceCapabilitiesW: what a printer can do, answered by its driver's configuration library
// through DrvDeviceCapabilities(hPrinter, device name, capability, output, device mode), as
// Windows' spooler asks it. The caller's output buffer is handed on as it is: its size is the
// one the capability documents for the count the NULL-output call answered.
#include "config_library.h"
#include "spool_internal.h"
#include "win/gdi.h"
#include "win/winddiui.h"

namespace platform::spool {
namespace {

constexpr DWORD kGdiError = 0xFFFFFFFFu;

// Without a configuration library only the capabilities of the bare device mode that
// DocumentPropertiesW then answers are known.
int FallbackCapability(WORD capability) {
    switch (capability) {
        case DC_SIZE: return static_cast<int>(sizeof(DEVMODEW));
        case DC_EXTRA: return 0;
        case DC_FIELDS: return 0;
        case DC_VERSION: return DM_SPECVERSION;
        case DC_DRIVER: return 0;
        default: SetLastError(ERROR_MOD_NOT_FOUND); return -1;
    }
}

}  // namespace
}  // namespace platform::spool

using namespace platform::spool;

extern "C" {

int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                               const DEVMODEW* pDevMode) {
    if (!pDevice || !*pDevice) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    if (pDevMode && !CallerDevModeValid(pDevMode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterW(pDevice, &printer, nullptr)) return -1;
    int answer = -1;
    HMODULE library = ConfigModuleOfPrinter(printer);
    if (!library) {
        answer = FallbackCapability(fwCapability);
    } else if (auto query = ConfigExport<PFN_DrvDeviceCapabilities>(library, "DrvDeviceCapabilities")) {
        std::u16string name(pDevice);
        const DWORD saved = GetLastError();
        SetLastError(ERROR_SUCCESS);
        const DWORD result = query(printer, name.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode));
        if (result == kGdiError) {
            if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NOT_SUPPORTED);
        } else {
            SetLastError(saved);
            answer = static_cast<int>(result);
        }
    } else {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    const DWORD error = GetLastError();
    ClosePrinter(printer);
    SetLastError(error);
    return answer;
}

}  // extern "C"
