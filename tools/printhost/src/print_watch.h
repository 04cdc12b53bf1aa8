// printhost print --watch: the status monitor's work on the terminal. While a job of the
// printer remains, the printer's status is shown line by line as it changes, and an error
// the monitor would ask about is asked on the terminal (Retry or Cancel) and acted on.
#pragma once

#include <ostream>
#include <string>

#include "port_jobs.h"
#include "psm/psm_exports.h"
#include "windows.h"

namespace printhost {

class PrintWatch {
public:
    PrintWatch(std::ostream& out, int answers) : out_(out), answers_(answers) {}
    ~PrintWatch();
    PrintWatch(const PrintWatch&) = delete;
    PrintWatch& operator=(const PrintWatch&) = delete;

    // Loads the status manager beside the printer's driver and opens it for the printer, so
    // that this program, not a status monitor, watches it. FALSE with `error` said when the
    // printer cannot be watched (no status manager, no printer peer, or a monitor already
    // watching it).
    bool Open(HANDLE printer, const std::u16string& printerName, std::string& error);

    // Finished: no job is left; Cancelled: the job was cancelled and is gone; NotCancelled: a
    // Cancel could not take effect (said, with the command that removes the job), so the
    // watch ended with the job still there.
    enum class Outcome { Finished, Cancelled, NotCancelled };
    // Polls until no job of the printer remains (its status manager knows of every job: queued,
    // waiting at the port, or on the device), or a Cancel did not take effect. `job` is the
    // job printed, named when it has to be removed by hand.
    Outcome Run(DWORD job);

private:
    enum class Answer { Retry, Cancel, StatusChanged };
    // Asks on the terminal: `retryWord`'s first letter or the word go on waiting, c or cancel
    // cancels; Answer::StatusChanged when `changed` turns true before an answer comes.
    template <class Changed>
    Answer Ask(const std::string& question, const std::string& retryWord, Changed changed);
    std::string Text(DWORD status);
    // Cancels through the status manager, saying so; true (and said) when the job is gone.
    bool Cancel(DWORD job);
    // Whether the job has left the printer: neither queued nor at the port.
    bool JobGone(DWORD job);
    // Whether the printer's own process runs (a printer switched off or killed does not).
    bool PrinterRuns();
    // Says that a Cancel did not take effect and how the job can be removed.
    Outcome CancelFailed(DWORD job);

    std::ostream& out_;
    int answers_;  // the terminal's input, read a line at a time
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
};

}  // namespace printhost
