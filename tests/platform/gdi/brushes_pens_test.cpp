// Brushes and pens on memory device contexts: the brush and raster operation of a pattern
// transfer, and the null pen and null brush.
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

TEST_F(MemoryDc, PatBltUsesTheBrushAndTheRasterOperation) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    ASSERT_TRUE(PatBlt(dc, 1, 1, 3, 2, PATCOPY));
    ASSERT_TRUE(PatBlt(dc, 3, 2, 2, 1, DSTINVERT));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0, 255, 255));  // inverted red
    EXPECT_EQ(GetPixel(dc, 4, 2), RGB(0, 0, 0));      // inverted white
    EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, SRCCOPY));    // a source it does not have
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(red));
}

TEST_F(MemoryDc, NullPenAndNullBrush) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Rectangle(dc, 0, 0, 4, 3));  // a null pen leaves the rectangle a pixel smaller
    EXPECT_EQ(Picture(RGB(0, 0, 0), 5, 3), "###..|###..|.....");
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    ASSERT_TRUE(Rectangle(dc, 8, 0, 12, 4));
    EXPECT_EQ(GetPixel(dc, 9, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 8, 1), RGB(0, 0, 0));
}

}  // namespace
