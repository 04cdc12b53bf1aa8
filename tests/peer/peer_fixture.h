// The package installed on the test's own machine, the real peer program run against it as a
// child process, and the small helpers the peer tests share: jobs made through the driver,
// the status block opened as the driver libraries open it, and bounded polling.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/printer_access.h"
#include "common/status_link.h"
#include "installer/installer.h"
#include "jobdecode/jobdecode.h"
#include "peer/control.h"
#include "peer/identity.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

extern char** environ;

namespace peer_test {

namespace fs = std::filesystem;

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr SHORT kPaper4x6 = 530;  // 1200 x 1800, media ids 1, 3, 1, 1
constexpr SHORT kPaper6x9 = 531;  // media ids 4, 4, 4, 4
constexpr auto kPatience = std::chrono::seconds(20);

// Polls `done` every 10 ms until it holds or `limit` passes; the last answer.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A program of the build run as a child; its standard error goes to a file.
class Child {
public:
    Child() = default;
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Standard output goes to `outFile` when one is given, else nowhere.
    bool Spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& errFile,
               const fs::path& outFile = {}) {
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = outFile.empty() ? std::string("/dev/null") : outFile.string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool ok = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!ok) pid_ = 0;
        errFile_ = errFile;
        return ok;
    }
    pid_t pid() const { return pid_; }
    std::string Errors() const { return Slurp(errFile_); }

    // The exit code once the child ended (waiting at most `limit`); -1 when it still runs.
    int Wait(std::chrono::milliseconds limit) {
        if (!pid_) return exitCode_;
        int status = 0;
        bool ended = Eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended) return -1;
        pid_ = 0;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }
    void Kill() {
        if (!pid_) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int exitCode_ = -1;
    fs::path errFile_;
};

class PeerTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(installer::InitMachine(error)) << error;
        std::ostringstream log;
        ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, log, error)) << error;
        ASSERT_TRUE(peer::ResolvePrinter(kPrinter, id, error)) << error;
        scratch = machine.root() / "scratch";
        fs::create_directories(scratch);
    }
    void TearDown() override {
        for (auto& p : peers) StopPeer(*p);
        CloseBlock();
    }

    // Starts the peer program with `args`; waits until it reports ready.
    Child& StartPeer(const std::vector<std::string>& args = {}) {
        peers.push_back(std::make_unique<Child>());
        Child& child = *peers.back();
        const fs::path err = scratch / ("peer" + std::to_string(peers.size()) + ".err");
        EXPECT_TRUE(child.Spawn(testing_support::BuildBinDir() / "rt310peer", args, err));
        const std::string pid = std::to_string(child.pid());
        bool ready = Eventually([&] {
            return peer::RunningPeer(id.peerFolder) == child.pid() && peer::ReadState(id.peerFolder)["pid"] == pid;
        });
        EXPECT_TRUE(ready) << "the peer did not report ready: " << child.Errors();
        return child;
    }
    void StopPeer(Child& child) {
        if (!child.pid()) return;
        peer::SendCommand(id.peerFolder, {"stop"}, std::chrono::milliseconds(5000));
        if (child.Wait(std::chrono::milliseconds(10000)) < 0) child.Kill();
    }
    std::string Command(const std::vector<std::string>& words) {
        return peer::SendCommand(id.peerFolder, words, std::chrono::milliseconds(5000)).value_or("no answer");
    }

    // ---- printer data ----
    DWORD Dword(const char16_t* name) {
        DWORD value = 0xDEADBEEF;
        EXPECT_TRUE(ReadValue(name, &value, 4)) << platform::ToUtf8(name);
        return value;
    }
    bool ReadValue(const char16_t* name, void* out, DWORD size) {
        HANDLE printer = nullptr;
        if (!OpenPrinterW(kPrinter, &printer, nullptr)) return false;
        DWORD type = 0, needed = 0;
        DWORD rc = GetPrinterDataW(printer, name, &type, static_cast<BYTE*>(out), size, &needed);
        ClosePrinter(printer);
        return rc == ERROR_SUCCESS && needed == size;
    }
    DWORD Status() { return Dword(PD_PRINTER_STATUS); }
    bool StatusBecomes(DWORD code) {
        return Eventually([&] { return Status() == code; });
    }

    // ---- the status block, as the driver libraries open it ----
    bool OpenBlock() {
        CloseBlock();
        WCHAR mutexName[STATUS_NAME_CHARS], memoryName[STATUS_NAME_CHARS];
        if (!FormStatusMonitorNames(u"RT310VE", u"USB001", mutexName, memoryName)) return false;
        mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, memoryName);
        if (mapping)
            block = static_cast<StatusMonitorBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE));
        return mutex && block;
    }
    void CloseBlock() {
        if (block) UnmapViewOfFile(block);
        if (mapping) CloseHandle(mapping);
        if (mutex) CloseHandle(mutex);
        block = nullptr;
        mapping = mutex = nullptr;
    }
    DWORD Flags() { return block ? ReadStatusFlags(block) : 0; }
    // One event writer's change of the flags word, under the mutex.
    void OrFlags(DWORD bits) {
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        block->flags |= bits;
        ReleaseMutex(mutex);
    }

    // ---- jobs ----
    // Prints `pages` pages of the paper, `copies` copies each, through the installed driver;
    // the job id or 0.
    static int PrintPages(int pages, SHORT paper = kPaper4x6, const char16_t* title = u"Peer test", SHORT copies = 1) {
        DEVMODEW devmode{};
        devmode.dmSpecVersion = DM_SPECVERSION;
        devmode.dmSize = sizeof(DEVMODEW);
        devmode.dmFields = DM_PAPERSIZE | DM_COPIES;
        devmode.dmPaperSize = paper;
        devmode.dmCopies = copies;
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode);
        if (!dc) return 0;
        DOCINFOW doc{sizeof(DOCINFOW), title, nullptr, nullptr, 0};
        int job = StartDocW(dc, &doc);
        bool ok = job > 0;
        // A small picture of grey steps, a different one on each page, stretched over the page.
        constexpr LONG w = 8, h = 12;
        BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<BYTE> bits(size_t(w) * 3 * h);
        for (int page = 0; ok && page < pages; ++page) {
            for (size_t i = 0; i < bits.size(); ++i) bits[i] = BYTE((i * 7 + page * 40) & 0xFF);
            ok = StartPage(dc) > 0;
            const int pw = GetDeviceCaps(dc, HORZRES), ph = GetDeviceCaps(dc, VERTRES);
            ok = ok && StretchDIBits(dc, 0, 0, pw, ph, 0, 0, w, h, bits.data(),
                                     reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, SRCCOPY) > 0;
            ok = ok && EndPage(dc) > 0;
        }
        ok = ok ? EndDoc(dc) > 0 : (AbortDoc(dc), false);
        DeleteDC(dc);
        return ok ? job : 0;
    }
    fs::path PortFile(int job) const {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.prn", job);
        return id.portFolder / name;
    }
    // A job file made with no peer running (the status link's waits pass on a virtual
    // clock), taken from the port and kept in the scratch folder.
    fs::path MakeJobFile(int pages, SHORT paper = kPaper4x6, SHORT copies = 1) {
        int job = 0;
        {
            platform::VirtualClockScope clock;
            job = PrintPages(pages, paper, u"Peer test", copies);
        }
        EXPECT_GT(job, 0);
        fs::path kept = scratch / ("job" + std::to_string(job) + ".prn");
        std::error_code ec;
        fs::rename(PortFile(job), kept, ec);
        EXPECT_FALSE(ec) << ec.message();
        return kept;
    }
    // Puts a job file at the port under a job id, whole (through a rename), as the spooler does.
    fs::path Deliver(const fs::path& file, int jobId) {
        fs::path target = PortFile(jobId);
        fs::create_directories(target.parent_path());
        fs::path temp = target;
        temp += ".partial";
        fs::copy_file(file, temp, fs::copy_options::overwrite_existing);
        fs::rename(temp, target);
        return target;
    }
    // The tray file of a page's copy (both from 1).
    fs::path TraySheet(int jobId, int page, int copy = 1) const {
        char name[48];
        std::snprintf(name, sizeof name, "%06d-%03d-%d.png", jobId, page, copy);
        return peer::TrayFolder(id) / name;
    }
    size_t TrayCount() const {
        size_t n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(peer::TrayFolder(id), ec), end; !ec && it != end; it.increment(ec))
            n += it->path().extension() == ".png";
        return n;
    }

    peer::PrinterIdentity id;
    fs::path scratch;
    std::vector<std::unique_ptr<Child>> peers;
    HANDLE mutex = nullptr, mapping = nullptr;
    StatusMonitorBlock* block = nullptr;
};

}  // namespace peer_test
