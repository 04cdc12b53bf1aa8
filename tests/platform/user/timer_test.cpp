// Timers on the virtual clock: made when the queue is otherwise empty, coalesced, replaced,
// killed and dropped with their window.
#include <gtest/gtest.h>

#include "message_log.h"
#include "platform/clock.h"

using user_test::MessageLog;
using Sequence = std::vector<std::string>;

namespace {

// Pumps until WM_USER+2 arrives (posted by a clock actor at the end of the scenario).
void PumpUntilStop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
        if (msg.message == WM_USER + 2) break;
    }
}

TEST(Timer, FiresOnTheVirtualClockAfterPostedMessages) {
    platform::VirtualClockScope clock;
    MessageLog log;
    HWND w = log.Create("w");
    ASSERT_EQ(SetTimer(w, 7, 500, nullptr), 7u);
    log.Watch({WM_TIMER, WM_USER, WM_USER + 2});
    log.Clear();
    clock.After(1200, [w] { PostMessageW(w, WM_USER + 2, 0, 0); });
    PostMessageW(w, WM_USER, 1, 0);
    PumpUntilStop();
    const Sequence expected = {"w WM_USER w=1", "w WM_TIMER w=7", "w WM_TIMER w=7", "w WM_USER+2 w=0"};
    EXPECT_EQ(log.Entries(), expected);
    EXPECT_EQ(clock.Now(), 1200u);
    DestroyWindow(w);
}

TEST(Timer, MissedPeriodsMakeOneMessageAndSettingAgainReplaces) {
    platform::VirtualClockScope clock;
    MessageLog log;
    HWND w = log.Create("w");
    SetTimer(w, 1, 100, nullptr);
    clock.Advance(1000);  // ten periods pass without a look at the queue
    MSG msg;
    int timers = 0;
    while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ++timers;
    EXPECT_EQ(timers, 1);
    SetTimer(w, 1, 300, nullptr);  // replaces: the next one comes 300 ms from now
    clock.Advance(299);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    clock.Advance(1);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KillTimer(w, 1));
    EXPECT_NE(GetLastError(), 0xDEADBEEFu) << "a failure tells why";
    DestroyWindow(w);
}

// A period below USER_TIMER_MINIMUM (10 ms) is raised to it, one above USER_TIMER_MAXIMUM
// (0x7FFFFFFF ms) lowered to it; the first WM_TIMER comes one period after SetTimer.
TEST(Timer, PeriodsAreHeldBetweenTheDocumentedLimits) {
    struct Case {
        UINT asked;
        uint64_t period;
    };
    const Case cases[] = {{0, 10},          {9, 10},          {10, 10},         {11, 11},
                          {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000000u, 0x7FFFFFFF}, {0xFFFFFFFFu, 0x7FFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        platform::VirtualClockScope clock;
        MessageLog log;
        HWND w = log.Create("w");
        ASSERT_EQ(SetTimer(w, 4, c.asked, nullptr), 4u);
        MSG msg;
        clock.Advance(c.period - 1);
        EXPECT_FALSE(PeekMessageW(&msg, w, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "too early";
        clock.Advance(1);
        EXPECT_TRUE(PeekMessageW(&msg, w, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "one period on";
        DestroyWindow(w);
    }
}

TEST(Timer, DroppedWhenTheWindowIsDestroyed) {
    platform::VirtualClockScope clock;
    MessageLog log;
    HWND w = log.Create("w");
    SetTimer(w, 3, 50, nullptr);
    DestroyWindow(w);
    clock.Advance(500);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

int g_ticks;

TEST(Timer, ThreadTimerWithAProcedureRunsItThroughDispatch) {
    platform::VirtualClockScope clock;
    g_ticks = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 100, [](HWND, UINT message, UINT_PTR, DWORD) {
        EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
        ++g_ticks;
    });
    ASSERT_NE(id, 0u);
    clock.Advance(100);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, id);
    DispatchMessageW(&msg);
    EXPECT_EQ(g_ticks, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

}  // namespace
