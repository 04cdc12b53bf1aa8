// rt310veuninst.exe as the package's uninstall entry starts it: installed by the installer,
// run as a real process, its dialog and message boxes answered through its test hook
// (PRINTHOST_UNINSTALL_ANSWERS) and what it showed read from its log (PRINTHOST_UNINSTALL_LOG).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "model_table.h"
#include "removal.h"
#include "platform/store.h"
#include "platform/text.h"
#include "machine_snapshot.h"
#include "temp_machine.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntry =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qelo RT-310 Series Printer Driver";
constexpr const char* kDriver = "Qelo RT-310 Series";
constexpr const char* kYes = "102:1001";

class UninstallTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(installer::InitMachine(error)) << error;
        std::ostringstream log;
        ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, log, error)) << error;
        logFile = machine.root().parent_path() / (machine.root().filename().string() + "-uninst.log");
        // The installer registers the uninstaller as the entry's command.
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEntry, 0, KEY_READ, &key), ERROR_SUCCESS);
        char value[MAX_PATH * 2] = {};
        DWORD size = sizeof value - 1;
        ASSERT_EQ(RegQueryValueExA(key, "UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        command = value;
        ASSERT_EQ(command.rfind('"'), command.find("\" /U /R /310VE"));
        program = command.substr(1, command.find('"', 1) - 1);
        ASSERT_NE(program.find("\\rt310veuninst.exe"), std::string::npos) << program;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(logFile, ec);
    }

    // Runs the program with `tail` after its quoted path; its exit code.
    DWORD Run(const std::string& path, const std::string& tail, const std::string& answers = "") {
        fs::remove(logFile);
        if (!answers.empty()) ::setenv("PRINTHOST_UNINSTALL_ANSWERS", answers.c_str(), 1);
        ::setenv("PRINTHOST_UNINSTALL_LOG", logFile.c_str(), 1);
        std::u16string line = platform::ToUtf16("\"" + path + "\"" + (tail.empty() ? "" : " " + tail));
        const std::u16string file = platform::ToUtf16(path);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION info{};
        const BOOL started =
            CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info);
        ::unsetenv("PRINTHOST_UNINSTALL_ANSWERS");
        ::unsetenv("PRINTHOST_UNINSTALL_LOG");
        EXPECT_TRUE(started);
        if (!started) return 0xDEADBEEF;
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0xDEADBEEF;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return code;
    }
    std::string Log() {
        std::ifstream in(logFile);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool PrinterExists(const char* name = "RT-310 Series") {
        HANDLE h = nullptr;
        if (!OpenPrinterA(const_cast<LPSTR>(name), &h, nullptr)) return false;
        ClosePrinter(h);
        return true;
    }
    bool DriverExists() {
        DWORD needed = 0, count = 0;
        EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows x64"), 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1);
        if (!EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows x64"), 1, buffer.data(), needed, &needed, &count))
            return false;
        auto* drivers = reinterpret_cast<DRIVER_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (platform::ToUtf8(drivers[i].pName) == kDriver) return true;
        return false;
    }
    // Another printer on the model's driver.
    void AddPrinterOnDriver(const char16_t* name) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(name);
        info.pPortName = const_cast<LPWSTR>(u"USB001");
        info.pDriverName = const_cast<LPWSTR>(u"Qelo RT-310 Series");
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(h, nullptr) << GetLastError();
        ClosePrinter(h);
    }
    // A copy of the installed program under another file name.
    std::string CopyAs(const std::string& fileName) {
        CreateDirectoryA("C:\\Copies", nullptr);
        const std::string target = "C:\\Copies\\" + fileName;
        EXPECT_TRUE(CopyFileA(program.c_str(), target.c_str(), FALSE)) << target << " error " << GetLastError();
        return target;
    }

    fs::path logFile;
    std::string command, program;
};

// The dialog opens only under the exact command line of the row the file name chose.
TEST_F(UninstallTest, CommandLineGate) {
    struct Case {
        const char* name;
        const char* tail;
        bool opens;
    } cases[] = {
        {"the entry's switches", "/U /R /310VE", true},
        {"lower case", "/u /r /310ve", false},
        {"a trailing blank", "/U /R /310VE ", false},
        {"no arguments", "", false},
        {"another model's switches", "/U /R /300VE", false},
        {"the switches twice", "/U /R /310VE /U /R /310VE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(program, c.tail, "102:2");
        EXPECT_EQ(Log().find("dialog Qelo RT-310 Series Printer Driver Setup") != std::string::npos, c.opens) << Log();
        EXPECT_TRUE(PrinterExists());
    }
}

// Each row is chosen by the file name the program runs under (case aside, extension aside);
// a name no row has takes the last row.
TEST_F(UninstallTest, ModelRowChosenByFileName) {
    struct Case {
        const char* file;
        const char* switches;
        const char* title;
    } cases[] = {
        {"rtb640uninst.exe", "/U /R /B640L", "Qelo RT-B640L"},
        {"RTH15QCUNINST.EXE", "/U /R /H15QC", "Qelo RT-H15QC"},
        {"hkt4300uninst.exe", "/U /R /HKT4300", "Halde HKT-4300"},
        {"rtg450qcxuninst.exe", "/U /R /G450QCX", "Qelo RT-G450QCX"},
        {"rtg450qcuninst.exe", "/U /R /G450QC", "Qelo RT-G450QC"},
        {"lmv2200uninst.exe", "/U /R /LMV2200", "Corvane LMV2200"},
        {"rt520knuninst.exe", "/U /R /520KN", "Qelo RT-520KN/510KN"},
        {"rtx300qcuninst.exe", "/U /R /X300QC", "Qelo RT-E300QC/X300QC"},
        {"rt300veuninst.exe", "/U /R /300VE", "Qelo RT-300 Series"},
        {"Rt310VeUninst.exe", "/U /R /310VE", "Qelo RT-310 Series"},
        {"setup.exe", "/U /R /G450", "Qelo RT-G450"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string copy = CopyAs(c.file);
        Run(copy, c.switches, "102:2");
        EXPECT_NE(Log().find(std::string("dialog ") + c.title + " Printer Driver Setup"), std::string::npos) << Log();
        // Another row's switches refuse.
        Run(copy, std::string(c.switches) == "/U /R /310VE" ? "/U /R /G450" : "/U /R /310VE", "102:2");
        EXPECT_EQ(Log().find("dialog Q"), std::string::npos) << Log();
    }
}

TEST(UninstallModelTable, RowsByFileName) {
    struct Case {
        const char* path;
        const char* displayName;
    } cases[] = {
        {"C:\\Program Files\\Qelo\\rt310veuninst.exe", "Qelo RT-310 Series"},
        {"rt310veuninst", "Qelo RT-310 Series"},
        {"C:/x/RTG450QCXUNINST.EXE", "Qelo RT-G450QCX"},
        {"C:\\x\\rtg450qcuninst.exe", "Qelo RT-G450QC"},
        {"C:\\x\\rt310veuninst.exe.bak", "Qelo RT-G450"},
        {"C:\\x\\rt310veuninst2.exe", "Qelo RT-G450"},
        {"", "Qelo RT-G450"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(uninstall::RowForProgram(c.path).DisplayName, c.displayName);
    }
}

// Answering No leaves everything in place.
TEST_F(UninstallTest, NoRemovesNothing) {
    Run(program, "/U /R /310VE", "102:2");
    EXPECT_NE(Log().find("dialog Q"), std::string::npos);
    EXPECT_EQ(Log().find("box "), std::string::npos) << Log();
    EXPECT_TRUE(PrinterExists());
    EXPECT_TRUE(DriverExists());
}

}  // namespace

namespace {

// The checks refuse before anything is removed; a queued job stops the removal.
TEST_F(UninstallTest, RefusalsLeaveTheDriver) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* box;
    } cases[] = {
        {"a standard account logged on",
         [] {
             ASSERT_TRUE(platform::AddAccount(u"clerk", false));
             for (const auto& name : platform::LoggedOnAccounts()) platform::LogOffAccount(name);
             ASSERT_TRUE(platform::LogOnAccount(u"clerk"));
         },
         "box 105 Setup Error: To execute uninstalling the Qelo RT-310 Series Printer Driver"},
        {"the printer plugged in through a hub (capitals, revision suffix)",
         [] {
             platform::store::Device device;
             device.instanceId = "USB\\VID_9F2D&PID_73DA\\HUB1";
             device.hardwareIds = {"USB\\VID_9F2D&PID_73DA&REV_0100", "USB\\VID_9F2D&PID_73DA"};
             device.interfaceClass = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
             device.present = true;
             device.setupClassName = "USB";
             platform::store::AddDevice(device);
         },
         "box 106 Setup Error: Qelo RT-310 Series is connected to the computer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempMachine fresh;
        SetUp();
        c.arrange();
        Run(program, "/U /R /310VE", kYes);
        EXPECT_NE(Log().find(c.box), std::string::npos) << Log();
        EXPECT_EQ(Log().find("box 107"), std::string::npos) << Log();
        EXPECT_TRUE(PrinterExists());
        EXPECT_TRUE(DriverExists());
    }
}

TEST_F(UninstallTest, QueuedJobReportsTheDriverInUse) {
    HANDLE queue = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"RT-310 Series"), &queue, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), nullptr, const_cast<LPWSTR>(u"RAW")};
    ASSERT_NE(StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
    Run(program, "/U /R /310VE", kYes);
    EXPECT_NE(Log().find("box 108 Setup Error: Qelo RT-310 Series Printer Driver is under use."), std::string::npos)
        << Log();
    EXPECT_TRUE(PrinterExists());
    EXPECT_TRUE(DriverExists());
    AbortPrinter(queue);
    ClosePrinter(queue);
}

// Yes to the question and to the restart: what the install added is gone, and the restart
// was asked for; No to the restart asks for none.
TEST(UninstallSequence, RemovesWhatInstallAdded) {
    struct Case {
        const char* name;
        const char* osVersion;
        const char* answers;
        bool restart;
    } cases[] = {
        {"driver store, restart", "10.0.19045", "102:1001 box:6", true},
        {"driver store, no restart", "10.0.19045", "102:1001 box:7", false},
        {"old system", "5.1.2600", "102:1001 box:7", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempMachine fresh;
        ::setenv("PRINTHOST_OS_VERSION", c.osVersion, 1);
        std::string error;
        ASSERT_TRUE(installer::InitMachine(error)) << error;
        const auto before = testing_support::SnapshotMachine(fresh.root());
        std::ostringstream installLog;
        ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, installLog, error)) << error;
        const fs::path log = fresh.root().parent_path() / (fresh.root().filename().string() + "-seq.log");
        ::setenv("PRINTHOST_UNINSTALL_ANSWERS", c.answers, 1);
        ::setenv("PRINTHOST_UNINSTALL_LOG", log.c_str(), 1);
        std::u16string line = u"\"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rt310veuninst.exe\" /U /R /310VE";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rt310veuninst.exe", line.data(),
                                   nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info));
        ::unsetenv("PRINTHOST_UNINSTALL_ANSWERS");
        ::unsetenv("PRINTHOST_UNINSTALL_LOG");
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        std::stringstream shown;
        shown << std::ifstream(log).rdbuf();
        fs::remove(log);
        EXPECT_NE(shown.str().find("box 107 System Settings Change: Setup has finished uninstalling the Qelo RT-310 "
                                   "Series Printer Driver"),
                  std::string::npos)
            << shown.str();
        bool rebooted = false;
        for (const auto& r : platform::store::ShutdownRequests()) rebooted = rebooted || (r.flags & EWX_REBOOT);
        EXPECT_EQ(rebooted, c.restart);
        // The uninstall entry goes with the driver's removal event, which the spooler raises in
        // the interface library when the driver is deleted.
        testing_support::ExpectSameMachine(before, testing_support::SnapshotMachine(fresh.root()));
        ::unsetenv("PRINTHOST_OS_VERSION");
    }
}

}  // namespace

namespace {

// The spooler environment follows the processor the platform reports; ARM64 has its own.
TEST(UninstallEnvironment, FollowsTheProcessor) {
    struct Case {
        const char* arch;
        const char* environment;
    } cases[] = {
        {"x64", "Windows x64"},
        {"x86", "Windows NT x86"},
        {"arm64", "Windows ARM64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arch);
        ::setenv("PRINTHOST_ARCH", c.arch, 1);
        EXPECT_EQ(uninstall::SpoolerEnvironment(), c.environment);
        ::unsetenv("PRINTHOST_ARCH");
    }
}

// The monitor already gone from the spooler: its leftover registry key is removed by hand, and
// nothing is reported.
TEST_F(UninstallTest, LeftoverMonitorKeyRemoved) {
    const std::string key =
        "System\\CurrentControlSet\\Control\\Print\\Monitors\\Qelo RT-310 Series Language Monitor";
    // The monitor gone from the spooler, its key left behind.
    ASSERT_TRUE(DeleteMonitorA(nullptr, "Windows x64", "Qelo RT-310 Series Language Monitor"));
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    Run(program, "/U /R /310VE", "102:1001 box:7");
    EXPECT_NE(Log().find("box 107"), std::string::npos) << Log();
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
}

}  // namespace

namespace {

// On an old system: an installed INF that cannot be parsed is removed with its companion only
// when its text was read and is empty; one whose text cannot be read stays.
TEST_F(UninstallTest, UnparsableOemInfs) {
    testing_support::TempMachine fresh;
    ::setenv("PRINTHOST_OS_VERSION", "5.1.2600", 1);
    SetUp();
    CreateDirectoryA("C:\\Windows\\INF\\oem7.inf", nullptr);  // listed, but no text to read
    HANDLE empty = CreateFileA("C:\\Windows\\INF\\oem8.inf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    CloseHandle(empty);
    HANDLE pnf = CreateFileA("C:\\Windows\\INF\\oem8.pnf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(pnf, INVALID_HANDLE_VALUE);
    CloseHandle(pnf);
    Run(program, "/U /R /310VE", "102:1001 box:7");
    ::unsetenv("PRINTHOST_OS_VERSION");
    EXPECT_NE(Log().find("box 107"), std::string::npos) << Log();
    EXPECT_NE(GetFileAttributesA("C:\\Windows\\INF\\oem7.inf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\Windows\\INF\\oem8.inf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\Windows\\INF\\oem8.pnf"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

// A failure to list a printer's jobs is reported as that failure, not as the driver being in
// use; nothing after it is removed.
TEST_F(UninstallTest, JobsThatCannotBeListedAreReportedSo) {
    // A damaged store: the jobs cannot be read.
    platform::store::Write(
        [](platform::store::Session& s) { s.Execute("ALTER TABLE jobs RENAME COLUMN document TO document_damaged"); });
    Run(program, "/U /R /310VE", kYes);
    EXPECT_NE(Log().find("box 116 Setup Error: Setup could not read the print jobs of a Qelo RT-310 Series printer."),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("box 108"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("box 107"), std::string::npos) << Log();
    EXPECT_TRUE(PrinterExists());
    EXPECT_TRUE(DriverExists());
}

// The fallback deletes the monitor's key only when the spooler does not know the monitor: a
// monitor the spooler refused to remove keeps its key.
TEST_F(UninstallTest, MonitorKeyKeptWhenTheSpoolerRefuses) {
    const std::string key =
        "System\\CurrentControlSet\\Control\\Print\\Monitors\\Qelo RT-310 Series Language Monitor";
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
    struct Case {
        const char* name;
        const char* environment;
        bool keyKept;
    } cases[] = {
        {"an environment the spooler refuses", "Windows IA64", true},
        {"the spooler removes it (and its key)", "Windows x64", false},
        {"already gone: nothing left to delete", "Windows x64", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uninstall::DeleteLanguageMonitor(c.environment, kDriver);
        const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h);
        if (opened == ERROR_SUCCESS) RegCloseKey(h);
        EXPECT_EQ(opened == ERROR_SUCCESS, c.keyKept);
    }
}

// What the program made while it ran (windows, handles, GDI objects, allocations) is all
// gone when it ends, whichever way it ends.
TEST_F(UninstallTest, LeakCountersBackAtTheStart) {
    struct Case {
        const char* name;
        const char* answers;
        const char* box;
    } cases[] = {
        {"no", "102:2", nullptr},
        {"a job queued", "102:1001 box:1", "box 108"},
        {"the whole removal", "102:1001 box:6", "box 107"},
    };
    HANDLE queue = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "a job queued") {
            ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"RT-310 Series"), &queue, nullptr));
            DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), nullptr, const_cast<LPWSTR>(u"RAW")};
            ASSERT_NE(StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
        }
        Run(program, "/U /R /310VE", c.answers);
        if (queue) {
            AbortPrinter(queue);
            ClosePrinter(queue);
            queue = nullptr;
        }
        if (c.box) {
            EXPECT_NE(Log().find(c.box), std::string::npos) << Log();
        }
        EXPECT_NE(Log().find("counters windows +0 handles +0 gdi +0 allocations +0"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("failure"), std::string::npos) << Log();
    }
}

}  // namespace

namespace {

// Two printers on the driver, neither with jobs: both are deleted, then the driver.
TEST_F(UninstallTest, EveryPrinterOnTheDriverGoesBeforeTheDriver) {
    AddPrinterOnDriver(u"RT-310 Series 2");
    Run(program, "/U /R /310VE", "102:1001 box:7");
    EXPECT_NE(Log().find("box 107"), std::string::npos) << Log();
    EXPECT_FALSE(PrinterExists("RT-310 Series"));
    EXPECT_FALSE(PrinterExists("RT-310 Series 2"));
    EXPECT_FALSE(DriverExists());
}

// A printer with a job queued stops the removal: the printers the spooler lists before it
// (in the order of their names: "...Series", "...Series 10", "...Series 9") are deleted
// already, it and those after it stay, and so does the driver.
TEST_F(UninstallTest, PrintersListedBeforeAQueuedOneAreAlreadyDeleted) {
    AddPrinterOnDriver(u"RT-310 Series 9");
    AddPrinterOnDriver(u"RT-310 Series 10");
    HANDLE queue = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"RT-310 Series 10"), &queue, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), nullptr, const_cast<LPWSTR>(u"RAW")};
    ASSERT_NE(StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
    Run(program, "/U /R /310VE", kYes);
    AbortPrinter(queue);
    ClosePrinter(queue);
    EXPECT_NE(Log().find("box 108 Setup Error: Qelo RT-310 Series Printer Driver is under use."), std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("box 107"), std::string::npos) << Log();
    EXPECT_FALSE(PrinterExists("RT-310 Series"));
    EXPECT_TRUE(PrinterExists("RT-310 Series 10"));
    EXPECT_TRUE(PrinterExists("RT-310 Series 9"));
    EXPECT_TRUE(DriverExists());
}

}  // namespace
