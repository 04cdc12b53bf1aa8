// Windows: creation and destruction order, window longs and subclassing, parent and owner,
// text and bad handles.
#include <gtest/gtest.h>

#include <functional>

#include "message_log.h"
#include "platform/user_hooks.h"
#include "last_error_sentinel.h"

using user_test::MessageLog;
using Sequence = std::vector<std::string>;

namespace {

// A handle value that no window here was created with. It is used alongside null and a destroyed
// handle.
const HWND kStale = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x70001234));

TEST(WindowOrder, CreatingAChildSendsTheDocumentedSequence) {
    MessageLog log;
    HWND parent = log.Create("parent");
    log.Clear();
    // A visible child with id 7. WM_PARENTNOTIFY comes after the child's WM_MOVE and before
    // WM_SHOWWINDOW.
    HWND child = log.Create("child", parent, WS_VISIBLE, 7);
    ASSERT_NE(child, nullptr);
    const Sequence expected = {
        "child WM_NCCREATE", "child WM_NCCALCSIZE", "child WM_CREATE", "child WM_SIZE 100,50",
        "child WM_MOVE 0,0", "parent WM_PARENTNOTIFY WM_CREATE from=child", "child WM_SHOWWINDOW w=1",
    };
    log.Name(child, "child");
    EXPECT_EQ(log.Entries(), expected);
    DestroyWindow(parent);
}

TEST(WindowOrder, DestroyingAParentSendsDestroyDownAndNcDestroyUp) {
    MessageLog log;
    HWND parent = log.Create("parent");
    HWND a = log.Create("a", parent, 0, 1);
    HWND b = log.Create("b", parent, 0, 2);
    HWND grand = log.Create("grand", a, 0, 3);
    log.Watch({WM_DESTROY, WM_NCDESTROY, WM_PARENTNOTIFY});
    log.Clear();
    ASSERT_TRUE(DestroyWindow(parent));
    // WM_DESTROY goes top-down, depth-first in creation order; WM_NCDESTROY goes bottom-up with
    // the parent last. No WM_PARENTNOTIFY appears, because the children go with their parent.
    const Sequence expected = {
        "parent WM_DESTROY", "a WM_DESTROY",    "grand WM_DESTROY", "b WM_DESTROY",
        "grand WM_NCDESTROY", "a WM_NCDESTROY", "b WM_NCDESTROY",   "parent WM_NCDESTROY",
    };
    EXPECT_EQ(log.Entries(), expected);
    for (HWND h : {parent, a, b, grand}) EXPECT_FALSE(IsWindow(h));
}

TEST(WindowOrder, DestroyingAChildNotifiesItsParent) {
    MessageLog log;
    HWND parent = log.Create("parent");
    HWND child = log.Create("child", parent, 0, 9);
    log.Watch({WM_DESTROY, WM_NCDESTROY, WM_PARENTNOTIFY});
    log.Clear();
    DestroyWindow(child);
    // When a child is destroyed on its own, the parent is notified before the child gets
    // WM_DESTROY.
    const Sequence expected = {"parent WM_PARENTNOTIFY WM_DESTROY from=child", "child WM_DESTROY",
                               "child WM_NCDESTROY"};
    EXPECT_EQ(log.Entries(), expected);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
    DestroyWindow(parent);
}

TEST(WindowOrder, OwnedWindowsGoBeforeTheirOwner) {
    MessageLog log;
    HWND owner = log.Create("owner");
    // Created directly with an owner and WS_POPUP, so it is an owned popup, not a child.
    HWND owned = CreateWindowExW(0, MessageLog::ClassName(), u"", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr,
                                 nullptr);
    log.Name(owned, "owned");
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_EQ(GetParent(owned), owner);  // a popup's parent is its owner
    log.Watch({WM_DESTROY, WM_NCDESTROY});
    log.Clear();
    DestroyWindow(owner);
    // The owned popup is fully destroyed, through WM_NCDESTROY, before its owner gets WM_DESTROY.
    const Sequence expected = {"owned WM_DESTROY", "owned WM_NCDESTROY", "owner WM_DESTROY", "owner WM_NCDESTROY"};
    EXPECT_EQ(log.Entries(), expected);
}

TEST(WindowOrder, CreateRefusedByNcCreateOrCreateGivesNull) {
    struct Case {
        const char* name;
        UINT message;
        LRESULT answer;
        Sequence expected;
    };
    // "?" marks a window the log has no name for. A FALSE from WM_NCCREATE is followed only by
    // WM_NCDESTROY; -1 from WM_CREATE is followed by WM_DESTROY and WM_NCDESTROY.
    const Case cases[] = {
        {"NcCreateFalse", WM_NCCREATE, FALSE, {"? WM_NCCREATE", "? WM_NCDESTROY"}},
        {"CreateMinusOne",
         WM_CREATE,
         -1,
         {"? WM_NCCREATE", "? WM_NCCALCSIZE", "? WM_CREATE", "? WM_DESTROY", "? WM_NCDESTROY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        // Statics let the lambda with no capture, which converts to a WNDPROC, read which message
        // to refuse and how to answer in each case.
        static UINT refused;
        static LRESULT answer;
        refused = c.message;
        answer = c.answer;
        WNDPROC proc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            MessageLog::current->Write(hwnd, message, wParam, lParam);
            if (message == refused) return answer;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        };
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = u"Refusing";
        RegisterClassExW(&wc);
        size_t before = platform::user::testing::LiveWindows();
        EXPECT_EQ(CreateWindowExW(0, u"Refusing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(log.Entries(), c.expected);
        EXPECT_EQ(platform::user::testing::LiveWindows(), before);
        // The class is unregistered at the end of each case so that the next case can register it
        // again.
        UnregisterClassW(u"Refusing", nullptr);
    }
}

TEST(BadHandles, EveryCallAnswersFalseAndSetsInvalidWindowHandle) {
    MessageLog log;
    HWND gone = log.Create("gone");
    DestroyWindow(gone);
    RECT rect{};
    struct Case {
        const char* name;
        std::function<LONG_PTR(HWND)> call;
    };
    // Every result is cast to LONG_PTR so that one comparison with 0 covers BOOL, handle and
    // integer results.
    const Case cases[] = {
        {"DestroyWindow", [](HWND h) { return static_cast<LONG_PTR>(DestroyWindow(h)); }},
        {"ShowWindow", [](HWND h) { return static_cast<LONG_PTR>(ShowWindow(h, SW_SHOW)); }},
        {"EnableWindow", [](HWND h) { return static_cast<LONG_PTR>(EnableWindow(h, FALSE)); }},
        {"SendMessageW", [](HWND h) { return static_cast<LONG_PTR>(SendMessageW(h, WM_USER, 1, 2)); }},
        {"PostMessageW", [](HWND h) { return static_cast<LONG_PTR>(PostMessageW(h, WM_USER, 1, 2)); }},
        {"GetWindowLongPtrW", [](HWND h) { return GetWindowLongPtrW(h, GWLP_USERDATA); }},
        {"SetWindowLongPtrW", [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 5); }},
        {"GetParent", [](HWND h) { return reinterpret_cast<LONG_PTR>(GetParent(h)); }},
        {"GetWindow", [](HWND h) { return reinterpret_cast<LONG_PTR>(GetWindow(h, GW_OWNER)); }},
        {"GetDlgItem", [](HWND h) { return reinterpret_cast<LONG_PTR>(GetDlgItem(h, 1)); }},
        {"GetDlgCtrlID", [](HWND h) { return static_cast<LONG_PTR>(GetDlgCtrlID(h)); }},
        {"SetWindowTextW", [](HWND h) { return static_cast<LONG_PTR>(SetWindowTextW(h, u"x")); }},
        {"GetWindowRect", [&](HWND h) { return static_cast<LONG_PTR>(GetWindowRect(h, &rect)); }},
        {"MoveWindow", [](HWND h) { return static_cast<LONG_PTR>(MoveWindow(h, 1, 1, 5, 5, TRUE)); }},
        {"SetFocus", [](HWND h) { return reinterpret_cast<LONG_PTR>(SetFocus(h)); }},
        {"GetDC", [](HWND h) { return reinterpret_cast<LONG_PTR>(GetDC(h)); }},
        {"InvalidateRect", [](HWND h) { return static_cast<LONG_PTR>(InvalidateRect(h, nullptr, TRUE)); }},
        {"UpdateWindow", [](HWND h) { return static_cast<LONG_PTR>(UpdateWindow(h)); }},
        {"SetTimer", [](HWND h) { return static_cast<LONG_PTR>(SetTimer(h, 1, 100, nullptr)); }},
    };
    // Each call is tried with null, a destroyed handle and a never-issued handle; the skips below
    // are calls for which null has another meaning.
    for (HWND bad : {static_cast<HWND>(nullptr), gone, kStale}) {
        for (const auto& c : cases) {
            if (!bad && std::string(c.name) == "SetFocus") continue;  // SetFocus(NULL) is allowed
            if (!bad && std::string(c.name) == "PostMessageW") continue;  // a thread message
            if (!bad && std::string(c.name) == "InvalidateRect") continue;  // every window
            if (!bad && std::string(c.name) == "SetTimer") continue;  // a thread timer
            SCOPED_TRACE(std::string(c.name) + (bad ? " stale" : " null"));
            // The sentinel is reset before each call, so the check shows that the call itself set
            // the error.
            SetLastError(kSentinel);
            EXPECT_EQ(c.call(bad), 0);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        }
    }
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(gone));
}

TEST(BadHandles, AStaleHandleNeverReachesTheWindowInItsSlot) {
    MessageLog log;
    HWND first = log.Create("first");
    DestroyWindow(first);
    HWND second = log.Create("second");
    // A window created after another is destroyed gets a different handle, so the old handle
    // cannot reach the new window; the message sent to it is not logged.
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    log.Clear();
    EXPECT_EQ(SendMessageW(first, WM_USER, 0, 0), 0);
    EXPECT_TRUE(log.Entries().empty());
    DestroyWindow(second);
}

TEST(BadHandles, AProcedureThatDestroysItsOwnWindowInsideAMessage) {
    MessageLog log;
    HWND hwnd = log.Create("self");
    log.actions[WM_USER] = [](HWND h, WPARAM, LPARAM) { DestroyWindow(h); };
    log.Watch({WM_USER, WM_DESTROY, WM_NCDESTROY});
    log.Clear();
    // A procedure that destroys its own window mid-message still returns normally; the destroy
    // messages are logged after the WM_USER entry.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
    const Sequence expected = {"self WM_USER w=0", "self WM_DESTROY", "self WM_NCDESTROY"};
    EXPECT_EQ(log.Entries(), expected);
    EXPECT_FALSE(IsWindow(hwnd));
    // Posted to a window that is gone: dispatched to nobody.
    MSG msg{hwnd, WM_USER, 0, 0, 0, {0, 0}};
    SetLastError(kSentinel);
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Answers WM_USER with 42 and forwards everything else to the procedure saved in GWLP_USERDATA, so
// that value has to be stored before any other message arrives.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) return 42;
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

TEST(WindowLongs, SubclassingThroughWndProcAndUserData) {
    MessageLog log;
    HWND hwnd = log.Create("w");
    SetLastError(kSentinel);
    // The return value is the previous procedure, LogProc, and a successful change leaves the last
    // error alone.
    LONG_PTR previous = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    EXPECT_EQ(previous, reinterpret_cast<LONG_PTR>(user_test::LogProc));
    EXPECT_EQ(GetLastError(), kSentinel);
    // User data starts at 0, so storing the old procedure returns 0.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, previous), 0);
    EXPECT_EQ(GetLastError(), kSentinel);  // a previous value of 0 leaves the last error alone
    log.Clear();
    // WM_USER stops in the subclass and never reaches the log; WM_USER + 1 is forwarded and
    // logged.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 42);
    EXPECT_TRUE(log.Entries().empty());
    SendMessageW(hwnd, WM_USER + 1, 3, 0);
    EXPECT_EQ(log.Entries(), Sequence{"w WM_USER+1 w=3"});
    DestroyWindow(hwnd);
}

TEST(WindowLongs, IndexesAndExtraBytes) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = DefWindowProcW;
    // Two LONG_PTR slots of extra bytes, so the valid offsets are 0 and sizeof(LONG_PTR). With
    // 8-byte values, offset 9 would read past byte 16, and offset 16 lies past the end.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = u"Extra";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, u"Extra", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, sizeof(LONG_PTR), 77), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, sizeof(LONG_PTR)), 77);
    for (INT bad : {static_cast<INT>(2 * sizeof(LONG_PTR)), static_cast<INT>(sizeof(LONG_PTR) + 1), -100}) {
        SetLastError(kSentinel);
        EXPECT_EQ(GetWindowLongPtrW(hwnd, bad), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    }
    SetLastError(kSentinel);
    // Registering twice fails, unregistering fails while a window of the class exists,
    // unregistering succeeds once it is destroyed, and creating a window of the unregistered class
    // fails.
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    SetLastError(kSentinel);
    EXPECT_FALSE(UnregisterClassW(u"Extra", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassW(u"Extra", nullptr));
    SetLastError(kSentinel);
    EXPECT_EQ(CreateWindowExW(0, u"Extra", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(WindowText, SetAndGetGoThroughMessages) {
    MessageLog log;
    HWND hwnd = log.Create("w");
    log.Watch({WM_SETTEXT, WM_GETTEXT});
    log.Clear();
    EXPECT_TRUE(SetWindowTextW(hwnd, u"Hello"));
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    // A 4-character buffer holds 3 characters plus the terminator, so the call gets "Hel" and
    // returns 3, while the full length stays 5.
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"Hel");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 5);
    // Only WM_SETTEXT and WM_GETTEXT are watched, so the length query adds no entry.
    EXPECT_EQ(log.Entries(), (Sequence{"w WM_SETTEXT", "w WM_GETTEXT"}));
    DestroyWindow(hwnd);
}

TEST(WindowTree, ChildrenInCreationOrderAndDialogIds) {
    MessageLog log;
    HWND parent = log.Create("parent");
    HWND a = log.Create("a", parent, 0, 10);
    HWND b = log.Create("b", parent, 0, 20);
    // Children are linked in creation order: a first, then b, with nothing after b.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetParent(a), parent);
    EXPECT_EQ(GetWindow(a, GW_OWNER), nullptr);
    EXPECT_EQ(GetDlgItem(parent, 20), b);
    EXPECT_EQ(GetDlgCtrlID(b), 20);
    SetLastError(kSentinel);
    EXPECT_EQ(GetDlgItem(parent, 30), nullptr);
    EXPECT_EQ(GetLastError(), 1421u);  // ERROR_CONTROL_ID_NOT_FOUND
    EXPECT_TRUE(IsChild(parent, a));
    EXPECT_FALSE(IsChild(a, parent));
    DestroyWindow(parent);
}

TEST(WindowGeometry, MoveSendsPositionMessagesAndRectsFollow) {
    MessageLog log;
    HWND parent = log.Create("parent");
    // Places the parent at (100,200). The child's rectangle below is that origin plus (10,20),
    // size 30 by 40, so it runs from (110,220) to (140,260).
    MoveWindow(parent, 100, 200, 300, 150, TRUE);
    HWND child = log.Create("child", parent, WS_VISIBLE, 1);
    log.Watch({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
    log.Clear();
    EXPECT_TRUE(MoveWindow(child, 10, 20, 30, 40, TRUE));
    // A move sends WM_WINDOWPOSCHANGING, then WM_WINDOWPOSCHANGED, then WM_MOVE and WM_SIZE with
    // the new client position and size.
    const Sequence expected = {"child WM_WINDOWPOSCHANGING", "child WM_WINDOWPOSCHANGED", "child WM_MOVE 10,20",
                               "child WM_SIZE 30,40"};
    EXPECT_EQ(log.Entries(), expected);
    RECT rect{};
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.left, 110);
    EXPECT_EQ(rect.top, 220);
    EXPECT_EQ(rect.right, 140);
    EXPECT_EQ(rect.bottom, 260);
    GetClientRect(child, &rect);
    EXPECT_EQ(rect.right, 30);
    EXPECT_EQ(rect.bottom, 40);
    POINT point{0, 0};
    MapWindowPoints(child, parent, &point, 1);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 20);
    DestroyWindow(parent);
}

TEST(WindowState, ShowAndEnableAnswerThePreviousStateAndNotifyOnChangeOnly) {
    MessageLog log;
    HWND hwnd = log.Create("w");
    log.Watch({WM_SHOWWINDOW, WM_ENABLE});
    log.Clear();
    // ShowWindow returns the previous visibility, and EnableWindow returns TRUE when the window
    // was already disabled. Repeating a state sends no message, so only three entries are logged.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));
    EXPECT_TRUE(EnableWindow(hwnd, FALSE));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    const Sequence expected = {"w WM_SHOWWINDOW w=1", "w WM_ENABLE w=0", "w WM_ENABLE w=1"};
    EXPECT_EQ(log.Entries(), expected);
    DestroyWindow(hwnd);
}

}  // namespace
