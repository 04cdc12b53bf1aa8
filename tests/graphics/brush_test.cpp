/*
 * Tests brush building and filling: solid, hatch and patterned brushes, with 1-bit targets and
 * mismatched depths refused. PatternFill is checked against ReferenceFill, a per-pixel model that
 * tiles the pattern from the brush origin and applies the foreground ROP2 byte by byte. Further
 * tests cover origin handling, identical rows from solid brushes, aligned-pattern shifting and
 * release, hatch shapes, and PenlessFill results. MakePattern fills a fresh brush with
 * seed-dependent bytes, and the tests then adjust its origin or rebuild it in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/brush.h"
#include "graphics/raster_ops.h"
#include "reference_model.h"

using namespace graphics;
using refmodel::Picture;

namespace {

// storage owns the bytes; brush points into that storage and is valid only while storage lives.
struct OwnedBrush {
    std::unique_ptr<BYTE[]> storage;
    RealizedBrush* brush = nullptr;
};

// Origin starts at (0, 0); each pattern byte is (y * 31 + i * 17 + seed * 13) & 0xFF, so different
// seeds give different patterns.
OwnedBrush MakePattern(DWORD bpp, LONG w, LONG h, unsigned seed) {
    OwnedBrush b;
    b.storage.reset(new BYTE[RealizedBrushBytes(w, h, bpp)]());
    b.brush = reinterpret_cast<RealizedBrush*>(b.storage.get());
    *b.brush = RealizedBrush{0xFFFFFFFF, 0, 0, 0, w, h, LONG(DwordAlignedStride(w, bpp)), bpp, nullptr, {}};
    b.brush->aligned = b.brush->pattern;
    for (LONG y = 0; y < h; ++y)
        for (LONG i = 0; i < LONG(w * bpp / 8); ++i)
            b.brush->pattern[y * b.brush->stride + i] = BYTE((y * 31 + i * 17 + seed * 13) & 0xFF);
    return b;
}

// Pattern fill, one pixel at a time: pixel (x, y) gets G(pattern[(y - oy) mod h][(x - ox) mod w],
// pixel) per byte, (ox, oy) being the brush origin.
void ReferenceFill(Picture& pic, RECT r, const RealizedBrush& brush, DWORD foreground, bool transparent) {
    // Bytes per pixel; the tests pass only 8- and 24-bit pictures.
    const size_t bpp = pic.image.bitsPerPixel / 8;
    // Foregrounds run from 1, so foreground 1 reads entry 0 of Rop3OfRop2.
    const BYTE code = Rop3OfRop2[foreground - 1];
    // Clamping to the picture lets rectangles with negative or oversized edges be passed as they
    // are.
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, LONG(pic.image.height)); ++y) {
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, LONG(pic.image.width)); ++x) {
            // The double modulo keeps negative offsets in range: y 0, originY 11, height 8 gives
            // (0 - 11) % 8 = -3, then (-3 + 8) % 8 = 5.
            const LONG row = ((y - brush.originY) % brush.height + brush.height) % brush.height;
            const LONG column = ((x - brush.originX) % brush.width + brush.width) % brush.width;
            const BYTE* p = brush.pattern + row * brush.stride + column * bpp;
            // A pattern pixel counts as white only if every one of its bytes is 0xFF.
            bool white = true;
            for (size_t k = 0; k < bpp; ++k) white = white && p[k] == 0xFF;
            if (transparent && white) continue;
            for (size_t k = 0; k < bpp; ++k) {
                BYTE& d = pic.Row(y)[x * bpp + k];
                // The source operand is 0 because a pattern fill has no source.
                d = Rop3Byte(code, p[k], 0, d);
            }
        }
    }
}

}  // namespace

TEST(Brush, SolidBrushIsOnePixelWithStrideFour) {
    std::vector<BYTE> storage(RealizedBrushBytes(1, 1, 24));
    // Even a 1 x 1 brush takes the full 192-byte pattern area after the header.
    EXPECT_EQ(storage.size(), offsetof(RealizedBrush, pattern) + 192);
    auto* brush = reinterpret_cast<RealizedBrush*>(storage.data());
    ASSERT_TRUE(BuildSolidBrushForDepth(brush, 0x00102030, 24));
    EXPECT_EQ(brush->width, 1);
    EXPECT_EQ(brush->height, 1);
    EXPECT_EQ(brush->stride, 4);
    EXPECT_EQ(brush->hatch, 6u);
    // The colour's low byte comes first in the pixel: 0x30 at byte 0, 0x10 at byte 2.
    EXPECT_EQ(brush->pattern[0], 0x30);
    EXPECT_EQ(brush->pattern[2], 0x10);
    ASSERT_TRUE(BuildSolidBrushForDepth(brush, 48 | (32 << 8) | (16 << 16), 8));
    EXPECT_EQ(brush->pattern[0], 35);
}

// Both builders refuse depth 1, and both fills return 0 on a 1-bit picture even with a valid 8-bit
// brush.
TEST(Brush, OneBitTargetsAreRefused) {
    std::vector<BYTE> storage(RealizedBrushBytes(8, 8, 24));
    auto* brush = reinterpret_cast<RealizedBrush*>(storage.data());
    EXPECT_FALSE(BuildSolidBrushForDepth(brush, 0, 1));
    EXPECT_FALSE(BuildHatchBrush(brush, 0, 1, 0));
    ASSERT_TRUE(BuildSolidBrushForDepth(brush, 0, 8));
    Picture mono(16, 4, 1);
    const RECT r{0, 0, 16, 4};
    EXPECT_EQ(PatternFill(nullptr, &mono.image, &r, brush, MakeMix(ROP2_COPYPEN, ROP2_COPYPEN), nullptr), 0);
    EXPECT_EQ(PenlessFill(&mono.image, &r, ROP2_BLACK, nullptr), 0);
}

TEST(Brush, PatternFillMatchesTheReferenceForEveryForeground) {
    struct Shape {
        const char* name;
        DWORD bpp;
        LONG w, h;
        bool solid;
    } const shapes[] = {
        {"solid grey 24", 24, 1, 1, true}, {"solid colour 24", 24, 1, 1, true}, {"solid 8", 8, 1, 1, true},
        {"8x8 24", 24, 8, 8, false},      {"8x8 8", 8, 8, 8, false},           {"3x5 24", 24, 3, 5, false},
    };
    // One rectangle lies inside, one reaches past the top-left into negative coordinates and below
    // the bottom, and one covers the whole picture.
    const RECT rects[] = {{3, 2, 29, 17}, {-4, -3, 5, 40}, {0, 0, 32, 20}};
    unsigned seed = 0;
    for (const auto& shape : shapes) {
        // Every ROP2 code from 1 to 16 is used as the foreground.
        for (DWORD fg = 1; fg <= 16; ++fg) {
            for (const RECT& r : rects) {
                for (DWORD background : {DWORD(ROP2_COPYPEN), DWORD(ROP2_NOP)}) {
                    SCOPED_TRACE(testing::Message() << shape.name << " fg " << fg << " bg " << background);
                    auto brush = MakePattern(shape.bpp, shape.w, shape.h, ++seed);
                    // The origin cycles with the seed, including negative offsets, to exercise the
                    // modulo in ReferenceFill.
                    const POINT origins[] = {{0, 0}, {3, -5}, {-13, 11}};
                    brush.brush->originX = origins[seed % 3].x;
                    brush.brush->originY = origins[seed % 3].y;
                    if (shape.solid) {
                        // Solid shapes overwrite the seeded pattern: the grey brush always uses
                        // 0x555555, the others a colour that varies with the seed.
                        const DWORD colour = std::string(shape.name) == "solid grey 24" ? 0x555555 : 0x123456 + seed;
                        BuildSolidBrushForDepth(brush.brush, colour, shape.bpp);
                    }
                    // Some white pattern pixels for the transparent case.
                    if (!shape.solid) std::fill_n(brush.brush->pattern, shape.bpp / 8, 0xFF);
                    Picture pic(32, 20, WORD(shape.bpp));
                    pic.Randomise(seed);
                    Picture expected = pic;
                    const RECT clip{1, 1, 30, 19};
                    // The fill is clipped to {1, 1, 30, 19}, so the model is run only on the
                    // rectangle's intersection with the clip.
                    ASSERT_EQ(PatternFill(nullptr, &pic.image, &r, brush.brush, MakeMix(background, fg), &clip), 1);
                    RECT cut{std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
                             std::min(r.bottom, clip.bottom)};
                    // White pattern pixels are skipped only for patterned brushes with a NOP
                    // background; solid brushes are never transparent here.
                    ReferenceFill(expected, cut, *brush.brush, fg, !shape.solid && background == ROP2_NOP);
                    ASSERT_EQ(pic.bytes, expected.bytes);
                }
            }
        }
    }
}

TEST(Brush, PatternFillFollowsTheBrushOriginAndSolidRowsAreIdentical) {
    auto brush = MakePattern(8, 8, 8, 1);
    // Only row 0 gets values c * 10; with originX 3, x 0 reads column (0 - 3) mod 8 = 5, giving
    // 50, and x 5 reads column 2, giving 20.
    for (int c = 0; c < 8; ++c) brush.brush->pattern[c] = BYTE(c * 10);
    brush.brush->originX = 3;
    Picture pic(8, 1, 8);
    const RECT r{0, 0, 8, 1};
    PatternFill(nullptr, &pic.image, &r, brush.brush, MakeMix(ROP2_COPYPEN, ROP2_COPYPEN), nullptr);
    // As the blit engine lays it: pattern column (x - 3) mod 8 at x.
    EXPECT_EQ(pic.bytes[0], 50);
    EXPECT_EQ(pic.bytes[5], 20);

    // The solid brush is rebuilt in place in the 8 x 8 brush's storage, which is at least as
    // large.
    BuildSolidBrushForDepth(brush.brush, 0x102030, 24);
    Picture canvas(20, 6, 24);
    canvas.Randomise(2);
    const RECT all{2, 1, 17, 5};
    PatternFill(nullptr, &canvas.image, &all, brush.brush, MakeMix(ROP2_COPYPEN, ROP2_COPYPEN), nullptr);
    // Bytes 6 to 50 are pixels 2 to 16, the filled columns, compared between rows 1 and 4.
    EXPECT_TRUE(std::equal(canvas.Row(1) + 6, canvas.Row(1) + 51, canvas.Row(4) + 6));
    EXPECT_EQ(canvas.Row(2)[6], 0x30);
}

TEST(Brush, BrushMustMatchThePictureDepth) {
    auto brush = MakePattern(24, 8, 8, 1);
    Picture pic(8, 8, 8);
    const RECT r{0, 0, 8, 8};
    // A 24-bit brush on an 8-bit picture returns 0.
    EXPECT_EQ(PatternFill(nullptr, &pic.image, &r, brush.brush, MakeMix(ROP2_COPYPEN, ROP2_COPYPEN), nullptr), 0);
}

TEST(Brush, PenlessFillsBlackWhiteAndInvert) {
    struct Row {
        DWORD rop2;
        BYTE start, expected;
        // The filled rectangle covers x 1 to 2, so Row(1)[3] is inside it and Row(1)[0] lies
        // outside; COPYPEN returns 0 and changes nothing.
        int result;
    } const table[] = {{ROP2_BLACK, 0x5A, 0x00, 1}, {ROP2_WHITE, 0x5A, 0xFF, 1}, {ROP2_NOT, 0x5A, 0xA5, 1},
                       {ROP2_COPYPEN, 0x5A, 0x5A, 0}};
    for (const auto& row : table) {
        Picture pic(4, 2, 24);
        std::fill(pic.bytes.begin(), pic.bytes.end(), row.start);
        const RECT r{1, 0, 3, 2};
        EXPECT_EQ(PenlessFill(&pic.image, &r, row.rop2, nullptr), row.result);
        EXPECT_EQ(pic.Row(1)[3], row.expected);
        EXPECT_EQ(pic.Row(1)[0], row.start);
    }
}

TEST(Brush, AlignedPatternIsShiftedByTheOrigin) {
    auto brush = MakePattern(24, 4, 2, 3);
    // A shift that is not a whole number of periods makes a separate aligned copy: aligned row 0,
    // column 0 comes from pattern row 1, column 1.
    ASSERT_TRUE(AlignBrushPattern(brush.brush, 1, -1));
    ASSERT_NE(brush.brush->aligned, brush.brush->pattern);
    // aligned[r][c] = pattern[(r + shift y) mod h][(c + shift x) mod w]
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(brush.brush->aligned[r * brush.brush->stride + 3 * c + k],
                          brush.brush->pattern[((r + 1) % 2) * brush.brush->stride + 3 * ((c + 1) % 4) + k]);
    // Release points aligned back at the pattern.
    ReleaseAlignedPattern(brush.brush);
    EXPECT_EQ(brush.brush->aligned, brush.brush->pattern);
    // A shift of exactly (width, height) is a whole period, so no copy is made.
    ASSERT_TRUE(AlignBrushPattern(brush.brush, 4, 2));
    EXPECT_EQ(brush.brush->aligned, brush.brush->pattern);
}

// Every hatch is inked exactly on its shape, in 8 x 8 cells read left to right: the
// diagonals are mirror images of each other and the vertical line is off the middle, so a
// pattern read in the wrong bit order or turned shows.
TEST(Brush, HatchesAreInkedOnTheirShapes) {
    const struct {
        const char* name;
        DWORD hatch;
        bool (*inked)(int x, int y);
    } cases[] = {
        {"horizontal", 0, [](int, int y) { return y == 4; }},
        {"vertical", 1, [](int x, int) { return x == 4; }},
        {"forward diagonal, top left to bottom right", 2, [](int x, int y) { return x == y; }},
        {"backward diagonal, bottom left to top right", 3, [](int x, int y) { return x == 7 - y; }},
        {"cross", 4, [](int x, int y) { return x == 4 || y == 4; }},
        {"diagonal cross", 5, [](int x, int y) { return x == y || x == 7 - y; }},
    };
    // One brush buffer is reused, each hatch being built over the last.
    std::vector<BYTE> storage(RealizedBrushBytes(8, 8, 24));
    auto* brush = reinterpret_cast<RealizedBrush*>(storage.data());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Colour 0 inks the shape; every other byte is expected to be 0xFF.
        ASSERT_TRUE(BuildHatchBrush(brush, 0, 24, c.hatch));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(brush->pattern[y * brush->stride + 3 * x + k], c.inked(x, y) ? 0x00 : 0xFF)
                        << x << "," << y;
    }
}

TEST(Brush, HatchPatterns) {
    std::vector<BYTE> storage(RealizedBrushBytes(8, 8, 8));
    auto* brush = reinterpret_cast<RealizedBrush*>(storage.data());
    ASSERT_TRUE(BuildHatchBrush(brush, 0, 8, 0));
    EXPECT_EQ(brush->pattern[4 * brush->stride + 3], 0x00);  // row 4 of the horizontal hatch is clear
    EXPECT_EQ(brush->pattern[3 * brush->stride + 3], 0xFF);
    // Hatch index 6 is refused, although solid brushes record 6 in their hatch field.
    EXPECT_FALSE(BuildHatchBrush(brush, 0, 8, 6));
}
