// The drawing engine against plain memory operations and pixman, each measured in the same run;
// the `ratio` counter is engine time / reference time, the medians of the run's iterations
// (a shared machine disturbs single iterations; the median of each side is what it costs).
// Where a figure has a goal, `goal` holds it and `met` says whether the run meets it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/brush.h"
#include "graphics/raster_ops.h"
#include "graphics/soft_blit.h"

using namespace graphics;

namespace {

using Clock = std::chrono::steady_clock;

struct Owned {
    ImageBuffer image;
    std::vector<BYTE> bytes;

    Owned(DWORD w, DWORD h, WORD flags) {
        image.width = w;
        image.height = h;
        image.bitsPerPixel = 24;
        image.stride = DWORD(DwordAlignedStride(w, 24));
        bytes.resize(size_t(image.stride) * h);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i * 2654435761u >> 24);
        image.size = DWORD(bytes.size());
        image.bits = bytes.data();
        image.flags = flags;
    }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times of the engine and its reference, iteration by iteration.
struct Times {
    std::vector<double> own, reference;
    void Add(double o, double r) {
        own.push_back(o);
        reference.push_back(r);
    }
};

void Report(benchmark::State& state, const Times& t) {
    const double own = Median(t.own), reference = Median(t.reference);
    state.counters["ratio"] = reference > 0 ? own / reference : 0;
    state.counters["own_ms"] = own * 1e3;
    state.counters["reference_ms"] = reference * 1e3;
}

// The goal of a ratio (at most `most`).
void ReportGoalAtMost(benchmark::State& state, double most) {
    state.counters["goal"] = most;
    state.counters["met"] = state.counters["ratio"].value <= most ? 1 : 0;
}

// 1:1 copy of a bottom-up B,G,R picture onto a top-down R,G,B canvas (the placement of a page),
// against memcpy of the bytes. Goal: at most 1.5 times memcpy.
// `vector:0` runs the engine without its vector converters, for comparison.
void BM_CopyBottomUpBgrToRgbCanvas(benchmark::State& state) {
    UseVectorBlitPaths(state.range(0) != 0);
    Owned source(1800, 2400, IMGF_BOTTOM_UP);
    Owned canvas(1800, 2400, IMGF_RGB);
    std::vector<BYTE> copy(source.bytes.size());
    const RECT rect{0, 0, 1800, 2400};
    BlitContext context;
    Times times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        SoftBlit(&context, &canvas.image, &source.image, &rect, &rect, nullptr, nullptr, 0xCC0020, nullptr, nullptr,
                 nullptr, nullptr);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), source.bytes.data(), copy.size());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        times.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    Report(state, times);
    ReportGoalAtMost(state, 1.5);
    const char* path = BlitFastPathName(24, IMGF_BOTTOM_UP, true);
    state.SetLabel(path ? path : "general");
    UseVectorBlitPaths(true);
}
BENCHMARK(BM_CopyBottomUpBgrToRgbCanvas)->ArgName("vector")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Nearest-pixel stretch of 1800 x 2400 onto 4800 x 6400, one 4800 x 576 band at a time, against
// pixman scaling the same bands with nearest filtering: 24-bit r8g8b8 (the same bytes; `ratio`)
// and pixman's x8r8g8b8 fast path (4-byte pixels), compared in pixels a second. Goal: the
// engine at least twice as fast as pixman's x8r8g8b8 nearest path (`speed_vs_x8r8g8b8`).
// `vector:0` runs the engine without its vector converters, for comparison.
void BM_StretchNearestBandByBand(benchmark::State& state) {
    UseVectorBlitPaths(state.range(0) != 0);
    constexpr LONG kSrcW = 1800, kSrcH = 2400, kDstW = 4800, kDstH = 6400, kBand = 576;
    Owned source(kSrcW, kSrcH, IMGF_RGB);
    Owned band(kDstW, kBand, 0);
    Owned pixmanBand(kDstW, kBand, 0);
    std::vector<uint32_t> source32(size_t(kSrcW) * kSrcH), band32(size_t(kDstW) * kBand);
    for (size_t i = 0; i < source32.size(); ++i) source32[i] = uint32_t(i * 2654435761u);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(double(kSrcW) / kDstW),
                                pixman_double_to_fixed(double(kSrcH) / kDstH));
    auto scaled = [&](pixman_format_code_t format, void* bits, int stride) {
        pixman_image_t* image =
            pixman_image_create_bits(format, kSrcW, kSrcH, static_cast<uint32_t*>(bits), stride);
        pixman_image_set_transform(image, &transform);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        return image;
    };
    pixman_image_t* pSource = scaled(PIXMAN_r8g8b8, source.bytes.data(), int(source.image.stride));
    pixman_image_t* pBand = pixman_image_create_bits(PIXMAN_r8g8b8, kDstW, kBand,
                                                     reinterpret_cast<uint32_t*>(pixmanBand.bytes.data()),
                                                     int(pixmanBand.image.stride));
    pixman_image_t* pSource32 = scaled(PIXMAN_x8r8g8b8, source32.data(), kSrcW * 4);
    pixman_image_t* pBand32 = pixman_image_create_bits(PIXMAN_x8r8g8b8, kDstW, kBand, band32.data(), kDstW * 4);
    auto pixmanBands = [&](pixman_image_t* from, pixman_image_t* to) {
        for (LONG top = 0; top < kDstH; top += kBand) {
            pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, top, 0, 0, 0, 0, kDstW,
                                     std::min<LONG>(kBand, kDstH - top));
            benchmark::ClobberMemory();
        }
    };
    const RECT srcRect{0, 0, kSrcW, kSrcH};
    BlitContext context;
    Times times;
    std::vector<double> x8r8g8b8;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (LONG top = 0; top < kDstH; top += kBand) {
            const RECT dest{0, -top, kDstW, kDstH - top};
            const RECT clip{0, 0, kDstW, std::min<LONG>(kBand, kDstH - top)};
            SoftBlit(&context, &band.image, &source.image, &dest, &srcRect, nullptr, nullptr, 0xCC0020, &clip,
                     nullptr, nullptr, nullptr);
            benchmark::ClobberMemory();
        }
        const auto t1 = Clock::now();
        pixmanBands(pSource, pBand);
        const auto t2 = Clock::now();
        pixmanBands(pSource32, pBand32);
        const auto t3 = Clock::now();
        times.Add(Seconds(t0, t1), Seconds(t1, t2));
        x8r8g8b8.push_back(Seconds(t2, t3));
        state.SetIterationTime(Seconds(t0, t1));
    }
    pixman_image_unref(pSource);
    pixman_image_unref(pBand);
    pixman_image_unref(pSource32);
    pixman_image_unref(pBand32);
    Report(state, times);
    const double pixels = double(kDstW) * kDstH;
    const double own = Median(times.own), ref32 = Median(x8r8g8b8);
    state.counters["own_Mpx_per_s"] = own > 0 ? pixels / own / 1e6 : 0;
    state.counters["x8r8g8b8_Mpx_per_s"] = ref32 > 0 ? pixels / ref32 / 1e6 : 0;
    const double speed = own > 0 ? ref32 / own : 0;
    state.counters["speed_vs_x8r8g8b8"] = speed;
    state.counters["goal"] = 2.0;
    state.counters["met"] = speed >= 2.0 ? 1 : 0;
    const char* path = BlitFastPathName(24, IMGF_RGB, false);
    state.SetLabel(path ? path : "general");
    UseVectorBlitPaths(true);
}
BENCHMARK(BM_StretchNearestBandByBand)->ArgName("vector")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

struct OwnedBrush {
    std::unique_ptr<BYTE[]> storage;
    RealizedBrush* brush = nullptr;
};

OwnedBrush MakeBrush(bool pattern) {
    OwnedBrush b;
    b.storage.reset(new BYTE[RealizedBrushBytes(8, 8, 24)]());
    b.brush = reinterpret_cast<RealizedBrush*>(b.storage.get());
    if (!pattern) {
        BuildSolidBrushForDepth(b.brush, 0x204060, 24);
        return b;
    }
    *b.brush = RealizedBrush{0xFFFFFFFF, 0, 0, 0, 8, 8, LONG(DwordAlignedStride(8, 24)), 24, nullptr, {}};
    b.brush->aligned = b.brush->pattern;
    for (int i = 0; i < 8 * b.brush->stride; ++i) b.brush->pattern[i] = BYTE(i * 37);
    return b;
}

// Raster operations on a 4800 x 576 24-bit band: 0x5A and 0xF0 are brush fills, 0xB8 and 0x66
// combine a source band. Reference: memset of the band for solid brushes, memcpy otherwise.
void BM_RasterOperationOnBand(benchmark::State& state) {
    const BYTE rop = BYTE(state.range(0));
    const bool pattern = state.range(1) != 0;
    Owned band(4800, 576, 0);
    Owned source(4800, 576, IMGF_RGB);
    std::vector<BYTE> scratch(band.bytes.size());
    auto brush = MakeBrush(pattern);
    const RECT rect{0, 0, 4800, 576};
    BlitContext context;
    const bool usesSource = RopUsesSource(rop);
    const DWORD mix = MakeMix(ROP2_COPYPEN, Rop2FromRop3(rop));
    Times times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (usesSource) {
            SoftBlit(&context, &band.image, &source.image, &rect, &rect, nullptr, brush.brush, DWORD(rop) << 16,
                     nullptr, nullptr, nullptr, nullptr);
        } else {
            PatternFill(&context, &band.image, &rect, brush.brush, mix, nullptr);
        }
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        if (pattern || usesSource) {
            std::memcpy(scratch.data(), band.bytes.data(), scratch.size());
        } else {
            std::memset(scratch.data(), 0x40, scratch.size());
        }
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        times.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    Report(state, times);
}
BENCHMARK(BM_RasterOperationOnBand)
    ->ArgNames({"rop", "pattern"})
    ->ArgsProduct({{0xB8, 0x66, 0x5A, 0xF0}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
