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
    // Switches the printer off and on again with a sheet time no test waits for; `pid` is its
    // process.
    void RestartSlowly(pid_t& pid) {
        ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
        ASSERT_EQ(Ph({"peer", "start", "--sheet-time", "600000"}).code, 0);
        const auto running = peer::RunningPeer(machine.Host("C:\\PrinterPeer\\RT310VEUSB001"));
        ASSERT_TRUE(running);
        pid = static_cast<pid_t>(*running);
    }
    // Starts the three-page watched print with a jam set for its second sheet, and waits until
    // the watch asks about the jam.
    void WatchUntilTheJamIsAsked(printhost_test::BackgroundPrinthost& print) {
        ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
        ASSERT_TRUE(print.Start(ThreePagePrint(), files));
        ASSERT_TRUE(Eventually([&] { return print.Out().find(kRetryQuestion) != std::string::npos; }))
            << print.Out() << print.Err();
    }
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
    // Asked again only after a Retry, while the jam stayed.
    for (size_t again = out.find(kRetryQuestion, question + 1); again != std::string::npos;
         again = out.find(kRetryQuestion, again + 1)) {
        EXPECT_NE(out.rfind("waiting for the printer to go on", again), std::string::npos) << out;
    }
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
    const size_t cancelled = out.find(c.sheets ? "  the job is cancelled (1 of 3 sheets were printed)\n"
                                               : "  the job is cancelled\n");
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
// printer is not answering, asks, and on the end of its input cancels the job: a printer whose
// process is gone holds no job, so the job is taken from the queue and the port with what it
// left beside it, and the status monitor's rule sees no job any more.
TEST_F(PrintWatchTest, AKilledPrinterIsToldAndTheWatchCancelsItsJob) {
    const fs::path peerFolder = machine.Host("C:\\PrinterPeer\\RT310VEUSB001");
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(RestartSlowly(pid));
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start(ThreePagePrint(), files));
    ASSERT_TRUE(Eventually([&] { return print.Out().find("printer: printing") != std::string::npos; }))
        << print.Out() << print.Err();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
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
    EXPECT_NE(out.find("  the job is cancelled\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("not cancelled"), std::string::npos) << out;
    EXPECT_NE(print.Err().find("printhost print: the job was cancelled"), std::string::npos) << print.Err();
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_EQ(QueueListing(), "No jobs.\n");
    EXPECT_TRUE(!fs::exists(peerFolder / "Work") || fs::is_empty(peerFolder / "Work"));
    EXPECT_TRUE(Eventually([&] { return printhost_test::MonitorsRunning(machine.root()) == 0; }));
}

// A printer killed mid-job leaves its "the device has a job" state behind; once its job is
// cancelled, nothing of it keeps the status monitor the print started running, and the next
// watched print starts (on the printer switched on again) without waiting for one.
TEST_F(PrintWatchTest, AKilledPrintersJobCancelledLeavesNoMonitorRunning) {
    const fs::path peerFolder = machine.Host("C:\\PrinterPeer\\RT310VEUSB001");
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(RestartSlowly(pid));
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start({"print", Picture("one.png", 400, 300).string()}, files));
    ASSERT_TRUE(Eventually([&] { return QueueListing().find("printing") != std::string::npos; }))
        << QueueListing() << print.Out() << print.Err();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    peerStarted = false;
    EXPECT_EQ(print.Wait(), 0) << print.Out() << print.Err();  // the job waits at the port: the printer is off
    auto cancel = Ph({"cancel", "RT-310 Series-1"});
    EXPECT_EQ(cancel.code, 0) << cancel.out << cancel.err;
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_TRUE(Eventually([&] { return printhost_test::MonitorsRunning(machine.root()) == 0; }));
    ASSERT_EQ(Ph({"peer", "start"}).code, 0);
    peerStarted = true;
    auto watched = Ph({"print", "--watch", Picture("two.png", 400, 300).string()});
    EXPECT_EQ(watched.code, 0) << watched.out << watched.err;
    EXPECT_EQ(watched.out.find("waiting for the status monitor"), std::string::npos) << watched.out;
    EXPECT_NE(watched.out.find("printed 1 page"), std::string::npos) << watched.out;
}

// A job cancelled while "print" waits for the printer to take it is reported cancelled, and
// the command ends with 1.
TEST_F(PrintWatchTest, AJobCancelledWhilePrintWaitsForItIsReportedCancelled) {
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(RestartSlowly(pid));
    printhost_test::BackgroundPrinthost first;  // printing, slowly
    fs::create_directories(files / "first");
    ASSERT_TRUE(first.Start({"print", Picture("first.png", 400, 300).string()}, files / "first"));
    ASSERT_TRUE(Eventually([&] { return QueueListing().find("printing") != std::string::npos; })) << QueueListing();
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start({"print", Picture("second.png", 400, 300).string()}, files));
    // Delivered: waiting at the port behind the printing job.
    ASSERT_TRUE(Eventually([&] { return PortJobs().size() == 2; })) << QueueListing() << print.Out() << print.Err();
    auto cancel = Ph({"cancel", "RT-310 Series-2"});
    ASSERT_EQ(cancel.code, 0) << cancel.out << cancel.err;
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    EXPECT_NE(print.Err().find("the job was cancelled before the printer took it"), std::string::npos)
        << print.Out() << print.Err();
}

// Jobs of other users wait at the port, held there by an open door; the watched job's Cancel
// takes the watched job and leaves theirs.
TEST_F(PrintWatchTest, CancelTakesTheWatchedJobAndLeavesTheOthersWaiting) {
    ASSERT_EQ(Ph({"peer", "fault", "door-open"}).code, 0);
    for (const char* name : {"first.png", "second.png"}) {
        auto queued = Ph({"print", Picture(name, 400, 300).string()});
        ASSERT_EQ(queued.code, 0) << queued.out << queued.err;
    }
    ASSERT_EQ(PortJobs().size(), 2u);
    auto watched = Ph({"print", "--watch", Picture("mine.png", 400, 300).string()});
    EXPECT_EQ(watched.code, 1) << watched.out << watched.err;
    EXPECT_NE(watched.out.find("  the job is cancelled\n"), std::string::npos) << watched.out;
    EXPECT_EQ(PortJobs().size(), 2u);
    const std::string listing = QueueListing();
    EXPECT_NE(listing.find("RT-310 Series-1 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("RT-310 Series-2 "), std::string::npos) << listing;
    EXPECT_EQ(listing.find("RT-310 Series-3 "), std::string::npos) << listing;
}

// Another job holds the printer mid-print by a jam: the watched job is told whose fault it is
// and asked to wait or cancel; its Cancel takes it alone, and the held job prints once the
// jam is cleared.
TEST_F(PrintWatchTest, AnotherJobsFaultIsToldAsThatJobsAndCancelTakesOnlyTheWatchedJob) {
    ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
    auto held = Ph({"print", "--copies", "3", Picture("held.png", 400, 300).string()});
    ASSERT_EQ(held.code, 0) << held.out << held.err;
    ASSERT_NE(held.out.find("held by the printer"), std::string::npos) << held.out;
    auto watched = Ph({"print", "--watch", Picture("mine.png", 400, 300).string()});
    EXPECT_EQ(watched.code, 1) << watched.out << watched.err;
    EXPECT_NE(watched.out.find("(the printer is held by job 1, not this one)\n  Wait or Cancel? [w/c] "),
              std::string::npos)
        << watched.out;
    EXPECT_EQ(watched.out.find(kRetryQuestion), std::string::npos) << watched.out;
    EXPECT_NE(watched.out.find("  the job is cancelled\n"), std::string::npos) << watched.out;
    EXPECT_EQ(watched.out.find("not cancelled"), std::string::npos) << watched.out;
    const std::string listing = QueueListing();
    EXPECT_NE(listing.find("RT-310 Series-1 "), std::string::npos) << listing;
    EXPECT_EQ(listing.find("RT-310 Series-2 "), std::string::npos) << listing;
    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    EXPECT_TRUE(Eventually([&] { return TraySheets() == 3; })) << TraySheets();
    EXPECT_TRUE(Eventually([&] { return PortJobs().empty(); }));
}

// Retry on a jam that stays: the jam is told and asked again within a poll or two, and the
// answer given then (Cancel) ends the watch.
TEST_F(PrintWatchTest, RetryOnAJamThatStaysIsAskedAgain) {
    printhost_test::BackgroundPrinthost print;
    ASSERT_NO_FATAL_FAILURE(WatchUntilTheJamIsAsked(print));
    ASSERT_TRUE(print.Answer("r\n"));
    ASSERT_TRUE(Eventually([&] {
        const std::string out = print.Out();
        const size_t retried = out.find("waiting for the printer to go on");
        return retried != std::string::npos && out.find(kRetryQuestion, retried) != std::string::npos;
    })) << print.Out();
    const std::string asked = print.Out();
    const size_t again = asked.find(kRetryQuestion, asked.find("waiting for the printer to go on"));
    EXPECT_NE(asked.rfind("printer: ", again), std::string::npos) << "the jam is told again: " << asked;
    ASSERT_TRUE(print.Answer("c\n"));
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    EXPECT_NE(print.Out().find("  the job is cancelled (1 of 3 sheets were printed)\n"), std::string::npos)
        << print.Out();
    EXPECT_TRUE(Eventually([&] { return PortJobs().empty(); }));
}

// A printer that does not answer its handshakes: the Cancel is asked and says so, as does
// "printhost cancel"; once the printer answers again the job goes, as both said.
TEST_F(PrintWatchTest, ACancelThePrinterDoesNotAnswerIsToldAsAskedAndTakesEffectLater) {
    printhost_test::BackgroundPrinthost print;
    ASSERT_NO_FATAL_FAILURE(WatchUntilTheJamIsAsked(print));
    ASSERT_EQ(Ph({"peer", "fault", "silent"}).code, 0);
    ASSERT_TRUE(print.Answer("c\n"));
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    const std::string out = print.Out();
    EXPECT_NE(out.find("  the cancel is asked: the printer has the job and does not answer now"), std::string::npos)
        << out;
    EXPECT_NE(out.find("it cancels the job as soon as it answers again"), std::string::npos) << out;
    EXPECT_EQ(out.find("not cancelled"), std::string::npos) << out;
    EXPECT_EQ(out.find("printhost cancel"), std::string::npos) << out;
    EXPECT_NE(print.Err().find("printhost print: the job is not cancelled yet: its cancel waits for the printer"),
              std::string::npos)
        << print.Err();
    ASSERT_EQ(PortJobs().size(), 1u);
    auto cancel = Ph({"cancel", "RT-310 Series-1"});
    EXPECT_EQ(cancel.code, 1) << cancel.out << cancel.err;
    EXPECT_NE(cancel.err.find("the cancel is asked, but the printer does not answer now"), std::string::npos)
        << cancel.err;
    EXPECT_NE(cancel.err.find("it cancels the job as soon as it answers again"), std::string::npos) << cancel.err;
    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    EXPECT_TRUE(Eventually([&] { return PortJobs().empty() && QueueListing() == "No jobs.\n"; })) << QueueListing();
    EXPECT_EQ(TraySheets(), 1u);
}

// Ctrl-C while the job prints, with or without the watch: the job is cancelled at the
// printer, what it printed is said, and the command ends with 1.
TEST_F(PrintWatchTest, CtrlCWhileThePrinterPrintsTheJobCancelsIt) {
    for (const bool watch : {false, true}) {
        SCOPED_TRACE(watch ? "watched" : "not watched");
        pid_t pid = 0;
        ASSERT_NO_FATAL_FAILURE(RestartSlowly(pid));
        std::vector<std::string> args{"print"};
        if (watch) args.push_back("--watch");
        args.push_back(Picture("one.png", 400, 300).string());
        printhost_test::BackgroundPrinthost print;
        ASSERT_TRUE(print.Start(args, files));
        ASSERT_TRUE(Eventually([&] { return QueueListing().find("printing") != std::string::npos; }))
            << QueueListing() << print.Out() << print.Err();
        ASSERT_EQ(print.Signal(SIGINT), 0);
        EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
        EXPECT_NE(print.Err().find("interrupted: the job is cancelled; nothing was printed"), std::string::npos)
            << print.Out() << print.Err();
        EXPECT_TRUE(Eventually([&] { return PortJobs().empty(); }));
        EXPECT_EQ(QueueListing(), "No jobs.\n");
        EXPECT_EQ(TraySheets(), 0u);
    }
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
