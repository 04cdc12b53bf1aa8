// The status monitor's own resources as its frame takes them: the frame of id 5128 gets its
// title and its menu (one pop-up holding a separator, never shown).
#include <gtest/gtest.h>

#include <string>

#include "afx/afxwin.h"
#include "monitor_dialog.h"
#include "platform/text.h"

namespace {

class Frame : public CFrameWnd {};

TEST(MonitorResources, TheFrameGetsItsTitleAndMenu) {
    Frame frame;
    ASSERT_TRUE(frame.LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    WCHAR title[64] = {};
    GetWindowTextW(frame.m_hWnd, title, 64);
    EXPECT_EQ(platform::ToUtf8(platform::WideView(title)), "RT-310 Series Status Monitor");
    HMENU menu = GetMenu(frame.m_hWnd);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    char text[16] = {};
    EXPECT_EQ(GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION), 5);
    EXPECT_STREQ(text, "POPUP");
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), (1u << 8) | MF_POPUP);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(popup), 1);
    EXPECT_EQ(GetMenuState(popup, 0, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)), nullptr);
    frame.DestroyWindow();
    EXPECT_EQ(GetMenuItemCount(menu), -1);  // gone with the frame
}

}  // namespace
