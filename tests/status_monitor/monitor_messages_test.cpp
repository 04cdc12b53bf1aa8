// The status monitor's messages for the printer's faults: the large or small dialog and text
// of each fault code, its retry rule, Retry and Cancel through the scripted user with the
// spooler and the printer afterwards, and a retry dialog that closes itself when the fault
// clears.
#include "monitor_fixture.h"

namespace monitor_test {
namespace {

struct FaultCase {
    const char* name;
    const char* fault;  // as the peer's fault command names it
    DWORD status;
    LONG mode;         // message settings: 0 large, 1 small
    UINT dialog;       // the template shown
    UINT textId;       // the resource library's text shown
    int press;         // the button the user clicks
};

class MonitorFaultTest : public MonitorTest, public testing::WithParamInterface<FaultCase> {};

// Each fault shows its own dialog with its own text; a retryable one asks Retry or Cancel,
// the others tell that the job is cancelled.
TEST_P(MonitorFaultTest, ShowsItsDialogAndText) {
    const FaultCase& c = GetParam();
    StartPeer();
    WriteSettings(MessageSettings{c.mode, 0, 0, 0, 0});
    StartJob();
    const std::string answer = std::to_string(c.dialog) + ":" + std::to_string(c.press);
    StartForPrinter(answer);
    ASSERT_TRUE(Eventually([&] { return LogHas("command start"); })) << Log();
    ASSERT_EQ(Command({"fault", c.fault}).rfind("ok", 0), 0u);
    ASSERT_TRUE(Eventually([&] { return LogHas("result " + std::to_string(c.dialog)); })) << Log();
    const std::string shown = "dialog " + std::to_string(c.dialog) + " " + std::to_string(c.status) + " ";
    std::string line;
    for (const auto& l : LogLines())
        if (l.rfind(shown, 0) == 0 && line.empty()) line = l;
    ASSERT_FALSE(line.empty()) << Log();
    EXPECT_NE(line.find("|" + ResourceString(c.textId)), std::string::npos) << line;
    EXPECT_NE(line.find(" RT-310 Series|"), std::string::npos) << line;  // the caption
    EXPECT_EQ(line.find(" 0x"), std::string::npos) << "a zero-sized window: " << line;
    EXPECT_EQ(line.find("x0 "), std::string::npos) << "a zero-sized window: " << line;
    Command({"clear"});
    EndJob();
    EXPECT_EQ(ExitCode(), 0u) << Log();
    EXPECT_FALSE(LogHas("failure")) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MonitorFaultTest,
    testing::Values(FaultCase{"DoorOpenLarge", "door-open", 263, 0, 5101, 5207, IDRETRY},
                    FaultCase{"DoorOpenSmall", "door-open", 263, 1, 5102, 5308, IDOK},
                    FaultCase{"NoPaperLarge", "no-paper", 266, 0, 5101, 5210, IDRETRY},
                    FaultCase{"PaperEndSmall", "paper-end", 267, 1, 5102, 5312, IDOK},
                    FaultCase{"JamLarge", "jam", 258, 0, 5101, 5201, IDRETRY},
                    FaultCase{"CoolingSmall", "cooling", 272, 1, 5102, 5317, IDOK},
                    FaultCase{"MotorErrorLarge", "motor-error", 259, 0, 5103, 5203, IDOK},
                    FaultCase{"MotorErrorSmall", "motor-error", 259, 1, 5104, 5304, IDOK},
                    FaultCase{"OfflineLarge", "offline", 256, 0, 5101, 5217, IDRETRY},
                    FaultCase{"RibbonEndSmall", "ribbon-end", 260, 1, 5102, 5305, IDOK},
                    FaultCase{"JamSmall", "jam", 258, 1, 5102, 5302, IDOK}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Retry leaves the job alone: it is still queued and the monitor goes on watching.
TEST_F(MonitorTest, RetryLeavesTheJobQueued) {
    StartPeer();
    StartJob();
    StartForPrinter("5101:4");
    ASSERT_TRUE(Eventually([&] { return LogHas("command start"); })) << Log();
    Command({"fault", "offline"});
    ASSERT_TRUE(Eventually([&] { return LogHas("result 5101 4"); })) << Log();
    Command({"clear"});
    const int before = CountLines("command start");
    ASSERT_TRUE(Eventually([&] { return CountLines("command start") > before + 1; })) << Log();
    EXPECT_TRUE(Running()) << Log();
    EXPECT_EQ(QueuedJobs(), 1u);
    EndJob();
    EXPECT_EQ(ExitCode(), 0u) << Log();
}

// Cancel on the offline printer's message asks the peer to cancel the queued job: its writer
// learns so at its next write and the job goes; the monitor then ends by itself, as no job
// remains.
TEST_F(MonitorTest, CancelDropsTheQueuedJobAndEnds) {
    StartPeer();
    StartJob();
    StartForPrinter("5101:2");
    ASSERT_TRUE(Eventually([&] { return LogHas("command start"); })) << Log();
    Command({"fault", "offline"});
    ASSERT_TRUE(Eventually([&] { return LogHas("result 5101 2"); })) << Log();
    BYTE data[4] = {};
    DWORD written = 0;
    EXPECT_TRUE(Eventually([&] {
        SetLastError(0xDEAD);
        return !WritePrinter(queue, data, sizeof data, &written) && GetLastError() == ERROR_PRINT_CANCELLED;
    })) << peer_test::Slurp(peer::ReadState(id.peerFolder)["log"]);
    Command({"clear"});
    ClosePrinter(queue);
    queue = nullptr;
    EXPECT_EQ(ExitCode(), 0u) << Log();
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_TRUE(ManagerFree());
}

// Nobody answers: the retry dialog reads the status again and closes itself, as a retry,
// once the fault is cleared; the job is not cancelled.
TEST_F(MonitorTest, RetryDialogClosesItselfWhenTheFaultClears) {
    StartPeer();
    StartJob();
    StartForPrinter();  // no scripted answers: the dialog waits for a user
    ASSERT_TRUE(Eventually([&] { return LogHas("command start"); })) << Log();
    Command({"fault", "door-open"});
    ASSERT_TRUE(Eventually([&] { return LogHas("dialog 5101 263"); })) << Log();
    Command({"clear"});
    ASSERT_TRUE(Eventually([&] { return LogHas("result 5101 4"); })) << Log();
    EXPECT_TRUE(Running());
    EXPECT_EQ(QueuedJobs(), 1u);
    EndJob();
    EXPECT_EQ(ExitCode(), 0u) << Log();
}

// The user chose to see no message for the code: a retryable fault shows nothing and
// leaves the job alone, poll after poll.
TEST_F(MonitorTest, HiddenRetryableFaultShowsNothing) {
    StartPeer();
    WriteSettings(MessageSettings{0, 0, 0, 1, 0});  // selected codes only, none selected
    StartJob();
    StartForPrinter();  // an unanswered dialog would stay open and stop the polling
    ASSERT_TRUE(Eventually([&] { return LogHas("command start"); })) << Log();
    Command({"fault", "door-open"});
    ASSERT_TRUE(Eventually([&] { return Status() == 263; }));
    const int before = CountLines("command start");
    ASSERT_TRUE(Eventually([&] { return CountLines("command start") >= before + 3; })) << Log();
    EXPECT_FALSE(LogHas("dialog")) << Log();
    EXPECT_EQ(QueuedJobs(), 1u);
    Command({"clear"});
    EndJob();
    EXPECT_EQ(ExitCode(), 0u) << Log();
}

}  // namespace
}  // namespace monitor_test
