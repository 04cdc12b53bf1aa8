// What the spooler tells a printer's configuration library and asks of it: printer events
// (DrvPrinterEvent) when a printer is added or deleted, the driver event (DrvDriverEvent)
// before a driver is deleted, and job admission (DevQueryPrintEx) on printers that ask for
// it. A driver without the library or the export is simply not told.
#include <vector>

#include "config_library.h"
#include "spool_internal.h"
#include "win/winddiui.h"

namespace platform::spool {

void RaisePrinterEvent(const std::string& printerName, const std::string& driverName, int event) {
    auto notify = ConfigExport<PFN_DrvPrinterEvent>(ConfigModuleOfDriver(driverName), "DrvPrinterEvent");
    if (!notify) return;
    std::u16string name = ToUtf16(printerName);
    const DWORD saved = GetLastError();
    // The spooler has no desktop of its own: the library is told not to show anything.
    if (!notify(name.data(), event, PRINTER_EVENT_FLAG_NO_UI, 0))
        PLATFORM_TRACE(g_spoolTrace, "printer event %d of %s refused by its driver", event, printerName.c_str());
    SetLastError(saved);
}

void RaiseDriverDeleteEvent(const DriverRow& driver, DWORD deleteFlags) {
    auto notify = ConfigExport<PFN_DrvDriverEvent>(ConfigModule(driver.configFile), "DrvDriverEvent");
    if (!notify) return;
    DriverRow d = driver;
    std::u16string name = ToUtf16(d.name), environment = ToUtf16(d.environment), driverPath = ToUtf16(d.driverPath),
                   dataFile = ToUtf16(d.dataFile), configFile = ToUtf16(d.configFile), helpFile = ToUtf16(d.helpFile),
                   monitor = ToUtf16(d.monitor), datatype = ToUtf16(d.defaultDatatype), dependents;
    for (const auto& file : d.dependentFiles) {
        dependents += ToUtf16(file);
        dependents.push_back(u'\0');
    }
    dependents.push_back(u'\0');
    DRIVER_INFO_3W info{};
    info.cVersion = d.version;
    info.pName = name.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = driverPath.data();
    info.pDataFile = dataFile.data();
    info.pConfigFile = configFile.data();
    info.pHelpFile = helpFile.data();
    info.pDependentFiles = dependents.data();
    info.pMonitorName = monitor.data();
    info.pDefaultDataType = datatype.data();
    const DWORD saved = GetLastError();
    notify(DRIVER_EVENT_DELETE, 3, reinterpret_cast<LPBYTE>(&info), static_cast<LPARAM>(deleteFlags));
    SetLastError(saved);
}

bool JobRefusedByDriver(HANDLE printer, const PrinterRow& row, std::string& reason) {
    reason.clear();
    if (!(row.attributes & PRINTER_ATTRIBUTE_ENABLE_DEVQ)) return false;
    auto query = ConfigExport<PFN_DevQueryPrintEx>(ConfigModuleOfDriver(row.driver), "DevQueryPrintEx");
    if (!query) return false;
    PrinterRow withDefault = row;
    WithDefaultDevMode(withDefault);
    store::Blob devmode = withDefault.devmode;
    std::vector<WCHAR> text(256, 0);
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof info;
    info.Level = 1;
    info.hPrinter = printer;
    info.pDevMode = devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data());
    info.pszErrorStr = text.data();
    info.cchErrorStr = static_cast<DWORD>(text.size());
    const DWORD saved = GetLastError();
    const BOOL admitted = query(&info);
    SetLastError(saved);
    if (admitted) return false;
    text.back() = 0;  // whatever the driver wrote, the text ends inside the buffer
    reason = ToUtf8(WideView(text.data()));
    return true;
}

}  // namespace platform::spool
