// The subcommands of printhost.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "platform/store.h"
#include "platform/text.h"
#include "print_command.h"
#include "printhost.h"
#include "windows.h"

#ifdef PRINTHOST_HAS_JOBDECODE
#include "jobdecode/jobdecode.h"
#endif

namespace fs = std::filesystem;

namespace printhost {
namespace {

// Adds a pointer to the command's help and returns kUsage, so callers can tell a wrong command
// line from a failed operation.
int Usage(Context& c, const char* command, const std::string& message) {
    c.err << "printhost " << command << ": " << message << "\n(see \"printhost " << command << " --help\")\n";
    return kUsage;
}

// Opens a printer by name; on failure says so and answers nullptr.
HANDLE OpenNamed(Context& c, const char* command, const std::string& name, ACCESS_MASK access) {
    // The access asked for travels in the defaults: PRINTER_ACCESS_USE to read, PRINTER_ALL_ACCESS
    // to write data.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    std::u16string wide = platform::ToUtf16(name);
    if (!OpenPrinterW(wide.c_str(), &h, &defaults)) {
        // An unknown printer name gets its own message; any other error is shown by number.
        if (GetLastError() == ERROR_INVALID_PRINTER_NAME)
            c.err << "printhost " << command << ": no printer named \"" << name << "\"\n";
        else
            c.err << "printhost " << command << ": cannot open \"" << name << "\" (error " << GetLastError() << ")\n";
        return nullptr;
    }
    // The caller owns the handle and must pass it to ClosePrinter.
    return h;
}

// Names each set bit in table order, joined by commas, so the paused and error bits give
// "paused,error". A status with none of the listed bits, 0 included, reads "queued".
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

// ---- init ----

int Init(Context& c, const std::vector<std::string>& args) {
    if (!args.empty()) return Usage(c, "init", "takes no arguments");
    std::string error;
    // On failure InitMachine fills error, which is printed as it stands.
    if (!installer::InitMachine(error)) {
        c.err << "printhost init: " << error << "\n";
        return kFailed;
    }
    c.out << "Machine ready at " << c.machine.string() << "\n";
    return kOk;
}

// ---- install ----

int Install(Context& c, const std::vector<std::string>& args) {
    installer::InstallOptions options;
    // By default the build is looked for in the folder holding this program. --from replaces it
    // with an absolute path.
    options.buildBin = c.self.parent_path();
    for (size_t i = 0; i < args.size(); ++i) {
        // Each option needs a following value. An option given last without one, or any other
        // word, is a usage error. A repeated option keeps the last value.
        if ((args[i] == "--from" || args[i] == "--model") && i + 1 < args.size()) {
            if (args[i] == "--from") {
                options.buildBin = fs::absolute(args[++i]);
            } else {
                options.modelCode = args[++i];
            }
        } else {
            return Usage(c, "install", "unexpected argument \"" + args[i] + "\"");
        }
    }
    std::string error;
    // Install writes its progress to c.out and fills error when it fails.
    if (!installer::Install(options, c.out, error)) {
        c.err << "printhost install: " << error << "\n";
        return kFailed;
    }
    c.out << "Installed.\n";
    return kOk;
}

// ---- printers ----

int Printers(Context& c, const std::vector<std::string>& args) {
    if (!args.empty()) return Usage(c, "printers", "takes no arguments");
    DWORD needed = 0, count = 0;
    // Called first with no buffer to learn the bytes needed. Level 2 supplies the name, driver,
    // port and job count used below.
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
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const auto& p = printers[i];
        std::string status = "-";
        HANDLE h = nullptr;
        // Each printer is opened only to read its "PRINTER STATUS" value as a 4-byte DWORD. If
        // opening or reading fails, status stays "-".
        if (OpenPrinterW(p.pPrinterName, &h, nullptr)) {
            DWORD value = 0, size = 0;
            if (GetPrinterDataW(h, u"PRINTER STATUS", nullptr, reinterpret_cast<BYTE*>(&value), 4, &size) == ERROR_SUCCESS)
                status = std::to_string(value);
            ClosePrinter(h);
        }
        c.out << platform::ToUtf8(platform::WideView(p.pPrinterName)) << "\n"
              << "  driver: " << platform::ToUtf8(platform::WideView(p.pDriverName)) << "\n"
              << "  port:   " << platform::ToUtf8(platform::WideView(p.pPortName)) << "\n"
              << "  jobs:   " << p.cJobs << "\n"
              << "  PRINTER STATUS: " << status << "\n";
    }
    return kOk;
}

// ---- jobs ----

int Jobs(Context& c, const std::vector<std::string>& args) {
    // Given one name, only that printer is listed; given none, every local printer is.
    if (args.size() > 1) return Usage(c, "jobs", "takes at most one printer name");
    std::vector<std::u16string> names;
    if (args.size() == 1) {
        names.push_back(platform::ToUtf16(args[0]));
    } else {
        DWORD needed = 0, count = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
            auto* printers = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
            for (DWORD i = 0; i < count; ++i) names.push_back(printers[i].pPrinterName);
        }
    }
    size_t total = 0;
    for (const auto& name : names) {
        HANDLE h = OpenNamed(c, "jobs", platform::ToUtf8(name), PRINTER_ACCESS_USE);
        // The first printer that cannot be opened ends the command with kFailed, after any earlier
        // printers' jobs were already printed.
        if (!h) return kFailed;
        DWORD needed = 0, count = 0;
        // FirstJob 0 and a count of 0xFFFFFFFF ask for all jobs. This first call only sizes the
        // buffer.
        EnumJobsW(h, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        if (!EnumJobsW(h, 0, 0xFFFFFFFF, 2, buffer.data(), needed, &needed, &count)) {
            c.err << "printhost jobs: cannot list jobs (error " << GetLastError() << ")\n";
            // The handle is closed on the error path as well as after listing.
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
        // Summed across printers, so "No jobs." appears only when every printer had none.
        total += count;
        ClosePrinter(h);
    }
    if (total == 0) c.out << "No jobs.\n";
    return kOk;
}

// ---- data ----

int DataGet(Context& c, HANDLE h, const std::string& name) {
    std::u16string wide = platform::ToUtf16(name);
    DWORD type = 0, needed = 0;
    // Size query first. ERROR_FILE_NOT_FOUND means no such value. ERROR_MORE_DATA or success leads
    // to a second read into exactly `needed` bytes. Any other result is reported as an error.
    DWORD result = GetPrinterDataW(h, wide.c_str(), &type, nullptr, 0, &needed);
    if (result == ERROR_FILE_NOT_FOUND) {
        c.err << "printhost data: the printer has no value \"" << name << "\"\n";
        return kFailed;
    }
    std::vector<BYTE> bytes(needed);
    if (result == ERROR_MORE_DATA || result == ERROR_SUCCESS)
        result = GetPrinterDataW(h, wide.c_str(), &type, bytes.data(), needed, &needed);
    if (result != ERROR_SUCCESS) {
        c.err << "printhost data: cannot read \"" << name << "\" (error " << result << ")\n";
        return kFailed;
    }
    // The value is formatted by the type the spooler returned with it.
    c.out << name << " = " << FormatValue(type, bytes) << "\n";
    return kOk;
}

// Reads from the machine store rather than through the spooler. It selects the printer_data rows
// under key 'PrinterDriverData' for the named printer, sorted by name ignoring case. Each row's
// columns are name, type and blob.
int DataList(Context& c, const std::string& printer) {
    std::vector<platform::store::Row> rows;
    // Read hands the lambda a session; rows is filled through the capture by reference.
    platform::store::Read([&](platform::store::Session& s) {
        rows = s.Query("SELECT d.name, d.type, d.data FROM printer_data d JOIN printers p ON p.id = d.printer_id "
                       "WHERE p.name = ? AND d.key = 'PrinterDriverData' ORDER BY d.name COLLATE NOCASE",
                       {printer});
    });
    for (const auto& r : rows) {
        c.out << platform::store::AsText(r[0]) << " = "
              << FormatValue(static_cast<uint32_t>(platform::store::AsInt(r[1])), platform::store::AsBlob(r[2])) << "\n";
    }
    if (rows.empty()) c.out << "No values.\n";
    return kOk;
}

int Data(Context& c, const std::vector<std::string>& args) {
    // Checks run in order: verb present, argument count per verb, then verb known. So "data get P"
    // fails with the get usage, while an unknown verb reaches the last check whatever its count.
    if (args.empty()) return Usage(c, "data", "give get, set or list");
    const std::string& verb = args[0];
    if (verb == "get" && args.size() != 3) return Usage(c, "data", "usage: data get PRINTER NAME");
    if (verb == "list" && args.size() != 2) return Usage(c, "data", "usage: data list PRINTER");
    if (verb == "set" && args.size() < 4) return Usage(c, "data", "usage: data set PRINTER NAME VALUE");
    if (verb != "get" && verb != "set" && verb != "list") return Usage(c, "data", "unknown action \"" + verb + "\"");
    ParsedValue value;
    if (verb == "set") {
        std::string error;
        // Everything after NAME goes to ParseValue, for example {"--word","513"} or {"0x10"}.
        // Parsing and the empty-name check come before the printer is opened.
        if (!ParseValue(std::vector<std::string>(args.begin() + 3, args.end()), value, error))
            return Usage(c, "data", error);
        if (args[2].empty()) return Usage(c, "data", "the value name is empty");
    }
    // Only set asks for full access; get and list need only use access.
    HANDLE h = OpenNamed(c, "data", args[1], verb == "set" ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE);
    if (!h) return kFailed;
    int code = kOk;
    if (verb == "get") {
        code = DataGet(c, h, args[2]);
    } else if (verb == "list") {
        // For list the handle only proves the printer exists; the values come from the store by
        // name.
        code = DataList(c, args[1]);
    } else {
        std::u16string name = platform::ToUtf16(args[2]);
        // Writes the parsed bytes with the parsed type. On success the value is echoed back
        // formatted.
        DWORD result = SetPrinterDataW(h, name.c_str(), value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
        if (result != ERROR_SUCCESS) {
            c.err << "printhost data: cannot set \"" << args[2] << "\" (error " << result << ")\n";
            code = kFailed;
        } else {
            c.out << args[2] << " = " << FormatValue(value.type, value.bytes) << "\n";
        }
    }
    // A single close covers all three verbs.
    ClosePrinter(h);
    return code;
}

// ---- decode ----

int Decode(Context& c, const std::vector<std::string>& args) {
#ifdef PRINTHOST_HAS_JOBDECODE
    // Known options are collected once and repeated for every file, and any word not starting with
    // "--" is a file. A trailing "--out" with no value fails the first test and is rejected as an
    // unknown option.
    std::vector<std::string> options, files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            options.push_back(args[i]);
            options.push_back(args[++i]);
        } else if (args[i] == "--no-images") {
            options.push_back(args[i]);
        } else if (args[i].rfind("--", 0) == 0) {
            return Usage(c, "decode", "unknown option " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty()) return Usage(c, "decode", "give one or more job files");
    int worst = kOk;
    for (const auto& file : files) {
        // Each file gets its own argument list: "--out d a.job b.job" runs {"printhost
        // decode","--out","d","a.job"}, then the same with b.job.
        std::vector<std::string> call{"printhost decode"};
        call.insert(call.end(), options.begin(), options.end());
        call.push_back(file);
        std::vector<char*> argv;
        // The pointers point into call's strings, which outlive the decoder call. The list ends
        // with a null pointer, as a C main expects.
        for (auto& a : call) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Flushed before the decoder runs, so text already written keeps its place ahead of
        // anything the decoder writes.
        c.out.flush();
        int code = JobDecodeMain(static_cast<int>(call.size()), argv.data());
        // Keeps the highest exit code. One failing file makes the run fail while the remaining
        // files are still decoded.
        if (code > worst) worst = code;
    }
    return worst;
#else
    c.err << "printhost decode: this build has no job-stream decoder\n";
    return kFailed;
#endif
}

}  // namespace

// Built once, as a function-local static, and returned by reference for the program's lifetime.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"init", "", "make a machine (its folders, store and registry)",
         "Makes the machine folder with the Windows folders the package needs, the machine's\n"
         "store and its registry skeleton, and the port USB001. Repeating it does no harm.\n",
         false, Init},
        {"install", "[--from DIR] [--model CODE]", "install the built driver package into the machine",
         "Copies the built deliverables, the model's data files (bin/model/) and the helper\n"
         "libraries (bin/helpers/) into the printer driver directory, registers the driver, its\n"
         "language monitor, the printer on port USB001 with its initial printer data, the driver\n"
         "package and the uninstall entry. The build is found beside this program unless\n"
         "--from names its bin folder. The model is this build's unless --model names one.\n",
         true, Install},
        {"printers", "", "list the machine's printers", "", true, Printers},
        {"jobs", "[PRINTER]", "list the queued jobs of every printer, or of one", "", true, Jobs},
        {"data", "get|set|list PRINTER [NAME [VALUE]]", "read or write a printer's data values",
         "  data get PRINTER NAME             print one value\n"
         "  data list PRINTER                 print every value\n"
         "  data set PRINTER NAME VALUE       write a DWORD (decimal or 0x hex)\n"
         "  data set PRINTER NAME --binary HEX    write bytes, e.g. 0700\n"
         "  data set PRINTER NAME --string TEXT   write a REG_SZ text\n"
         "  data set PRINTER NAME --byte N        write one byte (0..255)\n"
         "  data set PRINTER NAME --word N        write a 16-bit value (0..65535)\n",
         true, Data},
        {"decode", "[--out DIR] [--no-images] FILE...", "check and explain printer job files",
         "Checks each job byte stream (framing, size lines, commands, raster) and reports its\n"
         "pages; page rasters are written as PNG files into DIR (default: beside the file).\n",
         false, Decode},
        {"print", "[--printer NAME] [--copies N] [--paper FORM] [--orientation portrait|landscape] FILE...",
         "print JPEG, PNG and BMP pictures, one page each",
         "Decodes every picture first, then prints each on its own page, as large as the printable\n"
         "page allows with its shape kept, centred. The printer is NAME, else the machine's only\n"
         "printer; --copies (1-9999), --paper (a form name) and --orientation set the job's device\n"
         "mode. A bad picture, printer or paper stops before anything is printed; a failed or\n"
         "cancelled job is aborted, never left half done.\n",
         true, [](Context& c, const std::vector<std::string>& args) { return Print(c, args); }},
    };
    return commands;
}

}  // namespace printhost
