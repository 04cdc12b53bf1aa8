// What prints is what was chosen: each Interpolation choice resamples as its name says, read
// back from the printer's tray; a settings file's interpolation loads as the choice of its
// value.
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
// Nearest.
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
    for (const auto& [value, choice] : {std::pair{"3", "Bicubic"}, std::pair{"2", "Nearest"}}) {
        SCOPED_TRACE(choice);
        std::string text = saved;
        const std::string key = encoded("main_interpolation=1");
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, key.size(), encoded(std::string("main_interpolation=") + value));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        auto load = Ph({"options", "--load", file.string()});
        ASSERT_EQ(load.code, 0) << load.out << load.err;
        EXPECT_EQ(Listed("Interpolation"), choice) << load.out;
    }
}

}  // namespace
