// Text labels drawn through a memory context on the display: the label bitmap's layout, the
// font that shrinks until the text fits (and its floor), and the copy onto a picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics_job/page_image.h"
#include "graphics_job/text_label.h"
#include "job_fixtures.h"
#include "platform/gdi_hooks.h"
#include "temp_machine.h"

namespace {

using graphics_job::LabelStride;

bool Black(const std::vector<BYTE>& bits, LONG width, LONG x, LONG y) {
    return (bits[size_t(y) * LabelStride(width) + size_t(x) / 8] & (0x80 >> (x % 8))) == 0;
}

// The inked box of a label bitmap; empty when no pixel is black.
RECT InkBox(const std::vector<BYTE>& bits, LONG width, LONG height) {
    RECT box{width, height, 0, 0};
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            if (Black(bits, width, x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.right > box.left ? box : RECT{};
}

TEST(LabelBitmap, RowsAreWordAligned) {
    const struct {
        LONG width;
        DWORD stride;
    } cases[] = {{1, 2}, {16, 2}, {17, 4}, {60, 8}, {400, 50}};
    for (const auto& c : cases) EXPECT_EQ(LabelStride(c.width), c.stride) << c.width;
}

TEST(LabelOnDisplay, TextFitsCentredAndShrinksWhenNeeded) {
    testing_support::TempMachine machine;
    const struct {
        const char* name;
        const char16_t* text;
        LONG width, height;
    } cases[] = {
        {"wide label, full height", u"(2,-4)", 400, 60},
        {"narrow label shrinks the font", u"(-50,-50)", 60, 60},
        {"odd width", u"(0,0)", 17 * 9, 33},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bits(LabelStride(c.width) * c.height, 0x5A);
        ASSERT_EQ(graphics_job::DrawLabelOnDisplay(bits.data(), c.width, c.height, c.text), 1) << c.name;
        const RECT ink = InkBox(bits, c.width, c.height);
        ASSERT_FALSE(IsRectEmpty(&ink)) << c.name;
        // Centred across: the free space left and right differs by little.
        EXPECT_LE(std::abs((ink.left) - (c.width - ink.right)), 6) << c.name;
        // Above the middle: a quarter of the free height goes above the text.
        EXPECT_LT(ink.top + ink.bottom, c.height + 8) << c.name;
    }
}

// The label font at the given height: Arial, normal weight, TrueType only.
HFONT ArialFont(LONG fontHeight) {
    LOGFONTW lf{};
    lf.lfHeight = fontHeight;
    lf.lfWeight = FW_NORMAL;
    lf.lfOutPrecision = 7;
    std::memcpy(lf.lfFaceName, u"Arial", 6 * sizeof(WCHAR));
    return CreateFontIndirectW(&lf);
}

// The extent of `text` in Arial of the given height, measured on the display.
SIZE ArialExtent(const char16_t* text, LONG fontHeight) {
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(display);
    HFONT font = ArialFont(fontHeight);
    HGDIOBJ previous = SelectObject(memory, font);
    SIZE extent{};
    GetTextExtentPoint32W(memory, text, int(std::char_traits<char16_t>::length(text)), &extent);
    SelectObject(memory, previous);
    DeleteObject(font);
    DeleteDC(memory);
    DeleteDC(display);
    return extent;
}

// The label drawn as it should be at one font height: centred across, a quarter of the
// free height above the text.
std::vector<BYTE> LabelAtHeight(const char16_t* text, LONG width, LONG height, LONG fontHeight) {
    std::vector<BYTE> bits(LabelStride(width) * height, 0x5A);
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(display);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, bits.data());
    HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
    SetTextColor(memory, 0);
    SetBkMode(memory, TRANSPARENT);
    BitBlt(memory, 0, 0, width, height, nullptr, 0, 0, WHITENESS);
    HFONT font = ArialFont(fontHeight);
    HGDIOBJ previousFont = SelectObject(memory, font);
    const SIZE extent = ArialExtent(text, fontHeight);
    const int length = int(std::char_traits<char16_t>::length(text));
    TextOutW(memory, (width - extent.cx) / 2, (height - extent.cy) / 4, text, length);
    SelectObject(memory, previousFont);
    DeleteObject(font);
    SelectObject(memory, previousBitmap);
    GetBitmapBits(bitmap, LONG(bits.size()), bits.data());
    DeleteObject(bitmap);
    DeleteDC(memory);
    DeleteDC(display);
    return bits;
}

// A label that fits is drawn at height 48; one that does not is drawn at the first smaller
// height that fits, and not smaller. The rectangles sit exactly at the text's extent at 48
// and one pixel short of it.
TEST(LabelOnDisplay, DrawnAtFortyEightOrTheFirstHeightThatFits) {
    testing_support::TempMachine machine;
    const char16_t* text = u"(-50,-50)";
    const SIZE at48 = ArialExtent(text, 48);
    ASSERT_GT(at48.cx, 60);
    const struct {
        const char* name;
        LONG width, height;
        bool shrinks;
    } cases[] = {
        {"wide and tall", at48.cx + 40, 90, false},
        {"exactly the extent", at48.cx, at48.cy, false},
        {"one pixel too narrow", at48.cx - 1, at48.cy, true},
        {"one pixel too low", at48.cx, at48.cy - 1, true},
        {"60 x 60", 60, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LONG height = 48;
        while (height > 1) {
            const SIZE extent = ArialExtent(text, height);
            if (extent.cx <= c.width && extent.cy <= c.height) break;
            --height;
        }
        EXPECT_EQ(height < 48, c.shrinks);
        std::vector<BYTE> bits(LabelStride(c.width) * c.height, 0x5A);
        ASSERT_EQ(graphics_job::DrawLabelOnDisplay(bits.data(), c.width, c.height, text), 1);
        EXPECT_EQ(bits, LabelAtHeight(text, c.width, c.height, height));
    }
}

TEST(LabelOnDisplay, NoLabelWhenTheTextCannotFitAtAnyHeight) {
    testing_support::TempMachine machine;
    std::vector<BYTE> bits(LabelStride(3) * 2, 0x5A);
    EXPECT_EQ(graphics_job::DrawLabelOnDisplay(bits.data(), 3, 2, u"(-50,-50)"), -1);
}

TEST(LabelOnDisplay, WithoutADisplayTheDisplayWayStandsAside) {
    testing_support::TempMachine machine;
    platform::gdi::SetDisplayAvailable(false);
    std::vector<BYTE> bits(LabelStride(100) * 60, 0x5A);
    EXPECT_EQ(graphics_job::DrawLabelOnDisplay(bits.data(), 100, 60, u"(1,1)"), 0);
    platform::gdi::SetDisplayAvailable(true);
    EXPECT_EQ(bits, std::vector<BYTE>(LabelStride(100) * 60, 0x5A));
}

// The label copied onto a white R,G,B canvas: dark pixels only inside its rectangle, or no
// change at all when it cannot be drawn.
TEST(RenderTextLabel, CopiesOntoItsRectangleOnly) {
    testing_support::TempMachine machine;
    DriverDevMode devmode = job_test::MakeDevMode();
    auto state = job_test::MakeJobState(&devmode);
    const struct {
        const char* name;
        RECT rect;
        const char16_t* text;
        int result;
        bool inked;
    } cases[] = {
        {"label in the middle", {40, 100, 240, 160}, u"(2,-4)", 1, true},
        {"rectangle without area", {40, 100, 40, 160}, u"(2,-4)", -1, false},
        {"text too long for the rectangle", {40, 100, 43, 102}, u"(-50,-50)", -1, false},
    };
    for (const auto& c : cases) {
        graphics::ImageBuffer canvas;
        ASSERT_TRUE(graphics_job::AllocImage24Rgb(&canvas, 300, 200));
        graphics_job::FillImage(&canvas, 255);
        EXPECT_EQ(graphics_job::RenderTextLabel(state.get(), &canvas, c.text, &c.rect), c.result) << c.name;
        size_t darkInside = 0, darkOutside = 0;
        for (LONG y = 0; y < 200; ++y)
            for (LONG x = 0; x < 300; ++x) {
                const BYTE* p = canvas.bits + size_t(y) * canvas.stride + 3 * size_t(x);
                const bool dark = p[0] < 128;
                const POINT pt{x, y};
                (PtInRect(&c.rect, pt) ? darkInside : darkOutside) += dark ? 1 : 0;
            }
        EXPECT_EQ(darkOutside, 0u) << c.name;
        EXPECT_EQ(darkInside > 0, c.inked) << c.name;
        graphics_job::FreeImage(&canvas);
    }
}

TEST(UtilityArguments, FileTextAndSize) {
    EXPECT_EQ(graphics_job::UtilityArguments(u"C:\\Temp\\bmp1.tmp", u"(1,-2)", 17, 60),
              u"/F \"C:\\Temp\\bmp1.tmp\" /T \"(1,-2)\" /W 17 /H 60");
}

}  // namespace
