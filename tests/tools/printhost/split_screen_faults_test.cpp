// A split-screen sheet under faults: a print killed at a chosen point leaves the pictures that
// waited as they were, and pictures whose page files were not written whole are dropped and
// said so by the next command, which goes on with the whole ones.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Has;

class SplitScreenFaultsTest : public printhost_test::SplitScreenPrinterTest {
protected:
    fs::path Tray() const { return machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Tray"); }
    // The page spool file of waiting page `number` in the machine's temporary folder.
    fs::path PageFile(unsigned number) const {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%04X.tmp", number);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(machine.Host("C:\\Windows\\Temp"), ec))
            if (e.path().filename().string().ends_with(suffix)) return e.path();
        return {};
    }
    // Runs printhost with a kill at `point`; its exit code.
    int KilledAt(const std::string& point, const std::vector<std::string>& args) {
        printhost_test::BackgroundPrinthost killed;
        if (!killed.Start(args, files, {"PRINTHOST_TEST_KILL_AT=" + point})) return -1;
        killed.CloseInput();
        return killed.Wait();
    }
};

// The second print of a sheet of two, killed as it spools its page or once it has sent the
// sheet: the first picture still waits, and the next print sends it with its own.
TEST_F(SplitScreenFaultsTest, AKilledPrintLeavesTheWaitingPictureAsItWas) {
    StartPeer();
    const std::string a = Picture("a.png", 400, 300, 20).string(), b = Picture("b.png", 400, 300, 20).string(),
                      c = Picture("c.png", 400, 300, 20).string();
    const struct {
        const char* point;
        const char* name;
    } rows[] = {
        {"page-spool-started", "its page begun"},
        {"sheet-sent", "the sheet sent"},
    };
    size_t sheets = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = Ph({"print", "--split", "2", a});
        ASSERT_EQ(first.code, 0) << first.out << first.err;
        ASSERT_TRUE(Has(first.out, "1 picture waits for the rest of its sheet (1 of 2 pictures)")) << first.out;
        ASSERT_EQ(KilledAt(row.point, {"print", "--split", "2", b}), 128 + SIGKILL);
        auto jobs = Ph({"jobs"});
        EXPECT_TRUE(Has(jobs.out, "1 picture waits for the rest of its sheet (1 of 2 pictures)"))
            << jobs.out << jobs.err;
        auto next = Ph({"print", "--split", "2", c});
        ASSERT_EQ(next.code, 0) << next.out << next.err;
        EXPECT_TRUE(Has(next.out, "the sheet held 1 picture of job ")) << next.out;
        EXPECT_TRUE(Has(next.out, "printed 1 sheet (split screen, 2 pictures a sheet)")) << next.out;
        EXPECT_EQ(printhost_test::TraySheets(Tray()), ++sheets);
    }
}

// A waiting picture whose page file was cut short is dropped by the next command, which says
// which one it was and keeps the whole ones; printing goes on.
TEST_F(SplitScreenFaultsTest, APictureNotWrittenWholeIsDroppedAndSaid) {
    StartPeer();
    const std::string a = Picture("a.png", 400, 300, 20).string(), b = Picture("b.png", 400, 300, 20).string();
    const struct {
        const char* name;
        const char* split;
        std::vector<std::string> pictures;  // of the first print
        unsigned cut;                       // the page file cut short
        const char* said;
        const char* nextWaits;  // what the next print of one picture leaves waiting
    } rows[] = {
        {"the only picture", "2", {a}, 1,
         "picture 1 of the 1 that waited on the split-screen sheet was not written whole (its print was stopped as "
         "it wrote it) and is dropped; no picture waits now\n",
         "1 picture waits for the rest of its sheet (1 of 2 pictures)"},
        {"the second of two", "4", {a, b}, 2,
         "picture 2 of the 2 that waited on the split-screen sheet was not written whole (its print was stopped as "
         "it wrote it) and is dropped; 1 picture still waits\n",
         "2 pictures wait for the rest of their sheet (2 of 4 pictures)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> print = {"print", "--split", row.split};
        print.insert(print.end(), row.pictures.begin(), row.pictures.end());
        auto first = Ph(print);
        ASSERT_EQ(first.code, 0) << first.out << first.err;
        const fs::path cut = PageFile(row.cut);
        ASSERT_FALSE(cut.empty());
        fs::resize_file(cut, fs::file_size(cut) / 2);
        auto jobs = Ph({"jobs"});
        EXPECT_EQ(jobs.code, 0) << jobs.err;
        EXPECT_TRUE(Has(jobs.err, row.said)) << jobs.err;
        for (int again = 0; again < 2; ++again) {
            auto next = Ph({"print", "--split", row.split, a});
            ASSERT_EQ(next.code, 0) << next.out << next.err;
            if (again == 0) {
                EXPECT_TRUE(Has(next.out, row.nextWaits)) << next.out;
            }
        }
        // The sheet is emptied for the next row: one print with --print-now sends what waits.
        auto flush = Ph({"print", "--split", row.split, "--print-now", a});
        ASSERT_EQ(flush.code, 0) << flush.out << flush.err;
        EXPECT_FALSE(Has(Ph({"jobs"}).out, "wait")) << row.name;
    }
}

}  // namespace
