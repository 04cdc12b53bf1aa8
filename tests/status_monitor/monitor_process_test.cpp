// The status monitor's life as a process: the command lines it refuses, polling on its timer
// while the printer has a job, its end when the last job ends, one monitor per printer, and
// the debug view's manual polling buttons.
#include "monitor_fixture.h"

namespace monitor_test {
namespace {

struct StartCase {
    const char* name;
    std::u16string commandLine;
};

class MonitorStartTest : public MonitorTest, public testing::WithParamInterface<StartCase> {};

// A command line that names no printer ends the program with an error code, at once and
// without a window; the printer's status manager stays free.
TEST_P(MonitorStartTest, EndsWithAnErrorCode) {
    StartPeer();
    StartJob();
    StartMonitor(GetParam().commandLine);
    EXPECT_EQ(ExitCode(), 1u) << Log();
    EXPECT_FALSE(LogHas("command start")) << Log();
    EXPECT_TRUE(ManagerFree());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, MonitorStartTest,
                         testing::Values(StartCase{"Unquoted", u"RT-310 Series"},
                                         StartCase{"NotAPrinter", u"\"No Such Printer\""},
                                         StartCase{"Empty", u""},
                                         StartCase{"ProgramPathFirst", u"\"C:\\RT310VEsm.exe\" \"RT-310 Series\""}),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, WithoutThePeerEndsWithAnErrorCode) {
    StartJob();
    StartForPrinter();
    EXPECT_EQ(ExitCode(), 1u) << Log();
}

TEST_F(MonitorTest, WithoutAJobEndsAtOnce) {
    StartPeer();
    StartForPrinter();
    EXPECT_EQ(ExitCode(), 0u) << Log();
    EXPECT_EQ(CountLines("command start"), 1) << Log();
    EXPECT_TRUE(ManagerFree());
}

TEST_F(MonitorTest, PollsOnItsTimerUntilTheLastJobEnds) {
    StartPeer();
    StartJob();
    StartForPrinter();
    // Each timer tick is one check; three of them show the timer re-armed after each check.
    ASSERT_TRUE(Eventually([&] { return CountLines("command start") >= 3 || !Running(); })) << Log();
    EXPECT_TRUE(Running()) << Log();
    EXPECT_FALSE(ManagerFree());  // the monitor holds the printer's status manager
    EndJob();
    EXPECT_EQ(ExitCode(), 0u) << Log();
    EXPECT_TRUE(ManagerFree());
    EXPECT_FALSE(LogHas("dialog")) << Log();
}

TEST_F(MonitorTest, SecondStartForTheSamePrinterEndsAtOnce) {
    StartPeer();
    StartJob();
    StartForPrinter();
    ASSERT_TRUE(Eventually([&] { return LogHas("command start"); })) << Log();
    StartForPrinter();
    EXPECT_EQ(ExitCode(1), 1u);
    EXPECT_TRUE(Running(0));
    EndJob();
    EXPECT_EQ(ExitCode(0), 0u) << Log();
}

// The debug view: the buttons stop polling, read the status and the device id, and start
// polling again; when the job is gone the user is asked before the program ends.
TEST_F(MonitorTest, DebugViewsManualPollingButtons) {
    StartPeer();
    SetDebug(1);
    StartJob();
    StartForPrinter("main:6008 main:6010 main:6020 main:6006 box:6");
    ASSERT_TRUE(Eventually([&] { return CountLines("command start") >= 2 || !Running(); })) << Log();
    // The idle printer's code, written into the status field, and the device id's fields.
    bool statusShown = false, deviceIdLines = false;
    for (const auto& l : LogLines()) {
        if (l.rfind("status ", 0) == 0 && l.size() > 7) statusShown = statusShown || std::stoi(l.substr(7)) < 256;
        deviceIdLines = deviceIdLines || (l.rfind("deviceid ", 0) == 0 && l.find("MDL:") != std::string::npos &&
                                          l.find(";") == std::string::npos && l.find("|") != std::string::npos);
    }
    EXPECT_TRUE(statusShown) << Log();
    EXPECT_TRUE(deviceIdLines) << Log();
    EndJob();
    EXPECT_EQ(ExitCode(), 0u) << Log();
    EXPECT_TRUE(LogHas("box 6")) << Log();
    EXPECT_FALSE(LogHas("failure")) << Log();
}

TEST_F(MonitorTest, DebugViewAnsweredNoKeepsRunningUntilQuit) {
    StartPeer();
    SetDebug(2);
    StartForPrinter("box:7 main:6010 main:1");
    EXPECT_EQ(ExitCode(), 0u) << Log();
    EXPECT_TRUE(LogHas("box 7")) << Log();
    EXPECT_EQ(CountLines("status "), 1) << Log();
    EXPECT_EQ(CountLines("status"), 1) << Log();
    for (const auto& l : LogLines())
        if (l.rfind("status", 0) == 0) {
            EXPECT_EQ(l, "status ") << "only debug 1 fills the status field";
        }
    EXPECT_TRUE(ManagerFree());
}

}  // namespace
}  // namespace monitor_test
