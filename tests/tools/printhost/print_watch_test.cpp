// printhost print --watch with the simulated printer running: the printer's status shown as
// it changes, a jam at a chosen sheet asked about on the terminal, Retry (the jam cleared
// afterwards) letting the job finish and Cancel cancelling it in the spooler and at the
// printer. The watching printhost holds the printer's status manager, so the status monitor
// the document start runs ends at once: nothing is left running.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "peer/control.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRetryQuestion = "Retry or Cancel? [r/c] ";

using printhost_test::Eventually;

class PrintWatchTest : public printhost_test::InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        if (HasFatalFailure()) return;
        auto start = Ph({"peer", "start"});
        ASSERT_EQ(start.code, 0) << start.out << start.err;
        peerStarted = true;
    }
    void TearDown() override {
        if (peerStarted) Ph({"peer", "stop"});
    }
    size_t TraySheets() { return printhost_test::TraySheets(machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Tray")); }
    // printhost print --watch of three pictures, a sheet each.
    std::vector<std::string> ThreePagePrint() {
        std::vector<std::string> args{"print", "--watch"};
        for (const char* name : {"one.png", "two.png", "three.png"}) args.push_back(Picture(name, 400, 300).string());
        return args;
    }
    std::string QueueListing() { return Ph({"jobs"}).out; }
    bool peerStarted = false;
};

struct WatchCase {
    const char* name;
    std::string answers;    // typed at the question; the jam is cleared after the answer
    int exitCode;
    const char* lastLine;   // what the watch ends with
    size_t sheets;          // sheets in the tray afterwards
};

class PrintWatchAnswerTest : public PrintWatchTest, public testing::WithParamInterface<WatchCase> {};

TEST_P(PrintWatchAnswerTest, JamIsAskedAndAnswered) {
    const WatchCase& c = GetParam();
    auto fault = Ph({"peer", "fault", "jam", "--at-sheet", "2"});
    ASSERT_EQ(fault.code, 0) << fault.err;
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start(ThreePagePrint(), files));
    ASSERT_TRUE(Eventually([&] { return print.Out().find(kRetryQuestion) != std::string::npos; }))
        << print.Out() << print.Err();
    ASSERT_TRUE(print.Answer(c.answers));
    ASSERT_TRUE(Eventually([&] {
        const std::string out = print.Out();
        return out.find("waiting for the printer to go on") != std::string::npos ||
               out.find("cancelling the job") != std::string::npos;
    })) << print.Out();
    auto clear = Ph({"peer", "clear"});
    EXPECT_EQ(clear.code, 0) << clear.err;
    print.CloseInput();
    EXPECT_EQ(print.Wait(), c.exitCode) << print.Out() << print.Err();
    const std::string out = print.Out();
    // The jam's own text, as the monitor's message shows it, before the question.
    const size_t question = out.find(kRetryQuestion);
    const size_t jamLine = out.rfind("printer: ", question);
    ASSERT_NE(jamLine, std::string::npos) << out;
    EXPECT_GT(question - jamLine, std::string("printer: \n  ").size()) << "an empty message: " << out;
    EXPECT_EQ(out.find(kRetryQuestion, question + 1), std::string::npos) << "asked twice: " << out;
    EXPECT_NE((out + print.Err()).find(c.lastLine), std::string::npos) << out << print.Err();
    EXPECT_TRUE(Eventually([&] { return printhost_test::MonitorsRunning(machine.root()) == 0; }));
    EXPECT_TRUE(Eventually([&] { return TraySheets() == c.sheets; })) << TraySheets();
    EXPECT_EQ(QueueListing().find("RT-310 Series-"), std::string::npos) << QueueListing();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PrintWatchAnswerTest,
    testing::Values(WatchCase{"Retry", "r\n", 0, "the job is done\n", 3},
                    WatchCase{"RetryAfterAWrongWord", "later\nretry\n", 0, "the job is done\n", 3},
                    WatchCase{"Cancel", "c\n", 1, "printhost print: the job was cancelled", 1}),
    [](const testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

// Nobody is left to answer (a script, CI: standard input ends): that answers Cancel, and
// says so, rather than waiting for ever.
TEST_F(PrintWatchTest, TheEndOfInputAnswersCancel) {
    ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start(ThreePagePrint(), files));
    print.CloseInput();
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    const std::string out = print.Out();
    const size_t question = out.find(kRetryQuestion);
    ASSERT_NE(question, std::string::npos) << out;
    EXPECT_NE(out.find("no answer: standard input has ended, so the answer is Cancel\n", question), std::string::npos)
        << out;
    EXPECT_NE(out.find("cancelling the job"), std::string::npos) << out;
    EXPECT_NE(print.Err().find("printhost print: the job was cancelled"), std::string::npos) << print.Err();
    EXPECT_TRUE(Eventually([&] { return TraySheets() == 1; })) << TraySheets();
    EXPECT_TRUE(Eventually([&] { return PortJobs().empty(); }));
}

// A fault holds the job, before the printer took it or mid-job; nobody answers (standard
// input ends). The Cancel takes the job away, which is said once, and the watch ends: the
// job is gone from "jobs" and from the port, and clearing the fault prints nothing of it.
struct HeldCase {
    const char* name;
    const char* fault;
    const char* atSheet;  // "": set before the print
    size_t sheets;        // in the tray at the end
};

class PrintWatchHeldTest : public PrintWatchTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(PrintWatchHeldTest, CancelRemovesTheJobAndTheWatchEnds) {
    const HeldCase& c = GetParam();
    std::vector<std::string> fault{"peer", "fault", c.fault};
    if (*c.atSheet) fault.insert(fault.end(), {"--at-sheet", c.atSheet});
    ASSERT_EQ(Ph(fault).code, 0);
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start(ThreePagePrint(), files));
    print.CloseInput();
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    const std::string out = print.Out();
    const size_t cancelled = out.find("  the job is cancelled\n");
    EXPECT_NE(cancelled, std::string::npos) << out;
    EXPECT_EQ(out.find("the job is cancelled", cancelled + 3), std::string::npos) << "said twice: " << out;
    EXPECT_EQ(out.find("cancelling the job", out.find("cancelling the job") + 1), std::string::npos) << out;
    EXPECT_NE(print.Err().find("printhost print: the job was cancelled"), std::string::npos) << print.Err();
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_EQ(QueueListing(), "No jobs.\n");
    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    EXPECT_EQ(QueueListing(), "No jobs.\n");
    EXPECT_EQ(TraySheets(), c.sheets);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrintWatchHeldTest,
    testing::Values(HeldCase{"Jam", "jam", "", 0}, HeldCase{"DoorOpen", "door-open", "", 0},
                    HeldCase{"Offline", "offline", "", 0}, HeldCase{"MotorError", "motor-error", "", 0},
                    HeldCase{"PaperEnd", "paper-end", "", 0}, HeldCase{"RibbonEnd", "ribbon-end", "", 0},
                    HeldCase{"DoorOpenMidJob", "door-open", "2", 1}, HeldCase{"MotorErrorMidJob", "motor-error", "2", 1},
                    HeldCase{"OfflineMidJob", "offline", "2", 1}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// The printer's process is killed mid-job: the watch says within a few seconds that the
// printer is not answering, asks, and on the end of its input tries the Cancel, which
// cannot take effect without the printer: it says so, names the command that removes the
// job, and ends. That command then leaves nothing of the job.
TEST_F(PrintWatchTest, AKilledPrinterIsToldAndTheWatchEnds) {
    ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
    ASSERT_EQ(Ph({"peer", "start", "--sheet-time", "600000"}).code, 0);
    const fs::path peerFolder = machine.Host("C:\\PrinterPeer\\RT310VEUSB001");
    const auto pid = peer::RunningPeer(peerFolder);
    ASSERT_TRUE(pid);
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start(ThreePagePrint(), files));
    ASSERT_TRUE(Eventually([&] { return print.Out().find("printer: printing") != std::string::npos; }))
        << print.Out() << print.Err();
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    peerStarted = false;
    ASSERT_TRUE(Eventually([&] { return print.Out().find("printer: not answering") != std::string::npos; }))
        << print.Out();
    EXPECT_NE(print.Out().find("printer: not answering: its process is gone (\"printhost peer start\" switches it on "
                               "again)\n  Wait or Cancel? [w/c] "),
              std::string::npos)
        << print.Out();
    print.CloseInput();
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    const std::string out = print.Out();
    const size_t failed = out.find("  the job is not cancelled: the printer is not answering");
    ASSERT_NE(failed, std::string::npos) << out;
    const size_t named = out.find("\"printhost cancel 'RT-310 Series-", failed);
    ASSERT_NE(named, std::string::npos) << out;
    EXPECT_EQ(out.find("the job is cancelled"), std::string::npos) << out;
    EXPECT_NE(print.Err().find("printhost print: the job could not be cancelled"), std::string::npos) << print.Err();
    const size_t idStart = named + std::string("\"printhost cancel '").size();
    const std::string id = out.substr(idStart, out.find('\'', idStart) - idStart);
    auto cancel = Ph({"cancel", id});
    EXPECT_EQ(cancel.code, 0) << cancel.out << cancel.err;
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_EQ(QueueListing(), "No jobs.\n");
    EXPECT_TRUE(!fs::exists(peerFolder / "Work") || fs::is_empty(peerFolder / "Work"));
}

// A page refused for the mounted medium belongs to its own job: the next watched job, on a
// paper that fits, is not told of a mismatch, and prints.
TEST_F(PrintWatchTest, ARefusedPageIsNotToldOfTheNextJob) {
    ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
    ASSERT_EQ(Ph({"peer", "start", "--media", "5x7"}).code, 0);
    auto refused = Ph({"print", "--paper", "4x6", Picture("one.png", 400, 300).string()});
    ASSERT_NE(refused.code, 0) << refused.out << refused.err;
    auto watched = Ph({"print", "--watch", "--paper", "5x7", Picture("two.png", 400, 300).string()});
    EXPECT_EQ(watched.code, 0) << watched.out << watched.err;
    EXPECT_EQ(watched.out.find("cancel"), std::string::npos) << watched.out;
    EXPECT_EQ(watched.out.find("Retry or Cancel"), std::string::npos) << watched.out;
    EXPECT_NE(watched.out.find("printed 1 page"), std::string::npos) << watched.out;
}

// Answers that are there before the question (a file, a pipe written ahead) are taken as
// they stand: no prompt has to come first.
TEST_F(PrintWatchTest, AnswersGivenAheadAreRead) {
    ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start(ThreePagePrint(), files));
    ASSERT_TRUE(print.Answer("c\n"));
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    const std::string out = print.Out();
    EXPECT_NE(out.find(std::string(kRetryQuestion) + "c\n  cancelling the job"), std::string::npos) << out;
    EXPECT_EQ(out.find("no answer"), std::string::npos) << out;
    EXPECT_TRUE(Eventually([&] { return TraySheets() == 1; })) << TraySheets();
}

// The printer's state is told in words, never as a number.
TEST_F(PrintWatchTest, TheStateIsToldInWords) {
    printhost_test::BackgroundPrinthost print;
    std::vector<std::string> args{"print", "--watch", Picture("one.png", 400, 300).string()};
    ASSERT_TRUE(print.Start(args, files));
    EXPECT_EQ(print.Wait(), 0) << print.Out() << print.Err();
    const std::string out = print.Out();
    EXPECT_EQ(out.find("status "), std::string::npos) << out;
    EXPECT_NE(out.find("printer: "), std::string::npos) << out;
    EXPECT_NE(out.find("printed 1 page on \"RT-310 Series\""), std::string::npos) << out;
}

// Without a running printer there is nothing to watch: said before anything is printed.
TEST_F(PrintWatchTest, WithoutThePeerNothingIsPrinted) {
    ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
    peerStarted = false;
    fs::path picture = Picture("photo.png", 400, 300);
    auto r = Ph({"print", "--watch", picture.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("printhost print: cannot watch \"RT-310 Series\""), std::string::npos) << r.err;
    EXPECT_TRUE(PortJobs().empty());
}

}  // namespace
