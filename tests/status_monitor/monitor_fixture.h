// The status monitor as the interface library starts it: the installed RT310VEsm.exe run as
// a real process with the quoted printer name as its command line, the simulated printer
// running, a job waiting in the printer's queue. The program's test hook answers its
// windows (PRINTHOST_MONITOR_ANSWERS) and writes what it showed to a log
// (PRINTHOST_MONITOR_LOG), which the tests read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "background_printhost.h"
#include "peer_fixture.h"
#include "pictures/picture_io.h"
#include "psm/psm_exports.h"

namespace monitor_test {

using peer_test::Eventually;
using peer_test::kPrinter;
namespace fs = std::filesystem;

constexpr DWORD kWaitMs = 20000;

class MonitorTest : public peer_test::PeerTest {
protected:
    void SetUp() override {
        peer_test::PeerTest::SetUp();
        if (HasFatalFailure()) return;
        WCHAR path[MAX_PATH] = {};
        ASSERT_TRUE(PathInDriverDirectory(nullptr, kPrinter, path, MAX_PATH, u"RT310VEsm.exe"));
        monitorPath = path;
        logFile = scratch / "monitor.log";
    }
    void TearDown() override {
        for (auto& p : processes) {
            if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) {
                ADD_FAILURE() << "a monitor was still running at the end";
                TerminateProcess(p.hProcess, 99);
                WaitForSingleObject(p.hProcess, kWaitMs);
            }
            CloseHandle(p.hThread);
            CloseHandle(p.hProcess);
        }
        processes.clear();
        EndJob();
        peer_test::PeerTest::TearDown();
        // Nothing is left running: neither a monitor of this test nor one a print started,
        // once no job remains and the printer is stopped.
        EXPECT_TRUE(Eventually([&] { return printhost_test::MonitorsRunning(machine.root()) == 0; }))
            << "a status monitor was left running";
    }

    // Starts the monitor with the command line; its index in `processes`.
    size_t StartMonitor(const std::u16string& commandLine, const std::string& answers = "") {
        if (!answers.empty()) ::setenv("PRINTHOST_MONITOR_ANSWERS", answers.c_str(), 1);
        ::setenv("PRINTHOST_MONITOR_LOG", logFile.c_str(), 1);
        std::u16string line = commandLine;
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION info{};
        const BOOL started = CreateProcessW(monitorPath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            nullptr, &start, &info);
        ::unsetenv("PRINTHOST_MONITOR_ANSWERS");
        ::unsetenv("PRINTHOST_MONITOR_LOG");
        EXPECT_TRUE(started);
        processes.push_back(info);
        return processes.size() - 1;
    }
    size_t StartForPrinter(const std::string& answers = "") { return StartMonitor(u"\"RT-310 Series\"", answers); }

    // The exit code once the monitor ended; STILL_ACTIVE while it runs after `waitMs`.
    DWORD ExitCode(size_t which = 0, DWORD waitMs = kWaitMs) {
        WaitForSingleObject(processes[which].hProcess, waitMs);
        DWORD code = 0xDEADBEEF;
        EXPECT_TRUE(GetExitCodeProcess(processes[which].hProcess, &code));
        return code;
    }
    bool Running(size_t which = 0) { return WaitForSingleObject(processes[which].hProcess, 0) == WAIT_TIMEOUT; }

    // ---- the job in the printer's queue ----
    void StartJob() {
        ASSERT_TRUE(OpenPrinterW(kPrinter, &queue, nullptr));
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Monitored"), nullptr, const_cast<LPWSTR>(u"RAW")};
        ASSERT_NE(StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
    }
    void EndJob() {
        if (!queue) return;
        AbortPrinter(queue);
        ClosePrinter(queue);
        queue = nullptr;
    }
    DWORD QueuedJobs() {
        HANDLE printer = nullptr;
        if (!OpenPrinterW(kPrinter, &printer, nullptr)) return 0xFFFF;
        DWORD needed = 0;
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        DWORD jobs = 0xFFFF;
        if (needed && GetPrinterW(printer, 2, buffer.data(), needed, &needed))
            jobs = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->cJobs;
        ClosePrinter(printer);
        return jobs;
    }

    // ---- printer data and message settings ----
    void SetDebug(DWORD value) {
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, &all));
        EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"debug"), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ClosePrinter(printer);
    }
    // The settings the interface library writes into the block before it starts the monitor.
    void WriteSettings(MessageSettings settings) {
        ASSERT_TRUE(OpenBlock());
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        block->settings = settings;
        ReleaseMutex(mutex);
    }

    // ---- what the monitor showed ----
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::istringstream in(peer_test::Slurp(logFile));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int CountLines(const std::string& prefix) {
        int n = 0;
        for (const auto& l : LogLines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    bool LogHas(const std::string& prefix) { return CountLines(prefix) > 0; }
    std::string Log() { return peer_test::Slurp(logFile); }

    // A string of the installed resource library.
    std::string ResourceString(UINT id) {
        WCHAR path[MAX_PATH] = {};
        if (!PathInDriverDirectory(nullptr, kPrinter, path, MAX_PATH, u"RT310VERES.DLL")) return {};
        HMODULE res = LoadLibraryW(path);
        if (!res) return {};
        LPCWSTR text = nullptr;
        int n = LoadStringW(res, id, reinterpret_cast<LPWSTR>(&text), 0);
        std::string s = n > 0 ? platform::ToUtf8(std::u16string(text, static_cast<size_t>(n))) : std::string();
        FreeLibrary(res);
        return s;
    }

    // Whether another status manager can be opened for the printer now (the monitor let its
    // own go).
    bool ManagerFree() {
        WCHAR path[MAX_PATH] = {};
        if (!PathInDriverDirectory(nullptr, kPrinter, path, MAX_PATH, u"RT310VEpsm.dll")) return false;
        HMODULE psm = LoadLibraryW(path);
        if (!psm) return false;
        auto open = reinterpret_cast<PSM_OpenPrinterStatusManagerFn>(GetProcAddress(psm, "PSM_OpenPrinterStatusManager"));
        auto close = reinterpret_cast<PSM_ClosePrinterStatusManagerFn>(GetProcAddress(psm, "PSM_ClosePrinterStatusManager"));
        PrinterStatusHandle h = open ? open(kPrinter) : nullptr;
        if (h) close(h);
        FreeLibrary(psm);
        return h != nullptr;
    }

    // ---- what a print needs and leaves ----
    // A plain grey 400 x 300 picture in the scratch folder.
    fs::path Picture(const std::string& name, uint8_t grey = 90) {
        pictures::Picture p;
        std::string error;
        EXPECT_TRUE(pictures::MakePicture(400, 300, p, error)) << error;
        std::fill(p.bits.begin(), p.bits.end(), grey);
        const fs::path file = scratch / name;
        EXPECT_TRUE(pictures::WritePng(file, pictures::ViewOf(p), error)) << error;
        return file;
    }
    size_t TraySheets() { return printhost_test::TraySheets(machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Tray")); }

    std::u16string monitorPath;
    fs::path logFile;
    std::vector<PROCESS_INFORMATION> processes;
    HANDLE queue = nullptr;
};

}  // namespace monitor_test
