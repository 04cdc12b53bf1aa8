// Jobs abandoned by their writer: the process that started the document ended (killed, or
// exited with the document open) without ending or aborting it. Its spool file is incomplete
// (bytes the writer still held never reached it) and nobody will finish it, so the job is
// removed as an aborted document is, rather than staying in the queue as spooling for ever
// and keeping the printer's status monitor waiting on it. The queue is checked wherever it
// is read: the job list, one job, and the job count of a printer. Jobs delivered to a port
// are settled there as well: a job whose file the device has taken away is done.
#include "kernel/process_state.h"
#include "platform/machine.h"
#include "spool_internal.h"

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "win/spool.h"

namespace platform::spool {

namespace {

// Runs a tidying write that may wait for a later reader: a store that another process holds,
// or that this process may only read, leaves it undone rather than failing the read.
void TidyLater(const std::function<void(Session&)>& work) {
    constexpr int kBusy = 5, kLocked = 6, kReadOnly = 8;  // SQLite's primary codes
    try {
        store::Write(work);
    } catch (const store::StoreError& e) {
        const int primary = e.code() & 0xFF;
        if (primary != kBusy && primary != kLocked && primary != kReadOnly) throw;
    }
}

// Jobs delivered to a port stay in the queue, printing, while their file waits there; once
// the device behind the port has removed the file, the job is done: it leaves the queue, or
// stays as printed on a printer that keeps printed jobs.
void SettleDeliveredJobs(int64_t printerId) {
    const std::string select =
        "SELECT j.id, j.spool_file FROM jobs j WHERE j.writer_pid = 0 AND j.spool_file != '' AND (j.status & ?) != 0";
    std::vector<std::pair<int64_t, std::string>> atPort;
    store::Read([&](Session& s) {
        auto rows = printerId != 0 ? s.Query(select + " AND j.printer_id = ?", {int64_t{JOB_STATUS_PRINTING}, printerId})
                                   : s.Query(select, {int64_t{JOB_STATUS_PRINTING}});
        for (auto& r : rows) atPort.emplace_back(AsInt(r[0]), AsText(r[1]));
    });
    std::vector<std::pair<int64_t, std::string>> done;
    for (const auto& job : atPort) {
        std::filesystem::path host;
        std::error_code ec;
        if (MapPath(std::string_view(job.second), host) && !std::filesystem::exists(host, ec) && !ec)
            done.push_back(job);
    }
    if (done.empty()) return;
    TidyLater([&](Session& s) {
        for (const auto& [id, file] : done) {
            auto row = s.QueryOne(
                "SELECT p.attributes FROM jobs j JOIN printers p ON p.id = j.printer_id WHERE j.id = ? AND "
                "j.writer_pid = 0 AND j.spool_file = ? AND (j.status & ?) != 0",
                {id, file, int64_t{JOB_STATUS_PRINTING}});
            if (!row) continue;  // changed since it was read
            if (AsInt((*row)[0]) & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS)
                s.Execute("UPDATE jobs SET status = ?, spool_file = '' WHERE id = ?",
                          {int64_t{JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE}, id});
            else
                s.Execute("DELETE FROM jobs WHERE id = ?", {id});
        }
    });
}

}  // namespace

void RemoveAbandonedJobs(int64_t printerId) {
    SettleDeliveredJobs(printerId);
    // A job still being written keeps its writer's process id until the document ends.
    const std::string select = "SELECT id, writer_pid FROM jobs WHERE writer_pid != 0";
    std::vector<std::pair<int64_t, int64_t>> writing;
    store::Read([&](Session& s) {
        auto rows = printerId != 0 ? s.Query(select + " AND printer_id = ?", {printerId}) : s.Query(select);
        for (auto& r : rows) writing.emplace_back(AsInt(r[0]), AsInt(r[1]));
    });
    std::vector<std::pair<int64_t, int64_t>> abandoned;
    for (const auto& job : writing)
        if (!kernel::ProcessRuns(job.second)) abandoned.push_back(job);
    if (abandoned.empty()) return;
    TidyLater([&](Session& s) {
        for (const auto& [id, pid] : abandoned) {
            // Still the same writer (the row may have changed since it was read).
            if (s.QueryOne("SELECT 1 FROM jobs WHERE id = ? AND writer_pid = ?", {id, pid})) RemoveJob(s, id);
        }
    });
}

}  // namespace platform::spool
