// Printer drivers of the spooler: their records, installation and removal.
#include <filesystem>
#include <set>

#include "platform/machine.h"
#include "spool_internal.h"

namespace fs = std::filesystem;

namespace platform::spool {
namespace {

// Driver records: each level begins with the fields of the one before (level 5 with those
// of level 2, level 8 with those of level 6).
void FillDriver1(Packer<WCHAR>& p, DRIVER_INFO_1W& r, const DriverRow& d) { r.pName = p.Str(d.name); }

// Shared first part of every driver level from 2 upward. Level 2 uses it directly, levels 3, 4, 6
// and 8 reach it through FillDriver3, and level 5 calls it itself. Each string is copied into the
// packer's buffer with p.Str, so the record points into the caller's output.
template <class Rec>
void FillDriver2(Packer<WCHAR>& p, Rec& r, const DriverRow& d) {
    r.cVersion = d.version;
    r.pName = p.Str(d.name);
    r.pEnvironment = p.Str(d.environment);
    r.pDriverPath = p.Str(d.driverPath);
    r.pDataFile = p.Str(d.dataFile);
    r.pConfigFile = p.Str(d.configFile);
}

// Adds the level 3 fields on top of level 2. The dependent files go in through MultiStr as a
// single list field rather than one string.
template <class Rec>
void FillDriver3(Packer<WCHAR>& p, Rec& r, const DriverRow& d) {
    FillDriver2(p, r, d);
    r.pHelpFile = p.Str(d.helpFile);
    r.pDependentFiles = p.MultiStr(d.dependentFiles);
    r.pMonitorName = p.Str(d.monitor);
    r.pDefaultDataType = p.Str(d.defaultDatatype);
}

// Level 4 answers an empty list of previous names for every driver.
template <class Rec>
void FillDriver4(Packer<WCHAR>& p, Rec& r, const DriverRow& d) {
    FillDriver3(p, r, d);
    r.pszzPreviousNames = p.MultiStr({});
}

// Level 5 starts with the level 2 fields, not those of level 3. Its attributes and both version
// numbers are answered as zero.
void FillDriver5(Packer<WCHAR>& p, DRIVER_INFO_5W& r, const DriverRow& d) {
    FillDriver2(p, r, d);
    r.dwDriverAttributes = 0;
    r.dwConfigVersion = 0;
    r.dwDriverVersion = 0;
}

// Apart from the level 4 fields, nothing in the level 6 record comes from the row. The date and
// version are zero and the four text fields are empty strings.
template <class Rec>
void FillDriver6(Packer<WCHAR>& p, Rec& r, const DriverRow& d) {
    FillDriver4(p, r, d);
    r.ftDriverDate = FILETIME{0, 0};
    r.dwlDriverVersion = 0;
    r.pszMfgName = p.Str("");
    r.pszOEMUrl = p.Str("");
    r.pszHardwareID = p.Str("");
    r.pszProvider = p.Str("");
}

// The print processor is always "winprint". Of the fields level 8 adds, only the INF path comes
// from the row.
void FillDriver8(Packer<WCHAR>& p, DRIVER_INFO_8W& r, const DriverRow& d) {
    FillDriver6(p, r, d);
    r.pszPrintProcessor = p.Str("winprint");
    r.pszVendorSetup = p.Str("");
    r.pszzColorProfiles = p.MultiStr({});
    r.pszInfPath = p.Str(d.infPath);
    r.dwPrinterDriverAttributes = 0;
    r.pszzCoreDriverDependencies = p.MultiStr({});
    r.ftMinInboxDriverVerDate = FILETIME{0, 0};
    r.dwlMinInboxDriverVerVersion = 0;
}

// Packs driver records of levels 1 to 6 and 8.
BOOL PackDrivers(const std::vector<DriverRow>& drivers, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed,
                 LPDWORD returned) {
    // Each case pairs the record type of its level with the fill function written for that layout.
    // Any other level, 7 included, fails with ERROR_INVALID_LEVEL and packs nothing.
    switch (level) {
        case 1: return PackRecords<WCHAR, DRIVER_INFO_1W>(drivers, FillDriver1, buf, cb, needed, returned);
        case 2: return PackRecords<WCHAR, DRIVER_INFO_2W>(drivers, FillDriver2<DRIVER_INFO_2W>, buf, cb, needed, returned);
        case 3: return PackRecords<WCHAR, DRIVER_INFO_3W>(drivers, FillDriver3<DRIVER_INFO_3W>, buf, cb, needed, returned);
        case 4: return PackRecords<WCHAR, DRIVER_INFO_4W>(drivers, FillDriver4<DRIVER_INFO_4W>, buf, cb, needed, returned);
        case 5: return PackRecords<WCHAR, DRIVER_INFO_5W>(drivers, FillDriver5, buf, cb, needed, returned);
        case 6: return PackRecords<WCHAR, DRIVER_INFO_6W>(drivers, FillDriver6<DRIVER_INFO_6W>, buf, cb, needed, returned);
        case 8: return PackRecords<WCHAR, DRIVER_INFO_8W>(drivers, FillDriver8, buf, cb, needed, returned);
        default:
            SetLastError(ERROR_INVALID_LEVEL);
            return FALSE;
    }
}

}  // namespace

namespace {

// A bare file name is placed in the "3" subfolder of the environment's driver directory. For
// example, "a.dll" with the folder "W32X86" becomes DriverDirectory("W32X86") + "\3\a.dll". A name
// holding a slash, a backslash or a drive colon at index 1 is kept as given. An empty name stays
// empty, so a field that was never set does not name the folder.
std::string ResolveDriverFile(const std::string& file, const std::string& folder) {
    if (file.empty()) return file;
    bool hasFolder = file.find('\\') != std::string::npos || file.find('/') != std::string::npos ||
                     (file.size() >= 2 && file[1] == ':');
    if (hasFolder) return file;
    return DriverDirectory(folder) + "\\3\\" + file;
}

// Deletes the files of a removed driver that no remaining driver lists.
void DeleteDriverFiles(Session& s, const DriverRow& driver) {
    // This runs after the driver's row is deleted in the same write session, so the set holds only
    // the files of the remaining drivers. The first four columns are single paths, and the fifth
    // is the joined list of dependent files.
    std::set<std::string> inUse;
    for (auto& r : s.Query("SELECT driver_path, data_file, config_file, help_file, dependent_files FROM drivers")) {
        for (int i = 0; i < 4; ++i) inUse.insert(AsText(r[i]));
        for (auto& f : SplitList(AsText(r[4]))) inUse.insert(f);
    }
    std::vector<std::string> files{driver.driverPath, driver.dataFile, driver.configFile, driver.helpFile};
    files.insert(files.end(), driver.dependentFiles.begin(), driver.dependentFiles.end());
    for (const auto& file : files) {
        // Empty fields are skipped, and so is any file whose exact string another driver lists.
        if (file.empty() || inUse.count(file)) continue;
        fs::path host;
        // A path that MapPath cannot turn into a host path is left alone. Because remove takes an
        // error_code, a failed removal does not throw and is passed over.
        if (!MapPath(std::string_view(file), host)) continue;
        std::error_code ec;
        fs::remove(host, ec);
    }
}

BOOL DeleteDriverCommon(const std::string& envGiven, const std::string& name, DWORD deleteFlags) {
    // Either flag leads to the same outcome: the driver's files that no other driver lists are
    // removed.
    const bool deleteFiles = (deleteFlags & (DPD_DELETE_ALL_FILES | DPD_DELETE_UNUSED_FILES)) != 0;
    return Guarded(
        [&]() -> BOOL {
            std::string environment, folder;
            if (!ResolveEnvironment(envGiven, environment, folder)) {
                SetLastError(ERROR_INVALID_ENVIRONMENT);
                return FALSE;
            }
            // The driver's configuration library hears of the deletion first (DrvDriverEvent),
            // when the driver exists and no printer uses it.
            std::optional<DriverRow> leaving;
            // The configuration library is told in a read session before the write begins. The
            // write below looks the driver up again and checks printer use again, because either
            // may change between the two sessions.
            store::Read([&](Session& s) {
                leaving = FindDriver(s, name, environment);
                if (leaving && s.QueryOne("SELECT 1 FROM printers WHERE driver = ?", {name})) leaving.reset();
            });
            if (leaving) RaiseDriverDeleteEvent(*leaving, deleteFlags);
            DWORD error = ERROR_SUCCESS;
            store::Write([&](Session& s) {
                // The error is set afresh inside the lambda, so it reflects the last run of the
                // lambda.
                error = ERROR_SUCCESS;
                auto driver = FindDriver(s, name, environment);
                if (!driver) {
                    error = ERROR_UNKNOWN_PRINTER_DRIVER;
                    return;
                }
                // A printer naming a driver of this name blocks the deletion, whatever the
                // printer's environment.
                if (s.QueryOne("SELECT 1 FROM printers WHERE driver = ?", {name})) {
                    error = ERROR_PRINTER_DRIVER_IN_USE;
                    return;
                }
                s.Execute("DELETE FROM drivers WHERE id = ?", {driver->id});
                if (deleteFiles) DeleteDriverFiles(s, *driver);
            });
            if (error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

}  // namespace
}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
    if (!QueryPointersValid(pDriverInfo, cbBuf, pcbNeeded, nullptr, false)) return FALSE;
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    std::string environment, folder;
    if (!ResolveEnvironment(Utf8(pEnvironment), environment, folder)) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            auto printer = PrinterOf(*handle);
            if (!printer) return FALSE;
            // The key joins the driver name and the environment with a newline and passes the
            // result through FoldedKey. The lambda reads the store for that pair.
            static auto* cache = new ReadCache<DriverRow>;
            std::optional<DriverRow> driver = cache->Get(FoldedKey(printer->driver + '\n' + environment), [&](Session& s) {
                return FindDriver(s, printer->driver, environment);
            });
            if (!driver) {
                SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
                return FALSE;
            }
            // PackDrivers takes a list, so the single driver is wrapped in one. No count pointer
            // is passed, since exactly one record is answered.
            std::vector<DriverRow> one{*driver};
            return PackDrivers(one, Level, pDriverInfo, cbBuf, pcbNeeded, nullptr);
        },
        FALSE);
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!QueryPointersValid(pDriverDirectory, cbBuf, pcbNeeded, nullptr, false)) return FALSE;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::string environment, folder;
    const std::string asked = Utf8(pEnvironment);
    // The drivers of Windows 4.0 (Windows 95, 98 and Me) have a folder of their own, named
    // like the other environments without regard to case.
    if (platform::EqualsIgnoreCase(std::string_view(asked), std::string_view("Windows 4.0"))) {
        // Only the folder is set here. The environment stays empty because the directory below
        // depends only on the folder.
        folder = "WIN40";
    } else if (!ResolveEnvironment(asked, environment, folder)) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    std::u16string dir = platform::ToUtf16(DriverDirectory(folder));
    // The size includes the terminating null. For example, a 20-character directory needs 42
    // bytes.
    DWORD needed = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
    *pcbNeeded = needed;
    // The needed size is already stored, so a caller that passed a small or null buffer still
    // learns how much to allocate.
    if (!pDriverDirectory || cbBuf < needed) return BufferTooSmall(pDriverDirectory, cbBuf, needed, pcbNeeded);
    std::memcpy(pDriverDirectory, dir.c_str(), needed);
    return TRUE;
}

BOOL WINAPI AddPrinterDriverW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    // Only levels 2 and 3 are accepted. The record is read as DRIVER_INFO_3W, and its level 3
    // fields are touched only when Level is 3.
    if (Level != 2 && Level != 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pDriverInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // DRIVER_INFO_3 begins with the fields of DRIVER_INFO_2.
    auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(pDriverInfo);
    std::string environment, folder;
    if (!ResolveEnvironment(Utf8(info->pEnvironment), environment, folder)) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    std::string name = Utf8(info->pName);
    std::string driverPath = Utf8(info->pDriverPath);
    // A driver cannot be stored without a name and a driver path.
    if (name.empty() || driverPath.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> dependents;
    std::string help, monitor, datatype;
    if (Level == 3) {
        // The dependent files arrive as consecutive null-terminated strings, ended by an empty
        // one. Each of them is resolved into the driver folder like the other files.
        for (const WCHAR* p = info->pDependentFiles; p && *p; p += platform::WideLength(p) + 1)
            dependents.push_back(ResolveDriverFile(Utf8(p), folder));
        help = ResolveDriverFile(Utf8(info->pHelpFile), folder);
        monitor = Utf8(info->pMonitorName);
        datatype = Utf8(info->pDefaultDataType);
    }
    return Guarded(
        [&]() -> BOOL {
            platform::store::Write([&](Session& s) {
                // Adding a driver whose name and environment already exist replaces that driver's
                // fields instead of failing. A cVersion of 0 is stored as SPOOL_DRIVER_VERSION.
                s.Execute("INSERT INTO drivers(name, environment, version, driver_path, data_file, config_file, help_file, "
                          "dependent_files, monitor, default_datatype) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                          "ON CONFLICT(name, environment) DO UPDATE SET version = excluded.version, "
                          "driver_path = excluded.driver_path, data_file = excluded.data_file, "
                          "config_file = excluded.config_file, help_file = excluded.help_file, "
                          "dependent_files = excluded.dependent_files, monitor = excluded.monitor, "
                          "default_datatype = excluded.default_datatype",
                          {name, environment, int64_t{info->cVersion ? info->cVersion : SPOOL_DRIVER_VERSION},
                           ResolveDriverFile(driverPath, folder), ResolveDriverFile(Utf8(info->pDataFile), folder),
                           ResolveDriverFile(Utf8(info->pConfigFile), folder), help, JoinList(dependents), monitor,
                           datatype});
            });
            return TRUE;
        },
        FALSE);
}

BOOL WINAPI EnumPrinterDriversW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned) {
    // The count is zeroed before any later failure, so the caller never reads a stale count.
    if (!QueryPointersValid(pDriverInfo, cbBuf, pcbNeeded, pcReturned, true)) return FALSE;
    *pcReturned = 0;
    std::string environment, folder;
    if (!ResolveEnvironment(Utf8(pEnvironment), environment, folder)) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            std::vector<DriverRow> drivers;
            platform::store::Read([&](Session& s) {
                // The list is cleared at the start, so it holds only the rows of the lambda's
                // final run.
                drivers.clear();
                // Names are ordered without regard to case. Each full row is read through
                // FindDriver, and a name it does not find is left out of the answer.
                for (auto& r : s.Query("SELECT name FROM drivers WHERE environment = ? ORDER BY name COLLATE NOCASE",
                                       {environment})) {
                    if (auto d = FindDriver(s, AsText(r[0]), environment)) drivers.push_back(*d);
                }
            });
            return PackDrivers(drivers, Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned);
        },
        FALSE);
}

BOOL WINAPI DeletePrinterDriverExW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName, DWORD dwDeleteFlag,
                                   DWORD dwVersionFlag) {
    // The delete flags are passed through, so DPD_DELETE_ALL_FILES or DPD_DELETE_UNUSED_FILES
    // removes the files no other driver lists.
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName), dwDeleteFlag);
}

BOOL WINAPI DeletePrinterDriverExA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pDriverName, DWORD dwDeleteFlag,
                                   DWORD dwVersionFlag) {
    // The ANSI form converts its strings with Utf8 and takes the same path as the wide form.
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName), dwDeleteFlag);
}

BOOL WINAPI DeletePrinterDriverW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName) {
    // No delete flags are passed, so the driver's files are kept on disk.
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName), 0);
}

BOOL WINAPI DeletePrinterDriverA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pDriverName) {
    // Like the wide plain form, this passes no delete flags and keeps the files.
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName), 0);
}

}  // extern "C"
