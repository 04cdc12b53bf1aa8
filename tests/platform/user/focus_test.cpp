// Focus: SetFocus's messages and answers, and focus leaving hidden, disabled and destroyed
// windows.
#include <gtest/gtest.h>

#include "message_log.h"

using user_test::MessageLog;
using Sequence = std::vector<std::string>;

namespace {

// SetFocus returns the window that had focus. In WM_SETFOCUS, w names the window losing focus, and
// in WM_KILLFOCUS the window gaining it.
TEST(Focus, SetFocusKillsTheOldThenSetsTheNew) {
    MessageLog log;
    HWND parent = log.Create("parent", nullptr, WS_VISIBLE);
    HWND a = log.Create("a", parent, WS_VISIBLE, 1);
    HWND b = log.Create("b", parent, WS_VISIBLE, 2);
    SetFocus(nullptr);
    // Watching is set after the focus is cleared and the log is cleared after that, so creation
    // messages and earlier focus changes are left out.
    log.Watch({WM_SETFOCUS, WM_KILLFOCUS});
    log.Clear();
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(SetFocus(b), b);  // no messages when nothing changes
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetActiveWindow(), parent);
    EXPECT_EQ(SetFocus(nullptr), b);
    const Sequence expected = {"a WM_SETFOCUS w=0", "a WM_KILLFOCUS w=b", "b WM_SETFOCUS w=a", "b WM_KILLFOCUS w=0"};
    EXPECT_EQ(log.Entries(), expected);
    DestroyWindow(parent);
}

TEST(Focus, LeavesAWindowThatIsHiddenDisabledOrDestroyed) {
    // Captureless lambdas convert to this plain function pointer.
    struct Case {
        const char* name;
        void (*act)(HWND);
    };
    const Case cases[] = {
        {"hidden", [](HWND h) { ShowWindow(h, SW_HIDE); }},
        {"disabled", [](HWND h) { EnableWindow(h, FALSE); }},
        {"destroyed", [](HWND h) { DestroyWindow(h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh log and fresh windows, so no case sees an earlier case's focus.
        MessageLog log;
        HWND parent = log.Create("parent", nullptr, WS_VISIBLE);
        HWND a = log.Create("a", parent, WS_VISIBLE, 1);
        SetFocus(a);
        log.Watch({WM_KILLFOCUS});
        log.Clear();
        c.act(a);
        // Each action takes focus away with a kill message that names no new window.
        EXPECT_EQ(log.Entries(), Sequence{"a WM_KILLFOCUS w=0"});
        EXPECT_EQ(GetFocus(), nullptr);
        DestroyWindow(parent);
    }
}

}  // namespace
