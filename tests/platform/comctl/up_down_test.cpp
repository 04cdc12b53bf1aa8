// Up-down controls: the range and clamping, the buddy edit showing the position, and a
// user's step asking the parent first (UDN_DELTAPOS) before the position changes.
#include "comctl_fixture.h"

using comctl_test::CommonControlTest;
using comctl_test::Sequence;

namespace {

class UpDownTest : public CommonControlTest {
protected:
    // The buffer starts zeroed and GetWindowTextW gets 64 as its size, so at most 63 characters
    // come back; a window with no text gives an empty string.
    std::u16string TextOf(HWND hwnd) {
        char16_t text[64] = {};
        GetWindowTextW(hwnd, text, 64);
        return text;
    }
    // Clicks the up (true) or down arrow of a vertical up-down 20 pixels high.
    static void Click(HWND updown, bool up) {
        // In a 20-pixel-high control, y 2 lies in the upper half and y 18 in the lower half.
        // Sending the press and the release together makes one full click, which is one step.
        LPARAM at = MAKELPARAM(5, up ? 2 : 18);
        SendMessageW(updown, WM_LBUTTONDOWN, 0, at);
        SendMessageW(updown, WM_LBUTTONUP, 0, at);
    }
};

// Every case goes to the same control, so each case depends on the ones before it. The range sent
// as MAKELPARAM(50, -20) puts the maximum 50 in the low word and the minimum -20 in the high word.
// Setting 80 is clamped to 50, which is why the following UDM_SETPOS32 with -100 answers 50 before
// clamping to -20.
TEST_F(UpDownTest, WhatEachMessageAnswers) {
    HWND updown = Make(UPDOWN_CLASSW, 0, 200, 16, 20);
    HWND other = Make(WC_STATICW, 0, 201);
    // Both start at a sentinel, so the checks after the table show that UDM_GETRANGE32 really
    // wrote through the two pointers.
    INT lo = 0x5EED, hi = 0x5EED;
    // Packed answers: UDM_GETRANGE puts the maximum in the low word and the minimum in the high
    // word. UDM_GETPOS puts the position in the low word and a nonzero high word when it could not
    // read the position.
    const comctl_test::MessageCase cases[] = {
        {"default range: maximum 0, minimum 100", UDM_GETRANGE, 0, 0, MAKELONG(0, 100)},
        {"no buddy: the position with an error", UDM_GETPOS, 0, 0, MAKELONG(0, 1)},
        {"set range answers 0", UDM_SETRANGE, 0, MAKELPARAM(50, -20), 0},
        {"range", UDM_GETRANGE, 0, 0, MAKELONG(50, -20)},
        {"set position answers the previous", UDM_SETPOS, 0, MAKELPARAM(30, 0), 0},
        {"position above the range clamps", UDM_SETPOS, 0, MAKELPARAM(80, 0), 30},
        {"clamped to the maximum", UDM_GETPOS32, 0, 0, 50},
        {"position below the range clamps", UDM_SETPOS32, 0, -100, 50},
        {"clamped to the minimum", UDM_GETPOS32, 0, 0, -20},
        {"32-bit range", UDM_SETRANGE32, 0, 100000, 0},
        {"32-bit position", UDM_SETPOS32, 0, 99999, -20},
        {"no buddy yet", UDM_GETBUDDY, 0, 0, 0},
        {"set buddy answers the previous", UDM_SETBUDDY, reinterpret_cast<WPARAM>(other), 0, 0},
        {"buddy", UDM_GETBUDDY, 0, 0, reinterpret_cast<LRESULT>(other)},
        {"a buddy that shows no number: no error", UDM_GETPOS, 0, 0, MAKELONG(99999, 0)},
        {"32-bit range out", UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi), 0},
    };
    comctl_test::ExpectAnswers(updown, cases);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100000);
    // The buddy is a static and the control lacks UDS_SETBUDDYINT, so setting 99999 earlier put no
    // text into it.
    EXPECT_EQ(TextOf(other), u"") << "a buddy without UDS_SETBUDDYINT is left alone";
    EXPECT_TRUE(told.empty()) << "setting an up-down tells its parent nothing";
}

TEST_F(UpDownTest, BuddyEditShowsAndGivesThePosition) {
    HWND edit = Make(WC_EDITW, 0, 210, 60, 20);
    HWND updown = Make(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT, 211, 16, 20);
    // The edit was made by the call just above, so it is the window UDS_AUTOBUDDY picks up.
    EXPECT_EQ(SendMessageW(updown, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(edit))
        << "UDS_AUTOBUDDY takes the window made just before";
    // UDM_SETRANGE32 takes the minimum in wParam and the maximum in lParam; -5000 has to be cast
    // to fit WPARAM.
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(-5000), 5000);
    struct Case {
        const char* name;
        INT set;
        const char16_t* shown;
    };
    // There is no UDS_NOTHOUSANDS, so 2500 is shown as "2,500". 9000 lies above the maximum 5000
    // and shows as "5,000".
    const Case cases[] = {{"plain", 12, u"12"}, {"negative", -7, u"-7"}, {"thousands", 2500, u"2,500"},
                          {"clamped", 9000, u"5,000"}};
    for (const auto& c : cases) {
        SendMessageW(updown, UDM_SETPOS32, 0, c.set);
        EXPECT_EQ(TextOf(edit), c.shown) << c.name;
    }
    struct Typed {
        const char* name;
        const char16_t* text;
        LRESULT answer;
    };
    // These cases depend on their order: "1,234" is the last text that reads correctly, so each
    // failing case after it answers 1234 in the low word with the error flag 1 in the high word.
    const Typed typed[] = {
        {"a number in range is taken", u"42", MAKELONG(42, 0)},
        {"with separators", u"1,234", MAKELONG(1234, 0)},
        {"not a number: the last position, with an error", u"4x2", MAKELONG(1234, 1)},
        {"out of range: error", u"6000", MAKELONG(1234, 1)},
        {"empty: error", u"", MAKELONG(1234, 1)},
    };
    for (const auto& t : typed) {
        SetWindowTextW(edit, t.text);
        EXPECT_EQ(SendMessageW(updown, UDM_GETPOS, 0, 0), t.answer) << t.name;
    }
    // The sentinel shows that UDM_GETPOS32 writes FALSE through lParam when it reads the text
    // successfully.
    BOOL error = 0x5EED;
    SetWindowTextW(edit, u"-3");
    EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), -3);
    EXPECT_EQ(error, FALSE);
    EXPECT_TRUE(told.empty());
}

TEST_F(UpDownTest, DeltaPosComesBeforeTheMoveAndCanRefuseIt) {
    HWND edit = Make(WC_EDITW, 0, 220, 60, 20);
    // UDS_NOTHOUSANDS keeps the buddy text free of separators. The range 0 to 3 is small, so the
    // maximum is reached in one step.
    HWND updown = Make(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 221, 16, 20);
    SendMessageW(updown, UDM_SETRANGE, 0, MAKELPARAM(3, 0));
    SendMessageW(updown, UDM_SETPOS, 0, 2);
    Click(updown, true);
    // The parent hears UDN_DELTAPOS with old position 2 and step +1 before the move, then
    // THUMBPOSITION 3 while the button is down and ENDTRACK 3 on release.
    EXPECT_EQ(told, (Sequence{"WM_NOTIFY UDN_DELTAPOS", "WM_VSCROLL THUMBPOSITION 3", "WM_VSCROLL ENDTRACK 3"}));
    EXPECT_EQ(deltas, (std::vector<std::pair<INT, INT>>{{2, 1}})) << "the old position and the step";
    EXPECT_EQ(TextOf(edit), u"3");
    told.clear();
    Click(updown, true);  // at the maximum: stays
    EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), 3);
    // From here the parent refuses the step. The checks below expect the notification and ENDTRACK
    // only, and both the position and the text stay at 3.
    refuse.insert(UDN_DELTAPOS);
    told.clear();
    Click(updown, false);
    EXPECT_EQ(told, (Sequence{"WM_NOTIFY UDN_DELTAPOS", "WM_VSCROLL ENDTRACK 3"})) << "a refused step moves nothing";
    EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), 3);
    EXPECT_EQ(TextOf(edit), u"3");
    refuse.clear();
    SetWindowTextW(edit, u"1");  // typed by the user: the step starts from it
    deltas.clear();
    Click(updown, false);
    // The notification reports the old position as 1, taken from the edit's text rather than the
    // stored 3. The step of -1 therefore lands on 0.
    EXPECT_EQ(deltas, (std::vector<std::pair<INT, INT>>{{1, -1}}));
    EXPECT_EQ(TextOf(edit), u"0");
}

TEST_F(UpDownTest, ReversedRangeAndWrap) {
    // The control is horizontal, 20 wide and 16 high, so x 15 hits the right arrow. UDS_WRAP
    // allows going past an end.
    HWND updown = Make(UPDOWN_CLASSW, UDS_WRAP | UDS_HORZ, 230, 20, 16);
    // Default range 100 (minimum) to 0 (maximum): the right arrow steps towards 0.
    SendMessageW(updown, UDM_SETPOS, 0, 1);
    SendMessageW(updown, WM_LBUTTONDOWN, 0, MAKELPARAM(15, 5));
    SendMessageW(updown, WM_LBUTTONUP, 0, MAKELPARAM(15, 5));
    // This press has no release, so its THUMBPOSITION 100 is not followed by an ENDTRACK in the
    // expected sequence.
    SendMessageW(updown, WM_LBUTTONDOWN, 0, MAKELPARAM(15, 5));
    // The first press steps from 1 to 0, the maximum. The second press steps -1 from 0, leaves the
    // range and wraps round to the minimum 100.
    EXPECT_EQ(deltas, (std::vector<std::pair<INT, INT>>{{1, -1}, {0, -1}}));
    EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), 100) << "UDS_WRAP goes round to the other end";
    EXPECT_EQ(told, (Sequence{"WM_NOTIFY UDN_DELTAPOS", "WM_HSCROLL THUMBPOSITION 0", "WM_HSCROLL ENDTRACK 0",
                              "WM_NOTIFY UDN_DELTAPOS", "WM_HSCROLL THUMBPOSITION 100"}));
}

// UDS_WRAP goes round at both ends: past the maximum to the minimum and back; without it a
// step stops at the end.
TEST_F(UpDownTest, WrapGoesRoundAtBothEnds) {
    struct Case {
        const char* name;
        DWORD style;
        INT from;
        bool up;
        INT to;
    };
    const Case cases[] = {
        {"past the maximum", UDS_WRAP, 3, true, 0},  {"below the minimum", UDS_WRAP, 0, false, 3},
        {"stops at the maximum", 0, 3, true, 3},       {"stops at the minimum", 0, 0, false, 0},
    };
    // Every case builds a fresh control with its own id, so a position left by an earlier case
    // cannot carry over.
    int id = 240;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND updown = Make(UPDOWN_CLASSW, c.style, id++, 16, 20);
        SendMessageW(updown, UDM_SETRANGE, 0, MAKELPARAM(3, 0));  // 0 up to 3
        SendMessageW(updown, UDM_SETPOS32, 0, c.from);
        Click(updown, c.up);
        EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), c.to);
    }
}

}  // namespace
