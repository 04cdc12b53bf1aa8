// How printhost print --watch tells the end of its job when the job ends some other way than
// its own answers: printed, cancelled by the watch, by "printhost cancel", by another print's
// status monitor (the printer's spooler-side cancel), or cancelled once the printer was
// killed; Wait on a printer whose process is gone, and a fault that changes while it is asked.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "common/status_link.h"
#include "peer/control.h"
#include "peer_pace.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Eventually;

constexpr const char* kRetryQuestion = "Retry or Cancel? [r/c] ";
constexpr const char* kWaitQuestion = "Wait or Cancel? [w/c] ";

class WatchEndTest : public printhost_test::InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        if (HasFatalFailure()) return;
        StartPeer({});
    }
    void TearDown() override {
        if (peerStarted) Ph({"peer", "stop"});
    }
    void StartPeer(const std::vector<std::string>& options) {
        std::vector<std::string> args{"peer", "start"};
        args.insert(args.end(), options.begin(), options.end());
        auto start = Ph(args);
        ASSERT_EQ(start.code, 0) << start.out << start.err;
        peerStarted = true;
    }
    // Switches the printer off and on again with a sheet time no test waits for.
    void RestartSlowly() {
        ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
        StartPeer({"--sheet-time", "600000"});
    }
    void KillPrinter() {
        const auto running = peer::RunningPeer(machine.Host("C:\\PrinterPeer\\RT310VEUSB001"));
        ASSERT_TRUE(running);
        ASSERT_EQ(::kill(static_cast<pid_t>(*running), SIGKILL), 0);
        peerStarted = false;
    }
    std::vector<std::string> WatchedPrint(int pictures) {
        std::vector<std::string> args{"print", "--watch"};
        for (int i = 1; i <= pictures; ++i) args.push_back(Picture("p" + std::to_string(i) + ".png", 400, 300).string());
        return args;
    }
    // A watched print on a printer that prints slowly, killed while it prints: the watch asks
    // Wait or Cancel.
    void WatchUntilThePrinterIsGone(printhost_test::BackgroundPrinthost& watch) {
        ASSERT_NO_FATAL_FAILURE(RestartSlowly());
        ASSERT_TRUE(watch.Start(WatchedPrint(1), files));
        ASSERT_TRUE(Eventually([&] { return watch.Out().find("printer: printing") != std::string::npos; }))
            << watch.Out() << watch.Err();
        ASSERT_NO_FATAL_FAILURE(KillPrinter());
        ASSERT_TRUE(Eventually([&] { return watch.Out().find(kWaitQuestion) != std::string::npos; })) << watch.Out();
    }
    fs::path PeerFolder() const { return machine.Host("C:\\PrinterPeer\\RT310VEUSB001"); }
    size_t TraySheets() { return printhost_test::TraySheets(PeerFolder() / "Tray"); }
    // The spooler-side cancel of the printer's status block, as the status monitor of another
    // print asks it (its Cancel of a fault that holds no job on the device).
    void SpoolerSideCancel() {
        WCHAR mutexName[STATUS_NAME_CHARS], memoryName[STATUS_NAME_CHARS];
        ASSERT_TRUE(FormStatusMonitorNames(u"RT310VE", u"USB001", mutexName, memoryName));
        HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, memoryName);
        ASSERT_TRUE(mutex && mapping);
        auto* block = static_cast<StatusMonitorBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE));
        ASSERT_TRUE(block);
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        StartStatusHandshake(block, kSpoolerCancelBits);
        ReleaseMutex(mutex);
        EXPECT_TRUE(Eventually([&] { return (ReadStatusFlags(block) & SMF_SPOOLER_CANCEL_DONE) != 0; }));
        UnmapViewOfFile(block);
        CloseHandle(mapping);
        CloseHandle(mutex);
    }
    bool peerStarted = false;
};

enum class Ending { Printed, ByTheWatch, ByPrinthostCancel, ByAnotherStatusMonitor, PrinterKilledThenCancelled };

struct EndCase {
    const char* name;
    Ending ending;
    int exitCode;
    const char* said;     // on standard output
    const char* failure;  // on standard error ("": none)
};

class WatchEndingTest : public WatchEndTest, public testing::WithParamInterface<EndCase> {};

TEST_P(WatchEndingTest, TheEndIsToldAsItHappened) {
    const EndCase& c = GetParam();
    printhost_test::BackgroundPrinthost first;  // a job before the watched one, printing slowly
    printhost_test::BackgroundPrinthost watch;
    auto asked = [&](const char* question) {
        return Eventually([&] { return watch.Out().find(question) != std::string::npos; });
    };
    switch (c.ending) {
    case Ending::Printed: ASSERT_TRUE(watch.Start(WatchedPrint(1), files)); break;
    case Ending::ByTheWatch:
        ASSERT_EQ(Ph({"peer", "fault", "jam"}).code, 0);
        ASSERT_TRUE(watch.Start(WatchedPrint(1), files));
        watch.CloseInput();
        break;
    case Ending::ByPrinthostCancel: {
        ASSERT_NO_FATAL_FAILURE(RestartSlowly());
        fs::create_directories(files / "first");
        ASSERT_TRUE(first.Start({"print", Picture("first.png", 400, 300).string()}, files / "first"));
        ASSERT_TRUE(Eventually([&] { return Ph({"jobs"}).out.find("printing") != std::string::npos; }));
        ASSERT_TRUE(watch.Start(WatchedPrint(1), files));
        ASSERT_TRUE(Eventually([&] { return PortJobs().size() == 2; })) << watch.Out() << watch.Err();
        auto cancel = Ph({"cancel", "RT-310 Series-2"});
        ASSERT_EQ(cancel.code, 0) << cancel.out << cancel.err;
        break;
    }
    case Ending::ByAnotherStatusMonitor:
        ASSERT_EQ(Ph({"peer", "fault", "door-open"}).code, 0);
        ASSERT_TRUE(watch.Start(WatchedPrint(1), files));
        ASSERT_TRUE(asked(kRetryQuestion)) << watch.Out() << watch.Err();
        ASSERT_NO_FATAL_FAILURE(SpoolerSideCancel());
        break;
    case Ending::PrinterKilledThenCancelled: {
        ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
        ASSERT_TRUE(watch.Start(WatchedPrint(3), files));
        ASSERT_TRUE(asked(kRetryQuestion)) << watch.Out() << watch.Err();
        ASSERT_NO_FATAL_FAILURE(KillPrinter());
        // The jam's question is moot with the printer gone: the watch says so and asks anew.
        ASSERT_TRUE(asked("printer: not answering: its process is gone")) << watch.Out();
        auto cancel = Ph({"cancel", "RT-310 Series-1"});
        ASSERT_EQ(cancel.code, 0) << cancel.out << cancel.err;
        // The cancel, too, says what the printer put out before it was killed.
        EXPECT_NE(cancel.out.find("is removed from the port; 1 of 3 sheets were printed\n"), std::string::npos)
            << cancel.out;
        break;
    }
    }
    ASSERT_TRUE(Eventually([&] { return watch.Out().find(c.said) != std::string::npos; })) << watch.Out() << watch.Err();
    EXPECT_EQ(watch.Wait(), c.exitCode) << watch.Out() << watch.Err();
    const std::string out = watch.Out(), err = watch.Err();
    if (*c.failure) {
        EXPECT_NE(err.find(std::string("printhost print: ") + c.failure + "\n"), std::string::npos) << err;
        EXPECT_EQ(out.find("\nthe job is done\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("nothing went to the printer"), std::string::npos) << out;
    } else {
        EXPECT_EQ(err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WatchEndingTest,
    testing::Values(
        EndCase{"Printed", Ending::Printed, 0, "the job is done\nprinted 1 page on \"RT-310 Series\"", ""},
        EndCase{"CancelledByTheWatch", Ending::ByTheWatch, 1, "  the job is cancelled\n", "the job was cancelled"},
        EndCase{"CancelledByPrinthostCancel", Ending::ByPrinthostCancel, 1,
                "  the job was cancelled, not by this watch (nothing was printed)\n",
                "the job was cancelled, not by this watch"},
        EndCase{"CancelledByAnotherPrintsStatusMonitor", Ending::ByAnotherStatusMonitor, 1,
                "  the job was cancelled, not by this watch (nothing was printed)\n",
                "the job was cancelled, not by this watch"},
        EndCase{"PrinterKilledThenCancelled", Ending::PrinterKilledThenCancelled, 1,
                "  the job was cancelled, not by this watch (1 of 3 sheets were printed)\n",
                "the job was cancelled, not by this watch"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Wait answered to a printer whose process is gone: the watch goes on reading answers, as it
// does for a fault that stays. A later c cancels, the end of input is Cancel, and a printer
// switched on again lets the job go on.
struct GoneCase {
    const char* name;
    const char* then;  // "c", "end" (standard input ends) or "start" (the printer is switched on)
    int exitCode;
    const char* said;
};

class WatchGonePrinterTest : public WatchEndTest, public testing::WithParamInterface<GoneCase> {};

TEST_P(WatchGonePrinterTest, AnswersAreReadAfterWait) {
    const GoneCase& c = GetParam();
    printhost_test::BackgroundPrinthost watch;
    ASSERT_NO_FATAL_FAILURE(WatchUntilThePrinterIsGone(watch));
    ASSERT_TRUE(watch.Answer("w\n"));
    ASSERT_TRUE(Eventually([&] { return watch.Out().find("  waiting for the printer to return\n") != std::string::npos; }))
        << watch.Out();
    const std::string then = c.then;
    if (then == "c") {
        ASSERT_TRUE(watch.Answer("c\n"));
    } else if (then == "end") {
        watch.CloseInput();
    } else {
        ASSERT_NO_FATAL_FAILURE(StartPeer({}));
    }
    ASSERT_TRUE(Eventually([&] { return watch.Out().find(c.said) != std::string::npos; })) << watch.Out() << watch.Err();
    EXPECT_EQ(watch.Wait(), c.exitCode) << watch.Out() << watch.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WatchGonePrinterTest,
    testing::Values(GoneCase{"CancelAfterWait", "c", 1, "  cancelling the job\n  the job is cancelled\n"},
                    GoneCase{"EndOfInputAfterWait", "end", 1,
                             "no answer: standard input has ended, so the answer is Cancel\n  cancelling the job\n"},
                    GoneCase{"ThePrinterReturns", "start", 0, "printed 1 page on \"RT-310 Series\""}),
    [](const testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// Wait is asked about a printer whose process is gone, and what it asks about goes before it
// is answered: the job is cancelled by "printhost cancel", or the printer is switched on again.
// What comes next is told on a line of its own, not after the question.
struct UnansweredGoneCase {
    const char* name;
    bool cancelled;     // else the printer is switched on again
    const char* after;  // said right after the question, on the next line
};

class WatchGonePrinterUnansweredTest : public WatchEndTest, public testing::WithParamInterface<UnansweredGoneCase> {};

TEST_P(WatchGonePrinterUnansweredTest, WhatEndsTheQuestionIsToldOnALineOfItsOwn) {
    const UnansweredGoneCase& c = GetParam();
    printhost_test::BackgroundPrinthost watch;
    ASSERT_NO_FATAL_FAILURE(WatchUntilThePrinterIsGone(watch));
    if (c.cancelled) {
        auto cancel = Ph({"cancel", "RT-310 Series-1"});
        ASSERT_EQ(cancel.code, 0) << cancel.out << cancel.err;
    } else {
        ASSERT_NO_FATAL_FAILURE(StartPeer({}));
    }
    const std::string said = std::string(kWaitQuestion) + "\n" + c.after;
    ASSERT_TRUE(Eventually([&] { return watch.Out().find(said) != std::string::npos; })) << watch.Out() << watch.Err();
    EXPECT_EQ(watch.Wait(), c.cancelled ? 1 : 0) << watch.Out() << watch.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Unanswered, WatchGonePrinterUnansweredTest,
    testing::Values(UnansweredGoneCase{"TheJobIsCancelled", true, "  the job was cancelled, not by this watch ("},
                    UnansweredGoneCase{"ThePrinterReturns", false, ""}),
    [](const testing::TestParamInfo<UnansweredGoneCase>& info) { return std::string(info.param.name); });

// The watched job ends while a fault's question is open and the watch is held still: once it
// goes on, its job's end is told on a line of its own, and told as printed by the printer's
// list of ended jobs also when another job's end has followed it meanwhile.
struct UnseenEndCase {
    const char* name;
    bool anotherJobEndsAfter;  // a later job is printed before the watch goes on
};

class WatchUnseenEndTest : public WatchEndTest, public testing::WithParamInterface<UnseenEndCase> {};

TEST_P(WatchUnseenEndTest, TheEndIsToldOnALineOfItsOwn) {
    const UnseenEndCase& c = GetParam();
    ASSERT_EQ(Ph({"peer", "fault", "jam"}).code, 0);
    printhost_test::BackgroundPrinthost watch;
    ASSERT_TRUE(watch.Start(WatchedPrint(1), files));
    ASSERT_TRUE(Eventually([&] { return watch.Out().find(kRetryQuestion) != std::string::npos; }))
        << watch.Out() << watch.Err();
    ASSERT_EQ(watch.Signal(SIGSTOP), 0);
    printhost_test::BackgroundPrinthost next;
    if (c.anotherJobEndsAfter) {
        fs::create_directories(files / "next");
        ASSERT_TRUE(next.Start({"print", Picture("next.png", 400, 300).string()}, files / "next"));
        ASSERT_TRUE(Eventually([&] { return PortJobs().size() == 2; })) << next.Out() << next.Err();
    }
    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    const fs::path peerFolder = machine.Host("C:\\PrinterPeer\\RT310VEUSB001");
    const std::string lastEnded = c.anotherJobEndsAfter ? "000002.prn" : "000001.prn";
    ASSERT_TRUE(Eventually([&] { return peer::ReadState(peerFolder)["last_job"] == lastEnded + " printed"; }))
        << peer::ReadState(peerFolder)["last_job"];
    if (c.anotherJobEndsAfter) {
        EXPECT_EQ(next.Wait(), 0) << next.Out() << next.Err();
    }
    ASSERT_EQ(watch.Signal(SIGCONT), 0);
    EXPECT_EQ(watch.Wait(), 0) << watch.Out() << watch.Err();
    EXPECT_NE(watch.Out().find(std::string(kRetryQuestion) +
                               "\nthe job is done\nprinted 1 page on \"RT-310 Series\" (job 1)\n"),
              std::string::npos)
        << watch.Out();
    EXPECT_EQ(watch.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Ends, WatchUnseenEndTest,
                         testing::Values(UnseenEndCase{"ItsJobAlone", false},
                                         UnseenEndCase{"ItsJobThenAnother", true}),
                         [](const testing::TestParamInfo<UnseenEndCase>& info) { return std::string(info.param.name); });

// A jam that becomes an open door while the jam is asked about: the watch says the fault
// changed and asks about the door, never that the printer goes on.
TEST_F(WatchEndTest, AFaultThatChangesWhileAskedIsToldAsChanged) {
    ASSERT_EQ(Ph({"peer", "fault", "jam"}).code, 0);
    printhost_test::BackgroundPrinthost watch;
    ASSERT_TRUE(watch.Start(WatchedPrint(1), files));
    ASSERT_TRUE(Eventually([&] { return watch.Out().find(kRetryQuestion) != std::string::npos; }))
        << watch.Out() << watch.Err();
    ASSERT_EQ(Ph({"peer", "fault", "door-open"}).code, 0);
    ASSERT_TRUE(Eventually([&] {
        const std::string out = watch.Out();
        const size_t changed = out.find("  the fault changed\nprinter: ");
        return changed != std::string::npos && out.find(kRetryQuestion, changed) != std::string::npos;
    })) << watch.Out();
    watch.CloseInput();
    EXPECT_EQ(watch.Wait(), 1) << watch.Out() << watch.Err();
    const std::string out = watch.Out();
    EXPECT_EQ(out.find("the printer goes on"), std::string::npos) << out;
    // The second question names the door, not the jam.
    auto toldBefore = [&](size_t question) {
        const size_t line = out.rfind("printer: ", question);
        return line == std::string::npos ? std::string() : out.substr(line, out.find('\n', line) - line);
    };
    const size_t first = out.find(kRetryQuestion);
    const size_t second = out.find(kRetryQuestion, out.find("  the fault changed\n"));
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_NE(toldBefore(first), toldBefore(second)) << out;
}

}  // namespace

namespace {

// A Retry question that the printer's own going on ends (the fault cleared at the printer)
// ends on its line; that the printer goes on is said on the next. The printer holds the job
// on its sheet meanwhile, so that the job is still printing when the watch sees the change.
TEST_F(WatchEndTest, AQuestionThePrinterEndsIsEndedOnItsLine) {
    ASSERT_NO_FATAL_FAILURE(RestartSlowly());
    ASSERT_EQ(Ph({"peer", "fault", "jam"}).code, 0);
    printhost_test::BackgroundPrinthost watch;
    ASSERT_TRUE(watch.Start(WatchedPrint(1), files));
    ASSERT_TRUE(Eventually([&] { return watch.Out().find(kRetryQuestion) != std::string::npos; }))
        << watch.Out() << watch.Err();
    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    ASSERT_TRUE(Eventually([&] { return watch.Out().find("the printer goes on") != std::string::npos; }))
        << watch.Out();
    ASSERT_NO_FATAL_FAILURE(printhost_test::SetSheetTime(PeerFolder(), "0"));
    EXPECT_EQ(watch.Wait(), 0) << watch.Out() << watch.Err();
    EXPECT_NE(watch.Out().find(std::string(kRetryQuestion) + "\n  the printer goes on\n"), std::string::npos)
        << watch.Out();
}

// A print that waits for its job without --watch, whose printer is killed in the middle of the
// job: the sheets printed before it went are said with where the job waits. The print is held
// (stopped) while the printer puts one sheet out and holds the job on a jam before the second.
TEST_F(WatchEndTest, AWaitWithoutWatchTellsTheSheetsPrintedBeforeThePrinterWent) {
    ASSERT_NO_FATAL_FAILURE(RestartSlowly());
    ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start({"print", "--copies", "4", Picture("p.png", 400, 300).string()}, files));
    ASSERT_TRUE(Eventually([&] { return Ph({"jobs"}).out.find("printing") != std::string::npos; }))
        << print.Out() << print.Err();
    ASSERT_EQ(print.Signal(SIGSTOP), 0);
    ASSERT_NO_FATAL_FAILURE(printhost_test::SetSheetTime(PeerFolder(), "0"));
    ASSERT_TRUE(Eventually([&] {
        return printhost_test::Slurp(PeerFolder() / "peer.log").find("held before sheet 2") != std::string::npos;
    })) << printhost_test::Slurp(PeerFolder() / "peer.log");
    ASSERT_NO_FATAL_FAILURE(KillPrinter());
    ASSERT_EQ(print.Signal(SIGCONT), 0);
    EXPECT_EQ(print.Wait(), 0) << print.Out() << print.Err();
    EXPECT_NE(print.Out().find("waiting at the port: the printer is off (1 of 4 sheets were printed before it went "
                               "off; the job goes on from there once it is on again)"),
              std::string::npos)
        << print.Out();
    EXPECT_EQ(TraySheets(), 1u);
}

}  // namespace
