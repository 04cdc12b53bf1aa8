// Printers, drivers and printer data of the spooler.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/machine.h"
#include "spool_internal.h"
#include "win/registry.h"

namespace fs = std::filesystem;

namespace platform::spool {

// ---- shared helpers ----

PrinterHandle::~PrinterHandle() {
    if (spoolFd >= 0) ::close(spoolFd);
}

void PrinterHandle::OnClose() {
    // A document that was never ended is dropped: half a job never reaches the port.
    std::lock_guard guard(docLock);
    if (jobId != 0) {
        try {
            DropDocument(*this);
        } catch (const std::exception& e) {
            ReportStoreFailure(e.what());
        }
    }
}

std::shared_ptr<PrinterHandle> HandleOf(HANDLE h) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(h));
    if (!handle) SetLastError(ERROR_INVALID_HANDLE);
    return handle;
}

void ReportStoreFailure(const char* what) { std::fprintf(stderr, "spooler: %s\n", what); }

std::string ComputerName() {
    const char* env = std::getenv("PRINTHOST_COMPUTERNAME");
    return std::string("\\\\") + (env && *env ? env : "PRINTHOST");
}

std::string CurrentUserName() {
    const char* env = std::getenv("PRINTHOST_USER");
    return env && *env ? env : "Administrator";
}

bool ResolveEnvironment(const std::string& given, std::string& environment, std::string& folder) {
    std::string name = given.empty() ? "Windows x64" : given;
    if (EqualsIgnoreCase(std::string_view(name), std::string_view("Windows x64"))) {
        environment = "Windows x64";
        folder = "x64";
        return true;
    }
    if (EqualsIgnoreCase(std::string_view(name), std::string_view("Windows NT x86"))) {
        environment = "Windows NT x86";
        folder = "W32X86";
        return true;
    }
    return false;
}

std::string DriverDirectory(const std::string& folder) { return "C:\\Windows\\System32\\spool\\drivers\\" + folder; }

bool ProcessAlive(int64_t pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

constexpr const char* kPrinterColumns =
    "SELECT id, name, port, driver, share, comment, location, sep_file, print_processor, datatype, parameters, "
    "attributes, status, priority, default_priority, devmode, "
    "(SELECT COUNT(*) FROM jobs WHERE jobs.printer_id = printers.id) FROM printers ";

PrinterRow ToPrinter(const store::Row& r) {
    PrinterRow p;
    p.id = AsInt(r[0]);
    p.name = AsText(r[1]);
    p.port = AsText(r[2]);
    p.driver = AsText(r[3]);
    p.share = AsText(r[4]);
    p.comment = AsText(r[5]);
    p.location = AsText(r[6]);
    p.sepFile = AsText(r[7]);
    p.printProcessor = AsText(r[8]);
    p.datatype = AsText(r[9]);
    p.parameters = AsText(r[10]);
    p.attributes = static_cast<DWORD>(AsInt(r[11]));
    p.status = static_cast<DWORD>(AsInt(r[12]));
    p.priority = static_cast<DWORD>(AsInt(r[13]));
    p.defaultPriority = static_cast<DWORD>(AsInt(r[14]));
    p.devmode = AsBlob(r[15]);
    p.jobs = static_cast<DWORD>(AsInt(r[16]));
    return p;
}

}  // namespace

std::optional<PrinterRow> LoadPrinter(Session& s, int64_t id) {
    auto row = s.QueryOne(std::string(kPrinterColumns) + "WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return ToPrinter(*row);
}

std::optional<PrinterRow> FindPrinter(Session& s, const std::string& name) {
    auto row = s.QueryOne(std::string(kPrinterColumns) + "WHERE name = ?", {name});
    if (!row) return std::nullopt;
    return ToPrinter(*row);
}

std::vector<PrinterRow> AllPrinters(Session& s) {
    std::vector<PrinterRow> out;
    for (auto& r : s.Query(std::string(kPrinterColumns) + "ORDER BY name COLLATE NOCASE, id")) out.push_back(ToPrinter(r));
    return out;
}

std::optional<DriverRow> FindDriver(Session& s, const std::string& name, const std::string& environment) {
    auto r = s.QueryOne(
        "SELECT id, name, environment, driver_path, data_file, config_file, help_file, monitor, default_datatype, "
        "dependent_files, version FROM drivers WHERE name = ? AND environment = ?",
        {name, environment});
    if (!r) return std::nullopt;
    DriverRow d;
    d.id = AsInt((*r)[0]);
    d.name = AsText((*r)[1]);
    d.environment = AsText((*r)[2]);
    d.driverPath = AsText((*r)[3]);
    d.dataFile = AsText((*r)[4]);
    d.configFile = AsText((*r)[5]);
    d.helpFile = AsText((*r)[6]);
    d.monitor = AsText((*r)[7]);
    d.defaultDatatype = AsText((*r)[8]);
    d.dependentFiles = SplitList(AsText((*r)[9]));
    d.version = static_cast<DWORD>(AsInt((*r)[10]));
    return d;
}

namespace {

// A device mode from a caller: its public and private bytes, or false when its size
// fields cannot be right.
bool TakeDevMode(const DEVMODEW* dm, store::Blob& out) {
    if (!dm) {
        out.clear();
        return true;
    }
    if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dm->dmSize > sizeof(DEVMODEW)) return false;
    size_t total = size_t{dm->dmSize} + dm->dmDriverExtra;
    auto* bytes = reinterpret_cast<const uint8_t*>(dm);
    out.assign(bytes, bytes + total);
    return true;
}

bool ValidPrinterName(const std::string& name) {
    if (name.empty() || name.size() > 220) return false;
    for (char c : name) {
        if (c == ',' || c == '\\' || c == '!' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

// A port is "FILE:", a drive path that receives each job as a file, or a plain name whose
// jobs go to the folder C:\Ports\<name>\ (so a name never reaches outside that folder).
bool ValidPortName(const std::string& port) {
    if (port.empty() || port.size() > 200) return false;
    if (EqualsIgnoreCase(std::string_view(port), std::string_view("FILE:"))) return true;
    bool drivePath = port.size() >= 3 && port[1] == ':' && (port[2] == '\\' || port[2] == '/');
    if (drivePath) return true;
    if (port == "." || port == "..") return false;
    for (char c : port) {
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

template <class Ch>
BOOL OpenPrinterCommon(const std::string& name, bool hasName, LPHANDLE phPrinter, ACCESS_MASK desired) {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    return Guarded(
        [&]() -> BOOL {
            auto handle = std::make_shared<PrinterHandle>();
            if (!hasName) {
                handle->printerId = 0;
                handle->access = desired ? desired : SERVER_ACCESS_ENUMERATE;
                if (desired & 0x10000000u) handle->access = SERVER_ALL_ACCESS;  // GENERIC_ALL
                store::Open();
            } else {
                std::optional<PrinterRow> printer;
                store::Read([&](Session& s) { printer = FindPrinter(s, name); });
                if (!printer) {
                    SetLastError(ERROR_INVALID_PRINTER_NAME);
                    return FALSE;
                }
                handle->printerId = printer->id;
                handle->name = printer->name;
                handle->access = desired ? desired : PRINTER_ACCESS_USE;
                if (desired & 0x10000000u) handle->access = PRINTER_ALL_ACCESS;  // GENERIC_ALL
                if (desired & 0x40000000u) handle->access |= PRINTER_ACCESS_USE;  // GENERIC_WRITE
                if (desired & 0x80000000u) handle->access |= PRINTER_ACCESS_USE;  // GENERIC_READ
            }
            *phPrinter = InsertHandle(handle);
            return TRUE;
        },
        FALSE);
}

// Fills one PRINTER_INFO_n of either width.
template <class Ch, class Rec>
void FillInfo1(Packer<Ch>& p, Rec& r, const PrinterRow& printer) {
    r.Flags = 0x00800000;  // PRINTER_ENUM_ICON8: a printer
    r.pDescription = p.Str(printer.name + "," + printer.driver + "," + printer.location);
    r.pName = p.Str(printer.name);
    r.pComment = p.Str(printer.comment);
}

template <class Ch, class Rec>
void FillInfo2(Packer<Ch>& p, Rec& r, const PrinterRow& printer) {
    r.pServerName = nullptr;
    r.pPrinterName = p.Str(printer.name);
    r.pShareName = p.Str(printer.share);
    r.pPortName = p.Str(printer.port);
    r.pDriverName = p.Str(printer.driver);
    r.pComment = p.Str(printer.comment);
    r.pLocation = p.Str(printer.location);
    if constexpr (sizeof(Ch) == 2) {
        r.pDevMode = static_cast<LPDEVMODEW>(p.Bytes(printer.devmode));
    } else {
        r.pDevMode = nullptr;
    }
    r.pSepFile = p.Str(printer.sepFile);
    r.pPrintProcessor = p.Str(printer.printProcessor);
    r.pDatatype = p.Str(printer.datatype);
    r.pParameters = p.Str(printer.parameters);
    r.pSecurityDescriptor = nullptr;
    r.Attributes = printer.attributes;
    r.Priority = printer.priority;
    r.DefaultPriority = printer.defaultPriority;
    r.StartTime = 0;
    r.UntilTime = 0;
    r.Status = printer.status;
    r.cJobs = printer.jobs;
    r.AveragePPM = 0;
}

template <class Ch, class Rec>
void FillInfo4(Packer<Ch>& p, Rec& r, const PrinterRow& printer) {
    r.pPrinterName = p.Str(printer.name);
    r.pServerName = nullptr;
    r.Attributes = printer.attributes;
}

template <class Ch, class R1, class R2, class R4>
BOOL PackPrinters(const std::vector<PrinterRow>& printers, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed,
                  LPDWORD returned) {
    switch (level) {
        case 1:
            return PackRecords<Ch, R1>(printers, FillInfo1<Ch, R1>, buf, cb, needed, returned);
        case 2:
            return PackRecords<Ch, R2>(printers, FillInfo2<Ch, R2>, buf, cb, needed, returned);
        case 4:
            return PackRecords<Ch, R4>(printers, FillInfo4<Ch, R4>, buf, cb, needed, returned);
        default:
            SetLastError(ERROR_INVALID_LEVEL);
            return FALSE;
    }
}

template <class Ch, class R1, class R2, class R4>
BOOL EnumPrintersCommon(DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
    if (!needed || !returned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *returned = 0;
    return Guarded(
        [&]() -> BOOL {
            std::vector<PrinterRow> printers;
            store::Read([&](Session& s) { printers = AllPrinters(s); });
            return PackPrinters<Ch, R1, R2, R4>(printers, level, buf, cb, needed, returned);
        },
        FALSE);
}

// The printer behind a handle as the store holds it now; nullopt (ERROR_INVALID_HANDLE) for a
// server handle or a printer deleted since.
namespace {

// Driver records: level 3 begins with the fields of level 2.
void FillDriver1(Packer<WCHAR>& p, DRIVER_INFO_1W& r, const DriverRow& d) { r.pName = p.Str(d.name); }

template <class Rec>
void FillDriver2(Packer<WCHAR>& p, Rec& r, const DriverRow& d) {
    r.cVersion = d.version;
    r.pName = p.Str(d.name);
    r.pEnvironment = p.Str(d.environment);
    r.pDriverPath = p.Str(d.driverPath);
    r.pDataFile = p.Str(d.dataFile);
    r.pConfigFile = p.Str(d.configFile);
}

void FillDriver3(Packer<WCHAR>& p, DRIVER_INFO_3W& r, const DriverRow& d) {
    FillDriver2(p, r, d);
    r.pHelpFile = p.Str(d.helpFile);
    r.pDependentFiles = p.MultiStr(d.dependentFiles);
    r.pMonitorName = p.Str(d.monitor);
    r.pDefaultDataType = p.Str(d.defaultDatatype);
}

}  // namespace

std::optional<PrinterRow> PrinterOf(const PrinterHandle& h) {
    static auto* cache = new ReadCache<PrinterRow>;
    std::optional<PrinterRow> printer;
    if (h.printerId != 0)
        printer = cache->Get(std::to_string(h.printerId), [&](Session& s) { return LoadPrinter(s, h.printerId); });
    if (!printer) SetLastError(ERROR_INVALID_HANDLE);
    return printer;
}

std::string ResolveDriverFile(const std::string& file, const std::string& folder) {
    if (file.empty()) return file;
    bool hasFolder = file.find('\\') != std::string::npos || file.find('/') != std::string::npos ||
                     (file.size() >= 2 && file[1] == ':');
    if (hasFolder) return file;
    return DriverDirectory(folder) + "\\3\\" + file;
}

// Deletes the files of a removed driver that no remaining driver lists.
void DeleteDriverFiles(Session& s, const DriverRow& driver) {
    std::set<std::string> inUse;
    for (auto& r : s.Query("SELECT driver_path, data_file, config_file, help_file, dependent_files FROM drivers")) {
        for (int i = 0; i < 4; ++i) inUse.insert(AsText(r[i]));
        for (auto& f : SplitList(AsText(r[4]))) inUse.insert(f);
    }
    std::vector<std::string> files{driver.driverPath, driver.dataFile, driver.configFile, driver.helpFile};
    files.insert(files.end(), driver.dependentFiles.begin(), driver.dependentFiles.end());
    for (const auto& file : files) {
        if (file.empty() || inUse.count(file)) continue;
        fs::path host;
        if (!MapPath(std::string_view(file), host)) continue;
        std::error_code ec;
        fs::remove(host, ec);
    }
}

BOOL DeleteDriverCommon(const std::string& envGiven, const std::string& name, bool deleteFiles) {
    return Guarded(
        [&]() -> BOOL {
            std::string environment, folder;
            if (!ResolveEnvironment(envGiven, environment, folder)) {
                SetLastError(ERROR_INVALID_ENVIRONMENT);
                return FALSE;
            }
            DWORD error = ERROR_SUCCESS;
            store::Write([&](Session& s) {
                error = ERROR_SUCCESS;
                auto driver = FindDriver(s, name, environment);
                if (!driver) {
                    error = ERROR_UNKNOWN_PRINTER_DRIVER;
                    return;
                }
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

// A printer-data value as read from the store.
struct DataValue {
    bool printerGone = false;
    bool exists = false;
    DWORD type = 0;
    store::Blob data;
};

// Names compare as the store compares them: ASCII letters without case.
std::string FoldedKey(const std::string& text) {
    std::string folded = text;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

DWORD GetDataCommon(HANDLE hPrinter, const std::string& key, const std::string& name, LPDWORD pType, LPBYTE pData,
                    DWORD nSize, LPDWORD pcbNeeded) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(hPrinter));
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
    try {
        static auto* cache = new ReadCache<DataValue>;
        const std::string cacheKey = FoldedKey(std::to_string(handle->printerId) + '\n' + key + '\n' + name);
        std::optional<DataValue> value = cache->Get(cacheKey, [&](Session& s) {
            DataValue read;
            read.printerGone =
                handle->printerId != 0 && !s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId});
            auto row = s.QueryOne("SELECT type, data FROM printer_data WHERE printer_id = ? AND key = ? AND name = ?",
                                  {handle->printerId, key, name});
            read.exists = row.has_value();
            if (row) {
                read.type = static_cast<DWORD>(AsInt((*row)[0]));
                read.data = AsBlob((*row)[1]);
            }
            return std::optional<DataValue>(std::move(read));
        });
        if (value->printerGone) return ERROR_INVALID_HANDLE;
        if (!value->exists) return ERROR_FILE_NOT_FOUND;
        const store::Blob& data = value->data;
        *pcbNeeded = static_cast<DWORD>(data.size());
        if (pType) *pType = value->type;
        if (!pData || nSize < data.size()) return ERROR_MORE_DATA;
        if (!data.empty()) std::memcpy(pData, data.data(), data.size());
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}

DWORD SetDataCommon(HANDLE hPrinter, const std::string& key, const std::string& name, DWORD type, const BYTE* pData,
                    DWORD cbData) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(hPrinter));
    if (!handle) return ERROR_INVALID_HANDLE;
    DWORD right = handle->isServer() ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
    if (!(handle->access & right)) return ERROR_ACCESS_DENIED;
    if (!pData && cbData > 0) return ERROR_INVALID_PARAMETER;
    if (name.empty() && key.empty()) return ERROR_INVALID_PARAMETER;
    try {
        store::Blob data(pData, pData + cbData);
        bool printerGone = false;
        store::Write([&](Session& s) {
            printerGone = handle->printerId != 0 && !s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId});
            if (printerGone) return;
            s.Execute("INSERT INTO printer_data(printer_id, key, name, type, data) VALUES(?, ?, ?, ?, ?) "
                      "ON CONFLICT(printer_id, key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
                      {handle->printerId, key, name, int64_t{type}, data});
        });
        return printerGone ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}

constexpr const char* kDataKey = "PrinterDriverData";

}  // namespace
}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

BOOL WINAPI OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSW* pDefault) {
    bool hasName = pPrinterName && *pPrinterName;
    return OpenPrinterCommon<WCHAR>(Utf8(pPrinterName), hasName, phPrinter, pDefault ? pDefault->DesiredAccess : 0);
}

BOOL WINAPI OpenPrinterA(LPCSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSA* pDefault) {
    bool hasName = pPrinterName && *pPrinterName;
    return OpenPrinterCommon<char>(Utf8(pPrinterName), hasName, phPrinter, pDefault ? pDefault->DesiredAccess : 0);
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    if (!HandleOf(hPrinter)) return FALSE;
    platform::RemoveHandle(hPrinter);
    return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    return Guarded(
        [&]() -> BOOL {
            auto printer = PrinterOf(*handle);
            if (!printer) return FALSE;
            std::vector<PrinterRow> one{*printer};
            return PackPrinters<WCHAR, PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W>(one, Level, pPrinter, cbBuf,
                                                                                           pcbNeeded, nullptr);
        },
        FALSE);
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    if (!(handle->access & PRINTER_ACCESS_ADMINISTER)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (Level != 2 || !pPrinter || Command != 0) {
        SetLastError(Level != 2 && Level != 0 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
    platform::store::Blob devmode;
    if (!TakeDevMode(info->pDevMode, devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->pPortName && *info->pPortName && !ValidPortName(Utf8(info->pPortName))) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            bool found = false;
            platform::store::Write([&](Session& s) {
                auto printer = LoadPrinter(s, handle->printerId);
                found = printer.has_value();
                if (!found) return;
                std::string port = info->pPortName && *info->pPortName ? Utf8(info->pPortName) : printer->port;
                s.Execute("UPDATE printers SET port = ?, comment = ?, location = ?, attributes = ?, devmode = ? "
                          "WHERE id = ?",
                          {port, info->pComment ? Utf8(info->pComment) : printer->comment,
                           info->pLocation ? Utf8(info->pLocation) : printer->location,
                           int64_t{info->Attributes | PRINTER_ATTRIBUTE_LOCAL},
                           info->pDevMode ? platform::store::Value(devmode) : platform::store::Value(printer->devmode),
                           handle->printerId});
            });
            if (!found) SetLastError(ERROR_INVALID_HANDLE);
            return found ? TRUE : FALSE;
        },
        FALSE);
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPCWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned) {
    return EnumPrintersCommon<WCHAR, PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W>(Level, pPrinterEnum, cbBuf,
                                                                                         pcbNeeded, pcReturned);
}

BOOL WINAPI EnumPrintersA(DWORD Flags, LPCSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned) {
    return EnumPrintersCommon<char, PRINTER_INFO_1A, PRINTER_INFO_2A, PRINTER_INFO_4A>(Level, pPrinterEnum, cbBuf,
                                                                                        pcbNeeded, pcReturned);
}

HANDLE WINAPI AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter) {
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!pPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
    std::string name = Utf8(info->pPrinterName);
    std::string port = Utf8(info->pPortName);
    std::string driver = Utf8(info->pDriverName);
    if (!ValidPrinterName(name)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    if (driver.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!ValidPortName(port)) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return nullptr;
    }
    platform::store::Blob devmode;
    if (!TakeDevMode(info->pDevMode, devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Guarded(
        [&]() -> HANDLE {
            DWORD error = ERROR_SUCCESS;
            int64_t id = 0;
            platform::store::Write([&](Session& s) {
                error = ERROR_SUCCESS;
                if (FindPrinter(s, name)) {
                    error = ERROR_PRINTER_ALREADY_EXISTS;
                    return;
                }
                if (!s.QueryOne("SELECT 1 FROM drivers WHERE name = ?", {driver})) {
                    error = ERROR_UNKNOWN_PRINTER_DRIVER;
                    return;
                }
                // A port that the machine does not know yet becomes a port folder.
                s.Execute("INSERT INTO ports(name, folder) VALUES(?, ?) ON CONFLICT(name) DO NOTHING",
                          {port, "C:\\Ports\\" + port + "\\"});
                s.Execute("INSERT INTO printers(name, port, driver, attributes, share, comment, location, sep_file, "
                          "print_processor, datatype, parameters, priority, default_priority, devmode) "
                          "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {name, port, driver, int64_t{info->Attributes | PRINTER_ATTRIBUTE_LOCAL}, Utf8(info->pShareName),
                           Utf8(info->pComment), Utf8(info->pLocation), Utf8(info->pSepFile),
                           info->pPrintProcessor ? Utf8(info->pPrintProcessor) : std::string("winprint"),
                           info->pDatatype ? Utf8(info->pDatatype) : std::string("RAW"), Utf8(info->pParameters),
                           int64_t{info->Priority ? info->Priority : 1},
                           int64_t{info->DefaultPriority ? info->DefaultPriority : 1},
                           devmode.empty() ? platform::store::Value() : platform::store::Value(devmode)});
                id = s.LastInsertId();
            });
            if (error != ERROR_SUCCESS) {
                SetLastError(error);
                return nullptr;
            }
            auto handle = std::make_shared<PrinterHandle>();
            handle->printerId = id;
            handle->name = name;
            handle->access = PRINTER_ALL_ACCESS;
            return platform::InsertHandle(handle);
        },
        static_cast<HANDLE>(nullptr));
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    if (handle->isServer()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(handle->access & DELETE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            bool found = false;
            platform::store::Write([&](Session& s) {
                found = s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId}).has_value();
                if (!found) return;
                for (auto& r : s.Query("SELECT id FROM jobs WHERE printer_id = ?", {handle->printerId}))
                    RemoveJob(s, AsInt(r[0]));
                s.Execute("DELETE FROM printer_data WHERE printer_id = ?", {handle->printerId});
                s.Execute("DELETE FROM printers WHERE id = ?", {handle->printerId});
            });
            if (!found) SetLastError(ERROR_INVALID_HANDLE);
            return found ? TRUE : FALSE;
        },
        FALSE);
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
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
            static auto* cache = new ReadCache<DriverRow>;
            std::optional<DriverRow> driver = cache->Get(FoldedKey(printer->driver + '\n' + environment), [&](Session& s) {
                return FindDriver(s, printer->driver, environment);
            });
            if (!driver) {
                SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
                return FALSE;
            }
            switch (Level) {
                case 1:
                    return PackOne<WCHAR, DRIVER_INFO_1W>(*driver, FillDriver1, pDriverInfo, cbBuf, pcbNeeded);
                case 2:
                    return PackOne<WCHAR, DRIVER_INFO_2W>(*driver, FillDriver2<DRIVER_INFO_2W>, pDriverInfo, cbBuf,
                                                          pcbNeeded);
                case 3:
                    return PackOne<WCHAR, DRIVER_INFO_3W>(*driver, FillDriver3, pDriverInfo, cbBuf, pcbNeeded);
                default:
                    SetLastError(ERROR_INVALID_LEVEL);
                    return FALSE;
            }
        },
        FALSE);
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string environment, folder;
    if (!ResolveEnvironment(Utf8(pEnvironment), environment, folder)) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    std::u16string dir = platform::ToUtf16(DriverDirectory(folder));
    DWORD needed = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
    *pcbNeeded = needed;
    if (!pDriverDirectory || cbBuf < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pDriverDirectory, dir.c_str(), needed);
    return TRUE;
}

BOOL WINAPI AddPrinterDriverW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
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
    if (name.empty() || driverPath.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> dependents;
    std::string help, monitor, datatype;
    if (Level == 3) {
        for (const WCHAR* p = info->pDependentFiles; p && *p; p += platform::WideLength(p) + 1)
            dependents.push_back(ResolveDriverFile(Utf8(p), folder));
        help = ResolveDriverFile(Utf8(info->pHelpFile), folder);
        monitor = Utf8(info->pMonitorName);
        datatype = Utf8(info->pDefaultDataType);
    }
    return Guarded(
        [&]() -> BOOL {
            platform::store::Write([&](Session& s) {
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
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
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
                drivers.clear();
                for (auto& r : s.Query("SELECT name FROM drivers WHERE environment = ? ORDER BY name COLLATE NOCASE",
                                       {environment})) {
                    if (auto d = FindDriver(s, AsText(r[0]), environment)) drivers.push_back(*d);
                }
            });
            if (Level == 1) {
                return PackRecords<WCHAR, DRIVER_INFO_1W>(drivers, FillDriver1, pDriverInfo, cbBuf, pcbNeeded,
                                                          pcReturned);
            }
            if (Level == 2) {
                return PackRecords<WCHAR, DRIVER_INFO_2W>(drivers, FillDriver2<DRIVER_INFO_2W>, pDriverInfo, cbBuf,
                                                          pcbNeeded, pcReturned);
            }
            SetLastError(ERROR_INVALID_LEVEL);
            return FALSE;
        },
        FALSE);
}

BOOL WINAPI DeletePrinterDriverExW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName, DWORD dwDeleteFlag,
                                   DWORD dwVersionFlag) {
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName),
                              (dwDeleteFlag & (DPD_DELETE_ALL_FILES | DPD_DELETE_UNUSED_FILES)) != 0);
}

BOOL WINAPI DeletePrinterDriverExA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pDriverName, DWORD dwDeleteFlag,
                                   DWORD dwVersionFlag) {
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName),
                              (dwDeleteFlag & (DPD_DELETE_ALL_FILES | DPD_DELETE_UNUSED_FILES)) != 0);
}

BOOL WINAPI DeletePrinterDriverW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName) {
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName), false);
}

BOOL WINAPI DeletePrinterDriverA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pDriverName) {
    return DeleteDriverCommon(Utf8(pEnvironment), Utf8(pDriverName), false);
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
    return GetDataCommon(hPrinter, kDataKey, Utf8(pValueName), pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
    return GetDataCommon(hPrinter, pKeyName && *pKeyName ? Utf8(pKeyName) : std::string(kDataKey), Utf8(pValueName), pType,
                         pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData) {
    return SetDataCommon(hPrinter, kDataKey, Utf8(pValueName), Type, pData, cbData);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, const BYTE* pData,
                               DWORD cbData) {
    if (!pKeyName || !*pKeyName) return ERROR_INVALID_PARAMETER;
    return SetDataCommon(hPrinter, Utf8(pKeyName), Utf8(pValueName), Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(platform::LookupHandle(hPrinter));
    if (!handle) return ERROR_INVALID_HANDLE;
    DWORD right = handle->isServer() ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
    if (!(handle->access & right)) return ERROR_ACCESS_DENIED;
    try {
        int64_t removed = 0;
        platform::store::Write([&](Session& s) {
            removed = s.Execute("DELETE FROM printer_data WHERE printer_id = ? AND key = ? AND name = ?",
                                {handle->printerId, std::string(kDataKey), Utf8(pValueName)});
        });
        return removed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}

}  // extern "C"
