// Speed of the resize helper's resampling on page-sized pictures: a 6 x 8 inch photo at
// 300 dpi enlarged to 800 dpi, and a page shrunk to a thumbnail, in each mode.
#include <benchmark/benchmark.h>

#include <cstdint>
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
    state.SetLabel(mode == 0 ? "nearest" : mode == 1 ? "bilinear" : "bicubic");
}

void BM_EnlargePhoto(benchmark::State& state) { Resize(state, 1800, 2400, 4800, 6400); }
void BM_PageToThumbnail(benchmark::State& state) { Resize(state, 4800, 6400, 120, 160); }

BENCHMARK(BM_EnlargePhoto)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageToThumbnail)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
