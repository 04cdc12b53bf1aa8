// The software blit engine against a naive model of its rules and its documented edge cases;
// the model comparisons run through the fast row converters with and without vector
// instructions and through the general row pipeline alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "blit_test_support.h"
#include "graphics/raster_ops.h"
#include "graphics/soft_blit.h"
#include "reference_model.h"

using namespace graphics;
using refmodel::Picture;
using namespace blit_test;

namespace {

// One transfer's rectangles for the model comparison; clipped means the test also passes kClip.
struct Geometry {
    const char* name;
    RECT dest;  // as given: right < left or bottom < top mirrors
    RECT src;
    bool clipped;
};

// Source 13 x 11, destination 40 x 30.
const Geometry kGeometries[] = {
    {"same size", {2, 3, 15, 14}, {0, 0, 13, 11}, false},
    {"same size, part of the source", {20, 4, 27, 9}, {3, 2, 10, 7}, false},
    {"enlarge", {1, 1, 38, 29}, {0, 0, 13, 11}, false},
    {"enlarge, clipped", {1, 1, 38, 29}, {0, 0, 13, 11}, true},
    {"shrink", {5, 5, 10, 9}, {0, 0, 13, 11}, false},
    {"two onto five", {0, 0, 5, 3}, {4, 4, 6, 6}, false},
    {"mirror x", {30, 2, 5, 20}, {2, 1, 12, 10}, false},
    {"mirror y", {0, 25, 20, 3}, {1, 0, 13, 9}, false},
    {"mirror both, clipped", {35, 28, 3, 1}, {0, 0, 13, 11}, true},
    {"source partly outside", {0, 0, 20, 15}, {-3, -2, 10, 8}, false},
    {"destination partly outside", {-5, -4, 20, 12}, {0, 0, 13, 11}, false},
    {"mirror x, source partly outside", {25, 0, 0, 20}, {5, 3, 20, 15}, false},
    {"mirror y, same size, source partly outside", {2, 12, 15, 1}, {-2, -4, 11, 7}, false},
};

struct Depth {
    WORD bpp;
    WORD flags;
    const char* name;
};

// Source depths and flags, covering both byte orders at 24 and 32 bits, both 16-bit layouts and
// both row orders.
const Depth kDepths[] = {
    {1, 0, "1"},   {1, IMGF_BOTTOM_UP, "1 bottom-up"},
    {4, 0, "4"},   {8, IMGF_BOTTOM_UP, "8 bottom-up"},
    {16, 0, "16 5-5-5"}, {16, IMGF_565 | IMGF_BOTTOM_UP, "16 5-6-5 bottom-up"},
    {24, 0, "24 B,G,R"}, {24, IMGF_RGB, "24 R,G,B"}, {24, IMGF_BOTTOM_UP, "24 B,G,R bottom-up"},
    {32, 0, "32"}, {32, IMGF_RGB | IMGF_BOTTOM_UP, "32 R,G,B bottom-up"},
};

// Lies inside the 40 × 30 destination, so clipped cases cut every stretch.
const RECT kClip{7, 6, 31, 22};

}  // namespace

// The engine against the naive model over depths, byte orders, stretches, mirrors, clips,
// destination depths and raster operations.
TEST(SoftBlit, MatchesTheReferenceModel) {
    const WORD destDepths[] = {24, 8, 1};
    const BYTE rops[] = {0xCC, 0x66, 0x88, 0xB8, 0x1E};
    // Every combination below runs again for each row-path setting in kAllPaths.
    for (Paths paths : kAllPaths) {
        UsePaths use(paths);
        SCOPED_TRACE(PathsName(paths));
        unsigned seed = 1;
        for (const Depth& depth : kDepths) {
            for (const Geometry& g : kGeometries) {
                for (WORD dbpp : destDepths) {
                    for (BYTE rop : rops) {
                        const bool pattern = RopUsesPattern(rop);
                        // Pattern operations on a 1-bit destination are refused with −1 (see
                        // RefusesWhatItCannotDrawRight), so there is no model result to compare.
                        if (pattern && dbpp == 1) continue;
                        SCOPED_TRACE(testing::Message() << "source " << depth.name << ", " << g.name
                                                        << ", destination " << dbpp << ", rop " << std::hex
                                                        << int(rop));
                        Picture src(13, 11, depth.bpp, depth.flags);
                        // Every third column of a 24- or 32-bit source is pure white, so the 1-bit
                        // destination also gets set bits.
                        src.Randomise(++seed, 3);
                        const auto palette =
                            depth.bpp <= 8 ? RandomPalette(size_t(1) << depth.bpp, seed) : std::vector<DWORD>{};
                        Picture dst(40, 30, dbpp);
                        // The destination starts with random bytes, so any pixel the engine
                        // wrongly touches or skips shows up in the byte comparison.
                        dst.Randomise(seed + 1000);
                        Picture expected = dst;
                        OwnedBrush brush;
                        refmodel::Pattern pat;
                        if (pattern) {
                            // The engine brush and the model's pattern describe the same 8 × 4
                            // tile with origin (3, 1).
                            brush = PatternBrush(dbpp, 8, 4, 3, 1);
                            pat = refmodel::Pattern{brush.brush->pattern, 8, 4, brush.brush->stride, 3, 1};
                        }
                        const RECT* clip = g.clipped ? &kClip : nullptr;
                        const int rows = Blit(dst, src, palette, g.dest, g.src, rop, clip, brush.brush);
                        refmodel::Blit(expected, src.image, palette, g.dest, g.src, rop, clip,
                                       pattern ? &pat : nullptr);
                        ASSERT_GE(rows, 0);
                        ASSERT_EQ(dst.bytes, expected.bytes);
                    }
                }
            }
        }
    }
}

TEST(SoftBlit, ByteOrderOfTwentyFourBitCopies) {
    struct Row {
        WORD flags;
        BYTE expected[3];
    } const table[] = {{0, {3, 2, 1}}, {IMGF_RGB, {1, 2, 3}}};
    for (const auto& row : table) {
        Picture src(1, 1, 24, row.flags);
        src.bytes[0] = 1, src.bytes[1] = 2, src.bytes[2] = 3;
        Picture dst(1, 1, 24);
        ASSERT_EQ(Blit(dst, src, {}, {0, 0, 1, 1}, {0, 0, 1, 1}, 0xCC, nullptr), 1);
        EXPECT_EQ(0, std::memcmp(dst.bytes.data(), row.expected, 3));
    }
}

TEST(SoftBlit, CentreSamplingColumns) {
    struct Row {
        LONG srcWidth, destWidth;
        std::vector<int> columns;
    } const table[] = {{2, 5, {0, 0, 1, 1, 1}}, {5, 2, {1, 3}}, {3, 3, {0, 1, 2}}};
    for (const auto& row : table) {
        Picture src(row.srcWidth, 1, 8);
        for (LONG i = 0; i < row.srcWidth; ++i) src.bytes[i] = BYTE(i);
        std::vector<DWORD> grey(256);
        // With equal channels the grey weights sum to 16/16, so an 8-bit destination receives the
        // index itself.
        for (DWORD i = 0; i < 256; ++i) grey[i] = i * 0x010101;
        Picture dst(row.destWidth, 1, 8);
        Blit(dst, src, grey, {0, 0, row.destWidth, 1}, {0, 0, row.srcWidth, 1}, 0xCC, nullptr);
        for (LONG i = 0; i < row.destWidth; ++i) EXPECT_EQ(dst.bytes[i], row.columns[i]) << i;
    }
}

TEST(SoftBlit, MirroredCopyStartsFromTheRightEdgeOfTheSourceRectangle) {
    Picture src(30, 1, 8);
    for (int i = 0; i < 30; ++i) src.bytes[i] = BYTE(i);
    std::vector<DWORD> grey(256);
    for (DWORD i = 0; i < 256; ++i) grey[i] = i * 0x010101;
    Picture dst(10, 1, 8);
    // Destination x = 0 maps to source column 20 − 1 − 0 = 19, and x = 9 maps to column 10.
    Blit(dst, src, grey, {10, 0, 0, 1}, {10, 0, 20, 1}, 0xCC, nullptr);
    EXPECT_EQ(dst.bytes[0], 19);
    EXPECT_EQ(dst.bytes[9], 10);
}

TEST(SoftBlit, OneBitDestinationSetsOnlyPureWhiteAndKeepsBitsBesideTheSpan) {
    Picture src(11, 1, 24, IMGF_RGB);
    for (int i = 0; i < 11; ++i) {
        BYTE* p = src.bytes.data() + 3 * i;
        // Even pixels are pure white; odd pixels have a last byte of 254 and are therefore not
        // white.
        p[0] = 255, p[1] = 255, p[2] = (i % 2) ? 254 : 255;
    }
    Picture dst(24, 1, 1);
    // 0xAA is 10101010, so the bits kept outside the span have known values.
    dst.bytes[0] = 0xAA, dst.bytes[1] = 0xAA, dst.bytes[2] = 0xAA;
    // Span from bit 3 of byte 0 to bit 5 of byte 1 (x = 3 .. 13).
    ASSERT_EQ(Blit(dst, src, {}, {3, 0, 14, 1}, {0, 0, 11, 1}, 0xCC, nullptr), 1);
    // White (even i) sets the bit, (255, 255, 254) clears it.
    EXPECT_EQ(dst.bytes[0] & 0xE0, 0xA0);  // the three bits before the span keep their values
    // Bits 0 and 1 of byte 1 hold pixels 14 and 15.
    EXPECT_EQ(dst.bytes[1] & 0x03, 0xAA & 0x03);  // and the two after it
    for (int x = 3; x < 14; ++x) {
        const int bit = (dst.bytes[x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(bit, (x - 3) % 2 == 0 ? 1 : 0) << x;
    }
}

TEST(SoftBlit, GreyWeightsOnEightBitDestinations) {
    Picture src(1, 1, 24, IMGF_RGB);
    src.bytes[0] = 10, src.bytes[1] = 20, src.bytes[2] = 30;
    Picture dst(1, 1, 8);
    Blit(dst, src, {}, {0, 0, 1, 1}, {0, 0, 1, 1}, 0xCC, nullptr);
    // (5 × 10 + 9 × 20 + 2 × 30) / 16 = 290 / 16, which is 18.
    EXPECT_EQ(dst.bytes[0], 18);
}

TEST(SoftBlit, EnlargingOnePixelWritesOnlyTheSpan) {
    Picture src(1, 1, 24, IMGF_RGB);
    src.bytes[0] = 1, src.bytes[1] = 2, src.bytes[2] = 3;
    Picture dst(3, 2, 24);
    std::fill(dst.bytes.begin(), dst.bytes.end(), 0x77);
    // One source pixel stretched to 1 × 2 writes two rows and only bytes 0 to 2 of each; bytes 3
    // and 8 keep their 0x77.
    ASSERT_EQ(Blit(dst, src, {}, {0, 0, 1, 2}, {0, 0, 1, 1}, 0xCC, nullptr), 2);
    for (DWORD r = 0; r < 2; ++r) {
        EXPECT_EQ(dst.Row(r)[0], 1);
        EXPECT_EQ(dst.Row(r)[2], 3);
        EXPECT_EQ(dst.Row(r)[3], 0x77);
        EXPECT_EQ(dst.Row(r)[8], 0x77);
    }
}

TEST(SoftBlit, NothingLeftAfterClippingReturnsZeroAndTouchesNothing) {
    Picture src(4, 4, 24);
    src.Randomise(3);
    Picture dst(20, 20, 24);
    dst.Randomise(4);
    const auto before = dst.bytes;
    const RECT clip{10, 10, 20, 20};
    // A clip that misses the destination rectangle, and a source rectangle entirely outside the 4
    // × 4 source, both return 0 rows.
    EXPECT_EQ(Blit(dst, src, {}, {0, 0, 4, 4}, {0, 0, 4, 4}, 0xCC, &clip), 0);
    EXPECT_EQ(Blit(dst, src, {}, {0, 0, 4, 4}, {50, 50, 54, 54}, 0xCC, nullptr), 0);
    EXPECT_EQ(dst.bytes, before);
}

// Refusals: -1 and nothing drawn.
TEST(SoftBlit, RefusesWhatItCannotDrawRight) {
    Picture src(4, 4, 24);
    src.Randomise(5);
    struct Row {
        const char* name;
        WORD destBpp;
        BYTE rop;
        WORD flags;
    } const table[] = {
        {"pattern operation without a brush", 24, 0xB8, 0},
        {"pattern-only operation without a brush", 8, 0xF0, 0},
        {"pattern operation on a 1-bit destination", 1, 0xB8, 0},
        {"16-bit destination", 16, 0xCC, 0},
        {"image adjust without a record", 24, 0xCC, IMGF_ADJUST},
        {"alpha without a blend object", 24, 0xCC, IMGF_ALPHA},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Picture dst(8, 8, row.destBpp);
        dst.Randomise(6);
        const auto before = dst.bytes;
        // Each refusal returns −1 before any byte is written.
        EXPECT_EQ(Blit(dst, src, {}, {0, 0, 4, 4}, {0, 0, 4, 4}, row.rop, nullptr, nullptr, row.flags), -1);
        EXPECT_EQ(dst.bytes, before);
    }
}

TEST(SoftBlit, PatternBrushMustMatchTheDestinationDepth) {
    Picture src(4, 4, 24);
    Picture dst(8, 8, 24);
    auto brush = PatternBrush(8, 8, 8, 0, 0);
    // An 8-bit brush on a 24-bit destination is refused.
    EXPECT_EQ(Blit(dst, src, {}, {0, 0, 4, 4}, {0, 0, 4, 4}, 0xB8, nullptr, brush.brush), -1);
}

TEST(SoftBlit, BrushOriginShiftsThePatternForTheEngine) {
    // Origin (3, 0): destination x = 0 shows pattern column 5.
    auto brush = PatternBrush(8, 8, 8, 3, 0);
    for (int c = 0; c < 8; ++c) brush.brush->pattern[c] = BYTE(c * 10);
    Picture src(1, 1, 8);
    Picture dst(8, 1, 8);
    BlitContext context;
    const RECT rect{0, 0, 8, 1};
    // The raster operation's third byte, 0xF0, uses the pattern alone; the return value is the
    // number of rows drawn.
    ASSERT_EQ(SoftBlit(&context, &dst.image, &src.image, &rect, &rect, nullptr, brush.brush, 0xF00000, nullptr, nullptr,
                       nullptr, nullptr),
              1);
    EXPECT_EQ(dst.bytes[0], 50);
    EXPECT_EQ(dst.bytes[3], 0);
}

TEST(SoftBlit, OverlappingCopyWithinOnePictureReadsTheOriginalPixels) {
    struct Row {
        RECT dest, src;
    } const table[] = {
        {{1, 1, 9, 9}, {0, 0, 8, 8}},  // down and right
        {{0, 0, 8, 8}, {1, 1, 9, 9}},  // up and left
        {{2, 0, 10, 8}, {0, 0, 8, 8}},
        {{0, 0, 10, 10}, {0, 0, 5, 5}},  // enlarge onto itself
    };
    for (const auto& row : table) {
        Picture pic(10, 10, 24, IMGF_RGB);
        pic.Randomise(9);
        Picture expected = pic;
        const Picture original = pic;
        // The model reads an untouched copy, so the expected result uses the pixels as they were
        // before the transfer.
        refmodel::Blit(expected, original.image, {}, row.dest, row.src, 0xCC, nullptr, nullptr);
        BlitContext context;
        // The same image is both source and destination.
        ASSERT_GT(SoftBlit(&context, &pic.image, &pic.image, &row.dest, &row.src, nullptr, nullptr, 0xCC0020, nullptr,
                           nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(pic.bytes, expected.bytes);
    }
}

TEST(SoftBlit, SamplingUsesWideArithmetic) {
    struct Row {
        int64_t d, dw, sw, expected;
    } const table[] = {
        {0, 5, 2, 0},
        {4, 5, 2, 1},
        {2000000000, 2100000000, 2000000000, 1904761905},  // (4d + 2) x sw overflows 64 bits / 2^31 shifts
        {2147483646, 2147483647, 1000, 999},
    };
    for (const auto& row : table) EXPECT_EQ(CentreSample(row.d, row.dw, row.sw), row.expected) << row.d;

    // A huge destination rectangle clipped to a small picture still samples the right pixels.
    Picture src(1000, 1, 8);
    for (int i = 0; i < 1000; ++i) src.bytes[i] = BYTE(i % 251);
    std::vector<DWORD> grey(256);
    for (DWORD i = 0; i < 256; ++i) grey[i] = i * 0x010101;
    Picture dst(16, 1, 8);
    Picture expected = dst;
    // The destination is 4·10^9 pixels wide, and destination x = 0 is offset 2·10^9: (2·10^9 +
    // 0.5) × 1000 / 4·10^9 is just over 500, so it reads byte 500 % 251.
    const RECT dest{-2000000000, 0, 2000000000, 1}, srcRect{0, 0, 1000, 1};
    Blit(dst, src, grey, dest, srcRect, 0xCC, nullptr);
    refmodel::Blit(expected, src.image, grey, dest, srcRect, 0xCC, nullptr, nullptr);
    EXPECT_EQ(dst.bytes, expected.bytes);
    EXPECT_EQ(dst.bytes[0], 500 % 251);
}

TEST(SoftBlit, EnlargementAdjustsEachSourceRowOnce) {
    static int calls;
    calls = 0;
    ImageAdjustBinding adjust;
    adjust.module = reinterpret_cast<HMODULE>(1);
    // The adjust entry counts its calls and adds 1 to each byte of the row it is given.
    adjust.entry = [](BYTE* row, INT width, INT, INT, INT, INT, INT, LONG*, INT mode) -> INT {
        ++calls;
        for (INT i = 0; i < 3 * width; ++i) row[i] = BYTE(row[i] + 1);
        return mode;
    };
    struct Row {
        bool direct;
    } const table[] = {{true}, {false}};
    for (const auto& row : table) {
        calls = 0;
        Picture src(2, 3, 24, IMGF_RGB | IMGF_ADJUST);
        Picture dst(4, 9, 24);
        const RECT d{0, 0, 4, 9}, s{0, 0, 2, 3};
        BlitContext context;
        // Runs once with a plain copy and once with 0x66 on the general path; 9 destination rows
        // come from 3 source rows.
        ASSERT_EQ(SoftBlit(&context, &dst.image, &src.image, &d, &s, nullptr, nullptr, row.direct ? 0xCC0020 : 0x660000,
                           nullptr, nullptr, nullptr, &adjust),
                  9);
        // Each source row is adjusted once, although each one feeds three destination rows.
        EXPECT_EQ(calls, 3);
        // The zero source byte becomes 1 after adjustment; 0x66 onto a zero destination also gives
        // 1.
        EXPECT_EQ(dst.Row(8)[0], 1);
    }
}

TEST(SoftBlit, ConstantAlphaBlendsFromEveryDepth) {
    const WORD depths[] = {1, 4, 8, 16, 24, 32};
    for (WORD bpp : depths) {
        SCOPED_TRACE(bpp);
        Picture src(4, 2, bpp);
        // All-ones bytes, together with an all-white palette for the indexed depths, make every
        // pixel white.
        std::fill(src.bytes.begin(), src.bytes.end(), 0xFF);
        std::vector<DWORD> palette = bpp <= 8 ? std::vector<DWORD>(size_t(1) << bpp, 0xFFFFFF) : std::vector<DWORD>{};
        Picture dst(4, 2, 24);
        std::fill(dst.bytes.begin(), dst.bytes.end(), 0);
        ImageBuffer source = src.image;
        source.flags |= IMGF_ALPHA;
        std::vector<DWORD> entries = palette;
        SourceColourTable table{DWORD(entries.size()), entries.data()};
        // A constant alpha of 128 and no per-pixel alpha.
        BLENDOBJ blend{{AC_SRC_OVER, 0, 128, 0}};
        const RECT r{0, 0, 4, 2};
        BlitContext context;
        ASSERT_EQ(SoftBlit(&context, &dst.image, &source, &r, &r, entries.empty() ? nullptr : &table, nullptr, 0xCA0000,
                           nullptr, nullptr, &blend, nullptr),
                  2);
        // 16-bit white is 0xF8 per channel; the rest 0xFF. (0 x 127 + s x 128) / 255 rounded.
        const BYTE expected = bpp == 16 ? BYTE((0xF8 * 128 * 2 + 255) / 510) : 128;
        // Checks the first byte and the last byte (byte 11 of row 1) of the 4 × 2 destination.
        EXPECT_EQ(dst.bytes[0], expected);
        EXPECT_EQ(dst.Row(1)[11], expected);
    }
}

// A 24-bit source with per-pixel alpha is refused.
TEST(SoftBlit, PerPixelAlphaNeedsThirtyTwoBits) {
    BLENDOBJ blend{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
    const RECT r{0, 0, 1, 1};
    BlitContext context;
    Picture src24(1, 1, 24);
    src24.image.flags = IMGF_ALPHA;
    Picture dst(1, 1, 24);
    EXPECT_EQ(SoftBlit(&context, &dst.image, &src24.image, &r, &r, nullptr, nullptr, 0xCA0000, nullptr, nullptr, &blend,
                       nullptr),
              -1);
    Picture src32(1, 1, 32, IMGF_ALPHA | IMGF_RGB);
    // R, G, B, alpha: a premultiplied pixel with alpha 128.
    src32.bytes = {100, 50, 0, 128};
    src32.image.bits = src32.bytes.data();
    dst.bytes = {200, 200, 200, 0};
    dst.image.bits = dst.bytes.data();
    ASSERT_EQ(SoftBlit(&context, &dst.image, &src32.image, &r, &r, nullptr, nullptr, 0xCA0000, nullptr, nullptr, &blend,
                       nullptr),
              1);
    // round(127 x 200 / 255) + s
    EXPECT_EQ(dst.bytes[0], 100 + 100);
    EXPECT_EQ(dst.bytes[1], 100 + 50);
}

TEST(AlphaBlendRow, FollowsTheBlendFormulas) {
    struct Row {
        BYTE constant, format, alpha, d, s, expected;
    } const table[] = {
        {255, 0, 0, 10, 200, 200},
        {0, 0, 0, 10, 200, 10},
        {128, 0, 0, 0, 255, 128},
        {255, AC_SRC_ALPHA, 0, 100, 20, 120},    // transparent premultiplied source adds
        {255, AC_SRC_ALPHA, 255, 100, 20, 20},   // opaque source replaces
        {255, AC_SRC_ALPHA, 128, 250, 250, 255},  // limited to 255
        {128, AC_SRC_ALPHA, 255, 0, 200, 100},   // a' = 128, s' = 100
    };
    for (const auto& row : table) {
        BLENDOBJ blend{{AC_SRC_OVER, 0, row.constant, row.format}};
        BYTE d = row.d;
        const BYTE s = row.s, a = row.alpha;
        ASSERT_TRUE(AlphaBlendRow(&blend, &d, &s, &a, 1, 1));
        EXPECT_EQ(d, row.expected) << int(row.constant) << " " << int(row.alpha);
    }
}

// In each RLE case, {0, 0} ends a line, {0, 1} ends the picture and {0, 2, dx, dy} moves the
// position. A run of count n repeats the byte n times; RLE4 alternates its two nibbles. Absolute
// runs are padded to an even number of bytes.
TEST(DecodeRle, EscapesAndRuns) {
    struct Row {
        const char* name;
        DWORD compression;
        std::vector<BYTE> data;
        std::vector<BYTE> expected;  // 2 rows of 4 bytes (8 pixels of RLE4, 4 of RLE8)
    } const table[] = {
        {"rle8 run and end of line", IMG_COMPRESSION_RLE8, {3, 7, 0, 0, 2, 9, 0, 1}, {7, 7, 7, 0, 9, 9, 0, 0}},
        {"rle8 delta skips pixels", IMG_COMPRESSION_RLE8, {1, 5, 0, 2, 2, 1, 1, 6, 0, 1}, {5, 0, 0, 0, 0, 0, 0, 6}},
        {"rle8 absolute run padded", IMG_COMPRESSION_RLE8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"rle4 run alternates halves", IMG_COMPRESSION_RLE4, {5, 0x12, 0, 1}, {0x12, 0x12, 0x10, 0, 0, 0, 0, 0}},
        {"rle4 absolute run of five uses four bytes", IMG_COMPRESSION_RLE4, {0, 5, 0x34, 0x56, 0x70, 0x00, 2, 0x99, 0, 1},
         {0x34, 0x56, 0x79, 0x90, 0, 0, 0, 0}},
        {"input ends mid escape", IMG_COMPRESSION_RLE8, {2, 8, 0}, {8, 8, 0, 0, 0, 0, 0, 0}},
        {"run past the row end is cut", IMG_COMPRESSION_RLE8, {200, 3, 0, 0, 1, 4}, {3, 3, 3, 3, 4, 0, 0, 0}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        ImageBuffer src;
        // Both formats give rows of 4 bytes, which matches the output stride of 4.
        src.width = row.compression == IMG_COMPRESSION_RLE4 ? 8 : 4;
        src.height = 2;
        src.bitsPerPixel = row.compression == IMG_COMPRESSION_RLE4 ? 4 : 8;
        src.compression = row.compression;
        std::vector<BYTE> data = row.data;
        src.bits = data.data();
        src.size = DWORD(data.size());
        std::vector<BYTE> out(8, 0);
        ASSERT_TRUE(DecodeRle(&src, out.data(), 4));
        EXPECT_EQ(out, row.expected);
    }
}

TEST(SoftBlit, RunLengthSourceMatchesItsDecodedPicture) {
    // 8 x 2 RLE8, bottom-up as BMP stores it, with a delta escape (0, 2, 3, 1).
    std::vector<BYTE> data = {2, 1, 0, 2, 3, 1, 2, 2, 0, 1};
    ImageBuffer src;
    src.width = 8;
    src.height = 2;
    src.bitsPerPixel = 8;
    src.compression = IMG_COMPRESSION_RLE8;
    src.bits = data.data();
    src.size = DWORD(data.size());
    src.stride = 8;
    // Bottom-up, so stored row 0 becomes destination row 1.
    src.flags = IMGF_BOTTOM_UP;
    std::vector<DWORD> palette(256);
    for (DWORD i = 0; i < 256; ++i) palette[i] = i * 0x010101;
    SourceColourTable table{256, palette.data()};
    Picture dst(8, 2, 8);
    const RECT r{0, 0, 8, 2};
    BlitContext context;
    ASSERT_EQ(SoftBlit(&context, &dst.image, &src, &r, &r, &table, nullptr, 0xCC0020, nullptr, nullptr, nullptr, nullptr),
              2);
    // Stored row 0 (the bottom): 1 1; then down one row and right three: pixels 5, 6 of stored row 1.
    EXPECT_EQ(std::vector<BYTE>(dst.Row(1), dst.Row(1) + 8), (std::vector<BYTE>{1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<BYTE>(dst.Row(0), dst.Row(0) + 8), (std::vector<BYTE>{0, 0, 0, 0, 0, 2, 2, 0}));
}

// Random encoded data must never read or write outside its buffers (run under the sanitizers).
TEST(SoftBlit, FuzzedRunLengthInputStaysInBounds) {
    std::mt19937 gen(12345);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const bool rle4 = iteration % 2 == 1;
        const DWORD width = 1 + gen() % 40, height = 1 + gen() % 12;
        // 0 to 199 bytes of input, including none at all.
        std::vector<BYTE> data(gen() % 200);
        for (auto& b : data) {
            const unsigned r = gen();
            b = BYTE(r % 4 == 0 ? (r >> 8) % 4 : r >> 8);  // plenty of escapes
        }
        // Exact-size buffer so that any stray read or write is caught.
        std::unique_ptr<BYTE[]> exact(new BYTE[data.size() + 1]);
        std::copy(data.begin(), data.end(), exact.get());
        ImageBuffer src;
        src.width = width;
        src.height = height;
        src.bitsPerPixel = rle4 ? 4 : 8;
        src.compression = rle4 ? IMG_COMPRESSION_RLE4 : IMG_COMPRESSION_RLE8;
        src.bits = exact.get();
        src.size = DWORD(data.size());
        // One time in three the stride is 0.
        src.stride = gen() % 3 == 0 ? 0 : DWORD(DwordAlignedStride(width, src.bitsPerPixel));
        src.flags = gen() % 2 ? IMGF_BOTTOM_UP : 0;
        std::vector<DWORD> palette(256, 0x808080);
        // A random colour count of up to 299, cut below to the 256 entries that exist.
        SourceColourTable table{DWORD(gen() % 300), palette.data()};
        Picture dst(37, 19, gen() % 2 ? 24 : 8);
        // The source rectangle may lie partly outside the picture or be empty; an empty or
        // inverted destination is skipped just below.
        const RECT d{LONG(gen() % 50) - 5, LONG(gen() % 30) - 5, LONG(gen() % 60), LONG(gen() % 40)};
        const RECT s{LONG(gen() % 10) - 2, LONG(gen() % 10) - 2, LONG(gen() % 50), LONG(gen() % 20)};
        if (d.right <= d.left || d.bottom <= d.top) continue;
        BlitContext context;
        table.count = std::min<DWORD>(table.count, 256);
        // The only requirement is that the call does not fail; the sanitizers judge the memory
        // accesses.
        ASSERT_GE(SoftBlit(&context, &dst.image, &src, &d, &s, &table, nullptr, 0x660046, nullptr, nullptr, nullptr,
                           nullptr),
                  0);
    }
}

// Rows long enough for the vector paths, at every alignment, and a destination large enough to
// be written past the cache.
TEST(SoftBlit, WideTwentyFourBitRowsMatchTheReferenceModel) {
    struct Row {
        DWORD srcW, srcH, dstW, dstH;
        RECT dest, src;
        WORD flags;
    } const table[] = {
        {67, 3, 80, 4, {0, 0, 67, 3}, {0, 0, 67, 3}, IMGF_BOTTOM_UP},
        {67, 3, 80, 4, {1, 1, 68, 4}, {0, 0, 67, 3}, 0},
        {67, 3, 80, 4, {2, 0, 53, 3}, {5, 0, 56, 3}, 0},
        {67, 3, 80, 4, {3, 0, 80, 3}, {0, 0, 67, 3}, 0},
        {67, 3, 80, 4, {79, 0, 12, 3}, {0, 0, 67, 3}, 0},
        {300, 200, 2000, 1400, {3, 1, 303, 201}, {0, 0, 300, 200}, IMGF_BOTTOM_UP},
    };
    for (Paths paths : kAllPaths) {
        UsePaths use(paths);
        SCOPED_TRACE(PathsName(paths));
        unsigned seed = 77;
        for (const auto& row : table) {
            SCOPED_TRACE(testing::Message() << row.srcW << " onto " << row.dstW << " at " << row.dest.left);
            Picture src(row.srcW, row.srcH, 24, row.flags);
            src.Randomise(++seed);
            Picture dst(row.dstW, row.dstH, 24);
            dst.Randomise(++seed);
            Picture expected = dst;
            ASSERT_GT(Blit(dst, src, {}, row.dest, row.src, 0xCC, nullptr), 0);
            refmodel::Blit(expected, src.image, {}, row.dest, row.src, 0xCC, nullptr, nullptr);
            ASSERT_EQ(dst.bytes, expected.bytes);
        }
    }
}
