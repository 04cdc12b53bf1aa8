// The device mode a printer answers when none is stored with it: its driver's own default,
// asked of the driver's configuration library as the Windows spooler asks it, through
// DrvConvertDevMode(printer, NULL, out, &size, CDM_DRIVER_DEFAULT); and a caller's device
// mode of another driver version brought to this one (CDM_CONVERT) before it is stored.
#include <map>
#include <mutex>

#include "config_library.h"
#include "spool_internal.h"
#include "win/winddiui.h"

namespace platform::spool {
namespace {

constexpr LONG kMaxDevModeBytes = 64 * 1024;

// Set while this thread asks a driver: a driver that asks the spooler for the printer in
// turn is answered without a default, never with a second question.
thread_local bool t_asking = false;

struct Cached {
    std::string configFile;
    store::Blob devmode;  // empty: the driver gave none, asked at store change count `at`
    uint64_t at = 0;
};

std::mutex g_lock;
std::map<std::string, Cached> g_defaults;  // by folded printer name

}  // namespace

// The driver's default from its configuration library; empty when it has none.
store::Blob AskDriverDefault(const std::string& printerName, const std::string& configFile) {
    auto convert = ConfigExport<PFN_DrvConvertDevMode>(ConfigModule(configFile), "DrvConvertDevMode");
    if (!convert) return {};
    store::Blob out;
    std::u16string name = ToUtf16(printerName);
    LONG size = 0;
    const DWORD savedError = GetLastError();
    convert(name.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
    if (size >= static_cast<LONG>(offsetof(DEVMODEW, dmFields)) && size <= kMaxDevModeBytes) {
        std::vector<uint8_t> buffer(static_cast<size_t>(size));
        auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
        LONG given = size;
        if (convert(name.data(), nullptr, dm, &given, CDM_DRIVER_DEFAULT) && given <= size &&
            size_t{dm->dmSize} + dm->dmDriverExtra <= buffer.size()) {
            out.assign(buffer.begin(), buffer.begin() + dm->dmSize + dm->dmDriverExtra);
        }
    }
    SetLastError(savedError);
    return out;
}

ConvertResult ConvertToDriverVersion(const std::string& printerName, const std::string& configFile,
                                     const store::Blob& given, store::Blob& out) {
    out = given;
    auto convert = ConfigExport<PFN_DrvConvertDevMode>(ConfigModule(configFile), "DrvConvertDevMode");
    if (!convert || given.empty() || t_asking) return ConvertResult::Kept;
    struct Asking {
        Asking() { t_asking = true; }
        ~Asking() { t_asking = false; }
    } asking;
    store::Blob current = AskDriverDefault(printerName, configFile);
    if (current.empty()) return ConvertResult::Kept;
    auto* in = reinterpret_cast<const DEVMODEW*>(given.data());
    auto* dflt = reinterpret_cast<const DEVMODEW*>(current.data());
    if (in->dmSize == dflt->dmSize && in->dmDriverExtra == dflt->dmDriverExtra &&
        in->dmDriverVersion == dflt->dmDriverVersion)
        return ConvertResult::Kept;  // already this driver's shape
    // The driver converts into a copy of its current default, as the spooler hands it.
    std::u16string name = ToUtf16(printerName);
    store::Blob inCopy = given;
    store::Blob buffer = current;
    LONG size = static_cast<LONG>(buffer.size());
    const DWORD savedError = GetLastError();
    BOOL ok = convert(name.data(), reinterpret_cast<DEVMODEW*>(inCopy.data()), reinterpret_cast<DEVMODEW*>(buffer.data()),
                      &size, CDM_CONVERT);
    auto* dm = reinterpret_cast<const DEVMODEW*>(buffer.data());
    SetLastError(savedError);
    if (!ok || size_t{dm->dmSize} + dm->dmDriverExtra > buffer.size() || dm->dmSize < offsetof(DEVMODEW, dmFields)) {
        // A driver that cannot convert it leaves the caller's record as it was given: the
        // graphics library checks what it is handed.
        PLATFORM_TRACE(g_spoolTrace, "device mode for %s kept as given: its driver did not convert it",
                       printerName.c_str());
        return ConvertResult::Kept;
    }
    out.assign(buffer.begin(), buffer.begin() + dm->dmSize + dm->dmDriverExtra);
    return ConvertResult::Converted;
}

void WithDefaultDevMode(PrinterRow& printer) {
    if (!printer.devmode.empty() || t_asking) return;
    const std::string key = FoldedKey(printer.name);
    const uint64_t at = store::ChangeCount();
    {
        // A driver without a default is not asked again while nothing in the store changed.
        std::lock_guard guard(g_lock);
        auto it = g_defaults.find(key);
        if (it != g_defaults.end() && it->second.devmode.empty() && at != 0 && it->second.at == at) return;
    }
    std::optional<DriverRow> driver;
    std::string environment, folder;
    ResolveEnvironment(std::string(), environment, folder);
    store::Read([&](Session& s) { driver = FindDriver(s, printer.driver, environment); });
    if (!driver) return;
    {
        std::lock_guard guard(g_lock);
        auto it = g_defaults.find(key);
        if (it != g_defaults.end() && it->second.configFile == driver->configFile && !it->second.devmode.empty()) {
            printer.devmode = it->second.devmode;
            return;
        }
    }
    t_asking = true;
    store::Blob devmode = AskDriverDefault(printer.name, driver->configFile);
    t_asking = false;
    std::lock_guard guard(g_lock);
    g_defaults[key] = Cached{driver->configFile, devmode, at};
    printer.devmode = std::move(devmode);
}

}  // namespace platform::spool
