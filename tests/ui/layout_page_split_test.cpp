// The layout page on test templates of its own over a sheet context of the installed
// printer: with the split-screen choices (their lists, selection, enable rules, immediate
// effect and read-back, restore defaults), without them while another page of the sheet
// has them, and refreshed from outside as the settings load and the setting lock page do.
#include <vector>

#include "layout_page.h"
#include "page_mechanics.h"
#include "platform/scripted_user.h"
#include "standin_sheet.h"

namespace ui_test {
namespace {

using namespace ui;

constexpr WORD kWithSplit = 314, kWithoutSplit = 315;

class LayoutPageSplitTest : public StandInSheetTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        MakeSheet(u"LayoutSheetStandIn");
    }
    void Open(WORD templateId) { OpenPage(nullptr, templateId, LayoutPageProc); }
    LRESULT Selected(int id) { return SendMessageW(Item(id), CB_GETCURSEL, 0, 0); }
    DevModePrivate& Priv() { return context->devMode.priv; }

    platform::user::ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
};

TEST_F(LayoutPageSplitTest, SplitChoicesAreShownChangedAtOnceAndReadBack) {
    Priv().main_splitscreen = 4, Priv().split_gap = 10, Priv().main_screenorder = 2;
    Priv().flags |= DMPF_PRINT_NOW;
    Open(kWithSplit);
    EXPECT_TRUE(context->pageFlags & UIPF_SPLIT_LIST);
    EXPECT_EQ(SendMessageW(Item(512), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(Item(514), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(Selected(512), 2);
    EXPECT_EQ(Selected(514), 1);
    EXPECT_TRUE(Checked(515));
    EXPECT_TRUE(IsWindowEnabled(Item(514)));
    user.Choose(Item(512), 1);  // two pictures
    EXPECT_EQ(Priv().main_splitscreen, 2);
    EXPECT_EQ(Priv().split_gap, 10);
    EXPECT_FALSE(IsWindowEnabled(Item(513)));
    EXPECT_FALSE(IsWindowEnabled(Item(514)));
    EXPECT_TRUE(IsWindowEnabled(Item(515)));
    user.Click(Item(515));
    user.Choose(Item(512), 2);
    user.Choose(Item(514), 0);
    EXPECT_EQ(Priv().main_screenorder, 1);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(Priv().main_splitscreen, 4);
    EXPECT_EQ(Priv().main_screenorder, 1);
    EXPECT_FALSE(Priv().flags & DMPF_PRINT_NOW);
}

TEST_F(LayoutPageSplitTest, SplitCountLocksWithPrintAdjustOrTheChart) {
    struct Case {
        const char* name;
        WORD printAdjust;
        DWORD chart;
        bool enabled;
    };
    const Case cases[] = {{"free", 0, 0, true}, {"print adjust", 1, 0, false}, {"adjustment chart", 0, 1, false}};
    for (const auto& c : cases) {
        Priv().print_adjust = c.printAdjust;
        Priv().adjust_chart = c.chart;
        Open(kWithSplit);
        EXPECT_EQ(IsWindowEnabled(Item(511)) != FALSE, c.enabled) << c.name;
        EXPECT_EQ(IsWindowEnabled(Item(512)) != FALSE, c.enabled) << c.name;
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(LayoutPageSplitTest, UnknownSplitAndOrderTakeTheFirstEntries) {
    Priv().main_splitscreen = 3, Priv().split_gap = 7, Priv().main_screenorder = 9;
    Open(kWithSplit);
    EXPECT_EQ(Selected(512), 0);
    EXPECT_EQ(Selected(514), 0);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(Priv().main_splitscreen, 1);
    EXPECT_EQ(Priv().split_gap, 0);
    EXPECT_EQ(Priv().main_screenorder, 1);
}

TEST_F(LayoutPageSplitTest, RestoreDefaultsTakesTheSplitDefaultsWhenThePageHasThem) {
    DriverDevMode defaults{};
    BuildDefaultDevMode(&defaults, context->devMode.dm.dmDeviceName, context->model, Printer());
    Priv().main_splitscreen = 4, Priv().split_gap = 10, Priv().main_screenorder = 2, Priv().main_enlarge = 1;
    Priv().flags |= DMPF_PRINT_NOW;
    Open(kWithSplit);
    user.Click(Item(200));
    EXPECT_EQ(Priv().main_splitscreen, defaults.priv.main_splitscreen);
    EXPECT_EQ(Priv().split_gap, defaults.priv.split_gap);
    EXPECT_EQ(Priv().main_screenorder, defaults.priv.main_screenorder);
    EXPECT_EQ(Priv().flags & DMPF_PRINT_NOW, defaults.priv.flags & DMPF_PRINT_NOW);
    EXPECT_EQ(Priv().main_enlarge, defaults.priv.main_enlarge);
    EXPECT_EQ(IsUpdating(dialog), 0u);
}

// Another page of the sheet has the split-screen list (the context says so), this one has
// not: reading this page leaves the split choices as they are.
TEST_F(LayoutPageSplitTest, APageWithoutTheSplitListReadsNoSplitChoices) {
    context->pageFlags |= UIPF_SPLIT_LIST;
    Priv().main_splitscreen = 4, Priv().split_gap = 10, Priv().main_screenorder = 2;
    Priv().flags |= DMPF_PRINT_NOW;
    Open(kWithoutSplit);
    for (UINT code : {PSN_KILLACTIVE, PSN_APPLY}) {
        Notify(code);
        EXPECT_EQ(Priv().main_splitscreen, 4);
        EXPECT_EQ(Priv().split_gap, 10);
        EXPECT_EQ(Priv().main_screenorder, 2);
        EXPECT_TRUE(Priv().flags & DMPF_PRINT_NOW);
    }
    // Restore defaults leaves them too.
    user.Click(Item(200));
    EXPECT_EQ(Priv().main_splitscreen, 4);
    EXPECT_EQ(Priv().main_screenorder, 2);
}

TEST_F(LayoutPageSplitTest, ReadBackWhileUpdatingLeavesTheDeviceModeAlone) {
    Open(kWithSplit);
    user.Click(Item(501));
    SetUpdating(dialog);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(Priv().use_margins, 0);
    ClearUpdating(dialog);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(Priv().use_margins, 1);
}

// The settings load and the setting lock page refresh the page through its window while it
// is alive.
TEST_F(LayoutPageSplitTest, RefreshShowsChangesMadeElsewhere) {
    Open(kWithoutSplit);
    ASSERT_TRUE(IsPageAlive(PAGE_SLOT_LAYOUT));
    ASSERT_EQ(context->pageWindow[PAGE_SLOT_LAYOUT], dialog);
    Priv().stg_mask |= STG_ENLARGE;
    RefreshLayoutPage(context->pageWindow[PAGE_SLOT_LAYOUT]);
    EXPECT_FALSE(IsWindowVisible(Item(500)));
    Priv().stg_mask &= ~STG_ENLARGE;
    Priv().main_enlarge = 1;
    Priv().main_interpolation = 2;
    RefreshLayoutPage(context->pageWindow[PAGE_SLOT_LAYOUT]);
    EXPECT_TRUE(IsWindowVisible(Item(500)));
    EXPECT_TRUE(Checked(500));
    EXPECT_EQ(SendMessageW(Item(503), CB_GETITEMDATA, Selected(503), 0), 2);
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_FALSE(IsPageAlive(PAGE_SLOT_LAYOUT));
}

}  // namespace
}  // namespace ui_test
