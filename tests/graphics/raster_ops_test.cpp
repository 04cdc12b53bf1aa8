/*
 * Checks the raster operation run functions against Rop3Byte, the per-bit formula of a ternary
 * code over pattern, source and destination bytes. Rop3Table entries take destination, count,
 * source, pattern, pattern length and a final size. They are compared for every code over several
 * run and pattern lengths. The two-operand tables, the mix word helpers and MultiplyRop's rounding
 * get their own cases.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "graphics/raster_ops.h"

using namespace graphics;

namespace {

// Operand bytes whose eight bit positions walk all (P, S, D) combinations.
constexpr BYTE kP = 0xF0, kS = 0xCC, kD = 0xAA;

// Deterministic bytes for a seed, taken from bits 16..23 of a running multiply-and-add state, so
// each code and length gets repeatable operands.
std::vector<BYTE> Bytes(size_t n, unsigned seed) {
    std::vector<BYTE> v(n);
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = BYTE(x >> 16);
    }
    return v;
}

}  // namespace

// Bit i of kP, kS and kD together spell combination i. Applying a code to them therefore gives a
// byte whose bit i is the code's output for combination i, which is the code itself.
TEST(RasterOps, EveryTernaryCodeMapsTheTruthTableBytesToItself) {
    for (int code = 0; code < 256; ++code) {
        BYTE d = kD;
        const BYTE s = kS, p = kP;
        Rop3Table[code](&d, 1, &s, &p, 1, 1);
        EXPECT_EQ(d, code) << "code " << code;
        EXPECT_EQ(Rop3Byte(BYTE(code), kP, kS, kD), code);
    }
}

// Every code over buffers long enough for the word path and its tail, against the bit formula,
// for each pattern length.
TEST(RasterOps, EveryTernaryCodeMatchesTheBitFormulaOverRuns) {
    // Lengths cover empty runs, runs shorter than a word, exactly 8, one past 8 and longer runs.
    // Pattern lengths are powers of two because the check indexes the pattern with i & (pl - 1).
    const size_t lengths[] = {0, 1, 7, 8, 9, 37, 64};
    const size_t patternLengths[] = {1, 2, 4, 8, 16, 64};
    for (int code = 0; code < 256; ++code) {
        for (size_t n : lengths) {
            for (size_t pl : patternLengths) {
                const auto src = Bytes(n, code + 1), pat = Bytes(pl, code + 7), start = Bytes(n, code + 3);
                auto dst = start;
                Rop3Table[code](dst.data(), n, src.data(), pat.data(), pl, n);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(dst[i], Rop3Byte(BYTE(code), pat[i & (pl - 1)], src[i], start[i]))
                        << "code " << code << " n " << n << " pattern " << pl << " i " << i;
                }
            }
        }
    }
}

// Codes that read neither source nor pattern must run with null pointers and pattern length 0,
// matching the formula with P and S at 0.
TEST(RasterOps, OperationsThatIgnoreAnOperandRunWithoutIt) {
    for (int code = 0; code < 256; ++code) {
        const BYTE* src = RopUsesSource(code) ? nullptr : nullptr;
        if (RopUsesSource(code) || RopUsesPattern(code)) continue;
        std::vector<BYTE> dst = Bytes(19, code);
        const auto start = dst;
        Rop3Table[code](dst.data(), dst.size(), src, nullptr, 0, dst.size());
        for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], Rop3Byte(BYTE(code), 0, 0, start[i]));
    }
}

// With count 5 and final argument 8, a source copy writes only the first five bytes.
TEST(RasterOps, SourceCopyStopsAtTheCapacity) {
    std::vector<BYTE> dst(8, 0x11);
    const std::vector<BYTE> src(8, 0x77);
    Rop3Table[0xCC](dst.data(), 5, src.data(), nullptr, 0, 8);
    EXPECT_EQ(dst, (std::vector<BYTE>{0x77, 0x77, 0x77, 0x77, 0x77, 0x11, 0x11, 0x11}));
}

// A pattern of length 4 over 10 bytes restarts from its first byte at byte 4 and again at byte 8.
TEST(RasterOps, PatternOfFourRepeatsEveryFourBytes) {
    const BYTE pattern[4] = {1, 2, 3, 4};
    std::vector<BYTE> dst(10, 0);
    Rop3Table[0xF0](dst.data(), dst.size(), nullptr, pattern, 4, dst.size());
    EXPECT_EQ(dst, (std::vector<BYTE>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));
}

TEST(RasterOps, TwoOperandTablesFollowTheirTernaryCodes) {
    // For each two-operand code k from 1 to 16, its ternary code reads no source and maps back to
    // k. The pattern and solid tables must agree with the formula for that code, and the solid run
    // uses 0x5C as its pattern byte.
    for (DWORD k = 1; k <= 16; ++k) {
        const BYTE code = Rop3OfRop2[k - 1];
        EXPECT_FALSE(RopUsesSource(code)) << k;
        EXPECT_EQ(Rop2FromRop3(code), k);
        for (size_t n : {size_t(0), size_t(5), size_t(8), size_t(21)}) {
            const auto pat = Bytes(n, k), start = Bytes(n, k + 40);
            auto dst = start;
            Rop2PatternTable[k - 1](dst.data(), pat.data(), n);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], Rop3Byte(code, pat[i], 0, start[i])) << k;
            dst = start;
            Rop2SolidTable[k - 1](dst.data(), 0x5C, n);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], Rop3Byte(code, 0x5C, 0, start[i])) << k;
        }
    }
}

TEST(RasterOps, SolidRunsInvertWithXorAndLeaveNopAlone) {
    std::vector<BYTE> dst = {0x00, 0x0F, 0xF0, 0xFF};
    Rop2SolidTable[ROP2_XORPEN - 1](dst.data(), 0xFF, dst.size());
    EXPECT_EQ(dst, (std::vector<BYTE>{0xFF, 0xF0, 0x0F, 0x00}));
    Rop2SolidTable[ROP2_NOP - 1](dst.data(), 0x12, dst.size());
    EXPECT_EQ(dst, (std::vector<BYTE>{0xFF, 0xF0, 0x0F, 0x00}));
}

TEST(RasterOps, MixWordsAndCodesNotInTheTable) {
    // MakeMix places its first argument, 13, in bits 8..15 and its second, 16, in the low byte;
    // MixForeground reads the low byte and MixBackground the high one. The source copy 0xCC maps
    // to the copy pen.
    EXPECT_EQ(MakeMix(ROP2_COPYPEN, ROP2_WHITE), 0x0D10u);
    EXPECT_EQ(MixForeground(0x0D10), 16u);
    EXPECT_EQ(MixBackground(0x0D10), 13u);
    EXPECT_EQ(Rop2FromRop3(0xCC), DWORD(ROP2_COPYPEN));
}

// Each result is source times destination over 255, rounded to the nearest byte: 255 leaves 77,
// and 0 gives 0.
TEST(RasterOps, MultiplyRoundsToNearest) {
    const BYTE src[] = {255, 128, 0, 200};
    BYTE dst[] = {77, 128, 99, 100};
    MultiplyRop(dst, 4, src, nullptr, 0, 4);
    EXPECT_EQ(dst[0], 77);
    EXPECT_EQ(dst[1], 64);  // 16384 / 255 = 64.25
    EXPECT_EQ(dst[2], 0);
    EXPECT_EQ(dst[3], 78);  // 20000 / 255 = 78.43
}

// Products whose quotient by 255 has a fraction of a half or more: rounding and cutting
// give different bytes, and Multiply rounds.
TEST(RasterOps, MultiplyRoundsWhereCuttingWouldNot) {
    const struct {
        BYTE source, destination, rounded;  // cut would give rounded - 1
    } cases[] = {
        {2, 64, 1},      // 128 / 255 = 0.502
        {1, 128, 1},     // 128 / 255
        {100, 50, 20},   // 5000 / 255 = 19.61
        {200, 200, 157}, // 40000 / 255 = 156.86
        {16, 24, 2},     // 384 / 255 = 1.51
        {250, 3, 3},     // 750 / 255 = 2.94
    };
    for (const auto& c : cases) {
        BYTE d = c.destination;
        const BYTE src = c.source;
        MultiplyRop(&d, 1, &src, nullptr, 0, 1);
        EXPECT_EQ(d, c.rounded) << int(c.source) << " x " << int(c.destination);
    }
    // And every pair: the nearest byte to x * y / 255, halves rounded up.
    std::vector<BYTE> source(256), destination(256);
    // For each x the source is all x and the destination holds 0..255, so 256 calls cover every
    // pair; for 2 x 64, (128 + 127) / 255 = 1.
    for (unsigned x = 0; x < 256; ++x) {
        for (unsigned y = 0; y < 256; ++y) {
            source[y] = BYTE(x);
            destination[y] = BYTE(y);
        }
        MultiplyRop(destination.data(), 256, source.data(), nullptr, 0, 256);
        for (unsigned y = 0; y < 256; ++y) {
            ASSERT_EQ(destination[y], BYTE((x * y + 127) / 255)) << x << " x " << y;
        }
    }
}
