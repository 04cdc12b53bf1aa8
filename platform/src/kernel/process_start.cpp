// The program's own start-up state: its command line, module path, current folder and
// start-up information, as the parent process handed them over.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kernel_internal.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "win/memory.h"
#include "win/process.h"

namespace fs = std::filesystem;

namespace platform::kernel {
namespace {

// What the parent put into the environment, taken out early (before any thread starts)
// so that programs this one starts by other means do not see it.
struct HandedOver {
    bool present = false;
    std::string commandLine, programPath, currentDirectory;
    DWORD startFlags = 0;
    WORD showWindow = 0;
    int exitCodeFd = -1;
};

HandedOver& Handed() {
    static HandedOver handed;
    return handed;
}

std::string TakeVariable(const char* name) {
    const char* value = std::getenv(name);
    std::string result = value ? value : "";
    if (value) ::unsetenv(name);
    return result;
}

// Started by the machine: standard error was, until now, the starting process's pipe that
// tells it whether the program started. A zero byte there says it did; the standard error
// the program is to have takes its place. Done before any other initialisation of the
// platform, which the starting process might otherwise wait for.
__attribute__((constructor(101))) void TakeStandardError() {
    const std::string handed = TakeVariable("PRINTHOST_STDERR_FD");
    if (handed.empty()) return;
    const int fd = std::atoi(handed.c_str());
    if (fd <= STDERR_FILENO) return;
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, "", 1);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

__attribute__((constructor)) void TakeHandedOverState() {
    auto& h = Handed();
    if (!std::getenv("PRINTHOST_COMMAND_LINE")) return;
    h.present = true;
    h.commandLine = TakeVariable("PRINTHOST_COMMAND_LINE");
    h.programPath = TakeVariable("PRINTHOST_PROGRAM_PATH");
    h.currentDirectory = TakeVariable("PRINTHOST_CURRENT_DIRECTORY");
    h.startFlags = static_cast<DWORD>(std::strtoul(TakeVariable("PRINTHOST_START_FLAGS").c_str(), nullptr, 10));
    h.showWindow = static_cast<WORD>(std::strtoul(TakeVariable("PRINTHOST_SHOW_WINDOW").c_str(), nullptr, 10));
    auto fd = TakeVariable("PRINTHOST_EXIT_FD");
    if (!fd.empty()) {
        h.exitCodeFd = std::atoi(fd.c_str());
        // Ours alone: programs we start do not inherit it.
        if (h.exitCodeFd < 0 || ::fcntl(h.exitCodeFd, F_SETFD, FD_CLOEXEC) != 0) h.exitCodeFd = -1;
    }
}

std::vector<std::string> HostArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

ProcessStart MakeStart() {
    ProcessStart start;
    auto& h = Handed();
    if (h.present) {
        start.commandLine = ToUtf16(h.commandLine);
        start.programPath = ToUtf16(h.programPath);
        start.currentDirectory = ToUtf16(h.currentDirectory);
        start.startFlags = h.startFlags;
        start.showWindow = h.showWindow;
        start.exitCodeFd = h.exitCodeFd;
        return start;
    }
    // Started from the host: the program's path inside the machine when it lies there,
    // else its file name in the system folder; the host arguments follow.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    start.programPath = WindowsPathOf(exe);
    if (start.programPath.empty()) start.programPath = u"C:\\Windows\\System32\\" + exe.filename().u16string();
    start.commandLine = QuoteArgument(start.programPath);
    auto args = HostArguments();
    for (size_t i = 1; i < args.size(); ++i) start.commandLine += u" " + QuoteArgument(ToUtf16(args[i]));
    return start;
}

}  // namespace

const ProcessStart& Start() {
    static const ProcessStart start = MakeStart();
    return start;
}

}  // namespace platform::kernel

namespace platform {

std::u16string ProgramPath() { return kernel::Start().programPath; }

void StartProgram() {
    const auto& start = kernel::Start();
    if (!start.currentDirectory.empty()) SetCurrentDirectoryPath(start.currentDirectory);
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> args;
    size_t i = 0, n = line.size();
    // The program name: up to the closing quote when it starts with one, else up to the
    // first blank or control character; no escapes.
    std::u16string first;
    if (i < n && line[i] == u'"') {
        ++i;
        while (i < n && line[i] != u'"') first += line[i++];
        if (i < n) ++i;
    } else {
        while (i < n && line[i] > u' ') first += line[i++];
    }
    args.push_back(first);
    for (;;) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n) {
            char16_t c = line[i];
            if (c == u'\\') {
                size_t slashes = 0;
                while (i < n && line[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                    // an even count leaves the quote to be read as a quote
                } else {
                    arg.append(slashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    arg += u'"';  // "" inside quotes is one quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == u' ' || c == u'\t')) break;
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::u16string QuoteArgument(std::u16string_view argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos) {
        return std::u16string(argument);
    }
    std::u16string out = u"\"";
    size_t slashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            out.append(slashes * 2 + 1, u'\\');
        } else {
            out.append(slashes, u'\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, u'\\');
    out += u'"';
    return out;
}

std::u16string_view CommandLineTail(std::u16string_view line) {
    size_t i = 0;
    if (i < line.size() && line[i] == u'"') {
        ++i;
        while (i < line.size() && line[i] != u'"') ++i;
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && line[i] > u' ') ++i;
    }
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    return line.substr(i);
}

}  // namespace platform

using namespace platform::kernel;

extern "C" {

LPWSTR WINAPI GetCommandLineW() { return const_cast<LPWSTR>(Start().commandLine.c_str()); }

LPSTR WINAPI GetCommandLineA() {
    static const std::string ansi = ToAnsi(Start().commandLine);
    return const_cast<LPSTR>(ansi.c_str());
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount) {
    if (!argumentCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    if (!commandLine || !*commandLine) {
        args.push_back(Start().programPath);
    } else {
        args = platform::SplitCommandLine(platform::WideView(commandLine));
    }
    // One block: the pointer array, then the strings.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto** argv = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + (args.size() + 1) * sizeof(LPWSTR));
    for (size_t i = 0; i < args.size(); ++i) {
        argv[i] = text;
        std::copy(args[i].begin(), args[i].end(), text);
        text += args[i].size();
        *text++ = 0;
    }
    argv[args.size()] = nullptr;
    *argumentCount = static_cast<int>(args.size());
    return argv;
}

void WINAPI GetStartupInfoW(LPSTARTUPINFOW info) {
    if (!info) return;
    static std::u16string desktop = u"Winsta0\\Default";
    *info = STARTUPINFOW{};
    info->cb = sizeof(STARTUPINFOW);
    info->lpDesktop = desktop.data();
    info->lpTitle = const_cast<LPWSTR>(Start().programPath.c_str());
    info->dwFlags = Start().startFlags & (STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK | STARTF_FORCEOFFFEEDBACK);
    info->wShowWindow = Start().showWindow;
}

void WINAPI GetStartupInfoA(LPSTARTUPINFOA info) {
    if (!info) return;
    static std::string desktop = "Winsta0\\Default";
    static std::string title = ToAnsi(Start().programPath);
    STARTUPINFOW wide;
    GetStartupInfoW(&wide);
    *info = STARTUPINFOA{};
    info->cb = sizeof(STARTUPINFOA);
    info->lpDesktop = desktop.data();
    info->lpTitle = title.data();
    info->dwFlags = wide.dwFlags;
    info->wShowWindow = wide.wShowWindow;
}

}  // extern "C"
