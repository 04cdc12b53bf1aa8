// The uninstaller's main dialog in this process, with the program's own resources: its
// title, question and system menu, the about box its menu item opens, its Japanese copy and
// its icon when minimised.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/scripted_user.h"
#include "platform/text.h"
#include "platform/user_hooks.h"
#include "uninst_dialog.h"
#include "windows.h"

namespace {

// Reads at most 511 UTF-16 characters of the window's text into a zeroed buffer and returns them
// as UTF-8; longer text is cut off, and a failed read gives "".
std::string TextOf(HWND window) {
    WCHAR text[512] = {};
    GetWindowTextW(window, text, 512);
    return platform::ToUtf8(platform::WideView(text));
}

TEST(UninstallDialog, TitleQuestionAndTheAboutItem) {
    // The window count taken before the dialog is compared at the end, so the dialog and its about
    // box must both be destroyed by the time DoModal returns.
    const size_t windows = platform::user::testing::LiveWindows();
    std::vector<std::string> failures;
    platform::user::ScriptedUser user([&](const std::string& m) { failures.push_back(m); });
    bool aboutShown = false;
    // The handler runs while dialog 102 is open, and then the scripted user closes that dialog
    // with IDCANCEL.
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
    // Registered before DoModal so that it is in place when the system command inside the first
    // handler opens the about box.
    user.WhenDialogOpens(
        100,
        [&](HWND about) {
            aboutShown = true;
            // The about box keeps its own title from the resources rather than the model name
            // given to the dialog.
            EXPECT_EQ(TextOf(about), "About Qelo RT-310 Series Printer Driver Setup");
        },
        IDOK);
    {
        // The inner scope destroys the dialog object before the live-window count is checked.
        CDLGinstDlg dialog("Qelo RT-B640L", "RTB640.inf");
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // reached on an empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(platform::user::testing::LiveWindows(), windows);
}

}  // namespace

namespace {

constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

// Switches the thread's UI language so that LoadStringW picks that language's copy, then resets it
// with 0; an id with no string leaves the buffer, and so the result, empty.
std::string WideString(UINT id, LANGID language) {
    SetThreadUILanguage(language);
    WCHAR text[1024] = {};
    LoadStringW(GetModuleHandleW(nullptr), id, text, 1024);
    SetThreadUILanguage(0);
    return platform::ToUtf8(platform::WideView(text));
}

// Counts non-overlapping matches, because the search resumes after each match: "%s and %s" holds
// "%s" twice.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// Every string has its Japanese copy under the same id, with as many places for the model's
// name and as many lines.
TEST(UninstallResources, EveryStringHasAJapaneseCopy) {
    for (UINT id : {101u, 103u, 104u, 105u, 106u, 107u, 108u, 109u, 110u, 111u, 112u, 113u, 114u, 115u, 116u}) {
        SCOPED_TRACE(id);
        const std::string english = WideString(id, kEnglish), japanese = WideString(id, kJapanese);
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(japanese.empty());
        // A Japanese string equal to the English one would mean the lookup fell back to English.
        EXPECT_NE(japanese, english);
        EXPECT_EQ(CountOf(japanese, "%s"), CountOf(english, "%s"));
        EXPECT_EQ(CountOf(japanese, "\n"), CountOf(english, "\n"));
        // Any other language reads the English ones.
        EXPECT_EQ(WideString(id, kGerman), english);
    }
}

// The main dialog comes in the thread's language, with the same controls.
TEST(UninstallResources, TheDialogFollowsTheThreadsLanguage) {
    // The expected captions of the Yes (1001) and No (IDCANCEL) buttons; German has no copy of its
    // own, so it expects the English captions.
    struct Case {
        const char* name;
        LANGID language;
        const char* yes;
        const char* no;
    } cases[] = {
        {"English", kEnglish, "&Yes", "&No"},
        {"Japanese", kJapanese, "\u306f\u3044(&Y)", "\u3044\u3044\u3048(&N)"},
        {"German: English", kGerman, "&Yes", "&No"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before DoModal so that the dialog template is loaded in this language, and reset
        // after the run so that the next case starts from the default.
        SetThreadUILanguage(c.language);
        std::vector<std::string> failures;
        platform::user::ScriptedUser user([&](const std::string& m) { failures.push_back(m); });
        std::string yes, no;
        bool text = false;
        user.WhenDialogOpens(
            102,
            [&](HWND dialog) {
                // The texts are captured while the dialog is open and compared only after DoModal
                // returns.
                yes = TextOf(GetDlgItem(dialog, 1001));
                no = TextOf(GetDlgItem(dialog, IDCANCEL));
                text = GetDlgItem(dialog, 1003) != nullptr;
            },
            IDCANCEL);
        {
            CDLGinstDlg dialog("Qelo RT-B640L", "RTB640.inf");
            EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        }
        SetThreadUILanguage(0);
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(no, c.no);
        EXPECT_TRUE(text);
        EXPECT_TRUE(failures.empty()) << failures.front();
    }
}

// Minimised, the dialog paints its icon (128) in the middle of its client area; restored, the
// dialog paints itself again.
TEST(UninstallDialog, MinimisedItShowsItsIconCentred) {
    std::vector<std::string> failures;
    platform::user::ScriptedUser user([&](const std::string& m) { failures.push_back(m); });
    // DrawIcon draws at this system icon size, so the reference bitmap and the compared area share
    // these dimensions.
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    user.WhenDialogOpens(
        102,
        [&](HWND dialog) {
            RECT client{};
            GetClientRect(dialog, &client);
            // Centres the icon and gives any odd spare pixel to the left: a 301-wide client and a
            // 32-wide icon give x = 270 / 2 = 135, which leaves 134 pixels on the right.
            const int x = (client.right - cx + 1) / 2, y = (client.bottom - cy + 1) / 2;
            HDC screen = GetDC(dialog);
            // Pixel (0, 0) of the dialog is taken as the background colour for the reference and
            // the edge checks.
            const COLORREF background = GetPixel(screen, 0, 0);
            // The icon as it looks on the dialog's background.
            HDC memory = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, cx, cy);
            HGDIOBJ old = SelectObject(memory, bitmap);
            RECT all{0, 0, cx, cy};
            HBRUSH brush = CreateSolidBrush(background);
            FillRect(memory, &all, brush);
            HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
            ASSERT_NE(icon, nullptr);
            DrawIcon(memory, 0, 0, icon);
            // A nonzero inked count shows the icon differs from the background, so a count of zero
            // mismatches when minimised really shows the icon.
            int inked = 0, differing = 0, minimisedDiffering = 0;
            auto compare = [&](int& count) {
                count = 0;
                for (int j = 0; j < cy; ++j)
                    for (int i = 0; i < cx; ++i) count += GetPixel(screen, x + i, y + j) != GetPixel(memory, i, j);
            };
            for (int j = 0; j < cy; ++j)
                for (int i = 0; i < cx; ++i) inked += GetPixel(memory, i, j) != background;
            // A nonzero count here shows the comparison can tell the restored dialog from the
            // icon.
            compare(differing);  // restored: the dialog, not the icon
            ShowWindow(dialog, SW_MINIMIZE);
            EXPECT_TRUE(IsIconic(dialog));
            // Forces the pending paint now, so that the pixels read next show the minimised
            // painting.
            UpdateWindow(dialog);
            compare(minimisedDiffering);
            // Nothing but the icon: the pixels around it show the background.
            EXPECT_EQ(GetPixel(screen, x - 1, y + cy / 2), background);
            EXPECT_EQ(GetPixel(screen, x + cx, y + cy / 2), background);
            EXPECT_EQ(GetPixel(screen, x + cx / 2, y - 1), background);
            EXPECT_EQ(GetPixel(screen, x + cx / 2, y + cy), background);
            ShowWindow(dialog, SW_RESTORE);
            EXPECT_FALSE(IsIconic(dialog));
            UpdateWindow(dialog);
            int restoredDiffering = 0;
            compare(restoredDiffering);
            EXPECT_GT(inked, 0);
            EXPECT_GT(differing, 0);
            EXPECT_EQ(minimisedDiffering, 0);
            // An equal count after restoring shows the dialog painted itself just as before it was
            // minimised.
            EXPECT_EQ(restoredDiffering, differing);
            // The original bitmap is put back first, because a bitmap still selected into a device
            // context should not be deleted.
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteObject(brush);
            DeleteDC(memory);
            DestroyIcon(icon);
            ReleaseDC(dialog, screen);
        },
        IDCANCEL);
    {
        CDLGinstDlg dialog("Qelo RT-B640L", "RTB640.inf");
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
}

}  // namespace
