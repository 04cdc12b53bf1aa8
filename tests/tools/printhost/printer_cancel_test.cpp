// A cancel that the printer takes: a cancel asked while the printer does not answer reaches no
// job but the one asked for; the sheets said printed are those in the tray once the printer
// stopped; a cancelled split-screen job tells of the earlier print's picture that went with
// its sheet.
#include <signal.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "peer_pace.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Eventually;

class PrinterCancelTest : public printhost_test::InstalledPackageTest {
protected:
    void TearDown() override {
        if (peerStarted) Ph({"peer", "stop"});
    }
    void StartPeer(const std::vector<std::string>& options) {
        if (peerStarted) {
            ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
        }
        std::vector<std::string> args{"peer", "start"};
        args.insert(args.end(), options.begin(), options.end());
        auto start = Ph(args);
        ASSERT_EQ(start.code, 0) << start.out << start.err;
        peerStarted = true;
    }
    fs::path PeerFolder() const { return machine.Host("C:\\PrinterPeer\\RT310VEUSB001"); }
    size_t TraySheets() { return printhost_test::TraySheets(PeerFolder() / "Tray"); }
    void SetSheetTime(const std::string& ms) { printhost_test::SetSheetTime(PeerFolder(), ms); }
    bool Printing() { return Ph({"jobs"}).out.find("printing") != std::string::npos; }
    bool peerStarted = false;
};

// The printer stops answering while it prints job 1; "printhost cancel" asks it to cancel the
// job, and says that the request holds only while the job is on the printer. Job 1 prints
// whole meanwhile, so the request is dropped: job 2, printing when the printer answers again,
// prints whole too. The printer holds each job on its first sheet (a sheet time no test waits
// for) until the test has done what it must while the job prints.
TEST_F(PrinterCancelTest, ACancelThePrinterAnswersAfterItsJobLeftTakesNoOtherJob) {
    ASSERT_NO_FATAL_FAILURE(StartPeer({"--sheet-time", "600000"}));
    const fs::path picture = Picture("p.png", 400, 300);
    printhost_test::BackgroundPrinthost first;
    fs::create_directories(files / "first");
    ASSERT_TRUE(first.Start({"print", "--copies", "2", picture.string()}, files / "first"));
    ASSERT_TRUE(Eventually([&] { return Printing(); })) << first.Out() << first.Err();
    ASSERT_EQ(Ph({"peer", "fault", "silent"}).code, 0);
    auto cancel = Ph({"cancel", "RT-310 Series-1"});
    EXPECT_EQ(cancel.code, 1) << cancel.out << cancel.err;
    EXPECT_NE(cancel.err.find("the cancel is asked, but the printer does not answer now"), std::string::npos)
        << cancel.err;
    EXPECT_NE(cancel.err.find("if the job is still on it then (should the job be printed first"), std::string::npos)
        << cancel.err;
    ASSERT_NO_FATAL_FAILURE(SetSheetTime("0"));  // job 1 goes out whole, unanswered
    EXPECT_EQ(first.Wait(), 0) << first.Out() << first.Err();
    EXPECT_NE(first.Out().find("printed 1 page"), std::string::npos) << first.Out();
    EXPECT_EQ(TraySheets(), 2u);

    ASSERT_NO_FATAL_FAILURE(SetSheetTime("600000"));
    printhost_test::BackgroundPrinthost second;
    fs::create_directories(files / "second");
    ASSERT_TRUE(second.Start({"print", "--copies", "3", picture.string()}, files / "second"));
    ASSERT_TRUE(Eventually([&] { return Printing(); })) << second.Out() << second.Err();
    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    // The printer answers the request while job 2 prints, and drops it: it was job 1's.
    ASSERT_TRUE(Eventually([&] {
        return printhost_test::Slurp(PeerFolder() / "peer.log")
                   .find("dropped: the job left the printer before it answered") != std::string::npos;
    })) << printhost_test::Slurp(PeerFolder() / "peer.log");
    ASSERT_NO_FATAL_FAILURE(SetSheetTime("0"));
    EXPECT_EQ(second.Wait(), 0) << second.Out() << second.Err();
    EXPECT_NE(second.Out().find("printed 1 page on \"RT-310 Series\" (job 2)"), std::string::npos)
        << second.Out() << second.Err();
    EXPECT_EQ(TraySheets(), 5u);
}

// The number in "N of 200 sheets were printed", or -1.
long SaidPrinted(const std::string& text) {
    const size_t of = text.find(" of 200 sheets were printed");
    if (of == std::string::npos) return -1;
    const size_t start = text.find_last_not_of("0123456789", of - 1) + 1;
    long n = -1;
    std::from_chars(text.data() + start, text.data() + of, n);
    return n;
}

// The printer keeps printing a while before it answers a cancel (its status handshakes busy):
// the sheets said printed are the job's sheets in the tray once it stopped, for "printhost
// cancel" (and the print that waited for the job) and for Ctrl-C, watched or not. The job's
// sheets take long enough (200 of 250 ms) that it is on the printer whenever the cancel comes.
TEST_F(PrinterCancelTest, TheSheetsSaidPrintedAreThoseInTheTrayOnceThePrinterStopped) {
    for (const char* how : {"printhost cancel", "Ctrl-C", "Ctrl-C watched"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(StartPeer({"--sheet-time", "250"}));
        const std::string mode = how;
        std::vector<std::string> args{"print", "--copies", "200"};
        if (mode == "Ctrl-C watched") args.push_back("--watch");
        args.push_back(Picture("p.png", 400, 300).string());
        const size_t before = TraySheets();
        printhost_test::BackgroundPrinthost print;
        ASSERT_TRUE(print.Start(args, files));
        ASSERT_TRUE(Eventually([&] { return TraySheets() >= before + 2; })) << print.Out() << print.Err();
        ASSERT_EQ(Ph({"peer", "fault", "busy", "--count", "5"}).code, 0);
        std::string said;
        if (mode == "printhost cancel") {
            const std::string listing = Ph({"jobs"}).out;
            const std::string job = listing.substr(0, listing.find("  "));
            auto cancel = Ph({"cancel", job});
            ASSERT_EQ(cancel.code, 0) << cancel.out << cancel.err;
            said = cancel.out;
        } else {
            ASSERT_EQ(print.Signal(SIGINT), 0);
            EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
            said = print.Err();
        }
        const long printed = SaidPrinted(said);
        EXPECT_GT(printed, 0) << said;
        EXPECT_EQ(static_cast<size_t>(printed), TraySheets() - before) << said;
        if (mode == "printhost cancel") {
            // The print that waited for its job says as much.
            EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
            EXPECT_NE(print.Err().find("the job was cancelled on the device (" + std::to_string(printed) +
                                       " of 200 sheets were printed)\n"),
                      std::string::npos)
                << print.Err();
        }
        ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    }
}

// A split-screen print fills the sheet that waited from an earlier print; cancelled once that
// sheet went to the printer, it says that the earlier picture went with it.
TEST_F(PrinterCancelTest, ACancelledSplitScreenSheetTellsOfTheEarlierPictureOnIt) {
    ASSERT_NO_FATAL_FAILURE(StartPeer({"--sheet-time", "600000"}));
    auto waiting = Ph({"print", "--split", "2", Picture("a.png", 400, 300).string()});
    ASSERT_EQ(waiting.code, 0) << waiting.out << waiting.err;
    ASSERT_NE(waiting.out.find("1 picture waits for the rest of its sheet"), std::string::npos) << waiting.out;
    printhost_test::BackgroundPrinthost print;
    ASSERT_TRUE(print.Start({"print", "--split", "2", Picture("b.png", 400, 300).string()}, files));
    ASSERT_TRUE(Eventually([&] { return Printing(); })) << print.Out() << print.Err();
    ASSERT_EQ(print.Signal(SIGINT), 0);
    EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
    EXPECT_NE(print.Err().find("interrupted: the job is cancelled; nothing was printed; the picture that waited for "
                               "its sheet from an earlier split-screen print was on this job's sheet and went with it"),
              std::string::npos)
        << print.Err();
    EXPECT_EQ(Ph({"jobs"}).out.find("wait"), std::string::npos) << Ph({"jobs"}).out;
}

}  // namespace
