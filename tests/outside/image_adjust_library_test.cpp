// The image-adjust helper library: the row adjustment itself, and the built library as the
// driver binds it from beside the driver (ordinal 1, both byte orders).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/helper_libraries.h"
#include "imageadjust/adjust.h"
#include "temp_machine.h"

namespace {

using imageadjust::AdjustPixel;

// Channels are held as int because AdjustPixel takes the three of them as separate arguments and
// changes them where they stand. The defaulted equality lets EXPECT_EQ compare whole pixels.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Builds the 36-word parameter block with every word zero except those listed, each one indexed by
// its word number. A word listed twice keeps its last value, and Params({}) is all zero. For
// example, Params({{kGreyX, 4}}) sets that one word to 4 and leaves the other 35 at zero.
std::array<int32_t, 36> Params(std::initializer_list<std::pair<int, int32_t>> words) {
    std::array<int32_t, 36> p{};
    for (auto [word, value] : words) p[size_t(word)] = value;
    return p;
}

// The pixel is taken by value, so each case's input stays as written while the copy is adjusted
// and returned for comparison.
Rgb Adjust(Rgb in, const std::array<int32_t, 36>& p) {
    AdjustPixel(in.r, in.g, in.b, p.data());
    return in;
}

TEST(ImageAdjust, EachWordMovesThePixelAsDocumented) {
    using namespace imageadjust;
    // Each case is an input pixel, its parameter words and the pixel expected. Worked from the
    // table: colour balance adds twice the word, so a red word of 10 turns 100 into 120 and a blue
    // word of -5 turns 100 into 90. Grey x of 4 adds 8 to red and takes 4 from green and blue.
    // Results clamp to 0..255, so 250 plus 100 gives 255.
    const struct {
        const char* name;
        Rgb in;
        std::array<int32_t, 36> params;
        Rgb expected;
    } cases[] = {
        {"all zero leaves the pixel", {10, 128, 250}, Params({}), {10, 128, 250}},
        {"colour balance adds twice each word", {100, 100, 100}, Params({{kBalanceRed, 10}, {kBalanceBlue, -5}}),
         {120, 100, 90}},
        {"colour balance clamps at white", {250, 5, 0}, Params({{kBalanceRed, 50}, {kBalanceGreen, -50}}),
         {255, 0, 0}},
        {"grey x toward red", {100, 100, 100}, Params({{kGreyX, 4}}), {108, 96, 96}},
        {"grey y toward green", {100, 100, 100}, Params({{kGreyY, 4}}), {96, 108, 96}},
        {"grey x and y beyond 50 act as 50", {100, 100, 100}, Params({{kGreyX, 90}, {kGreyY, -70}}),
         {250, 0, 100}},
        {"grey a and b stand in for x and y", {100, 100, 100}, Params({{kGreyA, 4}}), {108, 96, 96}},
        {"grey step alone changes nothing", {100, 100, 100}, Params({{kGreyStep, 9}}), {100, 100, 100}},
        {"tone stretches around the middle", {28, 128, 228}, Params({{kTone, 50}}), {0, 128, 255}},
        {"dark lifts the shadows only", {0, 200, 64}, Params({{kDark, 64}}), {64, 200, 96}},
        {"light deepens the highlights only", {255, 50, 191}, Params({{kLight, -64}}), {191, 50, 159}},
        {"grey pixels keep their colour under hue words", {90, 90, 90}, Params({{kHue, 120}, {kSaturation, 50}}),
         {90, 90, 90}},
        {"red turned by 120 degrees is green", {200, 0, 0}, Params({{kHue + 0, 120}}), {0, 200, 0}},
        {"value of blue halves a blue pixel", {0, 0, 200}, Params({{kValue + 4, -50}}), {0, 0, 100}},
        {"the red words leave a blue pixel alone", {0, 0, 200}, Params({{kValue + 0, -50}}), {0, 0, 200}},
        {"intensity of green adds to the value", {0, 100, 0}, Params({{kIntensity + 2, 20}}), {0, 120, 0}},
        {"saturation of red at -100 makes grey", {200, 50, 50}, Params({{kSaturation + 0, -100}}), {200, 200, 200}},
        {"grey x wins over a", {100, 100, 100}, Params({{kGreyX, 4}, {kGreyA, -4}}), {108, 96, 96}},
        {"grey y wins over b", {100, 100, 100}, Params({{kGreyY, 4}, {kGreyB, -4}}), {96, 108, 96}},
        // Hue 40 lies nearer yellow (60) than red (0): the yellow words act on it.
        {"hue 40 is yellow's", {240, 160, 0}, Params({{kValue + 1, -50}}), {120, 80, 0}},
        {"hue 40 is not red's", {240, 160, 0}, Params({{kValue + 0, -50}}), {240, 160, 0}},
        {"hue 20 is red's", {240, 80, 0}, Params({{kValue + 0, -50}}), {120, 40, 0}},
        // Words beyond their ranges act as the range's ends.
        {"colour balance above 100 acts as 100", {0, 0, 0}, Params({{kBalanceRed, 150}}), {200, 0, 0}},
        {"colour balance below -100 acts as -100", {255, 255, 255}, Params({{kBalanceBlue, -150}}), {255, 255, 55}},
        {"tone above 100 acts as 100", {100, 128, 156}, Params({{kTone, 150}}), {72, 128, 184}},
        {"tone below -100 acts as -100", {100, 128, 156}, Params({{kTone, -150}}), {128, 128, 128}},
        {"hue above 180 acts as 180", {200, 0, 0}, Params({{kHue + 0, 200}}), {0, 200, 200}},
        {"hue below -180 acts as -180", {200, 0, 0}, Params({{kHue + 0, -200}}), {0, 200, 200}},
        {"saturation above 100 acts as 100", {200, 150, 150}, Params({{kSaturation + 0, 150}}), {200, 101, 101}},
        {"value above 100 acts as 100", {0, 0, 100}, Params({{kValue + 4, 150}}), {0, 0, 200}},
        {"intensity above 100 acts as 100", {0, 100, 0}, Params({{kIntensity + 2, 150}}), {0, 200, 0}},
        {"intensity below -100 acts as -100", {0, 200, 0}, Params({{kIntensity + 2, -150}}), {0, 100, 0}},
    };
    // The case name goes with any failure, since the loop itself gives no other clue to which row
    // of the table failed.
    for (const auto& c : cases) {
        EXPECT_EQ(Adjust(c.in, c.params), c.expected) << c.name;
    }
}

TEST(ImageAdjust, RowsOfBothByteOrdersAndRefusedCalls) {
    const auto p = Params({{imageadjust::kBalanceRed, 10}});
    // Two pixels in B,G,R order: the red word acts on the third byte of each. With a word of 10,
    // both 100 and 0 gain 20 there, while blue and green stay as they were.
    std::vector<uint8_t> bgr{100, 100, 100, 0, 0, 0};
    imageadjust::AdjustRow(bgr.data(), 2, p.data(), imageadjust::Order::Bgr);
    EXPECT_EQ(bgr, (std::vector<uint8_t>{100, 100, 120, 0, 0, 20}));
    // In R,G,B order the same red word acts on the first byte instead.
    std::vector<uint8_t> rgb{100, 100, 100};
    imageadjust::AdjustRow(rgb.data(), 1, p.data(), imageadjust::Order::Rgb);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{120, 100, 100}));
    // A width of zero and a null parameter block must each leave the row as it was. Both calls
    // share one row, so either one changing it fails the single check below.
    std::vector<uint8_t> untouched{1, 2, 3};
    imageadjust::AdjustRow(untouched.data(), 0, p.data(), imageadjust::Order::Rgb);
    imageadjust::AdjustRow(untouched.data(), 1, nullptr, imageadjust::Order::Rgb);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
}

// The built library, installed in a machine and bound as the driver binds it.
TEST(ImageAdjustLibraryFile, BoundByOrdinalOneAdjustsRowsInPlace) {
    testing_support::TempMachine machine;
    // The library's file name is the model code name followed by KLX.DLL. It is copied from the
    // build's helpers folder into the machine's driver folder, whose host path Host gives.
    const std::string name = std::string(MODEL_CODE_NAME) + "KLX.DLL";
    const auto target = machine.Host("C:\\Drivers\\" + name);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(testing_support::BuildBinDir() / "helpers" / name, target);
    // The path handed to the binder is the same driver-folder path as a UTF-16 string, with the
    // name widened one char at a time.
    std::u16string path = u"C:\\Drivers\\";
    for (char c : name) path.push_back(char16_t(c));
    ImageAdjustLibrary binding;
    ASSERT_TRUE(BindImageAdjustLibrary(path.c_str(), &binding));
    binding.params[7] = 5;  // grey x
    // Each case gives the two widths passed to the entry, the byte order (1 for R,G,B and 0 for
    // B,G,R, as the names give), the row, the row expected and the result. With grey x at 5, red
    // gains 10 and the others lose 5, so 100,100,100 becomes 110,95,95. In B,G,R order red is the
    // last byte, giving 95,95,110. Widths that differ return 0 and leave the row unchanged.
    const struct {
        const char* name;
        INT width, width2, order;
        std::vector<uint8_t> row, expected;
        INT result;
    } cases[] = {
        {"graphics library rows are R,G,B", 1, 1, 1, {100, 100, 100}, {110, 95, 95}, 1},
        {"picture rows are B,G,R", 1, 1, 0, {100, 100, 100}, {95, 95, 110}, 1},
        {"mismatched widths are refused", 1, 2, 1, {100, 100, 100}, {100, 100, 100}, 0},
    };
    // Cases are copied by value because the table is const and the entry writes into the row.
    for (auto c : cases) {
        EXPECT_EQ(binding.entry(c.row.data(), c.width, 1, 0, 0, c.width2, 1, binding.params, c.order), c.result)
            << c.name;
        EXPECT_EQ(c.row, c.expected) << c.name;
    }
    // The binding is freed only after every case has called through its entry.
    FreeImageAdjustLibrary(&binding);
}

}  // namespace
