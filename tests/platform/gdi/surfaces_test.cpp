// Engine surfaces: layouts, refused bitmaps, run-length data, deleted handles and erasing.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "gdi/engine.h"
#include "surface_support.h"
#include "platform/gdi_hooks.h"
#include "windows.h"

using namespace platform::gdi;

namespace {

using gdi_test::MakeSurface;
using gdi_test::SurfacePtr;

// ---- Surface layouts ------------------------------------------------------------------------

struct LayoutCase {
    // Format constant handed to EngCreateBitmap and expected back in iBitmapFormat.
    ULONG format;
    LONG cx, cy;
    FLONG flags;
    LONG stride;          // given to EngCreateBitmap
    LONG expectedStride;  // |lDelta|
};

// Gives each parameterised case a readable name in test output; stride and expected stride are not
// printed.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "format " << c.format << " " << c.cx << "x" << c.cy << ((c.flags & BMF_TOPDOWN) ? " top-down" : " bottom-up"); }

class SurfaceLayout : public ::testing::TestWithParam<LayoutCase> {};

// For a bottom-up surface pvScan0 is the last row in memory and lDelta is negative, so stepping
// pvScan0 by lDelta walks rows from the top of the picture down in either layout.
TEST_P(SurfaceLayout, ScanZeroAndDeltaFollowTheRowOrder) {
    const LayoutCase& c = GetParam();
    SurfacePtr so = MakeSurface(c.cx, c.cy, c.format, c.flags, c.stride);
    ASSERT_TRUE(so);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->iBitmapFormat, c.format);
    // The byte count is one row's stride times the height, e.g. 24bpp 5x3: 15 bytes per row padded
    // to 16, times 3 rows gives 48.
    EXPECT_EQ(so->cjBits, static_cast<ULONG>(c.expectedStride * c.cy));
    auto* bits = static_cast<BYTE*>(so->pvBits);
    if (c.flags & BMF_TOPDOWN) {
        EXPECT_EQ(so->lDelta, c.expectedStride);
        EXPECT_EQ(so->pvScan0, so->pvBits);
    } else {
        EXPECT_EQ(so->lDelta, -c.expectedStride);
        // Example for 24bpp 5x3 bottom-up: pvScan0 is pvBits plus 16 * 2 = 32 bytes.
        EXPECT_EQ(static_cast<BYTE*>(so->pvScan0), bits + static_cast<size_t>(c.expectedStride) * (c.cy - 1));
    }
    // Without BMF_NOZEROINIT the bits start zeroed.
    for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(bits[i], 0) << i;
}

// With stride 0 every expected row size is the pixel bits rounded up to whole four-byte units:
// 1bpp 33 px is 5 bytes -> 8, 4bpp 9 px 5 -> 8, 8bpp 5 -> 8, 16bpp 3 px 6 -> 8, 24bpp 5 px 15 ->
// 16, 32bpp 7 px 28. An explicit stride of 20 is kept as given.
INSTANTIATE_TEST_SUITE_P(Formats, SurfaceLayout,
                         ::testing::Values(LayoutCase{BMF_1BPP, 33, 3, BMF_TOPDOWN, 0, 8},
                                           LayoutCase{BMF_1BPP, 33, 3, 0, 0, 8},
                                           LayoutCase{BMF_4BPP, 9, 2, 0, 0, 8},
                                           LayoutCase{BMF_8BPP, 5, 4, BMF_TOPDOWN, 0, 8},
                                           LayoutCase{BMF_16BPP, 3, 2, 0, 0, 8},
                                           LayoutCase{BMF_24BPP, 5, 3, 0, 0, 16},
                                           LayoutCase{BMF_24BPP, 5, 3, BMF_TOPDOWN, 20, 20},
                                           LayoutCase{BMF_32BPP, 7, 2, 0, 0, 28}));

struct BadBitmapCase {
    const char* what;
    SIZEL size;
    LONG stride;
    ULONG format;
    bool withBits;
};

void PrintTo(const BadBitmapCase& c, std::ostream* os) { *os << c.what; }

class BadBitmap : public ::testing::TestWithParam<BadBitmapCase> {};

TEST_P(BadBitmap, IsRefusedWithAnError) {
    const BadBitmapCase& c = GetParam();
    BYTE bits[64] = {};
    // Clearing the error first means a non-zero value afterwards comes from this refusal and not
    // from an earlier call.
    SetLastError(0);
    EXPECT_EQ(EngCreateBitmap(c.size, c.stride, c.format, 0, c.withBits ? bits : nullptr), nullptr) << c.what;
    EXPECT_NE(GetLastError(), 0u) << c.what;
}

// "stride below one row" needs 10 * 3 = 30 bytes per row, so 29 is short; "huge" needs 70000 *
// 70000 * 4 bytes, more than a ULONG byte count holds.
INSTANTIATE_TEST_SUITE_P(Cases, BadBitmap,
                         ::testing::Values(BadBitmapCase{"stride below one row", {10, 2}, 29, BMF_24BPP, false},
                                           BadBitmapCase{"unknown format", {4, 4}, 0, 42, false},
                                           BadBitmapCase{"zero width", {0, 4}, 0, BMF_8BPP, false},
                                           BadBitmapCase{"negative height", {4, -1}, 0, BMF_8BPP, false},
                                           BadBitmapCase{"RLE without data", {4, 4}, 16, BMF_8RLE, false},
                                           BadBitmapCase{"huge", {70000, 70000}, 0, BMF_32BPP, false}));

// An RLE surface points straight at the caller's buffer, takes the given stride as its total byte
// count, and has lDelta 0 because its rows have no fixed length.
TEST(Surface, RleSurfaceKeepsTheCallersDataAsItIs) {
    BYTE data[] = {2, 7, 0, 0, 0, 1};
    HBITMAP bitmap = EngCreateBitmap(SIZEL{2, 1}, sizeof(data), BMF_8RLE, 0, data);
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    EXPECT_EQ(so->pvBits, data);
    EXPECT_EQ(so->cjBits, sizeof(data));
    EXPECT_EQ(so->lDelta, 0);
    // Unlocked before the delete, in the same order SurfaceDeleter uses.
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bitmap)));
}

// After one successful delete the handle is refused by a second delete, by locking and by banding.
TEST(Surface, DeletedHandlesAreRefused) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{2, 2}, 0, BMF_8BPP, 0, nullptr);
    ASSERT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bitmap)));
    EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(bitmap)));
    EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(bitmap)), nullptr);
    EXPECT_FALSE(EngMarkBandingSurface(reinterpret_cast<HSURF>(bitmap)));
}

// Flags 0 makes the surface bottom-up; the rectangle runs past the 6x4 edge, so only x 4..5 and y
// 2..3 may take the colour and every other pixel stays zero.
TEST(Surface, EraseFillsOnlyTheRectangleWithinTheSurface) {
    SurfacePtr so = MakeSurface(6, 4, BMF_24BPP, 0);
    RECTL rect{4, 2, 10, 10};
    ASSERT_TRUE(EngEraseSurface(so.get(), &rect, 0x123456));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 6; ++x)
            EXPECT_EQ(ReadPixel(so.get(), x, y), (x >= 4 && y >= 2) ? 0x123456u : 0u) << x << "," << y;
}

}  // namespace
