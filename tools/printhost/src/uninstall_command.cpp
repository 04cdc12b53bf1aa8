// printhost uninstall: removes the package as the system's programs list does, by running
// the command line that the package's uninstall entry registers. The uninstaller's question
// and its messages are asked on the terminal (or answered Yes with --yes).
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "peer_command.h"
#include "platform/store.h"
#include "platform/text.h"
#include "printhost.h"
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

int Uninstall(Context& c, const UninstallChoice& choice) {
    installer::Model model;
    if (!installer::FindModel(PRINTHOST_MODEL_CODE, model)) {
        c.err << "printhost uninstall: this build's model " << PRINTHOST_MODEL_CODE << " is not one of the family\n";
        return kFailed;
    }
    std::u16string command;
    if (!RegisteredCommand(c, model, command)) return kFailed;
    // A simulated printer serving one of the printers would outlive its queue: switch it off first.
    StopMachinePrinters(PRINTHOST_MODEL_CODE, c.out, c.err);
    c.out << "Running " << platform::ToUtf8(command) << "\n" << std::flush;
    const size_t restartsBefore = platform::store::ShutdownRequests().size();

    // The uninstaller asks its questions on this program's terminal, which it shares.
    ::setenv("PRINTHOST_UNINSTALL_ANSWERS", choice.yes ? "terminal:yes" : "terminal:ask", 1);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    const DWORD startError = GetLastError();
    ::unsetenv("PRINTHOST_UNINSTALL_ANSWERS");
    if (!started) {
        c.err << "printhost uninstall: cannot start " << platform::ToUtf8(command) << " (error " << startError << ")\n";
        return kFailed;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    if (platform::store::ShutdownRequests().size() > restartsBefore)
        c.out << "The uninstaller asked to restart the machine (recorded; see \"printhost accounts restarts\").\n";
    // The entry goes when the driver is deleted: while it is there, the package is.
    if (EntryExists(model)) {
        c.err << "printhost uninstall: the " << model.displayName << " Printer Driver is still installed\n";
        return kFailed;
    }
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
