// What the controls draw as their marks: a radio button's round ring and dot, a check box's
// square and tick, a drop-down combo box's arrow; read back from the pixels of the surface.
#include <vector>

#include "control_fixture.h"
#include "drawn_lines.h"

using platform::user::WindowSnapshot;
using user_test::ControlTest;
using user_test::DrawnLines;

namespace {

// The mark is the 13-pixel square at the left of an 80 x 20 button: x 0..12, y 3..15.
constexpr LONG kMarkTop = 3;

enum class Expect { Background, Dark, Inside };

struct Probe {
    LONG x, y;  // within the mark
    Expect expect;
};

struct MarkCase {
    const char* name;
    DWORD style;
    WPARAM check;
    std::vector<Probe> probes;
};

TEST_F(ControlTest, RadioIsARingWithADotAndCheckBoxASquareWithATick) {
    const MarkCase cases[] = {
        {"radio, unchecked", BS_AUTORADIOBUTTON, BST_UNCHECKED,
         {{0, 0, Expect::Background}, {12, 12, Expect::Background}, {6, 0, Expect::Dark}, {0, 6, Expect::Dark},
          {12, 6, Expect::Dark}, {6, 12, Expect::Dark}, {6, 6, Expect::Inside}}},
        {"radio, checked", BS_RADIOBUTTON, BST_CHECKED,
         {{0, 0, Expect::Background}, {12, 0, Expect::Background}, {6, 0, Expect::Dark}, {6, 6, Expect::Dark},
          {6, 2, Expect::Inside}, {2, 6, Expect::Inside}}},
        {"check box, unchecked", BS_AUTOCHECKBOX, BST_UNCHECKED,
         {{0, 0, Expect::Dark}, {12, 12, Expect::Dark}, {6, 6, Expect::Inside}, {3, 6, Expect::Inside}}},
        // The tick: down from (3,6) to (5,8) and up to (9,4), three pixels thick.
        {"check box, checked", BS_CHECKBOX, BST_CHECKED,
         {{0, 0, Expect::Dark}, {3, 7, Expect::Dark}, {5, 10, Expect::Dark}, {9, 5, Expect::Dark},
          {3, 4, Expect::Inside}, {9, 10, Expect::Inside}, {6, 3, Expect::Inside}}},
    };
    const COLORREF dark = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF inside = GetSysColor(COLOR_WINDOW);
    ASSERT_NE(dark, inside);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND button = Make(WC_BUTTONW, c.style, 7, u"Mark");
        SendMessageW(button, BM_SETCHECK, c.check, 0);
        WindowSnapshot shot(button);
        ASSERT_TRUE(shot.Valid());
        // The background: between the mark and its text.
        const COLORREF background = shot.Pixel(14, 1);
        ASSERT_NE(background, dark);
        ASSERT_NE(background, inside);
        for (const Probe& p : c.probes) {
            const COLORREF wanted = p.expect == Expect::Dark ? dark : p.expect == Expect::Inside ? inside : background;
            EXPECT_EQ(shot.Pixel(p.x, kMarkTop + p.y), wanted) << "at " << p.x << "," << p.y;
        }
        DestroyWindow(button);
    }
}

TEST_F(ControlTest, DropDownComboBoxDrawsADownArrow) {
    struct Case {
        const char* name;
        DWORD style;
        bool enabled;
        int glyph;  // the colour index the arrow is drawn in; 0: no arrow
    };
    const Case cases[] = {
        {"drop-down list", CBS_DROPDOWNLIST, true, COLOR_BTNTEXT},
        {"drop-down", CBS_DROPDOWN, true, COLOR_BTNTEXT},
        {"disabled drop-down list", CBS_DROPDOWNLIST, false, COLOR_GRAYTEXT},
        {"simple: no drop-down button", CBS_SIMPLE, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND combo = Make(WC_COMBOBOXW, c.style, 8);
        EnableWindow(combo, c.enabled ? TRUE : FALSE);
        RECT client{};
        GetClientRect(combo, &client);
        WindowSnapshot shot(combo);
        ASSERT_TRUE(shot.Valid());
        const RECT button{client.right - 16, 1, client.right - 1, client.bottom - 1};
        const COLORREF color = GetSysColor(c.glyph ? c.glyph : COLOR_BTNTEXT);
        const std::vector<int> rows = DrawnLines(shot, button, color, true);
        if (!c.glyph) {
            EXPECT_TRUE(rows.empty());
            DestroyWindow(combo);
            continue;
        }
        // Pointing down: the rows narrow from the base at the top to a one-pixel tip.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_GT(rows.front(), rows.back());
        EXPECT_EQ(rows.back(), 1);
        EXPECT_EQ(DrawnLines(shot, button, color, false).size(), static_cast<size_t>(rows.front()));
        DestroyWindow(combo);
    }
}

}  // namespace
