// A 6 x 8 inch photo at 300 dpi (1800 x 2400, 24-bit, already in memory) printed through the
// whole chain: CreateDCW, StartDocW, StartPage, StretchDIBits, EndPage, EndDoc, DeleteDC on an
// installed machine, into the printer's port folder whose job file is deleted after each page
// (the port discards). In the same run, the reference: the page's bytes written to a file once
// and read back. `ratio` is chain time / reference time (the best reference of the run).
//
// The driver signals the printer's status monitor at every page; with no monitor running on
// the machine each signal retries for about 2.75 s of Sleep. The chain is measured twice:
// under the platform's virtual clock, where those waits cost no wall time (their virtual
// length is reported as `status_wait_ms`), and on the real clock, as a user without a
// status monitor would see it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics_job/page_image.h"
#include "installer/installer.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/spool_hooks.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr SHORT kPaper6x8 = 522;  // the model's 6x8 paper
constexpr LONG kWidth = 1800, kHeight = 2400;
constexpr size_t kStride = (size_t(kWidth) * 3 + 3) & ~size_t(3);
constexpr size_t kPageBytes = kStride * kHeight;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The machine under /tmp with the package installed, and the picture, made once per process.
class Setup {
public:
    static Setup& Get() {
        static Setup setup;
        return setup;
    }

    const fs::path& root() const { return root_; }
    const fs::path& port() const { return port_; }
    const std::vector<BYTE>& bits() const { return bits_; }
    const BITMAPINFOHEADER& header() const { return header_; }
    const DEVMODEW& devmode() const { return devmode_; }
    const std::string& error() const { return error_; }

    // RT_BENCH_KEEP_MACHINE=1 keeps the machine (and the libraries a profiler must resolve).
    ~Setup() {
        const char* keep = std::getenv("RT_BENCH_KEEP_MACHINE");
        std::error_code ec;
        if (!root_.empty() && !(keep && *keep == '1')) fs::remove_all(root_, ec);
    }

    // Deletes whatever reached the port; the bytes it held.
    uint64_t DiscardPort() const {
        std::error_code ec;
        uint64_t bytes = 0;
        for (auto& entry : fs::directory_iterator(port_, ec)) {
            bytes += entry.file_size(ec);
            fs::remove(entry.path(), ec);
        }
        return bytes;
    }

private:
    Setup() {
        std::string pattern = (fs::temp_directory_path() / "rt310-bench-chain-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error_ = "mkdtemp failed";
            return;
        }
        root_ = pattern;
        platform::SetMachineRoot(root_);
        fs::create_directories(root_ / "C" / "Windows" / "Temp");
        std::ostringstream log;
        const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
        if (!installer::InitMachine(error_) || !installer::Install({bin, "RT310VE"}, log, error_)) {
            error_ = "install failed: " + error_;
            return;
        }
        if (!platform::MapPath(std::string_view("C:\\Ports\\USB001"), port_)) {
            error_ = "no port folder";
            return;
        }

        // A smooth photo-like picture: gradients with a little texture, bottom-up B,G,R.
        header_ = BITMAPINFOHEADER{};
        header_.biSize = sizeof(BITMAPINFOHEADER);
        header_.biWidth = kWidth;
        header_.biHeight = kHeight;
        header_.biPlanes = 1;
        header_.biBitCount = 24;
        header_.biCompression = BI_RGB;
        header_.biSizeImage = DWORD(kPageBytes);
        bits_.assign(kPageBytes, 0);
        for (LONG y = 0; y < kHeight; ++y) {
            BYTE* row = bits_.data() + size_t(y) * kStride;
            for (LONG x = 0; x < kWidth; ++x) {
                const unsigned noise = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 28;
                row[3 * x + 0] = BYTE((x * 255) / kWidth);
                row[3 * x + 1] = BYTE((y * 255) / kHeight);
                row[3 * x + 2] = BYTE(((x + y) * 255) / (kWidth + kHeight) ^ noise);
            }
        }

        devmode_ = DEVMODEW{};
        devmode_.dmSpecVersion = DM_SPECVERSION;
        devmode_.dmSize = sizeof(DEVMODEW);
        devmode_.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        devmode_.dmPaperSize = kPaper6x8;
        devmode_.dmOrientation = DMORIENT_PORTRAIT;

        // The page must be the picture's size, so that the chain draws it 1:1.
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode_);
        if (!dc) {
            error_ = "CreateDCW failed: " + std::to_string(GetLastError());
            return;
        }
        const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        DeleteDC(dc);
        if (w != kWidth || h != kHeight)
            error_ = "the 6x8 page is " + std::to_string(w) + " x " + std::to_string(h) + ", not 1800 x 2400";
    }

    fs::path root_, port_;
    std::vector<BYTE> bits_;
    BITMAPINFOHEADER header_{};
    DEVMODEW devmode_{};
    std::string error_;
};

// One page through the whole chain; false when a step failed.
bool PrintOnePage(const Setup& s) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &s.devmode());
    if (!dc) return false;
    DOCINFOW doc{sizeof(DOCINFOW), u"Photo", nullptr, nullptr, 0};
    bool ok = StartDocW(dc, &doc) > 0;
    if (ok) {
        SetStretchBltMode(dc, HALFTONE);
        ok = StartPage(dc) > 0 &&
             StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, s.bits().data(),
                           reinterpret_cast<const BITMAPINFO*>(&s.header()), DIB_RGB_COLORS, SRCCOPY) > 0 &&
             EndPage(dc) > 0;
        ok = ok ? EndDoc(dc) > 0 : (AbortDoc(dc), false);
    }
    return DeleteDC(dc) && ok;
}

// Moves `size` bytes between `data` and the file: written when `write`, else read. The bytes
// moved before an error or the end of the file.
size_t Transfer(const fs::path& path, BYTE* data, size_t size, bool write) {
    const int fd = write ? ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600) : ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write ? ::write(fd, data + done, size - done) : ::read(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return done;
}

// The reference: the page's bytes written to a file once and read back.
bool WriteAndReadBack(const fs::path& path, const std::vector<BYTE>& bytes, std::vector<BYTE>& back) {
    const bool ok = Transfer(path, const_cast<BYTE*>(bytes.data()), bytes.size(), true) == bytes.size() &&
                    Transfer(path, back.data(), back.size(), false) == back.size();
    ::unlink(path.c_str());
    return ok;
}

// Times of one benchmark's own work and of the reference, iteration by iteration.
struct Tally {
    double own = 0;
    double reference = 0;
    double bestReference = 1e9;
    size_t n = 0;

    void Add(double ownSeconds, double referenceSeconds) {
        own += ownSeconds;
        reference += referenceSeconds;
        bestReference = std::min(bestReference, referenceSeconds);
        ++n;
    }

    void Report(benchmark::State& state) const {
        if (n == 0) return;
        const double mean = own / double(n);
        state.counters["ratio"] = mean / bestReference;
        state.counters["own_ms"] = mean * 1e3;
        state.counters["reference_best_ms"] = bestReference * 1e3;
        state.counters["reference_mean_ms"] = reference * 1e3 / double(n);
    }
};

// The whole chain, one page a time, against the reference measured in the same iterations.
void BM_WholeChain6x8(benchmark::State& state) {
    const Setup& s = Setup::Get();
    if (!s.error().empty()) {
        state.SkipWithError(s.error().c_str());
        return;
    }
    std::unique_ptr<platform::VirtualClockScope> virtualClock;
    if (state.range(0)) virtualClock = std::make_unique<platform::VirtualClockScope>();
    std::vector<BYTE> back(kPageBytes);
    const fs::path refFile = s.root() / "reference.bin";
    double waitedMs = 0;
    uint64_t portBytes = 0;
    platform::spool_hooks::Reset();
    const long rssBefore = PeakRssKb();
    Tally tally;
    for (auto _ : state) {
        const uint64_t tick0 = virtualClock ? virtualClock->Now() : 0;
        const auto t0 = Clock::now();
        const bool printed = PrintOnePage(s);
        const auto t1 = Clock::now();
        if (virtualClock) waitedMs += double(virtualClock->Now() - tick0);
        portBytes += s.DiscardPort();
        const auto t2 = Clock::now();
        const bool copied = WriteAndReadBack(refFile, s.bits(), back);
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        if (!printed || !copied) {
            state.SkipWithError(printed ? "the reference copy failed" : "the page did not print");
            return;
        }
        tally.Add(Seconds(t0, t1), Seconds(t2, t3));
        state.SetIterationTime(Seconds(t0, t1));
    }
    tally.Report(state);
    state.counters["pages_per_s"] = tally.own > 0 ? double(tally.n) / tally.own : 0;
    if (virtualClock && tally.n) state.counters["status_wait_ms"] = waitedMs / double(tally.n);
    if (tally.n) {
        state.counters["port_bytes_per_page"] = double(portBytes) / double(tally.n);
        state.counters["writeprinter_calls_per_page"] = double(platform::spool_hooks::WriteCount()) / double(tally.n);
    }
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
    state.counters["peak_rss_growth_MB"] = double(PeakRssKb() - rssBefore) / 1024.0;
}
BENCHMARK(BM_WholeChain6x8)
    ->ArgName("virtual_clock")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_WholeChain6x8)
    ->ArgName("virtual_clock")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Spooling alone: the page written as a 24-bit BMP file in the machine and read back, as the
// page spool does between drawing and page output, against the reference.
void BM_StageSpoolFile6x8(benchmark::State& state) {
    const Setup& s = Setup::Get();
    if (!s.error().empty()) {
        state.SkipWithError(s.error().c_str());
        return;
    }
    graphics::ImageBuffer page{};
    page.width = kWidth;
    page.height = kHeight;
    page.bitsPerPixel = 24;
    page.stride = DWORD(kStride);
    page.size = DWORD(kPageBytes);
    page.bits = const_cast<BYTE*>(s.bits().data());
    page.flags = graphics::IMGF_BOTTOM_UP;
    const char16_t* path = u"C:\\Windows\\Temp\\bench_page.bmp";
    std::vector<BYTE> back(kPageBytes);
    const fs::path refFile = s.root() / "reference.bin";
    Tally tally;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        graphics::ImageBuffer read{};
        const bool ok = graphics_job::WriteBmpFile(&page, path) && graphics_job::ReadBmpFile(&read, path);
        graphics_job::FreeImage(&read);
        const auto t1 = Clock::now();
        const bool copied = WriteAndReadBack(refFile, s.bits(), back);
        const auto t2 = Clock::now();
        if (!ok || !copied) {
            state.SkipWithError("the page file could not be written or read");
            return;
        }
        tally.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    tally.Report(state);
}
BENCHMARK(BM_StageSpoolFile6x8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference on its own.
void BM_ReferenceWriteReadPage(benchmark::State& state) {
    const Setup& s = Setup::Get();
    if (!s.error().empty()) {
        state.SkipWithError(s.error().c_str());
        return;
    }
    std::vector<BYTE> back(kPageBytes);
    const fs::path refFile = s.root() / "reference.bin";
    for (auto _ : state)
        if (!WriteAndReadBack(refFile, s.bits(), back)) state.SkipWithError("the reference copy failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_ReferenceWriteReadPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
