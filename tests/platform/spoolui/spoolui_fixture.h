// A machine with one printer whose driver has the recording configuration library (or the
// one without entry points, or none) and the GDI tests' graphics driver, for the tests of
// the spooler's and GDI's calls of the configuration library.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "live_objects.h"
#include "platform/testhooks.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "test_config_library.h"
#include "test_driver.h"
#include "win/winddiui.h"
#include "windows.h"

namespace spoolui_test {

// Builds the machine each spooler test runs on. The GDI test driver and, by Library choice, the
// recording configuration library, a bare one or none are copied into the version-3 driver folder,
// registered as one driver and used by one printer on port USB001, which the fixture opens with
// full access. For the recording library SetUp loads it itself to reach its shared state, so tests
// read and clear its call log through TakeCalls and steer its answers through state. Baselines of
// GDI objects and allocations are taken first and checked in TearDown after the libraries are
// freed.
inline constexpr const char16_t* kDriver = u"Spool UI Driver";
inline constexpr const char16_t* kPrinter = u"Spool UI Printer";
inline constexpr DWORD kSentinel = 0x5EC7u;  // the last error set before each call
// What the recording library hears when a caller asks for the size of its device mode.
inline const std::string kSizeCall = "DrvDocumentPropertySheets fMode=0x0 printer=Spool UI Printer cbOut=0";

// Recording installs and loads the logging library, Bare installs one without entry points,
// Missing installs no configuration file at all.
enum class Library { Recording, Bare, Missing };

class SpoolUiTest : public testing_support::MachineTest {
protected:
    explicit SpoolUiTest(Library library = Library::Recording) : library_(library) {}

    void SetUp() override {
        liveObjects = platform::gdi::CountLiveObjects();
        liveAllocations = platform::testing::LiveAllocations();
        WCHAR folder[MAX_PATH] = {};
        DWORD needed = 0;
        ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder,
                                               &needed));
        const std::u16string dir = std::u16string(folder) + u"\\3\\";
        graphicsPath = dir + u"SPOOLGDI.DLL";
        configPath = dir + u"SPOOLUI.DLL";
        Install("gdi_test_driver.so", graphicsPath);
        if (library_ == Library::Recording) Install("spoolui_test_config.so", configPath);
        if (library_ == Library::Bare) Install("spoolui_test_bare.so", configPath);
        // Only the recording library is loaded here; for Bare and Missing, state stays null and
        // TakeCalls returns nothing.
        if (library_ == Library::Recording) {
            config = LoadLibraryW(configPath.c_str());
            ASSERT_NE(config, nullptr);
            auto get = reinterpret_cast<TestConfigStateFn>(reinterpret_cast<void*>(GetProcAddress(config, "TestConfig_Get")));
            ASSERT_NE(get, nullptr);
            state = get();
            // Reset clears whatever an earlier test left in the library's state before any call
            // can log.
            state->Reset();
        }
        graphics = LoadLibraryW(graphicsPath.c_str());
        ASSERT_NE(graphics, nullptr);
        auto getDriver = reinterpret_cast<TestDriverState* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(graphics, "TestDriverState_Get")));
        ASSERT_NE(getDriver, nullptr);
        driver = getDriver();
        driver->Reset();
        AddDriverAndPrinter();
        // Drops lines logged while the driver and printer were added, so each test starts from an
        // empty log.
        if (state) state->calls.clear();
        printer = OpenAs(PRINTER_ALL_ACCESS);
    }

    // state lives in the loaded library, so it is reset before FreeLibrary; the counts are
    // compared only after both libraries are freed.
    void TearDown() override {
        if (printer) ClosePrinter(printer);
        if (state) state->Reset();
        if (graphics) FreeLibrary(graphics);
        if (config) FreeLibrary(config);
        testing_support::ExpectLiveObjectsBackTo(liveObjects);
        EXPECT_EQ(platform::testing::LiveAllocations(), liveAllocations) << "live allocations";
    }

    void Install(const char* built, const std::u16string& windowsPath) {
        // machine.Host maps a path on the test machine to its place in the host file system.
        std::filesystem::path host = machine.Host(platform::ToUtf8(windowsPath));
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::copy_file(testing_support::BuildBinDir() / built, host,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void AddDriverAndPrinter(DWORD attributes = 0) {
        DRIVER_INFO_3W info{};
        info.cVersion = 3;
        info.pName = const_cast<LPWSTR>(kDriver);
        info.pDriverPath = const_cast<LPWSTR>(u"SPOOLGDI.DLL");
        info.pDataFile = const_cast<LPWSTR>(u"SPOOL.DAT");
        info.pConfigFile = const_cast<LPWSTR>(u"SPOOLUI.DLL");
        // pDependentFiles is a double-null-terminated list; this one is empty.
        static const char16_t none[] = u"\0";
        info.pDependentFiles = const_cast<LPWSTR>(none);
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
        AddPrinter(kPrinter, attributes);
    }

    void AddPrinter(const std::u16string& name, DWORD attributes = 0) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(name.c_str());
        // USB001 is the port whose folder PortHasJob checks.
        info.pPortName = const_cast<LPWSTR>(u"USB001");
        info.pDriverName = const_cast<LPWSTR>(kDriver);
        info.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
        info.Attributes = attributes;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(added, nullptr) << GetLastError();
        // Only the printer is needed; the handle AddPrinterW returns is closed at once.
        ClosePrinter(added);
    }

    HANDLE OpenAs(ACCESS_MASK access, const std::u16string& name = kPrinter) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        // EXPECT rather than ASSERT: a failed open returns a null handle and lets the test go on.
        EXPECT_TRUE(OpenPrinterW(name.c_str(), &h, &defaults)) << GetLastError();
        return h;
    }

    // The configuration library's calls since the last look, and forgets them.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> out;
        // Swapping leaves state->calls empty.
        if (state) out.swap(state->calls);
        return out;
    }

    // A device mode of `size` bytes whose public record says `dmSize`, `dmDriverExtra` and
    // `dmDriverVersion`.
    static std::vector<BYTE> MakeDevMode(WORD dmSize, WORD extra, WORD version, DWORD fields = 0) {
        // Room for a full DEVMODEW even when dmSize is smaller, plus the private bytes: dmSize 156
        // with extra 8 gives 220 + 8 = 228 bytes.
        std::vector<BYTE> bytes(std::max<size_t>(sizeof(DEVMODEW), size_t{dmSize}) + extra, 0);
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        dm->dmSpecVersion = 0x0401;
        dm->dmSize = dmSize;
        dm->dmDriverExtra = extra;
        dm->dmDriverVersion = version;
        dm->dmFields = fields;
        return bytes;
    }

    static std::string PrivateTag(const DEVMODEW* dm) {
        // The private part starts dmSize bytes in; the tag ends at the first zero byte or after
        // dmDriverExtra bytes, so an eight-letter tag such as PROMPTED with no terminator is read
        // whole.
        const char* start = reinterpret_cast<const char*>(dm) + dm->dmSize;
        return std::string(start, strnlen(start, dm->dmDriverExtra));
    }

    Library library_;
    // Baselines compared in TearDown.
    platform::gdi::LiveObjects liveObjects{};
    size_t liveAllocations = 0;
    std::u16string graphicsPath, configPath;
    HMODULE config = nullptr, graphics = nullptr;
    // Points into the loaded recording library; null for the other Library choices.
    TestConfigState* state = nullptr;
    TestDriverState* driver = nullptr;
    HANDLE printer = nullptr;
};

}  // namespace spoolui_test
