// The status monitor's end: it follows a job from the spooler's queue to the printer's port
// and onto the device, and ends once the job is done; a job that waits at the port while the
// printer cannot take it keeps it polling; a message nobody answers does not keep it once no
// job is left; and a printhost print whose output is a pipe returns when its job is done,
// as the monitor it started holds none of its standard streams.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace monitor_test {
namespace {

// A generous bound for the program's correct end; not a measure of its speed.
constexpr DWORD kEndMs = 60000;

class MonitorEndTest : public MonitorTest {
protected:
    std::vector<std::string> PrintArgs(int pages) {
        std::vector<std::string> args{"print"};
        for (int i = 1; i <= pages; ++i) args.push_back(Picture("page" + std::to_string(i) + ".png", 120).string());
        return args;
    }
    size_t PortJobs() {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(machine.Host("C:\\Ports\\USB001"), ec))
            n += e.path().extension() == ".prn";
        return n;
    }
    // A job the spooler delivers to the port at once (its bytes are no printer job: the
    // printer rejects it once it takes it).
    void DeliverJob() {
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, nullptr));
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Delivered"), nullptr, const_cast<LPWSTR>(u"RAW")};
        ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
        char bytes[] = "not a printer job";
        DWORD written = 0;
        EXPECT_TRUE(WritePrinter(printer, bytes, sizeof bytes, &written));
        EXPECT_TRUE(EndDocPrinter(printer));
        ClosePrinter(printer);
    }
    // Whether the monitor showed the cooling printer's message (large or small).
    bool CoolingShown() {
        for (const auto& l : LogLines())
            if (l.rfind("dialog 510", 0) == 0 && l.find(" 272 ") != std::string::npos) return true;
        return false;
    }
    // Waits on the monitor's process handle; its exit code, or STILL_ACTIVE.
    DWORD WaitForEnd(size_t which = 0) {
        EXPECT_EQ(WaitForSingleObject(processes[which].hProcess, kEndMs), WAIT_OBJECT_0) << Log();
        DWORD code = 0xDEADBEEF;
        EXPECT_TRUE(GetExitCodeProcess(processes[which].hProcess, &code));
        return code;
    }
};

// A real print: the monitor sees the job in the queue, at the port and on the device, and
// its process ends by itself once the sheets are out.
TEST_F(MonitorEndTest, EndsOnceThePrintedJobIsDone) {
    StartPeer();
    ASSERT_EQ(Command({"fault", "cooling", "1"}).rfind("ok", 0), 0u);  // the job waits a while on the device
    StartJob();  // a job in the queue while the monitor starts
    StartForPrinter();  // nobody answers: the message closes itself once the printer goes on
    ASSERT_TRUE(Eventually([&] { return LogHas("command start") || !Running(); })) << Log();
    // The monitor the print's document start runs ends at once: this one holds the printer.
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start(PrintArgs(2), scratch));
    ASSERT_EQ(print.Wait(), 0) << print.Out() << print.Err();
    EndJob();  // from here on only the print's job is left
    EXPECT_TRUE(Running()) << Log();
    ASSERT_TRUE(Eventually([&] { return CoolingShown(); })) << Log();
    Command({"clear"});
    EXPECT_EQ(WaitForEnd(), 0u) << Log();
    EXPECT_EQ(TraySheets(), 2u);
    EXPECT_EQ(PortJobs(), 0u);
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_TRUE(ManagerFree());
    EXPECT_FALSE(LogHas("failure")) << Log();
}

// The printer cannot take a job while a fault holds it: the job waits at the port (and in
// the spooler's queue, as a port holds a job back), and the monitor keeps watching it. Once the printer took it and is done
// with it (here: rejected it), the monitor ends.
TEST_F(MonitorEndTest, JobWaitingAtThePortKeepsItPolling) {
    StartPeer();
    WriteSettings(MessageSettings{0, 0, 0, 1, 0});  // no message shown: nobody needs to answer
    ASSERT_EQ(Command({"fault", "door-open"}).rfind("ok", 0), 0u);
    StartJob();  // a job in the queue while the monitor starts
    StartForPrinter();
    ASSERT_TRUE(Eventually([&] { return LogHas("command start") || !Running(); })) << Log();
    DeliverJob();
    EndJob();  // only the job at the port is left
    ASSERT_EQ(QueuedJobs(), 1u) << "the queue keeps the job while its data wait at the port";
    ASSERT_EQ(PortJobs(), 1u);
    const int before = CountLines("command start");
    ASSERT_TRUE(Eventually([&] { return CountLines("command start") >= before + 3 || !Running(); })) << Log();
    EXPECT_TRUE(Running()) << Log();
    EXPECT_EQ(PortJobs(), 1u);
    Command({"clear"});
    EXPECT_EQ(WaitForEnd(), 0u) << Log();
    EXPECT_EQ(PortJobs(), 0u);
    EXPECT_TRUE(ManagerFree());
}

// A fault message nobody answers does not keep the monitor once no job is left: the job
// goes (here the queue's job is abandoned, and the printer is stopped, so the fault stays)
// and the message closes itself at its next look at the printer.
TEST_F(MonitorEndTest, UnansweredMessageEndsWithTheJob) {
    struct Case {
        const char* name;
        const char* fault;
        UINT dialog;
    } cases[] = {{"retry message", "door-open", 5101}, {"cancel message", "motor-error", 5103}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartPeer();
        StartJob();
        const size_t which = StartForPrinter();
        ASSERT_TRUE(Eventually([&] { return LogHas("command start") || !Running(which); })) << Log();
        ASSERT_EQ(Command({"fault", c.fault}).rfind("ok", 0), 0u);
        ASSERT_TRUE(Eventually([&] { return LogHas("dialog " + std::to_string(c.dialog)); })) << Log();
        StopPeer(*peers.back());
        EndJob();
        EXPECT_EQ(WaitForEnd(which), 0u) << Log();
        peers.clear();
        fs::remove(logFile);
    }
}

// The machine's driver files go while the monitor watches a job (the package removed, or
// the machine itself): nothing is left to watch, and the monitor ends.
TEST_F(MonitorEndTest, EndsWhenTheDriversFilesAreGone) {
    StartPeer();
    StartJob();
    StartForPrinter();
    ASSERT_TRUE(Eventually([&] { return CountLines("command start") >= 2 || !Running(); })) << Log();
    ASSERT_TRUE(Running()) << Log();
    const fs::path drivers = machine.Host("C:\\Windows\\System32\\spool\\drivers");
    fs::path away = drivers;
    away += ".gone";
    fs::rename(drivers, away);
    const DWORD code = WaitForEnd();
    fs::rename(away, drivers);
    EXPECT_EQ(code, 0u) << Log();
    EXPECT_EQ(QueuedJobs(), 1u);  // the job it no longer watched
}

// printhost print with its output into a pipe: the pipe ends (no writer is left) once the
// print is done, though the status monitor its document start ran still watches the job.
TEST_F(MonitorEndTest, PrintWithAPipeForOutputReturnsWhenTheJobIsDone) {
    StartPeer();
    ASSERT_EQ(Command({"fault", "cooling", "1"}).rfind("ok", 0), 0u);  // holds the job on the device
    std::vector<std::string> all{(testing_support::BuildBinDir() / "printhost").string()};
    for (auto& a : PrintArgs(1)) all.push_back(a);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = printhost_test::ProgramEnvironment(scratch);
    env.push_back("PRINTHOST_MONITOR_LOG=" + logFile.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Read to the pipe's end, as `printhost print | tail` does.
    std::string text;
    bool ended = false;
    for (DWORD waited = 0; waited < kEndMs && !ended; waited += 100) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) ended = true;
        else text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(ended) << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // The printer holds the job, so the print says so rather than "printed".
    EXPECT_NE(text.find("sent to the printer"), std::string::npos) << text;
    EXPECT_NE(text.find("held by the printer: cooling down"), std::string::npos) << text;
    EXPECT_EQ(text.find("printed 1 page"), std::string::npos) << text;
    // The monitor ran for the job (it may still be starting when the print returns), and
    // ends by itself once the job is done.
    EXPECT_TRUE(Eventually([&] { return LogHas("command start"); })) << Log();
    ASSERT_TRUE(Eventually([&] { return CoolingShown(); })) << Log();
    Command({"clear"});
    EXPECT_TRUE(Eventually([&] { return printhost_test::MonitorsRunning(machine.root()) == 0; })) << Log();
    EXPECT_EQ(TraySheets(), 1u);
    EXPECT_TRUE(ManagerFree());
}

// A fault set before the printer took the job holds it at the port. Cancel in the fault's
// message (the retry message's Cancel, or a cancel message) takes the job away: from the
// queue and from the port, with nothing left of it, and the monitor then ends as the job is
// gone, having shown the message once.
struct HeldCase {
    const char* name;
    const char* fault;
    UINT dialog;
    int answer;
};

class MonitorHeldJobTest : public MonitorEndTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(MonitorHeldJobTest, CancelTakesTheHeldJobAway) {
    const HeldCase& c = GetParam();
    StartPeer();
    ASSERT_EQ(Command({"fault", c.fault}).rfind("ok", 0), 0u);
    DeliverJob();
    ASSERT_EQ(PortJobs(), 1u);
    StartForPrinter(std::to_string(c.dialog) + ":" + std::to_string(c.answer));
    EXPECT_EQ(WaitForEnd(), 0u) << Log();
    EXPECT_EQ(CountLines("dialog " + std::to_string(c.dialog)), 1) << Log();
    EXPECT_EQ(PortJobs(), 0u);
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_TRUE(ManagerFree());
    // The fault stays: clearing it prints nothing, as nothing was left to print.
    Command({"clear"});
    EXPECT_EQ(TraySheets(), 0u);
    EXPECT_FALSE(LogHas("failure")) << Log();
}

INSTANTIATE_TEST_SUITE_P(Faults, MonitorHeldJobTest,
                         testing::Values(HeldCase{"Jam", "jam", 5101, IDCANCEL},
                                         HeldCase{"DoorOpen", "door-open", 5101, IDCANCEL},
                                         HeldCase{"Offline", "offline", 5101, IDCANCEL},
                                         HeldCase{"PaperEnd", "paper-end", 5101, IDCANCEL},
                                         HeldCase{"RibbonEnd", "ribbon-end", 5101, IDCANCEL},
                                         HeldCase{"MotorError", "motor-error", 5103, IDOK}),
                         [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace monitor_test
