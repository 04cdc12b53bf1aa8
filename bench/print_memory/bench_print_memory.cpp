// Peak memory of `printhost print`: a 6 x 8 inch photo at 300 dpi (an 1800 x 2400 JPEG, the
// page's own size) printed on one page and on ten pages of one job, each run a child process
// whose peak resident size (wait4's ru_maxrss) is reported beside the peak of a
// `printhost --version` run (the process's baseline: program, libraries, runtime) and the
// size of one page image (1800 x 2400 x 3 bytes). The machine is made under /tmp with the
// package installed from this build and the photo made by make_sample_photo; the simulated
// printer runs on it with the 6x8 medium, so that no page waits for the printer's status.
// Goal: at most two page images above the baseline, for one page and for ten.
//
// Camera photos: a 6000 x 4000 (24 MP) and a 10000 x 7500 JPEG (quality 90, made by
// make_sample_photo) printed on 6x8 paper, each beside `djpeg -outfile /dev/null` of the same
// file, run in turns in the same loop (best of three of each): the print's wall time, djpeg's,
// their ratio and the print's peak resident size, each beside its goal (at most 3 times djpeg;
// at most 80 MB for 24 MP and 120 MB for 10000 x 7500).
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWidth = 1800, kHeight = 2400;
constexpr double kPageImageBytes = double(kWidth) * kHeight * 3;
constexpr const char* kPrinter = "RT-310 Series";
constexpr double kGoalPageImages = 2.0;  // the most a run may hold above the baseline

struct Run {
    bool ok = false;
    long peakKb = 0;     // ru_maxrss of the child
    double seconds = 0;  // wall time from spawn to exit
};

// Runs `program` with `args`, its output to /dev/null; the child's own peak resident size.
// The child starts as a copy of this process, whose size counts towards its peak: this
// process stays small (it makes the photo with another program).
Run Child(const char* program, const std::vector<std::string>& args) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    // A bare name is looked for on the PATH (djpeg).
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKb = usage.ru_maxrss;
    return run;
}

Run Printhost(const std::vector<std::string>& args) { return Child(PRINTHOST_PROGRAM, args); }

double Mb(long kb) { return kb / 1024.0; }

constexpr double kGoalDecodeRatio = 3.0;  // print time over djpeg's full decode of the same file

struct CameraPhoto {
    uint32_t width, height;
    double goalMb;  // peak resident size of the print
};
constexpr CameraPhoto kCameraPhotos[] = {{6000, 4000, 80}, {10000, 7500, 120}};

// Prints `photo` on one 6x8 page and decodes it with djpeg, in turns, three times; the best
// time of each and the print's largest peak, beside the goals. False when a run failed.
bool CameraPhotoRun(const std::string& machine, const CameraPhoto& size, const std::string& photo) {
    Run print, djpeg;
    print.seconds = djpeg.seconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        const Run d = Child("djpeg", {"-outfile", "/dev/null", photo});
        const Run p = Printhost({"--machine", machine, "print", "--printer", kPrinter, "--paper", "6x8", photo});
        if (!p.ok) return false;
        print.seconds = std::min(print.seconds, p.seconds);
        print.peakKb = std::max(print.peakKb, p.peakKb);
        djpeg.ok = d.ok;
        if (d.ok) djpeg.seconds = std::min(djpeg.seconds, d.seconds);
    }
    const std::string name = "print " + std::to_string(size.width) + "x" + std::to_string(size.height);
    if (djpeg.ok) {
        const double ratio = print.seconds / djpeg.seconds;
        std::printf("%-24s %9.3f %9.3f %7.2f %6.2f %4s %9.1f %6.0f %4s\n", name.c_str(), print.seconds, djpeg.seconds,
                    ratio, kGoalDecodeRatio, ratio <= kGoalDecodeRatio ? "yes" : "no", Mb(print.peakKb), size.goalMb,
                    Mb(print.peakKb) <= size.goalMb ? "yes" : "no");
    } else {
        std::printf("%-24s %9.3f %9s %7s %6.2f %4s %9.1f %6.0f %4s   (djpeg missing: apt-get install libjpeg-turbo-progs)\n",
                    name.c_str(), print.seconds, "-", "-", kGoalDecodeRatio, "-", Mb(print.peakKb), size.goalMb,
                    Mb(print.peakKb) <= size.goalMb ? "yes" : "no");
    }
    return true;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "rt310-bench-print-memory-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "bench_print_memory: mkdtemp failed\n");
        return 1;
    }
    const fs::path root = pattern, machine = root / "machine", photo = root / "photo.jpg";
    const std::string m = machine.string();
    int code = 0;
    bool peer = false;
    if (!Printhost({"--machine", m, "init"}).ok || !Printhost({"--machine", m, "install"}).ok) {
        std::fprintf(stderr, "bench_print_memory: the machine could not be made\n");
        code = 1;
    } else if (!Child(SAMPLE_PHOTO_PROGRAM, {photo.string(), "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}).ok) {
        std::fprintf(stderr, "bench_print_memory: the photo could not be made\n");
        code = 1;
    } else {
        peer = Printhost({"--machine", m, "peer", "start", "--printer", kPrinter, "--media", "6x8", "--sheet-time", "0"})
                   .ok;
        if (!peer) std::fprintf(stderr, "bench_print_memory: no simulated printer; each page waits for its status\n");
        const Run baseline = Printhost({"--version"});
        std::printf("printhost print, 6x8 photo %ux%u (page image %.1f MB)\n", kWidth, kHeight,
                    kPageImageBytes / (1024.0 * 1024.0));
        std::printf("%-24s %10s %14s %12s %6s %4s\n", "run", "peak MB", "above base MB", "page images", "goal",
                    "met");
        std::printf("%-24s %10.1f %14s %12s %6s %4s\n", "printhost --version", Mb(baseline.peakKb), "-", "-", "-",
                    "-");
        for (int pages : {1, 10}) {
            std::vector<std::string> args{"--machine", m, "print", "--printer", kPrinter, "--paper", "6x8"};
            for (int i = 0; i < pages; ++i) args.push_back(photo.string());
            const Run run = Printhost(args);
            const double above = Mb(run.peakKb - baseline.peakKb);
            std::string name = "print, " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
            if (!run.ok) {
                std::fprintf(stderr, "bench_print_memory: %s failed\n", name.c_str());
                code = 1;
                continue;
            }
            const double images = above * 1024 * 1024 / kPageImageBytes;
            std::printf("%-24s %10.1f %14.1f %12.2f %6.2f %4s\n", name.c_str(), Mb(run.peakKb), above, images,
                        kGoalPageImages, images <= kGoalPageImages ? "yes" : "no");
        }
        std::printf("\ncamera photos on 6x8 (JPEG quality 90; best of 3, print and djpeg in turns)\n");
        std::printf("%-24s %9s %9s %7s %6s %4s %9s %6s %4s\n", "run", "print s", "djpeg s", "ratio", "goal", "met",
                    "peak MB", "goal", "met");
        for (const CameraPhoto& size : kCameraPhotos) {
            const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
            const fs::path file = root / ("camera-" + dims + ".jpg");
            if (!Child(SAMPLE_PHOTO_PROGRAM, {file.string(), "--size", dims, "--quality", "90"}).ok ||
                !CameraPhotoRun(m, size, file.string())) {
                std::fprintf(stderr, "bench_print_memory: the %s photo did not print\n", dims.c_str());
                code = 1;
            }
            std::error_code ignored;
            fs::remove(file, ignored);
        }
        // What every print costs whatever its picture: the process, the machine, the driver's
        // load and its status refresh (which sleeps 100 ms while the printer answers).
        const fs::path tiny = root / "camera-64x48.jpg";
        if (Child(SAMPLE_PHOTO_PROGRAM, {tiny.string(), "--size", "64x48", "--quality", "90"}).ok) {
            double best = 1e9;
            for (int round = 0; round < 3; ++round) {
                const Run p = Printhost({"--machine", m, "print", "--printer", kPrinter, "--paper", "6x8", tiny.string()});
                if (p.ok) best = std::min(best, p.seconds);
            }
            std::printf("%-24s %9.3f   (the fixed cost of a print, for comparison)\n", "print 64x48", best);
        }
    }
    if (peer) Printhost({"--machine", m, "peer", "stop"});
    std::error_code ec;
    if (const char* keep = std::getenv("RT_BENCH_KEEP_MACHINE"); !(keep && *keep == '1')) fs::remove_all(root, ec);
    return code;
}
