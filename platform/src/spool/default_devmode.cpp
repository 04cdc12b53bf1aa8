// The device mode a printer answers when none is stored with it: its driver's own default,
// asked of the driver's configuration library as the Windows spooler asks it, through
// DrvConvertDevMode(printer, NULL, out, &size, CDM_DRIVER_DEFAULT).
#include <map>
#include <mutex>

#include "spool_internal.h"
#include "win/module.h"

namespace platform::spool {
namespace {

constexpr DWORD kDriverDefault = 0x04;  // CDM_DRIVER_DEFAULT
constexpr LONG kMaxDevModeBytes = 64 * 1024;

using ConvertDevModeProc = BOOL(WINAPI*)(LPCWSTR, const DEVMODEW*, DEVMODEW*, LONG*, DWORD);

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

// The driver's default from its configuration library; empty when it has none.
store::Blob AskDriver(const std::string& printerName, const std::string& configFile) {
    if (configFile.empty()) return {};
    HMODULE module = LoadLibraryW(ToUtf16(configFile).c_str());
    if (!module) return {};
    store::Blob out;
    auto convert = reinterpret_cast<ConvertDevModeProc>(GetProcAddress(module, "DrvConvertDevMode"));
    if (convert) {
        const std::u16string name = ToUtf16(printerName);
        LONG size = 0;
        const DWORD savedError = GetLastError();
        convert(name.c_str(), nullptr, nullptr, &size, kDriverDefault);
        if (size >= static_cast<LONG>(offsetof(DEVMODEW, dmFields)) && size <= kMaxDevModeBytes) {
            std::vector<uint8_t> buffer(static_cast<size_t>(size));
            auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
            LONG given = size;
            if (convert(name.c_str(), nullptr, dm, &given, kDriverDefault) && given <= size &&
                size_t{dm->dmSize} + dm->dmDriverExtra <= buffer.size()) {
                out.assign(buffer.begin(), buffer.begin() + dm->dmSize + dm->dmDriverExtra);
            }
        }
        SetLastError(savedError);
    }
    FreeLibrary(module);
    return out;
}

}  // namespace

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
    store::Blob devmode = AskDriver(printer.name, driver->configFile);
    t_asking = false;
    std::lock_guard guard(g_lock);
    g_defaults[key] = Cached{driver->configFile, devmode, at};
    printer.devmode = std::move(devmode);
}

}  // namespace platform::spool
