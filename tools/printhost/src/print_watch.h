// printhost print --watch: the status monitor's work on the terminal. While a job of the
// printer remains, the printer's status is shown line by line as it changes, and an error
// the monitor would ask about is asked on the terminal (Retry or Cancel) and acted on.
#pragma once

#include <ostream>
#include <string>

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

    enum class Outcome { Finished, Cancelled };
    // Polls until no job of the printer remains (its status manager knows of every job: queued,
    // waiting at the port, or on the device).
    Outcome Run();

private:
    enum class Answer { Retry, Cancel, StatusChanged };
    Answer Ask(DWORD status, const std::string& text);
    std::string Text(DWORD status);
    void Cancel();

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
    bool cancelled_ = false;
};

}  // namespace printhost
