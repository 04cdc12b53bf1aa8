// rt310veuninst.exe as the package's uninstall entry starts it: installed by the installer,
// run as a real process, its dialog and message boxes answered through its test hook
// (PRINTHOST_UNINSTALL_ANSWERS) and what it showed read from its log (PRINTHOST_UNINSTALL_LOG).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "model_table.h"
#include "platform/store.h"
#include "platform/text.h"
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
