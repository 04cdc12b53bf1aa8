// Child processes: start, wait, exit codes and termination.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "identity_internal.h"
#include "kernel_internal.h"
#include "platform/handles.h"
#include "platform/machine.h"
#include "platform/program_starts.h"
#include "platform/text.h"
#include "win/process.h"

#if __has_include("platform/host_file.h")
#include "platform/host_file.h"
#define RT_HAVE_HOST_FILE 1
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace platform::kernel {
namespace {

// Windows exit codes of processes that ended by a signal.
DWORD ExitCodeOfSignal(int signal) {
    switch (signal) {
        case SIGSEGV: case SIGBUS: return 0xC0000005u;  // access violation
        case SIGILL: return 0xC000001Du;                // illegal instruction
        case SIGFPE: return 0xC0000094u;                // integer divide by zero
        case SIGABRT: return 3u;                        // abort()
        case SIGINT: case SIGTERM: return 0xC000013Au;  // ended by Ctrl+C
        default: return 1u;
    }
}

class ProcessObject : public KernelObject {
public:
    ProcessObject(pid_t pid, int exitCodeFd, Account account, bool inheritHandles)
        : pid_(pid), exitCodeFd_(exitCodeFd), account_(std::move(account)), inheritHandles_(inheritHandles) {
        pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }

    ~ProcessObject() override {
        bool reaped;
        {
            std::lock_guard guard(lock_);
            reaped = exitCode_.has_value() || TryReapLocked();
        }
        if (!reaped) {
            // Still running: someone must collect it when it ends, or it stays a zombie.
            pid_t pid = pid_;
            std::thread([pid] {
                int status;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
        if (pidFd_ >= 0) ::close(pidFd_);
        if (exitCodeFd_ >= 0) ::close(exitCodeFd_);
    }

    DWORD Wait(DWORD milliseconds) override {
        if (Exited()) return WAIT_OBJECT_0;
        if (pidFd_ >= 0) {
            struct pollfd p {pidFd_, POLLIN, 0};
            int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, 0x7FFFFFFF));
            int rc;
            while ((rc = ::poll(&p, 1, timeout)) < 0 && errno == EINTR) {
            }
            if (rc == 0) return WAIT_TIMEOUT;
        } else {
            // Without a process descriptor: poll the child.
            for (DWORD waited = 0; !Exited(); ++waited) {
                if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
                ::usleep(1000);
            }
        }
        std::lock_guard guard(lock_);
        if (!exitCode_) {
            int status;
            pid_t r;
            while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
            }
            if (r == pid_) Record(status);
            else exitCode_ = 1u;  // collected elsewhere: the code is lost
        }
        return WAIT_OBJECT_0;
    }

    bool Exited() {
        std::lock_guard guard(lock_);
        return exitCode_.has_value() || TryReapLocked();
    }

    DWORD ExitCode() {
        std::lock_guard guard(lock_);
        if (exitCode_ || TryReapLocked()) return *exitCode_;
        return STILL_ACTIVE;
    }

    bool Terminate(UINT code) {
        std::lock_guard guard(lock_);
        if (exitCode_ || TryReapLocked()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (!terminateCode_) terminateCode_ = code;
        ::kill(pid_, SIGKILL);
        return true;
    }

    pid_t pid() const { return pid_; }
    const Account& account() const { return account_; }
    bool inheritHandles() const { return inheritHandles_; }

private:
    bool TryReapLocked() {
        int status;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            Record(status);
            return true;
        }
        if (r < 0 && errno == ECHILD) {
            exitCode_ = 1u;  // collected elsewhere: the code is lost
            return true;
        }
        return false;
    }

    void Record(int status) {
        if (WIFEXITED(status)) {
            DWORD code = static_cast<DWORD>(WEXITSTATUS(status));
            // The full 32-bit code, when the child sent it and it agrees with the status.
            uint32_t full = 0;
            if (exitCodeFd_ >= 0 && ::read(exitCodeFd_, &full, sizeof full) == sizeof full && (full & 0xFF) == code) {
                code = full;
            }
            exitCode_ = code;
        } else if (WIFSIGNALED(status)) {
            exitCode_ = terminateCode_ ? *terminateCode_ : ExitCodeOfSignal(WTERMSIG(status));
        } else {
            exitCode_ = 1u;
        }
    }

    std::mutex lock_;
    pid_t pid_;
    int pidFd_ = -1;
    int exitCodeFd_ = -1;
    Account account_;
    bool inheritHandles_;
    std::optional<DWORD> exitCode_;
    std::optional<DWORD> terminateCode_;
};

// The primary thread of a child process: waits and exit codes are the process's.
class ThreadObject : public KernelObject {
public:
    explicit ThreadObject(std::shared_ptr<ProcessObject> process) : process(std::move(process)) {}
    DWORD Wait(DWORD milliseconds) override { return process->Wait(milliseconds); }
    std::shared_ptr<ProcessObject> process;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool HasExtension(std::u16string_view path) {
    auto slash = path.find_last_of(u"\\/");
    auto name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    return name.find(u'.') != std::u16string_view::npos;
}

// The host path of an existing program file for a Windows name; `search` looks in the
// program's folder, the current folder and the system folders when the name has none.
bool FindProgram(std::u16string name, bool search, std::u16string& windowsPath, fs::path& host) {
    if (name.empty()) return false;
    std::vector<std::u16string> candidates;
    bool hasFolder = name.find_first_of(u"\\/:") != std::u16string::npos;
    bool absolute = name.size() >= 2 && name[1] == u':';
    if (absolute) {
        candidates.push_back(name);
    } else if (hasFolder || !search) {
        candidates.push_back(CurrentFolder() + u"\\" + name);
    } else {
        candidates.push_back(FolderOf(Start().programPath) + u"\\" + name);
        candidates.push_back(CurrentFolder() + u"\\" + name);
        candidates.push_back(u"C:\\Windows\\System32\\" + name);
        candidates.push_back(u"C:\\Windows\\" + name);
    }
    for (auto& candidate : candidates) {
        fs::path mapped;
        std::error_code ec;
        if (MapPath(std::u16string_view(candidate), mapped) && fs::is_regular_file(mapped, ec)) {
            host = mapped;
            windowsPath = WindowsPathOf(mapped);
            if (windowsPath.empty()) windowsPath = candidate;
            return true;
        }
    }
    return false;
}

// The program a command line names when no application name is given: the quoted first
// token, or the shortest blank-separated prefix that names a program (".exe" added when
// the name has no extension).
bool ProgramFromCommandLine(std::u16string_view line, std::u16string& windowsPath, fs::path& host) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i < line.size() && line[i] == u'"') {
        size_t end = line.find(u'"', i + 1);
        std::u16string name(line.substr(i + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - i - 1));
        if (!HasExtension(name)) name += u".exe";
        return FindProgram(name, true, windowsPath, host);
    }
    size_t end = i;
    for (;;) {
        while (end < line.size() && !IsBlank(line[end])) ++end;
        std::u16string name(line.substr(i, end - i));
        if (!HasExtension(name)) name += u".exe";
        if (FindProgram(name, true, windowsPath, host)) return true;
        if (end >= line.size()) return false;
        while (end < line.size() && IsBlank(line[end])) ++end;
    }
}

bool IsControlVariable(std::string_view entry) {
    return entry.rfind("PRINTHOST_COMMAND_LINE=", 0) == 0 || entry.rfind("PRINTHOST_PROGRAM_PATH=", 0) == 0 ||
           entry.rfind("PRINTHOST_CURRENT_DIRECTORY=", 0) == 0 || entry.rfind("PRINTHOST_START_FLAGS=", 0) == 0 ||
           entry.rfind("PRINTHOST_SHOW_WINDOW=", 0) == 0 || entry.rfind("PRINTHOST_EXIT_FD=", 0) == 0 ||
           entry.rfind("PRINTHOST_USER=", 0) == 0 || entry.rfind("PRINTHOST_MACHINE=", 0) == 0 ||
           entry.rfind("PRINTHOST_STDERR_FD=", 0) == 0;
}

// The folder of the platform library this process runs on ("" when the platform is part of
// the program itself). The machine's programs run on the same one: a program of the package
// lies in the machine's driver folder, away from the folder its build or installation put
// the platform in.
const std::string& PlatformLibraryFolder() {
    static const std::string folder = [] {
        Dl_info info{};
        if (!::dladdr(reinterpret_cast<const void*>(&PlatformLibraryFolder), &info) || !info.dli_fname ||
            !*info.dli_fname)
            return std::string();
        std::error_code ec;
        const fs::path library = fs::absolute(info.dli_fname, ec);
        const fs::path program = fs::read_symlink("/proc/self/exe", ec);
        if (library.empty() || fs::equivalent(library, program, ec)) return std::string();
        std::string found = library.parent_path().string();
        // A folder with the list separator in its name cannot be listed.
        return found.find(':') == std::string::npos ? found : std::string();
    }();
    return folder;
}

// Puts the platform library's folder first on the child's library path, once.
void PutPlatformLibraryFirst(std::vector<std::string>& env) {
    const std::string& folder = PlatformLibraryFolder();
    if (folder.empty()) return;
    constexpr std::string_view kName = "LD_LIBRARY_PATH=";
    for (auto& entry : env) {
        if (entry.rfind(kName, 0) != 0) continue;
        const std::string value = entry.substr(kName.size());
        if (value == folder || value.rfind(folder + ":", 0) == 0) return;
        entry = std::string(kName) + folder + (value.empty() ? "" : ":" + value);
        return;
    }
    env.push_back(std::string(kName) + folder);
}

// A descriptor moved above the standard streams (so that the child's standard streams never
// take it), close-on-exec; the old one is closed. -1 when none is left.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// The record of programs that did not start, the latest kept.
struct NotStartedRecord {
    std::mutex lock;
    uint64_t serial = 0;
    std::deque<ProgramNotStarted> programs;
};
NotStartedRecord& NotStarted() {
    static auto* record = new NotStartedRecord;  // outlives every thread that may start a program
    return *record;
}

void RecordNotStarted(const std::u16string& program, std::string reason) {
    constexpr size_t kKept = 32;
    auto& record = NotStarted();
    std::lock_guard guard(record.lock);
    record.programs.push_back({++record.serial, program, std::move(reason)});
    while (record.programs.size() > kKept) record.programs.pop_front();
}

// The loader's words about a program it refused, without the program's own path before them.
std::string LoaderReason(std::string said, int status) {
    constexpr std::string_view kLead = "error while loading shared libraries: ";
    if (auto at = said.find(kLead); at != std::string::npos) said.erase(0, at + kLead.size());
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
    if (!said.empty()) return said;
    if (WIFSIGNALED(status)) return "it ended by signal " + std::to_string(WTERMSIG(status)) + " before it started";
    return "it ended with exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
           " before it started";
}

// Reads the child's first standard error (`fd`) until the platform has started in the child,
// which writes a zero byte there and then takes its real standard error, or until the child
// has gone without that. What came before is in `said`. A program that keeps the pipe for
// long without the platform is taken as started.
bool PlatformStartedIn(int fd, std::string& said) {
    constexpr auto kLongest = std::chrono::seconds(60);
    constexpr size_t kKept = 4096;
    const auto until = std::chrono::steady_clock::now() + kLongest;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return true;
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (said.size() < kKept) said.append(chunk, std::min<size_t>(static_cast<size_t>(n), kKept - said.size()));
        if (said.size() >= kKept && said.back() != '\0') said.back() = '\n';
    }
    if (!said.empty() && said.back() == '\0') {
        said.pop_back();
        return true;
    }
    return false;
}

// Collects a child that went before the platform started in it: its wait status, or false
// when it still runs after a while (it lives without the platform: taken as started).
bool CollectUnstarted(pid_t pid, int& status) {
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd p{pidFd, POLLIN, 0};
        while (::poll(&p, 1, 5000) < 0 && errno == EINTR) {
        }
        ::close(pidFd);
    }
    pid_t r;
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return r == pid;
}

// The child's environment: the caller's block (or ours), without our control variables.
std::vector<std::string> ChildEnvironment(const void* block, bool unicode) {
    std::vector<std::string> env;
    if (!block) {
        for (char** e = environ; e && *e; ++e) {
            if (!IsControlVariable(*e)) env.push_back(*e);
        }
        return env;
    }
    if (unicode) {
        for (auto* p = static_cast<const WCHAR*>(block); *p;) {
            auto entry = WideView(p);
            auto text = ToUtf8(entry);
            if (!IsControlVariable(text)) env.push_back(text);
            p += entry.size() + 1;
        }
    } else {
        for (auto* p = static_cast<const char*>(block); *p;) {
            std::string_view entry(p);
            auto text = ToUtf8(FromAnsi(entry));
            if (!IsControlVariable(text)) env.push_back(text);
            p += entry.size() + 1;
        }
    }
    return env;
}

// Checks that a program file is an ELF executable. Files of the machine carry no
// execute permission of their own (Windows has none): one that is a program gets it.
bool MakeRunnable(const fs::path& host) {
    char magic[4] = {};
    FILE* f = std::fopen(host.c_str(), "rb");
    size_t n = f ? std::fread(magic, 1, sizeof magic, f) : 0;
    if (f) std::fclose(f);
    if (n != sizeof magic || std::memcmp(magic, "\x7f" "ELF", 4) != 0) {
        SetLastError(f ? ERROR_BAD_EXE_FORMAT : ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0 && !(st.st_mode & S_IXUSR) && ::chmod(host.c_str(), st.st_mode | S_IXUSR) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

struct StartRequest {
    const WCHAR* applicationName;
    const WCHAR* commandLine;
    bool inheritHandles;
    DWORD creationFlags;
    const void* environment;
    const WCHAR* currentDirectory;
    const STARTUPINFOW* startupInfo;
    PROCESS_INFORMATION* information;
    Account account;
};

bool StartProcess(const StartRequest& request) {
    if (!request.information || (!request.applicationName && !request.commandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (request.creationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);  // nothing here could resume or debug it
        return false;
    }
    std::u16string windowsPath;
    fs::path host;
    bool found = request.applicationName
                     ? FindProgram(std::u16string(WideView(request.applicationName)), false, windowsPath, host)
                     : ProgramFromCommandLine(WideView(request.commandLine), windowsPath, host);
    if (!found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (!MakeRunnable(host)) return false;
    std::u16string commandLine(request.commandLine ? WideView(request.commandLine) : WideView(request.applicationName));

    std::u16string directory = request.currentDirectory ? std::u16string(WideView(request.currentDirectory)) : CurrentDirectory();
    fs::path hostDirectory;
    std::error_code ec;
    if (!MapPath(std::u16string_view(directory), hostDirectory) || !fs::is_directory(hostDirectory, ec)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    directory = WindowsPathOf(hostDirectory);

    int exitPipe[2];
    if (::pipe2(exitPipe, O_CLOEXEC) != 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return false;
    }
    // A caller without standard streams gets the pipe among 0, 1 and 2, which the child's
    // standard streams take over: the child's end moves above them.
    exitPipe[1] = AboveStandardStreams(exitPipe[1]);
    if (exitPipe[1] < 0) {
        ::close(exitPipe[0]);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return false;
    }
    // Until the platform has started in the child, the child's standard error is a pipe read
    // here: what the system's loader says when it refuses the program comes through it. The
    // standard error the child is to have waits on another descriptor, which the platform
    // then puts in its place.
    int loaderPipe[2] = {-1, -1};
    if (::pipe2(loaderPipe, O_CLOEXEC) == 0) {
        loaderPipe[0] = AboveStandardStreams(loaderPipe[0]);
        loaderPipe[1] = AboveStandardStreams(loaderPipe[1]);
    }
    auto closeLoaderPipe = [&] {
        for (int& fd : loaderPipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    };
    if (loaderPipe[0] < 0 || loaderPipe[1] < 0) {
        closeLoaderPipe();
        ::close(exitPipe[0]);
        ::close(exitPipe[1]);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return false;
    }

    auto env = ChildEnvironment(request.environment, (request.creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
    PutPlatformLibraryFirst(env);
    env.push_back("PRINTHOST_MACHINE=" + MachineRoot().string());
    env.push_back("PRINTHOST_COMMAND_LINE=" + ToUtf8(commandLine));
    env.push_back("PRINTHOST_PROGRAM_PATH=" + ToUtf8(windowsPath));
    env.push_back("PRINTHOST_CURRENT_DIRECTORY=" + ToUtf8(directory));
    env.push_back("PRINTHOST_EXIT_FD=" + std::to_string(exitPipe[1]));
    env.push_back("PRINTHOST_USER=" + ToUtf8(request.account.name));
    if (const STARTUPINFOW* si = request.startupInfo) {
        env.push_back("PRINTHOST_START_FLAGS=" + std::to_string(si->dwFlags));
        env.push_back("PRINTHOST_SHOW_WINDOW=" + std::to_string(si->wShowWindow));
    }

    // Host arguments for programs that read their argv: the program, then the arguments.
    std::string hostProgram = host.string();
    std::vector<std::string> args{hostProgram};
    auto split = SplitCommandLine(commandLine);
    for (size_t i = 1; i < split.size(); ++i) args.push_back(ToUtf8(split[i]));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, exitPipe[1], exitPipe[1]);  // clears close-on-exec
    posix_spawn_file_actions_addchdir_np(&actions, hostDirectory.c_str());
    // The caller's standard streams never reach the child by themselves (a Windows program
    // started without STARTF_USESTDHANDLES has none of its caller's): each one that is not
    // given with STARTF_USESTDHANDLES reads from and writes to the null device. A child that
    // kept them would hold the caller's pipes open for as long as it runs.
    bool given[3] = {false, false, false};
    int errorFd = -1;  // the child's standard error, once the platform has started in it
#ifdef RT_HAVE_HOST_FILE
    if (request.startupInfo && (request.startupInfo->dwFlags & STARTF_USESTDHANDLES) && request.inheritHandles) {
        HANDLE handles[3] = {request.startupInfo->hStdInput, request.startupInfo->hStdOutput, request.startupInfo->hStdError};
        for (int target = 0; target < 3; ++target) {
            if (!handles[target] || handles[target] == INVALID_HANDLE_VALUE) continue;
            DWORD saved = GetLastError();
            int fd = HostFileDescriptor(handles[target]);
            SetLastError(saved);
            if (fd < 0) continue;
            if (target == STDERR_FILENO) {
                errorFd = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
                given[target] = errorFd >= 0;
                continue;
            }
            posix_spawn_file_actions_adddup2(&actions, fd, target);
            given[target] = true;
        }
    }
#endif
    for (int target = 0; target < STDERR_FILENO; ++target) {
        if (!given[target])
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (errorFd < 0) errorFd = AboveStandardStreams(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (errorFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errorFd, errorFd);  // clears close-on-exec
        env.push_back("PRINTHOST_STDERR_FD=" + std::to_string(errorFd));
    }
    if (errorFd < 0) {
        posix_spawn_file_actions_destroy(&actions);
        closeLoaderPipe();
        ::close(exitPipe[0]);
        ::close(exitPipe[1]);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return false;
    }
    posix_spawn_file_actions_adddup2(&actions, loaderPipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short attributeFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    if (request.creationFlags & CREATE_NEW_PROCESS_GROUP) {
        attributeFlags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, attributeFlags);

    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, hostProgram.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(exitPipe[1]);
    ::close(errorFd);
    ::close(loaderPipe[1]);
    loaderPipe[1] = -1;
    if (rc != 0) {
        closeLoaderPipe();
        ::close(exitPipe[0]);
        SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == EACCES ? ERROR_ACCESS_DENIED : ERROR_BAD_EXE_FORMAT);
        return false;
    }
    // A program the system's loader refused (a library it needs is missing or unreadable)
    // never ran: it did not start, and the loader's words say why.
    std::string said;
    const bool started = PlatformStartedIn(loaderPipe[0], said);
    closeLoaderPipe();
    int status = 0;
    if (!started && CollectUnstarted(pid, status)) {
        ::close(exitPipe[0]);
        RecordNotStarted(windowsPath, LoaderReason(std::move(said), status));
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    // The read end must not block a reader once the child has gone.
    ::fcntl(exitPipe[0], F_SETFL, O_NONBLOCK);
    auto process = std::make_shared<ProcessObject>(pid, exitPipe[0], request.account, request.inheritHandles);
    request.information->hProcess = InsertHandle(process);
    request.information->hThread = InsertHandle(std::make_shared<ThreadObject>(process));
    request.information->dwProcessId = static_cast<DWORD>(pid);
    request.information->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
    SetLastError(ERROR_SUCCESS);
    return true;
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle) {
    auto object = LookupHandle(handle);
    if (auto process = std::dynamic_pointer_cast<ProcessObject>(object)) return process;
    if (auto thread = std::dynamic_pointer_cast<ThreadObject>(object)) return thread->process;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

std::optional<std::u16string> Wide(const char* text) {
    if (!text) return std::nullopt;
    return FromAnsi(text);
}

}  // namespace

bool ChildProcessAccount(HANDLE process, Account& account) {
    auto object = ProcessOf(process);
    if (!object) return false;
    account = object->account();
    return true;
}

}  // namespace platform::kernel

namespace platform {

uint64_t ProgramsNotStartedMark() {
    auto& record = kernel::NotStarted();
    std::lock_guard guard(record.lock);
    return record.serial;
}

std::vector<ProgramNotStarted> ProgramsNotStartedSince(uint64_t mark) {
    auto& record = kernel::NotStarted();
    std::lock_guard guard(record.lock);
    std::vector<ProgramNotStarted> after;
    for (const auto& program : record.programs)
        if (program.serial > mark) after.push_back(program);
    return after;
}

}  // namespace platform

using namespace platform;
using namespace platform::kernel;

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                           LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                           LPPROCESS_INFORMATION information) {
    StartRequest request{applicationName, commandLine, inheritHandles != FALSE, creationFlags, environment,
                         currentDirectory, startupInfo, information, ProcessAccount()};
    return StartProcess(request) ? TRUE : FALSE;
}

BOOL WINAPI CreateProcessAsUserW(HANDLE token, LPCWSTR applicationName, LPWSTR commandLine,
                                 LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL inheritHandles,
                                 DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                                 LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION information) {
    Account account;
    TOKEN_TYPE type;
    if (!TokenAccount(token, account, &type)) return FALSE;
    if (type != TokenPrimary) {
        SetLastError(ERROR_BAD_TOKEN_TYPE);
        return FALSE;
    }
    // Starting a program as someone else takes an administrator's rights.
    Account self = ProcessAccount();
    if (!self.administrator && self.sid != account.sid) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    StartRequest request{applicationName, commandLine, inheritHandles != FALSE, creationFlags, environment,
                         currentDirectory, startupInfo, information, account};
    return StartProcess(request) ? TRUE : FALSE;
}

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION information) {
    auto app = Wide(applicationName);
    auto line = Wide(commandLine);
    auto dir = Wide(currentDirectory);
    STARTUPINFOW wide{};
    if (startupInfo) {
        wide.cb = sizeof wide;
        wide.dwFlags = startupInfo->dwFlags;
        wide.wShowWindow = startupInfo->wShowWindow;
        wide.hStdInput = startupInfo->hStdInput;
        wide.hStdOutput = startupInfo->hStdOutput;
        wide.hStdError = startupInfo->hStdError;
    }
    return CreateProcessW(app ? app->c_str() : nullptr, line ? line->data() : nullptr, processAttributes,
                          threadAttributes, inheritHandles, creationFlags & ~CREATE_UNICODE_ENVIRONMENT, environment,
                          dir ? dir->c_str() : nullptr, startupInfo ? &wide : nullptr, information);
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (process == GetCurrentProcess()) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto object = ProcessOf(process);
    if (!object) return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) { return GetExitCodeProcess(thread, exitCode); }

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
    if (process == GetCurrentProcess()) ExitProcess(exitCode);
    auto object = ProcessOf(process);
    if (!object) return FALSE;
    return object->Terminate(exitCode) ? TRUE : FALSE;
}

void WINAPI ExitProcess(UINT exitCode) {
    if (int fd = Start().exitCodeFd; fd >= 0) {
        uint32_t full = exitCode;
        [[maybe_unused]] auto written = ::write(fd, &full, sizeof full);
    }
    DetachAllModules();
    std::exit(static_cast<int>(exitCode & 0xFF));
}

DWORD WINAPI GetProcessId(HANDLE process) {
    if (process == GetCurrentProcess()) return GetCurrentProcessId();
    auto object = ProcessOf(process);
    return object ? static_cast<DWORD>(object->pid()) : 0;
}

HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

HANDLE WINAPI GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

}  // extern "C"
