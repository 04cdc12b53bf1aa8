// printhost printers, jobs and cancel: what the spooler knows of the printers and their queues.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>
#include <string>
#include <vector>

#include "platform/text.h"
#include "port_jobs.h"
#include "printhost.h"
#include "waiting_sheet.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace printhost {
namespace {

// The names of the machine's printers.
std::vector<std::u16string> PrinterNames() {
    std::vector<std::u16string> names;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        auto* printers = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) names.push_back(printers[i].pPrinterName);
    }
    return names;
}

// The queued jobs of a printer as JOB_INFO_2W records in `buffer`.
bool QueuedJobs(HANDLE printer, std::vector<BYTE>& buffer, DWORD& count) {
    DWORD needed = 0;
    count = 0;
    EnumJobsW(printer, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &count);
    buffer.assign(needed ? needed : 1, 0);
    return EnumJobsW(printer, 0, 0xFFFFFFFF, 2, buffer.data(), needed, &needed, &count) != FALSE;
}

std::string JobStatusText(DWORD status) {
    static const struct {
        DWORD bit;
        const char* text;
    } kBits[] = {{JOB_STATUS_PAUSED, "paused"},   {JOB_STATUS_ERROR, "error"},     {JOB_STATUS_DELETING, "deleting"},
                 {JOB_STATUS_SPOOLING, "spooling"}, {JOB_STATUS_PRINTING, "printing"}, {JOB_STATUS_OFFLINE, "offline"},
                 {JOB_STATUS_PAPEROUT, "paper out"}, {JOB_STATUS_PRINTED, "printed"}, {JOB_STATUS_DELETED, "deleted"},
                 {JOB_STATUS_RESTART, "restart"},  {JOB_STATUS_COMPLETE, "complete"}};
    std::string out;
    for (const auto& b : kBits) {
        if (status & b.bit) {
            if (!out.empty()) out += ",";
            out += b.text;
        }
    }
    return out.empty() ? "queued" : out;
}

int Printers(Context& c) {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) {
        c.err << "printhost printers: cannot list printers (error " << GetLastError() << ")\n";
        return kFailed;
    }
    if (count == 0) {
        c.out << "No printers.\n";
        return kOk;
    }
    // The user's default printer, marked in the list.
    std::u16string defaultName;
    if (DWORD chars = 0; !GetDefaultPrinterW(nullptr, &chars) && chars > 0) {
        defaultName.resize(chars);
        if (GetDefaultPrinterW(defaultName.data(), &chars)) defaultName.resize(chars - 1);
        else defaultName.clear();
    }
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const auto& p = printers[i];
        const std::string name = platform::ToUtf8(platform::WideView(p.pPrinterName));
        // The printer's state in words, from the printer itself: without a running printer, off.
        const PortPrinter port = ReadPortPrinter(name);
        // The queue keeps a job while its data wait at the port: counted once, at the port.
        size_t waiting = 0;
        for (const PortJob& job : PortJobs(port)) waiting += job.id != 0;
        const size_t queued = p.cJobs > waiting ? p.cJobs - waiting : 0;
        const bool isDefault = !defaultName.empty() && lstrcmpiW(defaultName.c_str(), p.pPrinterName) == 0;
        c.out << name << (isDefault ? " (default)" : "") << "\n"
              << "  driver: " << platform::ToUtf8(platform::WideView(p.pDriverName)) << "\n"
              << "  port:   " << platform::ToUtf8(platform::WideView(p.pPortName)) << "\n"
              << "  jobs:   " << queued << " queued, " << waiting << " waiting at the port\n"
              << "  state:  " << (port.on ? port.statusText : std::string("off (\"printhost peer start\" switches it on)"))
              << "\n";
    }
    return kOk;
}

std::string Pages(DWORD pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

// Each job as "PRINTER-N", the request id "printhost print" names: the queued jobs, then the
// jobs the spooler has delivered to the port and the printer has not taken yet.
int Jobs(Context& c, const std::string& printer) {
    std::vector<std::u16string> names;
    if (!printer.empty()) {
        names.push_back(platform::ToUtf16(printer));
    } else {
        names = PrinterNames();
    }
    size_t total = 0;
    std::string waitingSheets;  // pictures of split-screen prints that wait for their sheet
    for (const auto& name : names) {
        const std::string name8 = platform::ToUtf8(name);
        HANDLE h = OpenNamed(c, "jobs", name8, PRINTER_ACCESS_USE);
        if (!h) return kFailed;
        std::vector<BYTE> buffer;
        DWORD count = 0;
        if (!QueuedJobs(h, buffer, count)) {
            c.err << "printhost jobs: cannot list the jobs of \"" << name8 << "\" (error " << GetLastError() << ")\n";
            ClosePrinter(h);
            return kFailed;
        }
        if (const std::string dropped = DropBrokenWaitingPictures(h); !dropped.empty())
            c.err << "printhost jobs: \"" << name8 << "\": " << dropped;
        if (const WaitingSheet sheet = ReadWaitingSheet(h); sheet.waits)
            waitingSheets += name8 + ": " + WaitingSheetWords(sheet) + "\n";
        ClosePrinter(h);
        const PortPrinter port = ReadPortPrinter(name8);
        const std::vector<PortJob> atPort = PortJobs(port);
        auto isAtPort = [&](DWORD id) {
            return std::any_of(atPort.begin(), atPort.end(), [&](const PortJob& job) { return job.id == id; });
        };
        auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const auto& j = jobs[i];
            // Its data at the port (the queue keeps it until the printer is done): listed there.
            if (!(j.Status & JOB_STATUS_SPOOLING) && isAtPort(j.JobId)) continue;
            c.out << name8 << "-" << j.JobId << "  \"" << platform::ToUtf8(platform::WideView(j.pDocument)) << "\"  "
                  << platform::ToUtf8(platform::WideView(j.pUserName)) << "  " << JobStatusText(j.Status) << "  "
                  << j.Size << " bytes  " << Pages(j.TotalPages) << "\n";
            ++total;
        }
        for (const PortJob& job : atPort) {
            if (const auto* j = std::find_if(jobs, jobs + count, [&](const JOB_INFO_2W& q) { return q.JobId == job.id; });
                j != jobs + count && (j->Status & JOB_STATUS_SPOOLING))
                continue;  // still being written: listed with the queue
            c.out << name8 << "-" << job.id << "  " << job.file.filename().string() << "  "
                  << PortJobState(port, job.file) << "  " << job.size << " bytes\n";
            ++total;
        }
    }
    if (total == 0) c.out << "No jobs.\n";
    c.out << waitingSheets;
    return kOk;
}

// A job named as "printhost jobs" and "printhost print" name it: N, or PRINTER-N. False
// when `text` is neither.
bool ParseJobId(const std::string& text, std::string& printer, DWORD& job) {
    const size_t dash = text.rfind('-');
    const std::string number = dash == std::string::npos ? text : text.substr(dash + 1);
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || value == 0 ||
        value > 0xFFFFFFFFul)
        return false;
    if (dash != std::string::npos) {
        printer = text.substr(0, dash);
        if (printer.empty()) return false;
    }
    job = static_cast<DWORD>(value);
    return true;
}

int Cancel(Context& c, const std::string& jobText, const std::string& printerOption) {
    std::string printer;
    DWORD job = 0;
    if (!ParseJobId(jobText, printer, job))
        return UsageError(c, "cancel", "\"" + jobText + "\" is not a job id (give N or PRINTER-N, as \"printhost jobs\" shows them)");
    if (!printer.empty() && !printerOption.empty() &&
        lstrcmpiW(platform::ToUtf16(printer).c_str(), platform::ToUtf16(printerOption).c_str()) != 0)
        return UsageError(c, "cancel", "the job " + jobText + " is not one of \"" + printerOption + "\"");
    if (printer.empty()) printer = printerOption;
    std::vector<std::u16string> names;
    if (!printer.empty())
        names.push_back(platform::ToUtf16(printer));
    else
        names = PrinterNames();
    for (const auto& name : names) {
        const std::string name8 = platform::ToUtf8(name);
        HANDLE h = OpenNamed(c, "cancel", name8, PRINTER_ACCESS_USE);
        if (!h) return kFailed;
        std::unique_ptr<void, decltype(&ClosePrinter)> closer(h, &ClosePrinter);
        // As a user cancels from the queue: the spooler deletes the job (its data at the port
        // with it), and a program still printing it stops at its next page; a job the running
        // printer has taken is asked of the printer, as the status monitor asks it.
        const JobCancel cancel = CancelOneJob(h, name8, job);
        const std::string which = "job " + std::to_string(job) + " on \"" + name8 + "\"";
        switch (cancel.result) {
        case JobCancel::Result::Gone: continue;
        case JobCancel::Result::Cancelled:
            c.out << "cancelled " << which;
            if (cancel.taken)
                c.out << ": the printer cancelled it (it was " << cancel.state << "); " << cancel.PrintedWords();
            else if (!cancel.file.empty())
                c.out << ": its file " << cancel.file.filename().string() << " is removed from the port; "
                      << cancel.PrintedWords();
            c.out << "\n";
            return kOk;
        case JobCancel::Result::Asked:
            // The request stays with the printer, which cancels the job when it answers again.
            c.err << "printhost cancel: " << which << " is " << cancel.state
                  << "; the cancel is asked, but the printer does not answer now (" << cancel.why
                  << "): " << UnansweredCancelWords() << "\n";
            return kFailed;
        case JobCancel::Result::Printed:
            c.err << "printhost cancel: " << which << " was printed before the printer took the cancel ("
                  << cancel.PrintedWords() << ")\n";
            return kFailed;
        case JobCancel::Result::Failed:
            if (cancel.taken)
                c.err << "printhost cancel: " << which << " is " << cancel.state
                      << ", and the printer has not cancelled it: " << cancel.why << "\n";
            else
                c.err << "printhost cancel: cannot cancel " << which << ": " << cancel.why << "\n";
            return kFailed;
        }
    }
    // A split-screen print that only placed its picture left no job: its picture waits on the sheet.
    for (const auto& name : names) {
        const std::string name8 = platform::ToUtf8(name);
        if (!IsPlacedJob(c.machine, name8, job)) continue;
        HANDLE h = OpenNamed(c, "cancel", name8, PRINTER_ACCESS_USE);
        if (!h) return kFailed;
        const WaitingSheet sheet = ReadWaitingSheet(h);
        ClosePrinter(h);
        if (!sheet.waits) break;
        c.err << "printhost cancel: " << PlacedJobWords(name8, job, sheet);
        return kFailed;
    }
    c.err << "printhost cancel: no job " << job << (printer.empty() ? std::string() : " on \"" + printer + "\"")
          << ", neither queued nor waiting at the port\n";
    return kFailed;
}

}  // namespace

void RegisterQueueCommands(CLI::App& app, Program& program) {
    auto* printers = app.add_subcommand("printers", "list the machine's printers");
    program.Bind(printers, Needs::MachineToRead, Printers);

    auto* jobs = app.add_subcommand(
        "jobs", "list the jobs of every printer, or of one: queued, and waiting at the printer's port");
    auto printer = std::make_shared<std::string>();
    jobs->add_option("PRINTER", *printer, "the printer (default: every printer)")
        ->type_name("");
    // The printer is named as every other command names it, too.
    auto named = std::make_shared<std::string>();
    jobs->add_option("--printer", *named, "the printer, as PRINTER names it")->type_name("NAME");
    program.Bind(jobs, Needs::MachineToRead, [printer, named](Context& c) {
        if (!named->empty() && !printer->empty() && *named != *printer)
            return UsageError(c, "jobs", "name the printer once: \"" + *printer + "\" or \"" + *named + "\"");
        return Jobs(c, named->empty() ? *printer : *named);
    });

    auto* cancel = app.add_subcommand("cancel", "cancel a job: take it from the queue with its file at the port, or ask the printer that has taken it");
    auto job = std::make_shared<std::string>();
    auto cancelPrinter = std::make_shared<std::string>();
    cancel->add_option("JOB", *job, "the job: N, or PRINTER-N as \"printhost print\" and \"printhost jobs\" name it")
        ->type_name("")
        ->required();
    cancel->add_option("--printer", *cancelPrinter, "the printer holding the job (default: any)")->type_name("NAME");
    program.Bind(cancel, Needs::Machine, [job, cancelPrinter](Context& c) { return Cancel(c, *job, *cancelPrinter); });
}

}  // namespace printhost
