// Installing the package and removing it again as the package's uninstaller does leaves the
// machine as it was: its files, the spooler's records and the registry.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/installer.h"
#include "platform/store.h"
#include "platform/text.h"
#include "machine_snapshot.h"
#include "temp_machine.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

// The package as this build made it, its interface library included: deleting the driver
// tells the library, which removes the package's uninstall entry.
class UninstallSnapshotTest : public testing_support::MachineTest {};

// The removal in the uninstaller's order, with its 8-bit calls.
void RemovePackage(const char* driver, const char* inf) {
    DWORD needed = 0, count = 0;
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> list(needed, 0);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, list.data(), needed, &needed, &count));
    auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(list.data());
    for (DWORD i = 0; i < count; ++i) {
        // Only printers that use this driver, matched ignoring case, are deleted.
        if (!platform::EqualsIgnoreCase(std::string_view(printers[i].pDriverName), std::string_view(driver))) continue;
        // DeletePrinter needs the handle opened with full access.
        PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterA(printers[i].pPrinterName, &h, &all));
        DWORD jobs = 0;
        // The queue's jobs are enumerated with no buffer, as in the uninstaller's order, before
        // the printer is deleted.
        ASSERT_TRUE(EnumJobsA(h, 0, 1, 2, nullptr, 0, &needed, &jobs));
        ASSERT_TRUE(DeletePrinter(h));
        ClosePrinter(h);
    }
    // The driver goes only after every printer using it is gone, with all its files; deleting it
    // also tells the interface library, which removes the uninstall entry.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, "Windows x64", driver, DPD_DELETE_ALL_FILES, 0));
    // The monitor's name is the driver name plus " Language Monitor", the same key the test checks
    // that install created.
    ASSERT_TRUE(DeleteMonitorA(nullptr, "Windows x64", (std::string(driver) + " Language Monitor").c_str()));
}

// The driver store's packages that hold the model's INF, removed through the spooler.
void RemoveDriverPackages(const char* inf) {
    HMODULE spooler = LoadLibraryA("WINSPOOL.DRV");
    // The package call is looked up in WINSPOOL.DRV at run time instead of being linked.
    auto deletePackage = reinterpret_cast<HRESULT(WINAPI*)(LPCSTR, LPCSTR, LPCSTR)>(
        GetProcAddress(spooler, "DeletePrinterDriverPackageA"));
    ASSERT_NE(deletePackage, nullptr);
    char system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
    // Each subfolder of FileRepository is one package; a package holds the model's INF if that
    // file opens from it.
    std::string repository = std::string(system) + "\\DriverStore\\FileRepository\\";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((repository + "*.*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int removed = 0;
    do {
        std::string name = found.cFileName;
        // Skips the dot entries and any plain files.
        if (name == "." || name == ".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        std::string path = repository + name + "\\" + inf;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        // The package is deleted by the path of its INF inside the repository.
        EXPECT_EQ(deletePackage(nullptr, path.c_str(), nullptr), S_OK) << path;
        ++removed;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    FreeLibrary(spooler);
    // Exactly one package in the store may hold the model's INF.
    EXPECT_EQ(removed, 1);
}

// On old systems: the installed oem INFs whose original is the model's INF, with their
// precompiled companions and catalogs.
void RemoveOemInfs(const char* infName) {
    char windows[MAX_PATH], system[MAX_PATH];
    ASSERT_NE(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
    const std::string folder = std::string(windows) + "\\inf\\";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "oem*.inf").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // Every oem*.inf goes into one handle: the first file opens it and the rest are appended, so
    // one information query covers them all.
    HINF inf = INVALID_HANDLE_VALUE;
    do {
        const std::string path = folder + found.cFileName;
        if (inf == INVALID_HANDLE_VALUE) {
            inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
        } else {
            SetupOpenAppendInfFileA(path.c_str(), inf, nullptr);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    DWORD needed = 0;
    // The first call only reports the size the information needs; the second fills a buffer of
    // that size.
    ASSERT_TRUE(SetupGetInfInformationA(inf, INFINFO_INF_SPEC_IS_HINF, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    auto* info = reinterpret_cast<SP_INF_INFORMATION*>(buffer.data());
    ASSERT_TRUE(SetupGetInfInformationA(inf, INFINFO_INF_SPEC_IS_HINF, info, needed, &needed));
    int removed = 0;
    for (UINT i = 0; i < info->InfCount; ++i) {
        SP_ORIGINAL_FILE_INFO_A original{};
        original.cbSize = sizeof original;
        // Each oem INF records its original name when installed; only those whose original is the
        // model's INF are removed.
        ASSERT_TRUE(SetupQueryInfOriginalFileInformationA(info, i, nullptr, &original));
        if (!platform::EqualsIgnoreCase(std::string_view(original.OriginalInfName), std::string_view(infName))) continue;
        char path[MAX_PATH];
        ASSERT_TRUE(SetupQueryInfFileInformationA(info, i, path, MAX_PATH, &needed));
        // Drops the 4-character ".inf" extension, so ...\inf\oem0.inf gives the stem ...\inf\oem0,
        // used for oem0.pnf, oem0.inf and, below, oem0.cat.
        const std::string stem = std::string(path).substr(0, std::string(path).size() - 4);
        EXPECT_TRUE(DeleteFileA((stem + ".pnf").c_str()));
        EXPECT_TRUE(DeleteFileA((stem + ".inf").c_str()));
        const std::string cat = stem.substr(stem.find_last_of('\\') + 1) + ".cat";
        // The catalog may lie in any CatRoot subfolder, so deletion is tried in each one and
        // failures are ignored.
        HANDLE folders = FindFirstFileA((std::string(system) + "\\CatRoot\\*").c_str(), &found);
        ASSERT_NE(folders, INVALID_HANDLE_VALUE);
        do {
            std::string name = found.cFileName;
            if (name == "." || name == ".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            DeleteFileA((std::string(system) + "\\CatRoot\\" + name + "\\" + cat).c_str());
        } while (FindNextFileA(folders, &found));
        FindClose(folders);
        ++removed;
    }
    SetupCloseInfFile(inf);
    EXPECT_EQ(removed, 1);
}

// Systems with a driver store, and old ones that install the INF as an oem INF.
TEST_F(UninstallSnapshotTest, RemovalLeavesTheMachineAsBeforeTheInstall) {
    struct Case {
        const char* name;
        const char* osVersion;
        // Fragments to find in the snapshot: a folder prefix whose suffix varies, then file names
        // inside it.
        std::vector<std::string> packageFiles;  // what the install must have written
    } cases[] = {
        {"driver store", "10.0.19045",
         {"C/Windows/System32/DriverStore/FileRepository/rt310ve.inf_amd64_", "/RT310VE.inf", "/rt310ve.cat"}},
        {"the first system with a driver store", "6.0.6000",
         {"C/Windows/System32/DriverStore/FileRepository/rt310ve.inf_amd64_", "/RT310VE.inf", "/rt310ve.cat"}},
        {"old system", "5.1.2600",
         {"C/Windows/INF/oem0.inf", "C/Windows/INF/oem0.pnf",
          "C/Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}/oem0.cat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempMachine fresh;
        // The reported system version picks the install path: a driver store from 6.0 on, oem INFs
        // on 5.1.
        setenv("PRINTHOST_OS_VERSION", c.osVersion, 1);
        std::string error;
        // The before snapshot follows init, so only what the install added is expected to go.
        ASSERT_TRUE(installer::InitMachine(error)) << error;
        const auto before = testing_support::SnapshotMachine(fresh.root());
        std::ostringstream log;
        ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, log, error)) << error;
        // The install wrote what the removal takes away again.
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                "System\\CurrentControlSet\\Control\\Print\\Monitors\\Qelo RT-310 Series Language Monitor",
                                0, KEY_READ, &key),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        std::string written;
        // Snapshot lines are joined into one text so each fragment can match anywhere in a path.
        for (const auto& line : testing_support::SnapshotMachine(fresh.root())) written += line + "\n";
        for (const auto& part : c.packageFiles) EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;

        RemovePackage("Qelo RT-310 Series", "RT310VE.inf");
        // Only the old system installed oem INFs; every other case put a package in the driver
        // store.
        if (std::string(c.osVersion) == "5.1.2600") {
            RemoveOemInfs("RT310VE.inf");
        } else {
            RemoveDriverPackages("RT310VE.inf");
        }
        // The uninstall entry went with the driver: the spooler told its interface library.
        testing_support::ExpectSameMachine(before, testing_support::SnapshotMachine(fresh.root()));
        // Unset after each case so a later case or test never sees this case's version.
        unsetenv("PRINTHOST_OS_VERSION");
    }
}

}  // namespace
