// Installing the package and removing it again as the package's uninstaller does leaves the
// machine as it was: its files, the spooler's records and the registry.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/installer.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

namespace fs = std::filesystem;
namespace store = platform::store;

namespace {

class UninstallSnapshotTest : public testing_support::MachineTest {
protected:
    fs::path FakeBuild() {
        fs::path bin = machine.root().parent_path() / (machine.root().filename().string() + "-build");
        fs::create_directories(bin / "model");
        fs::create_directories(bin / "helpers");
        for (const char* name : {"RT310VE.DLL", "RT310VEUI.DLL", "RT310VECMND.DLL", "RT310VEpsm.dll", "RT310VEsm.exe",
                                 "rt310veuninst.exe", "RT310VERES.DLL"})
            std::ofstream(bin / name, std::ios::binary) << "built " << name;
        std::ofstream(bin / "model" / "RT310VE.DAT", std::ios::binary) << "description";
        std::ofstream(bin / "model" / "RT310VE.DSG", std::ios::binary) << "[VERSION]\n";
        std::ofstream(bin / "helpers" / "RT310VEVMRQ.DLL", std::ios::binary) << "resize";
        return bin;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(machine.root().parent_path() / (machine.root().filename().string() + "-build"), ec);
    }

    // Every file of the machine (the store's own files aside), the spooler's records and the
    // registry's keys and values, as lines of text.
    std::set<std::string> Snapshot() {
        std::set<std::string> lines;
        for (auto& entry : fs::recursive_directory_iterator(machine.root())) {
            std::string relative = fs::relative(entry.path(), machine.root()).string();
            if (relative.rfind("machine.db", 0) == 0) continue;
            lines.insert("file " + relative + (entry.is_directory() ? "/" : ""));
        }
        store::Read([&](store::Session& s) {
            const char* tables[] = {"printers", "drivers", "printer_data", "jobs", "monitors", "driver_packages", "ports",
                                    "devices", "accounts", "logons"};
            for (const char* table : tables) {
                for (auto& row : s.Query(std::string("SELECT * FROM ") + table)) {
                    std::string line = std::string(table) + ":";
                    for (auto& v : row) line += " " + store::AsText(v);
                    lines.insert(line);
                }
            }
            std::map<int64_t, std::string> paths;
            for (auto& row : s.Query("SELECT id, parent, name FROM reg_keys ORDER BY id")) {
                int64_t parent = store::AsInt(row[1]);
                std::string path = (paths.count(parent) ? paths[parent] + "\\" : "") + store::AsText(row[2]);
                paths[store::AsInt(row[0])] = path;
                lines.insert("key " + path);
            }
            for (auto& row : s.Query("SELECT key_id, name, type, data FROM reg_values")) {
                std::string line = "value " + paths[store::AsInt(row[0])] + " : " + store::AsText(row[1]) + " (" +
                                   std::to_string(store::AsInt(row[2])) + ")";
                for (uint8_t b : store::AsBlob(row[3])) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, " %02x", b);
                    line += hex;
                }
                lines.insert(line);
            }
        });
        return lines;
    }
};

// The removal in the uninstaller's order, with its 8-bit calls.
void RemovePackage(const char* driver, const char* inf) {
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> list(needed, 0);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, list.data(), needed, &needed, &count));
    auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(list.data());
    for (DWORD i = 0; i < count; ++i) {
        if (!platform::EqualsIgnoreCase(std::string_view(printers[i].pDriverName), std::string_view(driver))) continue;
        PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterA(printers[i].pPrinterName, &h, &all));
        DWORD jobs = 0;
        ASSERT_TRUE(EnumJobsA(h, 0, 1, 2, nullptr, 0, &needed, &jobs));
        ASSERT_TRUE(DeletePrinter(h));
        ClosePrinter(h);
    }
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, "Windows x64", driver, DPD_DELETE_ALL_FILES, 0));
    ASSERT_TRUE(DeleteMonitorA(nullptr, "Windows x64", (std::string(driver) + " Language Monitor").c_str()));
    HMODULE spooler = LoadLibraryA("WINSPOOL.DRV");
    auto deletePackage = reinterpret_cast<HRESULT(WINAPI*)(LPCSTR, LPCSTR, LPCSTR)>(
        GetProcAddress(spooler, "DeletePrinterDriverPackageA"));
    ASSERT_NE(deletePackage, nullptr);
    char system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
    std::string repository = std::string(system) + "\\DriverStore\\FileRepository\\";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((repository + "*.*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int removed = 0;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == ".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        std::string path = repository + name + "\\" + inf;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        EXPECT_EQ(deletePackage(nullptr, path.c_str(), nullptr), S_OK) << path;
        ++removed;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    FreeLibrary(spooler);
    EXPECT_EQ(removed, 1);
}

TEST_F(UninstallSnapshotTest, RemovalLeavesTheMachineAsBeforeTheInstall) {
    std::string error;
    ASSERT_TRUE(installer::InitMachine(error)) << error;
    const auto before = Snapshot();
    std::ostringstream log;
    ASSERT_TRUE(installer::Install({FakeBuild(), "RT310VE"}, log, error)) << error;
    // The install wrote what the removal takes away again.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "System\\CurrentControlSet\\Control\\Print\\Monitors\\Qelo RT-310 Series Language Monitor", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    int packageFiles = 0;
    for (auto& entry : fs::recursive_directory_iterator(machine.Host("C:\\Windows\\System32\\DriverStore\\FileRepository"))) {
        const std::string name = entry.path().filename().string();
        packageFiles += name == "RT310VE.inf" || name == "rt310ve.cat";
    }
    EXPECT_EQ(packageFiles, 2);

    RemovePackage("Qelo RT-310 Series", "RT310VE.inf");
    // The uninstall entry goes with the driver's own removal event; removed here in its place.
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qelo RT-310 Series Printer Driver"),
              ERROR_SUCCESS);
    const auto after = Snapshot();
    std::vector<std::string> added, lost;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    EXPECT_TRUE(added.empty()) << "left behind:\n" << ::testing::PrintToString(added);
    EXPECT_TRUE(lost.empty()) << "lost:\n" << ::testing::PrintToString(lost);
}

}  // namespace
