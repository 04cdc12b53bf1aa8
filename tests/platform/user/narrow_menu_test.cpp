// The window layer's 8-bit calls (LoadStringA, SetWindowTextA, MessageBoxA, LoadIconA) and
// the system menu (GetSystemMenu, AppendMenuA and reading the items back).
#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/scripted_user.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {


// Every window the tests make is a 100 by 50 popup; the default style carries WS_CAPTION and
// WS_SYSMENU, which the system-menu tests below use.
HWND MakeWindow(DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU) {
    return CreateWindowExW(0, u"STATIC", u"", style, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
}

TEST(LoadStringA, CopiesTruncatesAndTerminates) {
    struct Case {
        const char* name;
        UINT id;
        INT size;
        INT answer;
        const char* text;
    };
    // Each case fills the whole buffer with 'x' first, so the test sees exactly how far the call
    // wrote. The answer counts the characters copied without the terminator: a size of 6 on the
    // 32-character string 17 copies 5 characters, "Seven", then the terminator, and a size of 1
    // leaves room only for the terminator and answers 0. A success must leave the last error as it
    // was.
    const Case cases[] = {
        {"whole string", 1, 64, 5, "First"},
        {"second block", 17, 64, 32, "Seventeen is in the second block"},
        {"escapes", 18, 64, 19, "Quote \" and tab\tend"},
        {"truncated", 17, 6, 5, "Seven"},
        {"room for the terminator only", 1, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        SetLastError(kSentinel);
        EXPECT_EQ(LoadStringA(nullptr, c.id, buffer, c.size), c.answer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.answer + 1], 'x');  // nothing written past the terminator
        EXPECT_EQ(GetLastError(), kSentinel);
    }
}

TEST(LoadStringA, RefusesAMissingStringOrBuffer) {
    struct Case {
        const char* name;
        UINT id;
        bool buffer;
        INT size;
        DWORD error;
    };
    // The two not-found cases pass a real buffer of 8 and expect it emptied. The two
    // invalid-parameter cases expect it left alone. A size of 0 is refused outright, since the
    // 8-bit call has no form that hands back a pointer into the resource.
    const Case cases[] = {
        {"empty slot of a block", 2, true, 8, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"block that does not exist", 500, true, 8, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no room (no pointer form in 8 bits)", 1, true, 0, ERROR_INVALID_PARAMETER},
        {"no buffer", 1, false, 8, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[8] = {'x', 'x', 0};
        SetLastError(kSentinel);
        EXPECT_EQ(LoadStringA(nullptr, c.id, c.buffer ? buffer : nullptr, c.size), 0);
        // buffer[0] becomes 0 only when a buffer with room was passed. The not-found cases with
        // size 8 write an empty string, size 0 writes nothing, and the no-buffer case never hands
        // this array over, so it keeps its 'x'.
        EXPECT_EQ(buffer[0], c.size > 0 && c.buffer ? 0 : 'x');
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(SetWindowTextA, TextInTheSystemCodePage) {
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    SetLastError(kSentinel);
    EXPECT_TRUE(SetWindowTextA(hwnd, "Caf\xE9 \x80"));  // e acute and the euro sign in 1252
    EXPECT_EQ(GetLastError(), kSentinel);
    WCHAR text[32] = {};
    GetWindowTextW(hwnd, text, 32);
    // The 8-bit text goes through the system code page on the way in, so reading it back with the
    // wide call shows the two high bytes as U+00E9 and U+20AC.
    EXPECT_EQ(std::u16string(text), u"Caf\u00E9 \u20AC");
    // A null text is accepted and leaves the window with an empty title rather than failing.
    EXPECT_TRUE(SetWindowTextA(hwnd, nullptr));
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 0);
    DestroyWindow(hwnd);
    SetLastError(kSentinel);
    // Once the window is destroyed its handle no longer resolves, so the call fails and sets
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(SetWindowTextA(hwnd, "gone"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(MessageBoxA, ShowsTheConvertedTextAndAnswers) {
    std::vector<std::string> failures;
    // The scripted user reports its failures through this callback into failures, which must still
    // be empty at the end, and it records each message box that is shown.
    platform::user::ScriptedUser user([&](const std::string& m) { failures.push_back(m); });
    // The next box is answered with IDNO from the script, and MessageBoxA must return that answer.
    user.AnswerNextMessageBox(IDNO);
    SetLastError(kSentinel);
    EXPECT_EQ(MessageBoxA(nullptr, "R\xE9sum\xE9?", "Caption", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(GetLastError(), kSentinel);
    // Each recorded box is a pair of caption and text, both in UTF-16, so the 0xE9 bytes of the
    // 8-bit text appear as U+00E9.
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].first, u"Caption");
    EXPECT_EQ(user.MessageBoxes()[0].second, u"R\u00E9sum\u00E9?");
    EXPECT_TRUE(failures.empty());
}

TEST(LoadIconA, ByNumberAndByName) {
    SetLastError(kSentinel);
    // The icon is asked for first by number through MAKEINTRESOURCEA, then by the text form
    // "#301", which must name the same number.
    HICON byNumber = LoadIconA(nullptr, MAKEINTRESOURCEA(301));
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(GetLastError(), kSentinel);
    BITMAP bm{};
    // GetObjectW on the icon handle reports a bitmap, and the icon from LoadIconA is expected to
    // be 32 pixels wide.
    GetObjectW(byNumber, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    HICON byText = LoadIconA(nullptr, "#301");
    EXPECT_NE(byText, nullptr);
    // A name that no icon has fails as the wide call does.
    SetLastError(kSentinel);
    EXPECT_EQ(LoadIconW(nullptr, u"NOSUCHICON"), nullptr);
    // The wide call's error is kept so the narrow call can be held to exactly the same code. The
    // later check against kSentinel rules out the case where neither call set one.
    const DWORD wideError = GetLastError();
    SetLastError(kSentinel);
    EXPECT_EQ(LoadIconA(nullptr, "NOSUCHICON"), nullptr);
    EXPECT_EQ(GetLastError(), wideError);
    EXPECT_NE(wideError, kSentinel);
    DestroyIcon(byNumber);
    // byText is checked with EXPECT_NE, which does not stop the test, so it may still be null
    // here.
    if (byText) DestroyIcon(byText);
}

// Reads an item's text into an 'x'-filled buffer of 64 and builds the string from the count the
// call returns, not from a terminator. A call that answers 0 or less gives an empty string.
std::string MenuText(HMENU menu, UINT item, UINT flags) {
    char text[64];
    std::fill(std::begin(text), std::end(text), 'x');
    const INT n = GetMenuStringA(menu, item, text, 64, flags);
    return std::string(text, static_cast<size_t>(std::max(n, 0)));
}

TEST(SystemMenu, StandardItemsThenAppendedOnes) {
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    SetLastError(kSentinel);
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(GetSystemMenu(hwnd, FALSE), menu);  // the same menu each time
    // A window with WS_SYSMENU starts with seven standard items, listed below by position. The
    // separator at 5 has id 0 and no text.
    ASSERT_EQ(GetMenuItemCount(menu), 7);
    struct Item {
        INT position;
        UINT id;
        const char* text;
    };
    const Item standard[] = {{0, SC_RESTORE, "&Restore"}, {1, SC_MOVE, "&Move"},    {2, SC_SIZE, "&Size"},
                             {3, SC_MINIMIZE, "Mi&nimize"}, {4, SC_MAXIMIZE, "Ma&ximize"}, {5, 0, ""},
                             {6, SC_CLOSE, "&Close\tAlt+F4"}};
    for (const auto& item : standard) {
        SCOPED_TRACE(item.position);
        EXPECT_EQ(GetMenuItemID(menu, item.position), item.id);
        EXPECT_EQ(MenuText(menu, static_cast<UINT>(item.position), MF_BYPOSITION), item.text);
    }

    SetLastError(kSentinel);
    // The separator needs no text, so nullptr is accepted. The text item gets command id 0x10,
    // which the lines below use to find it with MF_BYCOMMAND.
    EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(menu, MF_STRING, 0x10, "&About DLGinst..."));
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(GetMenuItemCount(menu), 9);
    // New items go to the end: the separator lands at position 7 with id 0, and the text item at
    // 8.
    EXPECT_EQ(GetMenuItemID(menu, 7), 0u);
    EXPECT_EQ(GetMenuItemID(menu, 8), 0x10u);
    EXPECT_EQ(MenuText(menu, 0x10, MF_BYCOMMAND), "&About DLGinst...");
    EXPECT_EQ(GetMenuStringA(menu, 0x10, nullptr, 0, MF_BYCOMMAND), 17);  // the length without a buffer
    // "&About DLGinst..." is 17 characters, and MenuText returns exactly that many.
    EXPECT_EQ(MenuText(menu, 0x10, MF_BYCOMMAND).size(), 17u);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // With a buffer of 5, the call copies 4 characters and a terminator, answers 4, and leaves
    // "&Abo".
    EXPECT_EQ(GetMenuStringA(menu, 0x10, small, 5, MF_BYCOMMAND), 4);
    EXPECT_STREQ(small, "&Abo");

    // Reverting brings the standard items back and answers NULL.
    SetLastError(kSentinel);
    EXPECT_EQ(GetSystemMenu(hwnd, TRUE), nullptr);
    EXPECT_EQ(GetLastError(), kSentinel);
    // After the revert, asking again without reverting gives a menu with seven items, so the two
    // appended ones are gone.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(hwnd, FALSE)), 7);
    DestroyWindow(hwnd);
}

TEST(SystemMenu, RefusesWhatDoesNotExist) {
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    DestroyWindow(hwnd);  // the menu goes with its window

    struct Case {
        const char* name;
        HMENU menu;
    };
    // These are three handles that name no menu: a once-valid one, a number never handed out, and
    // null. Each call below must refuse all three with ERROR_INVALID_MENU_HANDLE.
    const Case cases[] = {{"the menu of a destroyed window", menu},
                          {"a made-up handle", reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x77))},
                          {"NULL", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        EXPECT_FALSE(AppendMenuA(c.menu, MF_STRING, 1, "x"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
        SetLastError(kSentinel);
        EXPECT_EQ(GetMenuItemCount(c.menu), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
        // GetMenuItemID reports failure as 0xFFFFFFFF; its last error is not checked here.
        EXPECT_EQ(GetMenuItemID(c.menu, 0), 0xFFFFFFFFu);
        char text[4] = {'x', 'x', 'x', 0};
        SetLastError(kSentinel);
        EXPECT_EQ(GetMenuStringA(c.menu, 0, text, 4, MF_BYPOSITION), 0);
        // Even when it refuses, the call empties the buffer it was given, so text[0] turns from
        // 'x' to 0.
        EXPECT_EQ(text[0], 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    }

    SetLastError(kSentinel);
    // The destroyed window's handle is refused as a window, not as a menu.
    EXPECT_EQ(GetSystemMenu(hwnd, FALSE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    HWND other = MakeWindow();
    HMENU live = GetSystemMenu(other, FALSE);
    struct Bad {
        const char* name;
        UINT flags;
        const char* text;
    };
    const Bad bad[] = {{"a text item without text", MF_STRING, nullptr}, {"a pop-up item", MF_POPUP, "Sub"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        SetLastError(kSentinel);
        EXPECT_FALSE(AppendMenuA(live, b.flags, 5, b.text));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // Neither refused append may have added anything, so the menu still holds its seven standard
    // items.
    EXPECT_EQ(GetMenuItemCount(live), 7);
    // Items that are not there: by command, by position past the end, and the separator's text.
    EXPECT_EQ(GetMenuStringA(live, 0x1234, nullptr, 0, MF_BYCOMMAND), 0);
    EXPECT_EQ(GetMenuStringA(live, 7, nullptr, 0, MF_BYPOSITION), 0);
    // Position 5 is the standard separator, which has no text, so it answers 0 just like a missing
    // item.
    EXPECT_EQ(GetMenuStringA(live, 5, nullptr, 0, MF_BYPOSITION), 0);
    EXPECT_EQ(GetMenuItemID(live, 7), 0xFFFFFFFFu);
    // -1 converts to the UINT position 0xFFFFFFFF, far past the end.
    EXPECT_EQ(GetMenuItemID(live, -1), 0xFFFFFFFFu);
    DestroyWindow(other);
}

}  // namespace
