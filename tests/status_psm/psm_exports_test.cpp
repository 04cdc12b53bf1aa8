// The installed status manager's exports: opening and its one-per-printer rule, the answers
// with a null handle, the driver's polling interval, the device id, the message-shown bit,
// the small window and the placement of message windows, and what stays behind.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "afx/afxwin.h"
#include "platform/gdi_hooks.h"
#include "platform/testhooks.h"
#include "win/module.h"
#include "psm_fixture.h"

namespace psm_test {
namespace {

using PsmExportsTest = PsmTest;

// Only one manager handle can be open per printer at a time. The first manager open sets
// SMF_MANAGER_ATTACHED in the block, and a second manager open returns null while the first is
// open. Information handles still open alongside it. Closing the first clears the bit again, after
// which a new manager opens.
TEST_F(PsmExportsTest, OneManagerPerPrinterAndAnyNumberOfInformationHandles) {
    Handle first(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(first);
    EXPECT_EQ(peer.Flags() & SMF_MANAGER_ATTACHED, SMF_MANAGER_ATTACHED);
    EXPECT_EQ(psm.OpenPrinterStatusManager(kPrinter), nullptr);
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    EXPECT_TRUE(info);
    first.Close();
    EXPECT_EQ(peer.Flags() & SMF_MANAGER_ATTACHED, 0u);
    Handle again(psm, psm.OpenPrinterStatusManager(kPrinter));
    EXPECT_TRUE(again);
}

// Each case must make both kinds of open fail. removePeer stops the block server before the opens,
// so no block exists to attach to.
struct OpenFailure {
    const char* name;
    const char16_t* printer;
    bool removePeer;
    DWORD usbPort;  // "IS USB PORT"; ~0u: the value is deleted
};

// Five ways to fail: an empty name, an unknown printer, no block server, an "IS USB PORT" of 0,
// and that value missing altogether.
const OpenFailure kOpenFailures[] = {
    {"EmptyName", u"", false, 1},
    {"UnknownPrinter", u"No Such Printer", false, 1},
    {"NoPeer", kPrinter, true, 1},
    {"NotAUsbPort", kPrinter, false, 0},
    {"NoUsbPortValue", kPrinter, false, ~0u},
};

class PsmOpenFailure : public PsmTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(PsmOpenFailure, FailsAndLeavesNothingBehind) {
    const OpenFailure& c = GetParam();
    // Stopping the peer cancels its clock actor and closes the block before any open is tried.
    if (c.removePeer) peer.Stop();
    // ~0u deletes the value instead of writing it. Every other case writes usbPort, so NotAUsbPort
    // stores 0 and the first three store 1.
    if (c.usbPort == ~0u) {
        ASSERT_EQ(DeletePrinterDataW(printer, PD_IS_USB_PORT), static_cast<DWORD>(ERROR_SUCCESS));
    }
    else SetDword(PD_IS_USB_PORT, c.usbPort);
    // The handle count is taken before the opens. An equal count afterwards means each failed open
    // closed whatever handles it had taken.
    const auto handles = platform::OpenHandleCount();
    const auto start = clock.Now();
    EXPECT_EQ(psm.OpenPrinterStatusManager(c.printer), nullptr);
    EXPECT_EQ(psm.OpenPrinterStatusInformation(c.printer), nullptr);
    EXPECT_EQ(platform::OpenHandleCount(), handles);
    // With no block to reach, the open must fail at once: the virtual clock has not moved, so
    // nothing waited on it.
    if (c.removePeer) {
        EXPECT_EQ(clock.Now(), start);  // no retries, no sleeps
    }
    if (!c.removePeer) {
        EXPECT_EQ(peer.Flags() & SMF_MANAGER_ATTACHED, 0u);  // a failed open detaches again
    }
    // The guard went with the failed open: once the port qualifies, a manager opens.
    SetDword(PD_IS_USB_PORT, 1);
    // The peer is restarted so that the manager open below has a block to attach to.
    if (c.removePeer) {
        ASSERT_TRUE(peer.Start());
    }
    // Only the cases that name the installed printer can open afterwards. c.printer[0] excludes
    // the empty name before the comparison, and "No Such Printer" compares unequal.
    if (c.printer[0] && std::u16string(c.printer) == kPrinter) {
        Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
        EXPECT_TRUE(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Psm, PsmOpenFailure, testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Each export given a null handle returns its failure value. The last error written as 0xDEAD
// beforehand must still read 0xDEAD afterwards. The polling interval falls back to 1000, the same
// value as when the driver answers no escape, and the refresh count staying at 0 shows no
// handshake reached the block.
TEST_F(PsmExportsTest, NullHandleAnswers) {
    SetLastError(0xDEAD);
    EXPECT_FALSE(psm.ClosePrinterStatusManager(nullptr));
    EXPECT_EQ(psm.GetPrinterHandle(nullptr), nullptr);
    EXPECT_EQ(psm.GetPrinterStatus(nullptr), 0u);
    EXPECT_EQ(psm.GetPollingInterval(nullptr), 1000u);
    EXPECT_FALSE(psm.IsExistJob(nullptr));
    EXPECT_FALSE(psm.CancelJob(nullptr));
    EXPECT_EQ(psm.GetDeviceId(nullptr), nullptr);
    EXPECT_FALSE(psm.SetShowMessage(nullptr, TRUE));
    EXPECT_FALSE(psm.IsShowSmallWindow(nullptr));
    EXPECT_EQ(psm.GetErrorMessage(nullptr, 258), nullptr);
    EXPECT_FALSE(psm.CanRetryPrinting(nullptr, 258));
    EXPECT_FALSE(psm.CanDisplayErrorMsg(nullptr, 258));
    psm.SetMessagePosition(nullptr, nullptr, 358, 1, 2);  // nothing done, nothing touched
    EXPECT_EQ(GetLastError(), 0xDEADu);
    EXPECT_EQ(peer.refreshes, 0);
}

// Both the manager and an information handle report the driver's 2000 ms. The spooler handle the
// manager exposes is used to read PD_IS_USB_PORT into a 4-byte buffer, which shows it is a working
// handle on this printer.
TEST_F(PsmExportsTest, PollingIntervalComesFromTheDriverThroughAnInformationContext) {
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    EXPECT_EQ(psm.GetPollingInterval(h.get()), 2000u);  // the model's status polling option
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    EXPECT_EQ(psm.GetPollingInterval(info.get()), 2000u);
    HANDLE spooler = psm.GetPrinterHandle(h.get());
    ASSERT_NE(spooler, nullptr);
    DWORD usb = 0;
    EXPECT_TRUE(ReadPrinterData(spooler, PD_IS_USB_PORT, &usb, 4));
    EXPECT_EQ(usb, 1u);
}

// The stored id has no terminating zero, yet the answer must compare equal to it, so the export
// has to end the copy itself. The later, shorter value must not let the tail of the longer one
// show through. With the value deleted, the answer is null.
TEST_F(PsmExportsTest, DeviceIdIsTheWholeValueEndedWithinItsBuffer) {
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    // A value stored without a terminating zero: the answer still ends right after it.
    const std::string id = "MFG:Qelo;MDL:RT-310;CMD:QPDL;";
    SetBytes(PD_DEVICE_ID, id);
    const BYTE* answer = psm.GetDeviceId(h.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer)), id);
    // A shorter value replaces the buffer.
    SetBytes(PD_DEVICE_ID, std::string("MDL:X;\0", 7));
    answer = psm.GetDeviceId(h.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(answer), "MDL:X;");
    ASSERT_EQ(DeletePrinterDataW(printer, PD_DEVICE_ID), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(psm.GetDeviceId(h.get()), nullptr);
}

// With no manager open, GetDeviceId through an information handle asks the peer for one refresh.
// Once a manager is attached, neither handle causes a refresh.
TEST_F(PsmExportsTest, DeviceIdRefreshesOnlyWithoutAnAttachedManager) {
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    ASSERT_TRUE(info);
    int before = peer.refreshes;
    psm.GetDeviceId(info.get());
    EXPECT_EQ(peer.refreshes, before + 1);
    Handle manager(psm, psm.OpenPrinterStatusManager(kPrinter));
    before = peer.refreshes;
    psm.GetDeviceId(manager.get());
    psm.GetDeviceId(info.get());
    EXPECT_EQ(peer.refreshes, before);  // the attached manager's peer polls by itself
}

// SetShowMessage returns the value it was given through either handle. Only the manager's calls
// change SMF_MESSAGE_SHOWN; the information handle's calls leave the bit as it was.
TEST_F(PsmExportsTest, MessageShownBitIsTheManagersOnly) {
    Handle manager(psm, psm.OpenPrinterStatusManager(kPrinter));
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    ASSERT_TRUE(manager && info);
    EXPECT_EQ(psm.SetShowMessage(manager.get(), TRUE), TRUE);
    EXPECT_EQ(peer.Flags() & SMF_MESSAGE_SHOWN, SMF_MESSAGE_SHOWN);
    EXPECT_EQ(psm.SetShowMessage(info.get(), FALSE), FALSE);
    EXPECT_EQ(peer.Flags() & SMF_MESSAGE_SHOWN, SMF_MESSAGE_SHOWN);
    EXPECT_EQ(psm.SetShowMessage(manager.get(), FALSE), FALSE);
    EXPECT_EQ(peer.Flags() & SMF_MESSAGE_SHOWN, 0u);
    EXPECT_EQ(psm.SetShowMessage(info.get(), TRUE), TRUE);
    EXPECT_EQ(peer.Flags() & SMF_MESSAGE_SHOWN, 0u);
}

// Modes 1 and 3 answer TRUE, and 0 and 2 answer FALSE. Each round writes the settings and then
// opens a fresh information handle.
TEST_F(PsmExportsTest, SmallWindowForModesOneAndThree) {
    const std::pair<LONG, BOOL> modes[] = {{0, FALSE}, {1, TRUE}, {2, FALSE}, {3, TRUE}};
    for (auto [mode, small] : modes) {
        WriteSettings(mode);
        Handle h(psm, psm.OpenPrinterStatusInformation(kPrinter));
        ASSERT_TRUE(h);
        EXPECT_EQ(psm.IsShowSmallWindow(h.get()), small) << "mode " << mode;
    }
}

// Where a message window goes: the work area is 0,0 - 1920,1040; the model's small window
// is 300 x 120 at 0,0 with its text at 10,10 (280 x 60), a single button at 110,80 and two at
// 60,80 and 160,80 (80 x 24 each).
struct PlacementCase {
    // expectX and expectY of -1 mean centred in the work area, and -2 means against its right and
    // bottom edges. The test body resolves both from the dialog's measured size. smallLayout
    // expects the 300 x 120 layout described above.
    const char* name;
    LONG mode, x, y;
    WORD dialog;  // 5102 two buttons, 5104 one
    LONG expectX, expectY;
    bool smallLayout;
};

// Mode 0 and the unknown mode 7 centre the window. Mode 1 uses the layout's own place, 0,0,
// whatever x and y say. Modes 2 and 3 use the user's x and y, held to the work area. For example,
// SmallWindowOnePastTheEdges asks for 1621,921: 1621 + 300 = 1921 passes 1920, so x becomes 1620,
// and 921 + 120 = 1041 passes 1040, so y becomes 920.
const PlacementCase kPlacements[] = {
    {"CentredInTheWorkArea", 0, 0, 0, 5102, -1, -1, false},
    {"UnknownModeCentred", 7, 500, 500, 5102, -1, -1, false},
    {"SmallWindowAtTheLayoutsPlace", 1, 500, 500, 5102, 0, 0, true},
    {"UserPlace", 2, 100, 200, 5102, 100, 200, false},
    {"UserPlaceLeftOfTheWorkArea", 2, -50, 200, 5102, 0, 200, false},
    {"UserPlaceFarRight", 2, 5000, 5000, 5102, -2, -2, false},
    {"SmallWindowAtTheUserPlace", 3, 1800, 1000, 5104, 1920 - 300, 1040 - 120, true},
    {"UserPlaceAboveTheWorkArea", 2, 100, -30, 5102, 100, 0, false},
    // The user's place is held to the work area: at its edges exactly, one past them.
    {"SmallWindowAtTheEdgesExactly", 3, 1920 - 300, 1040 - 120, 5104, 1920 - 300, 1040 - 120, true},
    {"SmallWindowOnePastTheEdges", 3, 1920 - 299, 1040 - 119, 5104, 1920 - 300, 1040 - 120, true},
    {"SmallWindowAtTheOrigin", 3, 0, 0, 5104, 0, 0, true},
    {"SmallWindowOneBeforeTheOrigin", 3, -1, -1, 5104, 0, 0, true},
};

class PsmPlacement : public PsmTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PsmPlacement, PlacesTheWindowAndLaysOutTheSmallOne) {
    const PlacementCase& c = GetParam();
    WriteSettings(c.mode, c.x, c.y);
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    // The dialog is built unowned from this process's own template. Its rectangle before the call
    // supplies w and ht for resolving -1 and -2.
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.dialog), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    RECT before{};
    GetWindowRect(dialog, &before);
    const LONG w = before.right - before.left, ht = before.bottom - before.top;
    // 358 is the text control's id, and IDOK and IDCANCEL are the button ids handed to the export.
    psm.SetMessagePosition(h.get(), dialog, 358, IDOK, IDCANCEL);
    RECT after{};
    GetWindowRect(dialog, &after);
    LONG ex = c.expectX, ey = c.expectY;
    // Centring uses integer division. A 400 x 200 dialog, for example, lands at (1920 - 400) / 2 =
    // 760 and (1040 - 200) / 2 = 420.
    if (ex == -1) ex = (1920 - w) / 2, ey = (1040 - ht) / 2;
    // Against the edges, a 400-wide window gets left 1520. UserPlaceFarRight's 5000,5000 is pulled
    // back to this place.
    if (ex == -2) ex = 1920 - w, ey = 1040 - ht;
    EXPECT_EQ(after.left, ex);
    EXPECT_EQ(after.top, ey);
    // Every placement, small layout or not, must leave the window topmost.
    EXPECT_EQ(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST, static_cast<LONG>(WS_EX_TOPMOST));
    // placeOf returns a control's top-left corner in the dialog's client coordinates, plus its
    // width and height, the same form the layout's numbers are given in.
    auto placeOf = [&](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        POINT p{r.left, r.top};
        ScreenToClient(dialog, &p);
        return std::array<LONG, 4>{p.x, p.y, r.right - r.left, r.bottom - r.top};
    };
    // One button is centred: (300 - 80) / 2 = 110. Two buttons are spread: 60 + 80 + 20 + 80 + 60
    // = 300.
    if (c.smallLayout) {
        EXPECT_EQ(after.right - after.left, 300);
        EXPECT_EQ(after.bottom - after.top, 120);
        EXPECT_EQ(placeOf(358), (std::array<LONG, 4>{10, 10, 280, 60}));
        if (c.dialog == 5102) {
            EXPECT_EQ(placeOf(IDOK), (std::array<LONG, 4>{60, 80, 80, 24}));
            EXPECT_EQ(placeOf(IDCANCEL), (std::array<LONG, 4>{160, 80, 80, 24}));
        } else {
            EXPECT_EQ(placeOf(IDOK), (std::array<LONG, 4>{110, 80, 80, 24}));
        }
    } else {
        // Outside the small layout the window is moved but never resized.
        EXPECT_EQ(after.right - after.left, w);
        EXPECT_EQ(after.bottom - after.top, ht);
    }
    DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(Psm, PsmPlacement, testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// A driver that gives no small-window layout (here the graphics library is not there to
// answer the escapes) leaves a small window its own rectangle and its controls where its
// template put them: it is placed as a large window would be, never shrunk to nothing.
TEST_F(PsmExportsTest, SmallWindowWithoutALayoutKeepsItsOwnRectangle) {
    // With the graphics library moved aside, no escape is answered, so no small-window layout
    // comes from the driver.
    ASSERT_TRUE(MoveFileW(InDriverFolder(u"RT310VE.DLL").c_str(), InDriverFolder(u"RT310VE.aside").c_str()));
    struct Case {
        LONG mode;
        WORD dialog;
        LONG expectX, expectY;  // -1: centred in the work area
    } cases[] = {{1, 5102, -1, -1}, {1, 5104, -1, -1}, {3, 5102, 100, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", dialog " + std::to_string(c.dialog));
        WriteSettings(c.mode, 100, 200);
        Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
        ASSERT_TRUE(h);
        // The polling interval falls back to 1000 ms, the same as the null-handle answer.
        EXPECT_EQ(psm.GetPollingInterval(h.get()), 1000u);  // no escape was answered
        // The settings alone still select the small window; only the layout is missing.
        EXPECT_TRUE(psm.IsShowSmallWindow(h.get()));
        HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.dialog), nullptr, nullptr, 0);
        ASSERT_NE(dialog, nullptr);
        auto rectOf = [](HWND window) {
            RECT r{};
            GetWindowRect(window, &r);
            return std::array<LONG, 2>{r.right - r.left, r.bottom - r.top};
        };
        // Sizes are measured before the call. Asserting them above zero keeps the equality checks
        // below from passing on empty rectangles.
        const auto own = rectOf(dialog);
        const auto text = rectOf(GetDlgItem(dialog, 358)), button = rectOf(GetDlgItem(dialog, IDOK));
        ASSERT_GT(own[0], 0);
        ASSERT_GT(text[0], 0);
        psm.SetMessagePosition(h.get(), dialog, 358, IDOK, IDCANCEL);
        RECT after{};
        GetWindowRect(dialog, &after);
        EXPECT_EQ(rectOf(dialog), own);
        EXPECT_EQ(rectOf(GetDlgItem(dialog, 358)), text);
        EXPECT_EQ(rectOf(GetDlgItem(dialog, IDOK)), button);
        const LONG ex = c.expectX == -1 ? (1920 - own[0]) / 2 : c.expectX;
        const LONG ey = c.expectY == -1 ? (1040 - own[1]) / 2 : c.expectY;
        EXPECT_EQ(after.left, ex);
        EXPECT_EQ(after.top, ey);
        DestroyWindow(dialog);
    }
}

// An open that goes out of scope first pays the one-time costs before the counters are read, so
// those costs are not counted as leftovers.
TEST_F(PsmExportsTest, OpenAndCloseLeaveTheCountersAtTheirBaseline) {
    {
        Handle warm(psm, psm.OpenPrinterStatusManager(kPrinter));  // the first open's one-time costs
        psm.GetErrorMessage(warm.get(), 258);
        psm.GetDeviceId(warm.get());
    }
    const auto handles = platform::OpenHandleCount();
    const auto blocks = platform::testing::LiveAllocations();
    const auto resourceModule = AfxGetResourceHandle();
    const auto gdi = platform::gdi::CountLiveObjects().Total();
    const auto resourceReferences = platform::ModuleReferenceCount(resources);
    // During each round, with a manager and an information handle both open, the resource library
    // is the resource handle and its reference count is two above the baseline. The Handles close
    // at the end of each round, info before h.
    for (int i = 0; i < 3; ++i) {
        Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
        ASSERT_TRUE(h);
        psm.GetPrinterStatus(h.get());
        psm.GetErrorMessage(h.get(), 258);
        psm.GetDeviceId(h.get());
        psm.IsExistJob(h.get());
        psm.CancelJob(h.get());
        Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
        psm.GetPrinterStatus(info.get());
        EXPECT_EQ(AfxGetResourceHandle(), resources);  // the resource library serves the message dialogs
        EXPECT_EQ(platform::ModuleReferenceCount(resources), resourceReferences + 2);
    }
    // Once every handle has closed, each counter is back at its baseline, the resource handle is
    // what it was, and neither the attached bit nor the message-shown bit stays set.
    EXPECT_EQ(platform::OpenHandleCount(), handles);
    EXPECT_EQ(platform::gdi::CountLiveObjects().Total(), gdi);  // the information contexts are gone
    EXPECT_EQ(platform::ModuleReferenceCount(resources), resourceReferences);
    EXPECT_EQ(platform::testing::LiveAllocations(), blocks);
    EXPECT_EQ(AfxGetResourceHandle(), resourceModule);
    EXPECT_EQ(peer.Flags() & (SMF_MANAGER_ATTACHED | SMF_MESSAGE_SHOWN), 0u);
}

}  // namespace
}  // namespace psm_test
