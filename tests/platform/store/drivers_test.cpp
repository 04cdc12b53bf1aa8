// Drivers, printers, monitors and driver packages as the installer adds them and the
// uninstaller removes them (8-bit calls).
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/store.h"
#include "spool_fixture.h"

namespace fs = std::filesystem;
using spool_test::InstallPrinter;
using spool_test::Open;

namespace {

// Driver files live in the x64 version-3 driver folder of the emulated machine; the helpers reach
// them through the machine's host paths.
class DriversTest : public testing_support::MachineTest {
protected:
    // Writes the five files that DPD_DELETE_ALL_FILES must later remove, one byte each.
    void WriteDriverFiles() {
        for (const char* f : {"TEST.DLL", "TEST.DAT", "TESTUI.DLL", "TESTCMND.DLL", "TEST.DSG"})
            machine.WriteFile(std::string("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + f, "x");
    }
    bool DriverFile(const char* f) {
        return fs::exists(machine.Host(std::string("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + f));
    }
};

TEST_F(DriversTest, DriverCannotGoWhilePrintersUseIt) {
    WriteDriverFiles();
    InstallPrinter();
    // OTHER.DLL is not one of the driver's files, so the full delete below must leave it.
    machine.WriteFile("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\OTHER.DLL", "keep");
    // Both delete calls are refused while the printer still uses the driver.
    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, "Windows x64", "Test Driver", DPD_DELETE_ALL_FILES, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, "Windows x64", "Test Driver"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));

    HANDLE h = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The lower-case name still opens "Test Printer", since printer names match without regard to
    // case.
    ASSERT_TRUE(OpenPrinterA("test printer", &h, &all));
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    EXPECT_FALSE(OpenPrinterA("Test Printer", &h, &all));

    // The driver exists only for "Windows x64", so asking for another environment reports an
    // unknown driver.
    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, "Windows NT x86", "Test Driver", DPD_DELETE_ALL_FILES, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    // A lower-case driver name matches too.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, "Windows x64", "test driver", DPD_DELETE_ALL_FILES, 0));
    for (const char* f : {"TEST.DLL", "TEST.DAT", "TESTUI.DLL", "TESTCMND.DLL", "TEST.DSG"}) EXPECT_FALSE(DriverFile(f)) << f;
    EXPECT_TRUE(DriverFile("OTHER.DLL"));
    // Once removed, a second delete finds no driver.
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, "Windows x64", "Test Driver"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(DriversTest, DeletingWithoutAllFilesKeepsThem) {
    WriteDriverFiles();
    InstallPrinter();
    HANDLE h = Open();
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    // A null environment still finds the driver. Without DPD_DELETE_ALL_FILES the files written by
    // WriteDriverFiles stay.
    ASSERT_TRUE(DeletePrinterDriverA(nullptr, nullptr, "Test Driver"));
    EXPECT_TRUE(DriverFile("TEST.DLL"));
}

TEST_F(DriversTest, DeletingAPrinterNeedsTheDeleteRight) {
    InstallPrinter();
    // This handle can use and administer the printer but lacks the delete right.
    HANDLE h = Open(spool_test::kPrinter, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER);
    EXPECT_FALSE(DeletePrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(h);
}

TEST_F(DriversTest, PrinterNamesAreUniqueAndChecked) {
    InstallPrinter();
    PRINTER_INFO_2W info{};
    info.pPortName = const_cast<LPWSTR>(u"USB001");
    info.pDriverName = const_cast<LPWSTR>(spool_test::kDriver);
    struct Case {
        const char* name;
        const char16_t* printer;
        const char16_t* driver;
        DWORD error;
    };
    // Each case changes only the name or the driver in the shared info; the port stays USB001.
    const Case cases[] = {
        {"existing name in other case", u"TEST PRINTER", spool_test::kDriver, ERROR_PRINTER_ALREADY_EXISTS},
        {"comma in the name", u"A,B", spool_test::kDriver, ERROR_INVALID_PRINTER_NAME},
        {"backslash in the name", u"A\\B", spool_test::kDriver, ERROR_INVALID_PRINTER_NAME},
        {"unknown driver", u"New", u"No Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
    };
    const struct {
        const char* name;
        const char16_t* port;
    } badPorts[] = {{"port leaving its folder", u"..\\Windows"}, {"port with a separator", u"USB/1"}, {"dot dot", u".."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        info.pPrinterName = const_cast<LPWSTR>(c.printer);
        info.pDriverName = const_cast<LPWSTR>(c.driver);
        EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The name and driver are valid here, so the port alone is at fault.
    info.pPrinterName = const_cast<LPWSTR>(u"New");
    info.pDriverName = const_cast<LPWSTR>(spool_test::kDriver);
    for (const auto& c : badPorts) {
        SCOPED_TRACE(c.name);
        info.pPortName = const_cast<LPWSTR>(c.port);
        EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
    }
}

// A printer name holds up to 220 characters, counted as characters whatever the letters.
TEST_F(DriversTest, PrinterNameLengthIsCountedInCharacters) {
    InstallPrinter();  // and its driver
    PRINTER_INFO_2W info{};
    info.pPortName = const_cast<LPWSTR>(u"USB001");
    info.pDriverName = const_cast<LPWSTR>(spool_test::kDriver);
    info.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    struct Case {
        const char* name;
        size_t length;
        char16_t letter;
        bool added;
    };
    const Case cases[] = {
        {"220 letters", 220, u'p', true},
        {"221 letters", 221, u'q', false},
        {"220 kana", 220, u'\u30D7', true},
        {"221 kana", 221, u'\u30EA', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kana is one UTF-16 unit, so 220 kana are 220 characters, the same count as 220
        // letters.
        const std::u16string name(c.length, c.letter);
        info.pPrinterName = const_cast<LPWSTR>(name.c_str());
        // The sentinel proves that the failing AddPrinterW set the error itself.
        SetLastError(0xDEADBEEF);
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        EXPECT_EQ(h != nullptr, c.added);
        if (!c.added) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
            continue;
        }
        ClosePrinter(h);
        HANDLE opened = nullptr;
        // An added name opens again under the same long name.
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &opened, nullptr));
        ClosePrinter(opened);
    }
}

TEST_F(DriversTest, StoredDeviceModeComesBackWithThePrinter) {
    InstallPrinter();
    HANDLE h = Open();
    // There are 16 private bytes after the public record, and the last one is marked 0x5A to show
    // the private part comes back whole.
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + 16, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 16;
    dm->dmCopies = 3;
    bytes[sizeof(DEVMODEW) + 15] = 0x5A;
    PRINTER_INFO_2W info{};
    info.pDevMode = dm;
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
    auto* got = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    ASSERT_NE(got->pDevMode, nullptr);
    // The returned device mode sits on an 8-byte boundary inside the buffer.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got->pDevMode) % 8, 0u);
    EXPECT_EQ(got->pDevMode->dmCopies, 3);
    EXPECT_EQ(reinterpret_cast<BYTE*>(got->pDevMode)[sizeof(DEVMODEW) + 15], 0x5A);
    // A device mode whose size fields cannot be right is refused.
    dm->dmSize = 8;
    EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ClosePrinter(h);
}

TEST_F(DriversTest, MonitorGoesWithItsRegistryKey) {
    MONITOR_INFO_2W monitor{const_cast<LPWSTR>(u"Qelo RT-310 Series Language Monitor"), const_cast<LPWSTR>(u"Windows x64"),
                            const_cast<LPWSTR>(u"RT310VELM.DLL")};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)));
    // Adding the same monitor twice fails.
    EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)));
    HKEY key = nullptr;
    const char* path = "System\\CurrentControlSet\\Control\\Print\\Monitors\\Qelo RT-310 Series Language Monitor";
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(DeleteMonitorA(nullptr, "Windows x64", "Qelo RT-310 Series Language Monitor"));
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteMonitorA(nullptr, "Windows x64", "Qelo RT-310 Series Language Monitor"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
}

TEST_F(DriversTest, DriverPackageStaysWhileItsDriverIsInstalled) {
    InstallPrinter();
    const std::string inf = "C:\\Windows\\System32\\DriverStore\\FileRepository\\test.inf_amd64_1\\TEST.inf";
    machine.WriteFile(inf, "[Version]\n");
    // The package is registered as holding "Test Driver". It cannot be deleted until that driver
    // is gone, which in turn needs the printer gone.
    platform::store::AddDriverPackage(inf, {"Test Driver"});
    EXPECT_EQ(DeletePrinterDriverPackageA(nullptr, inf.c_str(), nullptr),
              HRESULT_FROM_WIN32(ERROR_PRINTER_DRIVER_PACKAGE_IN_USE));
    HANDLE h = Open();
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    ASSERT_TRUE(DeletePrinterDriverA(nullptr, nullptr, "Test Driver"));
    EXPECT_EQ(DeletePrinterDriverPackageA(nullptr, inf.c_str(), nullptr), S_OK);
    // Deleting the package removes its whole folder, not just the INF.
    EXPECT_FALSE(fs::exists(machine.Host(inf).parent_path()));
    // A third attempt finds nothing to delete.
    EXPECT_EQ(DeletePrinterDriverPackageA(nullptr, inf.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

}  // namespace
