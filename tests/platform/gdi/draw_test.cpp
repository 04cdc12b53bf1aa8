// The engine's drawing fallbacks on bitmap surfaces: raster operations, clipping, copies
// within a surface, stretching, alpha blending, RLE sources, path filling and stroking, text.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "gdi/engine.h"
#include "surface_support.h"
#include "windows.h"

using namespace platform::gdi;

namespace {

using gdi_test::MakeSurface;
using gdi_test::SurfacePtr;

// Writes f(x, y) to every pixel, row by row, over the surface's full size.
void Fill(SURFOBJ* so, ULONG (*f)(LONG x, LONG y)) {
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
        for (LONG x = 0; x < so->sizlBitmap.cx; ++x) WritePixel(so, x, y, f(x, y));
}

// "#" where the pixel is not `background`, "." elsewhere; rows joined by "|".
std::string Picture(SURFOBJ* so, ULONG background = 0) {
    std::string out;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        if (y) out += '|';
        for (LONG x = 0; x < so->sizlBitmap.cx; ++x) out += ReadPixel(so, x, y) == background ? '.' : '#';
    }
    return out;
}

// ---- Raster operations on a blit ---------------------------------------------------------------

struct RopCase {
    // An 8-bit ternary operation code. `source` and `pattern` tell the test whether to pass a
    // source surface and a brush.
    ULONG rop3;
    bool source;
    bool pattern;
};

// Lets gtest print each parameter as its operation code in hex instead of raw bytes.
void PrintTo(const RopCase& c, std::ostream* os) { *os << "rop " << std::hex << c.rop3 << std::dec; }

class BitBltRop : public ::testing::TestWithParam<RopCase> {};

TEST_P(BitBltRop, EveryPixelFollowsTheOperationsFormula) {
    const RopCase& c = GetParam();
    auto dst = MakeSurface(8, 4);
    auto src = MakeSurface(8, 4);
    // Multiplication binds tighter than ^. The two fills vary by column and row, so many bit
    // combinations of destination and source meet.
    Fill(dst.get(), [](LONG x, LONG y) -> ULONG { return 0x0F0F0F * (x + 1) ^ (y * 0x102030); });
    Fill(src.get(), [](LONG x, LONG y) -> ULONG { return 0x3C5A96 * (y + 1) + x * 0x010101; });
    // Keeps the destination as it was, because the reference formula needs the old value after the
    // blit has overwritten it.
    std::vector<ULONG> before;
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 8; ++x) before.push_back(ReadPixel(dst.get(), x, y));
    Brush brush;
    brush.bo.iSolidColor = 0xA5C33C;
    RECTL rect{0, 0, 8, 4};
    POINTL at{0, 0};
    // The same rop3 is placed in both bytes of the rop4, so the foreground and background
    // operations agree when there is no mask. Operands the operation does not use are passed as
    // null.
    ASSERT_TRUE(EngBitBlt(dst.get(), c.source ? src.get() : nullptr, nullptr, nullptr, nullptr, &rect,
                          c.source ? &at : nullptr, nullptr, c.pattern ? &brush.bo : nullptr, nullptr,
                          c.rop3 | (c.rop3 << 8)));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 8; ++x) {
            // Rop3 computes the expected value from pattern, source and old destination. The
            // result is cut to 24 bits because an operation such as 0xFF sets the high byte too.
            // When no source is passed, the source pixel is still read, but an operation without a
            // source ignores it.
            ULONG expected = Rop3(c.rop3, 0xA5C33C, ReadPixel(src.get(), x, y), before[y * 8 + x]) & 0xFFFFFF;
            ASSERT_EQ(ReadPixel(dst.get(), x, y), expected) << std::hex << c.rop3 << " at " << x << "," << y;
        }
}

// Covers operations that use the source only, the pattern only, neither operand, and all three
// operands together.
INSTANTIATE_TEST_SUITE_P(Operations, BitBltRop,
                         ::testing::Values(RopCase{0xCC, true, false}, RopCase{0x66, true, false},
                                           RopCase{0x88, true, false}, RopCase{0x33, true, false},
                                           RopCase{0xF0, false, true}, RopCase{0x5A, false, true},
                                           RopCase{0x55, false, false}, RopCase{0x00, false, false},
                                           RopCase{0xFF, false, false}, RopCase{0xB8, true, true},
                                           RopCase{0xE2, true, true}));

TEST(BitBlt, RefusesAnOperationWhoseOperandIsMissing) {
    auto dst = MakeSurface(4, 4);
    RECTL rect{0, 0, 4, 4};
    // 0xF0F0 copies the pattern but no brush is given. The following 0xCCCC copies the source but
    // no source is given.
    EXPECT_FALSE(EngBitBlt(dst.get(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr,
                           0xF0F0));
    EXPECT_FALSE(EngBitBlt(dst.get(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr,
                           0xCCCC));
    // A pattern brush the engine did not make cannot be read.
    BRUSHOBJ foreign{0xFFFFFFFF, nullptr, 0};
    EXPECT_FALSE(EngBitBlt(dst.get(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, &foreign, nullptr,
                           0xF0F0));
}

TEST(BitBlt, MaskChoosesForegroundOrBackgroundOperation) {
    auto dst = MakeSurface(8, 1);
    auto mask = MakeSurface(8, 1, BMF_1BPP);
    // In a 1-bit surface the most significant bit is the leftmost pixel, so 0xF0 sets pixels 0 to
    // 3.
    static_cast<BYTE*>(mask->pvScan0)[0] = 0xF0;
    Brush brush;
    brush.bo.iSolidColor = 0x00FF00;
    RECTL rect{0, 0, 8, 1};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngBitBlt(dst.get(), nullptr, mask.get(), nullptr, nullptr, &rect, nullptr, &zero, &brush.bo,
                          nullptr, 0xAAF0));  // pattern where the mask is set, destination kept elsewhere
    // Unmasked pixels keep the new surface's zero, which Picture shows as "." by default.
    EXPECT_EQ(Picture(dst.get()), "####....");
}

struct ClipCase {
    const char* what;
    BYTE complexity;
    // Read only for DC_COMPLEX; DC_RECT uses `bounds` alone.
    std::vector<RECTL> rects;
    RECTL bounds;
    const char* picture;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.what; }

class BlitClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(BlitClip, DrawsOnlyInsideTheClip) {
    const ClipCase& c = GetParam();
    auto dst = MakeSurface(6, 3);
    auto clip = NewClip();
    clip->co.iDComplexity = c.complexity;
    clip->co.rclBounds = c.bounds;
    clip->rects = c.rects;
    Brush brush;
    brush.bo.iSolidColor = 0xFF;
    // The target starts at x = 1, so column 0 stays empty even under the trivial clip.
    RECTL rect{1, 0, 6, 3};
    ASSERT_TRUE(EngBitBlt(dst.get(), nullptr, nullptr, &clip->co, nullptr, &rect, nullptr, nullptr, &brush.bo,
                          nullptr, 0xF0F0));
    EXPECT_EQ(Picture(dst.get()), c.picture) << c.what;
}

// For "rectangle", the bounds {0,1,3,3} meet the target {1,0,6,3} in columns 1-2, rows 1-2. For
// "two rectangles", {0,0,2,1} leaves only (1,0), and {4,2,9,3} is cut by the surface to columns
// 4-5 of row 2. A clip lying wholly outside draws nothing, yet the call still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Clips, BlitClip,
    ::testing::Values(ClipCase{"trivial", DC_TRIVIAL, {}, {0, 0, 6, 3}, ".#####|.#####|.#####"},
                      ClipCase{"rectangle", DC_RECT, {}, {0, 1, 3, 3}, "......|.##...|.##..."},
                      ClipCase{"two rectangles",
                               DC_COMPLEX,
                               {{0, 0, 2, 1}, {4, 2, 9, 3}},
                               {0, 0, 9, 3},
                               ".#....|......|....##"},
                      ClipCase{"outside", DC_RECT, {}, {10, 10, 20, 20}, "......|......|......"}));

// The destination is the source shifted one pixel right. Copying left to right would spread the
// first value along the row, giving 1,1,1,1,1,1. The expected row holds only if the copy runs in
// the direction that reads each pixel before it is overwritten.
TEST(BitBlt, OverlappingCopyWithinOneSurfaceComesOutRight) {
    auto so = MakeSurface(6, 1);
    for (LONG x = 0; x < 6; ++x) WritePixel(so.get(), x, 0, static_cast<ULONG>(x + 1));
    RECTL rect{1, 0, 6, 1};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(so.get(), so.get(), nullptr, nullptr, &rect, &from));
    std::vector<ULONG> row;
    for (LONG x = 0; x < 6; ++x) row.push_back(ReadPixel(so.get(), x, 0));
    EXPECT_EQ(row, (std::vector<ULONG>{1, 1, 2, 3, 4, 5}));
}

TEST(CopyBits, TranslatesThroughTheColourTable) {
    auto src = MakeSurface(4, 1, BMF_1BPP, 0);
    static_cast<BYTE*>(src->pvScan0)[0] = 0xA0;  // 1 0 1 0
    auto dst = MakeSurface(4, 1);
    // Index 0 maps to 0x0000FF and index 1 to 0xFFFF00, so the bits 1 0 give 0xFFFF00 then
    // 0x0000FF.
    auto xlate = MakeXlate(ColorSpace::Indexed({0x0000FF, 0xFFFF00}), ColorSpace::Bgr());
    RECTL rect{0, 0, 4, 1};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(dst.get(), src.get(), nullptr, &xlate->xo, &rect, &from));
    EXPECT_EQ(ReadPixel(dst.get(), 0, 0), 0xFFFF00u);
    EXPECT_EQ(ReadPixel(dst.get(), 1, 0), 0x0000FFu);
}

// ---- Stretching -----------------------------------------------------------------------------------

struct StretchCase {
    const char* what;
    RECTL dst;
    RECTL src;
    ULONG mode;
    std::vector<ULONG> row;  // the destination's top row
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.what; }

class Stretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(Stretch, SamplesAsTheModeSays) {
    const StretchCase& c = GetParam();
    auto src = MakeSurface(4, 2);
    // Both source rows are the same, so only horizontal sampling affects the destination's top
    // row.
    ULONG values[4] = {0x000000, 0x404040, 0x808080, 0xC0C0C0};
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) WritePixel(src.get(), x, y, values[x]);
    auto dst = MakeSurface(8, 2);
    RECTL d = c.dst, s = c.src;
    ASSERT_TRUE(EngStretchBlt(dst.get(), src.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                              c.mode));
    std::vector<ULONG> row;
    // Only as many pixels as the case lists are compared. The mirrored case checks columns 0-3.
    for (LONG x = 0; x < static_cast<LONG>(c.row.size()); ++x) row.push_back(ReadPixel(dst.get(), x, 0));
    EXPECT_EQ(row, c.row) << c.what;
}

// With "mirrored", a left edge greater than the right edge reverses the row. With "halve nearest",
// 4 to 2 takes source pixels 1 and 3. With "halve halftone", each pair is averaged: (0 + 0x40) / 2
// = 0x20 and (0x80 + 0xC0) / 2 = 0xA0.
INSTANTIATE_TEST_SUITE_P(
    Modes, Stretch,
    ::testing::Values(
        StretchCase{"double", {0, 0, 8, 2}, {0, 0, 4, 2}, COLORONCOLOR,
                    {0, 0, 0x404040, 0x404040, 0x808080, 0x808080, 0xC0C0C0, 0xC0C0C0}},
        StretchCase{"mirrored", {4, 0, 0, 2}, {0, 0, 4, 2}, COLORONCOLOR, {0xC0C0C0, 0x808080, 0x404040, 0}},
        StretchCase{"halve nearest", {0, 0, 2, 2}, {0, 0, 4, 2}, COLORONCOLOR, {0x404040, 0xC0C0C0}},
        StretchCase{"halve halftone", {0, 0, 2, 2}, {0, 0, 4, 2}, HALFTONE, {0x202020, 0xA0A0A0}},
        StretchCase{"part of the source", {0, 0, 2, 1}, {2, 0, 4, 1}, COLORONCOLOR, {0x808080, 0xC0C0C0}}));

TEST(Stretch, BandsOfOneStretchJoinWithoutSeams) {
    // The same stretch drawn whole and in two clipped halves gives the same pixels.
    auto src = MakeSurface(7, 5);
    // Each source pixel gets a distinct value, so one wrongly chosen source pixel in either band
    // changes the comparison.
    Fill(src.get(), [](LONG x, LONG y) -> ULONG { return static_cast<ULONG>(x * 31 + y * 1000); });
    auto whole = MakeSurface(23, 17);
    auto bands = MakeSurface(23, 17);
    RECTL d{1, 1, 22, 16}, s{0, 0, 7, 5};
    ASSERT_TRUE(EngStretchBlt(whole.get(), src.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                              COLORONCOLOR));
    // Each band repeats the whole stretch with the same rectangles under a clip. Their results
    // match the unclipped draw only if a pixel's source does not depend on the clip.
    for (RECTL band : {RECTL{0, 0, 23, 6}, RECTL{0, 6, 23, 17}}) {
        auto clip = NewClip();
        clip->co.iDComplexity = DC_RECT;
        clip->co.rclBounds = band;
        ASSERT_TRUE(EngStretchBlt(bands.get(), src.get(), nullptr, &clip->co, nullptr, nullptr, nullptr, &d, &s,
                                  nullptr, COLORONCOLOR));
    }
    // Compares the whole buffers byte for byte, including the border the stretch never touches.
    EXPECT_EQ(std::memcmp(whole->pvBits, bands->pvBits, whole->cjBits), 0);
}

TEST(AlphaBlend, ConstantAndPerPixelAlpha) {
    auto dst = MakeSurface(2, 1);
    WritePixel(dst.get(), 0, 0, 0x000000);
    WritePixel(dst.get(), 1, 0, 0xFFFFFF);
    auto src = MakeSurface(2, 1, BMF_32BPP);
    // Pixel layout is alpha, red, green, blue. Over black, the premultiplied rule src + dst × (1 −
    // alpha) gives 0xFF0000.
    WritePixel(src.get(), 0, 0, 0x80FF0000);  // premultiplied half red
    WritePixel(src.get(), 1, 0, 0x00000000);  // fully transparent
    RECTL rect{0, 0, 2, 1};
    // The fields are operation, flags, constant alpha and alpha format. AC_SRC_ALPHA with a
    // constant of 255 blends by each pixel's own alpha.
    BLENDOBJ perPixel{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
    ASSERT_TRUE(EngAlphaBlend(dst.get(), src.get(), nullptr, nullptr, &rect, &rect, &perPixel));
    EXPECT_EQ(ReadPixel(dst.get(), 0, 0), 0xFF0000u);
    EXPECT_EQ(ReadPixel(dst.get(), 1, 0), 0xFFFFFFu);
    auto src24 = MakeSurface(2, 1);
    Fill(src24.get(), [](LONG, LONG) -> ULONG { return 0x0000FF; });
    // Without per-pixel alpha, each channel becomes src × 128/255 + dst × 127/255. Over red, red
    // 255 gives 0x7F and blue 255 gives 0x80. Over white, red and green give 0x7F and blue gives
    // 0x80 + 0x7F = 0xFF.
    BLENDOBJ constant{{AC_SRC_OVER, 0, 128, 0}};
    ASSERT_TRUE(EngAlphaBlend(dst.get(), src24.get(), nullptr, nullptr, &rect, &rect, &constant));
    EXPECT_EQ(ReadPixel(dst.get(), 0, 0), 0x7F0080u);
    EXPECT_EQ(ReadPixel(dst.get(), 1, 0), 0x7F7FFFu);
    // Any operation other than AC_SRC_OVER is refused.
    BLENDOBJ badOp{{1, 0, 255, 0}};
    EXPECT_FALSE(EngAlphaBlend(dst.get(), src24.get(), nullptr, nullptr, &rect, &rect, &badOp));
}

// ---- RLE sources ----------------------------------------------------------------------------------

struct RleCase {
    const char* what;
    ULONG format;
    std::vector<BYTE> data;
    const char* picture;  // 4 x 2, bottom-up data; "#" is a non-zero index
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.what; }

class RleSource : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleSource, DecodesWithinTheSurfaceAndTheData) {
    const RleCase& c = GetParam();
    std::vector<BYTE> data = c.data;
    // The compressed bytes and their length become the bitmap's bits. The surface is then locked
    // to get the SURFOBJ that EngCopyBits reads.
    HBITMAP bitmap = EngCreateBitmap(SIZEL{4, 2}, static_cast<LONG>(data.size()), c.format, 0, data.data());
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    // An 8-bit destination with no translation keeps the decoded indexes unchanged, so "#" marks
    // any non-zero index.
    auto dst = MakeSurface(4, 2, BMF_8BPP);
    RECTL rect{0, 0, 4, 2};
    POINTL at{0, 0};
    EXPECT_TRUE(EngCopyBits(dst.get(), src, nullptr, nullptr, &rect, &at));
    EXPECT_EQ(Picture(dst.get()), c.picture) << c.what;
    EngUnlockSurface(src);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
}

// In "runs", {2,5} paints two pixels of index 5 on the bottom row, {0,0} ends that line, and {1,0}
// and {3,7} fill the top row with 0,7,7,7. In "absolute run", {0,3} is followed by the indexes
// 1,0,2 and a padding byte. In "delta skips", {0,2,3,1} moves 3 right and 1 up before {1,9}. Runs
// past the row, lines past the top, and runs or pairs cut short by the data's end draw nothing.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RleSource,
    ::testing::Values(
        RleCase{"runs, bottom row first", BMF_8RLE, {2, 5, 0, 0, 1, 0, 3, 7, 0, 1}, ".###|##.."},
        RleCase{"absolute run", BMF_8RLE, {0, 3, 1, 0, 2, 0, 0, 0, 0, 1}, "....|#.#."},
        RleCase{"delta skips", BMF_8RLE, {0, 2, 3, 1, 1, 9, 0, 1}, "...#|...."},
        RleCase{"run longer than the row", BMF_8RLE, {200, 1, 0, 1}, "....|####"},
        RleCase{"truncated absolute run", BMF_8RLE, {0, 9, 1, 1}, "....|...."},
        RleCase{"lines beyond the surface", BMF_8RLE, {0, 0, 0, 0, 0, 0, 4, 1}, "....|...."},
        RleCase{"four-bit runs", BMF_4RLE, {4, 0x10, 0, 0, 2, 0x01, 0, 1}, ".#..|#.#."},
        RleCase{"odd trailing byte", BMF_8RLE, {1}, "....|...."}));

// ---- Paths ----------------------------------------------------------------------------------------

std::vector<POINTFIX> Points(std::initializer_list<std::pair<int, int>> pts) {
    std::vector<POINTFIX> out;
    // Scales each whole-pixel coordinate by 16, the POINTFIX unit, so 4 becomes 64.
    for (auto [x, y] : pts) out.push_back({x * 16, y * 16});
    return out;
}

struct FillCase {
    const char* what;
    std::vector<POINTFIX> polygon;
    FLONG mode;
    const char* picture;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.what; }

class PathFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(PathFill, FillsPixelsWhosePointIsInside) {
    const FillCase& c = GetParam();
    auto so = MakeSurface(7, 5);
    Path path;
    // The flag marks the subpath as closed.
    path.subpaths.push_back({c.polygon, true});
    FinishPath(path);
    Brush brush;
    brush.bo.iSolidColor = 0xFFFFFF;
    ASSERT_TRUE(EngFillPath(so.get(), &path.po, nullptr, &brush.bo, nullptr, R2_COPYPEN | (R2_COPYPEN << 8), c.mode));
    EXPECT_EQ(Picture(so.get()), c.picture) << c.what;
}

// A pixel is filled when its top-left point lies inside, with top and left edges counting. For the
// triangle, row 1 fills while x < 6 × (1 − 1/4) = 4.5, giving columns 0-4. The double lap has
// winding number 2, which is non-zero, but an even crossing count, so alternate mode leaves it
// empty.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PathFill,
    ::testing::Values(
        FillCase{"square", Points({{1, 1}, {4, 1}, {4, 3}, {1, 3}}), FP_ALTERNATEMODE,
                 ".......|.###...|.###...|.......|......."},
        FillCase{"triangle", Points({{0, 0}, {6, 0}, {0, 4}}), FP_ALTERNATEMODE,
                 "######.|#####..|###....|##.....|......."},
        // Two laps around the same square: winding keeps it, alternate cancels it.
        FillCase{"double lap winding", Points({{1, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}, {5, 1}, {5, 4}, {1, 4}}),
                 FP_WINDINGMODE, ".......|.####..|.####..|.####..|......."},
        FillCase{"double lap alternate",
                 Points({{1, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}, {5, 1}, {5, 4}, {1, 4}}), FP_ALTERNATEMODE,
                 ".......|.......|.......|.......|......."},
        FillCase{"outside the surface", Points({{-5, -5}, {20, -5}, {20, 2}, {-5, 2}}), FP_ALTERNATEMODE,
                 "#######|#######|.......|.......|......."}));

TEST(PathStroke, CosmeticLineLeavesOutItsLastPoint) {
    auto so = MakeSurface(6, 3);
    Path path;
    path.subpaths.push_back({Points({{0, 1}, {5, 1}}), false});
    FinishPath(path);
    Brush brush;
    brush.bo.iSolidColor = 1;
    LINEATTRS line{};
    // With fl zero this is a cosmetic one-pixel line. Its end point (5,1) is not drawn, so only
    // columns 0-4 are inked.
    line.elWidth.l = 1;
    ASSERT_TRUE(EngStrokePath(so.get(), &path.po, nullptr, nullptr, &brush.bo, nullptr, &line, R2_COPYPEN));
    EXPECT_EQ(Picture(so.get()), "......|#####.|......");
}

struct WidthCase {
    float width;
    int rows;  // rows inked across a horizontal line
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << "width " << c.width; }

class PenWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PenWidth, WideLinesCoverTheirWidth) {
    auto so = MakeSurface(30, 21);
    Path path;
    path.subpaths.push_back({Points({{5, 10}, {25, 10}}), false});
    FinishPath(path);
    Brush brush;
    brush.bo.iSolidColor = 1;
    LINEATTRS line{};
    line.fl = LA_GEOMETRIC;
    line.elWidth.e = GetParam().width;
    ASSERT_TRUE(EngStrokePath(so.get(), &path.po, nullptr, nullptr, &brush.bo, nullptr, &line, R2_COPYPEN));
    int rows = 0;
    // Counts inked rows in column 15, halfway along the line and away from its ends.
    for (LONG y = 0; y < 21; ++y) rows += ReadPixel(so.get(), 15, y) != 0;
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_NE(ReadPixel(so.get(), 15, 10), 0u);  // centred on the line
}

INSTANTIATE_TEST_SUITE_P(Widths, PenWidth, ::testing::Values(WidthCase{3, 3}, WidthCase{5, 5}, WidthCase{10, 10}));

// ---- Text -----------------------------------------------------------------------------------------

TEST(EngTextOut, DrawsGlyphsInsideTheStringBox) {
    LOGFONTW lf{};
    // A negative height asks for a character height of 20 pixels.
    lf.lfHeight = -20;
    const char16_t face[] = u"NoSuchFace";
    // Copies the terminator too; the name is 11 UTF-16 units, 22 bytes.
    std::memcpy(lf.lfFaceName, face, sizeof(face));
    auto font = OpenFont(lf);  // unknown names fall back to DejaVu Sans
    ASSERT_TRUE(font);
    TextRun run;
    ASSERT_TRUE(LayoutText(*font, u"Hi", run));
    ASSERT_EQ(run.glyphs.size(), 2u);
    EXPECT_GT(run.width, 10);
    auto so = MakeSurface(60, 40);
    Str str;
    str.defs.resize(2);
    str.positions.resize(2);
    for (int i = 0; i < 2; ++i) {
        // The glyph definitions point into `run`'s glyph bitmaps, so `run` must stay alive until
        // EngTextOut returns.
        str.defs[i].pgb = reinterpret_cast<GLYPHBITS*>(run.glyphs[i].bits.data());
        str.positions[i].pgdf = &str.defs[i];
        // Each glyph is placed at the string's start plus its layout offset, on a baseline at y =
        // 30; the bounds checks below rest on that baseline.
        str.positions[i].ptl = POINTL{5 + run.offsets[i].x, 30};
    }
    str.so.cGlyphs = 2;
    str.so.pgp = str.positions.data();
    Brush fore;
    fore.bo.iSolidColor = 0x0000FF;
    ASSERT_TRUE(EngTextOut(so.get(), &str.so, nullptr, nullptr, nullptr, nullptr, &fore.bo, nullptr, nullptr,
                           R2_COPYPEN | (R2_COPYPEN << 8)));
    int inked = 0;
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 60; ++x) {
            if (!ReadPixel(so.get(), x, y)) continue;
            ++inked;
            EXPECT_GE(x, 5);
            // Allows 2 pixels past the laid-out width for ink that overhangs the advance.
            EXPECT_LT(x, 5 + run.width + 2);
            EXPECT_GE(y, 30 - run.ascent);
            EXPECT_LE(y, 30);
        }
    // Requires a real amount of ink, so a pass cannot come from a few stray pixels or an empty
    // draw.
    EXPECT_GT(inked, 30);
}

}  // namespace
