// Child processes: command lines, module paths, exit codes, and named objects shared
// between real processes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_test_support.h"
#include "platform/machine.h"
#include "platform/program_starts.h"
#include "platform/text.h"
#include "windows.h"

namespace {

using kernel_test::Install;

constexpr char kChildPath[] = "C:\\Program Files\\Kernel Test\\child.exe";
constexpr char16_t kChild[] = u"C:\\Program Files\\Kernel Test\\child.exe";
constexpr char16_t kQuotedChild[] = u"\"C:\\Program Files\\Kernel Test\\child.exe\"";

class KernelProcess : public testing_support::MachineTest {
protected:
    void SetUp() override { Install(machine, "kernel_child", kChildPath); }

    // Starts the child with a command line; the process information, or a failure.
    bool Start(std::u16string commandLine, PROCESS_INFORMATION& info, const WCHAR* application = nullptr,
               const WCHAR* directory = nullptr) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        info = PROCESS_INFORMATION{};
        return CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                              nullptr, directory, &startup, &info) != FALSE;
    }

    // Waits for the process, closes its handles and answers its exit code.
    DWORD Finish(PROCESS_INFORMATION& info) {
        EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0xDEADBEEF;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return code;
    }
};

TEST_F(KernelProcess, ChildReadsBackItsArgumentsAndModulePath) {
    struct Case {
        std::u16string arguments;  // after "echo C:\out.txt"
        std::vector<std::u16string> expected;
    } cases[] = {
        {u"plain", {u"plain"}},
        {u"\"RT-310 Series\"", {u"RT-310 Series"}},
        {u"\"a \\\"quoted\\\" word\" x", {u"a \"quoted\" word", u"x"}},
        {u"C:\\Temp\\file.tmp \"C:\\dir with space\\\\\" 12", {u"C:\\Temp\\file.tmp", u"C:\\dir with space\\", u"12"}},
        {u"\"\" \"Gr\xFC\xDF" u"e\"", {u"", u"Gr\xFC\xDF" u"e"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.arguments));
        std::u16string line = std::u16string(kQuotedChild) + u" echo C:\\out.txt " + c.arguments;
        PROCESS_INFORMATION info;
        ASSERT_TRUE(Start(line, info)) << GetLastError();
        EXPECT_NE(info.dwProcessId, 0u);
        ASSERT_EQ(Finish(info), 0u);
        std::u16string expected = std::u16string(u"module=") + kChild + u"\ncwd=C:\\\ncmdline=" + line + u"\n";
        for (auto& a : c.expected) expected += u"arg=" + a + u"\n";
        EXPECT_EQ(platform::ToUtf8(kernel_test::ReadText(machine, "C:\\out.txt")), platform::ToUtf8(expected));
    }
}

TEST_F(KernelProcess, ProgramFoundFromApplicationNameOrCommandLine) {
    machine.WriteFile("C:\\Work\\keep.txt", "");
    Install(machine, "kernel_child", "C:\\Tools\\child.exe");
    ASSERT_TRUE(platform::SetCurrentDirectoryPath(u"C:\\Tools"));
    struct Case {
        const char16_t* application;
        std::u16string line;
        const char* module;
    } cases[] = {
        // The application name is used as given; the line is only handed over.
        {kChild, u"anything echo C:\\Work\\out.txt", "C:\\Program Files\\Kernel Test\\child.exe"},
        // From the line: ".exe" is added to a name without extension ...
        {nullptr, u"C:\\Tools\\child echo C:\\Work\\out.txt", "C:\\Tools\\child.exe"},
        // ... and a name without folder is searched for (here in the current folder).
        {nullptr, u"child echo C:\\Work\\out.txt", "C:\\Tools\\child.exe"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.line));
        PROCESS_INFORMATION info;
        ASSERT_TRUE(Start(c.line, info, c.application, u"C:\\Work")) << GetLastError();
        ASSERT_EQ(Finish(info), 0u);
        auto text = platform::ToUtf8(kernel_test::ReadText(machine, "C:\\Work\\out.txt"));
        EXPECT_NE(text.find(std::string("module=") + c.module + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("cwd=C:\\Work\\\n"), std::string::npos) << text;  // with its closing backslash
    }
}

TEST_F(KernelProcess, UnquotedProgramPathWithBlanksTakesTheShortestPrefix) {
    // Windows tries "C:\Program.exe", "C:\Program Files\Kernel.exe", ... in turn; the
    // child then sees the blank-split words as its arguments.
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(u"C:\\Program Files\\Kernel Test\\child exit 5", info)) << GetLastError();
    EXPECT_EQ(Finish(info), 3u);  // its argument 1 is "Files\Kernel": an unknown request
}

TEST_F(KernelProcess, WindowsEntryGetsTheCommandTailAndShowState) {
    Install(machine, "kernel_winmain_child", "C:\\Tools\\Win Main.exe");
    struct Case {
        DWORD flags;
        WORD show;
        const char* expectedShow;
    } cases[] = {{0, SW_SHOWMINIMIZED, "10"}, {STARTF_USESHOWWINDOW, SW_SHOWMINIMIZED, "2"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.expectedShow);
        std::u16string line = u"\"C:\\Tools\\Win Main.exe\"   C:\\w.txt \"a b\"  c";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = c.flags;
        startup.wShowWindow = c.show;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
        EXPECT_EQ(Finish(info), 7u);
        EXPECT_EQ(machine.ReadFile("C:\\w.txt"), std::string("tail=C:\\w.txt \"a b\"  c\nshow=") + c.expectedShow +
                                                     "\ninstance=program\nprevious=null\n");
    }
}

TEST_F(KernelProcess, ProgramCopiedWithoutExecutePermissionStillStarts) {
    // Files written through the file functions carry no execute permission.
    machine.WriteFile("C:\\Copied\\child.exe", machine.ReadFile(kChildPath));
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(u"C:\\Copied\\child.exe exit 4", info)) << GetLastError();
    EXPECT_EQ(Finish(info), 4u);
}

TEST_F(KernelProcess, StartFailures) {
    machine.WriteFile("C:\\Program Files\\Kernel Test\\data.exe", "not a program");
    struct Case {
        const char16_t* line;
        const char16_t* directory;
        DWORD error;
    } cases[] = {
        {u"\"C:\\Program Files\\Kernel Test\\missing.exe\" a", nullptr, ERROR_FILE_NOT_FOUND},
        {u"\"C:\\..\\..\\bin\\sh\" -c true", nullptr, ERROR_FILE_NOT_FOUND},
        {u"\"C:\\Program Files\\Kernel Test\\data.exe\"", nullptr, ERROR_BAD_EXE_FORMAT},
        {kQuotedChild, u"C:\\NoSuchFolder", ERROR_DIRECTORY},
    };
    size_t handles = platform::OpenHandleCount();
    for (auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.line));
        PROCESS_INFORMATION info;
        SetLastError(0);
        EXPECT_FALSE(Start(c.line, info, nullptr, c.directory));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(info.hProcess, nullptr);
    }
    EXPECT_EQ(platform::OpenHandleCount(), handles);
}

// A program that carries no run path to the platform library runs in the machine: the
// process start gives it the platform library this process runs on. One the system's loader
// refuses does not start: the start fails, and the loader's reason is kept for the caller.
TEST_F(KernelProcess, ProgramsStartOnThisProcesssPlatformOrAreToldNotStarted) {
    Install(machine, "kernel_child_without_run_path", "C:\\Driver\\plain.exe");
    std::filesystem::copy_file(RT_UNLOADABLE_CHILD, machine.Host("C:\\Driver\\refused.exe"),
                               std::filesystem::copy_options::overwrite_existing);
    const struct {
        const char16_t* line;
        bool starts;
        const char* reason;  // kept for a program that did not start
    } cases[] = {
        {u"C:\\Driver\\plain.exe exit 7", true, ""},
        {u"C:\\Driver\\refused.exe", false,
         "libkernel_needed_library.so: cannot open shared object file: No such file or directory"},
    };
    const size_t handles = platform::OpenHandleCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.line));
        const uint64_t mark = platform::ProgramsNotStartedMark();
        PROCESS_INFORMATION info{reinterpret_cast<HANDLE>(0x5E), reinterpret_cast<HANDLE>(0x5E), 0x5E, 0x5E};
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::u16string line = c.line;
        SetLastError(0xDEADBEEF);
        const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                            &startup, &info);
        const DWORD error = GetLastError();
        const auto notStarted = platform::ProgramsNotStartedSince(mark);
        if (c.starts) {
            ASSERT_TRUE(started) << error;
            EXPECT_EQ(Finish(info), 7u);
            EXPECT_TRUE(notStarted.empty());
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        EXPECT_EQ(info.hProcess, reinterpret_cast<HANDLE>(0x5E));  // untouched
        ASSERT_EQ(notStarted.size(), 1u);
        EXPECT_EQ(notStarted[0].serial, mark + 1);
        EXPECT_EQ(notStarted[0].program, u"C:\\Driver\\refused.exe");
        EXPECT_EQ(notStarted[0].reason, c.reason);
    }
    EXPECT_EQ(platform::OpenHandleCount(), handles);
}

// Everything written to a pipe until its last writer closes it.
std::string DrainPipe(int fd) {
    std::string all;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
    return all;
}

// A child has only the standard streams it is given with STARTF_USESTDHANDLES; every other
// one is the null device, never the caller's own (a child holding the caller's output pipe
// would keep a reader of that pipe waiting for as long as it runs).
TEST_F(KernelProcess, ChildGetsOnlyTheStandardHandlesItIsGiven) {
    struct Case {
        const char* name;
        DWORD flags;
        BOOL inherit;
        int toFile;            // the stream given as a file of the machine: 1 output, 2 error, 0 none
        const char* streams;   // what the child found as its streams 0, 1, 2
        const char* fileText;  // what reached the file
    } cases[] = {
        {"no flags", 0, FALSE, 0, "null\nnull\nnull\n", ""},
        {"no flags, handles inherited", 0, TRUE, 0, "null\nnull\nnull\n", ""},
        {"flag without handles", STARTF_USESTDHANDLES, TRUE, 0, "null\nnull\nnull\n", ""},
        {"output to a file", STARTF_USESTDHANDLES, TRUE, 1, "null\nother\nnull\n", "out\n"},
        {"output to a file, not inherited", STARTF_USESTDHANDLES, FALSE, 1, "null\nnull\nnull\n", ""},
        {"error to a file", STARTF_USESTDHANDLES, TRUE, 2, "null\nnull\nother\n", "err\n"},
        {"error to a file, not inherited", STARTF_USESTDHANDLES, FALSE, 2, "null\nnull\nnull\n", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\stdout.txt", "");
        HANDLE file = CreateFileW(u"C:\\stdout.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        std::u16string line = std::u16string(kQuotedChild) + u" stdio C:\\streams.txt";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = c.flags;
        if (c.toFile == 1) startup.hStdOutput = file;
        if (c.toFile == 2) startup.hStdError = file;
        PROCESS_INFORMATION info{};
        // This process's own streams are pipes while the child starts.
        int in[2], out[2], err[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(err), 0);
        std::fflush(stdout);
        std::fflush(stderr);
        const int saved[3] = {::dup(STDIN_FILENO), ::dup(STDOUT_FILENO), ::dup(STDERR_FILENO)};
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, c.inherit, 0, nullptr, nullptr,
                                            &startup, &info);
        const DWORD error = GetLastError();
        for (int fd = 0; fd < 3; ++fd) {
            ::dup2(saved[fd], fd);
            ::close(saved[fd]);
        }
        for (int fd : {in[0], out[1], err[1]}) ::close(fd);
        ASSERT_TRUE(started) << error;
        EXPECT_EQ(Finish(info), 0u);
        CloseHandle(file);
        // No writer of this process's pipes is left: the child never had them.
        EXPECT_EQ(DrainPipe(out[0]), "");
        EXPECT_EQ(DrainPipe(err[0]), "");
        for (int fd : {in[1], out[0], err[0]}) ::close(fd);
        EXPECT_EQ(machine.ReadFile("C:\\streams.txt"), c.streams);
        EXPECT_EQ(machine.ReadFile("C:\\stdout.txt"), c.fileText);
    }
}

TEST_F(KernelProcess, ExitCodesAreCollectedWhole) {
    const DWORD codes[] = {0, 1, 255, 256, 70000, 0xC0000005u};
    for (DWORD code : codes) {
        SCOPED_TRACE(code);
        PROCESS_INFORMATION info;
        ASSERT_TRUE(Start(std::u16string(kQuotedChild) + u" exit " + platform::ToUtf16(std::to_string(code)), info));
        EXPECT_EQ(Finish(info), code);
    }
}

TEST_F(KernelProcess, RunningProcessIsStillActiveUntilTerminated) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Global\\Idle");
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, u"Global\\IdleMem");
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(std::u16string(kQuotedChild) + u" hold Global\\Idle Global\\IdleMem", info));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateProcess(info.hProcess, 42));
    EXPECT_EQ(WaitForSingleObject(info.hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Finish(info), 42u);
    CloseHandle(mapping);
    CloseHandle(mutex);
}

TEST_F(KernelProcess, ProcessesShareANamedMappingAndMutex) {
    const char16_t* mutexName = u"Global\\QELO_STATUS_MONITOR_RT310VEUSB001";
    const char16_t* memoryName = u"Global\\QELO_STATUS_MONITOR_MEM_RT310VEUSB001";
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 540, memoryName);
    auto* words = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(words, nullptr);
    constexpr int kChildren = 3, kRounds = 2000;
    PROCESS_INFORMATION children[kChildren];
    for (auto& child : children) {
        ASSERT_TRUE(Start(std::u16string(kQuotedChild) + u" add " + mutexName + u" " + memoryName + u" " +
                              platform::ToUtf16(std::to_string(kRounds)),
                          child));
    }
    for (int i = 0; i < kRounds; ++i) {  // this process adds too
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        LONG v = words[1];
        words[1] = v + 1;
        ReleaseMutex(mutex);
    }
    for (auto& child : children) EXPECT_EQ(Finish(child), 0u);
    EXPECT_EQ(words[1], (kChildren + 1) * kRounds);  // no increment lost
    UnmapViewOfFile(const_cast<LONG*>(words));
    CloseHandle(mapping);
    CloseHandle(mutex);
}

TEST_F(KernelProcess, KilledOwnerGivesTheNextWaiterAnAbandonedMutex) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Global\\Killed");
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, u"Global\\KilledMem");
    auto* words = static_cast<LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(std::u16string(kQuotedChild) + u" hold Global\\Killed Global\\KilledMem", info));
    // Until the child owns the mutex (it says so in the shared flag) or has ended.
    while (__atomic_load_n(&words[0], __ATOMIC_SEQ_CST) == 0) {
        ASSERT_EQ(WaitForSingleObject(info.hProcess, 1), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child ended early";
    }
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(TerminateProcess(info.hProcess, 9));
    EXPECT_EQ(Finish(info), 9u);
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_TRUE(ReleaseMutex(mutex));  // owned, and consistent again
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    UnmapViewOfFile(words);
    CloseHandle(mapping);
    CloseHandle(mutex);
    // The dead child's reference does not keep the object alive.
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\Killed"), nullptr);
}

// The shared memory blocks of this machine's named objects, by their names in /dev/shm.
std::vector<std::string> SharedBlocksOf(const testing_support::TempMachine& machine) {
    const std::string prefix = "rt310." + platform::MachineTagOf(machine.root()) + ".";
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    return names;
}

// A process that ends with named objects still open gives them up, as the system closes an
// ending process's handles: with no other holder, nothing of them is left.
TEST_F(KernelProcess, EndingWithObjectsOpenLeavesNothingBehind) {
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(std::u16string(kQuotedChild) + u" keep Global\\Kept Global\\KeptMem", info));
    EXPECT_EQ(Finish(info), 0u);
    EXPECT_EQ(SharedBlocksOf(machine), std::vector<std::string>{});
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\Kept"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A process killed outright cannot give up what it holds; removing the machine's objects
// leaves nothing of them.
TEST_F(KernelProcess, KilledHolderLeavesItsObjectsUntilTheMachineRemovesThem) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Global\\Orphan");
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, u"Global\\OrphanMem");
    auto* words = static_cast<LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(words, nullptr);
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(std::u16string(kQuotedChild) + u" hold Global\\Orphan Global\\OrphanMem", info));
    while (__atomic_load_n(&words[0], __ATOMIC_SEQ_CST) == 0) {
        ASSERT_EQ(WaitForSingleObject(info.hProcess, 1), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child ended early";
    }
    UnmapViewOfFile(words);
    CloseHandle(mapping);
    CloseHandle(mutex);
    EXPECT_EQ(SharedBlocksOf(machine).size(), 2u);  // the child still holds both
    ASSERT_TRUE(TerminateProcess(info.hProcess, 9));
    EXPECT_EQ(Finish(info), 9u);
    EXPECT_EQ(SharedBlocksOf(machine).size(), 2u);  // nobody closed them
    platform::RemoveMachineObjects(machine.root());
    EXPECT_EQ(SharedBlocksOf(machine), std::vector<std::string>{});
}

TEST_F(KernelProcess, ChildRunsAsTheTokensUser) {
    struct Case {
        const char* processUser;    // PRINTHOST_USER of this process
        const char16_t* tokenUser;  // the token's account
        DWORD error;                // 0: started
    } cases[] = {
        {"Administrator", u"Guest", 0},
        {"SYSTEM", u"Administrator", 0},
        {"Guest", u"Guest", 0},
        {"Guest", u"Administrator", ERROR_PRIVILEGE_NOT_HELD},  // not an administrator
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.processUser) + " -> " + platform::ToUtf8(c.tokenUser));
        ::setenv("PRINTHOST_USER", c.processUser, 1);
        HANDLE token = platform::TokenForAccount(c.tokenUser, TokenPrimary);
        ASSERT_NE(token, nullptr);
        std::u16string line = std::u16string(kQuotedChild) + u" whoami C:\\who.txt";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        SetLastError(0);
        BOOL ok = CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                       &startup, &info);
        CloseHandle(token);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_TRUE(ok) << GetLastError();
        HANDLE childToken = nullptr;
        ASSERT_TRUE(OpenProcessToken(info.hProcess, TOKEN_QUERY, &childToken));
        platform::Account account;
        EXPECT_TRUE(platform::TokenAccount(childToken, account));
        EXPECT_EQ(account.name, c.tokenUser);
        CloseHandle(childToken);
        EXPECT_EQ(Finish(info), 0u);
        EXPECT_EQ(kernel_test::ReadText(machine, "C:\\who.txt"), c.tokenUser);
    }
    ::unsetenv("PRINTHOST_USER");
}

TEST_F(KernelProcess, ImpersonationTokenCannotStartAProcess) {
    HANDLE process = nullptr, impersonation = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process));
    ASSERT_TRUE(DuplicateTokenEx(process, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation,
                                 &impersonation));
    std::u16string line = std::u16string(kQuotedChild) + u" exit 0";
    STARTUPINFOW startup{};
    PROCESS_INFORMATION info{};
    SetLastError(0);
    EXPECT_FALSE(CreateProcessAsUserW(impersonation, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_TOKEN_TYPE));
    CloseHandle(impersonation);
    CloseHandle(process);
}

}  // namespace

namespace {

// Clock ticks since boot at which process `pid` started (field 22 of /proc/PID/stat).
uint64_t StartTick(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return std::strtoull(field.c_str(), nullptr, 10);
}

// Clock ticks since boot now.
uint64_t NowTick() {
    std::ifstream in("/proc/uptime");
    double seconds = 0;
    in >> seconds;
    return static_cast<uint64_t>(seconds * static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

class KernelForkedProcess : public testing_support::MachineTest {};

// A child forked after this process met named objects is a process of its own: what it holds
// is its own holding, which other processes keep while the child runs, and they find the
// objects it created by name.
TEST_F(KernelForkedProcess, ObjectsOfAChildForkedLaterStayWhileTheChildHoldsThem) {
    HANDLE before = CreateMutexW(nullptr, FALSE, u"Global\\BeforeTheFork");  // this process meets its objects first
    ASSERT_NE(before, nullptr);
    // A child starting in this process's first clock tick would share its start time, which
    // hides which of the two a holding names: wait for a later tick (a second at most).
    const uint64_t started = StartTick(::getpid());
    for (int i = 0; i < 1000 && NowTick() <= started + 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(NowTick(), started + 1);
    struct Case {
        const char* name;
        bool mapping;
    };
    const Case cases[] = {{"mutex", false}, {"file mapping", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string name = kernel_test::UniqueName(u"Global\\MadeByTheChild");
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(done[1]);
            HANDLE made = c.mapping ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str())
                                    : CreateMutexW(nullptr, FALSE, name.c_str());
            char byte = 1;
            if (!made || write(ready[1], &byte, 1) != 1) _exit(1);
            while (read(done[0], &byte, 1) > 0) {
            }
            CloseHandle(made);
            _exit(0);
        }
        close(ready[1]);
        close(done[0]);
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        SetLastError(0);
        HANDLE opened = c.mapping ? OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str())
                                  : OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str());
        EXPECT_NE(opened, nullptr) << GetLastError();
        if (opened) CloseHandle(opened);
        close(done[1]);  // the child closes its handle and ends
        close(ready[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CloseHandle(before);
}

}  // namespace
