// A 6 x 8 inch photo at 300 dpi (1800 x 2400, 24-bit, already in memory) printed through the
// whole chain: CreateDCW, StartDocW, StartPage, StretchDIBits, EndPage, EndDoc, DeleteDC on an
// installed machine, into the printer's port folder whose job file is deleted after each page
// (the port discards). In the same run, the reference: the page's bytes written to a file once
// and read back. `ratio` is the median chain time over the median reference time of the same
// iterations; its goal (`goal`, `met`) is 2 under the virtual clock. The mean
// (`own_mean_ms`) is over 60 pages, as a long job sees it; `first_page_ms` is the first of them, when
// the process's heap still grows to the pages' blocks (fresh memory costs a fault a 4 KiB).
//
// The driver signals the printer's status monitor at every page; with no printer peer running
// on the machine each signal retries for about 2.75 s of Sleep. The chain is measured three
// times: under the platform's virtual clock, where those waits cost no wall time (their
// virtual length is reported as `status_wait_ms`); on the real clock with no peer, as a user
// without a printer would see it; and on the real clock with the simulated printer
// (rt310peer, beside this program) running, which answers the refresh handshake, takes each
// job from the port and prints it into its tray while the next page is made (`peer:1`; the
// port is left to the peer there, so `port_bytes_per_page` is not counted).
//
// Where a page's time goes (ms a page). GetProcAddress is hooked (platform/module_hooks.h):
// GDI gets a DrvEnableDriver of ours, which hands GDI a copy of the driver's function table
// whose DrvStartDoc, DrvStartPage, DrvStartBanding, DrvNextBand, DrvSendPage and DrvEndDoc
// entries are timing thunks, and the graphics library gets timing thunks for the command
// library's Cmnd* exports. Each thunk reads steady_clock once on entry and once on exit.
//   command_library_ms  every Cmnd* call, its WritePrinter calls included (job head and tail
//                       too: the command library is started in the job's first band and
//                       ended in DrvEndDoc).
//   drawing_ms          StretchDIBits, and EndPage up to its DrvSendPage less the band calls
//                       in it: GDI replaying the page into each band through the driver's
//                       drawing hooks.
//   stretch_ms          of drawing_ms, StretchDIBits alone: GDI's copy of the picture.
//   spooling_ms         DrvStartBanding and DrvNextBand, less the command library and the page
//                       output: bands written to the page spool file and the page trailer. The
//                       job's first band also loads the command library and sets up the job
//                       files; every page's first band asks for the printer's status and
//                       signals the status monitor (on the real clock its wait lands here).
//   page_output_ms      the graphics library reads the page back and sends it as one sheet
//                       from inside the page's last DrvNextBand, after writing that band and
//                       the trailer (DrvSendPage does nothing; DrvEndDoc sends nothing for a
//                       page already out). So page output is that call's time less the command
//                       library and less the last band's spooling, which is estimated at what
//                       the page's other bands cost a row (the last band holds the rows the
//                       full-height ones leave; a page of one band has nothing to estimate
//                       from and counts its whole call here). A sheet sent from any other
//                       driver call counts that call's own time here.
//   other_ms            the rest: CreateDCW and DeleteDC (driver loaded, device enabled and
//                       disabled), StartDocW, StartPage, EndPage's page end in the spooler,
//                       EndDoc (the driver's job end, the job's delivery to the port).
// `cpu_median_ms` is the median processor time of the printing thread a page: when it is
// close to `own_median_ms`, the chain's time is work, not waiting.
// profile_split.py names the stages of a perf profile after these counters.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command/cmnd.h"
#include "graphics_job/job_state.h"
#include "graphics_job/page_image.h"
#include "installer/installer.h"
#include "peer/control.h"
#include "peer/identity.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/module_hooks.h"
#include "platform/spool_hooks.h"
#include "windows.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr SHORT kPaper6x8 = 522;  // the model's 6x8 paper
constexpr LONG kWidth = 1800, kHeight = 2400;
constexpr size_t kStride = (size_t(kWidth) * 3 + 3) & ~size_t(3);
constexpr size_t kPageBytes = kStride * kHeight;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Processor time of the calling thread.
double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// WritePrinter calls, counted by a hook of the spooler's hook point (platform/spool_hooks.h).
std::atomic<uint64_t> g_writePrinterCalls{0};
DWORD CountWritePrinterCall(DWORD, DWORD*) {
    g_writePrinterCalls.fetch_add(1, std::memory_order_relaxed);
    return ERROR_SUCCESS;
}
constexpr platform::spool_hooks::WriteHook kCountingHook{CountWritePrinterCall, nullptr};

// ---- Where a page's time goes: the timing thunks --------------------------------------------

// Seconds spent since the page began, as the thunks saw them.
struct PageSplit {
    double commandLibrary = 0;            // every Cmnd* call
    double bandCalls = 0;                 // DrvStartBanding and DrvNextBand calls, whole
    double spooling = 0;                  // their own time, page output aside
    double pageOutput = 0;                // the page output's own time
    unsigned sheetsStarted = 0;           // CmndStartPage calls
    Clock::time_point sendPageEntered{};  // the page's first DrvSendPage
    // The page's bands spooled without page output: their own time, and how many.
    double fullBandTime = 0;
    LONG fullBands = 0;
};
PageSplit g_split;

// The functions the thunks call on to, as found.
struct RealDriver {
    PFN_DrvEnableDriver enableDriver = nullptr;
    PFN_DrvStartDoc startDoc = nullptr;
    PFN_DrvStartPage startPage = nullptr;
    PFN_DrvStartBanding startBanding = nullptr;
    PFN_DrvNextBand nextBand = nullptr;
    PFN_DrvSendPage sendPage = nullptr;
    PFN_DrvEndDoc endDoc = nullptr;
};
RealDriver g_real;

// One timed driver call: its whole time, and its own time without the command library.
class DriverCall {
public:
    DriverCall() : start_(Clock::now()), commandBefore_(g_split.commandLibrary), sheetsBefore_(g_split.sheetsStarted) {}

    void End() {
        whole_ = Seconds(start_, Clock::now());
        own_ = whole_ - (g_split.commandLibrary - commandBefore_);
    }
    Clock::time_point start() const { return start_; }
    double whole() const { return whole_; }
    double own() const { return own_; }
    bool sentSheet() const { return g_split.sheetsStarted != sheetsBefore_; }

private:
    Clock::time_point start_;
    double commandBefore_;
    unsigned sheetsBefore_;
    double whole_ = 0, own_ = 0;
};

BOOL TimedStartBanding(SURFOBJ* so, POINTL* origin) {
    g_split.fullBandTime = 0;
    g_split.fullBands = 0;
    DriverCall call;
    const BOOL ok = g_real.startBanding(so, origin);
    call.End();
    g_split.bandCalls += call.whole();
    g_split.spooling += call.own();
    return ok;
}

BOOL TimedNextBand(SURFOBJ* so, POINTL* origin) {
    DriverCall call;
    const BOOL ok = g_real.nextBand(so, origin);
    call.End();
    g_split.bandCalls += call.whole();
    const bool pageDone = call.sentSheet() || (ok && origin && origin->x == -1 && origin->y == -1);
    if (!pageDone) {
        g_split.spooling += call.own();
        g_split.fullBandTime += call.own();
        g_split.fullBands += 1;
        return ok;
    }
    // The page's last band and its output in one call: the band's spooling is taken to cost
    // what the page's other bands cost a row.
    const LONG bandRows = so ? so->sizlBitmap.cy : 0;
    const LONG fullRows = g_split.fullBands * bandRows;
    const LONG lastRows = std::clamp<LONG>(kHeight - fullRows, 0, bandRows);
    const double lastBand =
        fullRows > 0 ? std::min(call.own(), g_split.fullBandTime * double(lastRows) / double(fullRows)) : 0.0;
    g_split.spooling += lastBand;
    g_split.pageOutput += call.own() - lastBand;
    g_split.fullBandTime = 0;
    g_split.fullBands = 0;
    return ok;
}

// A driver call outside the bands: page output when a sheet went out in it, else `other`.
template <class Call>
BOOL TimedDocumentCall(Call&& real) {
    DriverCall call;
    const BOOL ok = real();
    call.End();
    if (call.sentSheet()) g_split.pageOutput += call.own();
    return ok;
}

BOOL TimedStartDoc(SURFOBJ* so, LPWSTR name, DWORD job) {
    return TimedDocumentCall([&] { return g_real.startDoc(so, name, job); });
}
BOOL TimedStartPage(SURFOBJ* so) {
    return TimedDocumentCall([&] { return g_real.startPage(so); });
}
BOOL TimedSendPage(SURFOBJ* so) {
    if (g_split.sendPageEntered == Clock::time_point{}) g_split.sendPageEntered = Clock::now();
    return TimedDocumentCall([&] { return g_real.sendPage(so); });
}
BOOL TimedEndDoc(SURFOBJ* so, FLONG flags) {
    return TimedDocumentCall([&] { return g_real.endDoc(so, flags); });
}

// The copy of the driver's function table handed to GDI (the driver's own is left alone).
std::array<DRVFN, 128> g_driverTable;

template <class F>
void Interpose(DRVFN& entry, F& real, F thunk) {
    real = reinterpret_cast<F>(reinterpret_cast<void*>(entry.pfn));
    entry.pfn = reinterpret_cast<PFN>(reinterpret_cast<void*>(thunk));
}

BOOL TimedEnableDriver(ULONG version, ULONG size, DRVENABLEDATA* data) {
    if (!g_real.enableDriver(version, size, data)) return FALSE;
    if (!data || !data->pdrvfn || data->c > g_driverTable.size()) return TRUE;  // left untimed
    std::copy_n(data->pdrvfn, data->c, g_driverTable.begin());
    for (ULONG i = 0; i < data->c; ++i) {
        DRVFN& entry = g_driverTable[i];
        if (!entry.pfn) continue;
        switch (entry.iFunc) {
        case INDEX_DrvStartDoc: Interpose<PFN_DrvStartDoc>(entry, g_real.startDoc, &TimedStartDoc); break;
        case INDEX_DrvStartPage: Interpose<PFN_DrvStartPage>(entry, g_real.startPage, &TimedStartPage); break;
        case INDEX_DrvStartBanding:
            Interpose<PFN_DrvStartBanding>(entry, g_real.startBanding, &TimedStartBanding);
            break;
        case INDEX_DrvNextBand: Interpose<PFN_DrvNextBand>(entry, g_real.nextBand, &TimedNextBand); break;
        case INDEX_DrvSendPage: Interpose<PFN_DrvSendPage>(entry, g_real.sendPage, &TimedSendPage); break;
        case INDEX_DrvEndDoc: Interpose<PFN_DrvEndDoc>(entry, g_real.endDoc, &TimedEndDoc); break;
        default: break;
        }
    }
    data->pdrvfn = g_driverTable.data();
    return TRUE;
}

// The command library's exports as found, by their place in kCmndExports.
FARPROC g_realCmnd[7];
constexpr size_t kCmndStartPageSlot = 4;

template <size_t Slot, class R, class... A>
R WINAPI TimedCmnd(A... args) {
    const auto t0 = Clock::now();
    const R result = reinterpret_cast<R(WINAPI*)(A...)>(g_realCmnd[Slot])(args...);
    g_split.commandLibrary += Seconds(t0, Clock::now());
    if constexpr (Slot == kCmndStartPageSlot) g_split.sheetsStarted += 1;
    return result;
}

template <size_t Slot, class F>
struct CmndThunk;
template <size_t Slot, class R, class... A>
struct CmndThunk<Slot, R(WINAPI*)(A...)> {
    static FARPROC Get() { return reinterpret_cast<FARPROC>(&TimedCmnd<Slot, R, A...>); }
};

struct CmndExport {
    const char* name;
    FARPROC thunk;
};
const CmndExport kCmndExports[] = {
    {"CmndEnableExtPDEV", CmndThunk<0, PFN_CmndEnableExtPDEV>::Get()},
    {"CmndDisableExtPDEV", CmndThunk<1, PFN_CmndDisableExtPDEV>::Get()},
    {"CmndStartDoc", CmndThunk<2, PFN_CmndStartDoc>::Get()},
    {"CmndEndDoc", CmndThunk<3, PFN_CmndEndDoc>::Get()},
    {"CmndStartPage", CmndThunk<kCmndStartPageSlot, PFN_CmndStartPage>::Get()},
    {"CmndEndPage", CmndThunk<5, PFN_CmndEndPage>::Get()},
    {"CmndSendBand", CmndThunk<6, PFN_CmndSendBand>::Get()},
};
static_assert(std::size(kCmndExports) == std::size(g_realCmnd));

// Hands out our DrvEnableDriver and Cmnd* thunks in place of the libraries' own.
FARPROC TimingHook(HMODULE, const char* name, FARPROC found) {
    if (std::strcmp(name, "DrvEnableDriver") == 0) {
        g_real.enableDriver = reinterpret_cast<PFN_DrvEnableDriver>(found);
        return reinterpret_cast<FARPROC>(&TimedEnableDriver);
    }
    for (size_t i = 0; i < std::size(kCmndExports); ++i) {
        if (std::strcmp(name, kCmndExports[i].name) == 0) {
            g_realCmnd[i] = found;
            return kCmndExports[i].thunk;
        }
    }
    return found;
}

// Time marks of one page that only the caller of GDI sees.
struct PageMarks {
    double stretch = 0;  // StretchDIBits, seconds
    Clock::time_point endPageEntered{};
};

// Per-page means of the split, over a benchmark's iterations.
struct SplitTally {
    double drawing = 0, spooling = 0, pageOutput = 0, commandLibrary = 0, other = 0, stretchOnly = 0;
    size_t n = 0;

    // One page that took `total` seconds.
    void Add(const PageMarks& marks, double total) {
        const double replay = g_split.sendPageEntered == Clock::time_point{}
                                  ? 0.0
                                  : Seconds(marks.endPageEntered, g_split.sendPageEntered) - g_split.bandCalls;
        const double draw = marks.stretch + std::max(0.0, replay);
        drawing += draw;
        stretchOnly += marks.stretch;
        spooling += g_split.spooling;
        pageOutput += g_split.pageOutput;
        commandLibrary += g_split.commandLibrary;
        other += total - draw - g_split.spooling - g_split.pageOutput - g_split.commandLibrary;
        ++n;
    }

    void Report(benchmark::State& state) const {
        if (n == 0) return;
        const double perPageMs = 1e3 / double(n);
        state.counters["drawing_ms"] = drawing * perPageMs;
        state.counters["stretch_ms"] = stretchOnly * perPageMs;
        state.counters["spooling_ms"] = spooling * perPageMs;
        state.counters["page_output_ms"] = pageOutput * perPageMs;
        state.counters["command_library_ms"] = commandLibrary * perPageMs;
        state.counters["other_ms"] = other * perPageMs;
    }
};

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
        // Before any library is loaded, so that every driver and command library load is timed.
        platform::module_hooks::SetProcAddressHook(&TimingHook);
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

// The simulated printer of the bench's machine, run for one benchmark: it answers the status
// block's handshakes and prints every job it finds at the port (no time a sheet, the 6x8
// medium mounted, so that the driver's media check passes).
class RunningPeer {
public:
    explicit RunningPeer(const fs::path& bin) {
        std::string error;
        if (!peer::ResolvePrinter(kPrinter, identity_, error)) {
            error_ = "the printer cannot be served: " + error;
            return;
        }
        std::vector<std::string> words{(bin / "rt310peer").string(), "--sheet-time", "0", "--media", "6x8"};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!pid_) {
            error_ = "cannot start " + words[0];
            return;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (peer::RunningPeer(identity_.peerFolder) != pid_ ||
               peer::ReadState(identity_.peerFolder)["pid"] != std::to_string(pid_)) {
            if (Clock::now() > deadline) {
                error_ = "the peer did not report ready";
                return;
            }
            ::usleep(10000);
        }
    }
    ~RunningPeer() {
        if (!pid_) return;
        peer::SendCommand(identity_.peerFolder, {"stop"}, std::chrono::milliseconds(5000));
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::usleep(10000);
        }
    }
    const std::string& error() const { return error_; }
    // Sheets the peer has put into its tray.
    size_t TraySheets() const {
        size_t n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(peer::TrayFolder(identity_), ec), end; !ec && it != end; it.increment(ec))
            n += it->path().extension() == ".png";
        return n;
    }

private:
    peer::PrinterIdentity identity_;
    pid_t pid_ = 0;
    std::string error_;
};

// One page through the whole chain, with its time marks; false when a step failed.
bool PrintOnePage(const Setup& s, PageMarks& marks) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &s.devmode());
    if (!dc) return false;
    DOCINFOW doc{sizeof(DOCINFOW), u"Photo", nullptr, nullptr, 0};
    bool ok = StartDocW(dc, &doc) > 0;
    if (ok) {
        SetStretchBltMode(dc, HALFTONE);
        ok = StartPage(dc) > 0;
        const auto drawn = Clock::now();
        ok = ok && StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, s.bits().data(),
                                 reinterpret_cast<const BITMAPINFO*>(&s.header()), DIB_RGB_COLORS, SRCCOPY) > 0;
        marks.endPageEntered = Clock::now();
        marks.stretch = Seconds(drawn, marks.endPageEntered);
        ok = ok && EndPage(dc) > 0;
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

// Times of one benchmark's own work and of the reference, iteration by iteration. `ratio` is
// like against like: the median own time over the median reference time of the same
// iterations (a shared machine disturbs single iterations of either side; the medians are what
// each costs). `goal` is the most the ratio may be, and `met` whether this run keeps to it.
struct Tally {
    std::vector<double> own, reference;
    double goal = 0;  // none when 0

    void Add(double ownSeconds, double referenceSeconds) {
        own.push_back(ownSeconds);
        reference.push_back(referenceSeconds);
    }
    size_t size() const { return own.size(); }
    double ownTotal() const {
        double total = 0;
        for (double t : own) total += t;
        return total;
    }

    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    void Report(benchmark::State& state) const {
        if (own.empty()) return;
        const double ownMedian = Median(own), referenceMedian = Median(reference);
        const double ratio = referenceMedian > 0 ? ownMedian / referenceMedian : 0;
        state.counters["ratio"] = ratio;
        state.counters["own_median_ms"] = ownMedian * 1e3;
        state.counters["own_mean_ms"] = ownTotal() * 1e3 / double(own.size());
        state.counters["reference_median_ms"] = referenceMedian * 1e3;
        if (goal > 0) {
            state.counters["goal"] = goal;
            state.counters["met"] = ratio <= goal ? 1 : 0;
        }
        state.SetLabel("ratio = median own / median write+read of the page");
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
    std::unique_ptr<RunningPeer> printer;
    if (state.range(1)) {
        s.DiscardPort();
        printer = std::make_unique<RunningPeer>(fs::canonical("/proc/self/exe").parent_path());
        if (!printer->error().empty()) {
            state.SkipWithError(printer->error().c_str());
            return;
        }
    }
    std::vector<BYTE> back(kPageBytes);
    const fs::path refFile = s.root() / "reference.bin";
    double waitedMs = 0;
    uint64_t portBytes = 0;
    platform::spool_hooks::InstallWriteHook(&kCountingHook);
    g_writePrinterCalls = 0;
    const long rssBefore = PeakRssKb();
    Tally tally;
    if (state.range(0) && !state.range(1)) tally.goal = 2.0;
    SplitTally split;
    double firstPageMs = 0;
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        const uint64_t tick0 = virtualClock ? virtualClock->Now() : 0;
        PageMarks marks;
        g_split = PageSplit{};
        const double cpu0 = ThreadSeconds();
        const auto t0 = Clock::now();
        const bool printed = PrintOnePage(s, marks);
        const auto t1 = Clock::now();
        cpuTimes.push_back(ThreadSeconds() - cpu0);
        if (virtualClock) waitedMs += double(virtualClock->Now() - tick0);
        if (!printer) portBytes += s.DiscardPort();
        const auto t2 = Clock::now();
        const bool copied = WriteAndReadBack(refFile, s.bits(), back);
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        if (!printed || !copied) {
            state.SkipWithError(printed ? "the reference copy failed" : "the page did not print");
            return;
        }
        if (tally.size() == 0) firstPageMs = Seconds(t0, t1) * 1e3;
        tally.Add(Seconds(t0, t1), Seconds(t2, t3));
        split.Add(marks, Seconds(t0, t1));
        state.SetIterationTime(Seconds(t0, t1));
    }
    tally.Report(state);
    split.Report(state);
    state.counters["cpu_median_ms"] = Tally::Median(cpuTimes) * 1e3;
    state.counters["first_page_ms"] = firstPageMs;
    const double n = double(tally.size());
    state.counters["pages_per_s"] = tally.ownTotal() > 0 ? n / tally.ownTotal() : 0;
    if (virtualClock && n > 0) state.counters["status_wait_ms"] = waitedMs / n;
    if (printer) {
        // The pages the peer has printed so far (it may still be at the last ones).
        state.counters["peer_sheets"] = double(printer->TraySheets());
    }
    if (n > 0) {
        if (!printer) state.counters["port_bytes_per_page"] = double(portBytes) / n;
        state.counters["writeprinter_calls_per_page"] = double(g_writePrinterCalls.load()) / n;
    }
    platform::spool_hooks::Remove();
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
    state.counters["peak_rss_growth_MB"] = double(PeakRssKb() - rssBefore) / 1024.0;
}
BENCHMARK(BM_WholeChain6x8)
    ->ArgNames({"virtual_clock", "peer"})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(BM_WholeChain6x8)
    ->ArgNames({"virtual_clock", "peer"})
    ->Args({0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_WholeChain6x8)
    ->ArgNames({"virtual_clock", "peer"})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Spooling alone: the page written as a 24-bit BMP file in the machine and read back, as the
// page spool does between drawing and page output, against the reference. `mapped:0` reads
// the file into a fresh block; `mapped:1` sees it through a view, as page output does, and
// reads every byte once (as the conversion to grey does). The file is deleted after each
// page, as page output deletes the page spool file.
void BM_StageSpoolFile6x8(benchmark::State& state) {
    const bool mapped = state.range(0) != 0;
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
        bool ok = graphics_job::WriteBmpFile(&page, path);
        if (mapped) {
            graphics_job::MappedPageSpool view;
            ok = ok && graphics_job::MapPageSpoolFile(&view, path);
            uint64_t sum = 0;
            for (size_t i = 0; ok && i < view.image.size; i += 8) {
                uint64_t v;
                std::memcpy(&v, view.image.bits + i, sizeof v);
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
            graphics_job::UnmapPageSpoolFile(&view);
        } else {
            graphics::ImageBuffer read{};
            ok = ok && graphics_job::ReadBmpFile(&read, path);
            graphics_job::FreeImage(&read);
        }
        // Deleted after each page, as the page spool file is (and the reference's file): a
        // file cut to nothing and written again costs the file system a write-back at close.
        ok = DeleteFileW(path) && ok;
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
BENCHMARK(BM_StageSpoolFile6x8)->ArgName("mapped")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// WritePrinter alone: one call of a 1,800-byte row (a 6 x 8 inch grey raster row at 300 dpi)
// on a started document of the installed printer, as the command library makes one a row.
// The document is ended and started again, untimed, every 4,096 calls. `calls_per_s` is
// what the spooler side of the chain can take: with no test hook installed (`hook:0`, as in
// every process that is not a test), with the counting hook of the chain measurement
// (`hook:1`), and with the tests' standard hook, which numbers and logs every call under a
// lock (`hook:2`; before the hook point, every process paid this).
void BM_WritePrinterRow(benchmark::State& state) {
    const Setup& s = Setup::Get();
    if (!s.error().empty()) {
        state.SkipWithError(s.error().c_str());
        return;
    }
    if (state.range(0) == 1) platform::spool_hooks::InstallWriteHook(&kCountingHook);
    if (state.range(0) == 2) platform::spool_hooks::Reset();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr)) {
        state.SkipWithError("OpenPrinterW failed");
        return;
    }
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"rows"), nullptr, nullptr};
    std::vector<BYTE> row(size_t(kWidth), 0x80);
    bool ok = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;
    constexpr int kCallsPerDocument = 4096;
    int calls = 0;
    for (auto _ : state) {
        if (calls == kCallsPerDocument) {
            state.PauseTiming();
            ok = ok && EndDocPrinter(printer) && StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;
            s.DiscardPort();
            calls = 0;
            state.ResumeTiming();
        }
        DWORD written = 0;
        ok = ok && WritePrinter(printer, row.data(), DWORD(row.size()), &written) && written == row.size();
        ++calls;
    }
    ok = EndDocPrinter(printer) && ok;
    ClosePrinter(printer);
    s.DiscardPort();
    platform::spool_hooks::Remove();
    if (!ok) state.SkipWithError("a WritePrinter call failed");
    state.counters["calls_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WritePrinterRow)->ArgName("hook")->Arg(0)->Arg(1)->Arg(2);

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
