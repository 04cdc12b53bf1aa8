// The message queue: SendMessage re-entrancy, posting order, filters, WM_QUIT, translation.
#include <gtest/gtest.h>

#include "message_log.h"

using user_test::MessageLog;
using Sequence = std::vector<std::string>;

namespace {

// Globals, because the actions are captureless lambdas that cannot hold the handles.
HWND g_a, g_b;

TEST(SendMessage, IsSynchronousAndReentrant) {
    MessageLog log;
    g_a = log.Create("a");
    g_b = log.Create("b");
    log.Clear();
    // a's WM_USER sends to b, and b's WM_USER+1 sends back to a. Each SendMessageW returns only
    // after the nested call has finished and been answered.
    log.actions[WM_USER] = [](HWND, WPARAM, LPARAM) {
        EXPECT_EQ(SendMessageW(g_b, WM_USER + 1, 1, 0), 11);
    };
    log.actions[WM_USER + 1] = [](HWND, WPARAM, LPARAM) {
        EXPECT_EQ(SendMessageW(g_a, WM_USER + 2, 2, 0), 22);
    };
    log.answers[{g_a, WM_USER}] = 10;
    log.answers[{g_b, WM_USER + 1}] = 11;
    log.answers[{g_a, WM_USER + 2}] = 22;
    // Set last, so creation messages are not recorded.
    log.Watch({WM_USER, WM_USER + 1, WM_USER + 2});
    EXPECT_EQ(SendMessageW(g_a, WM_USER, 0, 0), 10);
    const Sequence expected = {"a WM_USER w=0", "b WM_USER+1 w=1", "a WM_USER+2 w=2"};
    EXPECT_EQ(log.Entries(), expected);
    DestroyWindow(g_a);
    DestroyWindow(g_b);
}

TEST(PostMessage, RetrievedInPostingOrderThenQuit) {
    MessageLog log;
    HWND w = log.Create("w");
    log.Clear();
    PostMessageW(w, WM_USER, 1, 0);
    // The quit is posted between the two posts, yet GetMessageW returns both posted messages and
    // the thread message before it ends the loop.
    PostQuitMessage(5);
    PostMessageW(w, WM_USER, 2, 0);
    PostMessageW(nullptr, WM_USER + 1, 3, 0);  // a thread message
    log.Watch({WM_USER, WM_USER + 1});
    MSG msg{};
    std::vector<std::pair<UINT, WPARAM>> got;
    BOOL result;
    // GetMessageW returns 0 for WM_QUIT, which ends the loop with msg holding the quit and its
    // exit code.
    while ((result = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        got.push_back({msg.message, msg.wParam});
        // The thread message has no window, so dispatching it logs nothing.
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 5u);
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_USER, 1}, {WM_USER, 2}, {WM_USER + 1, 3}};
    EXPECT_EQ(got, expected);
    // The thread message reaches no window procedure.
    EXPECT_EQ(log.Entries(), (Sequence{"w WM_USER w=1", "w WM_USER w=2"}));
    // The quit has been taken too, so the queue is empty.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(w);
}

// The queue holds a:WM_USER, b:WM_USER+1 and a:WM_USER+2. PM_NOREMOVE leaves messages in place, so
// later cases still find them. A range of 0,0 means no filter.
TEST(PeekMessage, FiltersByRangeAndWindowAndLeavesWithNoRemove) {
    MessageLog log;
    HWND a = log.Create("a");
    HWND b = log.Create("b");
    PostMessageW(a, WM_USER, 1, 0);
    PostMessageW(b, WM_USER + 1, 2, 0);
    PostMessageW(a, WM_USER + 2, 3, 0);
    struct Case {
        const char* name;
        HWND hwnd;
        UINT min, max, flags;
        BOOL found;
        UINT message;
    };
    const Case cases[] = {
        {"range skips the first", nullptr, WM_USER + 1, WM_USER + 2, PM_NOREMOVE, TRUE, WM_USER + 1},
        {"window b only", b, 0, 0, PM_NOREMOVE, TRUE, WM_USER + 1},
        {"range without messages", nullptr, WM_TIMER, WM_TIMER, PM_REMOVE, FALSE, 0},
        {"remove from a in range", a, WM_USER + 2, WM_USER + 2, PM_REMOVE, TRUE, WM_USER + 2},
        {"gone after removal", a, WM_USER + 2, WM_USER + 2, PM_REMOVE, FALSE, 0},
        {"first of all", nullptr, 0, 0, PM_REMOVE, TRUE, WM_USER},
        {"then b's", nullptr, 0, 0, PM_REMOVE, TRUE, WM_USER + 1},
        {"empty", nullptr, 0, 0, PM_REMOVE, FALSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MSG msg{};
        // Preset to a value no case expects, so a found message must really have been written.
        msg.message = 0xFFFF;
        EXPECT_EQ(PeekMessageW(&msg, c.hwnd, c.min, c.max, c.flags), c.found);
        if (c.found) {
            EXPECT_EQ(msg.message, c.message);
        }
    }
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(PostMessage, MessagesForADestroyedWindowAreDropped) {
    MessageLog log;
    HWND w = log.Create("w");
    PostMessageW(w, WM_USER, 1, 0);
    DestroyWindow(w);
    MSG msg;
    // The message posted before DestroyWindow is not left in the queue.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(TranslateMessage, KeyDownOfACharacterKeyPostsWmChar) {
    MessageLog log;
    HWND w = log.Create("w");
    // A key-down for the character key '5'. TranslateMessage posts the WM_CHAR instead of sending
    // it, so it is read from the queue.
    MSG key{w, WM_KEYDOWN, '5', 0, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&key));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('5'));
    MSG other{w, WM_USER, 0, 0, 0, {0, 0}};
    // Only key messages are translated. Any other message makes TranslateMessage return FALSE.
    EXPECT_FALSE(TranslateMessage(&other));
    DestroyWindow(w);
}

}  // namespace
