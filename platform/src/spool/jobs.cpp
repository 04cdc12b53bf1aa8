// Print jobs: documents written through a printer handle, their spool files, and their
// delivery to the printer's port.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/machine.h"
#include "platform/spool_hooks.h"
#include "kernel/process_state.h"
#include "spool_internal.h"

namespace fs = std::filesystem;

namespace platform::spool {
namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SYSTEMTIME ToSystemTime(int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return st;
}

std::string SpoolFileName(int64_t jobId) {
    char name[32];
    std::snprintf(name, sizeof name, "%05lld.SPL", static_cast<long long>(jobId));
    return std::string(kSpoolFolder) + "\\" + name;
}

// The number a job file's name carries ("00012.SPL", "000012.prn"; a ".partial" copy
// of one too), or 0 for another file.
int64_t JobNumberOfFile(const std::string& name) {
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits > 12) return 0;
    std::string_view rest = std::string_view(name).substr(digits);
    if (rest.ends_with(".partial")) rest.remove_suffix(std::string_view(".partial").size());
    if (!EqualsIgnoreCase(rest, std::string_view(".SPL")) && !EqualsIgnoreCase(rest, std::string_view(".prn"))) return 0;
    return std::stoll(name.substr(0, digits));
}

// The number the next job takes: past every number the store gave, and past every job file
// in the spool folder and in the folders of the machine's ports. A store that lost its latest
// jobs (rolled back, or made anew over an older machine's folders) thus never gives a job the
// number of one whose file is still there.
int64_t NextJobId(Session& s) {
    int64_t last = 0;
    if (auto row = s.QueryOne("SELECT MAX(id) FROM jobs")) last = AsInt((*row)[0]);
    if (auto row = s.QueryOne("SELECT seq FROM sqlite_sequence WHERE name = 'jobs'")) last = std::max(last, AsInt((*row)[0]));
    std::vector<std::string> folders{std::string(kSpoolFolder) + "\\"};
    for (auto& row : s.Query("SELECT name FROM ports UNION SELECT port FROM printers")) {
        const std::string port = AsText(row[0]);
        if (!port.empty() && !IsPathPort(port) && !EqualsIgnoreCase(std::string_view(port), std::string_view("FILE:")))
            folders.push_back(PortJobFolder(s, port));
    }
    for (const std::string& folder : folders) {
        fs::path host;
        if (!MapPath(std::string_view(folder), host)) continue;
        std::error_code ec;
        for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
            last = std::max(last, JobNumberOfFile(it->path().filename().string()));
    }
    return last + 1;
}

// Moves a delivered job's file into place without replacing a file of that name: false, with
// EEXIST, when one is there.
std::error_code MoveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::error_code(errno, std::generic_category());
    // A file system without the flag: a new link fails where a file is, then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return std::error_code(errno, std::generic_category());
    ::unlink(from.c_str());
    return {};
}

void RemoveHostFile(const std::string& windowsPath) {
    if (windowsPath.empty()) return;
    fs::path host;
    if (!MapPath(std::string_view(windowsPath), host)) return;
    std::error_code ec;
    fs::remove(host, ec);
}

// Where a finished job goes: the document's output file, a port that is a path, or a
// file named by the job id in the port's folder (`atPort`: a device takes it from there).
bool DeliveryTarget(Session& s, int64_t jobId, const std::string& outputFile, const std::string& port,
                    fs::path& target, std::string& windowsPath, bool& atPort) {
    atPort = false;
    if (!outputFile.empty()) {
        windowsPath = outputFile;
    } else if (IsPathPort(port)) {
        windowsPath = port;
    } else {
        std::string folder = PortJobFolder(s, port);
        char name[32];
        std::snprintf(name, sizeof name, "%06lld.prn", static_cast<long long>(jobId));
        windowsPath = folder + name;
        atPort = true;
    }
    return MapPath(std::string_view(windowsPath), target);
}

struct JobRow {
    int64_t id = 0;
    int64_t printerId = 0;
    std::string printer, document, owner, machine, datatype, outputFile, spoolFile, driver, port;
    DWORD status = 0, priority = 1, pages = 0, pagesPrinted = 0, position = 0;
    int64_t size = 0, submitted = 0, writerPid = 0;
    store::Blob devmode;
};

constexpr const char* kJobColumns =
    "SELECT j.id, j.printer_id, p.name, j.document, j.owner, j.machine, j.datatype, j.output_file, j.spool_file, "
    "p.driver, p.port, j.status, j.priority, j.pages, j.pages_printed, j.size, j.submitted, j.writer_pid, j.devmode "
    "FROM jobs j JOIN printers p ON p.id = j.printer_id ";

JobRow ToJob(const store::Row& r) {
    JobRow j;
    j.id = AsInt(r[0]);
    j.printerId = AsInt(r[1]);
    j.printer = AsText(r[2]);
    j.document = AsText(r[3]);
    j.owner = AsText(r[4]);
    j.machine = AsText(r[5]);
    j.datatype = AsText(r[6]);
    j.outputFile = AsText(r[7]);
    j.spoolFile = AsText(r[8]);
    j.driver = AsText(r[9]);
    j.port = AsText(r[10]);
    j.status = static_cast<DWORD>(AsInt(r[11]));
    j.priority = static_cast<DWORD>(AsInt(r[12]));
    j.pages = static_cast<DWORD>(AsInt(r[13]));
    j.pagesPrinted = static_cast<DWORD>(AsInt(r[14]));
    j.size = AsInt(r[15]);
    j.submitted = AsInt(r[16]);
    j.writerPid = AsInt(r[17]);
    j.devmode = AsBlob(r[18]);
    return j;
}

std::vector<JobRow> JobsOf(Session& s, int64_t printerId) {
    std::vector<JobRow> out;
    DWORD position = 0;
    for (auto& r : s.Query(std::string(kJobColumns) + "WHERE j.printer_id = ? ORDER BY j.id", {printerId})) {
        out.push_back(ToJob(r));
        out.back().position = ++position;
    }
    return out;
}

std::optional<JobRow> JobOf(Session& s, int64_t printerId, int64_t jobId) {
    for (auto& job : JobsOf(s, printerId))
        if (job.id == jobId) return job;
    return std::nullopt;
}

template <class Ch, class Rec>
void FillJob1(Packer<Ch>& p, Rec& r, const JobRow& j) {
    r.JobId = static_cast<DWORD>(j.id);
    r.pPrinterName = p.Str(j.printer);
    r.pMachineName = p.Str(j.machine);
    r.pUserName = p.Str(j.owner);
    r.pDocument = p.Str(j.document);
    r.pDatatype = p.Str(j.datatype);
    r.pStatus = nullptr;
    r.Status = j.status;
    r.Priority = j.priority;
    r.Position = j.position;
    r.TotalPages = j.pages;
    r.PagesPrinted = j.pagesPrinted;
    r.Submitted = ToSystemTime(j.submitted);
}

template <class Ch, class Rec>
void FillJob2(Packer<Ch>& p, Rec& r, const JobRow& j) {
    r.JobId = static_cast<DWORD>(j.id);
    r.pPrinterName = p.Str(j.printer);
    r.pMachineName = p.Str(j.machine);
    r.pUserName = p.Str(j.owner);
    r.pDocument = p.Str(j.document);
    r.pNotifyName = p.Str(j.owner);
    r.pDatatype = p.Str(j.datatype);
    r.pPrintProcessor = p.Str("winprint");
    r.pParameters = p.Str("");
    r.pDriverName = p.Str(j.driver);
    if constexpr (sizeof(Ch) == 2) {
        r.pDevMode = static_cast<LPDEVMODEW>(p.Bytes(j.devmode));
    } else {
        r.pDevMode = nullptr;
    }
    r.pStatus = nullptr;
    r.pSecurityDescriptor = nullptr;
    r.Status = j.status;
    r.Priority = j.priority;
    r.Position = j.position;
    r.StartTime = 0;
    r.UntilTime = 0;
    r.TotalPages = j.pages;
    r.Size = static_cast<DWORD>(std::min<int64_t>(j.size, 0xFFFFFFFF));
    r.Submitted = ToSystemTime(j.submitted);
    r.Time = 0;
    r.PagesPrinted = j.pagesPrinted;
}

template <class Ch, class R1, class R2>
BOOL PackJobs(const std::vector<JobRow>& jobs, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
    if (level == 1) return PackRecords<Ch, R1>(jobs, FillJob1<Ch, R1>, buf, cb, needed, returned);
    if (level == 2) return PackRecords<Ch, R2>(jobs, FillJob2<Ch, R2>, buf, cb, needed, returned);
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
}

template <class Ch, class R1, class R2>
BOOL EnumJobsCommon(HANDLE hPrinter, DWORD firstJob, DWORD noJobs, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed,
                    LPDWORD returned) {
    if (!QueryPointersValid(buf, cb, needed, returned, true)) return FALSE;
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    *returned = 0;
    return Guarded(
        [&]() -> BOOL {
            RemoveAbandonedJobs(handle->printerId);
            std::vector<JobRow> jobs;
            bool exists = false;
            store::Read([&](Session& s) {
                exists = handle->printerId != 0 &&
                         s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId}).has_value();
                if (exists) jobs = JobsOf(s, handle->printerId);
            });
            if (!exists) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            std::vector<JobRow> chosen;
            for (size_t i = firstJob; i < jobs.size() && chosen.size() < noJobs; ++i) chosen.push_back(jobs[i]);
            return PackJobs<Ch, R1, R2>(chosen, level, buf, cb, needed, returned);
        },
        FALSE);
}

// Starts a document on the handle: a job row and an empty spool file.
DWORD StartDocCommon(HANDLE hPrinter, DWORD level, const std::string& document, const std::string& outputFile,
                     const std::string& datatype) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return 0;
    if (handle->isServer()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    if (!(handle->access & (PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!datatype.empty() && !EqualsIgnoreCase(std::string_view(datatype), std::string_view("RAW")) &&
        !EqualsIgnoreCase(std::string_view(datatype), std::string_view("TEXT"))) {
        SetLastError(ERROR_INVALID_DATATYPE);
        return 0;
    }
    fs::path outputHost;
    if (!outputFile.empty() && !MapPath(std::string_view(outputFile), outputHost)) return 0;
    std::lock_guard guard(handle->docLock);
    if (handle->jobId != 0) {
        SetLastError(ERROR_INVALID_PRINTER_STATE);
        return 0;
    }
    return Guarded(
        [&]() -> DWORD {
            DWORD error = ERROR_SUCCESS;
            int64_t jobId = 0;
            std::string spoolFile;
            store::Write([&](Session& s) {
                error = ERROR_SUCCESS;
                auto printer = LoadPrinter(s, handle->printerId);
                if (!printer) {
                    error = ERROR_INVALID_HANDLE;
                    return;
                }
                if (outputFile.empty() && EqualsIgnoreCase(std::string_view(printer->port), std::string_view("FILE:"))) {
                    error = ERROR_INVALID_PARAMETER;  // the port "FILE:" needs an output file
                    return;
                }
                s.Execute("INSERT INTO jobs(id, printer_id, document, owner, machine, datatype, output_file, status, "
                          "priority, submitted, writer_pid, devmode) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {NextJobId(s), handle->printerId, document, CurrentUserName(), ComputerName(),
                           datatype.empty() ? std::string("RAW") : datatype, outputFile, int64_t{JOB_STATUS_SPOOLING},
                           int64_t{printer->priority}, NowMs(), int64_t{::getpid()},
                           printer->devmode.empty() ? store::Value() : store::Value(printer->devmode)});
                jobId = s.LastInsertId();
                spoolFile = SpoolFileName(jobId);
                s.Execute("UPDATE jobs SET spool_file = ? WHERE id = ?", {spoolFile, jobId});
            });
            if (error != ERROR_SUCCESS) {
                SetLastError(error);
                return 0;
            }
            fs::path host;
            int fd = -1;
            if (MapPath(std::string_view(spoolFile), host)) {
                std::error_code ec;
                fs::create_directories(host.parent_path(), ec);
                fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);  // never another job's file
            }
            if (fd < 0) {
                store::Write([&](Session& s) { s.Execute("DELETE FROM jobs WHERE id = ?", {jobId}); });
                SetLastError(ERROR_NO_SPOOL_SPACE);
                return 0;
            }
            PLATFORM_TRACE(g_spoolTrace, "job %lld started on printer %lld", static_cast<long long>(jobId),
                           static_cast<long long>(handle->printerId));
            handle->jobId = static_cast<DWORD>(jobId);
            handle->spoolFd = fd;
            handle->spoolHost = host.string();
            handle->written = 0;
            handle->pagesDone = 0;
            handle->pending.clear();
            handle->statusAt = 0;
            handle->cancelSeen = false;
            handle->writeFailed = false;
            return static_cast<DWORD>(jobId);
        },
        DWORD{0});
}

constexpr size_t kPendingBytes = 64 * 1024;

// The status of the handle's job, or nullopt when the job is gone.
std::optional<DWORD> JobStatus(int64_t jobId) {
    std::optional<DWORD> status;
    store::Read([&](Session& s) {
        if (auto r = s.QueryOne("SELECT status FROM jobs WHERE id = ?", {jobId})) status = static_cast<DWORD>(AsInt((*r)[0]));
    });
    return status;
}

bool IsCancelled(std::optional<DWORD> status) {
    return !status || (*status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) != 0;
}

// Whether the handle's job has been cancelled or deleted. The status is read again only
// when some process has written to the store since it was last read: a document written
// in thousands of small pieces costs one read per change, not one per piece.
bool DocumentCancelled(PrinterHandle& handle) {
    const uint64_t at = platform::store::ChangeCount();  // before the read: a later change shows
    if (at != 0 && at == handle.statusAt) return handle.cancelSeen;
    handle.cancelSeen = IsCancelled(JobStatus(handle.jobId));
    handle.statusAt = at;
    return handle.cancelSeen;
}

// Writes `length` bytes to the spool file; the Windows error when nothing could be written.
DWORD WriteSpool(int fd, const uint8_t* bytes, size_t length, size_t* done) {
    *done = 0;
    while (*done < length) {
        ssize_t n = ::write(fd, bytes + *done, length - *done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
        }
        *done += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

// Moves the bytes WritePrinter accepted into the spool file. False (and the document
// marked as failed) when they could not all be written.
bool FlushPending(PrinterHandle& handle, DWORD* error) {
    *error = ERROR_SUCCESS;
    if (handle.writeFailed) {
        *error = ERROR_WRITE_FAULT;
        return false;
    }
    if (handle.pending.empty()) return true;
    size_t done = 0;
    DWORD e = WriteSpool(handle.spoolFd, handle.pending.data(), handle.pending.size(), &done);
    handle.pending.clear();
    if (e != ERROR_SUCCESS || done == 0) {
        handle.writeFailed = true;
        *error = e != ERROR_SUCCESS ? e : ERROR_WRITE_FAULT;
        return false;
    }
    return true;
}

void CloseSpool(PrinterHandle& handle, bool removeFile) {
    if (handle.spoolFd >= 0) ::close(handle.spoolFd);
    handle.spoolFd = -1;
    std::vector<uint8_t>().swap(handle.pending);
    handle.statusAt = 0;
    handle.cancelSeen = false;
    handle.writeFailed = false;
    if (removeFile && !handle.spoolHost.empty()) {
        std::error_code ec;
        fs::remove(handle.spoolHost, ec);
    }
    handle.spoolHost.clear();
    handle.jobId = 0;
    handle.written = 0;
}

// Runs `body` on the handle's open document, under the document's lock: FALSE with
// ERROR_SPL_NO_STARTDOC when no document is open; a store failure as Guarded reports it.
template <class F>
BOOL WithOpenDocument(HANDLE hPrinter, F&& body) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    std::lock_guard guard(handle->docLock);
    if (handle->jobId == 0) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    return Guarded([&]() -> BOOL { return body(handle.get()); }, FALSE);
}

}  // namespace

void RemoveJob(Session& s, int64_t jobId) {
    if (auto r = s.QueryOne("SELECT spool_file FROM jobs WHERE id = ?", {jobId})) RemoveHostFile(AsText((*r)[0]));
    s.Execute("DELETE FROM jobs WHERE id = ?", {jobId});
}

void DropDocument(PrinterHandle& handle) {
    int64_t jobId = handle.jobId;
    CloseSpool(handle, true);
    store::Write([&](Session& s) { s.Execute("DELETE FROM jobs WHERE id = ?", {jobId}); });
}

}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    if (!pDocInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
    return StartDocCommon(hPrinter, Level, Utf8(info->pDocName), Utf8(info->pOutputFile), Utf8(info->pDatatype));
}

DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    if (!pDocInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto* info = reinterpret_cast<const DOC_INFO_1A*>(pDocInfo);
    return StartDocCommon(hPrinter, Level, Utf8(info->pDocName), Utf8(info->pOutputFile), Utf8(info->pDatatype));
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
    return WithOpenDocument(hPrinter, [&](PrinterHandle* handle) -> BOOL {
        if (IsCancelled(JobStatus(handle->jobId))) {
            SetLastError(ERROR_PRINT_CANCELLED);
            return FALSE;
        }
        return TRUE;
    });
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (pcWritten) *pcWritten = 0;
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    if (!pcWritten || (!pBuf && cbBuf > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(handle->docLock);
    if (handle->jobId == 0) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    // A test's hook, when one is installed; nothing to do otherwise.
    const platform::spool_hooks::WriteHook* hook = platform::spool_hooks::InstalledWriteHook();
    DWORD toWrite = cbBuf;
    auto fail = [&](DWORD error) {
        if (hook && hook->after) hook->after(cbBuf, 0, false);
        SetLastError(error);
        return FALSE;
    };
    if (hook && hook->before) {
        if (DWORD error = hook->before(cbBuf, &toWrite)) return fail(error);
        toWrite = std::min(toWrite, cbBuf);
    }
    bool cancelled = Guarded([&]() { return DocumentCancelled(*handle); }, true);
    if (cancelled) return fail(ERROR_PRINT_CANCELLED);
    // Bytes already accepted were lost: the document stays failed.
    if (handle->writeFailed) return fail(ERROR_WRITE_FAULT);
    auto* bytes = static_cast<const uint8_t*>(pBuf);
    // Small pieces gather in memory and reach the spool file together; a failure to write
    // them fails this call and the document.
    DWORD done = 0;
    if (handle->pending.size() + toWrite > kPendingBytes) {
        DWORD error = ERROR_SUCCESS;
        if (!FlushPending(*handle, &error)) return fail(error);
    }
    if (toWrite >= kPendingBytes) {
        size_t direct = 0;
        DWORD error = WriteSpool(handle->spoolFd, bytes, toWrite, &direct);
        if (direct == 0 && toWrite > 0) return fail(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
        done = static_cast<DWORD>(direct);
    } else {
        if (handle->pending.capacity() < kPendingBytes) handle->pending.reserve(kPendingBytes);
        handle->pending.insert(handle->pending.end(), bytes, bytes + toWrite);
        done = toWrite;
    }
    handle->written += done;
    *pcWritten = done;
    if (hook && hook->after) hook->after(cbBuf, done, true);
    return TRUE;
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
    return WithOpenDocument(hPrinter, [&](PrinterHandle* handle) -> BOOL {
        ++handle->pagesDone;
        int64_t changed = 0;
        platform::store::Write([&](Session& s) {
            changed = s.Execute("UPDATE jobs SET pages = ?, size = ? WHERE id = ? AND (status & ?) = 0",
                                {int64_t{handle->pagesDone}, static_cast<int64_t>(handle->written),
                                 int64_t{handle->jobId}, int64_t{JOB_STATUS_DELETING | JOB_STATUS_DELETED}});
        });
        if (!changed) {
            SetLastError(ERROR_PRINT_CANCELLED);
            return FALSE;
        }
        return TRUE;
    });
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    return WithOpenDocument(hPrinter, [&](PrinterHandle* handle) -> BOOL {
        int64_t jobId = handle->jobId;
        // Every accepted byte is in the spool file before the job moves to the port. The
        // file is not forced to the disk: like the Windows spooler, this one relies on the
        // file system's cache, and the port's reader reads through the same cache.
        DWORD writeError = ERROR_SUCCESS;
        bool flushed = FlushPending(*handle, &writeError);
        flushed = ::close(handle->spoolFd) == 0 && flushed;
        handle->spoolFd = -1;
        // A printer that asks its driver to admit each job (PRINTER_ATTRIBUTE_ENABLE_DEVQ)
        // holds a job that DevQueryPrintEx refuses in the queue, blocked, instead of
        // sending it to the port; cancelling it removes it.
        std::string refusal;
        bool blocked = false;
        if (auto printer = PrinterOf(*handle)) blocked = JobRefusedByDriver(hPrinter, *printer, refusal);
        DWORD error = ERROR_SUCCESS;
        bool removeSpool = true;
        platform::store::Write([&](Session& s) {
            error = ERROR_SUCCESS;
            removeSpool = true;
            auto row = s.QueryOne(
                "SELECT j.status, j.output_file, p.port, p.attributes FROM jobs j JOIN printers p "
                "ON p.id = j.printer_id WHERE j.id = ?",
                {jobId});
            if (!row || (AsInt((*row)[0]) & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))) {
                s.Execute("DELETE FROM jobs WHERE id = ?", {jobId});
                error = ERROR_PRINT_CANCELLED;
                return;
            }
            if (!flushed) {
                s.Execute("DELETE FROM jobs WHERE id = ?", {jobId});
                error = writeError != ERROR_SUCCESS ? writeError : ERROR_WRITE_FAULT;
                return;
            }
            if (blocked) {
                s.Execute("UPDATE jobs SET status = ?, size = ?, pages = ?, writer_pid = 0 WHERE id = ?",
                          {int64_t{JOB_STATUS_BLOCKED_DEVQ}, static_cast<int64_t>(handle->written),
                           int64_t{handle->pagesDone}, jobId});
                removeSpool = false;
                return;
            }
            // A job that wrote nothing (a split-screen page that waits for its sheet) has nothing
            // for a printer's port to send: the port receives no file for it.
            if (handle->written == 0 && AsText((*row)[1]).empty() && !IsPathPort(AsText((*row)[2]))) {
                s.Execute("DELETE FROM jobs WHERE id = ?", {jobId});
                return;
            }
            fs::path target;
            std::string targetPath;
            bool atPort = false;
            if (!DeliveryTarget(s, jobId, AsText((*row)[1]), AsText((*row)[2]), target, targetPath, atPort)) {
                s.Execute("DELETE FROM jobs WHERE id = ?", {jobId});
                error = ERROR_INVALID_NAME;
                return;
            }
            // Under the store's write lock, so that a cancel cannot come between the
            // check above and the job's arrival at the port.
            // A file at the port is never replaced: it is another job's, which a store that lost
            // its jobs may no longer know of.
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            auto move = [&](const fs::path& from) {
                if (!atPort) {
                    fs::rename(from, target, ec);
                    return;
                }
                ec = MoveWithoutReplacing(from, target);
            };
            move(handle->spoolHost);
            if (ec && ec.value() != EEXIST) {
                // Another file system: copy beside the target, then rename into place.
                fs::path temp = target;
                temp += ".partial";
                fs::copy_file(handle->spoolHost, temp, fs::copy_options::overwrite_existing, ec);
                if (!ec) move(temp);
                if (ec) {
                    std::error_code removeEc;
                    fs::remove(temp, removeEc);
                }
            } else if (!ec) {
                removeSpool = false;
            }
            if (ec) {
                PLATFORM_ERR(g_spoolTrace, "job %lld not delivered to %s: %s", static_cast<long long>(jobId),
                             target.c_str(), ec.message().c_str());
                s.Execute("DELETE FROM jobs WHERE id = ?", {jobId});
                error = ec.value() == EEXIST ? ERROR_FILE_EXISTS : ERROR_WRITE_FAULT;
                return;
            }
            bool keep = (AsInt((*row)[3]) & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
            if (atPort) {
                // As a port holds a job back until the device has its bytes, the job stays in
                // the queue, printing, while its file waits at the port (the device removes
                // it when it is done with the job; cancelling the job removes it too).
                s.Execute("UPDATE jobs SET status = ?, size = ?, pages = ?, spool_file = ?, writer_pid = 0 "
                          "WHERE id = ?",
                          {int64_t{JOB_STATUS_PRINTING}, static_cast<int64_t>(handle->written),
                           int64_t{handle->pagesDone}, targetPath, jobId});
            } else if (keep) {
                s.Execute("UPDATE jobs SET status = ?, size = ?, pages = ?, spool_file = '', writer_pid = 0 "
                          "WHERE id = ?",
                          {int64_t{JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE}, static_cast<int64_t>(handle->written),
                           int64_t{handle->pagesDone}, jobId});
            } else {
                s.Execute("DELETE FROM jobs WHERE id = ?", {jobId});
            }
        });
        if (removeSpool) {
            std::error_code ec;
            fs::remove(handle->spoolHost, ec);
        }
        if (blocked && error == ERROR_SUCCESS)
            PLATFORM_TRACE(g_spoolTrace, "job %lld held: its driver refused it: %s", static_cast<long long>(jobId),
                         refusal.c_str());
        PLATFORM_TRACE(g_spoolTrace, "job %lld ended: %llu bytes, %lu pages, error %lu", static_cast<long long>(jobId),
                       static_cast<unsigned long long>(handle->written), static_cast<unsigned long>(handle->pagesDone),
                       static_cast<unsigned long>(error));
        handle->spoolHost.clear();
        handle->jobId = 0;
        handle->written = 0;
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
        return TRUE;
    });
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
    return WithOpenDocument(hPrinter, [&](PrinterHandle* handle) -> BOOL {
        DropDocument(*handle);
        return TRUE;
    });
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!QueryPointersValid(pJob, cbBuf, pcbNeeded, nullptr, false)) return FALSE;
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            RemoveAbandonedJobs(handle->printerId);
            std::optional<JobRow> job;
            platform::store::Read([&](Session& s) { job = JobOf(s, handle->printerId, JobId); });
            if (!job) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            std::vector<JobRow> one{*job};
            return PackJobs<WCHAR, JOB_INFO_1W, JOB_INFO_2W>(one, Level, pJob, cbBuf, pcbNeeded, nullptr);
        },
        FALSE);
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    auto handle = HandleOf(hPrinter);
    if (!handle) return FALSE;
    if (Level > 4) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            DWORD error = ERROR_SUCCESS;
            platform::store::Write([&](Session& s) {
                error = ERROR_SUCCESS;
                auto row = s.QueryOne("SELECT status, owner, writer_pid FROM jobs WHERE id = ? AND printer_id = ?",
                                      {int64_t{JobId}, handle->printerId});
                if (!row) {
                    error = ERROR_INVALID_PARAMETER;
                    return;
                }
                DWORD status = static_cast<DWORD>(AsInt((*row)[0]));
                // Account names are compared as Windows compares them, without regard to case.
                bool owner = platform::EqualsIgnoreCase(std::string_view(AsText((*row)[1])),
                                                        std::string_view(CurrentUserName()));
                if (!owner && !(handle->access & PRINTER_ACCESS_ADMINISTER)) {
                    error = ERROR_ACCESS_DENIED;
                    return;
                }
                switch (Command) {
                    case 0:
                    case JOB_CONTROL_SENT_TO_PRINTER:
                    case JOB_CONTROL_LAST_PAGE_EJECTED:
                        break;
                    case JOB_CONTROL_PAUSE:
                        s.Execute("UPDATE jobs SET status = status | ? WHERE id = ?", {int64_t{JOB_STATUS_PAUSED}, int64_t{JobId}});
                        break;
                    case JOB_CONTROL_RESUME:
                        s.Execute("UPDATE jobs SET status = status & ? WHERE id = ?",
                                  {int64_t{~JOB_STATUS_PAUSED & 0xFFFFFFFFu}, int64_t{JobId}});
                        break;
                    case JOB_CONTROL_RESTART:
                        s.Execute("UPDATE jobs SET status = status | ? WHERE id = ?", {int64_t{JOB_STATUS_RESTART}, int64_t{JobId}});
                        break;
                    case JOB_CONTROL_CANCEL:
                    case JOB_CONTROL_DELETE: {
                        bool writing = (status & JOB_STATUS_SPOOLING) && platform::kernel::ProcessRuns(AsInt((*row)[2]));
                        if (writing) {
                            // The writer drops the job at its next write or when it ends the document.
                            s.Execute("UPDATE jobs SET status = status | ? WHERE id = ?",
                                      {int64_t{JOB_STATUS_DELETING}, int64_t{JobId}});
                        } else {
                            RemoveJob(s, JobId);
                        }
                        break;
                    }
                    default:
                        error = ERROR_INVALID_PARAMETER;
                        return;
                }
                if (pJob && (Level == 1 || Level == 2)) {
                    DWORD priority = Level == 1 ? reinterpret_cast<JOB_INFO_1W*>(pJob)->Priority
                                                : reinterpret_cast<JOB_INFO_2W*>(pJob)->Priority;
                    if (priority >= MIN_PRIORITY && priority <= MAX_PRIORITY)
                        s.Execute("UPDATE jobs SET priority = ? WHERE id = ?", {int64_t{priority}, int64_t{JobId}});
                }
            });
            if (error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
    return EnumJobsCommon<WCHAR, JOB_INFO_1W, JOB_INFO_2W>(hPrinter, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded,
                                                           pcReturned);
}

BOOL WINAPI EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
    return EnumJobsCommon<char, JOB_INFO_1A, JOB_INFO_2A>(hPrinter, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded,
                                                          pcReturned);
}

}  // extern "C"
