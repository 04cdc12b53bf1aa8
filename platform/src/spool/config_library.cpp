// Loading a printer driver's configuration library once per process and keeping it.
#include "config_library.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/machine.h"
#include "spool_internal.h"

namespace platform::spool {
namespace {

struct Loaded {
    HMODULE module = nullptr;
    dev_t device = 0;
    ino_t inode = 0;
};

std::mutex g_lock;
std::map<std::string, Loaded>* g_loaded = new std::map<std::string, Loaded>;  // by host path, kept to the end

}  // namespace

HMODULE ConfigModule(const std::string& configFile) {
    if (configFile.empty()) return nullptr;
    std::filesystem::path host;
    if (!MapPath(std::string_view(configFile), host)) return nullptr;
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return nullptr;
    std::lock_guard guard(g_lock);
    auto it = g_loaded->find(host.string());
    if (it != g_loaded->end() && it->second.device == st.st_dev && it->second.inode == st.st_ino)
        return it->second.module;
    const DWORD saved = GetLastError();
    HMODULE module = LoadLibraryW(ToUtf16(configFile).c_str());
    if (!module) {
        PLATFORM_ERR(g_spoolTrace, "configuration library %s cannot be loaded (error %lu)", configFile.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        SetLastError(saved);
        return nullptr;
    }
    SetLastError(saved);
    // A library replaced at the same path is loaded beside the old one, which stays loaded:
    // callers may still hold what it gave them.
    (*g_loaded)[host.string()] = Loaded{module, st.st_dev, st.st_ino};
    return module;
}

HMODULE ConfigModuleOfDriver(const std::string& driverName) {
    std::string environment, folder;
    ResolveEnvironment(std::string(), environment, folder);
    std::optional<DriverRow> driver;
    try {
        store::Read([&](Session& s) { driver = FindDriver(s, driverName, environment); });
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return nullptr;
    }
    return driver ? ConfigModule(driver->configFile) : nullptr;
}

HMODULE ConfigModuleOfPrinter(HANDLE printer) {
    const DWORD saved = GetLastError();
    auto handle = HandleOf(printer);
    std::optional<PrinterRow> row;
    if (handle) {
        try {
            row = PrinterOf(*handle);
        } catch (const std::exception& e) {
            ReportStoreFailure(e.what());
        }
    }
    SetLastError(saved);
    return row ? ConfigModuleOfDriver(row->driver) : nullptr;
}

}  // namespace platform::spool
