// The far end of a printer's port: the job files the spooler delivered there and that the
// printer has not taken yet, and what the printer (the simulated one, when it runs) is doing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace printhost {

// What the printer at the end of the port is doing, read from its state file.
struct PortPrinter {
    bool known = false;           // the printer's port folder could be found
    std::filesystem::path portFolder;  // host path of the folder the port writes jobs to
    std::filesystem::path peerFolder;  // host path of the simulated printer's folder
    bool on = false;              // a simulated printer runs for the printer
    uint32_t status = 0;          // its "PRINTER STATUS" (256 and above: an error holds it)
    std::string statusText;       // "ready", "paper jam" ...
    std::string job;              // the job file it is printing (its file name), or ""
    std::string sheet;            // "1/3": sheets done of that job
    std::string lastJob;          // "000005.prn printed", "000006.prn rejected: ..."
};

// Reads the state of the printer named `printer`. `known` stays false when the printer's
// port folder cannot be found.
PortPrinter ReadPortPrinter(const std::string& printer);
// Reads the printer's state again.
void RefreshPortPrinter(PortPrinter& port);

// A job file waiting at a printer's port.
struct PortJob {
    DWORD id = 0;                   // the spooler's job id the file is named after
    std::filesystem::path file;     // host path
    uintmax_t size = 0;             // bytes
};

// The job files waiting at the port, lowest job id first.
std::vector<PortJob> PortJobs(const PortPrinter& port);

// The job id a port file is named after ("000042.prn": 42), or nothing.
std::optional<DWORD> PortJobId(const std::filesystem::path& file);

// Asks the printer behind `printer` (a printer handle) to cancel the job it has taken, through
// its status block's device-side cancel, as the status monitor does. True when the printer
// answered that it is done; false with `error` said when it did not answer (or has no block).
bool AskPrinterToCancel(HANDLE printer, std::string& error);

// Removes what a job leaves beside itself: the printer's record of its progress (pages that
// "printhost decode" wrote stay where it said).
void ForgetPortJob(const PortPrinter& port, const std::filesystem::path& file);

// The file a job's data waits in at the port: "000042.prn" for job 42.
std::string PortFileName(DWORD job);

// A printer whose process is gone holds no job: when it is off and no job of it is left
// (queued or at the port), the device-job state it left in its status block is cleared, so
// that a status monitor still watching it ends and the next watch can start.
void ForgetDeviceJobOfStoppedPrinter(HANDLE printer, const PortPrinter& port);

// Acknowledges a page that the graphics library refused (the status block's media-mismatch
// and refused-chart bits), as the status monitor's Cancel does: the refused job has ended.
void AcknowledgeRefusedPage(HANDLE printer);

// What became of a request to cancel one job.
struct JobCancel {
    enum class Result {
        Cancelled,  // the job is gone with everything of it
        Asked,      // the printer has the job and does not answer now: the cancel stands and
                    // takes effect when it answers again
        Failed,     // `why` says why
        Gone,       // no such job (printed or cancelled before)
    };
    Result result = Result::Failed;
    std::string why;
    std::string printed;          // sheets the printer had put out of it ("2 of 6"), or ""
    bool taken = false;           // the printer had taken it from the port
    std::string state;            // when taken: what the printer did with it, as PortJobState says
    std::filesystem::path file;   // its file when it waited at the port, else empty
};
// Cancels job `job` of the printer behind `printer` (a handle with PRINTER_ACCESS_USE) and no
// other: in the queue or waiting at the port it is taken back on the spooler side; taken by
// the printer, the printer is asked to cancel it.
JobCancel CancelOneJob(HANDLE printer, const std::string& printerName, DWORD job);

// What happens to a job waiting at the port, in words: "waiting at the port: the printer is
// off", "printing (sheet 1/3)", "held by the printer: paper jam (sheet 1/3)" ...
std::string PortJobState(const PortPrinter& port, const std::filesystem::path& file);

}  // namespace printhost
