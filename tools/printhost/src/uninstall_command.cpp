// printhost uninstall: removes the package as the system's programs list does, by running
// the command line that the package's uninstall entry registers. The uninstaller's question
// and its messages are asked on the terminal (or answered Yes with --yes).
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "peer_command.h"
#include "platform/host_file.h"
#include "platform/store.h"
#include "platform/testhooks.h"
#include "platform/text.h"
#include "printhost.h"
#include "programs_not_started.h"
#include "windows.h"

namespace printhost {
namespace {

constexpr const char16_t* kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct UninstallChoice {
    bool yes = false;
};

std::u16string EntryKey(const installer::Model& model) {
    return kUninstallKey + platform::ToUtf16(model.displayName + " Printer Driver");
}

bool EntryExists(const installer::Model& model) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, EntryKey(model).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The entry's registered command line; false with the reason said when there is none.
bool RegisteredCommand(Context& c, const installer::Model& model, std::u16string& command) {
    const std::string entry = model.displayName + " Printer Driver";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, EntryKey(model).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        c.err << "printhost uninstall: the machine has no uninstall entry \"" << entry
              << "\" (is the package installed?)\n";
        return false;
    }
    std::vector<WCHAR> value(4096, 0);
    DWORD type = 0, size = static_cast<DWORD>((value.size() - 1) * sizeof(WCHAR));
    const LONG status =
        RegQueryValueExW(key, u"UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    command = platform::WideView(value.data());
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || command.empty()) {
        c.err << "printhost uninstall: the uninstall entry \"" << entry << "\" has no command line (UninstallString)\n";
        return false;
    }
    return true;
}

// The user's answers on their way to the uninstaller: standard input is passed on line by
// line through a pipe, so that the first Yes or No the user gives is known here. The end of
// the input reaches the uninstaller as the end of its input (which answers No).
class AnswerRelay {
public:
    // Makes the pipe the standard input handle that the uninstaller inherits.
    bool Open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        const int saved = ::dup(STDIN_FILENO);
        if (saved < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        // The process's standard input handle is made, once, over what descriptor 0 then is.
        ::dup2(ends[0], STDIN_FILENO);
        HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        // Made before (over the real standard input): nothing to relay through.
        struct stat pipeEnd {}, handleFile {};
        const int fd = handle && handle != INVALID_HANDLE_VALUE ? platform::HostFileDescriptor(handle) : -1;
        const bool ours = fd >= 0 && ::fstat(ends[0], &pipeEnd) == 0 && ::fstat(fd, &handleFile) == 0 &&
                          pipeEnd.st_ino == handleFile.st_ino && pipeEnd.st_dev == handleFile.st_dev;
        ::close(ends[0]);
        if (!ours) {
            ::close(ends[1]);
            return false;
        }
        handle_ = handle;
        writeEnd_ = ends[1];
        thread_ = std::thread([this] { Relay(); });
        return true;
    }
    ~AnswerRelay() { Stop(); }
    void Stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (writeEnd_ >= 0) ::close(writeEnd_);
        writeEnd_ = -1;
    }
    HANDLE handle() const { return handle_; }
    // The first answer was No, or the input ended before any answer.
    bool saidNo() const { return !firstAnswer_.empty() ? firstAnswer_ == "n" : ended_.load(); }

private:
    void Relay() {
        std::string line;
        while (!done_) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (::poll(&in, 1, 50) <= 0) continue;
            char ch = 0;
            if (::read(STDIN_FILENO, &ch, 1) <= 0) {
                ended_ = true;
                ::close(writeEnd_);
                writeEnd_ = -1;
                return;
            }
            if (::write(writeEnd_, &ch, 1) != 1) return;
            if (ch != '\n') {
                line += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                continue;
            }
            if (firstAnswer_.empty() && (line == "y" || line == "yes")) firstAnswer_ = "y";
            if (firstAnswer_.empty() && (line == "n" || line == "no")) firstAnswer_ = "n";
            line.clear();
        }
    }
    HANDLE handle_ = nullptr;
    int writeEnd_ = -1;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> ended_{false};
    std::string firstAnswer_;
};

// Whether the machine surely has no printer of that name (an error of another kind keeps it).
bool PrinterGone(const std::string& name) {
    const std::u16string name16 = platform::ToUtf16(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name16.c_str(), &printer, &defaults) || !printer)
        return GetLastError() == ERROR_INVALID_PRINTER_NAME;
    ClosePrinter(printer);
    return false;
}

// Why the uninstaller keeps a driver in use, in words: the jobs its printers still have
// (queued, or waiting at the port), as "printhost jobs" names them; "" when there are none.
std::string JobsOfTheModel(const installer::Model& model) {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return "";
    const std::u16string driver = platform::ToUtf16(model.displayName);
    std::string names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (!printers[i].pDriverName || lstrcmpiW(printers[i].pDriverName, driver.c_str()) != 0) continue;
        if (printers[i].cJobs == 0) continue;
        if (!names.empty()) names += ", ";
        names += "\"" + platform::ToUtf8(platform::WideView(printers[i].pPrinterName)) + "\" has " +
                 std::to_string(printers[i].cJobs) + (printers[i].cJobs == 1 ? " job" : " jobs");
    }
    if (names.empty()) return "";
    return ": " + names + " (queued or waiting at the port; \"printhost jobs\" lists them, \"printhost cancel\" "
           "takes one back)";
}

// Why a removal that the uninstaller could not finish may have failed when the device that
// holds the machine has no room left for what the removal records: told as such. Empty when
// there is room.
std::string NoRoomOnTheMachinesDevice(const std::filesystem::path& machine) {
    constexpr uint64_t kRoomARemovalNeeds = 1 << 20;
    struct statvfs device {};
    if (::statvfs(machine.c_str(), &device) != 0) return {};
    if (uint64_t(device.f_bavail) * device.f_frsize >= kRoomARemovalNeeds) return {};
    return NoSpaceWords(machine);
}

int Uninstall(Context& c, const UninstallChoice& choice) {
    installer::Model model;
    if (!installer::FindModel(PRINTHOST_MODEL_CODE, model)) {
        c.err << "printhost uninstall: this build's model " << PRINTHOST_MODEL_CODE << " is not one of the family\n";
        return kFailed;
    }
    // Simulated printers that an earlier uninstall, killed, left serving removed printers.
    StopMachinePrinters(PRINTHOST_MODEL_CODE, c.out, c.err, PrinterGone);
    // An install cut off before its uninstall entry was made left part of the package: it is
    // completed, so that the uninstaller removes all of it.
    if (!EntryExists(model) && installer::InstallCutOff(model.code)) {
        c.out << "The install of the " << model.displayName
              << " was cut off before its uninstall entry was made: completing it, for the uninstaller to remove it whole\n";
        if (const int code = InstallPackage(c, "uninstall"); code != kOk) return code;
    }
    std::u16string command;
    if (!RegisteredCommand(c, model, command)) return kFailed;
    c.out << "Running " << platform::ToUtf8(command) << "\n" << std::flush;
    const size_t restartsBefore = platform::store::ShutdownRequests().size();

    // The uninstaller asks its questions on this program's terminal, which it shares.
    ::setenv("PRINTHOST_UNINSTALL_ANSWERS", choice.yes ? "terminal:yes" : "terminal:ask", 1);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    AnswerRelay answers;
    start.hStdInput = !choice.yes && answers.Open() ? answers.handle() : GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const uint64_t notStartedMark = platform::ProgramsNotStartedMark();
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    const DWORD startError = GetLastError();
    ::unsetenv("PRINTHOST_UNINSTALL_ANSWERS");
    if (!started) {
        // The system's loader refused it: its words say why.
        if (TellProgramsNotStarted(c.err, "uninstall", notStartedMark)) {
            c.err << "printhost uninstall: nothing was removed\n";
            return kFailed;
        }
        c.err << "printhost uninstall: cannot start " << platform::ToUtf8(command) << " (error " << startError << ")\n";
        return kFailed;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    answers.Stop();
    platform::testing::KillPoint("uninstaller-ended");

    if (platform::store::ShutdownRequests().size() > restartsBefore)
        c.out << "The uninstaller asked to restart the machine (recorded; see \"printhost accounts restarts\").\n";
    // The entry goes when the driver is deleted: while it is there, the package is, and its
    // printers run on as they were.
    if (EntryExists(model)) {
        // No is an answer, not a failure.
        if (!choice.yes && answers.saidNo()) {
            c.out << "Nothing was removed: the answer was No.\n";
            return kOk;
        }
        const std::string noRoom = NoRoomOnTheMachinesDevice(c.machine);
        c.err << "printhost uninstall: the " << model.displayName << " Printer Driver is still installed"
              << (noRoom.empty() ? JobsOfTheModel(model) : ": " + noRoom) << "\n";
        return kFailed;
    }
    // A simulated printer serving one of the removed printers would outlive its queue: it is
    // switched off now that the removal went ahead (not before: a refused removal, or No,
    // leaves each printer as it was, a job it prints included).
    StopMachinePrinters(PRINTHOST_MODEL_CODE, c.out, c.err);
    installer::ForgetCutOffInstall(model.code);
    c.out << "Removed the " << model.displayName << " Printer Driver.\n";
    return kOk;
}

}  // namespace

void RegisterUninstallCommand(CLI::App& app, Program& program) {
    auto* command = app.add_subcommand(
        "uninstall", "remove the package as the programs list does: run its uninstall entry's command line");
    auto choice = std::make_shared<UninstallChoice>();
    command->add_flag("--yes,-y", choice->yes, "answer Yes to the uninstaller's questions instead of asking");
    program.Bind(command, Needs::Machine, [choice](Context& c) { return Uninstall(c, *choice); });
}

}  // namespace printhost
