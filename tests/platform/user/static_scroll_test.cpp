// Statics and scroll bars: owner-drawn statics, text statics breaking their lines, scroll
// positions kept within their range.
#include "control_fixture.h"
#include "platform/scripted_user.h"

using user_test::ControlTest;
using user_test::Sequence;

namespace {

TEST_F(ControlTest, OwnerDrawnStaticAsksItsParentToDraw) {
    // The only logged entry is the parent's WM_DRAWITEM: painting an owner-drawn static leaves all
    // drawing to its parent.
    HWND s = Make(WC_STATICW, SS_OWNERDRAW, 510, u"", "preview");
    UpdateWindow(s);
    EXPECT_EQ(log.Entries(), Sequence{"parent WM_DRAWITEM"});
    EXPECT_EQ(SendMessageW(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// A text wider than its static breaks into lines at blanks (and at line breaks), unless the
// static keeps one line.
TEST_F(ControlTest, TextStaticsBreakTheirLinesWhereTheControlEnds) {
    // Each case gets a new 70 by 80 static; below says whether any black pixel is expected beneath
    // the first line.
    struct Case {
        const char* name;
        DWORD style;
        const char16_t* text;
        bool below;  // text drawn below the first line
    };
    const Case cases[] = {
        {"left", SS_LEFT, u"one two three four five six", true},
        {"centred", SS_CENTER, u"one two three four five six", true},
        {"right", SS_RIGHT, u"one two three four five six", true},
        {"a line break", SS_LEFT, u"one\r\ntwo", true},
        {"short", SS_LEFT, u"one", false},
        {"no word wrap", SS_LEFTNOWORDWRAP, u"one two three four five six", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND s = CreateWindowExW(0, WC_STATICW, reinterpret_cast<LPCWSTR>(c.text), c.style | WS_CHILD | WS_VISIBLE, 0,
                                 0, 70, 80, parent, nullptr, nullptr, nullptr);
        HDC dc = GetDC(s);
        SIZE line{};
        // The height of "X" in the static's own DC is taken as the height of one line, which
        // splits the picture into a first-line band and the rest.
        GetTextExtentPoint32W(dc, u"X", 1, &line);
        ReleaseDC(s, dc);
        platform::user::WindowSnapshot shot(s);
        ASSERT_TRUE(shot.Valid());
        EXPECT_GT(shot.Count(RECT{0, 0, 70, line.cy}, RGB(0, 0, 0)), 0);
        // Ink below the first line shows the text wrapped: "one" fits on one line, and
        // SS_LEFTNOWORDWRAP keeps the long text on a single line.
        EXPECT_EQ(shot.Count(RECT{0, line.cy, 70, 80}, RGB(0, 0, 0)) > 0, c.below);
        DestroyWindow(s);
    }
}

TEST_F(ControlTest, ScrollPositionsStayInRangeAndSendNothing) {
    HWND bar = Make(WC_SCROLLBARW, SBS_VERT, 104, u"", "bar");
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 1, 50, TRUE));
    struct Case {
        INT set;
        INT previous;
        INT now;
    };
    // With the range 1 to 50, 60 is clamped to 50 and -3 to 1, and each call returns the position
    // before it. Example: setting 60 after 10 returns 10 and leaves 50.
    const Case cases[] = {{10, 1, 10}, {60, 10, 50}, {-3, 50, 1}, {25, 1, 25}};
    for (const auto& c : cases) {
        EXPECT_EQ(SetScrollPos(bar, SB_CTL, c.set, TRUE), c.previous);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.now);
    }
    INT lo = 0, hi = 0;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 50);
    // None of the range or position calls sent anything to the parent.
    EXPECT_TRUE(log.Entries().empty());
    SetLastError(0xDEADBEEF);
    // 7 is not a scroll bar kind, so the call answers 0 and sets ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetScrollPos(bar, 7), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ControlTest, MessageBoxAnswersItsDefaultButtonWithoutAUser) {
    struct Case {
        UINT type;
        INT answer;
    };
    // With no user to answer, the default button wins; MB_DEFBUTTON3 on a two-button box falls
    // back to the first button, IDOK.
    const Case cases[] = {{MB_OK, IDOK}, {MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO},
                          {MB_RETRYCANCEL, IDRETRY}, {MB_OKCANCEL | MB_DEFBUTTON3, IDOK}};
    for (const auto& c : cases) EXPECT_EQ(MessageBoxW(parent, u"Text", u"Caption", c.type), c.answer);
    RECT area{};
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    // The work area spans the full screen width but stops above the bottom of the screen.
    EXPECT_EQ(area.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LT(area.bottom, GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
