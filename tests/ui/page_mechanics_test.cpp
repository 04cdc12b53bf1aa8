// The page machinery on a test page of the test's own resources, over a real sheet context
// of the installed printer: the context found through the dialog, the updating guard of the
// read-back, restore defaults, the change notice to the sheet, and the control operations
// driven by the scripted user.
#include <vector>

#include "page_mechanics.h"
#include "platform/scripted_user.h"
#include "platform/user_hooks.h"
#include "standin_sheet.h"

namespace ui_test {
namespace {

using namespace ui;

// The test's own dialog resource for the page; the control ids below belong to it, and
// kOtherScroll is a scroll bar that is not the copies one.
constexpr WORD kMechanicsPage = 300;
constexpr int kClampEdit = 110, kDigitsEdit = 111, kSignedEdit = 112, kCombo = 120, kList = 121;
constexpr int kOtherScroll = 105;

int g_changes = 0;
// Counts calls of ShowCopies; the restore test zeroes it just before clicking.
int g_restoreRefreshes = 0;

LRESULT CALLBACK SheetStandIn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PSM_CHANGED) ++g_changes;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Refresh callback: shows the working device mode's copies in the copies edit, so a restore can be
// seen to reach the page exactly once.
void ShowCopies(HWND dialog) {
    ++g_restoreRefreshes;
    SetDlgInt(dialog, IDC_COPIES_EDIT, GetPageDevMode(dialog)->dm.dmCopies, TRUE);
}

// Take-defaults callback for restore: copies only the copies field from the fresh default, which
// is why fields of other pages, such as the negative flag, survive.
void TakeCopies(DriverDevMode* working, const DriverDevMode* defaults) { working->dm.dmCopies = defaults->dm.dmCopies; }

// Reads the page back into the working device mode, as a page does at PSN_KILLACTIVE.
void ReadBack(HWND dialog) {
    // Under the updating guard the read-back is skipped, so values shown while the page is being
    // filled never flow back into the device mode.
    if (IsUpdating(dialog)) return;
    GetPageDevMode(dialog)->dm.dmCopies = static_cast<SHORT>(GetDlgInt(dialog, IDC_COPIES_EDIT, 1, TRUE));
}

INT_PTR CALLBACK TestPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // Binds the page to its sheet context and takes the main slot; GetPageDevMode and the
            // other accessors depend on it, so it comes first.
            InitPageContext(dialog, lParam, PAGE_SLOT_MAIN, TRUE);
            // The edit given 0 takes digits only; the one given -32 also takes a leading minus, as
            // the beep cases show.
            SubclassNumericEdit(dialog, kDigitsEdit, 0);
            SubclassNumericEdit(dialog, kSignedEdit, -32);
            ShowCopies(dialog);
            // Drops the guard once the page shows its values, so later read-backs count; the tests
            // expect it down after opening.
            ClearUpdating(dialog);
            SetPageAlive(PAGE_SLOT_MAIN, TRUE);
            return FALSE;
        case WM_NOTIFY:
            if (reinterpret_cast<NMHDR*>(lParam)->code == PSN_KILLACTIVE) ReadBack(dialog);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_RESTORE_DEFAULTS && HIWORD(wParam) == BN_CLICKED)
                RestorePageDefaults(dialog, TakeCopies, ShowCopies);
            // Clamps to 1..50 when the edit loses focus: letters or anything below give 1,
            // anything above gives 50.
            if (LOWORD(wParam) == kClampEdit && HIWORD(wParam) == EN_KILLFOCUS) EditClampInt(dialog, kClampEdit, 1, 50);
            return 0;
        case WM_VSCROLL:
            // Returns StepCopiesScroll's answer: 1 when the copies scroll bar was stepped, 0 for
            // any other bar.
            return StepCopiesScroll(dialog, wParam, reinterpret_cast<HWND>(lParam), TRUE);
        case WM_DESTROY:
            // Clears the main slot's alive flag, so IsPageAlive turns false once the page is
            // destroyed.
            SetPageAlive(PAGE_SLOT_MAIN, FALSE);
            return 0;
    }
    return FALSE;
}

class PageMechanicsTest : public StandInSheetTest {
protected:
    void SetUp() override {
        // Each step stops at a fatal failure so that no later step runs without a sheet.
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        g_changes = 0;
        MakeSheet(u"SheetStandIn", SheetStandIn);
        if (HasFatalFailure()) return;
        OpenPage(nullptr, kMechanicsPage, TestPageProc);
    }

    // Any message the scripted user reports counts as a test failure.
    platform::user::ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
};

TEST_F(PageMechanicsTest, PageFindsItsContextAndTakesItsSlot) {
    EXPECT_EQ(GetUiContext(dialog), context);
    EXPECT_EQ(GetPageDevMode(dialog), &context->devMode);
    EXPECT_EQ(GetPagePrivate(dialog), &context->devMode.priv);
    EXPECT_EQ(GetPageModel(dialog), context->model);
    EXPECT_EQ(context->pageWindow[PAGE_SLOT_MAIN], dialog);
    EXPECT_EQ(IsUpdating(dialog), 0u);
    EXPECT_TRUE(IsPageAlive(PAGE_SLOT_MAIN));
    // A window without a context counts as updating and changes nothing.
    EXPECT_EQ(IsUpdating(sheet), 1u);
    EXPECT_EQ(GetUiContext(sheet), nullptr);
    // Setting the guard on a window with no context must not reach the page's context.
    SetUpdating(sheet);
    EXPECT_EQ(IsUpdating(dialog), 0u);
    // Destroying the page runs its WM_DESTROY, which clears the alive flag; the handle is then
    // cleared because it names no window.
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_FALSE(IsPageAlive(PAGE_SLOT_MAIN));
}

TEST_F(PageMechanicsTest, ReadBackWhileUpdatingLeavesTheDeviceModeAlone) {
    const SHORT before = context->devMode.dm.dmCopies;
    // Three above the current copies, so a read-back shows as a change of exactly 3.
    SetDlgInt(dialog, IDC_COPIES_EDIT, before + 3, TRUE);
    SetUpdating(dialog);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(context->devMode.dm.dmCopies, before);
    ClearUpdating(dialog);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(context->devMode.dm.dmCopies, before + 3);
}

TEST_F(PageMechanicsTest, RestoreDefaultsTakesThePagesFieldsFromAFreshDefault) {
    context->devMode.dm.dmCopies = 7;
    const DWORD flags = context->devMode.priv.flags;
    // Flips a flag that belongs to another page, to prove that restore leaves it.
    context->devMode.priv.flags = flags ^ DMPF_NEGATIVE;
    g_restoreRefreshes = 0;
    user.Click(Item(IDC_RESTORE_DEFAULTS));
    user.Pump();
    EXPECT_EQ(context->devMode.dm.dmCopies, DefaultDevMode().dm.dmCopies);
    EXPECT_EQ(context->devMode.priv.flags, flags ^ DMPF_NEGATIVE) << "fields of other pages stay";
    EXPECT_EQ(g_restoreRefreshes, 1);
    EXPECT_EQ(IsUpdating(dialog), 0u);
    EXPECT_GE(g_changes, 1);
    EXPECT_EQ(GetFocus(), Item(IDC_RESTORE_DEFAULTS));
}

TEST_F(PageMechanicsTest, ClampedEditTakesItsRangeWhenLeft) {
    struct Case {
        const char* name;
        const char16_t* typed;
        const char16_t* left;
    };
    const Case cases[] = {{"letters", u"abc", u"1"}, {"above the range", u"75", u"50"}, {"inside", u"7", u"7"},
                          {"below the range", u"0", u"1"}, {"negative", u"-5", u"1"},
                          {"at the maximum", u"50", u"50"}, {"one above the maximum", u"51", u"50"},
                          {"at the minimum", u"1", u"1"}};
    for (const auto& c : cases) {
        SetDlgItemTextW(dialog, kClampEdit, u"");
        user.Focus(Item(kClampEdit));
        user.Type(Item(kClampEdit), c.typed);
        // Moving focus away sends EN_KILLFOCUS, which is when the page clamps; Pump lets it be
        // handled before the text is read.
        user.Focus(Item(IDC_RESTORE_DEFAULTS));
        user.Pump();
        EXPECT_EQ(Text(kClampEdit), c.left) << c.name;
    }
}

TEST_F(PageMechanicsTest, NumericEditsBeepAtOtherCharacters) {
    struct Case {
        const char* name;
        int id;
        const char16_t* typed;
        const char16_t* shown;
        unsigned beeps;
    };
    const Case cases[] = {
        {"digits", kDigitsEdit, u"123", u"123", 0},
        {"a letter", kDigitsEdit, u"1a2", u"12", 1},
        {"a minus in an unsigned edit", kDigitsEdit, u"-4", u"4", 1},
        {"a minus at the start", kSignedEdit, u"-12", u"-12", 0},
        {"a minus inside", kSignedEdit, u"1-2", u"12", 1},
        {"a letter in a signed edit", kSignedEdit, u"x", u"", 1},
    };
    for (const auto& c : cases) {
        SetDlgItemTextW(dialog, c.id, u"");
        user.Focus(Item(c.id));
        // Beeps are counted per case as the difference from a global counter.
        const unsigned before = platform::user::testing::Beeps();
        user.Type(Item(c.id), c.typed);
        user.Pump();
        EXPECT_EQ(Text(c.id), c.shown) << c.name;
        EXPECT_EQ(platform::user::testing::Beeps() - before, c.beeps) << c.name;
    }
}

TEST_F(PageMechanicsTest, CopiesScrollBarStepsWithinItsRange) {
    struct Case {
        const char* name;
        const char16_t* shown;  // the edit's text before
        UINT code;
        int position;
        const char16_t* after;
    };
    // Copies of 9 are the starting point whenever the edit holds no number inside 1..50: an empty
    // edit stepped up gives 10, and 70 stepped down gives 8.
    context->devMode.dm.dmCopies = 9;
    // Up raises the count: a line is 1, a page is 2, and results are held to 1..50; a thumb
    // position of 0xFFFF, -1 as a 16-bit value, gives 1.
    const Case cases[] = {
        {"line up", u"5", SB_LINEUP, 0, u"6"},          {"line up at the top", u"50", SB_LINEUP, 0, u"50"},
        {"line down", u"5", SB_LINEDOWN, 0, u"4"},      {"line down at the bottom", u"1", SB_LINEDOWN, 0, u"1"},
        {"page up", u"5", SB_PAGEUP, 0, u"7"},          {"page down", u"2", SB_PAGEDOWN, 0, u"1"},
        {"empty edit starts from the copies", u"", SB_LINEUP, 0, u"10"},
        {"out of range starts from the copies", u"70", SB_LINEDOWN, 0, u"8"},
        {"thumb to 0", u"5", SB_THUMBTRACK, 0, u"1"},   {"thumb to 51", u"5", SB_THUMBPOSITION, 51, u"50"},
        {"thumb to 20", u"5", SB_THUMBTRACK, 20, u"20"}, {"top", u"5", SB_TOP, 0, u"50"},
        {"bottom", u"5", SB_BOTTOM, 0, u"1"},           {"end scroll changes nothing", u"5", SB_ENDSCROLL, 0, u"5"},
        // The edit's value counts only inside 1..50: at its ends it does, one outside not.
        {"edit at 50", u"50", SB_LINEDOWN, 0, u"49"},   {"edit at 51 starts from the copies", u"51", SB_LINEDOWN, 0, u"8"},
        {"edit at 1", u"1", SB_LINEUP, 0, u"2"},        {"edit at 0 starts from the copies", u"0", SB_LINEUP, 0, u"10"},
        {"page up one below the top", u"49", SB_PAGEUP, 0, u"50"},
        {"thumb to 50", u"5", SB_THUMBTRACK, 50, u"50"}, {"thumb to 1", u"5", SB_THUMBPOSITION, 1, u"1"},
        {"thumb to -1", u"5", SB_THUMBTRACK, 0xFFFF, u"1"},
    };
    for (const auto& c : cases) {
        SetDlgItemTextW(dialog, IDC_COPIES_EDIT, c.shown);
        user.Scroll(Item(IDC_COPIES_SCROLL), c.code, c.position);
        user.Pump();
        EXPECT_EQ(Text(IDC_COPIES_EDIT), c.after) << c.name;
    }
    const int changes = g_changes;
    SetDlgItemTextW(dialog, IDC_COPIES_EDIT, u"5");
    // Called directly: a bar other than the copies one is not handled, and the edit keeps 5.
    EXPECT_EQ(StepCopiesScroll(dialog, SB_LINEUP, Item(kOtherScroll), TRUE), 0) << "another scroll bar";
    EXPECT_EQ(Text(IDC_COPIES_EDIT), u"5");
    EXPECT_EQ(StepCopiesScroll(dialog, SB_LINEUP, Item(IDC_COPIES_SCROLL), TRUE), 1);
    // Stepping also moves the copies bar to the new count, 6, and sends one change notice.
    EXPECT_EQ(GetScrollPos(Item(IDC_COPIES_SCROLL), SB_CTL), 6);
    EXPECT_EQ(g_changes, changes + 1);
}

TEST_F(PageMechanicsTest, ListHelpersFallBackToTheirDefaults) {
    HWND combo = Item(kCombo);
    // With no item selected, the given default comes back.
    EXPECT_EQ(ComboGetSelData(dialog, kCombo, 99), 99) << "nothing selected";
    for (LONG data : {10, -3, 30}) {
        const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
        SendMessageW(combo, CB_SETITEMDATA, index, static_cast<LPARAM>(data));
    }
    EXPECT_EQ(ComboSelectByData(dialog, kCombo, 30), 2);
    EXPECT_EQ(ComboGetSelData(dialog, kCombo, 99), 30);
    // -3 is stored as item data and is still found, so data is compared as a signed value.
    EXPECT_EQ(ComboSelectByData(dialog, kCombo, -3), 1) << "compared as signed values";
    // A value no item carries selects the first item and returns its index 0; an index past the
    // end, 9, does the same.
    EXPECT_EQ(ComboSelectByData(dialog, kCombo, 77), 0) << "a value no item carries";
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(ComboSelectIndex(dialog, kCombo, 2), 2);
    EXPECT_EQ(ComboSelectIndex(dialog, kCombo, 9), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    // Nothing is selected in the list, so its default 5 comes back.
    EXPECT_EQ(ListGetSelData(dialog, kList, 5), 5);
    EXPECT_EQ(GetDlgInt(dialog, kClampEdit, 42, TRUE), 42) << "an empty edit is no number";
    SetDlgInt(dialog, kClampEdit, -7, TRUE);
    EXPECT_EQ(GetDlgInt(dialog, kClampEdit, 42, TRUE), -7);
}

TEST_F(PageMechanicsTest, RadioAndLimitHelpers) {
    // 130..132 are three radio buttons; with none checked, or with first above last, the index is
    // 0.
    EXPECT_EQ(GetCheckedRadioIndex(dialog, 130, 132), 0) << "none checked";
    EXPECT_TRUE(CheckRadioByIndex(dialog, 130, 132, 2));
    EXPECT_EQ(GetCheckedRadioIndex(dialog, 130, 132), 2);
    EXPECT_EQ(GetCheckedRadioIndex(dialog, 132, 130), 0) << "first above last";
    struct Case {
        const char* name;
        LONG min, max;
        LRESULT limit;
    };
    // The limit is the larger of the maximum's digits and a negative minimum's digits plus its
    // sign: -32..32 gives max(2, 3) = 3, and -1000..50 gives 5.
    const Case cases[] = {{"-32..32", -32, 32, 3}, {"0..100", 0, 100, 3}, {"-1000..50", -1000, 50, 5},
                          {"1..9", 1, 9, 1},       {"0..99999", 0, 99999, 5}};
    for (const auto& c : cases) {
        EditLimitForRange(dialog, kClampEdit, c.min, c.max);
        EXPECT_EQ(SendMessageW(Item(kClampEdit), EM_GETLIMITTEXT, 0, 0), c.limit) << c.name;
    }
    // The digits of the maximum, and of a negative minimum with its sign, at each step.
    const Case steps[] = {{"max 9", 0, 9, 1},       {"max 10", 0, 10, 2},     {"max 99", 0, 99, 2},
                          {"max 100", 0, 100, 3},   {"max 999", 0, 999, 3},   {"max 1000", 0, 1000, 4},
                          {"max 9999", 0, 9999, 4}, {"max 10000", 0, 10000, 5}, {"min -9", -9, 5, 2},
                          {"min -10", -10, 5, 3},   {"min -99", -99, 5, 3},   {"min -100", -100, 5, 4},
                          {"min -9999", -9999, 5, 5}, {"min -10000", -10000, 5, 6}};
    for (const auto& c : steps) {
        EditLimitForRange(dialog, kClampEdit, c.min, c.max);
        EXPECT_EQ(SendMessageW(Item(kClampEdit), EM_GETLIMITTEXT, 0, 0), c.limit) << c.name;
        // With a minimum of 0 only the maximum counts, so EditLimitForMax must agree.
        if (c.min == 0) {
            EditLimitForMax(dialog, kClampEdit, c.max);
            EXPECT_EQ(SendMessageW(Item(kClampEdit), EM_GETLIMITTEXT, 0, 0), c.limit) << c.name << ", by the maximum";
        }
    }
}

TEST_F(PageMechanicsTest, ChangeNoticeGoesToTheOwnerOrParent) {
    const int before = g_changes;
    MarkPageChanged(dialog);
    EXPECT_EQ(g_changes, before + 1);
    MarkPageChanged(sheet);  // neither owner nor parent
    EXPECT_EQ(g_changes, before + 1);
}

}  // namespace
}  // namespace ui_test
