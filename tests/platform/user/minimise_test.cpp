// Minimising and restoring a window: its state (IsIconic, WS_MINIMIZE) and the painting each
// change asks for.
#include <gtest/gtest.h>

#include "message_log.h"

using user_test::MessageLog;
using Sequence = std::vector<std::string>;

namespace {

// Dispatches everything queued, so that painting caused by a change reaches LogProc before the log
// is read.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(Minimise, ShowWindowMinimisesAndRestoresAndEachChangeRepaints) {
    MessageLog log;
    HWND w = log.Create("w", nullptr, WS_OVERLAPPEDWINDOW);
    ShowWindow(w, SW_SHOW);
    Pump();
    // Only WM_PAINT is recorded, so each step's entries show whether that change asked for a
    // repaint.
    log.Watch({WM_PAINT});
    struct Step {
        const char* name;
        INT command;
        BOOL iconic;
        Sequence painted;
    } steps[] = {
        {"minimise", SW_MINIMIZE, TRUE, {"w WM_PAINT"}},
        {"shown again: still minimised, nothing to paint", SW_SHOW, TRUE, {}},
        {"restore", SW_RESTORE, FALSE, {"w WM_PAINT"}},
        {"shown minimised", SW_SHOWMINIMIZED, TRUE, {"w WM_PAINT"}},
        {"shown normal", SW_SHOWNORMAL, FALSE, {"w WM_PAINT"}},
        {"minimised without activation", SW_SHOWMINNOACTIVE, TRUE, {"w WM_PAINT"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        log.Clear();
        ShowWindow(w, s.command);
        Pump();
        EXPECT_EQ(IsIconic(w), s.iconic);
        EXPECT_EQ((GetWindowLongW(w, GWL_STYLE) & WS_MINIMIZE) != 0, s.iconic == TRUE);
        EXPECT_EQ(log.Entries(), s.painted);
        // Each of these commands leaves the window visible, minimised or not.
        EXPECT_TRUE(IsWindowVisible(w));
    }
    // Hidden while minimised, and shown normal again: visible and restored.
    ShowWindow(w, SW_HIDE);
    // Hiding does not restore: the window stays minimised while it is hidden.
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(IsWindowVisible(w));
    DestroyWindow(w);
    // The handle no longer names a window, so IsIconic answers false.
    EXPECT_FALSE(IsIconic(w));  // no window
}

}  // namespace
