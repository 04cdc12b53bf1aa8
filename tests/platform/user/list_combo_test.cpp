// Combo boxes and list boxes: the item messages, CB_SETCURSEL without a notification,
// CBN_SELCHANGE and LBN_SELCHANGE only on a user's choice.
#include "control_fixture.h"
#include "platform/text.h"

using user_test::ControlTest;
using user_test::Sequence;

namespace {

// One row of message codes per control kind, so the same test body runs on combo boxes and list
// boxes. err is that kind's error answer.
struct Codes {
    const char* name;
    const char16_t* cls;
    DWORD style;
    UINT add, insert, reset, count, setSel, getSel, setData, getData, findExact, getText;
    LRESULT err;
};

const Codes kKinds[] = {
    {"combo", WC_COMBOBOXW, CBS_DROPDOWNLIST, CB_ADDSTRING, CB_INSERTSTRING, CB_RESETCONTENT, CB_GETCOUNT,
     CB_SETCURSEL, CB_GETCURSEL, CB_SETITEMDATA, CB_GETITEMDATA, CB_FINDSTRINGEXACT, CB_GETLBTEXT, CB_ERR},
    {"list", WC_LISTBOXW, LBS_NOTIFY, LB_ADDSTRING, LB_INSERTSTRING, LB_RESETCONTENT, LB_GETCOUNT, LB_SETCURSEL,
     LB_GETCURSEL, LB_SETITEMDATA, LB_GETITEMDATA, LB_FINDSTRINGEXACT, LB_GETTEXT, LB_ERR},
};

// Passes the string's address as the LPARAM that the item messages read.
LPARAM Text(const char16_t* s) { return reinterpret_cast<LPARAM>(s); }

// Building "Alpha, Beta, Gamma, Delta": inserting "Beta" at 1 pushes "Gamma" to 2, and inserting
// at -1 appends at 3. Inserting at 9, beyond the count, fails. Index 2 is therefore "Gamma", whose
// data and text the test reads.
TEST_F(ControlTest, ItemMessagesAnswerAsDocumentedAndNotifyNothing) {
    for (const auto& k : kKinds) {
        SCOPED_TRACE(k.name);
        HWND c = Make(k.cls, k.style, 30, u"", "c");
        EXPECT_EQ(SendMessageW(c, k.getSel, 0, 0), k.err);
        EXPECT_EQ(SendMessageW(c, k.add, 0, Text(u"Alpha")), 0);
        EXPECT_EQ(SendMessageW(c, k.add, 0, Text(u"Gamma")), 1);
        EXPECT_EQ(SendMessageW(c, k.insert, 1, Text(u"Beta")), 1);
        EXPECT_EQ(SendMessageW(c, k.insert, static_cast<WPARAM>(-1), Text(u"Delta")), 3);
        EXPECT_EQ(SendMessageW(c, k.insert, 9, Text(u"Past")), k.err);
        EXPECT_EQ(SendMessageW(c, k.count, 0, 0), 4);
        EXPECT_EQ(SendMessageW(c, k.setData, 2, 0x1234), TRUE);
        EXPECT_EQ(SendMessageW(c, k.getData, 2, 0), 0x1234);
        EXPECT_EQ(SendMessageW(c, k.getData, 7, 0), k.err);
        EXPECT_EQ(SendMessageW(c, k.setData, 7, 1), k.err);
        // The exact search ignores case ("beta" finds "Beta") but needs the whole string, so "Bet"
        // fails.
        EXPECT_EQ(SendMessageW(c, k.findExact, static_cast<WPARAM>(-1), Text(u"beta")), 1);
        EXPECT_EQ(SendMessageW(c, k.findExact, static_cast<WPARAM>(-1), Text(u"Bet")), k.err);
        EXPECT_EQ(SendMessageW(c, k.setSel, 2, 0), 2);
        EXPECT_EQ(SendMessageW(c, k.getSel, 0, 0), 2);
        WCHAR buffer[16] = {};
        EXPECT_EQ(SendMessageW(c, k.getText, 2, reinterpret_cast<LPARAM>(buffer)), 5);
        EXPECT_EQ(std::u16string(buffer), u"Gamma");
        // Per the test's own comment, a failed selection also clears the one before it, so the
        // next read gives the error.
        EXPECT_EQ(SendMessageW(c, k.setSel, 9, 0), k.err);  // out of range: no selection
        EXPECT_EQ(SendMessageW(c, k.getSel, 0, 0), k.err);
        EXPECT_EQ(SendMessageW(c, k.reset, 0, 0), 0);
        EXPECT_EQ(SendMessageW(c, k.count, 0, 0), 0);
        EXPECT_TRUE(log.Entries().empty());
        DestroyWindow(c);
    }
}

// A search starts after the item given and wraps round to it; -1 searches from the top.
TEST_F(ControlTest, ExactSearchesStartAfterTheGivenItemAndWrap) {
    struct Case {
        INT start;
        const char16_t* text;
        LRESULT found;  // -2: the kind's error
    };
    // Items are Alpha(0), Beta(1), alpha(2), Gamma(3). Starting at 2, the search checks 3 then
    // wraps to 0. Starting at 1 with "beta", it checks 2, 3 and 0 before 1 itself.
    const Case cases[] = {
        {-1, u"alpha", 0}, {0, u"alpha", 2}, {1, u"ALPHA", 2}, {2, u"alpha", 0},
        {3, u"alpha", 0},  {1, u"beta", 1},  {3, u"Gamma", 3}, {0, u"Delta", -2},
    };
    for (const auto& k : kKinds) {
        SCOPED_TRACE(k.name);
        HWND c = Make(k.cls, k.style, 31, u"", "c");
        // A plain kind, so adding appends and the indexes are as listed above.
        for (const char16_t* item : {u"Alpha", u"Beta", u"alpha", u"Gamma"}) SendMessageW(c, k.add, 0, Text(item));
        for (const auto& f : cases) {
            EXPECT_EQ(SendMessageW(c, k.findExact, static_cast<WPARAM>(f.start), Text(f.text)),
                      f.found == -2 ? k.err : f.found)
                << f.start << " " << platform::ToUtf8(f.text);
        }
        DestroyWindow(c);
    }
}

TEST_F(ControlTest, AUsersChoiceNotifiesTheParent) {
    HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST, 40, u"", "combo");
    SendMessageW(combo, CB_ADDSTRING, 0, Text(u"One"));
    SendMessageW(combo, CB_ADDSTRING, 0, Text(u"Two"));
    // Setting the selection from code notifies nothing, so only the arrow key below produces an
    // entry.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);  // the arrow key on the closed box
    SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);  // already the last: nothing changes
    EXPECT_EQ(log.Entries(), Sequence{"parent WM_COMMAND id=40 code=0x1 from=combo"});
    // The window text of a drop-down list follows the chosen item.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    WCHAR text[8];
    GetWindowTextW(combo, text, 8);
    EXPECT_EQ(std::u16string(text), u"Two");
    HWND quiet = Make(WC_LISTBOXW, 0, 41, u"", "quiet");  // without LBS_NOTIFY
    SendMessageW(quiet, LB_ADDSTRING, 0, Text(u"A"));
    SendMessageW(quiet, WM_KEYDOWN, VK_DOWN, 0);
    // Starting with no selection, the arrow selects item 0 but sends no notification.
    EXPECT_EQ(SendMessageW(quiet, LB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(log.Entries().empty());
}

// The order ignores case: "C" sorts after "b" and goes to 1, and "a" then goes before both.
TEST_F(ControlTest, SortedListsInsertInOrder) {
    HWND c = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_SORT, 42, u"", "sorted");
    EXPECT_EQ(SendMessageW(c, CB_ADDSTRING, 0, Text(u"b")), 0);
    EXPECT_EQ(SendMessageW(c, CB_ADDSTRING, 0, Text(u"C")), 1);
    EXPECT_EQ(SendMessageW(c, CB_ADDSTRING, 0, Text(u"a")), 0);
}

}  // namespace
