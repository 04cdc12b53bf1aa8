// Tab controls: items and the selection, and TCN_SELCHANGING / TCN_SELCHANGE only on a
// user's choice.
#include "comctl_fixture.h"

using comctl_test::CommonControlTest;
using comctl_test::Sequence;

namespace {

// Adds a way to build a tab control with named items, and a mouse click on one of them.
class TabControlTest : public CommonControlTest {
protected:
    // Inserts each name at its own index with lParam 100 plus the index. Each insert must answer
    // that index.
    HWND MakeTabs(std::initializer_list<const char16_t*> names) {
        HWND tabs = Make(WC_TABCONTROLW, 0, 300, 300, 100);
        int index = 0;
        for (const char16_t* name : names) {
            TCITEMW item{};
            item.mask = TCIF_TEXT | TCIF_PARAM;
            item.pszText = const_cast<LPWSTR>(name);
            item.lParam = 100 + index;
            EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)),
                      index);
            ++index;
        }
        return tabs;
    }
    // Presses and releases the mouse at the centre of the item's rectangle. If the rectangle
    // cannot be fetched, the ASSERT returns from this helper only.
    static void ClickTab(HWND tabs, int index) {
        RECT r{};
        ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        SendMessageW(tabs, WM_LBUTTONDOWN, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        SendMessageW(tabs, WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
};

TEST_F(TabControlTest, ItemsAndSelectionMessages) {
    HWND tabs = Make(WC_TABCONTROLW, 0, 301, 300, 100);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), -1) << "no items, no selection";
    // A null item pointer is rejected with -1.
    EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, 0, 0), -1) << "no item";
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(u"Colour");
    item.lParam = 7;
    // Index 5 on an empty control appends, so the item lands at 0 and becomes selected.
    EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, 5, reinterpret_cast<LPARAM>(&item)), 0) << "past the end appends";
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0) << "the first item is selected";
    item.pszText = const_cast<LPWSTR>(u"Layout");
    item.lParam = 8;
    // Inserting before the selected item moves the selection to index 1 with its item.
    EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1) << "the selection follows its item";
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    // A 4-character buffer takes three characters plus the terminator, hence "Col".
    char16_t text[4] = {u'?', u'?', u'?', u'?'};
    TCITEMW out{};
    out.mask = TCIF_TEXT | TCIF_PARAM;
    out.pszText = text;
    out.cchTextMax = 4;
    EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&out)));
    EXPECT_EQ(std::u16string(text), u"Col") << "cut to the buffer, terminated";
    EXPECT_EQ(out.lParam, 7);
    // Index 2 equals the count, so there is no such item.
    EXPECT_FALSE(SendMessageW(tabs, TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&out)));
    struct Case {
        const char* name;
        WPARAM index;
        LRESULT answer;
        LRESULT selected;
    };
    // TCM_SETCURSEL answers the previous selection, or -1 for a bad index and leaves the selection
    // alone. Selecting 0 while 1 is selected answers 1, then selecting 1 answers 0.
    const Case cases[] = {{"select the first", 0, 1, 0}, {"select the second", 1, 0, 1},
                          {"no such item", 2, -1, 1}, {"negative", static_cast<WPARAM>(-1), -1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, c.index, 0), c.answer) << c.name;
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), c.selected) << c.name;
    }
    EXPECT_FALSE(SendMessageW(tabs, TCM_DELETEITEM, 2, 0)) << "an index equal to the count";
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    // Deleting item 0 while item 1 is selected leaves that same item selected, now at index 0.
    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), -1);
    UpdateWindow(tabs);
    // `told` holds what the parent was notified of; UpdateWindow lets a paint happen first.
    EXPECT_TRUE(told.empty()) << "TCM_SETCURSEL tells the parent nothing";
}

TEST_F(TabControlTest, UsersChoiceAsksThenTells) {
    HWND tabs = MakeTabs({u"Paper", u"Colour", u"About"});
    UpdateWindow(tabs);
    ClickTab(tabs, 2);
    EXPECT_EQ(told, (Sequence{"WM_NOTIFY TCN_SELCHANGING", "WM_NOTIFY TCN_SELCHANGE"}));
    // `selections` records the current selection at each notification: 0 while changing, 2 once
    // changed.
    EXPECT_EQ(selections, (std::vector<LRESULT>{0, 2})) << "SELCHANGING before, SELCHANGE after the change";
    told.clear();
    ClickTab(tabs, 2);
    EXPECT_TRUE(told.empty()) << "the selected tab again is no change";
    // `refuse` makes the parent answer TRUE to TCN_SELCHANGING, which cancels the change.
    refuse.insert(TCN_SELCHANGING);
    SendMessageW(tabs, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(told, (Sequence{"WM_NOTIFY TCN_SELCHANGING"}));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2) << "a refused change keeps the selection";
    refuse.clear();
    told.clear();
    // From tab 2: left goes to 1 and right back to 2, each as a SELCHANGING and SELCHANGE pair; a
    // right at the last tab sends nothing, so the log holds two pairs.
    SendMessageW(tabs, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 0);  // past the last: nothing
    EXPECT_EQ(told, (Sequence{"WM_NOTIFY TCN_SELCHANGING", "WM_NOTIFY TCN_SELCHANGE", "WM_NOTIFY TCN_SELCHANGING",
                              "WM_NOTIFY TCN_SELCHANGE"}));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
}

}  // namespace
