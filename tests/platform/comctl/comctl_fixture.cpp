/*
 * Test fixture for common controls: a parent window logs the scroll and notification messages its
 * child controls send into the fixture's static vectors, which tests then inspect. SetUp clears
 * that state, registers the parent class, takes a snapshot of live windows and creates the parent.
 * TearDown destroys the parent and checks that no windows outlived it. Make creates child controls
 * with an ID, and Press sends them a key down followed by a key up.
 */
#include "comctl_fixture.h"

#include "platform/user_hooks.h"

namespace comctl_test {

std::string ScrollName(WORD code) {
    static const char* const names[] = {"LINEUP", "LINEDOWN", "PAGEUP", "PAGEDOWN", "THUMBPOSITION",
                                        "THUMBTRACK", "TOP", "BOTTOM", "ENDTRACK"};
    // Known scroll codes 0 to 8 give their names, and any other code gives its number, so 9 gives
    // "9".
    return code < std::size(names) ? names[code] : std::to_string(code);
}

std::string NotifyName(UINT code) {
    if (code == UDN_DELTAPOS) return "UDN_DELTAPOS";
    if (code == TCN_SELCHANGING) return "TCN_SELCHANGING";
    if (code == TCN_SELCHANGE) return "TCN_SELCHANGE";
    return std::to_string(code);
}

namespace {

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    using T = CommonControlTest;
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        T::told.push_back(std::string(message == WM_HSCROLL ? "WM_HSCROLL " : "WM_VSCROLL ") +
                          ScrollName(LOWORD(wParam)) + " " + std::to_string(static_cast<SHORT>(HIWORD(wParam))));
        return 0;
    }
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        EXPECT_EQ(hdr->idFrom, wParam);
        EXPECT_EQ(GetParent(hdr->hwndFrom), hwnd);
        T::told.push_back("WM_NOTIFY " + NotifyName(hdr->code));
        if (hdr->code == UDN_DELTAPOS) {
            // This cast is done only for UDN_DELTAPOS, whose notification carries an NMUPDOWN.
            auto* ud = reinterpret_cast<NMUPDOWN*>(lParam);
            T::deltas.push_back({ud->iPos, ud->iDelta});
        }
        if (hdr->code == TCN_SELCHANGING || hdr->code == TCN_SELCHANGE)
            T::selections.push_back(SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        // A nonzero return for a code listed in refuse lets a test veto that notification.
        return T::refuse.count(hdr->code) ? 1 : 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void CommonControlTest::SetUp() {
    told.clear();
    refuse.clear();
    deltas.clear();
    selections.clear();
    InitCommonControls();
    // The static lambda registers the class once per process, and later SetUp calls reuse the
    // atom.
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"ComctlParent";
        return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
    // The snapshot is taken before the parent exists, so TearDown can expect the same set once the
    // parent is destroyed.
    windowsBefore = platform::user::testing::LiveWindows();
    parent = CreateWindowExW(0, u"ComctlParent", u"parent", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
}

void CommonControlTest::TearDown() {
    // Destroying the parent takes every control (and its state) with it.
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(platform::user::testing::LiveWindows(), windowsBefore);
}

HWND CommonControlTest::Make(const char16_t* cls, DWORD style, int id, int width, int height) {
    HWND control = CreateWindowExW(0, cls, u"", style | WS_CHILD | WS_VISIBLE, 10, 10, width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(control, nullptr);
    return control;
}

void CommonControlTest::Press(HWND control, WPARAM key) {
    SendMessageW(control, WM_KEYDOWN, key, 1);
    // 0xC0000001 is a repeat count of 1 with the previous-state and transition bits set, as a key
    // release has.
    SendMessageW(control, WM_KEYUP, key, 0xC0000001);
}

}  // namespace comctl_test
