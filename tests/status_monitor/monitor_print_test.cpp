// The status monitor started by a real print: printhost prints a picture on the installed
// printer with status messages on, the interface library's document start runs
// RT310VEsm.exe with the quoted printer name, the simulated printer jams at a chosen sheet,
// and the monitor's message (answered by its scripted user, or left for the fault to clear)
// decides whether the job finishes or is cancelled in the spooler and at the printer. The
// monitor ends by itself once no job remains.
#include <filesystem>
#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace monitor_test {
namespace {

struct PrintCase {
    const char* name;
    const char* answers;   // the monitor's scripted user; "" leaves the message to the fault's end
    bool clearWhileAsked;  // the person clears the jam while the message is up
    int printExit;         // printhost print's exit code: 1 once the job was cancelled at the printer
    bool sheetsPrinted;    // the job's sheets reached the tray
};

class MonitorPrintTest : public MonitorTest, public testing::WithParamInterface<PrintCase> {};

TEST_P(MonitorPrintTest, JamAtASheetIsShownAndAnswered) {
    const PrintCase& c = GetParam();
    StartPeer();
    ASSERT_EQ(Command({"fault", "jam", "2"}).rfind("ok", 0), 0u);
    std::vector<std::string> args{"print"};
    for (const char* name : {"one.png", "two.png", "three.png"}) args.push_back(Picture(name).string());
    printhost_test::BackgroundPrinthost print;
    std::vector<std::string> env{"PRINTHOST_MONITOR_LOG=" + logFile.string()};
    if (*c.answers) env.push_back(std::string("PRINTHOST_MONITOR_ANSWERS=") + c.answers);
    ASSERT_TRUE(print.Start(args, scratch, env));
    // The document start ran the monitor for the printer: it polls, and shows the jam.
    ASSERT_TRUE(Eventually([&] { return LogHas("dialog 5101 258 "); })) << Log() << print.Err();
    EXPECT_TRUE(LogHas("command start")) << Log();
    if (c.clearWhileAsked) {
        EXPECT_EQ(printhost_test::MonitorsRunning(machine.root()), 1);  // the message waits in it
        Command({"clear"});
    }
    const int code = print.Wait();
    EXPECT_EQ(code, c.printExit) << print.Out() << print.Err();
    if (!c.clearWhileAsked) Command({"clear"});
    if (c.sheetsPrinted) {
        EXPECT_TRUE(Eventually([&] { return TraySheets() == 3; })) << TraySheets();
    }
    // No job remains, so the monitor ended and let the printer's status manager go.
    EXPECT_TRUE(Eventually([&] { return QueuedJobs() == 0 && printhost_test::MonitorsRunning(machine.root()) == 0; }))
        << Log() << QueuedJobs();
    EXPECT_TRUE(ManagerFree());
    EXPECT_FALSE(LogHas("failure")) << Log();
    if (c.sheetsPrinted) {
        EXPECT_TRUE(Eventually([&] { return TraySheets() == 3; })) << TraySheets();
        EXPECT_TRUE(LogHas("result 5101 4")) << Log();
    } else {
        EXPECT_TRUE(LogHas("result 5101 2")) << Log();
        EXPECT_LT(TraySheets(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MonitorPrintTest,
    testing::Values(PrintCase{"RetryOnceCleared", "", true, 0, true},
                    PrintCase{"Cancel", "5101:2", false, 1, false}),
    [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace monitor_test
