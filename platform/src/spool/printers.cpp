// Printers of the spooler: handles, their records, and adding, changing and deleting printers.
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
#include "win/security.h"
#include "win/winddiui.h"

namespace fs = std::filesystem;

namespace platform::spool {

// ---- shared helpers ----

PrinterHandle::~PrinterHandle() {
    // A negative spoolFd means no spool file is open.
    if (spoolFd >= 0) ::close(spoolFd);
}

void PrinterHandle::OnClose() {
    // A document that was never ended is dropped: half a job never reaches the port.
    std::lock_guard guard(docLock);
    // A nonzero jobId marks a document that was started. A store failure while dropping it is only
    // reported, so the close still completes.
    if (jobId != 0) {
        try {
            DropDocument(*this);
        } catch (const std::exception& e) {
            ReportStoreFailure(e.what());
        }
    }
}

// Returns null and sets ERROR_INVALID_HANDLE both for an unknown handle and for a handle of
// another kind.
std::shared_ptr<PrinterHandle> HandleOf(HANDLE h) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(h));
    if (!handle) SetLastError(ERROR_INVALID_HANDLE);
    return handle;
}

void ReportStoreFailure(const char* what) { PLATFORM_ERR(g_spoolTrace, "%s", what); }

// An unset or empty PRINTHOST_COMPUTERNAME gives "\\PRINTHOST". The value is always prefixed with
// two backslashes, and that is the form OpenPrinterCommon compares against.
std::string ComputerName() {
    const char* env = std::getenv("PRINTHOST_COMPUTERNAME");
    return std::string("\\\\") + (env && *env ? env : "PRINTHOST");
}

std::string CurrentUserName() { return ToUtf8(EffectiveAccount().name); }

// An empty name means "Windows x64". Matching ignores case, and the canonical spelling is written
// back, so "windows nt x86" yields "Windows NT x86" and folder "W32X86". An unknown name returns
// false and leaves both outputs untouched.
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

namespace {

// The column order is the index order ToPrinter reads, so a change here must be matched there. The
// last column counts the printer's jobs. The trailing space lets callers append WHERE or ORDER BY.
constexpr const char* kPrinterColumns =
    "SELECT id, name, port, driver, share, comment, location, sep_file, print_processor, datatype, parameters, "
    "attributes, status, priority, default_priority, devmode, "
    "(SELECT COUNT(*) FROM jobs WHERE jobs.printer_id = printers.id) FROM printers ";

// Indexes 0 to 16 follow kPrinterColumns one for one; index 16 is the job count subquery.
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
    // Sorted by name ignoring case, with id breaking ties between names that differ only in case.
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
    // Every package is scanned, and infPath keeps the first one, in inf_path order, that lists the
    // driver name ignoring case.
    for (auto& package : s.Query("SELECT inf_path, drivers FROM driver_packages ORDER BY inf_path")) {
        for (const auto& listed : SplitList(AsText(package[1]))) {
            if (EqualsIgnoreCase(std::string_view(listed), std::string_view(d.name)) && d.infPath.empty())
                d.infPath = AsText(package[0]);
        }
    }
    return d;
}

namespace {

// A device mode from a caller: its public and private bytes, or false when its size
// fields cannot be right.
bool TakeDevMode(const DEVMODEW* dm, store::Blob& out) {
    // A null device mode is valid and yields an empty blob.
    if (!dm) {
        out.clear();
        return true;
    }
    // dmSize must reach at least past dmFields and may not exceed the structure the code knows.
    // The private bytes that follow are copied too: dmSize 200 with dmDriverExtra 16 copies 216
    // bytes.
    if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dm->dmSize > sizeof(DEVMODEW)) return false;
    size_t total = size_t{dm->dmSize} + dm->dmDriverExtra;
    auto* bytes = reinterpret_cast<const uint8_t*>(dm);
    out.assign(bytes, bytes + total);
    return true;
}

// At most 220 characters (UTF-16 units, not the bytes of the UTF-8 form).
bool ValidPrinterName(const std::string& name) {
    // The length is counted after conversion to UTF-16. Comma, backslash, '!' and control
    // characters are refused anywhere in the name.
    if (name.empty() || platform::ToUtf16(name).size() > 220) return false;
    for (char c : name) {
        if (c == ',' || c == '\\' || c == '!' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

// A port is "FILE:", a drive path that receives each job as a file, or a plain name whose
// jobs go to the folder C:\Ports\<name>\ (so a name never reaches outside that folder).
bool ValidPortName(const std::string& port) {
    // The length limit is in UTF-8 bytes. A drive path is accepted without checking its letter.
    // Plain names may contain no separator or colon, so "LPT1:" is refused while "LPT1" becomes a
    // port folder.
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
    // Once phPrinter is known to be valid, it is cleared so every later failure leaves it null.
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    // NULL names the local print server, and so does this machine's own name ("\\NAME");
    // an empty name names nothing.
    if (hasName && name.empty()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // Naming this machine, ignoring case, opens the server handle just as a null name does.
    if (hasName && EqualsIgnoreCase(std::string_view(name), std::string_view(ComputerName()))) hasName = false;
    return Guarded(
        [&]() -> BOOL {
            auto handle = std::make_shared<PrinterHandle>();
            if (!hasName) {
                handle->printerId = 0;
                // With no access requested, a server handle gets enumerate rights. The GENERIC_ALL
                // bit replaces the whole mask with SERVER_ALL_ACCESS.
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
                // The handle keeps the stored spelling of the name, not the caller's.
                handle->name = printer->name;
                handle->access = desired ? desired : PRINTER_ACCESS_USE;
                // A requested mask of 0x80000000 becomes 0x80000000 | PRINTER_ACCESS_USE. The
                // generic bits are kept, and the use right is added.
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
    // The description joins name, driver and location with commas: "Office,Generic,Floor 2".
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
    // Only the wide record carries the device mode; the 8-bit record always gets null.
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

// The levels only the wide call answers.
void FillInfo3(Packer<WCHAR>& p, PRINTER_INFO_3& r, const PrinterRow&) {
    // An empty self-relative security descriptor: revision 1, SE_SELF_RELATIVE, nothing more.
    static const store::Blob kEmptyDescriptor{1, 0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The same static descriptor is packed for every printer.
    r.pSecurityDescriptor = p.Bytes(kEmptyDescriptor);
}

void FillInfo5(Packer<WCHAR>& p, PRINTER_INFO_5W& r, const PrinterRow& printer) {
    r.pPrinterName = p.Str(printer.name);
    r.pPortName = p.Str(printer.port);
    r.Attributes = printer.attributes;
    // These timeouts are fixed values, not per-printer settings.
    r.DeviceNotSelectedTimeout = 15000;  // the documented defaults, in milliseconds
    r.TransmissionRetryTimeout = 45000;
}

void FillInfo6(Packer<WCHAR>&, PRINTER_INFO_6& r, const PrinterRow& printer) { r.dwStatus = printer.status; }

void FillInfo7(Packer<WCHAR>&, PRINTER_INFO_7W& r, const PrinterRow&) {
    r.pszObjectGUID = nullptr;  // not published in a directory
    // Every printer reports itself as unpublished.
    r.dwAction = DSPRINT_UNPUBLISH;
}

void FillInfo8(Packer<WCHAR>& p, PRINTER_INFO_8W& r, const PrinterRow& printer) {
    r.pDevMode = static_cast<LPDEVMODEW>(p.Bytes(printer.devmode));
}

void FillInfo9(Packer<WCHAR>& p, PRINTER_INFO_9W& r, const PrinterRow& printer) {
    // GetPrinterW fills userDevmode from UserDevMode before packing level 9.
    r.pDevMode = static_cast<LPDEVMODEW>(p.Bytes(printer.userDevmode));  // NULL: the user keeps none
}

// Packs printer records of a level; `reportNeeded` as PackRecords takes it.
template <class Ch, class R1, class R2, class R4>
BOOL PackPrinters(const std::vector<PrinterRow>& printers, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed,
                  LPDWORD returned, size_t reportNeeded = 0) {
    // Levels 1, 2 and 4 work for both widths. Levels 3 and 5 to 9 work only for the wide call, and
    // reportNeeded is passed only for the shared levels. Any other level fails with
    // ERROR_INVALID_LEVEL.
    switch (level) {
        case 1:
            return PackRecords<Ch, R1>(printers, FillInfo1<Ch, R1>, buf, cb, needed, returned, reportNeeded);
        case 2:
            return PackRecords<Ch, R2>(printers, FillInfo2<Ch, R2>, buf, cb, needed, returned, reportNeeded);
        case 4:
            return PackRecords<Ch, R4>(printers, FillInfo4<Ch, R4>, buf, cb, needed, returned, reportNeeded);
        default:
            break;
    }
    if constexpr (sizeof(Ch) == 2) {
        switch (level) {
            case 3: return PackRecords<WCHAR, PRINTER_INFO_3>(printers, FillInfo3, buf, cb, needed, returned);
            case 5: return PackRecords<WCHAR, PRINTER_INFO_5W>(printers, FillInfo5, buf, cb, needed, returned);
            case 6: return PackRecords<WCHAR, PRINTER_INFO_6>(printers, FillInfo6, buf, cb, needed, returned);
            case 7: return PackRecords<WCHAR, PRINTER_INFO_7W>(printers, FillInfo7, buf, cb, needed, returned);
            case 8: return PackRecords<WCHAR, PRINTER_INFO_8W>(printers, FillInfo8, buf, cb, needed, returned);
            case 9: return PackRecords<WCHAR, PRINTER_INFO_9W>(printers, FillInfo9, buf, cb, needed, returned);
            default: break;
        }
    }
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
}

// The size the wide records of a level need: the 8-bit enumeration reports it too, so that
// a caller that sizes its buffer from either call has room for both.
size_t WideSize(const std::vector<PrinterRow>& printers, DWORD level) {
    // Levels outside 1, 2 and 4 measure 0; the 8-bit call refuses them anyway.
    switch (level) {
        case 1: return MeasureRecords<WCHAR, PRINTER_INFO_1W>(printers, FillInfo1<WCHAR, PRINTER_INFO_1W>);
        case 2: return MeasureRecords<WCHAR, PRINTER_INFO_2W>(printers, FillInfo2<WCHAR, PRINTER_INFO_2W>);
        case 4: return MeasureRecords<WCHAR, PRINTER_INFO_4W>(printers, FillInfo4<WCHAR, PRINTER_INFO_4W>);
        default: return 0;
    }
}

template <class Ch, class R1, class R2, class R4>
BOOL EnumPrintersCommon(DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
    // With cb 0 and a null buffer accepted as a size query, the count is zeroed before any other
    // work.
    if (!QueryPointersValid(buf, cb, needed, returned, true)) return FALSE;
    *returned = 0;
    return Guarded(
        [&]() -> BOOL {
            // Job rows are cleaned up before loading, so the counts packed at level 2 do not
            // include abandoned jobs.
            if (level == 2) RemoveAbandonedJobs(0);  // the job counts are reported
            std::vector<PrinterRow> printers;
            store::Read([&](Session& s) { printers = AllPrinters(s); });
            for (auto& printer : printers) WithDefaultDevMode(printer);
            // Only the 8-bit call measures the wide size; for the wide call the argument is 0.
            const size_t wide = sizeof(Ch) == 1 ? WideSize(printers, level) : 0;
            return PackPrinters<Ch, R1, R2, R4>(printers, level, buf, cb, needed, returned, wide);
        },
        FALSE);
}

// A device mode a caller gives a printer, brought to the printer's driver version by the
// driver (DrvConvertDevMode, CDM_CONVERT) when it is of another.
void ConvertForPrinter(const PrinterRow& printer, store::Blob& devmode) {
    if (devmode.empty()) return;
    std::string environment, folder;
    // The environment is always the default, "Windows x64", so only that driver is consulted.
    ResolveEnvironment(std::string(), environment, folder);
    std::optional<DriverRow> driver;
    store::Read([&](Session& s) { driver = FindDriver(s, printer.driver, environment); });
    if (!driver) return;
    store::Blob converted;
    // The converted bytes replace the caller's blob whenever a driver is found.
    ConvertToDriverVersion(printer.name, driver->configFile, devmode, converted);
    devmode = std::move(converted);
}

// SetPrinterW levels 8 (the printer's global device mode) and 9 (the caller's own).
BOOL SetPrinterDevMode(PrinterHandle& handle, DWORD level, LPBYTE buffer) {
    // Level 8 changes the printer for everyone and needs administer rights. Level 9 is per user
    // and needs none.
    if (level == 8 && !(handle.access & PRINTER_ACCESS_ADMINISTER)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DEVMODEW* given = level == 8 ? reinterpret_cast<const PRINTER_INFO_8W*>(buffer)->pDevMode
                                       : reinterpret_cast<const PRINTER_INFO_9W*>(buffer)->pDevMode;
    store::Blob devmode;
    // Level 8 needs a device mode. Level 9 with a null one passes an empty blob to SetUserDevMode.
    if ((level == 8 && !given) || !TakeDevMode(given, devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            auto printer = PrinterOf(handle);
            if (!printer) return FALSE;
            ConvertForPrinter(*printer, devmode);
            // A level 9 device mode is kept through SetUserDevMode, never in the printers table.
            if (level == 9) return SetUserDevMode(printer->name, devmode) ? TRUE : FALSE;
            store::Write([&](Session& s) {
                s.Execute("UPDATE printers SET devmode = ? WHERE id = ?", {store::Value(devmode), handle.printerId});
            });
            return TRUE;
        },
        FALSE);
}

}  // namespace

// A server handle (printerId 0) loads nothing and fails with ERROR_INVALID_HANDLE. Printer rows
// are cached by id in a cache allocated once and never destroyed.
std::optional<PrinterRow> PrinterOf(const PrinterHandle& h) {
    static auto* cache = new ReadCache<PrinterRow>;
    std::optional<PrinterRow> printer;
    if (h.printerId != 0)
        printer = cache->Get(std::to_string(h.printerId), [&](Session& s) { return LoadPrinter(s, h.printerId); });
    if (!printer) SetLastError(ERROR_INVALID_HANDLE);
    return printer;
}

}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

BOOL WINAPI OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSW* pDefault) {
    // A null name opens the server; a null pDefault requests access 0, which OpenPrinterCommon
    // turns into the default right.
    return OpenPrinterCommon<WCHAR>(Utf8(pPrinterName), pPrinterName != nullptr, phPrinter,
                                    pDefault ? pDefault->DesiredAccess : 0);
}

BOOL WINAPI OpenPrinterA(LPCSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSA* pDefault) {
    return OpenPrinterCommon<char>(Utf8(pPrinterName), pPrinterName != nullptr, phPrinter,
                                   pDefault ? pDefault->DesiredAccess : 0);
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    // Only printer handles are removed; any other handle fails with ERROR_INVALID_HANDLE.
    if (!HandleOf(hPrinter)) return FALSE;
    platform::RemoveHandle(hPrinter);
    return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!QueryPointersValid(pPrinter, cbBuf, pcbNeeded, nullptr, false)) return FALSE;
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    return Guarded(
        [&]() -> BOOL {
            // Job rows are cleaned up first so cJobs leaves out abandoned jobs. A server handle
            // skips this and then fails in PrinterOf.
            if (Level == 2 && handle->printerId != 0) RemoveAbandonedJobs(handle->printerId);  // cJobs is reported
            auto printer = PrinterOf(*handle);
            if (!printer) return FALSE;
            std::vector<PrinterRow> one{*printer};
            // Level 9 reports the user's own device mode; every other level reports the printer's,
            // with WithDefaultDevMode applied.
            if (Level == 9) one.front().userDevmode = UserDevMode(printer->name);
            else WithDefaultDevMode(one.front());
            return PackPrinters<WCHAR, PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W>(one, Level, pPrinter, cbBuf,
                                                                                           pcbNeeded, nullptr);
        },
        FALSE);
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    // Levels 8 and 9 with command 0 bypass the administer check here; SetPrinterDevMode enforces
    // it for level 8 only.
    if ((Level == 8 || Level == 9) && Command == 0) return SetPrinterDevMode(*handle, Level, pPrinter);
    if (!(handle->access & PRINTER_ACCESS_ADMINISTER)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (Level != 2 || !pPrinter || Command != 0) {
        // Level 0 or 2 with a bad buffer or a nonzero command gives ERROR_INVALID_PARAMETER; level
        // 5 gives ERROR_INVALID_LEVEL.
        SetLastError(Level != 2 && Level != 0 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
    platform::store::Blob devmode;
    if (!TakeDevMode(info->pDevMode, devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null or empty port keeps the stored one. Unlike AddPrinterW, no ports row is created here,
    // so PortJobFolder uses its C:\Ports fallback for a new name.
    if (info->pPortName && *info->pPortName && !ValidPortName(Utf8(info->pPortName))) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            // The driver converts only a device mode the caller actually gave.
            if (info->pDevMode) {
                auto current = PrinterOf(*handle);
                if (!current) return FALSE;
                ConvertForPrinter(*current, devmode);
            }
            bool found = false;
            platform::store::Write([&](Session& s) {
                auto printer = LoadPrinter(s, handle->printerId);
                found = printer.has_value();
                if (!found) return;
                // A null port, comment, location or device mode keeps the stored value, while an
                // empty comment or location clears it. Attributes are always replaced, with
                // PRINTER_ATTRIBUTE_LOCAL forced on.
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
    // Flags and Name are not used: the call always lists every printer in the store.
    return EnumPrintersCommon<WCHAR, PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W>(Level, pPrinterEnum, cbBuf,
                                                                                         pcbNeeded, pcReturned);
}

BOOL WINAPI EnumPrintersA(DWORD Flags, LPCSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned) {
    return EnumPrintersCommon<char, PRINTER_INFO_1A, PRINTER_INFO_2A, PRINTER_INFO_4A>(Level, pPrinterEnum, cbBuf,
                                                                                        pcbNeeded, pcReturned);
}

HANDLE WINAPI AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter) {
    // pName is not used; only level 2 can add a printer.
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
    // Validation order decides the error: the name first, then a missing driver, the port, and
    // finally the device mode.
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
                // A duplicate name fails before anything is written.
                if (FindPrinter(s, name)) {
                    error = ERROR_PRINTER_ALREADY_EXISTS;
                    return;
                }
                // The driver only has to exist under that name; any environment counts.
                if (!s.QueryOne("SELECT 1 FROM drivers WHERE name = ?", {driver})) {
                    error = ERROR_UNKNOWN_PRINTER_DRIVER;
                    return;
                }
                // A port that the machine does not know yet becomes a port folder.
                s.Execute("INSERT INTO ports(name, folder) VALUES(?, ?) ON CONFLICT(name) DO NOTHING",
                          {port, "C:\\Ports\\" + port + "\\"});
                // A zero priority or default priority becomes 1. A missing print processor becomes
                // "winprint" and a missing datatype becomes "RAW". An empty device mode is stored
                // as a null value.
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
            // The new handle gets full access, so it can also administer or delete the printer.
            handle->access = PRINTER_ALL_ACCESS;
            HANDLE added = platform::InsertHandle(handle);
            // The driver's configuration library sets the new printer up (its printer data ...).
            RaisePrinterEvent(name, driver, PRINTER_EVENT_INITIALIZE);
            return added;
        },
        static_cast<HANDLE>(nullptr));
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    // A server handle cannot be deleted as a printer.
    if (handle->isServer()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting needs the DELETE right, which a handle from AddPrinterW holds through
    // PRINTER_ALL_ACCESS.
    if (!(handle->access & DELETE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            // The driver's configuration library hears of it first, while the printer and its
            // data still exist.
            if (auto printer = PrinterOf(*handle)) RaisePrinterEvent(printer->name, printer->driver, PRINTER_EVENT_DELETE);
            bool found = false;
            platform::store::Write([&](Session& s) {
                found = s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId}).has_value();
                if (!found) return;
                // Jobs are removed one by one through RemoveJob, then the printer data, then the
                // printer row. The port's row is left in place.
                for (auto& r : s.Query("SELECT id FROM jobs WHERE printer_id = ?", {handle->printerId}))
                    RemoveJob(s, AsInt(r[0]));
                s.Execute("DELETE FROM printer_data WHERE printer_id = ?", {handle->printerId});
                s.Execute("DELETE FROM printers WHERE id = ?", {handle->printerId});
            });
            // A printer already gone reports ERROR_INVALID_HANDLE, but the delete event may still
            // have been raised for a stale cached row.
            if (!found) SetLastError(ERROR_INVALID_HANDLE);
            return found ? TRUE : FALSE;
        },
        FALSE);
}

}  // extern "C"
