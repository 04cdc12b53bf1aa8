// printhost print --watch: the status monitor's work on the terminal, for one job. While the
// job remains, the printer's status is shown line by line as it changes, and an error the
// monitor would ask about is asked on the terminal (Retry or Cancel; Wait or Cancel when the
// printer is held by another job's fault) and acted on. Its Cancel takes this job and no other.
#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "port_jobs.h"
#include "psm/psm_exports.h"
#include "windows.h"

namespace printhost {

class PrintWatch {
public:
    // `interrupted`, when given, ends the watch as soon as it turns true (Ctrl-C).
    PrintWatch(std::ostream& out, int answers, const std::atomic<bool>* interrupted = nullptr)
        : out_(out), answers_(answers), interrupted_(interrupted) {}
    ~PrintWatch();
    PrintWatch(const PrintWatch&) = delete;
    PrintWatch& operator=(const PrintWatch&) = delete;

    // Loads the status manager beside the printer's driver and opens it for the printer, so
    // that this program, not a status monitor, watches it; when the status monitor of earlier
    // jobs holds the manager, the printer's information handle serves. FALSE with `error` said
    // when the printer cannot be watched (no status manager, no printer peer).
    bool Open(HANDLE printer, const std::u16string& printerName, std::string& error);

    // Finished: the job is done (printed, or ended by the printer: refused); Cancelled: a
    // Cancel of this watch took it; CancelledElsewhere: someone else cancelled it ("printhost
    // cancel", another job's status monitor ...), which is said with the sheets it printed;
    // CancelAsked: the printer has it and did not answer the Cancel, which stands and takes
    // effect when it answers, if the job is still on it then (said); NotCancelled: a Cancel
    // could not take effect (said, with the command that removes the job); Interrupted:
    // `interrupted` turned true, and nothing was done about the job.
    enum class Outcome { Finished, Cancelled, CancelledElsewhere, CancelAsked, NotCancelled, Interrupted };
    // Polls until job `job` is done or a Cancel was answered.
    Outcome Run(DWORD job);

private:
    enum class Answer { Retry, Cancel, StatusChanged, Interrupted };
    // Asks on the terminal: `retryWord`'s first letter or the word go on waiting, c or cancel
    // cancels; Answer::StatusChanged when `changed` turns true before an answer comes.
    template <class Changed>
    Answer Ask(const std::string& question, const std::string& retryWord, Changed changed);
    std::string Text(DWORD status);
    // Cancels this job alone, saying what became of it.
    Outcome Cancel(DWORD job);
    // Whether the job has left the printer: neither queued nor at the port.
    bool JobGone(DWORD job);
    // The job has left the printer: how it went, by the printer's record of it (printed,
    // refused) or else cancelled by someone, said with the sheets it printed.
    Outcome Ended(DWORD job);
    // Whether the printer's own process runs (a printer switched off or killed does not).
    bool PrinterRuns();
    // Says that a Cancel did not take effect, why, and how the job can be removed.
    Outcome CancelFailed(DWORD job, const std::string& why);
    bool Interrupted() const;

    std::ostream& out_;
    int answers_;  // the terminal's input, read a line at a time
    const std::atomic<bool>* interrupted_;
    bool answersEnded_ = false;
    HMODULE library_ = nullptr;
    PrinterStatusHandle handle_ = nullptr;
    PSM_ClosePrinterStatusManagerFn close_ = nullptr;
    PSM_GetPrinterStatusFn status_ = nullptr;
    PSM_GetPollingIntervalFn interval_ = nullptr;
    PSM_IsExistJobFn exists_ = nullptr;
    PSM_CancelJobFn cancel_ = nullptr;
    PSM_SetShowMessageFn showMessage_ = nullptr;
    PSM_GetErrorMessageFn message_ = nullptr;
    PSM_CanRetryPrintingFn canRetry_ = nullptr;
    PSM_CanDisplayErrorMsgFn canDisplay_ = nullptr;
    HANDLE printer_ = nullptr;  // the printing program's handle, open while it watches
    std::string printerName_;
    PortPrinter port_;
    size_t sheetsInJob_ = 0;  // the sheets the job makes, as the printer told while it had it
};

}  // namespace printhost
