// The spooler's device-mode conversions, and the driver's default device mode built from
// the printer's description.
#include "common/description.h"
#include "common/devmode_ops.h"
#include "common/printer_access.h"
#include "exports.h"

namespace {

// The driver default into `output` (which the conversion found big enough).
BOOL BuildDriverDefault(LPCWSTR printerName, DEVMODEW* output) {
    HANDLE printer = nullptr;
    if (!printerName || !OpenPrinterW(printerName, &printer, nullptr)) return FALSE;
    BOOL built = FALSE;
    if (auto* driver = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverBuffer(printer, 2))) {
        if (PrinterDescription* description = LoadPrinterDescription(printer)) {
            built = BuildDefaultDevMode(reinterpret_cast<DriverDevMode*>(output), driver->pName, description, printer);
            FreeDescription(description);
        }
        GlobalFree(driver);
    }
    ClosePrinter(printer);
    return built;
}

}  // namespace

extern "C" BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, LONG* needed,
                                         DWORD mode) {
    int result = ConvertDevModeForSpooler(printerName, input, output, needed, mode, &kDevModeVersionInfo);
    if (result == 2 && mode == CDM_DRIVER_DEFAULT && BuildDriverDefault(printerName, output)) result = 1;
    return result == 1;
}
