// The far end of a printer's port: the job files the spooler delivered there and that the
// printer has not taken yet, and what the printer (the simulated one, when it runs) is doing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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
    // How the printer's last jobs ended, by job file ("printed", "cancelled on the device" ...),
    // and the sheets it put out of each ("1/3"); kept also once the printer is off.
    std::map<std::string, std::string> ended, endedSheets;
};

// Reads the state of the printer named `printer`. `known` stays false when the printer's
// port folder cannot be found.
PortPrinter ReadPortPrinter(const std::string& printer);
// Reads the printer's state again.
void RefreshPortPrinter(PortPrinter& port);

// How the printer ended the job of port file `name` ("printed", "rejected: ...", "cancelled on
// the device" ...); nothing when it has no record of it (it never took the job, or has not
// recorded it yet).
std::optional<std::string> PortJobEnd(const PortPrinter& port, const std::string& name);

// PortJobEnd once a running printer has recorded it: the printer records how a job it took
// ended a moment after the job left its port (`port` is read again while it waits, up to a
// few seconds; a printer that is off is not waited for).
std::optional<std::string> AwaitPortJobEnd(PortPrinter& port, const std::string& name);

// The sheets of a job the printer put out, and the sheets the job makes (0: not known).
struct JobSheets {
    size_t printed = 0, total = 0;
};
// The sheets of job `job` by the printer's own records, never by its tray, which may hold an
// older job's sheets of the same number (job numbers start again with a new store): once the
// printer ended the job (`ended`), what it recorded with the end; else what it keeps of a job
// it took and has not ended (its progress, and what it last told of the job, also a printer
// switched off or killed since). Nothing printed when it has no record of the job.
JobSheets PrintedSheets(const PortPrinter& port, DWORD job, bool ended);

// The sheets job `job` makes, as the printer told while it had it (also a printer switched off
// or killed since); 0 when it did not tell.
size_t SheetsOfJob(const PortPrinter& port, DWORD job);

// "nothing was printed", "1 of 3 sheets were printed", "2 sheets were printed" (`total` 0:
// not known).
std::string PrintedSheetsWords(size_t printed, size_t total);

// What a device-side cancel the printer has not answered yet does, in words.
std::string UnansweredCancelWords();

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

// Asks the printer behind `printer` (a printer handle) to cancel job `jobFile` (its port file's
// name), which it has taken, through its status block's device-side cancel as the status
// monitor does, the job named to the printer so that it cancels that job or none. True when
// the printer answered that it is done; false with `error` said when it did not answer (or
// has no block).
bool AskPrinterToCancel(HANDLE printer, const PortPrinter& port, const std::string& jobFile, std::string& error);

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
        Printed,    // the printer had printed it whole before the cancel reached it
    };
    Result result = Result::Failed;
    std::string why;
    // Cancelled: the sheets the printer put out of it, as it recorded them once it stopped on
    // the cancel, and the sheets it makes (0: not known).
    size_t printedSheets = 0, sheetsInJob = 0;
    std::string PrintedWords() const { return PrintedSheetsWords(printedSheets, sheetsInJob); }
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
