// What the common controls draw, read back from the pixels of their surfaces: the arrows of
// up-down controls, tabs that do not fit in one row (scroll arrows, or rows with
// TCS_MULTILINE), and a property sheet of many pages, whose tabs all show above the page.
#include <algorithm>
#include <vector>

#include "../user/drawn_lines.h"
#include "comctl_fixture.h"
#include "property_sheet_fixture.h"

using comctl_test::CommonControlTest;
using platform::user::WindowSnapshot;
using user_test::DrawnLines;

namespace {

// Shrinks each side by `by`, e.g. {0,0,10,10} by 1 gives {1,1,9,9}.
RECT Inset(RECT r, LONG by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Counts button-text pixels one pixel inside the rectangle, so the item's outer edge stays out of
// the count.
int TextPixels(const WindowSnapshot& shot, const RECT& r) { return shot.Count(Inset(r, 1), GetSysColor(COLOR_BTNTEXT)); }

// If TCM_GETITEMRECT fails and leaves r alone, the caller gets an impossible all -1 rectangle as
// well as the failed expectation.
RECT ItemRect(HWND tabs, int index) {
    RECT r{-1, -1, -1, -1};
    EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
    return r;
}

// A window's rectangle in the client coordinates of another.
RECT RectIn(HWND window, HWND other) {
    // GetWindowRect gives screen coordinates. Mapping from the screen (nullptr) into other's
    // client area converts both corners, hence 2 points.
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, other, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(CommonControlTest, UpDownArrowsPointUpAndDownOrLeftAndRight) {
    struct Case {
        const char* name;
        DWORD style;
        int width, height;
        bool enabled;
    };
    const Case cases[] = {
        {"vertical", 0, 16, 24, true},
        {"horizontal", UDS_HORZ, 32, 16, true},
        {"vertical, disabled", 0, 16, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND updown = Make(UPDOWN_CLASSW, c.style, 300, c.width, c.height);
        // Enabling or disabling before the snapshot decides whether the glyphs are read in text or
        // gray-text color.
        EnableWindow(updown, c.enabled ? TRUE : FALSE);
        WindowSnapshot shot(updown);
        ASSERT_TRUE(shot.Valid());
        const COLORREF glyph = GetSysColor(c.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        const bool horizontal = (c.style & UDS_HORZ) != 0;
        // The control is halved along its direction, e.g. horizontal 32x16 gives first {0,0,16,16}
        // and second {16,0,32,16}; vertical 16x24 gives {0,0,16,12} and {0,12,16,24}.
        const RECT first = horizontal ? RECT{0, 0, c.width / 2, c.height} : RECT{0, 0, c.width, c.height / 2};
        const RECT second = horizontal ? RECT{c.width / 2, 0, c.width, c.height} : RECT{0, c.height / 2, c.width, c.height};
        // Across the arrow's direction each line is longer than the one before it towards
        // the tip: the top (left) arrow starts with its tip, the bottom (right) ends with it.
        const std::vector<int> a = DrawnLines(shot, first, glyph, !horizontal);
        const std::vector<int> b = DrawnLines(shot, second, glyph, !horizontal);
        ASSERT_GE(a.size(), 2u);
        ASSERT_GE(b.size(), 2u);
        // A one-pixel first line is the tip; a longer last line, e.g. 1,3,5, shows the arrow
        // widening away from it.
        EXPECT_EQ(a.front(), 1);
        EXPECT_GT(a.back(), a.front());
        EXPECT_EQ(b.back(), 1);
        EXPECT_GT(b.front(), b.back());
        // Each case reuses id 300, so the previous control is gone before the next is made.
        DestroyWindow(updown);
    }
}

// Eight titles, long enough that they cannot share one 300-pixel row, while the first three can.
const char16_t* const kTitles[] = {u"Main",           u"Image",           u"Layout",       u"Message",
                                   u"Template Folder", u"Tone Adjustment", u"Setting Lock", u"About"};
constexpr int kTabCount = static_cast<int>(std::size(kTitles));

class TabDrawingTest : public CommonControlTest {
protected:
    // Items are inserted at index i, so tab order follows kTitles. Height 120 leaves room for
    // several rows.
    HWND MakeTabs(DWORD style, int count = kTabCount, int width = 300) {
        HWND tabs = Make(WC_TABCONTROLW, style, 310, width, 120);
        for (int i = 0; i < count; ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(kTitles[i]);
            SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
        return tabs;
    }
    static LONG Rows(HWND tabs) { return static_cast<LONG>(SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0)); }
    // The up-down control a tab control shows to scroll its row, or null.
    static HWND ArrowsOf(HWND tabs) { return GetWindow(tabs, GW_CHILD); }
    // Presses 3 pixels inside the left or right end at half height, sending down then up straight
    // to the up-down control.
    static void ClickArrow(HWND arrows, bool right) {
        RECT r{};
        GetClientRect(arrows, &r);
        LPARAM at = MAKELPARAM(right ? r.right - 3 : 3, r.bottom / 2);
        SendMessageW(arrows, WM_LBUTTONDOWN, 0, at);
        SendMessageW(arrows, WM_LBUTTONUP, 0, at);
    }
};

TEST_F(TabDrawingTest, RowsAndArrowsByStyleAndWidth) {
    struct Case {
        const char* name;
        DWORD style;
        int count;
        LONG rows;
        bool arrows;
    };
    const Case cases[] = {
        {"three tabs fit in one row", 0, 3, 1, false},
        {"three tabs, multi-line: still one row", TCS_MULTILINE, 3, 1, false},
        {"eight tabs in one row: scroll arrows", 0, kTabCount, 1, true},
        {"eight tabs, multi-line: more rows, no arrows", TCS_MULTILINE, kTabCount, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND tabs = MakeTabs(c.style, c.count);
        EXPECT_EQ(Rows(tabs), c.rows);
        HWND arrows = ArrowsOf(tabs);
        EXPECT_EQ(arrows != nullptr && IsWindowVisible(arrows), c.arrows);
        // Removing tabs until the rest fit takes the arrows away again.
        for (int i = c.count - 1; i >= 3; --i) SendMessageW(tabs, TCM_DELETEITEM, static_cast<WPARAM>(i), 0);
        // The arrows must be destroyed, not just hidden, once the remaining tabs fit.
        EXPECT_EQ(ArrowsOf(tabs), nullptr);
        EXPECT_EQ(Rows(tabs), 1);
        DestroyWindow(tabs);
    }
}

TEST_F(TabDrawingTest, ASingleRowScrollsEveryTitleIntoView) {
    HWND tabs = MakeTabs(0);
    HWND arrows = ArrowsOf(tabs);
    ASSERT_NE(arrows, nullptr);
    const RECT arrowsRect = RectIn(arrows, tabs);
    RECT client{};
    GetClientRect(tabs, &client);
    // The arrows stop 2 pixels short of the client's right edge, the same margin checked for full
    // rows below.
    EXPECT_EQ(arrowsRect.right, client.right - 2) << "the arrows stand at the row's right end";
    EXPECT_GT(ItemRect(tabs, kTabCount - 1).left, arrowsRect.left) << "at first the last tab is out of view";

    // Choosing each tab in turn brings it into view, its title drawn.
    for (int i = 0; i < kTabCount; ++i) {
        SCOPED_TRACE(i);
        // Selecting a tab scrolls the row until that tab lies between the client's left edge and
        // the arrows.
        SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
        const RECT r = ItemRect(tabs, i);
        EXPECT_GE(r.left, client.left);
        EXPECT_LE(r.right, arrowsRect.left);
        WindowSnapshot shot(tabs);
        EXPECT_GT(TextPixels(shot, r), 0);
    }

    // The arrows scroll without choosing: right until the last tab shows, then back left.
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    EXPECT_LE(ItemRect(tabs, 0).left, 2);
    int clicks = 0;
    // The click count is capped at kTabCount, so a row that never scrolls still ends the loop;
    // EXPECT_LT then reports it.
    while (ItemRect(tabs, kTabCount - 1).right > arrowsRect.left && clicks < kTabCount) {
        ClickArrow(arrows, true);
        ++clicks;
    }
    EXPECT_GT(clicks, 0);
    EXPECT_LT(clicks, kTabCount);
    WindowSnapshot scrolled(tabs);
    EXPECT_GT(TextPixels(scrolled, ItemRect(tabs, kTabCount - 1)), 0) << "the last title is drawn";
    EXPECT_LT(ItemRect(tabs, 0).right, 0) << "the first tab went out to the left";
    // One more click once the last tab shows must not move it left of the arrows' edge.
    ClickArrow(arrows, true);
    EXPECT_LE(ItemRect(tabs, kTabCount - 1).right, arrowsRect.left) << "no further than the last tab";
    // The same number of left clicks brings tab 0 back to its starting left edge of 2, with the
    // selection untouched.
    for (int i = 0; i < clicks; ++i) ClickArrow(arrows, false);
    EXPECT_EQ(ItemRect(tabs, 0).left, 2);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    // told also stays empty across the TCM_SETCURSEL calls above, so neither selecting by message
    // nor scrolling reached the parent.
    EXPECT_TRUE(told.empty()) << "scrolling chooses nothing";
}

TEST_F(TabDrawingTest, MultiLineShowsEveryTitleWithTheSelectedRowNextToThePage) {
    HWND tabs = MakeTabs(TCS_MULTILINE);
    RECT client{};
    GetClientRect(tabs, &client);
    const int chosen[] = {0, 4, kTabCount - 1};
    for (int selected : chosen) {
        SCOPED_TRACE(selected);
        SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(selected), 0);
        WindowSnapshot shot(tabs);
        const RECT mine = ItemRect(tabs, selected);
        LONG lowest = 0;
        for (int i = 0; i < kTabCount; ++i) {
            const RECT r = ItemRect(tabs, i);
            EXPECT_GE(r.left, client.left) << i;
            EXPECT_LE(r.right, client.right) << i;
            EXPECT_GT(TextPixels(shot, r), 0) << "title " << i << " is drawn";
            lowest = std::max(lowest, r.bottom);
        }
        // The lowest row found over all tabs must be the selected tab's row, for each of the
        // first, a middle and the last tab.
        EXPECT_EQ(mine.bottom, lowest) << "the selected tab's row is the one next to the page";
    }
    // Rows are stretched to the full width (all but the last tab of a row end where the next begins).
    LONG widest = 0;
    for (int i = 0; i < kTabCount; ++i) widest = std::max(widest, ItemRect(tabs, i).right);
    // Some row must reach 2 pixels short of the right edge.
    EXPECT_EQ(widest, client.right - 2);
}

}  // namespace

namespace sheet_test {
namespace {

// Nine pages of template 10 are more than one row holds; the steps check the layout, then Cancel
// ends the sheet.
TEST_F(PropertySheetTest, ManyPagesWrapTheirTabsAboveThePage) {
    std::vector<PagePlan> plans(9, PagePlan{"Page", 10});
    std::vector<PagePlan*> pages;
    for (PagePlan& plan : plans) pages.push_back(&plan);
    Run(
        pages,
        [](HWND sheet) {
            HWND tab = TabOf(sheet);
            EXPECT_GE(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0), 2);
            EXPECT_EQ(GetWindow(tab, GW_CHILD), nullptr) << "rows, not scroll arrows";
            const RECT page = RectIn(CurrentPage(sheet), sheet);
            const RECT tabRect = RectIn(tab, sheet);
            WindowSnapshot shot(sheet);
            for (int i = 0; i < 9; ++i) {
                RECT r = ItemRect(tab, i);
                // Item rectangles are in the tab control's client coordinates; mapping them into
                // the sheet's lets them be compared with the page and the OK button.
                MapWindowPoints(tab, sheet, reinterpret_cast<POINT*>(&r), 2);
                EXPECT_LE(r.bottom, page.top) << "tab " << i << " stands above the page";
                EXPECT_LE(r.right, tabRect.right) << i;
                EXPECT_GT(TextPixels(shot, r), 0) << "title " << i << " is drawn";
            }
            EXPECT_LE(page.bottom, tabRect.bottom) << "the tab control holds the page";
            RECT client{};
            GetClientRect(sheet, &client);
            const RECT ok = RectIn(GetDlgItem(sheet, IDOK), sheet);
            EXPECT_GE(ok.top, tabRect.bottom) << "the buttons are below the tab control";
            EXPECT_LE(ok.bottom, client.bottom) << "and inside the sheet";
        },
        IDCANCEL);
}

}  // namespace
}  // namespace sheet_test
