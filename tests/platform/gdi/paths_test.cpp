// Lines and shapes on memory device contexts: rectangles, lines, polygons and ellipses.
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

// The fixture's context starts white, which is the colour the picture and GetPixel checks compare
// against.
TEST_F(MemoryDc, RectangleHasAPenBorderAndABrushInside) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, red);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // The right and bottom edges are exclusive, so the shape covers x 1 to 5 and y 1 to 4. The
    // black pen draws the outer ring and the red brush fills the inside, which GetPixel checks at
    // (2, 2).
    ASSERT_TRUE(Rectangle(dc, 1, 1, 6, 5));
    // The red brush is deselected first, so it is no longer held when it is deleted.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(Picture(RGB(0, 0, 0), 7, 6), ".......|.#####.|.#???#.|.#???#.|.#####.|.......");
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
}

TEST_F(MemoryDc, LinesPolygonsAndEllipses) {
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, blue);
    POINT previous{};
    ASSERT_TRUE(MoveToEx(dc, 0, 7, &previous));
    ASSERT_TRUE(LineTo(dc, 5, 7));
    EXPECT_EQ(GetPixel(dc, 4, 7), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 5, 7), RGB(255, 255, 255));  // the end point is left out
    POINT zigzag[] = {{10, 0}, {12, 2}, {14, 0}};
    // The first segment runs diagonally from (10, 0) to (12, 2), so (11, 1) lies on it.
    ASSERT_TRUE(Polyline(dc, zigzag, 3));
    EXPECT_EQ(GetPixel(dc, 11, 1), RGB(0, 0, 255));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    POINT triangle[] = {{0, 0}, {6, 0}, {0, 6}};
    ASSERT_TRUE(Polygon(dc, triangle, 3));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
    // One point is not a polygon, so the call fails.
    EXPECT_FALSE(Polygon(dc, triangle, 1));
    ASSERT_TRUE(Ellipse(dc, 8, 2, 16, 8));
    EXPECT_EQ(GetPixel(dc, 12, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8, 2), RGB(255, 255, 255));  // corners stay outside
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // The stock pen is selected again before the blue pen is deleted, so the context no longer
    // holds the blue one.
    EXPECT_TRUE(DeleteObject(blue));
}

}  // namespace
