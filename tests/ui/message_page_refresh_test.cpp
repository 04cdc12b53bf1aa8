// The message page made from the installed resource library over a sheet context of its
// own, refreshed from outside as the settings load does, and its read-back guard.
#include "message_page.h"
#include "page_mechanics.h"
#include "standin_sheet.h"
#include "win/commctrl.h"

namespace ui_test {
namespace {

using namespace ui;

class MessagePageRefreshTest : public StandInSheetTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        // The page's up-downs, as the sheet's host makes them available.
        InitCommonControls();
        MakeSheet(u"MessageSheetStandIn");
        if (HasFatalFailure()) return;
        OpenPage(context->resourceLibrary, MESSAGE_PAGE_KIND, MessagePageProc, false);
    }
};

TEST_F(MessagePageRefreshTest, ALoadedDeviceModeIsShownThroughThePagesWindow) {
    ASSERT_TRUE(IsPageAlive(PAGE_SLOT_MESSAGE));
    ASSERT_EQ(context->pageWindow[PAGE_SLOT_MESSAGE], dialog);
    DevModePrivate& p = context->devMode.priv;
    p.msg_dispmsg = 0, p.msg_mode = 3, p.msg_horizontal = 12, p.msg_vertical = 34;
    RefreshMessagePage(context->pageWindow[PAGE_SLOT_MESSAGE]);
    EXPECT_FALSE(Checked(IDC_MSG_SHOW));
    EXPECT_TRUE(Checked(IDC_MSG_POSITION));
    EXPECT_TRUE(Checked(IDC_MSG_SMALL));
    EXPECT_EQ(Text(IDC_MSG_X), u"12");
    EXPECT_EQ(Text(IDC_MSG_Y), u"34");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_MSG_SMALL)));
    // A caller's negative position shows, and reads back, as the corner.
    p.msg_horizontal = -5;
    RefreshMessagePage(dialog);
    EXPECT_EQ(Text(IDC_MSG_X), u"0");
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_FALSE(IsPageAlive(PAGE_SLOT_MESSAGE));
}

TEST_F(MessagePageRefreshTest, ReadBackWhileUpdatingLeavesTheDeviceModeAlone) {
    DevModePrivate& p = context->devMode.priv;
    const WORD mode = p.msg_mode;
    CheckDlgButton(dialog, IDC_MSG_SMALL, BST_CHECKED);
    CheckDlgButton(dialog, IDC_MSG_POSITION, BST_CHECKED);
    SetUpdating(dialog);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(p.msg_mode, mode);
    ClearUpdating(dialog);
    Notify(PSN_APPLY);
    EXPECT_EQ(p.msg_mode, 3);
}

}  // namespace
}  // namespace ui_test
