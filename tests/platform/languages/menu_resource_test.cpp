// Menus loaded from resources: their items, pop-ups and flags as the template gives them, the
// copy in the thread's language, and the menu a top-level window is created with or given,
// which goes with the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {

// GetMenuItemID gives this for an item that opens a pop-up, and GetMenuState gives it for a
// command that no item carries.
constexpr UINT kNoId = 0xFFFFFFFFu;

// The buffer starts zeroed, so a separator, or an item the call cannot find, comes back as an
// empty string rather than stale characters.
std::string ItemText(HMENU menu, UINT item, UINT flags) {
    WCHAR text[64] = {};
    GetMenuStringW(menu, item, text, 64, flags);
    return platform::ToUtf8(platform::WideView(text));
}

struct Item {
    std::string text;
    UINT id;
    UINT state;
};

// GetMenuItemCount is asked again on each pass; for a destroyed handle it gives -1, so the loop
// never runs and the list is empty.
std::vector<Item> Items(HMENU menu) {
    std::vector<Item> out;
    for (INT i = 0; i < GetMenuItemCount(menu); ++i)
        out.push_back({ItemText(menu, static_cast<UINT>(i), MF_BYPOSITION), GetMenuItemID(menu, i),
                       GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION)});
    return out;
}

// The ASSERT on the sizes returns only from this helper, so a count mismatch skips the item checks
// but lets the calling test go on; SCOPED_TRACE tags each failure with the item's position.
void ExpectItems(HMENU menu, const std::vector<Item>& expected) {
    const auto items = Items(menu);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].text, expected[i].text);
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].state, expected[i].state);
    }
}

TEST(MenuResource, ItemsPopupsAndFlagsAsTheTemplateGivesThem) {
    // The sentinel shows that a successful load leaves the last error as it was.
    SetLastError(kSentinel);
    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(200));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetLastError(), kSentinel);
    // A pop-up item has no id; its state holds the count of its items in the high byte.
    ExpectItems(menu, {{"&File", kNoId, (3u << 8) | MF_POPUP},
                       {"&View", kNoId, (2u << 8) | MF_POPUP},
                       {"&About", 330, 0}});
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    ExpectItems(file, {{"&Open", 301, 0}, {"", 0, MF_SEPARATOR}, {"E&xit", 302, MF_GRAYED}});
    HMENU view = GetSubMenu(menu, 1);
    ASSERT_NE(view, nullptr);
    ExpectItems(view, {{"&Status bar", 311, MF_CHECKED}, {"&Zoom", kNoId, (1u << 8) | MF_POPUP}});
    // About, at position 2, is a plain command with no pop-up, and position 3 is past the three
    // items.
    EXPECT_EQ(GetSubMenu(menu, 2), nullptr);
    EXPECT_EQ(GetSubMenu(menu, 3), nullptr);
    // By command the pop-ups are searched, to any depth.
    EXPECT_EQ(ItemText(menu, 321, MF_BYCOMMAND), "&Large");
    // 302 is Exit inside the File pop-up, so by command its state is the item's flags alone, with
    // no count byte.
    EXPECT_EQ(GetMenuState(menu, 302, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    // 399 is in no pop-up at any depth, so the state is kNoId.
    EXPECT_EQ(GetMenuState(menu, 399, MF_BYCOMMAND), kNoId);

    // Destroyed with its pop-ups.
    EXPECT_TRUE(DestroyMenu(menu));
    SetLastError(kSentinel);
    // view was taken from menu before menu was destroyed; its handle now fails as well, which
    // shows the pop-ups went with their parent.
    EXPECT_EQ(GetMenuItemCount(view), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    SetLastError(kSentinel);
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST(MenuResource, TheThreadsLanguageChoosesTheCopy) {
    struct Case {
        const char* name;
        LANGID language;
        int count;
        const char* about;
    } cases[] = {
        {"Japanese", MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), 1, "バージョン情報(&A)"},
        {"English: the neutral menu", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 3, "&About"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the thread's UI language changes between cases: the Japanese copy has a single
        // item, and English gets the neutral three-item menu.
        SetThreadUILanguage(c.language);
        HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(200));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(GetMenuItemCount(menu), c.count);
        EXPECT_EQ(ItemText(menu, 330, MF_BYCOMMAND), c.about);
        DestroyMenu(menu);
    }
    // 0 puts the thread back on its default language, so later tests load the neutral menu.
    SetThreadUILanguage(0);
}

TEST(MenuResource, MissingMenusAndNames) {
    struct Case {
        const char* name;
        LPCWSTR menu;
        DWORD error;
    } cases[] = {
        {"no such id", MAKEINTRESOURCEW(201), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no such name", u"MAINMENU", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no name at all", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        EXPECT_EQ(LoadMenuW(nullptr, c.menu), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// The class is registered on every call and the result is ignored, so later calls reuse the class
// the first call made; for a WS_CHILD style the menu argument is the child's id, otherwise it is
// the window's menu.
HWND MakeWindow(DWORD style, HWND parent, HMENU menu) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MenuHolder";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"MenuHolder", u"", style, 0, 0, 50, 40, parent, menu, nullptr, nullptr);
}

TEST(WindowMenu, ATopLevelWindowKeepsItsMenuUntilItIsDestroyed) {
    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(200));
    ASSERT_NE(menu, nullptr);
    HWND top = MakeWindow(WS_OVERLAPPEDWINDOW, nullptr, menu);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(GetMenu(top), menu);
    // Taken before the window is destroyed, so the end of the test can show that the pop-up is
    // destroyed with the menu.
    HMENU view = GetSubMenu(menu, 1);
    // A child window has no menu: its menu argument is its id.
    HWND child = MakeWindow(WS_CHILD, top, reinterpret_cast<HMENU>(static_cast<uintptr_t>(7)));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_EQ(GetMenu(child), nullptr);
    SetLastError(kSentinel);
    EXPECT_FALSE(SetMenu(child, menu));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CHILD_WINDOW_MENU));
    // The window's menu is destroyed with it, pop-ups and all.
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetMenuItemCount(view), -1);
}

TEST(WindowMenu, SetMenuTakesAndReleasesAndAMenuThatIsNoneIsRefused) {
    HWND top = MakeWindow(WS_POPUP, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(GetMenu(top), nullptr);
    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(200));
    EXPECT_TRUE(SetMenu(top, menu));
    EXPECT_EQ(GetMenu(top), menu);
    // Taken away, the menu is the caller's again and outlives the window.
    EXPECT_TRUE(SetMenu(top, nullptr));
    EXPECT_EQ(GetMenu(top), nullptr);
    // The window dies with no menu attached, so menu survives it, as the count of 3 shows.
    DestroyWindow(top);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_TRUE(DestroyMenu(menu));
    SetLastError(kSentinel);
    // A destroyed menu handle makes creation fail outright instead of giving a window without a
    // menu.
    EXPECT_EQ(MakeWindow(WS_POPUP, nullptr, menu), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

}  // namespace
