// The status monitor's checks in the test program, against a stand-in status manager and on
// the virtual clock: what one check asks and does for each kind of status (the calls in
// order, the message shown, the cancel), the two checks after a cancel that leave errors
// alone, the polling period, a retry message that closes itself when the status changes,
// and the small retry message that turns a long cooling into the offline message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_dialogs.h"
#include "monitor_dialog.h"
#include "platform/clock.h"
#include "platform/scripted_user.h"
#include "platform/text.h"

namespace monitor_test {
namespace {

using platform::user::ScriptedUser;
using Calls = std::vector<std::string>;

constexpr DWORD kCooling = 272;
constexpr DWORD kOffline = 256;
constexpr DWORD kDoorOpen = 263;
constexpr DWORD kJam = 258;
constexpr DWORD kMotorError = 259;
constexpr UINT kMainFields = 5199;  // the test's template with the main dialog's fields 6005 and 6019

// What the stand-in status manager answers, and the calls it was asked, in order.
struct Manager {
    DWORD status = 0;
    DWORD interval = 1000;
    BOOL small = FALSE;
    BOOL retryable = TRUE;
    BOOL displayed = TRUE;
    BOOL job = TRUE;
    Calls calls;
    std::vector<uint64_t> statusTicks;  // when the status was read
    int offlineTexts = 0;               // the offline text asked for
    const char* deviceId = nullptr;
};
Manager g_manager;
PrinterStatusHandle const kCheckedHandle = reinterpret_cast<PrinterStatusHandle>(0x5eed);

DWORD WINAPI Status(PrinterStatusHandle) {
    g_manager.calls.push_back("status");
    g_manager.statusTicks.push_back(GetTickCount64());
    return g_manager.status;
}
BOOL WINAPI ExistJob(PrinterStatusHandle) {
    g_manager.calls.push_back("exist");
    return g_manager.job;
}
BOOL WINAPI Cancel(PrinterStatusHandle) {
    g_manager.calls.push_back("cancel");
    return TRUE;
}
BOOL WINAPI Show(PrinterStatusHandle, BOOL show) {
    g_manager.calls.push_back(show ? "show" : "hide");
    return TRUE;
}
BOOL WINAPI CanRetry(PrinterStatusHandle, DWORD code) {
    g_manager.calls.push_back("retry? " + std::to_string(code));
    return g_manager.retryable;
}
BOOL WINAPI CanDisplay(PrinterStatusHandle, DWORD code) {
    g_manager.calls.push_back("display? " + std::to_string(code));
    return g_manager.displayed;
}
LPCWSTR WINAPI Message(PrinterStatusHandle, DWORD code) {
    if (code == kOffline) ++g_manager.offlineTexts;
    return code == kCooling ? u"Cooling down." : code == kOffline ? u"Offline." : u"Cover open.";
}
void WINAPI Place(PrinterStatusHandle, HWND dialog, UINT, UINT, UINT) { MoveWindow(dialog, 10, 10, 300, 100, TRUE); }
BOOL WINAPI Small(PrinterStatusHandle) { return g_manager.small; }
DWORD WINAPI Interval(PrinterStatusHandle) { return g_manager.interval; }
BOOL WINAPI Close(PrinterStatusHandle) { return TRUE; }
const BYTE* WINAPI DeviceId(PrinterStatusHandle) { return reinterpret_cast<const BYTE*>(g_manager.deviceId); }

CPrinterStatusWrapper* NewStandIn() {
    auto* w = new CPrinterStatusWrapper;
    w->m_hStatus = kCheckedHandle;
    w->m_pClosePrinterStatusManager = &Close;
    w->m_pGetPrinterStatus = &Status;
    w->m_pIsExistJob = &ExistJob;
    w->m_pCancelJob = &Cancel;
    w->m_pSetShowMessage = &Show;
    w->m_pGetErrorMessage = &Message;
    w->m_pSetMessagePosition = &Place;
    w->m_pIsShowSmallWindow = &Small;
    w->m_pCanRetryPrinting = &CanRetry;
    w->m_pCanDisplayErrorMsg = &CanDisplay;
    w->m_pGetPollingInterval = &Interval;
    w->m_pGetDeviceId = &DeviceId;
    return w;
}

// The main dialog with the stand-in bound (its own start-up, which binds the real status
// manager from the command line, left out).
class TestMonitor : public CZARNSMDlg {
public:
    TestMonitor() : CZARNSMDlg(nullptr) { m_pWrapper = NewStandIn(); }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        return TRUE;
    }
};

class MonitorCheckTest : public testing::Test {
protected:
    void SetUp() override {
        g_manager = Manager{};
        ASSERT_TRUE(monitor.Create(kMainFields));
    }
    void TearDown() override { monitor.DestroyWindow(); }
    // A message nobody answers is ended (-1) after ten minutes, so that a test that fails
    // does not wait for ever.
    void EndUnansweredAfterTenMinutes(WORD dialog) {
        clock.After(600000, [dialog] {
            if (HWND open = ScriptedUser::FindDialog(dialog)) EndDialog(open, -1);
        });
    }
    platform::VirtualClockScope clock{1000};
    TestMonitor monitor;
};

// ---- one check for each kind of status ----

struct FlowCase {
    const char* name;
    DWORD status;
    BOOL retryable, displayed, small;
    WORD dialog;  // the message shown (0: none)
    int press;    // the user's answer to it
    Calls calls;
};

class CheckFlowTest : public MonitorCheckTest, public testing::WithParamInterface<FlowCase> {};

TEST_P(CheckFlowTest, AsksShowsAndCancelsInOrder) {
    const FlowCase& c = GetParam();
    g_manager.status = c.status;
    g_manager.retryable = c.retryable;
    g_manager.displayed = c.displayed;
    g_manager.small = c.small;
    // A message that no case expects fails the test.
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    bool shown = false;
    if (c.dialog) user.WhenDialogOpens(c.dialog, [&](HWND) { shown = true; }, c.press);
    const uint64_t start = clock.Now();
    EXPECT_TRUE(monitor.CheckStatus(TRUE));
    EXPECT_EQ(g_manager.calls, c.calls);
    EXPECT_EQ(shown, c.dialog != 0);
    // A cancel waits half a second for the cancellation to take effect.
    const bool cancelled = std::find(c.calls.begin(), c.calls.end(), "cancel") != c.calls.end();
    EXPECT_EQ(clock.Now() - start, cancelled ? 500u : 0u);
    EXPECT_EQ(monitor.m_skipCount, cancelled ? 2 : 0);
}

const Calls kAskedRetryable263 = {"status", "show", "retry? 263", "display? 263"};

INSTANTIATE_TEST_SUITE_P(
    Statuses, CheckFlowTest,
    testing::Values(
        FlowCase{"RetryableRetry", kDoorOpen, TRUE, TRUE, FALSE, IDD_RETRY_MESSAGE, IDRETRY,
                 {"status", "show", "retry? 263", "display? 263", "hide", "exist"}},
        FlowCase{"RetryableCancel", kDoorOpen, TRUE, TRUE, FALSE, IDD_RETRY_MESSAGE, IDCANCEL,
                 {"status", "show", "retry? 263", "display? 263", "hide", "cancel", "exist"}},
        FlowCase{"RetryableSmallCancel", kDoorOpen, TRUE, TRUE, TRUE, IDD_RETRY_MESSAGE_SMALL, IDCANCEL,
                 {"status", "show", "retry? 263", "display? 263", "hide", "cancel", "exist"}},
        FlowCase{"RetryableFilteredLeavesTheJob", kDoorOpen, TRUE, FALSE, FALSE, 0, 0,
                 {"status", "show", "retry? 263", "display? 263", "hide", "exist"}},
        FlowCase{"NotRetryableShownThenCancelled", kMotorError, FALSE, TRUE, FALSE, IDD_CANCEL_MESSAGE, IDOK,
                 {"status", "show", "retry? 259", "display? 259", "hide", "cancel", "exist"}},
        FlowCase{"NotRetryableSmallShownThenCancelled", kMotorError, FALSE, TRUE, TRUE, IDD_CANCEL_MESSAGE_SMALL,
                 IDOK, {"status", "show", "retry? 259", "display? 259", "hide", "cancel", "exist"}},
        FlowCase{"NotRetryableFilteredCancelledWithoutMessage", kMotorError, FALSE, FALSE, FALSE, 0, 0,
                 {"status", "show", "retry? 259", "display? 259", "hide", "cancel", "exist"}},
        FlowCase{"JustBelowTheErrors", 255, FALSE, TRUE, FALSE, 0, 0, {"status", "exist"}},
        FlowCase{"TheFirstError", kOffline, FALSE, FALSE, FALSE, 0, 0,
                 {"status", "show", "retry? 256", "display? 256", "hide", "cancel", "exist"}}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// After a cancel the next two checks read the status and look for the job, but leave the
// error alone; the third handles it again.
TEST_F(MonitorCheckTest, TwoChecksAfterACancelLeaveErrorsAlone) {
    g_manager.status = kMotorError;
    g_manager.retryable = FALSE;
    g_manager.displayed = FALSE;
    const Calls handled = {"status", "show", "retry? 259", "display? 259", "hide", "cancel", "exist"};
    const Calls skipped = {"status", "exist"};
    const Calls expected[] = {handled, skipped, skipped, handled};
    for (const auto& calls : expected) {
        g_manager.calls.clear();
        EXPECT_TRUE(monitor.CheckStatus(TRUE));
        EXPECT_EQ(g_manager.calls, calls);
    }
}

// A job gone during a skipped check still ends the watch.
TEST_F(MonitorCheckTest, AJobGoneWhileErrorsAreSkippedEndsTheWatch) {
    g_manager.status = kMotorError;
    g_manager.retryable = FALSE;
    g_manager.displayed = FALSE;
    EXPECT_TRUE(monitor.CheckStatus(TRUE));
    g_manager.job = FALSE;
    g_manager.calls.clear();
    EXPECT_FALSE(monitor.CheckStatus(TRUE));
    EXPECT_EQ(g_manager.calls, (Calls{"status", "exist"}));
    // Without looking for the job (the debug view's Get Status) the check goes on.
    g_manager.calls.clear();
    EXPECT_TRUE(monitor.CheckStatus(FALSE));
    EXPECT_EQ(g_manager.calls, (Calls{"status"}));
}

// ---- the debug view's fields ----

std::string FieldText(HWND dialog, int id) {
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return platform::ToUtf8(platform::WideView(text));
}

// The device id's fields one to a line: every ";" becomes a line break.
TEST_F(MonitorCheckTest, DeviceIdFieldsOneToALine) {
    struct Case {
        const char* name;
        const char* id;
        const char* shown;
    } cases[] = {
        {"no separator: one line", "MFG:Qelo", "MFG:Qelo"},
        {"two fields each ended: three lines, the last empty", "MFG:Qelo;MDL:RT-310;", "MFG:Qelo\r\nMDL:RT-310\r\n"},
        {"separators only", ";;", "\r\n\r\n"},
        {"no device id", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetDlgItemTextW(monitor.m_hWnd, IDC_DEVICE_ID, u"stale");
        g_manager.deviceId = c.id;
        monitor.OnGetDeviceId();
        EXPECT_EQ(FieldText(monitor.m_hWnd, IDC_DEVICE_ID), c.shown);
    }
}

// Only a debug value of exactly 1 writes the status read into the status field.
TEST_F(MonitorCheckTest, OnlyDebugValueOneShowsTheStatus) {
    struct Case {
        DWORD debug;
        const char* shown;
    } cases[] = {{0, ""}, {1, "266"}, {2, ""}};
    g_manager.status = 266;
    g_manager.displayed = FALSE;  // no message
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug);
        SetDlgItemTextW(monitor.m_hWnd, IDC_STATUS_CODE, u"");
        monitor.m_debug = c.debug;
        monitor.CheckStatus(FALSE);
        EXPECT_EQ(FieldText(monitor.m_hWnd, IDC_STATUS_CODE), c.shown);
    }
}

// ---- the polling period ----

struct PeriodCase {
    const char* name;
    DWORD interval;
    uint64_t period;
};

class PollingPeriodTest : public MonitorCheckTest, public testing::WithParamInterface<PeriodCase> {};

// The status is read every half polling interval (the halving drops a remainder), measured
// on the platform clock.
TEST_P(PollingPeriodTest, IsHalfThePollingInterval) {
    g_manager.interval = GetParam().interval;
    const uint64_t period = GetParam().period;
    const uint64_t start = clock.Now();
    HWND dialog = monitor.m_hWnd;
    clock.At(start + 5 * period + period / 2, [dialog] { PostMessageW(dialog, WM_APP, 0, 0); });
    monitor.OnStartPolling();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
        if (msg.message == WM_APP) break;
    }
    std::vector<uint64_t> expected;
    for (uint64_t i = 0; i <= 5; ++i) expected.push_back(start + i * period);
    EXPECT_EQ(g_manager.statusTicks, expected);
}

INSTANTIATE_TEST_SUITE_P(Intervals, PollingPeriodTest,
                         testing::Values(PeriodCase{"Default", 1000, 500}, PeriodCase{"OddDropsTheHalf", 1001, 500},
                                         PeriodCase{"Long", 2400, 1200}),
                         [](const testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

// ---- a retry message that closes itself ----

struct ChangeCase {
    const char* name;
    BOOL small;
    uint64_t changeAt;  // ms after the message opened
    DWORD newStatus;
    uint64_t closedAt;  // the first five-second re-check after the change
};

class StatusChangeTest : public MonitorCheckTest, public testing::WithParamInterface<ChangeCase> {};

// A different error replacing the shown one, or the error clearing, closes the retry message
// at the next re-check as a retry: the job is left alone.
TEST_P(StatusChangeTest, ClosesTheRetryMessageAsARetry) {
    const ChangeCase& c = GetParam();
    g_manager.status = kDoorOpen;
    g_manager.small = c.small;
    const uint64_t start = clock.Now();
    EndUnansweredAfterTenMinutes(c.small ? IDD_RETRY_MESSAGE_SMALL : IDD_RETRY_MESSAGE);
    clock.At(start + c.changeAt, [&] { g_manager.status = c.newStatus; });
    EXPECT_TRUE(monitor.CheckStatus(TRUE));
    EXPECT_EQ(clock.Now() - start, c.closedAt);
    // Every five seconds the status is read (and, while it stands, whether the job does).
    Calls expected = {"status", "show", "retry? 263", "display? 263"};
    for (uint64_t at = 5000; at < c.closedAt; at += 5000) expected.insert(expected.end(), {"status", "exist"});
    expected.insert(expected.end(), {"status", "hide", "exist"});
    EXPECT_EQ(g_manager.calls, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StatusChangeTest,
    testing::Values(ChangeCase{"AnotherErrorLarge", FALSE, 3000, kJam, 5000},
                    ChangeCase{"AnotherErrorSmall", TRUE, 3000, kJam, 5000},
                    ChangeCase{"ClearedAfterTwoRechecks", FALSE, 12000, 0, 15000},
                    ChangeCase{"ChangedRightAtARecheck", TRUE, 10000, kOffline, 10000}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// ---- cooling shown as offline after five minutes ----

struct CoolingCase {
    const char* name;
    uint64_t startTick;  // the platform clock when the message opens
    bool small;
    DWORD status;
    bool becomesOffline;
};

class CoolingTest : public testing::TestWithParam<CoolingCase> {};

std::string MessageText(WORD dialog) {
    WCHAR text[64] = {};
    GetDlgItemTextW(ScriptedUser::FindDialog(dialog), IDC_MESSAGE_TEXT, text, 64);
    return platform::ToUtf8(platform::WideView(text));
}

// The small retry message of a cooling printer shows the offline text once more than five
// minutes have passed, whatever the tick count was at its start: 0, or one the 32-bit count
// wraps after. The large form and other errors keep their text.
TEST_P(CoolingTest, TurnsOfflineOnceAfterFiveMinutes) {
    const CoolingCase& c = GetParam();
    g_manager = Manager{};
    g_manager.status = c.status;
    platform::VirtualClockScope clock(c.startTick);
    const WORD dialog = c.small ? IDD_RETRY_MESSAGE_SMALL : IDD_RETRY_MESSAGE;
    // Nobody answers; should the message not close itself, it is ended after ten minutes.
    clock.At(c.startTick + 600000, [dialog] {
        if (HWND open = ScriptedUser::FindDialog(dialog)) EndDialog(open, -1);
    });
    const std::string own = c.status == kCooling ? "Cooling down." : "Cover open.";
    std::vector<std::string> seen;
    for (uint64_t at : {299000u, 302000u, 306000u, 399000u})
        clock.At(c.startTick + at, [&] { seen.push_back(MessageText(dialog)); });
    clock.At(c.startTick + 400000, [] { g_manager.status = 0; });
    std::unique_ptr<CPrinterStatusWrapper> wrapper(NewStandIn());
    INT_PTR result = 0;
    if (c.small) {
        CRetryMessageSDlg message;
        message.Setup(c.status, wrapper.get(), u"RT-310 Series");
        result = message.DoModal();
    } else {
        CRetryMessageDlg message;
        message.Setup(c.status, wrapper.get(), u"RT-310 Series");
        result = message.DoModal();
    }
    EXPECT_EQ(result, IDRETRY);
    const std::string later = c.becomesOffline ? "Offline." : own;
    // Exactly 300 s is not more than five minutes: the switch comes with the re-check at 305 s.
    EXPECT_EQ(seen, (std::vector<std::string>{own, own, later, later}));
    EXPECT_EQ(g_manager.offlineTexts, c.becomesOffline ? 1 : 0);
}

constexpr uint64_t kWrap = uint64_t{1} << 32;

INSTANTIATE_TEST_SUITE_P(
    Starts, CoolingTest,
    testing::Values(CoolingCase{"Ordinary", 1000000, true, kCooling, true},
                    CoolingCase{"StartTickZero", kWrap, true, kCooling, true},
                    CoolingCase{"WrapsWithinTheFiveMinutes", kWrap - 100000, true, kCooling, true},
                    CoolingCase{"WrapsRightAfterTheStart", kWrap - 1, true, kCooling, true},
                    CoolingCase{"WrapsJustBeforeTheSwitch", kWrap - 301000, true, kCooling, true},
                    CoolingCase{"LargeFormKeepsItsText", 1000000, false, kCooling, false},
                    CoolingCase{"OtherErrorsKeepTheirText", 1000000, true, kDoorOpen, false}),
    [](const testing::TestParamInfo<CoolingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace monitor_test
