// A split-screen sheet that waits between prints, where it meets the user: the pictures that
// join it take its paper and split, a preference stored while it waits keeps the user's own
// split settings, a print that only places its picture neither waits for nor warns of an off
// printer, a cancel of such a print's job and a locked setting say where the picture waits.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "pictures/picture_io.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Has;

class SplitScreenSheetTest : public printhost_test::SplitScreenPrinterTest {
protected:
    fs::path PeerFolder() const { return machine.Host("C:\\PrinterPeer\\RT310VEUSB001"); }
};

// The dark boxes of a sheet along its longer side: each picture's extent in its tile.
struct Box {
    uint32_t left, top, right, bottom;
};
std::vector<Box> DarkBoxes(const pictures::Picture& sheet) {
    const uint32_t w = sheet.width(), h = sheet.height();
    const bool across = w >= h;  // tiles side by side, else stacked
    const uint32_t length = across ? w : h, breadth = across ? h : w;
    auto dark = [&](uint32_t along, uint32_t side) {
        return *(across ? sheet.pixel(along, side) : sheet.pixel(side, along)) < 128;
    };
    std::vector<Box> boxes;
    bool inside = false;
    for (uint32_t a = 0; a <= length; ++a) {
        uint32_t first = breadth, last = 0;
        for (uint32_t s = 0; a < length && s < breadth; ++s)
            if (dark(a, s)) {
                first = std::min(first, s);
                last = s;
            }
        const bool any = first < breadth;
        if (any && !inside) boxes.push_back({a, first, a, last});
        if (any) {
            Box& box = boxes.back();
            box.right = a;
            box.top = std::min(box.top, first);
            box.bottom = std::max(box.bottom, last);
        }
        inside = any;
    }
    return boxes;
}

// A picture asked on another paper and split joins the waiting sheet as its first picture
// did: the job is of the sheet's paper (the printer, 4x6 loaded, prints it), the words give the
// sheet's count and say what does not apply, and both pictures fill their tiles alike.
TEST_F(SplitScreenSheetTest, APictureJoiningTheSheetTakesItsPaperAndSplit) {
    StartPeer();
    auto first = Ph({"print", "--split", "2", Picture("first.png", 400, 300, 20).string()});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    ASSERT_TRUE(Has(first.out, "1 picture waits for the rest of its sheet (1 of 2 pictures)")) << first.out;
    auto other = Ph({"print", "--split", "4", "--paper", "6x8", Picture("second.png", 400, 300, 20).string()});
    ASSERT_EQ(other.code, 0) << other.out << other.err;
    EXPECT_TRUE(Has(other.out, "the picture joined the split-screen sheet that waited, of 4x6 paper and 2 pictures a "
                               "sheet: a sheet keeps the paper and the split of its first picture, so --paper 6x8 "
                               "and --split 4 do not apply to it\n"))
        << other.out;
    EXPECT_TRUE(Has(other.out, "printed 1 sheet (split screen, 2 pictures a sheet)")) << other.out;
    EXPECT_TRUE(Has(printhost_test::Slurp(PeerFolder() / "peer.log"), "1 sheet(s) (1 page(s)) of 4x6"));

    const fs::path tray = PeerFolder() / "Tray";
    ASSERT_EQ(printhost_test::TraySheets(tray), 1u);
    fs::path printed;
    for (const auto& e : fs::directory_iterator(tray)) printed = e.path();
    pictures::Picture sheet;
    std::string error;
    ASSERT_TRUE(pictures::ReadPicture(printed, sheet, error)) << error;
    const auto boxes = DarkBoxes(sheet);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].right - boxes[0].left, boxes[1].right - boxes[1].left);
    EXPECT_EQ(boxes[0].bottom - boxes[0].top, boxes[1].bottom - boxes[1].top);
    EXPECT_EQ(boxes[0].top, boxes[1].top);
}

// The job number a print's request line gives ("request id is RT-310 Series-3 ..." gives "3").
std::string JobOf(const std::string& out) {
    const std::string id = printhost_test::RequestId(out);
    return id.empty() ? "(no request id)" : id.substr(id.rfind('-') + 1);
}

// Every print whose picture joins a waiting sheet says so: the sheet's paper and split, the
// earlier job's picture on it, which of its own options do not apply, and the copies the
// sheet prints, which are those of the print that sends it (the earlier picture on each). The
// copies of a print that only joins are not the sheet's.
TEST_F(SplitScreenSheetTest, EveryPrintJoiningTheSheetSaysWhatItJoinedAndWhatDoesNotApply) {
    StartPeer();
    const std::string first = Picture("first.png", 400, 300).string();
    const std::string second = Picture("second.png", 400, 300).string();
    const std::string sends1 = "; this print sends it, in 1 copy: a sheet prints the copies of the print that sends it\n";
    const struct {
        const char* name;
        std::string split;                    // the earlier print's --split
        size_t earlierPictures;               // and its pictures: all but the last go out on full sheets
        std::vector<std::string> options;     // the joining print's
        std::string joined;                   // what its line of the joined sheet ends with
        std::string held;                     // what its line of the sheet's pictures ends with
        std::vector<std::string> notApplying;  // its options said not to apply
        size_t sheets;                        // the sheets it puts in the tray
    } rows[] = {
        {"a plain print", "2", 1, {}, "of 4x6 paper and 2 pictures a sheet\n", sends1, {}, 1},
        {"after a print that sent a sheet", "2", 3, {}, "of 4x6 paper and 2 pictures a sheet\n", sends1, {}, 1},
        {"another paper",
         "2",
         1,
         {"--paper", "6x8"},
         "of 4x6 paper and 2 pictures a sheet: a sheet keeps the paper and the split of its first picture, so "
         "--paper 6x8 does not apply to it\n",
         sends1,
         {"--paper 6x8"},
         1},
        {"another split",
         "2",
         1,
         {"--split", "4"},
         "of 4x6 paper and 2 pictures a sheet: a sheet keeps the paper and the split of its first picture, so "
         "--split 4 does not apply to it\n",
         sends1,
         {"--split 4"},
         1},
        {"copies on a picture that only joins",
         "4",
         1,
         {"--split", "4", "--copies", "3"},
         "of 4x6 paper and 4 pictures a sheet\n",
         "; it waits for more pictures, so --copies 3 does not apply to it: a sheet prints the copies of the print "
         "that sends it\n",
         {"--copies 3"},
         0},
        {"copies on the picture that fills the sheet",
         "2",
         1,
         {"--copies", "3"},
         "of 4x6 paper and 2 pictures a sheet\n",
         "; this print sends it, in 3 copies, the earlier picture on each: a sheet prints the copies of the print "
         "that sends it\n",
         {},
         3},
    };
    const fs::path tray = PeerFolder() / "Tray";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> earlierArgs = {"print", "--split", row.split};
        earlierArgs.insert(earlierArgs.end(), row.earlierPictures, first);
        auto earlier = Ph(earlierArgs);
        ASSERT_TRUE(Has(earlier.out, "1 picture waits for the rest of its sheet")) << earlier.out << earlier.err;
        const size_t traySheets = printhost_test::TraySheets(tray);
        std::vector<std::string> args = {"print"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(second);
        auto joining = Ph(args);
        EXPECT_EQ(joining.code, 0) << joining.err;
        EXPECT_TRUE(Has(joining.out, "the picture joined the split-screen sheet that waited, " + row.joined))
            << joining.out;
        EXPECT_TRUE(Has(joining.out, "\nthe sheet held 1 picture of job " + JobOf(earlier.out) + row.held))
            << joining.out;
        std::string notApplying;
        for (size_t at = joining.out.find("not apply"); at != std::string::npos;
             at = joining.out.find("not apply", at + 1)) {
            const size_t begin = joining.out.rfind('\n', at) + 1;
            notApplying += joining.out.substr(begin, joining.out.find('\n', at) - begin) + "\n";
        }
        for (const std::string option : {"--paper 6x8", "--split 4", "--copies 3"}) {
            const bool said = std::find(row.notApplying.begin(), row.notApplying.end(), option) != row.notApplying.end();
            EXPECT_EQ(Has(notApplying, option), said) << option << ":\n" << joining.out;
        }
        EXPECT_EQ(printhost_test::TraySheets(tray) - traySheets, row.sheets);
        if (row.sheets == 0) {
            ASSERT_EQ(Ph({"print", "--split", row.split, "--print-now", first}).code, 0);
        }
    }
}

// A print that only places its picture makes no file at the port and names none; the print
// that sends the sheet names its own.
TEST_F(SplitScreenSheetTest, APrintThatOnlyPlacesItsPictureNamesNoPortFile) {
    StartPeer();
    const std::string picture = Picture("p.png", 400, 300).string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool sends;
    } steps[] = {
        {"the first picture", {"print", "--split", "4", picture}, false},
        {"a picture joining it", {"print", "--split", "4", picture}, false},
        {"the print that sends the sheet", {"print", "--split", "4", "--print-now", picture}, true},
    };
    int job = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        auto r = Ph(s.args);
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string request = "request id is RT-310 Series-" + std::to_string(++job) + " (1 page): port USB001, ";
        EXPECT_EQ(Has(r.out, request + "no port file: the picture waits on the split-screen sheet, and the print that "
                                       "sends the sheet makes one\n"),
                  !s.sends)
            << r.out;
        EXPECT_EQ(Has(r.out, request + "file C:\\Ports\\USB001\\00000" + std::to_string(job) + ".prn"), s.sends)
            << r.out;
        if (!s.sends) {
            EXPECT_TRUE(PortJobs().empty());
        }
    }
}

// A preference stored while a sheet waits stores what the user changed: the pages show the
// sheet's split settings, but the stored ones stay the user's, so that once the sheet is
// printed a plain print prints.
TEST_F(SplitScreenSheetTest, StoringPreferencesWhileASheetWaitsKeepsTheUsersSplit) {
    StartPeer();
    const std::string picture = Picture("p.png", 400, 300).string();
    ASSERT_EQ(Ph({"print", "--split", "2", picture}).code, 0);
    EXPECT_EQ(Listed("Pictures"), "2 pictures");  // shown, and locked, while the sheet waits
    auto stored = Ph({"options", "-o", "Show status messages while printing=off"});
    ASSERT_EQ(stored.code, 0) << stored.err;
    auto now = Ph({"print", "--split", "2", "--print-now", picture});
    ASSERT_TRUE(Has(now.out, "printed 1 sheet")) << now.out << now.err;
    EXPECT_EQ(Listed("Pictures"), "Off");
    EXPECT_EQ(Listed("Show status messages while printing"), "off");
    auto plain = Ph({"print", picture});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_TRUE(Has(plain.out, "printed 1 page")) << plain.out;
    EXPECT_FALSE(Has(plain.out, "waits for the rest")) << plain.out;
}

// Nothing goes to an off printer from a print that only places its picture: no warning of the
// printer, and "placed", whether --split or the stored preferences set the split; the print
// that fills the sheet sends it, and is warned of.
TEST_F(SplitScreenSheetTest, APrintThatOnlyPlacesItsPictureNeitherWarnsNorSends) {
    const std::string picture = Picture("p.png", 400, 300).string();
    ASSERT_EQ(Ph({"options", "-o", "Pictures=2 pictures", "-o", "Show status messages while printing=off"}).code, 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool sends;
    } steps[] = {
        {"split by the preferences", {"print", picture}, false},
        {"filling the sheet", {"print", picture}, true},
        {"split by --split", {"print", "--split", "2", picture}, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        auto r = Ph(s.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "page 1/1: p.png (landscape) ... placed\n")) << r.out;
        EXPECT_FALSE(Has(r.out, " sent\n")) << r.out;
        EXPECT_EQ(Has(r.err, "is off"), s.sends) << r.err;
        EXPECT_EQ(Has(r.out, "nothing sent to the printer"), !s.sends) << r.out;
    }
    EXPECT_EQ(PortJobs().size(), 1u);
}

// A cancel of a print that only placed its picture names no lost job: it says the picture
// waits on the sheet and how the sheet prints. A setting the waiting sheet locks says so and
// what frees it; the order, locked while pictures are not 4, says that.
TEST_F(SplitScreenSheetTest, ACancelAndALockedSettingSayWhereThePictureWaits) {
    StartPeer();
    const std::string picture = Picture("p.png", 400, 300).string();
    auto placed = Ph({"print", "--split", "2", picture});
    ASSERT_TRUE(Has(placed.out, "nothing sent to the printer \"RT-310 Series\" yet (job 1)")) << placed.out;
    auto cancel = Ph({"cancel", "1"});
    EXPECT_EQ(cancel.code, 1);
    EXPECT_EQ(cancel.err,
              "printhost cancel: job 1 on \"RT-310 Series\" sent nothing to cancel: its picture waits on the "
              "split-screen sheet (1 of 2 pictures), which is no job yet; the sheet prints when the pictures of the "
              "next prints fill it (every print to the printer joins it, whatever its --split and --paper), or at "
              "once with one that has --print-now (\"printhost print --split 2 --print-now PICTURE\")\n");
    auto pictures = Ph({"options", "-o", "Pictures=Off"});
    EXPECT_EQ(pictures.code, 1);
    EXPECT_TRUE(Has(pictures.err, "is locked and cannot be changed; 1 picture waits for the rest of a split-screen "
                                  "sheet (1 of 2 pictures)"))
        << pictures.err;
    EXPECT_TRUE(Has(pictures.err, "--print-now PICTURE\"), prints it and frees the setting\n")) << pictures.err;

    ASSERT_TRUE(Has(Ph({"print", "--split", "2", picture}).out, "printed 1 sheet"));
    auto gone = Ph({"cancel", "1"});
    EXPECT_EQ(gone.err, "printhost cancel: no job 1, neither queued nor waiting at the port\n");
    auto order = Ph({"options", "-o", "Pictures=2 pictures", "-o", "Order=Columns first"});
    EXPECT_EQ(order.code, 1);
    EXPECT_TRUE(Has(order.err, "is locked and cannot be changed; the order is that of 4 pictures a sheet: it is free "
                               "while Pictures is \"4 pictures\""))
        << order.err;
    EXPECT_EQ(Ph({"options", "-o", "Pictures=4 pictures", "-o", "Order=Columns first"}).code, 0);
}

}  // namespace

namespace {

// On a paper with its own layout of pictures the layout wins over split screen: the print
// says the split does not apply and counts the pictures its sheets really carry.
TEST_F(SplitScreenSheetTest, APaperWithItsOwnLayoutSaysTheSplitDoesNotApply) {
    StartPeer();
    const fs::path tray = PeerFolder() / "Tray";
    const size_t before = printhost_test::TraySheets(tray);
    auto print = Ph({"print", "--paper", "2x6 x2", "--split", "4", Picture("a.png", 300, 400).string(),
                     Picture("b.png", 300, 400).string()});
    ASSERT_EQ(print.code, 0) << print.out << print.err;
    EXPECT_TRUE(Has(print.out, "--split 4 does not apply: the paper \"2x6 x2\" has its own layout of 2 pictures a "
                               "sheet, which its sheets take\n"))
        << print.out;
    EXPECT_TRUE(Has(print.out, "printed 1 sheet (split screen, 2 pictures a sheet)")) << print.out;
    EXPECT_EQ(printhost_test::TraySheets(tray) - before, 1u);
}

}  // namespace
