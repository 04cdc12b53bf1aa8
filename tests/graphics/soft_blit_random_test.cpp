// The software blit engine on random sizes, offsets, row lengths and row orders, with pictures
// that end at a guard page, against the naive model on every row path.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "blit_test_support.h"
#include "graphics/raster_ops.h"
#include "graphics/soft_blit.h"
#include "reference_model.h"

using namespace graphics;
using namespace blit_test;

namespace {

// One random transfer: the pictures' sizes, row lengths (from exactly the pixel bytes to some
// bytes more), row order and byte order, the rectangles (possibly mirrored, partly outside
// either picture), an optional clip, the raster operation and, for palette sources, colours.
struct RandomCase {
    WORD srcBpp, srcFlags, dstBpp;
    DWORD srcW, srcH, srcStride, dstW, dstH, dstStride;
    RECT dest, src;
    bool clipped;
    RECT clip;
    BYTE rop;
};

RandomCase MakeRandomCase(uint32_t seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(gen)); };
    const WORD srcDepths[] = {1, 4, 8, 16, 24, 24, 24, 24, 32};
    const WORD dstDepths[] = {24, 24, 24, 8, 1};
    const BYTE rops[] = {0xCC, 0xCC, 0xCC, 0x66, 0x88, 0xB8, 0x1E};
    RandomCase c{};
    c.srcBpp = srcDepths[pick(0, 8)];
    c.dstBpp = dstDepths[pick(0, 4)];
    c.rop = rops[pick(0, 6)];
    if (RopUsesPattern(c.rop) && c.dstBpp == 1) c.rop = 0xCC;
    if (pick(0, 1)) c.srcFlags |= IMGF_BOTTOM_UP;
    if (c.srcBpp >= 24 && pick(0, 1)) c.srcFlags |= IMGF_RGB;
    if (c.srcBpp == 16 && pick(0, 1)) c.srcFlags |= IMGF_565;
    c.srcW = DWORD(pick(1, 160));
    c.srcH = DWORD(pick(1, 12));
    c.dstW = DWORD(pick(1, 240));
    c.dstH = DWORD(pick(1, 14));
    c.srcStride = DWORD((uint64_t(c.srcW) * c.srcBpp + 7) / 8 + pick(0, 1) * pick(0, 13));
    c.dstStride = DWORD((uint64_t(c.dstW) * c.dstBpp + 7) / 8 + pick(0, 1) * pick(0, 17));
    // The source rectangle, partly outside the source one time in four.
    const bool sourceOutside = pick(0, 3) == 0;
    const LONG sl = sourceOutside ? pick(-3, int(c.srcW) - 1) : pick(0, int(c.srcW) / 4);
    const LONG st = sourceOutside ? pick(-2, int(c.srcH) - 1) : pick(0, int(c.srcH) / 4);
    const LONG sw = sourceOutside ? pick(1, int(c.srcW) + 3) : pick(1, int(c.srcW) - sl);
    const LONG sh = sourceOutside ? pick(1, int(c.srcH) + 2) : pick(1, int(c.srcH) - st);
    c.src = RECT{sl, st, sl + sw, st + sh};
    // The destination: the same size half of the time, else any size; partly outside one time
    // in four.
    const bool sameSize = pick(0, 1) == 1;
    const LONG dw = sameSize ? sw : pick(1, 2 * int(c.dstW)), dh = sameSize ? sh : pick(1, 2 * int(c.dstH));
    const bool destinationOutside = pick(0, 3) == 0;
    const LONG dl = destinationOutside ? pick(-6, int(c.dstW) - 1) : pick(0, int(c.dstW) / 8);
    const LONG dt = destinationOutside ? pick(-4, int(c.dstH) - 1) : pick(0, int(c.dstH) / 4);
    c.dest = RECT{dl, dt, dl + dw, dt + dh};
    if (pick(0, 3) == 0) std::swap(c.dest.left, c.dest.right);
    if (pick(0, 3) == 0) std::swap(c.dest.top, c.dest.bottom);
    c.clipped = pick(0, 3) == 0;
    const LONG cl = pick(0, int(c.dstW) - 1), ct = pick(0, int(c.dstH) - 1);
    c.clip = RECT{cl, ct, cl + pick(1, int(c.dstW)), ct + pick(1, int(c.dstH))};
    return c;
}

::testing::AssertionResult RunRandomCase(uint32_t seed) {
    const RandomCase c = MakeRandomCase(seed);
    GuardedPicture src(c.srcW, c.srcH, c.srcBpp, c.srcFlags, c.srcStride);
    GuardedPicture dst(c.dstW, c.dstH, c.dstBpp, 0, c.dstStride);
    if (!src.image.bits || !dst.image.bits) return ::testing::AssertionFailure() << "no memory for the pictures";
    Picture srcBytes = src.Copy(), start = dst.Copy();
    srcBytes.Randomise(seed, 3);
    start.Randomise(seed ^ 0x9E3779B9u);
    src.Fill(srcBytes);
    dst.Fill(start);
    const auto palette = c.srcBpp <= 8 ? RandomPalette(size_t(1) << c.srcBpp, seed) : std::vector<DWORD>{};
    OwnedBrush brush;
    refmodel::Pattern pat;
    const bool pattern = RopUsesPattern(c.rop);
    if (pattern) {
        brush = PatternBrush(c.dstBpp, 4, 2, LONG(seed % 5), LONG(seed % 3));
        pat = refmodel::Pattern{brush.brush->pattern, 4, 2, brush.brush->stride, LONG(seed % 5), LONG(seed % 3)};
    }
    const RECT* clip = c.clipped ? &c.clip : nullptr;
    Picture expected = start;
    refmodel::Blit(expected, src.image, palette, c.dest, c.src, c.rop, clip, pattern ? &pat : nullptr);
    for (Paths paths : kAllPaths) {
        UsePaths use(paths);
        dst.Fill(start);
        const int rows = BlitImages(dst.image, src.image, palette, c.dest, c.src, c.rop, clip, brush.brush);
        const Picture got = dst.Copy();
        if (rows < 0 || got.bytes != expected.bytes) {
            size_t at = 0;
            while (at < got.bytes.size() && got.bytes[at] == expected.bytes[at]) ++at;
            return ::testing::AssertionFailure()
                   << PathsName(paths) << ": source " << c.srcW << "x" << c.srcH << "x" << c.srcBpp << " stride "
                   << c.srcStride << " flags " << c.srcFlags << ", destination " << c.dstW << "x" << c.dstH << "x"
                   << c.dstBpp << " stride " << c.dstStride << ", rop " << int(c.rop) << ", returned " << rows
                   << ", first differing byte " << at;
        }
    }
    return ::testing::AssertionSuccess();
}

// The case being run, named when an access hits a guard page.
volatile uint32_t g_runningSeed = 0;

void ReportSeedAndDie(int signal) {
    char text[64] = "\n  guard page hit: rerun with RT_BLIT_SEED=";
    size_t n = std::strlen(text);
    char digits[12];
    size_t k = 0;
    for (uint32_t v = g_runningSeed; k == 0 || v != 0; v /= 10) digits[k++] = char('0' + v % 10);
    while (k > 0) text[n++] = digits[--k];
    text[n++] = '\n';
    (void)!write(2, text, n);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Names the running case if it stops on a guard page.
struct SeedOnCrash {
    SeedOnCrash() {
        previousSegv = ::signal(SIGSEGV, ReportSeedAndDie);
        previousBus = ::signal(SIGBUS, ReportSeedAndDie);
    }
    ~SeedOnCrash() {
        ::signal(SIGSEGV, previousSegv);
        ::signal(SIGBUS, previousBus);
    }
    void (*previousSegv)(int);
    void (*previousBus)(int);
};

}  // namespace

// Each case is drawn from its seed; a failure names the seed, and RT_BLIT_SEED=<seed> runs
// that case alone.
TEST(SoftBlit, RandomGeometryAtGuardPagesMatchesTheModelOnEveryPath) {
    std::vector<uint32_t> seeds;
    if (const char* only = std::getenv("RT_BLIT_SEED")) {
        seeds.push_back(uint32_t(std::strtoul(only, nullptr, 0)));
    } else {
        for (uint32_t s = 1; s <= 1500; ++s) seeds.push_back(s);
    }
    SeedOnCrash report;
    for (uint32_t seed : seeds) {
        g_runningSeed = seed;
        const auto result = RunRandomCase(seed);
        if (!result) {
            ADD_FAILURE() << result.message() << "\n  rerun with RT_BLIT_SEED=" << seed;
            return;
        }
    }
}

// The switches really change the path: the same 24-bit source takes the vector converter, the
// plain one, or the general pipeline.
TEST(SoftBlit, SwitchesSelectTheRowPaths) {
    {
        UsePaths use(Paths::FastWithoutVector);
        ASSERT_NE(BlitFastPathName(24, 0, true), nullptr);
        EXPECT_STREQ(BlitFastPathName(24, 0, true), "24-bit exchanged, 1:1");
        EXPECT_STREQ(BlitFastPathName(24, IMGF_RGB | IMGF_BOTTOM_UP, true), "24-bit in order, 1:1");
        EXPECT_STREQ(BlitFastPathName(24, IMGF_RGB, false), "24-bit in order, sampled");
        EXPECT_EQ(BlitFastPathName(24, IMGF_XLATE, true), nullptr);  // translation: general
        EXPECT_EQ(BlitFastPathName(8, 0, true), nullptr);
    }
    {
        UsePaths use(Paths::GeneralOnly);
        EXPECT_EQ(BlitFastPathName(24, 0, true), nullptr);
        EXPECT_EQ(BlitFastPathName(24, IMGF_RGB, false), nullptr);
    }
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("ssse3")) {
        UsePaths use(Paths::Fast, BlitIsa::Ssse3);
        EXPECT_STREQ(BlitFastPathName(24, 0, true), "24-bit exchanged, 1:1, SSSE3");
    }
#endif
}

