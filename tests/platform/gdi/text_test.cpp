// Text on memory device contexts.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "memory_dc_support.h"
#include "platform/gdi_hooks.h"
#include "windows.h"

using gdi_test::MemoryDc;
using platform::gdi::CountLiveObjects;

namespace {

// The test draws "Label" with a transparent background on a white 120x40 bitmap. Every non-white
// pixel must then lie inside the box that starts at (4,4) and has the size GetTextExtentPoint32W
// reported. A height of -24 asks for a character height of 24, so the extent must be at least 24
// tall.
TEST_F(MemoryDc, TextLandsWithinItsExtent) {
    HBITMAP wide = CreateCompatibleBitmap(screen, 120, 40);
    HGDIOBJ old = SelectObject(dc, wide);
    PatBlt(dc, 0, 0, 120, 40, WHITENESS);
    LOGFONTW lf{};
    lf.lfHeight = -24;
    std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Label", 5, &extent));
    EXPECT_GT(extent.cx, 30);
    EXPECT_GE(extent.cy, 24);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(TextOutW(dc, 4, 4, u"Label", 5));
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            if (GetPixel(dc, x, y) == RGB(255, 255, 255)) continue;
            ++inked;
            EXPECT_TRUE(x >= 4 && x < 4 + extent.cx && y >= 4 && y < 4 + extent.cy) << x << "," << y;
        }
    // More than 50 inked pixels rules out a pass in which nothing was drawn at all.
    EXPECT_GT(inked, 50);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmHeight, extent.cy);
    // The stock font goes back into the DC before the font is deleted, so it is no longer selected
    // when DeleteObject runs. The bitmap follows the same order below.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(font));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(wide));
}

}  // namespace
