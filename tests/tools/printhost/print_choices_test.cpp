// What prints is what was chosen, and what a print says is what prints: each Interpolation
// choice resamples as its name says, read back from the printer's tray; a settings file's
// interpolation loads as the choice of its value; --copies that the printer's own copies
// setting overrides is said with the copies that print; the pictures of a print that spill
// past the sheet that waited are told what does not apply to them too.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "pictures/picture_io.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::Has;

class PrintChoicesTest : public printhost_test::SplitScreenPrinterTest {
protected:
    fs::path Tray() const { return machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Tray"); }
    std::set<fs::path> TrayFiles() const {
        std::set<fs::path> sheets;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Tray(), ec))
            if (e.path().extension() == ".png") sheets.insert(e.path());
        return sheets;
    }
    // The sheet that came into the tray since `before` held what it held.
    pictures::Picture NewSheet(const std::set<fs::path>& before) {
        pictures::Picture sheet;
        for (const auto& file : TrayFiles()) {
            if (before.count(file)) continue;
            std::string error;
            EXPECT_TRUE(pictures::ReadPicture(file, sheet, error)) << error;
            return sheet;
        }
        ADD_FAILURE() << "no new sheet in the tray";
        return sheet;
    }
    // A picture of 2 x 3 pixels, black and white in turn as a chessboard.
    fs::path Chessboard() {
        pictures::Picture p;
        std::string error;
        EXPECT_TRUE(pictures::MakePicture(2, 3, p, error)) << error;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c) p.bits[(2 - y) * p.stride() + 3 * x + c] = (x + y) % 2 ? 255 : 0;
        EXPECT_TRUE(pictures::WritePng(files / "board.png", pictures::ViewOf(p), error)) << error;
        return files / "board.png";
    }
};

// The share of a sheet's pixels between black and white: none where the enlarged pixels end
// in hard steps, most where they blend into each other.
double BlendedShare(const pictures::Picture& sheet) {
    size_t blended = 0;
    for (uint32_t y = 0; y < sheet.height(); ++y)
        for (uint32_t x = 0; x < sheet.width(); ++x) blended += *sheet.pixel(x, y) > 40 && *sheet.pixel(x, y) < 215;
    return static_cast<double>(blended) / (static_cast<double>(sheet.width()) * sheet.height());
}

// The share of pixels in which two sheets of one size differ by more than a rounding.
double DifferingShare(const pictures::Picture& a, const pictures::Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return 1.0;
    size_t differing = 0;
    for (uint32_t y = 0; y < a.height(); ++y)
        for (uint32_t x = 0; x < a.width(); ++x) differing += std::abs(*a.pixel(x, y) - *b.pixel(x, y)) > 8;
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

// The 2 x 3 chessboard enlarged onto a 4x6 sheet in each Interpolation choice: Nearest keeps
// the hard steps between the squares, Bilinear and Bicubic blend them, each in its own way.
TEST_F(PrintChoicesTest, EachInterpolationChoicePrintsItsOwnResampling) {
    StartPeer();
    const std::string board = Chessboard().string();
    const struct {
        const char* choice;
        bool blended;
    } rows[] = {{"Nearest", false}, {"Bilinear", true}, {"Bicubic", true}};
    std::vector<pictures::Picture> sheets;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.choice);
        auto set = Ph({"options", "-o", std::string("Interpolation=") + row.choice});
        ASSERT_EQ(set.code, 0) << set.err;
        const auto before = TrayFiles();
        auto print = Ph({"print", "--paper", "4x6", board});
        ASSERT_EQ(print.code, 0) << print.out << print.err;
        ASSERT_TRUE(Has(print.out, "printed 1 page")) << print.out;
        sheets.push_back(NewSheet(before));
        ASSERT_GT(sheets.back().width(), 0u);
        if (row.blended)
            EXPECT_GT(BlendedShare(sheets.back()), 0.3);
        else
            EXPECT_LT(BlendedShare(sheets.back()), 0.01);
    }
    EXPECT_GT(DifferingShare(sheets[1], sheets[2]), 0.05) << "Bicubic printed as Bilinear";
}

// A settings file's interpolation is the value of its choice: 3 loads as Bicubic, 2 as
// Nearest; one the printer has no choice of is replaced by the one it had, and said so.
TEST_F(PrintChoicesTest, ASettingsFilesInterpolationLoadsAsItsChoice) {
    const fs::path file = files / "mode.KTF";
    ASSERT_EQ(Ph({"options", "-o", "Interpolation=Bilinear", "--save", file.string()}).code, 0);
    std::string saved = printhost_test::Slurp(file);
    const bool wide = saved.size() >= 2 && saved[0] == '\xFF' && saved[1] == '\xFE';
    auto encoded = [&](const std::string& text) {
        if (!wide) return text;
        std::string out;
        for (char ch : text) out += std::string{ch, '\0'};
        return out;
    };
    const struct {
        const char* value;
        const char* choice;
        const char* replaced;  // said of the value ("" when it is kept)
    } rows[] = {
        {"3", "Bicubic", ""},
        {"2", "Nearest", ""},
        {"99", "Bilinear", "The file's main_interpolation=99 is not a value the printer takes: 1 (\"Bilinear\") is "
                           "stored instead\n"},
    };
    for (const auto& [value, choice, replaced] : rows) {
        SCOPED_TRACE(value);
        std::string text = saved;
        const std::string key = encoded("main_interpolation=1");
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, key.size(), encoded(std::string("main_interpolation=") + value));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        auto load = Ph({"options", "--load", file.string()});
        ASSERT_EQ(load.code, 0) << load.out << load.err;
        EXPECT_EQ(Listed("Interpolation"), choice) << load.out;
        EXPECT_EQ(Has(load.out, "is not a value the printer takes"), *replaced != '\0') << load.out;
        EXPECT_TRUE(Has(load.out, replaced)) << load.out;
    }
}

// "Copies from the printer" on: the printer's own copies setting prints, and a print's
// --copies is said not to apply, with the copies that do; a print that sends a waiting
// split-screen sheet says the copies the sheet prints in, the printer's.
TEST_F(PrintChoicesTest, CopiesThePrintersCopiesOverrideAreSaidWithTheCopiesThatPrint) {
    StartPeer();
    auto set = Ph({"options", "-o", "Copies from the printer=on"});
    ASSERT_EQ(set.code, 0) << set.err;
    const std::string picture = Picture("p.png", 400, 300).string();

    ASSERT_EQ(Ph({"data", "set", "RT-310 Series", "PRT SETTING COPIES", "1"}).code, 0);
    size_t sheets = printhost_test::TraySheets(Tray());
    auto plain = Ph({"print", "--copies", "4", picture});
    ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
    EXPECT_TRUE(Has(plain.out, "--copies 4 does not apply: \"Copies from the printer\" is on, so the printer's "
                               "copies setting applies, 1 copy of each page"))
        << plain.out;
    EXPECT_TRUE(Has(plain.out, "printed 1 page")) << plain.out;
    EXPECT_EQ(printhost_test::TraySheets(Tray()) - sheets, 1u);

    ASSERT_EQ(Ph({"data", "set", "RT-310 Series", "PRT SETTING COPIES", "2"}).code, 0);
    auto placed = Ph({"print", "--split", "2", picture});
    ASSERT_TRUE(Has(placed.out, "1 picture waits for the rest of its sheet")) << placed.out << placed.err;
    EXPECT_FALSE(Has(placed.out, "Copies from the printer")) << placed.out;
    sheets = printhost_test::TraySheets(Tray());
    auto sends = Ph({"print", "--copies", "5", "--split", "2", picture});
    ASSERT_EQ(sends.code, 0) << sends.out << sends.err;
    EXPECT_TRUE(Has(sends.out, "--copies 5 does not apply: \"Copies from the printer\" is on, so the printer's "
                               "copies setting applies, 2 copies of each sheet"))
        << sends.out;
    EXPECT_TRUE(Has(sends.out, "; this print sends it, in 2 copies, the earlier picture on each")) << sends.out;
    EXPECT_TRUE(Has(sends.out, "printed 2 sheets")) << sends.out;
    EXPECT_EQ(printhost_test::TraySheets(Tray()) - sheets, 2u);
}

// Pictures that spill past the sheet that waited go on a next sheet of its paper and split:
// what does not apply is said of every picture of the print, and --copies of the last one,
// which waits on the next sheet.
TEST_F(PrintChoicesTest, PicturesPastTheWaitingSheetAreToldWhatDoesNotApplyToThem) {
    StartPeer();
    auto placed = Ph({"print", "--split", "4", Picture("a.png", 400, 300).string()});
    ASSERT_TRUE(Has(placed.out, "1 picture waits for the rest of its sheet (1 of 4 pictures)")) << placed.out;
    std::vector<std::string> args{"print", "--split", "2", "--paper", "6x8", "--copies", "3"};
    for (int i = 1; i <= 4; ++i) args.push_back(Picture("p" + std::to_string(i) + ".png", 400, 300).string());
    auto spilled = Ph(args);
    ASSERT_EQ(spilled.code, 0) << spilled.out << spilled.err;
    EXPECT_TRUE(Has(spilled.out,
                    "the first 3 pictures joined the split-screen sheet that waited, of 4x6 paper and 4 pictures a "
                    "sheet; the other picture goes on a sheet after it, of the same paper and split: a sheet keeps the "
                    "paper and the split of its first picture, so --paper 6x8 and --split 2 do not apply to any of "
                    "them\n"))
        << spilled.out;
    EXPECT_TRUE(Has(spilled.out, "; this print sends it, in 3 copies, the earlier picture on each; its last picture "
                                 "waits on the next sheet, so --copies 3 does not apply to it: a sheet prints the "
                                 "copies of the print that sends it\n"))
        << spilled.out;
    EXPECT_TRUE(Has(spilled.out, "1 picture waits for the rest of its sheet (1 of 4 pictures)")) << spilled.out;
}

}  // namespace
