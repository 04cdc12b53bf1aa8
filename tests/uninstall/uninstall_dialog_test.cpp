// The uninstaller's main dialog in this process, with the program's own resources: its
// title, question and system menu, and the about box its menu item opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scripted_user.h"
#include "platform/text.h"
#include "platform/user_hooks.h"
#include "uninst_dialog.h"
#include "windows.h"

namespace {

std::string TextOf(HWND window) {
    WCHAR text[512] = {};
    GetWindowTextW(window, text, 512);
    return platform::ToUtf8(platform::WideView(text));
}

TEST(UninstallDialog, TitleQuestionAndTheAboutItem) {
    const size_t windows = platform::user::testing::LiveWindows();
    std::vector<std::string> failures;
    platform::user::ScriptedUser user([&](const std::string& m) { failures.push_back(m); });
    bool aboutShown = false;
    user.WhenDialogOpens(
        102,
        [&](HWND dialog) {
            EXPECT_EQ(TextOf(dialog), "Qelo RT-B640L Printer Driver Setup");
            EXPECT_EQ(TextOf(GetDlgItem(dialog, 1003)), "Do you want to remove the Qelo RT-B640L Printer Driver?");
            HMENU menu = GetSystemMenu(dialog, FALSE);
            ASSERT_NE(menu, nullptr);
            // The standard items, a separator and the about item with command 16.
            ASSERT_EQ(GetMenuItemCount(menu), 9);
            EXPECT_EQ(GetMenuItemID(menu, 7), 0u);
            EXPECT_EQ(GetMenuItemID(menu, 8), 16u);
            char item[64] = {};
            EXPECT_EQ(GetMenuStringA(menu, 16, item, sizeof item, MF_BYCOMMAND), 17);
            EXPECT_STREQ(item, "&About DLGinst...");
            EXPECT_NE(SendMessageW(dialog, 0x0037 /* WM_QUERYDRAGICON */, 0, 0), 0);
            // The menu item's command opens the about box.
            SendMessageW(dialog, WM_SYSCOMMAND, 16, 0);
            EXPECT_TRUE(aboutShown);
        },
        IDCANCEL);
    user.WhenDialogOpens(
        100,
        [&](HWND about) {
            aboutShown = true;
            EXPECT_EQ(TextOf(about), "About Qelo RT-310 Series Printer Driver Setup");
        },
        IDOK);
    {
        CDLGinstDlg dialog("Qelo RT-B640L", "RTB640.inf");
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(platform::user::testing::LiveWindows(), windows);
}

}  // namespace
