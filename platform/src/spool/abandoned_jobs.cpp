// Jobs abandoned by their writer: the process that started the document ended (killed, or
// exited with the document open) without ending or aborting it. Its spool file is incomplete
// (bytes the writer still held never reached it) and nobody will finish it, so the job is
// removed as an aborted document is, rather than staying in the queue as spooling for ever
// and keeping the printer's status monitor waiting on it. The queue is checked wherever it
// is read: the job list, one job, and the job count of a printer.
#include "kernel/process_state.h"
#include "spool_internal.h"

#include <utility>
#include <vector>

#include "win/spool.h"

namespace platform::spool {

void RemoveAbandonedJobs(int64_t printerId) {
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
    store::Write([&](Session& s) {
        for (const auto& [id, pid] : abandoned) {
            // Still the same writer (the row may have changed since it was read).
            if (s.QueryOne("SELECT 1 FROM jobs WHERE id = ? AND writer_pid = ?", {id, pid})) RemoveJob(s, id);
        }
    });
}

}  // namespace platform::spool
