// Page pictures: BMP files written and read back, refused BMP files, quarter turns and the
// aspect-keeping fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics_job/page_image.h"
#include "job_fixtures.h"
#include "temp_machine.h"

namespace {

using namespace graphics_job;
using graphics::ImageBuffer;
using job_test::PatternPicture;
using job_test::PixelAt;

// Every test starts with a file under C:\Temp, the folder where its BMP files are written and
// read.
class PageImageTest : public testing_support::MachineTest {
protected:
    void SetUp() override { machine.WriteFile("C:\\Temp\\placeholder", ""); }
};

using job_test::Le32;
using job_test::Le16;

// Builds a 54-byte BMP header: the 14-byte file header (pixels at offset 54) and the 40-byte info
// header with width, height, one plane, depth, compression and the declared image size, with its
// last four fields zero. Then come pixelBytes bytes of 0x11, so a case can make the declared size
// and the bytes present disagree.
std::string BmpBytes(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t imageSize,
                     size_t pixelBytes) {
    std::string s = "BM" + Le32(54 + imageSize) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(width)) +
                    Le32(uint32_t(height)) + Le16(1) + Le16(bits) + Le32(compression) + Le32(imageSize) +
                    std::string(16, '\0');
    return s + std::string(pixelBytes, '\x11');
}

TEST_F(PageImageTest, WrittenPictureReadsBackWithItsLayout) {
    ImageBuffer picture = PatternPicture(5, 3);  // rows of 15 bytes padded to 16
    ASSERT_TRUE(WriteBmpFile(&picture, u"C:\\Temp\\p.bmp"));
    const std::string bytes = machine.ReadFile("C:\\Temp\\p.bmp");
    // Three 16-byte rows make 48 bytes, so the file is 54 + 48 = 102 bytes, the size stored at
    // offset 2.
    ASSERT_EQ(bytes.size(), 54u + 48u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(bytes.substr(2, 4), Le32(102));
    EXPECT_EQ(bytes.substr(10, 4), Le32(54));
    EXPECT_EQ(bytes.substr(14, 4), Le32(40));
    EXPECT_EQ(bytes.substr(18, 8), Le32(5) + Le32(3));
    EXPECT_EQ(bytes.substr(26, 4), Le16(1) + Le16(24));
    EXPECT_EQ(bytes.substr(34, 4), Le32(48));
    EXPECT_EQ(bytes.substr(38, 16), std::string(16, '\0'));

    ImageBuffer back;
    ASSERT_TRUE(ReadBmpFile(&back, u"C:\\Temp\\p.bmp"));
    EXPECT_EQ(back.width, 5u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_EQ(back.stride, 16u);
    EXPECT_EQ(back.bitsPerPixel, 24);
    // Reading back keeps the bottom-up order and the padded stride, so the bits compare byte for
    // byte, padding included.
    EXPECT_EQ(back.flags, graphics::IMGF_BOTTOM_UP);
    ASSERT_EQ(back.size, picture.size);
    EXPECT_EQ(std::memcmp(back.bits, picture.bits, picture.size), 0);
    FreeImage(&back);
    FreeImage(&picture);
    FreeImage(&picture);  // an empty record frees harmlessly
}

// A 2 x 2 24-bit picture has 6-byte rows padded to 8, 16 bytes in all. So 10 pixel bytes or a
// declared 8 are too few. The compressed 8-bit case is accepted with a declared 6 bytes, though
// uncompressed rows would need 16.
TEST_F(PageImageTest, RefusesBmpFilesThatDoNotHoldTogether) {
    const struct {
        const char* name;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"sound 2x2", BmpBytes(2, 2, 24, 0, 16, 16), true},
        {"top-down", BmpBytes(2, -2, 24, 0, 16, 16), true},
        {"header only", BmpBytes(2, 2, 24, 0, 16, 0).substr(0, 40), false},
        {"pixels cut short", BmpBytes(2, 2, 24, 0, 16, 10), false},
        {"image size zero", BmpBytes(2, 2, 24, 0, 0, 16), false},
        {"image size smaller than rows", BmpBytes(2, 2, 24, 0, 8, 16), false},
        {"image size beyond the file", BmpBytes(2, 2, 24, 0, 0x7FFFFFF0u, 16), false},
        {"zero width", BmpBytes(0, 2, 24, 0, 16, 16), false},
        {"negative width", BmpBytes(-2, 2, 24, 0, 16, 16), false},
        {"zero height", BmpBytes(2, 0, 24, 0, 16, 16), false},
        {"unknown depth", BmpBytes(2, 2, 12, 0, 16, 16), false},
        {"huge width", BmpBytes(0x7FFFFFFF, 1, 32, 0, 16, 16), false},
        {"compressed 8-bit", BmpBytes(4, 4, 8, 1, 6, 6), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\Temp\\in.bmp", c.bytes);
        ImageBuffer image;
        EXPECT_EQ(ReadBmpFile(&image, u"C:\\Temp\\in.bmp"), c.accepted ? TRUE : FALSE);
        if (!c.accepted) {
            // A refused read leaves no pixel buffer behind.
            EXPECT_EQ(image.bits, nullptr);
        }
        FreeImage(&image);
    }
    ImageBuffer image;
    // A file that does not exist is refused too.
    EXPECT_FALSE(ReadBmpFile(&image, u"C:\\Temp\\missing.bmp"));
}

// Each case gives the source pixel that every destination pixel must come from. The 45-degree case
// expects the same mapping as 270.
TEST(PageImageTurnTest, QuarterTurnsMoveEveryPixel) {
    ImageBuffer source = PatternPicture(3, 2);
    const struct {
        int angle;
        DWORD width, height;
        // source display coordinates of destination pixel (x, y)
        std::pair<DWORD, DWORD> (*from)(DWORD x, DWORD y);
    } cases[] = {
        {0, 3, 2, [](DWORD x, DWORD y) { return std::pair{x, y}; }},
        {90, 2, 3, [](DWORD x, DWORD y) { return std::pair{3 - 1 - y, x}; }},
        {180, 3, 2, [](DWORD x, DWORD y) { return std::pair{3 - 1 - x, 2 - 1 - y}; }},
        {270, 2, 3, [](DWORD x, DWORD y) { return std::pair{y, 2 - 1 - x}; }},
        {45, 2, 3, [](DWORD x, DWORD y) { return std::pair{y, 2 - 1 - x}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        ImageBuffer destination;
        ASSERT_TRUE(AllocImage24Rgb(&destination, LONG(c.width), LONG(c.height)));  // top-down destination
        ASSERT_TRUE(RotateImage(c.angle, &destination, &source));
        for (DWORD y = 0; y < c.height; ++y) {
            for (DWORD x = 0; x < c.width; ++x) {
                const auto [sx, sy] = c.from(x, y);
                // PixelAt compares display coordinates, so the top-down destination and the
                // bottom-up source line up despite their row orders.
                EXPECT_EQ(std::memcmp(PixelAt(destination, x, y), PixelAt(source, sx, sy), 3), 0) << x << "," << y;
            }
        }
        FreeImage(&destination);
    }
    // At 90 degrees the top row is the source's right column read downwards.
    ImageBuffer turned;
    ASSERT_TRUE(AllocImage24(&turned, 2, 3));
    ASSERT_TRUE(RotateImage(90, &turned, &source));
    EXPECT_EQ(PixelAt(turned, 0, 0)[0], 2);
    EXPECT_EQ(PixelAt(turned, 0, 0)[1], 0);
    EXPECT_EQ(PixelAt(turned, 1, 0)[1], 1);
    // A destination too small for the turned picture is refused.
    ImageBuffer small;
    ASSERT_TRUE(AllocImage24(&small, 3, 2));
    // The 90-degree result is 2 x 3, which a 3 x 2 destination cannot hold.
    EXPECT_FALSE(RotateImage(90, &small, &source));
    FreeImage(&small);
    FreeImage(&turned);
    FreeImage(&source);
}

TEST(PageImageTurnTest, HalfTurnTwiceGivesTheSource) {
    ImageBuffer source = PatternPicture(7, 5);
    ImageBuffer once, twice;
    ASSERT_TRUE(AllocImage24(&once, 7, 5));
    ASSERT_TRUE(AllocImage24(&twice, 7, 5));
    ASSERT_TRUE(RotateImage(180, &once, &source));
    ASSERT_TRUE(RotateImage(180, &twice, &once));
    // Each row compares 21 bytes: all 7 pixels of 3 bytes, starting at column 0.
    for (DWORD y = 0; y < 5; ++y) EXPECT_EQ(std::memcmp(PixelAt(twice, 0, y), PixelAt(source, 0, y), 21), 0);
    FreeImage(&once);
    FreeImage(&twice);
    FreeImage(&source);
}

// The factor is the smaller of box width x 1000 / width and box height x 1000 / height, rounded.
// For example, 1000 x 500 into 160 x 120 takes 160 over 240, and the height is 500 x 160 / 1000 =
// 80. Likewise 400 x 300 into 2000 x 3000 takes 5000 over 10000.
TEST(FitWithAspectTest, PerMilleFactorsRoundLikeMulDiv) {
    const struct {
        LONG boxW, boxH, w, h;
        BOOL ok;
        LONG width, height, factor;
    } cases[] = {
        {160, 120, 1000, 500, TRUE, 160, 80, 160},
        {160, 120, 500, 1000, TRUE, 60, 120, 120},
        {160, 120, 2480, 3508, TRUE, 84, 120, 34},  // 120000 / 3508 = 34.2
        {160, 120, 3508, 2480, TRUE, 160, 114, 46}, // 160000 / 3508 = 45.6 rounds up
        {160, 120, 1000, 1000, TRUE, 120, 120, 120},
        {2000, 3000, 400, 300, TRUE, 2000, 1500, 5000},
        {2000, 3000, 2000, 3000, TRUE, 2000, 3000, 1000},
        // Exact halves round up, as MulDiv rounds: the factor (0.5 per mille), the height
        // (3 x 12.5 = 37.5) and the width (37.5) of the other branch.
        {1, 1000, 2000, 10, TRUE, 1, 0, 1},
        {200, 300, 16, 3, TRUE, 200, 38, 12500},
        {300, 200, 3, 16, TRUE, 38, 200, 12500},
        // Nothing to fit: refused instead of dividing by zero.
        {160, 120, 0, 100, FALSE, 0, 0, 0},
        {160, 120, 100, 0, FALSE, 0, 0, 0},
        {160, 120, -5, 100, FALSE, 0, 0, 0},
        {0, 120, 100, 100, FALSE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.boxW << "x" << c.boxH);
        FitResult fit;
        ASSERT_EQ(FitWithAspect(c.boxW, c.boxH, c.w, c.h, &fit), c.ok);
        // After a refusal the result reads all zero.
        EXPECT_EQ(fit.width, c.width);
        EXPECT_EQ(fit.height, c.height);
        EXPECT_EQ(fit.factor, c.factor);
    }
}

TEST(CanvasTest, BorderMakesTheCanvasBlack) {
    DriverDevMode d = job_test::MakeDevMode();
    // The canvas is white (255) unless prt_border is set, which makes it black (0).
    EXPECT_EQ(CanvasColour(&d), 255);
    d.priv.prt_border = 1;
    EXPECT_EQ(CanvasColour(&d), 0);
}

}  // namespace
