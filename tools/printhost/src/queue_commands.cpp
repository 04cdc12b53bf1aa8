// printhost printers, jobs and cancel: what the spooler knows of the printers and their queues.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "printhost.h"
#include "windows.h"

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
        std::string status = "-";
        HANDLE h = nullptr;
        if (OpenPrinterW(p.pPrinterName, &h, nullptr)) {
            DWORD value = 0, size = 0;
            if (GetPrinterDataW(h, u"PRINTER STATUS", nullptr, reinterpret_cast<BYTE*>(&value), 4, &size) == ERROR_SUCCESS)
                status = std::to_string(value);
            ClosePrinter(h);
        }
        const bool isDefault = !defaultName.empty() && lstrcmpiW(defaultName.c_str(), p.pPrinterName) == 0;
        c.out << platform::ToUtf8(platform::WideView(p.pPrinterName)) << (isDefault ? " (default)" : "") << "\n"
              << "  driver: " << platform::ToUtf8(platform::WideView(p.pDriverName)) << "\n"
              << "  port:   " << platform::ToUtf8(platform::WideView(p.pPortName)) << "\n"
              << "  jobs:   " << p.cJobs << "\n"
              << "  PRINTER STATUS: " << status << "\n";
    }
    return kOk;
}

int Jobs(Context& c, const std::string& printer) {
    std::vector<std::u16string> names;
    if (!printer.empty()) {
        names.push_back(platform::ToUtf16(printer));
    } else {
        names = PrinterNames();
    }
    size_t total = 0;
    for (const auto& name : names) {
        HANDLE h = OpenNamed(c, "jobs", platform::ToUtf8(name), PRINTER_ACCESS_USE);
        if (!h) return kFailed;
        std::vector<BYTE> buffer;
        DWORD count = 0;
        if (!QueuedJobs(h, buffer, count)) {
            c.err << "printhost jobs: cannot list jobs (error " << GetLastError() << ")\n";
            ClosePrinter(h);
            return kFailed;
        }
        auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const auto& j = jobs[i];
            c.out << j.JobId << "  " << platform::ToUtf8(name) << "  \"" << platform::ToUtf8(platform::WideView(j.pDocument))
                  << "\"  " << platform::ToUtf8(platform::WideView(j.pUserName)) << "  " << JobStatusText(j.Status) << "  "
                  << j.Size << " bytes  " << j.TotalPages << " pages\n";
        }
        total += count;
        ClosePrinter(h);
    }
    if (total == 0) c.out << "No jobs.\n";
    return kOk;
}

int Cancel(Context& c, DWORD job, const std::string& printer) {
    std::vector<std::u16string> names;
    if (!printer.empty())
        names.push_back(platform::ToUtf16(printer));
    else
        names = PrinterNames();
    for (const auto& name : names) {
        HANDLE h = OpenNamed(c, "cancel", platform::ToUtf8(name), PRINTER_ACCESS_USE);
        if (!h) return kFailed;
        std::vector<BYTE> buffer;
        DWORD count = 0;
        bool queued = false;
        if (QueuedJobs(h, buffer, count)) {
            auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
            for (DWORD i = 0; i < count; ++i) queued = queued || jobs[i].JobId == job;
        }
        if (!queued) {
            ClosePrinter(h);
            continue;
        }
        // As a user cancels from the queue: the spooler deletes the job, and a program still
        // printing it stops at its next page.
        BOOL ok = SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL);
        DWORD error = GetLastError();
        ClosePrinter(h);
        if (!ok) {
            c.err << "printhost cancel: cannot cancel job " << job << " (error " << error << ")\n";
            return kFailed;
        }
        c.out << "cancelled job " << job << " on \"" << platform::ToUtf8(name) << "\"\n";
        return kOk;
    }
    c.err << "printhost cancel: no queued job " << job
          << (printer.empty() ? std::string() : " on \"" + printer + "\"") << "\n";
    return kFailed;
}

}  // namespace

void RegisterQueueCommands(CLI::App& app, Program& program) {
    auto* printers = app.add_subcommand("printers", "list the machine's printers");
    program.Bind(printers, Needs::Machine, Printers);

    auto* jobs = app.add_subcommand("jobs", "list the queued jobs of every printer, or of one");
    auto printer = std::make_shared<std::string>();
    jobs->add_option("PRINTER", *printer, "the printer (default: every printer)")
        ->type_name("");
    program.Bind(jobs, Needs::Machine, [printer](Context& c) { return Jobs(c, *printer); });

    auto* cancel = app.add_subcommand("cancel", "cancel a queued job, as a user cancels it from the queue");
    auto job = std::make_shared<DWORD>(0);
    auto cancelPrinter = std::make_shared<std::string>();
    cancel->add_option("JOB", *job, "the job id (\"printhost jobs\" lists them)")
        ->type_name("")
        ->required()
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    cancel->add_option("--printer", *cancelPrinter, "the printer holding the job (default: any)")->type_name("NAME");
    program.Bind(cancel, Needs::Machine, [job, cancelPrinter](Context& c) { return Cancel(c, *job, *cancelPrinter); });
}

}  // namespace printhost
