// The vector row converters of the blit engine (the shuffle-table gather of stretched and
// mirrored 24-bit rows, the wide 1:1 byte exchange) against the naive model, beside the plain
// converters and the general pipeline: rows long enough for many vector steps, stretches up
// and down, both byte orders and row orders, random offsets and row lengths, sources that end
// at a guard page.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "blit_test_support.h"
#include "graphics/soft_blit.h"
#include "reference_model.h"

using namespace graphics;
using namespace blit_test;

namespace {

struct VectorCase {
    const char* name;
    DWORD srcW, dstW;  // source and destination span widths
    WORD srcFlags;
    bool mirrorX;
    bool randomWidths;  // widths drawn anew per seed, up to the ones given
};

const VectorCase kCases[] = {
    {"upscale 8/3, in order", 300, 800, IMGF_RGB, false, false},
    {"upscale 8/3, exchanged", 300, 800, 0, false, false},
    {"upscale 8/3, exchanged, bottom-up", 300, 800, IMGF_BOTTOM_UP, false, false},
    {"upscale 2, mirrored, in order", 257, 514, IMGF_RGB, true, false},
    {"upscale 8/3, short rows: loads held back from the row's end", 30, 80, 0, false, true},
    {"upscale 5/4, exchanged", 400, 500, 0, false, false},
    {"downscale 9/10: blocks just too wide, byte by byte", 500, 450, 0, false, false},
    {"downscale 3/8, in order", 800, 300, IMGF_RGB, false, false},
    {"same size mirrored, exchanged", 333, 333, 0, true, false},
    {"1:1 exchanged, wide rows", 1000, 1000, 0, false, false},
    {"1:1 exchanged, bottom-up", 701, 701, IMGF_BOTTOM_UP, false, false},
    {"1:1 exchanged, a few pixels past whole vector steps", 64, 64, 0, false, true},
    {"random widths, exchanged", 120, 360, 0, false, true},
    {"random widths, in order, mirrored", 120, 360, IMGF_RGB, true, true},
};

// Every row path: the vector converters up to each instruction set (those the processor
// lacks fall back to the next narrower), the plain converters, the general pipeline.
struct PathRun {
    const char* name;
    Paths paths;
    BlitIsa widest;
};
const PathRun kRuns[] = {
    {"vector up to AVX-512", Paths::Fast, BlitIsa::Avx512Vbmi},
    {"vector up to AVX2", Paths::Fast, BlitIsa::Avx2},
    {"vector up to SSSE3", Paths::Fast, BlitIsa::Ssse3},
    {"plain converters", Paths::FastWithoutVector, BlitIsa::Avx512Vbmi},
    {"general pipeline", Paths::GeneralOnly, BlitIsa::Avx512Vbmi},
};

::testing::AssertionResult RunCase(const VectorCase& c, uint32_t seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(gen)); };
    const bool sameSize = c.srcW == c.dstW;
    const DWORD spanW = c.randomWidths ? DWORD(pick(1, int(c.srcW))) : c.srcW;
    const DWORD destW = c.randomWidths ? (sameSize ? spanW : DWORD(pick(1, int(c.dstW)))) : c.dstW;
    // The span starts a little into the source (or at its edge); the source ends with it, so
    // that its last pixel is the row's last, and rows are exactly the pixel bytes or longer.
    const LONG left = pick(0, 3);
    const DWORD srcW = DWORD(left) + spanW;
    const DWORD srcH = DWORD(pick(1, 5));
    const DWORD stride = srcW * 3 + DWORD(pick(0, 1) * pick(0, 7));
    GuardedPicture src(srcW, srcH, 24, c.srcFlags, stride);
    if (!src.image.bits) return ::testing::AssertionFailure() << "no memory for the source";
    Picture srcBytes = src.Copy();
    srcBytes.Randomise(seed);
    src.Fill(srcBytes);

    const LONG destLeft = pick(0, 5);
    const DWORD dstH = DWORD(pick(1, 7));
    Picture start(DWORD(destLeft) + destW + DWORD(pick(0, 3)), dstH, 24);
    start.Randomise(seed ^ 0x5bd1e995u);
    RECT dest{destLeft, 0, destLeft + LONG(destW), LONG(dstH)};
    if (c.mirrorX) std::swap(dest.left, dest.right);
    const RECT srcRect{left, 0, LONG(srcW), LONG(srcH)};
    Picture expected = start;
    refmodel::Blit(expected, src.image, {}, dest, srcRect, 0xCC, nullptr, nullptr);
    for (const PathRun& run : kRuns) {
        UsePaths use(run.paths, run.widest);
        Picture got = start;
        const int rows = BlitImages(got.image, src.image, {}, dest, srcRect, 0xCC, nullptr);
        if (rows < 0 || got.bytes != expected.bytes) {
            size_t at = 0;
            while (at < got.bytes.size() && got.bytes[at] == expected.bytes[at]) ++at;
            return ::testing::AssertionFailure() << run.name << ": source " << srcW << "x" << srcH
                                                 << " stride " << stride << ", span " << spanW << " -> " << destW
                                                 << ", returned " << rows << ", first differing byte " << at;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(BlitVectorRows, StretchedMirroredAndOneToOneRowsMatchTheModelOnEveryPath) {
    for (const VectorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            const auto result = RunCase(c, seed);
            if (!result) {
                ADD_FAILURE() << result.message() << " (seed " << seed << ")";
                break;
            }
        }
    }
}

// The vector entries stand first in the table where the processor has what they need; the
// switch for vector paths puts the plain ones back.
TEST(BlitVectorRows, VectorEntriesAreChosenWhereTheProcessorHasThem) {
#if defined(__x86_64__) || defined(__i386__)
    struct Expect {
        const char* name;
        WORD flags;
        bool oneToOne;
        const char* vector;  // null: this processor lacks the feature
        const char* plain;
    };
    const bool ssse3 = __builtin_cpu_supports("ssse3"), avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    const Expect table[] = {
        {"sampled, in order", IMGF_RGB, false,
         avx512 ? "24-bit in order, sampled, AVX-512"
         : ssse3 ? "24-bit in order, sampled, SSSE3"
                 : nullptr,
         "24-bit in order, sampled"},
        {"sampled, exchanged", IMGF_BOTTOM_UP, false,
         avx512 ? "24-bit exchanged, sampled, AVX-512"
         : ssse3 ? "24-bit exchanged, sampled, SSSE3"
                 : nullptr,
         "24-bit exchanged, sampled"},
        {"1:1, exchanged", 0, true,
         avx512 ? "24-bit exchanged, 1:1, AVX-512"
         : avx2 ? "24-bit exchanged, 1:1, AVX2"
         : ssse3 ? "24-bit exchanged, 1:1, SSSE3"
                 : nullptr,
         "24-bit exchanged, 1:1"},
        {"1:1, in order", IMGF_RGB, true, "24-bit in order, 1:1", "24-bit in order, 1:1"},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.name);
        {
            UsePaths use(Paths::Fast);
            if (e.vector) {
                EXPECT_STREQ(BlitFastPathName(24, e.flags, e.oneToOne), e.vector);
            }
        }
        UsePaths use(Paths::FastWithoutVector);
        EXPECT_STREQ(BlitFastPathName(24, e.flags, e.oneToOne), e.plain);
    }
    // Limited to narrower instructions, the 1:1 exchange takes the narrower entries.
    if (avx2) {
        UsePaths use(Paths::Fast, BlitIsa::Avx2);
        EXPECT_STREQ(BlitFastPathName(24, 0, true), "24-bit exchanged, 1:1, AVX2");
        EXPECT_STREQ(BlitFastPathName(24, 0, false), ssse3 ? "24-bit exchanged, sampled, SSSE3" : nullptr);
    }
    if (ssse3) {
        UsePaths use(Paths::Fast, BlitIsa::Ssse3);
        EXPECT_STREQ(BlitFastPathName(24, 0, true), "24-bit exchanged, 1:1, SSSE3");
    }
#else
    GTEST_SKIP() << "no vector converters on this processor family";
#endif
}
