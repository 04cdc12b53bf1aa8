// What printhost says of a job the spooler delivered to the printer's port: printed only once
// the printer took it and put its sheets out; else where it waits and why, listed by "jobs"
// under the request id that "print" names, and taken back by "cancel" (its port file only).
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "peer/control.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Eventually;

class PortJobsTest : public printhost_test::InstalledPackageTest {
protected:
    void TearDown() override {
        if (peerStarted) Ph({"peer", "stop"});
    }
    void StartPeer() {
        auto start = Ph({"peer", "start"});
        ASSERT_EQ(start.code, 0) << start.out << start.err;
        peerStarted = true;
    }
    size_t TraySheets() { return printhost_test::TraySheets(machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Tray")); }
    static std::string RequestId(const std::string& out) { return printhost_test::RequestId(out); }
    bool peerStarted = false;
};

// The printer is off: the job waits at the port, and print says so rather than "printed".
TEST_F(PortJobsTest, AJobWaitingForAnOffPrinterIsNotCalledPrinted) {
    auto r = Ph({"print", Picture("photo.png", 400, 300).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string id = RequestId(r.out);
    ASSERT_EQ(id.rfind("RT-310 Series-", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("printed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sent to the printer \"RT-310 Series\" (job " + id.substr(14) +
                         ", 1 page); waiting at the port: the printer is off\n"),
              std::string::npos)
        << r.out;
    ASSERT_EQ(PortJobs().size(), 1u);
    auto jobs = Ph({"jobs"});
    EXPECT_EQ(jobs.code, 0) << jobs.err;
    EXPECT_EQ(jobs.out.rfind(id + "  " + PortJobs()[0].filename().string() + "  waiting at the port: the printer is off  ", 0),
              0u)
        << jobs.out;
    auto printers = Ph({"printers"});
    EXPECT_NE(printers.out.find("  jobs:   0 queued, 1 waiting at the port\n  state:  off"), std::string::npos)
        << printers.out;
}

// A fault holds the job at the port: said, listed with the fault, and cancel takes the file
// away and nothing else; once the printer is ready a job is printed and said so.
TEST_F(PortJobsTest, AJobHeldByAFaultIsListedAndCancelledAtThePort) {
    StartPeer();
    ASSERT_EQ(Ph({"peer", "fault", "jam"}).code, 0);
    auto r = Ph({"print", Picture("photo.png", 400, 300).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string id = RequestId(r.out);
    EXPECT_EQ(r.out.find("printed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; waiting at the port: paper jam\n"), std::string::npos) << r.out;
    auto jobs = Ph({"jobs", "RT-310 Series"});
    EXPECT_NE(jobs.out.find(id + "  "), std::string::npos) << jobs.out;
    EXPECT_NE(jobs.out.find("  waiting at the port: paper jam  "), std::string::npos) << jobs.out;

    fs::path other = files / "not-a-job.prn";
    std::ofstream(other) << "kept";
    auto cancel = Ph({"cancel", id});
    EXPECT_EQ(cancel.code, 0) << cancel.err;
    EXPECT_NE(cancel.out.find("cancelled job " + id.substr(14) + " on \"RT-310 Series\""), std::string::npos)
        << cancel.out;
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\n");
    EXPECT_TRUE(fs::exists(other));
    // The printer itself was left alone: still jammed, still running.
    EXPECT_NE(Ph({"printers"}).out.find("  state:  paper jam\n"), std::string::npos);

    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    auto printed = Ph({"print", Picture("next.png", 400, 300).string()});
    ASSERT_EQ(printed.code, 0) << printed.err;
    EXPECT_NE(printed.out.find("printed 1 page on \"RT-310 Series\" (job "), std::string::npos) << printed.out;
    EXPECT_EQ(TraySheets(), 1u) << "the cancelled job never reached the tray";
    EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\n");
}

// A job the printer has taken (held mid-job by a jam): cancel asks the printer, which lets
// it go, and nothing of the job is left (its file at the port, the printer's record of its
// progress); the sheets it did not print are never printed.
TEST_F(PortJobsTest, CancelOfATakenJobAsksThePrinter) {
    StartPeer();
    ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
    auto r = Ph({"print", Picture("one.png", 400, 300).string(), Picture("two.png", 400, 300).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string id = RequestId(r.out);
    EXPECT_NE(r.out.find("held by the printer: paper jam"), std::string::npos) << r.out;
    ASSERT_EQ(PortJobs().size(), 1u);
    const fs::path progress =
        machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Work") / (PortJobs()[0].stem().string() + ".progress");
    ASSERT_TRUE(fs::exists(progress));

    auto cancel = Ph({"cancel", id});
    EXPECT_EQ(cancel.code, 0) << cancel.out << cancel.err;
    EXPECT_NE(cancel.out.find("cancelled job " + id.substr(14) + " on \"RT-310 Series\": the printer cancelled it"),
              std::string::npos)
        << cancel.out;
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_FALSE(fs::exists(progress));
    EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\n");
    ASSERT_EQ(Ph({"peer", "clear"}).code, 0);
    auto next = Ph({"print", Picture("next.png", 400, 300).string()});
    ASSERT_EQ(next.code, 0) << next.err;
    EXPECT_NE(next.out.find("printed 1 page"), std::string::npos) << next.out;
    EXPECT_EQ(TraySheets(), 2u) << "the cancelled job's second sheet was never printed";
}

// The printer was switched off with a job it had taken: cancel takes the job, and with it
// everything the job left (its file, the pages "printhost decode" wrote beside it, the
// printer's record of its progress); the printer, switched on again, prints nothing of it.
TEST_F(PortJobsTest, CancelWithThePrinterOffLeavesNothingOfTheJob) {
    StartPeer();
    ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "2"}).code, 0);
    auto r = Ph({"print", Picture("one.png", 400, 300).string(), Picture("two.png", 400, 300).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string id = RequestId(r.out);
    ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
    peerStarted = false;
    ASSERT_EQ(PortJobs().size(), 1u);
    const fs::path file = PortJobs()[0];
    const fs::path progress =
        machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Work") / (file.stem().string() + ".progress");
    ASSERT_TRUE(fs::exists(progress));
    // Pages decode wrote beside the job stay when the job goes: the printer's clean-up is not theirs.
    fs::path pages = file;
    pages += "-pages";
    auto decode = Ph({"decode", "--out", pages.string(), file.string()});
    ASSERT_TRUE(fs::exists(pages / "page-001.png")) << decode.out << decode.err;
    EXPECT_NE(Ph({"jobs"}).out.find(id + "  " + file.filename().string() + "  waiting at the port: the printer is off"),
              std::string::npos);

    auto cancel = Ph({"cancel", id});
    EXPECT_EQ(cancel.code, 0) << cancel.out << cancel.err;
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_TRUE(fs::exists(pages / "page-001.png"));
    EXPECT_FALSE(fs::exists(progress));
    EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\n");
    StartPeer();
    auto next = Ph({"print", Picture("next.png", 400, 300).string()});
    ASSERT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(TraySheets(), 2u) << "one sheet of the cancelled job, one of the next";
}

// Job numbers start again with a new store while the printer's folder stays: the tray holds
// sheets of an older job 1 when the new job 1 is printed. What is said printed of the new job
// is its own sheets only, cancelled in any state or printed on a split-screen sheet.
struct OlderSheetsCase {
    const char* name;
    std::vector<std::string> fault;  // "printhost peer fault" arguments before the print ({}: none)
    int pictures;
    bool split;   // printed two pictures a sheet
    bool kill;    // the printer is killed before the cancel
    bool cancel;  // "printhost cancel" of the job
    const char* said;  // in the cancel's output, else in the print's
};

class OlderSheetsTest : public PortJobsTest, public testing::WithParamInterface<OlderSheetsCase> {};

TEST_P(OlderSheetsTest, OnlyTheJobsOwnSheetsAreCounted) {
    const OlderSheetsCase& c = GetParam();
    const fs::path tray = machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Tray");
    fs::create_directories(tray);
    for (const char* older : {"000001-001-1.png", "000001-001-2.png", "000001-002-1.png"})
        std::ofstream(tray / older) << "a sheet of an older job 1";
    StartPeer();
    if (!c.fault.empty()) {
        std::vector<std::string> fault{"peer", "fault"};
        fault.insert(fault.end(), c.fault.begin(), c.fault.end());
        ASSERT_EQ(Ph(fault).code, 0);
    }
    std::vector<std::string> print{"print"};
    if (c.split) print.insert(print.end(), {"--split", "2"});
    for (int i = 1; i <= c.pictures; ++i) print.push_back(Picture("p" + std::to_string(i) + ".png", 400, 300).string());
    auto printed = Ph(print);
    ASSERT_EQ(printed.code, 0) << printed.out << printed.err;
    ASSERT_EQ(RequestId(printed.out), "RT-310 Series-1") << printed.out;
    if (c.kill) {
        const fs::path peerFolder = machine.Host("C:\\PrinterPeer\\RT310VEUSB001");
        const auto running = peer::RunningPeer(peerFolder);
        ASSERT_TRUE(running);
        ASSERT_EQ(::kill(static_cast<pid_t>(*running), SIGKILL), 0);
        peerStarted = false;
        ASSERT_TRUE(Eventually([&] { return !peer::RunningPeer(peerFolder); }));
    }
    std::string said = printed.out;
    if (c.cancel) {
        auto cancel = Ph({"cancel", "RT-310 Series-1"});
        ASSERT_EQ(cancel.code, 0) << cancel.out << cancel.err;
        said = cancel.out;
    }
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, OlderSheetsTest,
    testing::Values(
        OlderSheetsCase{"CancelledOnThePrinterBeforeItsFirstSheet", {"jam", "--at-sheet", "1"}, 1, false, false, true,
                        ": the printer cancelled it (it was held by the printer: paper jam (0 of 1 sheets printed)); "
                        "nothing was printed\n"},
        OlderSheetsCase{"CancelledOnThePrinterAfterItsFirstSheet", {"jam", "--at-sheet", "2"}, 2, false, false, true,
                        "); 1 of 2 sheets were printed\n"},
        OlderSheetsCase{"CancelledOnceThePrinterWasKilledAfterItsFirstSheet", {"jam", "--at-sheet", "2"}, 2, false,
                        true, true, ": its file 000001.prn is removed from the port; 1 of 2 sheets were printed\n"},
        OlderSheetsCase{"CancelledWaitingAtThePort", {"jam"}, 1, false, false, true,
                        ": its file 000001.prn is removed from the port; nothing was printed\n"},
        OlderSheetsCase{"PrintedOnASplitScreenSheet", {}, 2, true, false, false,
                        "printed 1 sheet (split screen, 2 pictures a sheet) on \"RT-310 Series\" (job 1)\n"}),
    [](const testing::TestParamInfo<OlderSheetsCase>& info) { return std::string(info.param.name); });

// The simulated printer's numbers from the command line: each is taken at both ends of its
// range and refused one past them, before anything starts.
TEST_F(PortJobsTest, PeerNumbersAreTakenAtTheirEndsAndRefusedPastThem) {
    const std::vector<std::string> refused[] = {
        {"start", "--sheets", "1000001"},       {"start", "--sheets", "-1"},
        {"start", "--ribbon", "65536"},         {"start", "--ribbon", "-1"},
        {"start", "--sheet-time", "600001"},    {"start", "--sheet-time", "-1"},
        {"fault", "jam", "--at-sheet", "0"},    {"fault", "jam", "--at-sheet", "1000001"},
        {"fault", "busy", "--count", "1001"},   {"fault", "busy", "--count", "-1"},
    };
    for (const auto& args : refused) {
        std::vector<std::string> line{"peer"};
        line.insert(line.end(), args.begin(), args.end());
        SCOPED_TRACE(testing::PrintToString(line));
        auto r = Ph(line);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(args[args.size() - 2]), std::string::npos) << r.err;
    }
    for (const char* end : {"upper", "lower"}) {
        SCOPED_TRACE(end);
        const bool upper = std::string(end) == "upper";
        auto start = Ph({"peer", "start", "--sheets", upper ? "1000000" : "0", "--ribbon", upper ? "65535" : "0",
                         "--sheet-time", upper ? "600000" : "0"});
        ASSERT_EQ(start.code, 0) << start.out << start.err;
        peerStarted = true;
        EXPECT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", upper ? "1000000" : "1"}).code, 0);
        EXPECT_EQ(Ph({"peer", "fault", "busy", "--count", upper ? "1000" : "0"}).code, 0);
        ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
        peerStarted = false;
    }
}

// cancel takes N and PRINTER-N; anything else is not a job id.
TEST_F(PortJobsTest, CancelTakesTheRequestIdThatPrintNames) {
    struct Case {
        const char* what;
        std::string job;  // "#" stands for the job's number
        int code;
        const char* message;  // part of standard output or standard error
    };
    const Case cases[] = {
        {"the request id", "RT-310 Series-#", 0, "cancelled job #"},
        {"the request id, other case", "rt-310 series-#", 0, "cancelled job #"},
        {"the number", "#", 0, "cancelled job #"},
        {"a word", "photo", 2, "\"photo\" is not a job id"},
        {"a number with a tail", "#x", 2, "is not a job id"},
        {"a printer without a number", "RT-310 Series-", 2, "is not a job id"},
        {"zero", "0", 2, "\"0\" is not a job id"},
        {"an unknown printer", "Nobody-#", 1, "no printer named \"Nobody\""},
        {"another job", "RT-310 Series-999", 1, "no job 999 on \"RT-310 Series\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (PortJobs().empty()) {
            ASSERT_EQ(Ph({"print", Picture("photo.png", 40, 30).string()}).code, 0);
        }
        ASSERT_EQ(PortJobs().size(), 1u);
        const std::string number = std::to_string(std::stoul(PortJobs()[0].stem().string()));
        auto with = [&](std::string text) {
            for (size_t at; (at = text.find('#')) != std::string::npos;) text.replace(at, 1, number);
            return text;
        };
        auto r = Ph({"cancel", with(c.job)});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(with(c.message)), std::string::npos) << r.out << r.err;
        EXPECT_EQ(PortJobs().empty(), c.code == 0);
    }
}


// The paper rule the README gives: a paper prints on each medium the model lets it, 4x6
// also with 6x8 loaded; a paper the loaded medium does not take is refused before anything
// is printed.
TEST_F(PortJobsTest, APaperPrintsOnEachMediumTheModelLetsIt) {
    struct Case {
        const char* media;
        const char* paper;
        bool prints;
    };
    const Case cases[] = {
        {"6x8", "4x6", true},
        {"6x8", "6x8", true},
        {"6x8", "4x6 x2", true},
        {"6x8", "5x7", false},
        {"4x6", "6x8", false},
    };
    fs::path picture = Picture("photo.png", 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.paper) + " with " + c.media + " loaded");
        auto start = Ph({"peer", "start", "--media", c.media});
        ASSERT_EQ(start.code, 0) << start.err;
        peerStarted = true;
        auto r = Ph({"print", "--paper", c.paper, picture.string()});
        EXPECT_EQ(r.code, c.prints ? 0 : 1) << r.out << r.err;
        EXPECT_EQ(r.out.find("printed 1 page on \"RT-310 Series\"") != std::string::npos, c.prints) << r.out;
        if (!c.prints) {
            EXPECT_NE(r.err.find("the printer's mounted medium does not fit the paper"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(PortJobs().empty());
        ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
        peerStarted = false;
    }
}

}  // namespace
