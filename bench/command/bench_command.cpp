// Band conversion of a 1800 x 2400 24-bit band at the four angles, in both pixel orders,
// with and without negative, into a WritePrinter that discards. Each result carries its
// input rate and its time as a multiple of a memcpy of the same bytes, measured in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "cmnd_internal.h"
#include "command/cmnd.h"
#include "common/devmode.h"
#include "sys.h"

namespace {

constexpr LONG kWidth = 1800, kHeight = 2400;
constexpr size_t kBandBytes = size_t(kWidth) * kHeight * 3;

std::vector<BYTE>& Band() {
    static std::vector<BYTE> band = [] {
        std::vector<BYTE> b(kBandBytes);
        std::mt19937 random(1);
        for (BYTE& v : b) v = static_cast<BYTE>(random());
        return b;
    }();
    return band;
}

// Seconds for one memcpy of the band's bytes: the best of several runs.
double MemcpySeconds() {
    static double seconds = [] {
        std::vector<BYTE> target(kBandBytes);
        double best = 1e9;
        for (int i = 0; i < 15; ++i) {
            auto start = std::chrono::steady_clock::now();
            std::memcpy(target.data(), Band().data(), kBandBytes);
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

void Memcpy(benchmark::State& state) {
    std::vector<BYTE> target(kBandBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), Band().data(), kBandBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBandBytes));
}
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);

void Convert(benchmark::State& state) {
    const WORD angle = static_cast<WORD>(state.range(0));
    const bool bgr = state.range(1) != 0;
    const bool negative = state.range(2) != 0;
    cmnd::MessageStream() = nullptr;  // the page options' warnings are not what is measured
    auto& hooks = cmnd::sys::TestHooks();
    hooks.write = [](void*, HANDLE, const void*, DWORD length, DWORD* written) -> BOOL {
        *written = length;
        return TRUE;
    };
    DriverDevMode dm{};
    dm.dm.dmSize = DEVMODE_PUBLIC_SIZE;
    dm.dm.dmDriverExtra = DEVMODE_PRIVATE_SIZE;
    dm.dm.dmBitsPerPel = 24;
    dm.dm.dmCopies = 1;
    dm.priv.flags = negative ? DMPF_NEGATIVE : 0;
    static std::vector<BYTE> buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(job, nullptr, "bench", 1);
    bool turned = angle == 90 || angle == 270;
    LONG size[2] = {kWidth, kHeight};
    CmndStartPage(job, &dm.dm, size, nullptr, turned, angle, nullptr, 0);
    CmndBandInfo info{0, kWidth * 3, kWidth, kHeight, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight},
                      bgr ? CMND_BAND_BGR : 0u};
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (CmndSendBand(job, Band().data(), &info) != 1) state.SkipWithError("band refused");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    CmndEndPage(job);
    CmndEndDoc(job);
    CmndDisableExtPDEV(job);
    hooks.write = nullptr;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBandBytes));
    state.counters["x_memcpy"] = (seconds / double(state.iterations())) / MemcpySeconds();
    state.counters["goal"] = turned ? 4 : 2;
}
BENCHMARK(Convert)
    ->ArgsProduct({{0, 90, 180, 270}, {0, 1}, {0, 1}})
    ->ArgNames({"angle", "bgr", "negative"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
