// A printer driver's configuration library (DRIVER_INFO_2.pConfigFile), as the spooler and
// GDI reach it: loaded by its path once per process and kept, as GDI keeps a graphics
// library, and its exports looked up by name.
#pragma once

#include <string>

#include "win/module.h"
#include "win/types.h"

namespace platform::spool {

// The configuration library at a driver's Windows path, loaded on first use and kept for
// the life of the process; nullptr when the path is empty or names no loadable library
// (the last error is left as it was). A file replaced at the same path is loaded anew.
HMODULE ConfigModule(const std::string& configFile);

// The configuration library of the printer behind a printer handle; nullptr for a server
// handle, a printer without a driver record, or a driver without a loadable library.
HMODULE ConfigModuleOfPrinter(HANDLE printer);

// The configuration library of a driver by name, in this build's environment.
HMODULE ConfigModuleOfDriver(const std::string& driverName);

// An export of a configuration library as the function type F; nullptr when absent.
template <class F>
F ConfigExport(HMODULE module, const char* name) {
    if (!module) return nullptr;
    const DWORD saved = GetLastError();
    auto proc = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    SetLastError(saved);
    return proc;
}

}  // namespace platform::spool
