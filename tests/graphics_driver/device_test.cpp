// The device functions called directly on a printer of an installed machine: the checks of
// the device block at every entry point, GDI's capability records, the device reset before a
// job, and the command-library binding's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "driver.h"
#include "driver_state.h"
#include "installed_package.h"
#include "installer/installer.h"
#include "platform/gdi_hooks.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

using namespace graphics_driver;

// SetUp's OpenPrinterW asserts, so every test fails early unless the installed package created a
// queue of exactly this name; Enable also passes it to DrvEnablePDEV as the device name.
constexpr const char16_t* kPrinter = u"RT-310 Series";
// Folder holding the installed driver files on the test machine; the partial-exports test
// overwrites the command library file inside it.
constexpr const char* kDriverFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Each test gets a freshly installed package, a printer handle with full access, a library module
// and a description-load lock before any driver entry point runs; TearDown undoes these in reverse
// order.
class DeviceTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        graphics_driver_test::InstallPackage();
        // InstallPackage reports through gtest assertions, so a fatal failure there stops SetUp
        // before the printer is opened.
        if (HasFatalFailure()) return;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &defaults));
        // Any non-null module stands for the loaded library.
        SetLibraryModule(reinterpret_cast<HMODULE>(&moduleStandIn));
        // Created here and deleted first in TearDown, so every enable a test makes runs with it in
        // place.
        CreateDescriptionLoadLock();
        // Taken after setup, so later palette counts are compared only against what the driver
        // itself created during the test.
        baseline = platform::gdi::CountLiveObjects();
    }

    void TearDown() override {
        DeleteDescriptionLoadLock();
        SetLibraryModule(nullptr);
        if (printer) ClosePrinter(printer);
    }

    // Enables a device on port USB001 for the open printer, writing GDI's capability records into
    // caps and info; cjCaps and cjDevInfo are the buffer sizes handed over, so a test can pass 0
    // to get nothing copied. Returns null when the driver refuses.
    DriverPdev* Enable(const DEVMODEW* devmode = nullptr, ULONG cjCaps = sizeof(GDIINFO),
                       ULONG cjDevInfo = sizeof(DEVINFO)) {
        return reinterpret_cast<DriverPdev*>(DrvEnablePDEV(const_cast<DEVMODEW*>(devmode), const_cast<LPWSTR>(u"USB001"),
                                                           0, nullptr, cjCaps, reinterpret_cast<ULONG*>(&caps),
                                                           cjDevInfo, &info, nullptr, const_cast<LPWSTR>(kPrinter),
                                                           printer));
    }

    HANDLE printer = nullptr;
    // Only its address is used, as a non-null handle value in SetUp and in the partial-exports
    // test.
    int moduleStandIn = 0;
    GDIINFO caps{};
    DEVINFO info{};
    platform::gdi::LiveObjects baseline;
};

TEST_F(DeviceTest, DamagedBlockIsRefusedByEveryEntryPoint) {
    // Each case calls one entry point on the damaged device and returns whether it was refused;
    // setsError says whether the refusal must also leave ERROR_INVALID_PARAMETER as the last
    // error.
    struct EntryCase {
        const char* name;
        std::function<bool(DriverPdev*)> refused;  // called with the damaged device
        bool setsError;
    };
    auto surfaceOf = [](DriverPdev* device) {
        // Static so the returned pointer outlives the lambda; each call clears it and points it at
        // the given device, so one surface serves every case.
        static SURFOBJ surface;
        surface = SURFOBJ{};
        surface.dhpdev = reinterpret_cast<DHPDEV>(device);
        surface.sizlBitmap = SIZEL{16, 16};
        return &surface;
    };
    // DrvCompletePDEV and DrvDisablePDEV return nothing, so their cases always report refused and
    // rest on the error check alone; DrvDisablePDEV comes last so the damaged device still exists
    // for every other case.
    const EntryCase cases[] = {
        {"DrvCompletePDEV", [](DriverPdev* d) { DrvCompletePDEV(reinterpret_cast<DHPDEV>(d), nullptr); return true; },
         true},
        {"DrvEnableSurface", [](DriverPdev* d) { return DrvEnableSurface(reinterpret_cast<DHPDEV>(d)) == nullptr; },
         true},
        {"DrvResetPDEV",
         [](DriverPdev* d) { return !DrvResetPDEV(reinterpret_cast<DHPDEV>(d), reinterpret_cast<DHPDEV>(d)); }, true},
        {"DrvStartDoc", [&](DriverPdev* d) { return !DrvStartDoc(surfaceOf(d), nullptr, 1); }, true},
        {"DrvStartPage", [&](DriverPdev* d) { return !DrvStartPage(surfaceOf(d)); }, true},
        {"DrvStartBanding",
         [&](DriverPdev* d) {
             POINTL origin{};
             return !DrvStartBanding(surfaceOf(d), &origin);
         },
         true},
        {"DrvNextBand",
         [&](DriverPdev* d) {
             POINTL origin{};
             return !DrvNextBand(surfaceOf(d), &origin);
         },
         true},
        {"DrvSendPage", [&](DriverPdev* d) { return !DrvSendPage(surfaceOf(d)); }, true},
        {"DrvEndDoc", [&](DriverPdev* d) { return !DrvEndDoc(surfaceOf(d), 0); }, true},
        {"DrvEscape",
         [&](DriverPdev* d) {
             WORD out = 0;
             // The escape must answer 0 and leave the output word untouched; its case does not
             // check the last error.
             return DrvEscape(surfaceOf(d), 32001, 0, nullptr, sizeof out, &out) == 0 && out == 0;
         },
         false},
        {"DrvDisablePDEV", [](DriverPdev* d) { DrvDisablePDEV(reinterpret_cast<DHPDEV>(d)); return true; }, true},
    };
    // Either end of the block damaged.
    for (int end = 0; end < 2; ++end) {
        // A fresh device for each end, since the repaired device is disabled at the end of each
        // pass.
        DriverPdev* device = Enable();
        ASSERT_NE(device, nullptr);
        // End 0 damages base.signature2 and end 1 damages signature; the reference lets the test
        // restore exactly the field it broke.
        DWORD& signature = end == 0 ? device->base.signature2 : device->signature;
        const DWORD good = signature;
        signature = 0;
        for (const EntryCase& c : cases) {
            // Cleared so an error left by an earlier case cannot satisfy the check below.
            SetLastError(0);
            EXPECT_TRUE(c.refused(device)) << c.name << " end " << end;
            if (c.setsError) {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name << " end " << end;
            }
        }
        // Nothing was freed by the refused disable: the repaired block goes away normally.
        signature = good;
        // A palette still attached shows the refused DrvDisablePDEV freed nothing.
        EXPECT_NE(device->base.palette, nullptr);
        DrvDisablePDEV(reinterpret_cast<DHPDEV>(device));
    }
    // Both passes' palettes went with the normal disables, so the count is back to the baseline
    // taken in SetUp.
    EXPECT_EQ(platform::gdi::CountLiveObjects().palettes, baseline.palettes);
}

TEST_F(DeviceTest, CapabilityRecordsOfADevice) {
    DriverPdev* device = Enable();
    ASSERT_NE(device, nullptr);
    const LONG quality = device->base.devmode.dm.dmPrintQuality;
    // 11/72 of the print quality, rounded to nearest by the +36 and negated: at a quality of 300,
    // (3300 + 36) / 72 = 46, so every font's lfHeight must be -46.
    const LONG height = -((11 * quality + 36) / 72);
    struct FontCase {
        const LOGFONTW* font;
        BYTE charset;
        BYTE pitch;
        std::u16string face;
    };
    // The default font carries the Shift-JIS charset and a non-ASCII face name; both ANSI fonts
    // have an empty face name and differ only in pitch-and-family.
    const FontCase fonts[] = {
        {&info.lfDefaultFont, SHIFTJIS_CHARSET, 0x31, u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
        {&info.lfAnsiVarFont, ANSI_CHARSET, 0x12, u""},
        {&info.lfAnsiFixFont, ANSI_CHARSET, 0x31, u""},
    };
    for (const FontCase& c : fonts) {
        EXPECT_EQ(c.font->lfHeight, height);
        EXPECT_EQ(c.font->lfWeight, 400);
        EXPECT_EQ(c.font->lfCharSet, c.charset);
        EXPECT_EQ(c.font->lfPitchAndFamily, c.pitch);
        EXPECT_EQ(std::u16string(c.font->lfFaceName), c.face);
    }
    // GCAPS_DONTJOURNAL is expected only when the device mode's private flags do not allow
    // journaling.
    const bool journal = (device->base.devmode.priv.flags & DMPF_ALLOW_JOURNAL) != 0;
    EXPECT_EQ(info.flGraphicsCaps, FLONG(GCAPS_HALFTONE | (journal ? 0 : GCAPS_DONTJOURNAL)));
    EXPECT_EQ(info.iDitherFormat, ULONG(BMF_24BPP));
    EXPECT_EQ(info.hpalDefault, device->base.palette);
    // Resolution and page size in GDIINFO come from the device's own page geometry.
    const graphics_job::PageGeometry& g = device->geometry;
    EXPECT_EQ(caps.ulVersion, 0x400u);
    EXPECT_EQ(caps.ulHorzRes, ULONG(g.pageWidth));
    EXPECT_EQ(caps.cBitsPixel, 24u);
    EXPECT_EQ(caps.ulNumColors, 256u);
    // AspectX is compared with resolutionY and AspectY with resolutionX.
    EXPECT_EQ(caps.ulAspectX, ULONG(g.resolutionY));
    EXPECT_EQ(caps.ulAspectY, ULONG(g.resolutionX));
    // The smallest n with n >= max(x, y) and n * n >= x * x + y * y.
    const uint64_t n = caps.ulAspectXY;
    const uint64_t want = uint64_t(g.resolutionX) * g.resolutionX + uint64_t(g.resolutionY) * g.resolutionY;
    // Worked for 300 x 300: want is 180000, 424 squared is 179776 and 425 squared is 180625, so
    // ulAspectXY must be 425.
    EXPECT_GE(n * n, want);
    EXPECT_LT((n - 1) * (n - 1), want);
    // One style step per 50 units of resolution, but never below 1: 300 gives 6, 40 gives 1.
    EXPECT_EQ(caps.denStyleStep, g.resolutionX / 50 ? g.resolutionX / 50 : 1);
    EXPECT_EQ(caps.ciDevice.MagentaInYellowDye, 10000u);
    EXPECT_EQ(caps.ulHTOutputFormat, ULONG(HT_FORMAT_24BPP));
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(device));
}

TEST_F(DeviceTest, ZeroSizedCapabilityRecordsCopyNothing) {
    // Both records are filled with a byte pattern, so any write by the driver, even of zero, would
    // show in the comparison.
    std::memset(&caps, 0xAB, sizeof caps);
    std::memset(&info, 0xAB, sizeof info);
    GDIINFO capsBefore = caps;
    DEVINFO infoBefore = info;
    // Sizes of 0 for both records; the device must still be enabled.
    DriverPdev* device = Enable(nullptr, 0, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::memcmp(&caps, &capsBefore, sizeof caps), 0);
    EXPECT_EQ(std::memcmp(&info, &infoBefore, sizeof info), 0);
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(device));
}

TEST_F(DeviceTest, EnableFailsWithoutTheLibraryModule) {
    // Undoes SetUp's module, so the driver sees no loaded library when the device is enabled.
    SetLibraryModule(nullptr);
    EXPECT_EQ(Enable(), nullptr);
    // The failed enable left no palette behind.
    EXPECT_EQ(platform::gdi::CountLiveObjects().palettes, baseline.palettes);
}

TEST_F(DeviceTest, ResetBeforeADocumentCarriesNothing) {
    DriverPdev* first = Enable();
    DriverPdev* second = Enable();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A page number set on the old device before any document; the reset must not carry it to the
    // new one.
    first->base.pageNumber = 7;
    EXPECT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(first), reinterpret_cast<DHPDEV>(second)));
    EXPECT_EQ(second->base.pageNumber, 0u);
    EXPECT_EQ(second->base.jobFlags, 0u);
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(first));
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(second));
}

// Whether another process of the machine could take the model's document lock right now.
bool LockFreeForOthers() {
    // Runs the check in a child process, because a mutex already owned by a thread of this process
    // could be taken again by that thread, which would hide the driver's hold.
    return testing_support::ExitCodeOfChild([] {
               HANDLE lock = CreateMutexW(nullptr, FALSE, u"Global\\RT-PageSpool-RT31");
               // Exit code 0 only when the mutex could be created and taken without waiting; the
               // zero timeout makes a held lock answer at once.
               return lock && WaitForSingleObject(lock, 0) == WAIT_OBJECT_0 ? 0 : 1;
           }) == 0;
}

// The model's document lock is taken by the document's start, moves with the job to the
// successor of a device reset, and goes with the device that is disabled with a job open.
TEST_F(DeviceTest, DocumentLockFollowsTheJob) {
    DriverPdev* first = Enable();
    DriverPdev* second = Enable();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SURFOBJ surface{};
    surface.dhpdev = reinterpret_cast<DHPDEV>(first);
    // Before any document nobody holds the lock.
    EXPECT_TRUE(LockFreeForOthers());
    ASSERT_TRUE(DrvStartDoc(&surface, nullptr, 5));
    EXPECT_NE(first->documentLock, nullptr);
    EXPECT_FALSE(LockFreeForOthers());
    // The reset moves the lock: the old device drops its handle and the successor holds one.
    ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(first), reinterpret_cast<DHPDEV>(second)));
    EXPECT_EQ(first->documentLock, nullptr);
    EXPECT_NE(second->documentLock, nullptr);
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(first));
    EXPECT_FALSE(LockFreeForOthers());  // the successor's job still renders
    surface.dhpdev = reinterpret_cast<DHPDEV>(second);
    EXPECT_TRUE(DrvStartDoc(&surface, nullptr, 5));  // the carried job goes on, nothing taken twice
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(second));  // with the job open
    // Disabling the successor with its job still open released the lock.
    EXPECT_TRUE(LockFreeForOthers());
}

// The document's end reports it printed only when no page of it was refused and the job did
// not fail; an abort the caller asked for succeeds. A refusal belongs to its document.
TEST_F(DeviceTest, DocumentEndReportsWhetherEveryPageWentOut) {
    struct Case {
        const char* name;
        bool refused;
        DWORD flags;  // job flags set before the end
        // Flags passed to DrvEndDoc; ED_ABORTDOC asks for an abort.
        FLONG end;
        BOOL result;
        // Last error expected afterwards; 0xBEEF means the call left the value set before it.
        DWORD error;
    };
    const Case cases[] = {
        {"every page out", false, 0, 0, TRUE, 0xBEEF},
        {"a page refused", true, 0, 0, FALSE, ERROR_PRINT_CANCELLED},
        {"job failed", false, graphics::JOBF_FAILED, 0, FALSE, ERROR_PRINT_CANCELLED},
        {"aborted with a page refused", true, 0, ED_ABORTDOC, TRUE, 0xBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverPdev* device = Enable();
        ASSERT_NE(device, nullptr);
        SURFOBJ surface{};
        surface.dhpdev = reinterpret_cast<DHPDEV>(device);
        ASSERT_TRUE(DrvStartDoc(&surface, nullptr, 9));
        // Set directly on the device after the start, as a refused page would have left it.
        device->pageRefused = c.refused;
        device->base.jobFlags |= c.flags;
        // A marker value, so the test can tell whether DrvEndDoc set an error.
        SetLastError(0xBEEF);
        EXPECT_EQ(DrvEndDoc(&surface, c.end), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        // Every end, successful or not, releases the document lock.
        EXPECT_EQ(device->documentLock, nullptr);
        // Only cases without forced job flags run a second document; after the refused-page case
        // its EndDoc must succeed, showing the refusal went with its own document.
        if (!c.flags) {
            ASSERT_TRUE(DrvStartDoc(&surface, nullptr, 10));  // the next document starts clean
            EXPECT_TRUE(DrvEndDoc(&surface, 0));
        }
        DrvDisablePDEV(reinterpret_cast<DHPDEV>(device));
    }
}

TEST_F(DeviceTest, CommandLibraryWithoutAllExportsIsNotKept) {
    // Replaces the installed command library with a build lacking some exports, so binding finds
    // the file but must fail on its exports.
    std::filesystem::copy_file(testing_support::BuildBinDir() / "graphics_driver_partial_cmnd.so",
                               machine.Host(std::string(kDriverFolder) + "RT310VECMND.DLL"),
                               std::filesystem::copy_options::overwrite_existing);
    CommandLibraryBinding binding;
    binding.extPdev = reinterpret_cast<HANDLE>(&moduleStandIn);  // stale content is cleared
    EXPECT_FALSE(BindCommandLibrary(&binding, printer));
    const CommandLibraryBinding empty{};
    // A failed bind leaves every byte of the binding equal to a value-initialised one, so no
    // module handle or function pointer survives it.
    EXPECT_EQ(std::memcmp(&binding, &empty, sizeof binding), 0);
}

TEST_F(DeviceTest, UnboundCommandLibraryCallsNothing) {
    // Never bound, so every wrapper below must return 0 without calling into a library.
    CommandLibraryBinding binding;
    CmndBandInfo band{};
    CmndPageBoxes boxes{};
    DriverDevMode devmode{};
    LONG size[2] = {1, 1};
    struct Case {
        const char* name;
        std::function<DWORD()> call;
    };
    const Case cases[] = {
        {"EndDoc", [&] { return CmdLibEndDoc(&binding); }},
        {"SendBand", [&] { return CmdLibSendBand(&binding, nullptr, &band); }},
        {"StartPage", [&] { return CmdLibStartPage(&binding, &devmode, size, &boxes, FALSE, 0, nullptr, 0); }},
        {"EndPage", [&] { return CmdLibEndPage(&binding); }},
        {"StartDoc", [&] { return CmdLibStartDoc(&binding, &devmode, nullptr, 1); }},
        {"DisableExtPDEV", [&] { return CmdLibDisableExtPDEV(&binding); }},
        {"EnableExtPDEV", [&] { return DWORD(CmdLibEnableExtPDEV(&binding, &devmode, printer)); }},
    };
    // EnableExtPDEV returns a handle, cast to DWORD so a null handle compares as 0 like the
    // others.
    for (const Case& c : cases) EXPECT_EQ(c.call(), 0u) << c.name;
    // Unbinding an unbound binding succeeds, and succeeds again, so unbinding can be repeated.
    EXPECT_TRUE(UnbindCommandLibrary(&binding));
    EXPECT_TRUE(UnbindCommandLibrary(&binding));
}

TEST_F(DeviceTest, InstalledCommandLibraryBindsAndUnbinds) {
    CommandLibraryBinding binding;
    // Binds the command library the package installed.
    ASSERT_TRUE(BindCommandLibrary(&binding, printer));
    EXPECT_NE(binding.module, nullptr);
    EXPECT_NE(binding.commandBuffer, nullptr);
    EXPECT_NE(binding.sendBand, nullptr);
    // Binding alone leaves the extension device null.
    EXPECT_EQ(binding.extPdev, nullptr);
    EXPECT_TRUE(UnbindCommandLibrary(&binding));
    const CommandLibraryBinding empty{};
    // Unbinding returns the binding to all-zero bytes, as a failed bind does.
    EXPECT_EQ(std::memcmp(&binding, &empty, sizeof binding), 0);
}

}  // namespace
