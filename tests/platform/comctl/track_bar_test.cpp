// Track bars: ranges and clamping, keyboard and page steps, and the scroll codes a user's
// move sends to the parent (never a message that sets the position).
#include "comctl_fixture.h"

#include "platform/scripted_user.h"

using comctl_test::CommonControlTest;
using comctl_test::Sequence;

namespace {

using TrackBarTest = CommonControlTest;

TEST_F(TrackBarTest, InitCommonControlsExChecksItsSize) {
    // The size must match exactly, and four bytes more is rejected.
    INITCOMMONCONTROLSEX good{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    INITCOMMONCONTROLSEX bad{sizeof(INITCOMMONCONTROLSEX) + 4, ICC_BAR_CLASSES};
    SetLastError(0xDEADBEEF);
    EXPECT_TRUE(InitCommonControlsEx(&good));
    // A successful call leaves the last error that was set just before it untouched.
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    EXPECT_FALSE(InitCommonControlsEx(&bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetClassInfoExW(nullptr, TRACKBAR_CLASSW, &info));
}

TEST_F(TrackBarTest, DefaultsAndWhatEachMessageAnswers) {
    HWND bar = Make(TRACKBAR_CLASSW, 0, 100);
    // The rows run in order, each on the state the earlier rows left. The default page is a fifth
    // of the range: 100 / 5 = 20, and still 20 for -50..50. Raising the minimum to -10 drags the
    // position from -50 up to -10. A maximum of -20 below that minimum leaves the position at -10.
    const comctl_test::MessageCase cases[] = {
        {"default position", TBM_GETPOS, 0, 0, 0},
        {"default minimum", TBM_GETRANGEMIN, 0, 0, 0},
        {"default maximum", TBM_GETRANGEMAX, 0, 0, 100},
        {"default page is a fifth of the range", TBM_GETPAGESIZE, 0, 0, 20},
        {"default line", TBM_GETLINESIZE, 0, 0, 1},
        {"set range answers 0", TBM_SETRANGE, TRUE, MAKELPARAM(-50, 50), 0},
        {"new minimum", TBM_GETRANGEMIN, 0, 0, -50},
        {"new maximum", TBM_GETRANGEMAX, 0, 0, 50},
        {"page follows the range", TBM_GETPAGESIZE, 0, 0, 20},
        {"set page answers the previous", TBM_SETPAGESIZE, 0, 7, 20},
        {"page", TBM_GETPAGESIZE, 0, 0, 7},
        {"set line answers the previous", TBM_SETLINESIZE, 0, 3, 1},
        {"tick frequency answers 0", TBM_SETTICFREQ, 10, 0, 0},
        {"set position answers 0", TBM_SETPOS, TRUE, 12, 0},
        {"position", TBM_GETPOS, 0, 0, 12},
        {"above the range clamps", TBM_SETPOS, TRUE, 99, 0},
        {"clamped to the maximum", TBM_GETPOS, 0, 0, 50},
        {"below the range clamps", TBM_SETPOS, FALSE, -99, 0},
        {"clamped to the minimum", TBM_GETPOS, 0, 0, -50},
        {"raising the minimum", TBM_SETRANGEMIN, TRUE, -10, 0},
        {"moves the position with it", TBM_GETPOS, 0, 0, -10},
        {"lowering the maximum", TBM_SETRANGEMAX, TRUE, -20, 0},
        {"an empty range keeps the minimum", TBM_GETPOS, 0, 0, -10},
        {"wants the arrow keys", WM_GETDLGCODE, 0, 0, DLGC_WANTARROWS},
    };
    comctl_test::ExpectAnswers(bar, cases);
    UpdateWindow(bar);
    EXPECT_TRUE(told.empty()) << "setting a track bar tells its parent nothing";
}

TEST_F(TrackBarTest, KeysStepAndEndTheMoveOnRelease) {
    HWND bar = Make(TRACKBAR_CLASSW, TBS_AUTOTICKS, 101);
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 30));
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
    // The rows start from 15 on a range of 0..30 with a page of 10, and each row moves on from the
    // one before: 15 to 16 to 17, back to 16 and 15. Page down gives 25, then clamps at 30, since
    // 35 is past the end. Page up gives 20, Home gives 0, and Up at 0 still sends LINEUP but stays
    // at 0.
    SendMessageW(bar, TBM_SETPOS, TRUE, 15);
    struct Case {
        const char* name;
        WPARAM key;
        LRESULT pos;
        const char* code;
    };
    const Case cases[] = {
        {"right", VK_RIGHT, 16, "LINEDOWN"}, {"down", VK_DOWN, 17, "LINEDOWN"},
        {"left", VK_LEFT, 16, "LINEUP"},     {"up", VK_UP, 15, "LINEUP"},
        {"page down", VK_NEXT, 25, "PAGEDOWN"}, {"page down at the end", VK_NEXT, 30, "PAGEDOWN"},
        {"page up", VK_PRIOR, 20, "PAGEUP"}, {"home", VK_HOME, 0, "TOP"},
        {"up at the start stays", VK_UP, 0, "LINEUP"}, {"end", VK_END, 30, "BOTTOM"},
    };
    for (const auto& c : cases) {
        told.clear();
        Press(bar, c.key);
        EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), c.pos) << c.name;
        // Each key sends its own code and then ENDTRACK, both with position 0.
        EXPECT_EQ(told, (Sequence{std::string("WM_HSCROLL ") + c.code + " 0", "WM_HSCROLL ENDTRACK 0"})) << c.name;
    }
    told.clear();
    Press(bar, 'A');
    EXPECT_TRUE(told.empty()) << "other keys move nothing";
}

TEST_F(TrackBarTest, VerticalBarSendsVScrollAndDragEndsWithThumbPosition) {
    HWND bar = Make(TRACKBAR_CLASSW, TBS_VERT, 102, 30, 216);  // channel 8..208: 2 pixels a step
    SendMessageW(bar, TBM_SETPOS, TRUE, 0);
    // A 200-pixel channel over a range of 100 is 2 pixels a step. Moving from y 8 to 48 is (48 -
    // 8) / 2 = 20 steps, and the release at 68 lands on 30.
    SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(15, 8));       // on the thumb
    SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(15, 48));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(15, 68));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(told, (Sequence{"WM_VSCROLL THUMBTRACK 20", "WM_VSCROLL THUMBPOSITION 30", "WM_VSCROLL ENDTRACK 0"}));
    told.clear();
    // A press below the thumb pages down once: 30 + 20 = 50.
    SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(15, 200));  // in the channel below the thumb
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(15, 200));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(told, (Sequence{"WM_VSCROLL PAGEDOWN 0", "WM_VSCROLL ENDTRACK 0"}));
    told.clear();
    // The thumb at 50 sits near y 108, so a press at 190 pages again, to 70. The later move is not
    // a drag, and the position stays at 70.
    SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(15, 190));
    SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(15, 400));       // dragged past the end
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(15, 400));
    EXPECT_EQ(told, (Sequence{"WM_VSCROLL PAGEDOWN 0", "WM_VSCROLL ENDTRACK 0"}));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 70) << "a page click does not start a drag";
}

TEST_F(TrackBarTest, ScriptedUserScrollReachesTheParent) {
    HWND bar = Make(TRACKBAR_CLASSW, 0, 103);
    platform::user::ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    // Scrolling with only a code sends just that code to the parent.
    user.Scroll(bar, TB_ENDTRACK);
    EXPECT_EQ(told, Sequence{"WM_HSCROLL ENDTRACK 0"});
}

TEST_F(TrackBarTest, ScriptedUserMovesTheBarAsAUserWould) {
    HWND bar = Make(TRACKBAR_CLASSW, 0, 105, 216);  // channel 8..208: 2 pixels a step
    platform::user::ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    struct Case {
        const char* name;
        UINT code;
        int position;
        LRESULT pos;
        Sequence told;
    };
    const Case cases[] = {
        {"line down by key", TB_LINEDOWN, 0, 51, {"WM_HSCROLL LINEDOWN 0", "WM_HSCROLL ENDTRACK 0"}},
        {"line up by key", TB_LINEUP, 0, 49, {"WM_HSCROLL LINEUP 0", "WM_HSCROLL ENDTRACK 0"}},
        {"page up by key", TB_PAGEUP, 0, 30, {"WM_HSCROLL PAGEUP 0", "WM_HSCROLL ENDTRACK 0"}},
        {"page down by key", TB_PAGEDOWN, 0, 70, {"WM_HSCROLL PAGEDOWN 0", "WM_HSCROLL ENDTRACK 0"}},
        {"top", TB_TOP, 0, 0, {"WM_HSCROLL TOP 0", "WM_HSCROLL ENDTRACK 0"}},
        {"bottom", TB_BOTTOM, 0, 100, {"WM_HSCROLL BOTTOM 0", "WM_HSCROLL ENDTRACK 0"}},
        {"a drag to 70", TB_THUMBPOSITION, 70, 70,
         {"WM_HSCROLL THUMBTRACK 70", "WM_HSCROLL THUMBPOSITION 70", "WM_HSCROLL ENDTRACK 0"}},
        {"a drag to 12", TB_THUMBTRACK, 12, 12,
         {"WM_HSCROLL THUMBTRACK 12", "WM_HSCROLL THUMBPOSITION 12", "WM_HSCROLL ENDTRACK 0"}},
        {"a drag past the end stops there", TB_THUMBPOSITION, 500, 100,
         {"WM_HSCROLL THUMBTRACK 100", "WM_HSCROLL THUMBPOSITION 100", "WM_HSCROLL ENDTRACK 0"}},
        {"the end of a move alone moves nothing", TB_ENDTRACK, 0, 50, {"WM_HSCROLL ENDTRACK 0"}},
    };
    for (const auto& c : cases) {
        // Every row starts from 50, so line moves give 51 or 49, page moves give 30 or 70, and the
        // ends give 0 or 100.
        SendMessageW(bar, TBM_SETPOS, TRUE, 50);
        told.clear();
        // Whether the drag is named THUMBTRACK or THUMBPOSITION, it sends the same three codes; a
        // target of 500 is clamped to 100.
        user.Scroll(bar, c.code, c.position);
        EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), c.pos) << c.name;
        EXPECT_EQ(told, c.told) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name << ": the drag lets the capture go";
    }
}

TEST_F(TrackBarTest, ADragHoldsTheCaptureAndLosingItEndsTheDrag) {
    HWND bar = Make(TRACKBAR_CLASSW, 0, 106, 216);
    SendMessageW(bar, TBM_SETPOS, TRUE, 50);
    // The thumb at 50 sits at x 8 + 50 × 2 = 108, so this press takes it.
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(108, 15));  // on the thumb
    EXPECT_EQ(GetCapture(), bar);
    // 20 pixels to the right is 10 steps, which gives 60.
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(128, 15));
    // Losing the capture ends the drag at once, with THUMBPOSITION 60 and then ENDTRACK.
    SetCapture(parent);  // taken away, as by another window
    EXPECT_EQ(told, (Sequence{"WM_HSCROLL THUMBTRACK 60", "WM_HSCROLL THUMBPOSITION 60", "WM_HSCROLL ENDTRACK 0"}));
    told.clear();
    // This release comes after the drag has ended, so it neither moves the bar nor sends anything.
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(168, 15));
    EXPECT_TRUE(told.empty()) << "the drag has already ended";
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 60);
    EXPECT_EQ(GetCapture(), parent) << "a release that is not the bar's own keeps the other's capture";
    ReleaseCapture();
}

TEST_F(TrackBarTest, PaintsIntoItsSurface) {
    HWND bar = Make(TRACKBAR_CLASSW, TBS_AUTOTICKS, 104);
    SendMessageW(bar, TBM_SETTICFREQ, 0, 0);  // no ticks, no endless loop
    UpdateWindow(bar);
    // A frequency of 25 draws ticks, and position 100 puts the thumb at the far end for the pixel
    // check below.
    SendMessageW(bar, TBM_SETTICFREQ, 25, 0);
    SendMessageW(bar, TBM_SETPOS, TRUE, 100);
    UpdateWindow(bar);
    HDC dc = GetDC(bar);
    ASSERT_NE(dc, nullptr);
    // The thumb at the far end (pixel 192 of 8..192) is drawn, the channel's start is not thumb.
    EXPECT_EQ(GetPixel(dc, 192, 15), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(bar, dc);
}

// A page size is kept as it was given, negative ones too, and a page key moves by it; only
// -1 makes the page follow the range again (a fifth of it).
TEST_F(TrackBarTest, PageSizeIsKeptAsGiven) {
    HWND bar = Make(TRACKBAR_CLASSW, 0, 102);
    SendMessageW(bar, TBM_SETPOS, TRUE, 50);
    const comctl_test::MessageCase cases[] = {
        {"a negative page answers the automatic one", TBM_SETPAGESIZE, 0, -5, 20},
        {"kept as given", TBM_GETPAGESIZE, 0, 0, -5},
        {"-2 answers -5", TBM_SETPAGESIZE, 0, -2, -5},
        {"-2", TBM_GETPAGESIZE, 0, 0, -2},
        {"zero", TBM_SETPAGESIZE, 0, 0, -2},
        {"zero kept", TBM_GETPAGESIZE, 0, 0, 0},
        {"-1 answers 0", TBM_SETPAGESIZE, 0, -1, 0},
        {"-1 follows the range", TBM_GETPAGESIZE, 0, 0, 20},
        {"a new range", TBM_SETRANGE, FALSE, MAKELPARAM(0, 50), 0},
        {"a fifth of the new range", TBM_GETPAGESIZE, 0, 0, 10},
        {"-3 for the keys", TBM_SETPAGESIZE, 0, -3, 10},
    };
    comctl_test::ExpectAnswers(bar, cases);
    Press(bar, VK_NEXT);
    // The page key moves by the stored page as it was given: 50 + (-3) = 47.
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 47) << "page down by a page of -3";
}

// TBM_GETTHUMBRECT answers the thumb's rectangle in client coordinates: the same size at
// every position, inside the window, moving along the channel with the position; a press
// inside it takes the thumb, a press just before it pages.
TEST_F(TrackBarTest, ThumbRectangleFollowsThePosition) {
    struct Case {
        const char* name;
        DWORD style;
        LONG pos;
    };
    const Case cases[] = {
        {"across, at the minimum", 0, 0},   {"across, inside", 0, 37},   {"across, at the maximum", 0, 100},
        {"down, at the minimum", TBS_VERT, 0}, {"down, inside", TBS_VERT, 37}, {"down, at the maximum", TBS_VERT, 100},
    };
    HWND across = Make(TRACKBAR_CLASSW, 0, 103, 200, 30);
    HWND down = Make(TRACKBAR_CLASSW, TBS_VERT, 104, 30, 200);
    LONG previous = -1;
    SIZE size{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND bar = c.style & TBS_VERT ? down : across;
        const bool vertical = (c.style & TBS_VERT) != 0;
        SendMessageW(bar, TBM_SETPOS, TRUE, c.pos);
        // Pre-filling with -7 makes a rectangle the bar never wrote fail the inside-the-window
        // check.
        RECT thumb{-7, -7, -7, -7};
        EXPECT_EQ(SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb)), 0);
        RECT client{};
        GetClientRect(bar, &client);
        RECT inside{};
        EXPECT_TRUE(IntersectRect(&inside, &thumb, &client));
        EXPECT_TRUE(EqualRect(&inside, &thumb)) << "within the window";
        const SIZE now{thumb.right - thumb.left, thumb.bottom - thumb.top};
        EXPECT_GT(now.cx, 0);
        EXPECT_GT(now.cy, 0);
        const LONG along = vertical ? thumb.top : thumb.left;
        // The rows for each bar run from the minimum to the maximum, so the row at 0 sets the
        // starting edge and size that later rows of that bar are compared with.
        if (c.pos == 0) {
            previous = along;
            size = now;
        } else {
            EXPECT_GT(along, previous) << "moved on with the position";
            EXPECT_EQ(now.cx, size.cx);
            EXPECT_EQ(now.cy, size.cy);
            previous = along;
        }
        // A press at the rectangle's middle takes the thumb (no page); just before it pages up.
        const LONG midX = (thumb.left + thumb.right) / 2, midY = (thumb.top + thumb.bottom) / 2;
        told.clear();
        SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(midX, midY));
        SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(midX, midY));
        EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), c.pos);
        // At position 0 the thumb is at the channel's start, so there is no room to press before
        // it.
        if (c.pos == 0) continue;
        told.clear();
        SendMessageW(bar, WM_LBUTTONDOWN, 0, vertical ? MAKELPARAM(midX, thumb.top - 1) : MAKELPARAM(thumb.left - 1, midY));
        SendMessageW(bar, WM_LBUTTONUP, 0, vertical ? MAKELPARAM(midX, thumb.top - 1) : MAKELPARAM(thumb.left - 1, midY));
        EXPECT_EQ(told.front(), std::string(vertical ? "WM_VSCROLL" : "WM_HSCROLL") + " PAGEUP 0");
        // The page up moved the bar, so the row's position is set again.
        SendMessageW(bar, TBM_SETPOS, TRUE, c.pos);
    }
}

}  // namespace
