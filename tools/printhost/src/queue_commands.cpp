// printhost printers, jobs and cancel: what the spooler knows of the printers and their queues.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>
#include <string>
#include <vector>

#include "platform/text.h"
#include "port_jobs.h"
#include "printhost.h"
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
        size_t waiting = 0;
        for (const PortJob& job : PortJobs(port)) waiting += job.id != 0;
        const bool isDefault = !defaultName.empty() && lstrcmpiW(defaultName.c_str(), p.pPrinterName) == 0;
        c.out << name << (isDefault ? " (default)" : "") << "\n"
              << "  driver: " << platform::ToUtf8(platform::WideView(p.pDriverName)) << "\n"
              << "  port:   " << platform::ToUtf8(platform::WideView(p.pPortName)) << "\n"
              << "  jobs:   " << p.cJobs << " queued, " << waiting << " waiting at the port\n"
              << "  state:  " << (port.on ? port.statusText : std::string("off (\"printhost peer start\" switches it on)"))
              << "\n";
    }
    return kOk;
}

std::string Pages(DWORD pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

// The job ids of a printer's queue.
std::vector<DWORD> QueuedIds(HANDLE printer) {
    std::vector<BYTE> buffer;
    DWORD count = 0;
    std::vector<DWORD> ids;
    if (!QueuedJobs(printer, buffer, count)) return ids;
    const auto* jobs = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) ids.push_back(jobs[i].JobId);
    return ids;
}

bool Contains(const std::vector<DWORD>& ids, DWORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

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
        ClosePrinter(h);
        std::vector<DWORD> queued;
        auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const auto& j = jobs[i];
            queued.push_back(j.JobId);
            c.out << name8 << "-" << j.JobId << "  \"" << platform::ToUtf8(platform::WideView(j.pDocument)) << "\"  "
                  << platform::ToUtf8(platform::WideView(j.pUserName)) << "  " << JobStatusText(j.Status) << "  "
                  << j.Size << " bytes  " << Pages(j.TotalPages) << "\n";
        }
        total += count;
        const PortPrinter port = ReadPortPrinter(name8);
        for (const PortJob& job : PortJobs(port)) {
            if (Contains(queued, job.id)) continue;  // still being written: listed with the queue
            c.out << name8 << "-" << job.id << "  " << job.file.filename().string() << "  "
                  << PortJobState(port, job.file) << "  " << job.size << " bytes\n";
            ++total;
        }
    }
    if (total == 0) c.out << "No jobs.\n";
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
        if (Contains(QueuedIds(h), job)) {
            // As a user cancels from the queue: the spooler deletes the job, and a program
            // still printing it stops at its next page.
            BOOL ok = SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL);
            DWORD error = GetLastError();
            ClosePrinter(h);
            if (!ok) {
                c.err << "printhost cancel: cannot cancel job " << job << " (error " << error << ")\n";
                return kFailed;
            }
            c.out << "cancelled job " << job << " on \"" << name8 << "\"\n";
            return kOk;
        }
        ClosePrinter(h);
        // Delivered to the port and not yet taken by the printer: its file goes, nothing else.
        const PortPrinter port = ReadPortPrinter(name8);
        for (const PortJob& waiting : PortJobs(port)) {
            if (waiting.id != job) continue;
            if (port.on && port.job == waiting.file.filename().string()) {
                c.err << "printhost cancel: job " << job << " on \"" << name8 << "\" is "
                      << PortJobState(port, waiting.file)
                      << ": the printer has taken it from the port, so only the printer can cancel it "
                         "(a held job goes on once the fault is cleared)\n";
                return kFailed;
            }
            std::error_code ec;
            if (!fs::remove(waiting.file, ec) || ec) {
                c.err << "printhost cancel: cannot remove the job file " << waiting.file.string() << ": "
                      << ec.message() << "\n";
                return kFailed;
            }
            c.out << "cancelled job " << job << " on \"" << name8 << "\": its file " << waiting.file.filename().string()
                  << " is removed from the port\n";
            return kOk;
        }
    }
    c.err << "printhost cancel: no job " << job << (printer.empty() ? std::string() : " on \"" + printer + "\"")
          << ", neither queued nor waiting at the port\n";
    return kFailed;
}

}  // namespace

void RegisterQueueCommands(CLI::App& app, Program& program) {
    auto* printers = app.add_subcommand("printers", "list the machine's printers");
    program.Bind(printers, Needs::Machine, Printers);

    auto* jobs = app.add_subcommand(
        "jobs", "list the jobs of every printer, or of one: queued, and waiting at the printer's port");
    auto printer = std::make_shared<std::string>();
    jobs->add_option("PRINTER", *printer, "the printer (default: every printer)")
        ->type_name("");
    // The printer is named as every other command names it, too.
    auto named = std::make_shared<std::string>();
    jobs->add_option("--printer", *named, "the printer, as PRINTER names it")->type_name("NAME");
    program.Bind(jobs, Needs::Machine, [printer, named](Context& c) {
        if (!named->empty() && !printer->empty() && *named != *printer)
            return UsageError(c, "jobs", "name the printer once: \"" + *printer + "\" or \"" + *named + "\"");
        return Jobs(c, named->empty() ? *printer : *named);
    });

    auto* cancel = app.add_subcommand("cancel", "cancel a job: take it from the queue, or its file from the port");
    auto job = std::make_shared<std::string>();
    auto cancelPrinter = std::make_shared<std::string>();
    cancel->add_option("JOB", *job, "the job: N, or PRINTER-N as \"printhost print\" and \"printhost jobs\" name it")
        ->type_name("")
        ->required();
    cancel->add_option("--printer", *cancelPrinter, "the printer holding the job (default: any)")->type_name("NAME");
    program.Bind(cancel, Needs::Machine, [job, cancelPrinter](Context& c) { return Cancel(c, *job, *cancelPrinter); });
}

}  // namespace printhost
