// What printhost says where a user meets the printer: a split-screen picture that waits for
// its sheet, copies the model does not take, a paper the loaded medium does not fit, a job
// the printer holds, the wait while the printer is off, Ctrl-C while a job renders, the jobs
// of one printer, and the simulated printer's own command (its bad values, its tray).
#include <signal.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "peer/control.h"
#include "platform/machine.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Eventually;

using printhost_test::Has;

class PrintMessagesTest : public printhost_test::InstalledPackageTest {
protected:
    void TearDown() override {
        if (peerStarted) Ph({"peer", "stop"});
    }
    void StartPeer(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args{"peer", "start", "--sheet-time", "0"};
        args.insert(args.end(), options.begin(), options.end());
        auto start = Ph(args);
        ASSERT_EQ(start.code, 0) << start.out << start.err;
        peerStarted = true;
    }
    fs::path PeerFolder() const { return machine.Host("C:\\PrinterPeer\\RT310VEUSB001"); }
    // The files in `folder` (those ending in `ending`, when one is given).
    size_t FilesIn(const fs::path& folder, const std::string& ending = "") const {
        std::error_code ec;
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder, ec))
            n += e.is_regular_file() && (ending.empty() || e.path().extension() == ending);
        return n;
    }
    bool peerStarted = false;
};

// A split-screen print whose picture waits for the rest of its sheet holds no sheet: it is
// no refused job, sends nothing to the port and leaves nothing among the printer's rejects;
// the next split-screen print fills the sheet and prints it.
TEST_F(PrintMessagesTest, ASplitScreenPictureWaitsForItsSheet) {
    StartPeer({"--media", "4x6"});
    const fs::path tall = Picture("tall.png", 300, 400);
    auto first = Ph({"print", "--paper", "4x6", "--split", "2", tall.string()});
    EXPECT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_TRUE(Has(first.out, "page 1/1: tall.png (portrait) ... placed\n")) << first.out;
    EXPECT_FALSE(Has(first.out, "sent\n")) << first.out;
    EXPECT_TRUE(Has(first.out, "1 picture waits for the rest of its sheet (1 of 2 pictures)")) << first.out;
    EXPECT_FALSE(Has(first.out + first.err, "refused")) << first.out << first.err;
    EXPECT_TRUE(PortJobs().empty());
    EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\nRT-310 Series: 1 picture waits for the rest of its sheet (1 of 2 "
                                "pictures); the next print to the printer adds its pictures to it, whatever its "
                                "--split and --paper, and one with --print-now sends the sheet as it stands\n");
    EXPECT_EQ(FilesIn(PeerFolder() / "Rejected"), 0u);

    auto second = Ph({"print", "--paper", "4x6", "--split", "2", tall.string()});
    EXPECT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_TRUE(Has(second.out, "printed 1 sheet (split screen, 2 pictures a sheet) on \"RT-310 Series\"")) << second.out << second.err;
    EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\n");
    EXPECT_FALSE(Has(second.out, "waits for the rest")) << second.out;
    EXPECT_EQ(printhost_test::TraySheets(PeerFolder() / "Tray"), 1u);
    EXPECT_EQ(FilesIn(PeerFolder() / "Rejected"), 0u);
}

// The counts of a split-screen print are the sheets and pictures it made: five pictures four
// to a sheet print one sheet and leave one picture waiting; a picture asked on another paper
// joins the sheet that waits, on that sheet's paper, and says so.
TEST_F(PrintMessagesTest, SplitScreenPrintsCountSheetsAndNameTheWaitingSheetsPaper) {
    StartPeer({"--media", "6x8"});
    std::vector<std::string> five{"print", "--paper", "6x8", "--split", "4"};
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) five.push_back(Picture(name, 400, 300).string());
    auto r = Ph(five);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "printed 1 sheet (split screen, 4 pictures a sheet) on \"RT-310 Series\"")) << r.out;
    EXPECT_TRUE(Has(r.out, "1 picture waits for the rest of its sheet (1 of 4 pictures)")) << r.out;
    EXPECT_FALSE(Has(r.out, "printed 5 pages")) << r.out;
    EXPECT_TRUE(Has(Ph({"jobs"}).out, "RT-310 Series: 1 picture waits for the rest of its sheet (1 of 4 pictures)"));
    auto now = Ph({"print", "--paper", "6x8", "--split", "4", "--print-now", Picture("f.png", 400, 300).string()});
    EXPECT_EQ(now.code, 0) << now.out << now.err;
    EXPECT_TRUE(Has(now.out, "printed 1 sheet (split screen, 4 pictures a sheet)")) << now.out;

    auto first = Ph({"print", "--paper", "4x6", "--split", "2", Picture("g.png", 400, 300).string()});
    EXPECT_EQ(first.code, 0) << first.out << first.err;
    auto other = Ph({"print", "--paper", "6x8", "--split", "2", Picture("h.png", 400, 300).string()});
    EXPECT_EQ(other.code, 0) << other.out << other.err;
    EXPECT_TRUE(Has(other.out, "the picture joined the split-screen sheet that waited, of 4x6 paper and 2 pictures a "
                               "sheet: a sheet keeps the paper and the split of its first picture, so --paper 6x8 "
                               "does not apply to it\n"))
        << other.out;
    EXPECT_TRUE(Has(other.out, "printed 1 sheet (split screen, 2 pictures a sheet)")) << other.out;
}

// Copies past what the model takes are refused with the range the options command names for
// the same setting, and no job is made; the model's most is taken.
TEST_F(PrintMessagesTest, CopiesPastTheModelsRangeAreRefusedNamingIt) {
    const fs::path wide = Picture("wide.png", 400, 300);
    auto options = Ph({"options", "-o", "Copies=1000"});
    std::smatch range;
    ASSERT_TRUE(std::regex_search(options.err, range, std::regex("takes a whole number from 1 to [0-9]+")))
        << options.err;
    // Every value the model does not take names its range: numbers out of it are refused
    // values (1), what is no number a malformed command line (2).
    const struct {
        const char* copies;
        int code;
        std::string shown;
    } cases[] = {{"1000", 1, "1000"}, {"9999", 1, "9999"}, {"10000", 1, "10000"}, {"0", 1, "0"},
                 {"-3", 1, "-3"},     {"abc", 2, "\"abc\""}, {"2x", 2, "\"2x\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        auto r = Ph({"print", "--paper", "4x6", "--copies", c.copies, wide.string()});
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(Has(r.err, "printhost print: --copies " + range.str() + " on \"RT-310 Series\", not " + c.shown +
                                   "\n"))
            << r.err;
        EXPECT_FALSE(Has(r.err, "to 9999")) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(PortJobs().empty());
    }
    const std::string most = range.str().substr(range.str().rfind(' ') + 1);
    auto taken = Ph({"print", "--paper", "4x6", "--copies", most, wide.string()});
    EXPECT_EQ(taken.code, 0) << taken.err;
    ASSERT_EQ(PortJobs().size(), 1u);
}

// A paper the loaded medium does not fit: the refusal names the loaded medium as "peer
// status" names it, and the media the paper prints on.
TEST_F(PrintMessagesTest, AMediaMismatchNamesTheLoadedMediumAndTheOnesThePaperNeeds) {
    StartPeer({"--media", "4x6"});
    const std::string status = Ph({"peer", "status"}).out;
    std::smatch loaded;
    ASSERT_TRUE(std::regex_search(status, loaded, std::regex("\nmedia: ([^,\n]+), "))) << status;
    const fs::path wide = Picture("wide.png", 400, 300);
    auto r = Ph({"print", "--paper", "6x8", wide.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(Has(r.err, "prints on " + loaded[1].str())) << r.err;
    EXPECT_TRUE(Has(r.err, "the printer's mounted medium does not fit the paper 6x8: the printer holds " +
                               loaded[1].str() + ", the paper prints on "))
        << r.err;
}

// A job the printer has taken and holds for a fault gets a hint how to go on, as a job
// waiting at the port does.
TEST_F(PrintMessagesTest, AJobHeldByThePrinterSaysHowToGoOn) {
    StartPeer();
    ASSERT_EQ(Ph({"peer", "fault", "jam", "--at-sheet", "1"}).code, 0);
    auto r = Ph({"print", Picture("wide.png", 400, 300).string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "held by the printer: paper jam")) << r.out;
    EXPECT_TRUE(Has(r.out, "(clear the fault at the printer (\"printhost peer clear\") and the job goes on; or "
                           "\"printhost cancel 'RT-310 Series-1'\" cancels it)"))
        << r.out;
}

// With the printer off, the warning says how long the job waits for the printer's answers:
// 2.75 s at the job's start and at each page's.
TEST_F(PrintMessagesTest, ThePrinterOffWarningSaysTheJobsWait) {
    const struct {
        size_t pages;
        const char* wait;
    } cases[] = {{1, "about 5.5 s"}, {3, "about 11 s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        std::vector<std::string> args{"print"};
        for (size_t i = 0; i < c.pages; ++i) args.push_back(Picture("p" + std::to_string(i) + ".png", 40, 30).string());
        auto r = Ph(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Has(r.err, "is off (\"printhost peer start\" switches it on): the job waits " +
                                   std::string(c.wait) + " for answers the printer does not give"))
            << r.err;
    }
}

// A printer that runs but whose status block does not answer is not said to be off: it is said
// not to answer, and the job still goes to its port.
TEST_F(PrintMessagesTest, APrinterWithoutItsStatusBlockIsSaidNotToAnswer) {
    StartPeer();
    ASSERT_EQ(Ph({"peer", "fault", "absent"}).code, 0);
    auto r = Ph({"print", Picture("wide.png", 40, 30).string()});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "printhost print: the printer \"RT-310 Series\" does not answer (it runs, but its status "
                           "block is missing): the job waits about 5.5 s for answers the printer does not give, then "
                           "goes to the port\n"))
        << r.err;
    EXPECT_FALSE(Has(r.err, "is off")) << r.err;
}

// Ctrl-C while a job renders, or while its document starts, cancels it: the program ends with
// the job gone, and neither the spooler's file, the page spool files nor any shared block of
// the machine stays behind.
TEST_F(PrintMessagesTest, CtrlCWhileAJobRendersLeavesNothingBehind) {
    // The printer is off: the document's start and each page wait for answers, so the job
    // renders for a while.
    std::vector<std::string> args{"print"};
    for (const char* name : {"a.png", "b.png", "c.png"}) args.push_back(Picture(name, 400, 300).string());
    const struct {
        const char* when;
        bool inOutput;      // where the program says it has come that far
        const char* shown;
    } cases[] = {
        {"while the document starts", false, "is off"},
        {"while its first page renders", true, "page 1/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        printhost_test::BackgroundPrinthost print;
        ASSERT_TRUE(print.Start(args, files));
        ASSERT_TRUE(Eventually([&] { return Has(c.inOutput ? print.Out() : print.Err(), c.shown); }))
            << print.Out() << print.Err();
        ASSERT_EQ(print.Signal(SIGINT), 0);
        EXPECT_EQ(print.Wait(), 1) << print.Out() << print.Err();
        EXPECT_TRUE(Has(print.Err(), "interrupted: cancelling the job")) << print.Err();
        EXPECT_TRUE(Has(print.Err(), "nothing was printed")) << print.Err();
        EXPECT_EQ(FilesIn(machine.Host("C:\\Windows\\System32\\spool\\PRINTERS")), 0u);
        EXPECT_EQ(FilesIn(machine.Host("C:\\Windows\\Temp"), ".tmp"), 0u);
        EXPECT_TRUE(PortJobs().empty());
        EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\n");
        // The status monitor that the job started ends at its next poll, now that the job is
        // gone, and its status manager's blocks with it.
        const std::string mine = "rt310." + platform::MachineTag() + ".";
        std::vector<std::string> blocks;
        EXPECT_TRUE(Eventually([&] {
            blocks.clear();
            std::error_code ec;
            for (const auto& e : fs::directory_iterator("/dev/shm", ec))
                if (e.path().filename().string().rfind(mine, 0) == 0) blocks.push_back(e.path().filename().string());
            return blocks.empty();
        })) << testing::PrintToString(blocks);
    }
}

// "jobs --printer NAME" names the printer as every other command does.
TEST_F(PrintMessagesTest, JobsTakesThePrinterAsAnOption) {
    ASSERT_EQ(Ph({"print", Picture("wide.png", 40, 30).string()}).code, 0);  // waits at the port
    const auto positional = Ph({"jobs", "RT-310 Series"});
    ASSERT_EQ(positional.code, 0) << positional.err;
    ASSERT_TRUE(Has(positional.out, "RT-310 Series-1")) << positional.out;
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"jobs", "--printer", "RT-310 Series"}, 0, "RT-310 Series-1"},
        {{"jobs", "--printer", "Nobody"}, 1, "no printer named \"Nobody\""},
        {{"jobs", "--printer", "Nobody", "RT-310 Series"}, 2, "name the printer once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto r = Ph(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(Has(r.out + r.err, c.says)) << r.out << r.err;
    }
    EXPECT_EQ(Ph({"jobs", "--printer", "RT-310 Series"}).out, positional.out);
}

// A bad value for "peer start" is told in the voice of every printhost command, and nothing
// is started.
TEST_F(PrintMessagesTest, PeerStartRefusesBadValuesInTheOneVoice) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"peer", "start", "--media", "A0"}, "unknown media \"A0\"; give a paper of the printer (\"4x6\""},
        {{"peer", "start", "--media", "256"}, "unknown media \"256\""},
        {{"peer", "start", "--sheets", "-1"}, "--sheets"},
        {{"peer", "start", "--sheet-time", "soon"}, "--sheet-time"},
        {{"peer", "start", "--colour", "red"}, "--colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto r = Ph(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("printhost peer start: ", 0), 0u) << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
        EXPECT_TRUE(Has(r.err, "\n(see \"printhost peer start --help\")\n")) << r.err;
        EXPECT_FALSE(Has(r.err, "Run with --help")) << r.err;
        EXPECT_FALSE(peer::RunningPeer(PeerFolder())) << r.out;
    }
}

// "peer status" counts the tray's sheets and names the last few in printing order (copy 10
// after copy 9, not after copy 1); --tray lists them all.
TEST_F(PrintMessagesTest, PeerStatusShowsTheLastSheetsInPrintingOrder) {
    StartPeer();
    auto r = Ph({"print", "--copies", "12", Picture("wide.png", 40, 30).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(Has(r.out, "printed 1 page")) << r.out;
    auto listed = [](const std::string& status) {
        std::vector<std::string> names;
        std::istringstream lines(status.substr(status.find("\ntray: ") + 1));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) names.push_back(line);
        return names;
    };
    const std::string status = Ph({"peer", "status"}).out;
    EXPECT_TRUE(Has(status, "(12 sheets, each named JOB-PAGE-COPY.png; the last 5 printed below, "
                            "\"printhost peer status --tray\" lists them all)"))
        << status;
    EXPECT_EQ(listed(status), (std::vector<std::string>{"  000001-001-8.png", "  000001-001-9.png",
                                                        "  000001-001-10.png", "  000001-001-11.png",
                                                        "  000001-001-12.png"}));
    const std::vector<std::string> all = listed(Ph({"peer", "status", "--tray"}).out);
    ASSERT_EQ(all.size(), 12u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], "  000001-001-" + std::to_string(i + 1) + ".png");
}

}  // namespace

namespace {

// A job the driver fails (two pictures too long to compose on a free-size split sheet) is told
// as a failure of the driver, not as a cancel that nobody made.
TEST_F(PrintMessagesTest, AJobTheDriverFailedIsToldAsItsFailure) {
    StartPeer({"--media", "Free size"});
    const std::string strip = Picture("strip.png", 60000, 1).string();
    auto print = Ph({"print", "--paper", "Free size", "--split", "4", "--print-now", strip, strip});
    EXPECT_EQ(print.code, 1) << print.out << print.err;
    EXPECT_TRUE(Has(print.err, "the document could not be finished (the driver failed the job; nobody cancelled it); "
                               "nothing was printed"))
        << print.err;
    EXPECT_FALSE(Has(print.err, "cancelled)")) << print.err;
}

}  // namespace
