// The message page made from the installed resource library over a sheet context of its
// own, refreshed from outside as the settings load does, and its read-back guard.
#include "message_page.h"
#include "page_mechanics.h"
#include "ui_fixture.h"
#include "win/commctrl.h"

namespace ui_test {
namespace {

using namespace ui;

LRESULT CALLBACK MessageSheetStandIn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class MessagePageRefreshTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        // The page's up-downs, as the sheet's host makes them available.
        InitCommonControls();
        WNDCLASSW wc{};
        wc.lpfnWndProc = MessageSheetStandIn;
        wc.lpszClassName = u"MessageSheetStandIn";
        RegisterClassW(&wc);
        sheet = CreateWindowExW(0, u"MessageSheetStandIn", u"sheet", WS_OVERLAPPED, 0, 0, 500, 500, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(sheet, nullptr);
        context = CreateUiContext(Printer(), nullptr);
        ASSERT_NE(context, nullptr);
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.lParam = reinterpret_cast<LPARAM>(context);
        dialog = CreateDialogParamW(context->resourceLibrary, MAKEINTRESOURCEW(MESSAGE_PAGE_KIND), sheet,
                                    MessagePageProc, reinterpret_cast<LPARAM>(&page));
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        if (sheet) DestroyWindow(sheet);
        if (context) DestroyUiContext(context);
        UiLibraryTest::TearDown();
    }
    void Notify(UINT code) {
        NMHDR header{sheet, 0, code};
        SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
    std::u16string Text(int id) {
        WCHAR text[16] = {};
        GetDlgItemTextW(dialog, id, text, 16);
        return text;
    }
    bool Checked(int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

    HWND sheet = nullptr;
    HWND dialog = nullptr;
    UiContext* context = nullptr;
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
