// Application objects: their lifetime while contexts hold them.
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

TEST(GdiObjects, ObjectsLiveWhileAContextHoldsThem) {
    size_t before = CountLiveObjects().objects;
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(9, 9, 9));
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    EXPECT_EQ(CountLiveObjects().objects, before + 2);
    // Two contexts, a pen and a brush now exist, yet the count is expected to rise by exactly two.
    EXPECT_TRUE(DeleteObject(pen));  // the context keeps its copy until it lets go
    EXPECT_TRUE(DeleteObject(brush));
    // The first DeleteObject already used up the pen's handle, so a second delete of it fails even
    // though the context still has the pen selected.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteDC(screen));
    // Deleting both contexts releases what they still held, which brings the count back to its
    // starting value.
    EXPECT_EQ(CountLiveObjects().objects, before);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // stock objects stay
    EXPECT_NE(GetStockObject(BLACK_PEN), nullptr);
    // A hatch style or pen style outside the known ones makes creation return null.
    EXPECT_EQ(CreateHatchBrush(9, 0), nullptr);
    EXPECT_EQ(CreatePen(99, 1, 0), nullptr);
}

}  // namespace
