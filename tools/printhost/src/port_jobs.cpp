#include "port_jobs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "common/status_link.h"
#include "peer/codes.h"
#include "peer/control.h"
#include "peer/identity.h"
#include "peer/job_reader.h"
#include "platform/machine.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace printhost {

PortPrinter ReadPortPrinter(const std::string& printer) {
    PortPrinter port;
    peer::PrinterIdentity id;
    std::string error;
    if (!peer::ResolvePrinter(platform::ToUtf16(printer), id, error)) return port;
    port.known = true;
    port.portFolder = id.portFolder;
    port.peerFolder = id.peerFolder;
    RefreshPortPrinter(port);
    return port;
}

void RefreshPortPrinter(PortPrinter& port) {
    const fs::path portFolder = port.portFolder, peerFolder = port.peerFolder;
    port = PortPrinter{};
    port.known = true;
    port.portFolder = portFolder;
    port.peerFolder = peerFolder;
    port.on = peer::RunningPeer(peerFolder).has_value();
    auto state = peer::ReadState(peerFolder);
    for (const auto& [key, records] : {std::pair{std::string(peer::kEndedJobKey), &port.ended},
                                       std::pair{std::string(peer::kEndedSheetsKey), &port.endedSheets}})
        for (auto it = state.lower_bound(key); it != state.end() && it->first.rfind(key, 0) == 0; ++it)
            (*records)[it->first.substr(key.size())] = it->second;
    if (!port.on) return;
    uint32_t status = 0;
    const std::string& code = state["status"];
    std::from_chars(code.data(), code.data() + code.size(), status);
    port.status = status;
    // The printer's own words for its state ("Paper jam"), begun in lower case to stand inside
    // a sentence ("waiting at the port: paper jam").
    port.statusText = state["status_text"];
    if (port.statusText.size() > 1 && std::isupper(static_cast<unsigned char>(port.statusText[0])) &&
        std::islower(static_cast<unsigned char>(port.statusText[1])))
        port.statusText[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(port.statusText[0])));
    // "000005.prn sheet 1/3", or "none".
    const std::string job = state["job"];
    if (job != "none" && !job.empty()) {
        const size_t space = job.find(' ');
        port.job = job.substr(0, space);
        const size_t slash = job.rfind(' ');
        if (space != std::string::npos && slash != std::string::npos) port.sheet = job.substr(slash + 1);
    }
    port.lastJob = state["last_job"] == "none" ? std::string() : state["last_job"];
}

std::optional<std::string> PortJobEnd(const PortPrinter& port, const std::string& name) {
    if (auto it = port.ended.find(name); it != port.ended.end()) return it->second;
    if (port.lastJob.rfind(name + " ", 0) == 0) return port.lastJob.substr(name.size() + 1);
    return std::nullopt;
}

std::optional<std::string> AwaitPortJobEnd(PortPrinter& port, const std::string& name) {
    constexpr DWORD kRecordMs = 3000, kRecordPollMs = 10;
    for (DWORD waited = 0; !PortJobEnd(port, name) && port.on && waited < kRecordMs; waited += kRecordPollMs) {
        Sleep(kRecordPollMs);
        RefreshPortPrinter(port);
    }
    return PortJobEnd(port, name);
}

namespace {

// "1/3": one sheet put out of three.
std::optional<JobSheets> ParseSheets(const std::string& text) {
    JobSheets sheets;
    const char* end = text.data() + text.size();
    auto [slash, ec] = std::from_chars(text.data(), end, sheets.printed);
    if (ec != std::errc() || slash == end || *slash != '/') return std::nullopt;
    std::from_chars(slash + 1, end, sheets.total);
    return sheets;
}

// The sheets of job file `name` as the printer last told them while it had the job
// ("000005.prn sheet 1/3"; the state of a printer switched off or killed stays).
std::optional<JobSheets> ToldSheets(const PortPrinter& port, const std::string& name) {
    if (!port.known) return std::nullopt;
    const std::string told = port.on ? port.job + " sheet " + port.sheet : peer::ReadState(port.peerFolder)["job"];
    if (told.rfind(name + " ", 0) != 0) return std::nullopt;
    return ParseSheets(told.substr(told.rfind(' ') + 1));
}

}  // namespace

JobSheets PrintedSheets(const PortPrinter& port, DWORD job, bool ended) {
    if (!port.known) return {};
    const std::string name = PortFileName(job);
    if (auto it = port.endedSheets.find(name); ended && it != port.endedSheets.end())
        if (const std::optional<JobSheets> recorded = ParseSheets(it->second)) return *recorded;
    JobSheets sheets = ToldSheets(port, name).value_or(JobSheets{});
    // The progress is written as each sheet is put out, a moment before the printer tells it.
    sheets.printed = std::max(sheets.printed, peer::ReadProgress(peer::WorkFolder(port.peerFolder), port.portFolder / name));
    return sheets;
}

size_t SheetsOfJob(const PortPrinter& port, DWORD job) {
    return ToldSheets(port, PortFileName(job)).value_or(JobSheets{}).total;
}

std::string PrintedSheetsWords(size_t printed, size_t total) {
    if (printed == 0) return "nothing was printed";
    if (total) return std::to_string(printed) + " of " + std::to_string(total) + " sheets were printed";
    return printed == 1 ? "1 sheet was printed" : std::to_string(printed) + " sheets were printed";
}

std::string UnansweredCancelWords() {
    return "it cancels the job as soon as it answers again, if the job is still on it then (should the job be "
           "printed first, or the printer be switched off, the cancel is dropped)";
}

std::optional<DWORD> PortJobId(const fs::path& file) {
    const std::string stem = file.stem().string();
    DWORD id = 0;
    auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (stem.empty() || ec != std::errc() || end != stem.data() + stem.size() || id == 0) return std::nullopt;
    return id;
}

std::vector<PortJob> PortJobs(const PortPrinter& port) {
    std::vector<PortJob> jobs;
    if (!port.known) return jobs;
    for (const auto& file : peer::WaitingJobs(port.portFolder)) {
        auto id = PortJobId(file);
        if (!id) continue;
        std::error_code ec;
        const uintmax_t size = fs::file_size(file, ec);
        jobs.push_back(PortJob{*id, file, ec ? 0 : size});
    }
    return jobs;
}

namespace {

// The printer's status block, mapped for reading and changing while this lives.
class OpenedStatusBlock {
public:
    explicit OpenedStatusBlock(HANDLE printer) {
        WCHAR mutexName[STATUS_NAME_CHARS] = {}, memoryName[STATUS_NAME_CHARS] = {};
        if (!GetStatusMonitorNames(printer, mutexName, memoryName, nullptr) || !mutexName[0]) return;
        named_ = true;
        mutex_ = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        mapping_ = mutex_ ? OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, memoryName) : nullptr;
        block_ = mapping_ ? static_cast<StatusMonitorBlock*>(
                                MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE))
                          : nullptr;
    }
    ~OpenedStatusBlock() {
        if (block_) UnmapViewOfFile(block_);
        if (mapping_) CloseHandle(mapping_);
        if (mutex_) CloseHandle(mutex_);
    }
    OpenedStatusBlock(const OpenedStatusBlock&) = delete;
    OpenedStatusBlock& operator=(const OpenedStatusBlock&) = delete;

    bool named() const { return named_; }             // the printer's block has names
    StatusMonitorBlock* block() const { return block_; }  // null: the printer keeps none
    // Runs `change` under the block's mutex; false when there is no block or no mutex to take.
    template <class Change>
    bool Changed(Change change) {
        if (!block_) return false;
        const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
        change(block_);
        ReleaseMutex(mutex_);
        return true;
    }

private:
    bool named_ = false;
    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    StatusMonitorBlock* block_ = nullptr;
};

}  // namespace

bool AskPrinterToCancel(HANDLE printer, const PortPrinter& port, const std::string& jobFile, std::string& error) {
    constexpr DWORD kPollMs = 100;  // the status monitor's pace and patience for a cancel
    constexpr int kPollLimit = 31;
    OpenedStatusBlock status(printer);
    if (!status.named()) {
        error = "the printer's status block cannot be named";
        return false;
    }
    if (!status.block()) {
        error = "the printer keeps no status block (it is off)";
        return false;
    }
    // The request names its job, so that a job that ends before the printer sees the request
    // hands it to no other.
    if (!port.peerFolder.empty() && !peer::NameCancelledJob(port.peerFolder, jobFile)) {
        error = "the job to cancel cannot be named to the printer";
        return false;
    }
    if (!status.Changed([](StatusMonitorBlock* block) { StartStatusHandshake(block, kDeviceCancelBits); })) {
        if (!port.peerFolder.empty()) peer::WithdrawCancelledJob(port.peerFolder);
        error = "the printer's status block cannot be taken";
        return false;
    }
    if (PollStatusHandshake(status.block(), kDeviceCancelBits, kPollMs, kPollLimit)) return true;
    error = "the printer did not answer the cancel";
    return false;
}

void ForgetPortJob(const PortPrinter& port, const fs::path& file) {
    if (!port.peerFolder.empty()) peer::ClearProgress(peer::WorkFolder(port.peerFolder), file);
}

std::string PortFileName(DWORD job) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lu.prn", static_cast<unsigned long>(job));
    return name;
}

namespace {

// The printer's queue holds job `job`.
bool Queued(HANDLE printer, DWORD job) {
    DWORD needed = 0;
    return !GetJobW(printer, job, 1, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace

void ForgetDeviceJobOfStoppedPrinter(HANDLE printer, const PortPrinter& port) {
    if (!port.known || port.on || !PortJobs(port).empty()) return;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (!needed || !GetPrinterW(printer, 2, info.data(), needed, &needed) ||
        reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->cJobs != 0)
        return;
    OpenedStatusBlock(printer).Changed([](StatusMonitorBlock* block) {
        __atomic_fetch_and(&block->flags, ~static_cast<DWORD>(SMF_DEVICE_JOB), __ATOMIC_SEQ_CST);
    });
}

void AcknowledgeRefusedPage(HANDLE printer) {
    constexpr DWORD kRefused = SMF_MEDIA_MISMATCH | SMF_CHART_REFUSED;
    OpenedStatusBlock status(printer);
    // Most blocks have nothing to acknowledge: their mutex is then left alone.
    if (!status.block() || !(ReadStatusFlags(status.block()) & kRefused)) return;
    status.Changed([](StatusMonitorBlock* block) {
        __atomic_fetch_and(&block->flags, ~kRefused, __ATOMIC_SEQ_CST);
    });
}

JobCancel CancelOneJob(HANDLE printer, const std::string& printerName, DWORD job) {
    JobCancel cancel;
    const PortPrinter port = ReadPortPrinter(printerName);
    const fs::path file = port.known ? port.portFolder / PortFileName(job) : fs::path();
    std::error_code ec;
    const bool atPort = port.known && fs::exists(file, ec);
    const bool queued = Queued(printer, job);
    if (!atPort && !queued) {
        cancel.result = JobCancel::Result::Gone;
        return cancel;
    }
    if (atPort) cancel.file = file;
    if (atPort && port.on && port.job == file.filename().string()) {
        // Taken by the printer: only the printer can let it go.
        cancel.taken = true;
        cancel.state = PortJobState(port, file);
        cancel.sheetsInJob = SheetsOfJob(port, job);
        if (!AskPrinterToCancel(printer, port, file.filename().string(), cancel.why)) {
            // The request stays in the block: the printer cancels the job when it answers, if
            // it still has it then.
            const PortPrinter now = ReadPortPrinter(printerName);
            cancel.result = now.on ? JobCancel::Result::Asked : JobCancel::Result::Failed;
            if (!now.on) cancel.why = "the printer was switched off before it answered";
            return cancel;
        }
        if (fs::exists(file, ec)) {
            cancel.why = "the printer answered, yet the job is still at the port";
            return cancel;
        }
        // The printer has stopped on the cancel (or finished the job before it came): what it
        // recorded with the job's end is what it printed.
        PortPrinter now = ReadPortPrinter(printerName);
        const std::optional<std::string> end = AwaitPortJobEnd(now, file.filename().string());
        const JobSheets sheets = PrintedSheets(now, job, end.has_value());
        cancel.printedSheets = sheets.printed;
        if (sheets.total) cancel.sheetsInJob = sheets.total;
        ForgetPortJob(port, file);
        cancel.result = end == "printed" ? JobCancel::Result::Printed : JobCancel::Result::Cancelled;
        return cancel;
    }
    // A printer switched off or killed mid-job may have put sheets of it out: read before its
    // records of the job go with the job.
    const JobSheets sheets = PrintedSheets(port, job, false);
    // In the queue or waiting at the port: the spooler deletes the job, its data at the port
    // with it; a file no queue lists is removed by hand.
    if (queued && !SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL) && Queued(printer, job)) {
        cancel.why = "the spooler did not cancel it (error " + std::to_string(GetLastError()) + ")";
        return cancel;
    }
    if (atPort && fs::exists(file, ec)) {
        fs::remove(file, ec);
        if (!ec && fs::exists(file, ec)) ec = std::make_error_code(std::errc::permission_denied);
        if (ec) {
            cancel.why = "its file " + file.string() + " cannot be removed: " + ec.message();
            return cancel;
        }
    }
    if (port.known) ForgetPortJob(port, file);
    cancel.printedSheets = sheets.printed;
    cancel.sheetsInJob = sheets.total;
    ForgetDeviceJobOfStoppedPrinter(printer, port);
    cancel.result = JobCancel::Result::Cancelled;
    return cancel;
}

std::string PortJobState(const PortPrinter& port, const fs::path& file) {
    if (!port.on) return "waiting at the port: the printer is off";
    const bool error = port.status >= peer::kStatusOffline;
    if (port.job == file.filename().string()) {
        const size_t slash = port.sheet.find('/');
        const std::string sheets =
            slash == std::string::npos ? std::string()
                                       : " (" + port.sheet.substr(0, slash) + " of " + port.sheet.substr(slash + 1) +
                                             " sheets printed)";
        return (error ? "held by the printer: " + port.statusText : std::string("printing")) + sheets;
    }
    return error ? "waiting at the port: " + port.statusText : "waiting at the port";
}

}  // namespace printhost
