// Speed of the resize helper's resampling on page-sized pictures: a 6 x 8 inch photo at
// 300 dpi enlarged to 800 dpi, a page shrunk to a thumbnail, a 24 MP camera photo decoded at
// half its size (3000 x 2000) fitted to a landscape 6 x 8 page (2400 x 1600, a print's every
// band resamples it), a small picture enlarged to that page, and a picture already the size of
// a portrait 6 x 8 page put onto it (the usual 1:1 print, every band), in each mode. `loops` picks
// the row loops: 0 one pixel at a time, 1 SSE2, 2 AVX2 (the widest the processor has when it
// lacks the one asked for).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/resample.h"

namespace {

struct Picture {
    int32_t width, height, stride;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h) : width(w), height(h), stride((3 * w + 3) & ~3), bytes(static_cast<size_t>(stride) * h) {
        uint32_t seed = 1;
        for (auto& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
    }
};

void Resize(benchmark::State& state, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    const int32_t mode = static_cast<int32_t>(state.range(0));
    helpers::LimitResampleLoops(static_cast<helpers::ResampleLoops>(state.range(1)));
    Picture source(sw, sh);
    Picture dest(dw, dh);
    for (auto _ : state) {
        // Bottom-up pictures, walked from their last stored row as the driver does.
        const bool ok = helpers::Resample24(&source.bytes[static_cast<size_t>(sh - 1) * source.stride], sw, sh, 0, 0, sw,
                                            sh, -source.stride, &dest.bytes[static_cast<size_t>(dh - 1) * dest.stride],
                                            dw, dh, -dest.stride, mode);
        if (!ok) state.SkipWithError("resample refused");
        benchmark::DoNotOptimize(dest.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dw) * dh);
    state.SetLabel(std::string(mode == 0 ? "nearest" : mode == 1 ? "bilinear" : "bicubic") + ", loops " +
                   std::to_string(helpers::ResampleLoopsInUse()));
    helpers::LimitResampleLoops(helpers::kLoopsAvx2);
}

void BM_EnlargePhoto(benchmark::State& state) { Resize(state, 1800, 2400, 4800, 6400); }
void BM_PageToThumbnail(benchmark::State& state) { Resize(state, 4800, 6400, 120, 160); }

void BM_CameraPhotoToPage(benchmark::State& state) { Resize(state, 3000, 2000, 2400, 1600); }
void BM_SmallPictureToPage(benchmark::State& state) { Resize(state, 64, 48, 2400, 1800); }
void BM_PageSizedPictureToPage(benchmark::State& state) { Resize(state, 1800, 2400, 1800, 2400); }

// Every mode with the widest loops, and the filters with each narrower kind of loop.
void Modes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mode", "loops"});
    for (int mode : {0, 1, 2}) b->Args({mode, 2});
    for (int loops : {0, 1}) b->Args({1, loops})->Args({2, loops});
}

BENCHMARK(BM_EnlargePhoto)->Apply(Modes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageToThumbnail)->Apply(Modes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPhotoToPage)->Apply(Modes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPictureToPage)->Apply(Modes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSizedPictureToPage)->Apply(Modes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
