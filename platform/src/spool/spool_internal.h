// Shared pieces of the spooler: printer handles, record packing and text conversion.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "spool_folder.h"
#include "win/spool.h"

#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3003L
#endif

namespace platform::spool {

using store::AsBlob;
using store::AsInt;
using store::AsText;
using store::JoinList;
using store::SplitList;
using store::Session;

// A printer or print-server handle. A document started on the handle keeps its job id and
// spool file here until EndDocPrinter or AbortPrinter (ClosePrinter aborts it).
class PrinterHandle : public KernelObject {
public:
    int64_t printerId = 0;  // 0: the print server
    std::string name;       // UTF-8
    ACCESS_MASK access = 0;

    std::mutex docLock;
    DWORD jobId = 0;        // 0: no document
    int spoolFd = -1;
    std::string spoolHost;  // host path of the spool file
    uint64_t written = 0;
    uint32_t pagesDone = 0;
    // Bytes accepted by WritePrinter and not yet in the spool file.
    std::vector<uint8_t> pending;
    // The job's status as last read, valid while the store's change count stays `statusAt`.
    uint64_t statusAt = 0;
    bool cancelSeen = false;
    bool writeFailed = false;  // accepted bytes could not reach the spool file

    ~PrinterHandle() override;
    void OnClose() override;
    bool isServer() const { return printerId == 0; }
};

// Values read from the store, answered again while no process has written to the store
// since they were read (the store's change count is the same): drivers ask for the same
// printer, driver and printer-data records many times on every page. Absent records are
// kept too. Keys are compared as given.
template <class Value>
class ReadCache {
public:
    // The value under `key`, from the cache or else from `read`(Session&) -> std::optional<Value>.
    template <class Read>
    std::optional<Value> Get(const std::string& key, Read&& read) {
        const uint64_t at = store::ChangeCount();  // before the read: a later change shows
        if (at != 0) {
            std::lock_guard guard(lock_);
            if (at == at_) {
                auto it = values_.find(key);
                if (it != values_.end()) return it->second;
            }
        }
        std::optional<Value> value;
        store::Read([&](Session& s) { value = read(s); });
        if (at != 0) {
            std::lock_guard guard(lock_);
            if (at != at_) {
                values_.clear();
                at_ = at;
            }
            if (values_.size() < kMaxValues) values_[key] = value;
        }
        return value;
    }

private:
    static constexpr size_t kMaxValues = 512;
    std::mutex lock_;
    uint64_t at_ = 0;
    std::map<std::string, std::optional<Value>> values_;
};

// The printer handle behind `h`; otherwise nullptr with ERROR_INVALID_HANDLE.
std::shared_ptr<PrinterHandle> HandleOf(HANDLE h);

// Drops the handle's document: closes and deletes the spool file and removes the job.
void DropDocument(PrinterHandle& handle);

// Text between the caller (UTF-16 or UTF-8) and the store (UTF-8).
inline std::string Utf8(const WCHAR* text) { return text ? ToUtf8(WideView(text)) : std::string(); }
inline std::string Utf8(const char* text) { return text ? std::string(text) : std::string(); }

// The machine's name as the spooler reports it ("\\NAME").
std::string ComputerName();
// The user the calling thread acts for, as the identity layer has it: the account of the
// thread's impersonation token, else the process's. Jobs are owned by it and controlled by
// it (SetJobW).
std::string CurrentUserName();

// The spooler's diagnostic channel, "spool".
inline platform::trace::Channel g_spoolTrace{"spool"};

// A store failure that an entry point turns into ERROR_GEN_FAILURE, on the channel's err class.
void ReportStoreFailure(const char* what);

// Runs a spooler entry point, turning a store failure into `failure` with the last error
// ERROR_GEN_FAILURE (the store's message goes to the "spool" channel's err class). A change
// refused by a store the user may only read is ERROR_ACCESS_DENIED, said by the result alone,
// as a spooler answers a user without the right to change its printers.
template <class F, class R>
R Guarded(F&& body, R failure) {
    constexpr int kStoreReadOnly = 8;  // SQLITE_READONLY, the primary code of its kinds
    constexpr int kStoreFull = 13;     // SQLITE_FULL: the disk that holds the store has no room
    try {
        return body();
    } catch (const platform::store::StoreError& e) {
        if ((e.code() & 0xff) == kStoreReadOnly) {
            SetLastError(ERROR_ACCESS_DENIED);
            return failure;
        }
        if (e.code() == kStoreFull) {
            ReportStoreFailure(e.what());
            SetLastError(ERROR_DISK_FULL);
            return failure;
        }
        ReportStoreFailure(e.what());
        SetLastError(ERROR_GEN_FAILURE);
        return failure;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        SetLastError(ERROR_GEN_FAILURE);
        return failure;
    }
}

// Packs records into a caller's buffer: the records first, then the strings and blobs they
// point to. A dry pass measures; the caller's buffer is touched only when all fits.
template <class Ch>
class Packer {
public:
    Packer(BYTE* base, size_t start) : base_(base), offset_(start) {}
    Ch* Str(const std::string& utf8) {
        if constexpr (sizeof(Ch) == 2) {
            std::u16string wide = ToUtf16(utf8);
            return reinterpret_cast<Ch*>(Put(wide.data(), (wide.size() + 1) * 2, 2));
        } else {
            return reinterpret_cast<Ch*>(Put(utf8.data(), utf8.size() + 1, 1));
        }
    }
    // A string that may be absent (NULL pointer).
    Ch* OptStr(const std::optional<std::string>& utf8) { return utf8 ? Str(*utf8) : nullptr; }
    // A list of strings, each closed by a zero, with one more zero at the end.
    Ch* MultiStr(const std::vector<std::string>& items) {
        std::basic_string<Ch> all;
        for (const auto& item : items) {
            if constexpr (sizeof(Ch) == 2) {
                all += ToUtf16(item);
            } else {
                all += item;
            }
            all.push_back(Ch(0));
        }
        all.push_back(Ch(0));
        return reinterpret_cast<Ch*>(Put(all.data(), all.size() * sizeof(Ch), sizeof(Ch)));
    }
    void* Bytes(const store::Blob& bytes) {
        if (bytes.empty()) return nullptr;
        return Put(bytes.data(), bytes.size(), 8);
    }
    size_t offset() const { return offset_; }

private:
    void* Put(const void* data, size_t size, size_t align) {
        offset_ = (offset_ + align - 1) / align * align;
        void* where = nullptr;
        if (base_) {
            where = base_ + offset_;
            // The terminating zero is part of `size` for strings; copy what the source has
            // and zero-fill nothing else.
            std::memcpy(where, data, size);
        }
        offset_ += size;
        return where;
    }
    BYTE* base_;
    size_t offset_;
};

// The checks Windows' RPC layer makes on a query's out-arguments before the call reaches
// the spooler: a NULL pcbNeeded (or pcReturned, for enumerations) is
// RPC_X_NULL_REF_POINTER, a NULL buffer with a non-zero size ERROR_INVALID_USER_BUFFER.
inline bool QueryPointersValid(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned, bool enumeration) {
    if (!pcbNeeded || (enumeration && !pcReturned)) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return false;
    }
    if (!buffer && cbBuf) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return false;
    }
    return true;
}

// A query that fails for a buffer too small: the size needed, ERROR_INSUFFICIENT_BUFFER,
// and the caller's buffer zero-filled (Windows returns it through RPC as the spooler left
// it: zeroed).
inline BOOL BufferTooSmall(LPBYTE buffer, DWORD cbBuf, DWORD needed, LPDWORD pcbNeeded) {
    if (buffer && cbBuf) std::memset(buffer, 0, cbBuf);
    *pcbNeeded = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}

// The bytes `fill` needs for `items` as an array of `Rec`.
template <class Ch, class Rec, class Item, class Fill>
size_t MeasureRecords(const std::vector<Item>& items, Fill fill) {
    Packer<Ch> dry(nullptr, items.size() * sizeof(Rec));
    for (const auto& item : items) {
        Rec scratch{};
        fill(dry, scratch, item);
    }
    return dry.offset();
}

// Packs `items` as an array of `Rec`. `fill(packer, record, item)` fills one record. Sets
// *pcbNeeded (at least `reportNeeded`) and *pcReturned; FALSE with ERROR_INSUFFICIENT_BUFFER
// when the buffer is missing or too small.
template <class Ch, class Rec, class Item, class Fill>
BOOL PackRecords(const std::vector<Item>& items, Fill fill, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded,
                 LPDWORD pcReturned, size_t reportNeeded = 0) {
    if (!QueryPointersValid(buffer, cbBuf, pcbNeeded, pcReturned, false)) return FALSE;
    size_t start = items.size() * sizeof(Rec);
    size_t needed = std::max(MeasureRecords<Ch, Rec>(items, fill), reportNeeded);
    if (needed > 0xFFFFFFFFu) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *pcbNeeded = static_cast<DWORD>(needed);
    if (pcReturned) *pcReturned = 0;
    if (needed > 0 && (!buffer || cbBuf < needed)) return BufferTooSmall(buffer, cbBuf, static_cast<DWORD>(needed), pcbNeeded);
    Packer<Ch> real(buffer, start);
    for (size_t i = 0; i < items.size(); ++i) {
        Rec record{};
        fill(real, record, items[i]);
        std::memcpy(buffer + i * sizeof(Rec), &record, sizeof(Rec));
    }
    if (pcReturned) *pcReturned = static_cast<DWORD>(items.size());
    return TRUE;
}

// One record (Get* calls): as PackRecords with a single item.
template <class Ch, class Rec, class Item, class Fill>
BOOL PackOne(const Item& item, Fill fill, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
    std::vector<Item> items{item};
    return PackRecords<Ch, Rec>(items, fill, buffer, cbBuf, pcbNeeded, nullptr);
}

// ---- rows of the store ----

struct PrinterRow {
    int64_t id = 0;
    std::string name, port, driver, share, comment, location, sepFile, printProcessor, datatype, parameters;
    DWORD attributes = 0, status = 0, priority = 1, defaultPriority = 1, jobs = 0;
    store::Blob devmode;
    store::Blob userDevmode;  // the calling user's own (PRINTER_INFO_9), read only for that level
};
std::optional<PrinterRow> LoadPrinter(Session& s, int64_t id);
std::optional<PrinterRow> FindPrinter(Session& s, const std::string& name);
std::vector<PrinterRow> AllPrinters(Session& s);

struct DriverRow {
    int64_t id = 0;
    std::string name, environment, driverPath, dataFile, configFile, helpFile, monitor, defaultDatatype;
    std::string infPath;  // of the driver package that provides the driver, if any
    std::vector<std::string> dependentFiles;
    DWORD version = 3;
};
std::optional<DriverRow> FindDriver(Session& s, const std::string& name, const std::string& environment);

// The environment a caller names (NULL or empty: this build's); false when unknown.
bool ResolveEnvironment(const std::string& given, std::string& environment, std::string& folder);
// "C:\Windows\System32\spool\drivers\<folder>".
std::string DriverDirectory(const std::string& folder);


// The printer behind a handle as the store holds it now (read again only after a change);
// nullopt (ERROR_INVALID_HANDLE) for a server handle or a printer deleted since.
std::optional<PrinterRow> PrinterOf(const PrinterHandle& h);

// A printer without a stored device mode gets its driver's default (asked of the driver's
// configuration library, DrvConvertDevMode with CDM_DRIVER_DEFAULT); unchanged when the
// driver gives none.
void WithDefaultDevMode(PrinterRow& printer);

// The driver's default device mode, asked of its configuration library
// (DrvConvertDevMode with CDM_DRIVER_DEFAULT); empty when it has none.
store::Blob AskDriverDefault(const std::string& printerName, const std::string& configFile);

// A caller's device mode before it is stored with a printer: one of another shape or
// driver version than the driver's default is converted by the driver (DrvConvertDevMode
// with CDM_CONVERT into a copy of its default). Kept as given when the driver has no
// conversion, no default, or refuses it. The last error is left alone.
enum class ConvertResult { Kept, Converted };
ConvertResult ConvertToDriverVersion(const std::string& printerName, const std::string& configFile,
                                     const store::Blob& given, store::Blob& out);

// Tells the configuration library of `driverName` a printer event (DrvPrinterEvent,
// PRINTER_EVENT_*) about `printerName`; nothing when the library or export is missing.
void RaisePrinterEvent(const std::string& printerName, const std::string& driverName, int event);
// Tells a driver's configuration library that the driver is about to be deleted
// (DrvDriverEvent, DRIVER_EVENT_DELETE, DRIVER_INFO_3W, the delete flags as lParam).
void RaiseDriverDeleteEvent(const DriverRow& driver, DWORD deleteFlags);
// Whether the driver refuses a finished job of a printer with PRINTER_ATTRIBUTE_ENABLE_DEVQ
// (DevQueryPrintEx answering FALSE); `reason` is the driver's text.
bool JobRefusedByDriver(HANDLE printer, const PrinterRow& row, std::string& reason);

// The calling user's own device mode of a printer (PRINTER_INFO_9); empty when none.
store::Blob UserDevMode(const std::string& printerName);
// Stores it (an empty one removes it); false with the last error on failure.
bool SetUserDevMode(const std::string& printerName, const store::Blob& devmode);

// Whether a caller's device mode has size fields a driver can read it by: the public part at
// least up to dmFields and at most a whole DEVMODEW.
bool CallerDevModeValid(const DEVMODEW* devmode);

// Names compare as the store compares them: ASCII letters without case.
std::string FoldedKey(const std::string& text);

// Whether a port name is a file path ("C:\out.prn"): the port writes each job to that file.
bool IsPathPort(const std::string& port);
// The folder (a Windows path ending in a backslash) that receives the jobs of a port that
// is not a path: its registered folder, else C:\Ports\<port>\ .
std::string PortJobFolder(Session& s, const std::string& port);

// Removes a job's row and its spool file. Caller is inside a write transaction.
void RemoveJob(Session& s, int64_t jobId);

// Removes the jobs of a printer (of every printer for 0) whose writing process ended without
// ending or aborting its document, and ends its jobs delivered to a port whose file the
// device has taken away. Caller is outside any transaction.
void RemoveAbandonedJobs(int64_t printerId);

}  // namespace platform::spool
