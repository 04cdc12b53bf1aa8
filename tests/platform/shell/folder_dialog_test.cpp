// The folder dialog: the callback's conversation in order, what a choice may be, the id
// list it answers (freed with the task allocator), and id lists read back.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dialog_baseline.h"
#include "platform/scripted_user.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

using platform::user::PathDialog;
using Sequence = std::vector<std::string>;
// Preset before calls so the test can show that SHBrowseForFolderW leaves the last error
// untouched.
constexpr DWORD kSentinelError = 0xDEADBEEF;

std::string Narrow(std::u16string_view text) { return platform::ToUtf8(text); }

// Shared between the tests and Recording, a plain callback pointer that can only reach test state
// through this global. Reset before each run.
struct CallbackLog {
    Sequence heard;
    const char16_t* selectOnInit = nullptr;  // sent as BFFM_SETSELECTIONW at BFFM_INITIALIZED
    bool ownerEnabled = true;
    LPARAM data = 0;
};
CallbackLog g_log;

INT CALLBACK Recording(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
    // Overwritten on every call, so it holds the lParam of the last message heard.
    g_log.data = data;
    if (message == BFFM_INITIALIZED) {
        g_log.heard.push_back("BFFM_INITIALIZED");
        // The owner's state is sampled while the dialog runs, so it can be compared with its state
        // after the dialog closes.
        g_log.ownerEnabled = IsWindowEnabled(GetWindow(dialog, GW_OWNER)) != FALSE;
        if (g_log.selectOnInit)
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(g_log.selectOnInit));
    } else if (message == BFFM_SELCHANGED) {
        WCHAR path[MAX_PATH] = {};
        // lParam is the new selection's id list; if it has no path, the entry ends with an empty
        // path.
        SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path);
        g_log.heard.push_back("BFFM_SELCHANGED " + Narrow(path));
    }
    return 0;
}

class FolderDialogTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        g_log = CallbackLog{};
        SetCurrentDirectoryW(u"C:\\");
        machine.WriteFile("C:\\Work\\Sub\\file.txt", "x");
        CreateDirectoryW(u"C:\\Elsewhere", nullptr);
        // The baseline is built around one dialog run that its own scripted user cancels; the
        // owner window then comes from that baseline.
        baseline.emplace([] {
            platform::user::ScriptedUser warmUser;
            warmUser.CancelPathDialog(PathDialog::Folder);
            BROWSEINFOW warm{};
            SHBrowseForFolderW(&warm);
        });
        owner = baseline->Owner();
        user.emplace([](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
        info = BROWSEINFOW{};
        info.hwndOwner = owner;
        info.pszDisplayName = display;
        info.lpszTitle = u"Choose the template folder";
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        info.lpfn = Recording;
        info.lParam = 0x5EED;
        // Filled with '#' so a test can tell whether the dialog wrote a display name.
        std::fill(std::begin(display), std::end(display), u'#');
    }
    void TearDown() override {
        // The scripted user is destroyed before the baseline check runs.
        user.reset();
        baseline->ExpectBack();
    }

    // The path an answer names ("" for none), the answer freed.
    static std::string PathOf(PIDLIST_ABSOLUTE pidl) {
        // A null answer, meaning cancelled, becomes ""; any other answer is freed with the task
        // allocator after its path is read.
        if (!pidl) return "";
        WCHAR path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
        CoTaskMemFree(pidl);
        return Narrow(path);
    }

    std::optional<platform::user::ScriptedUser> user;
    HWND owner = nullptr;
    BROWSEINFOW info{};
    WCHAR display[MAX_PATH];

private:
    std::optional<testing_support::DialogBaseline> baseline;
};

TEST_F(FolderDialogTest, CallbackHearsInitThenEachSelectionChange) {
    g_log.selectOnInit = u"C:\\Work";
    // "Sub" is resolved against C:\Work, the folder the callback selects at initialisation.
    user->ChoosePath(PathDialog::Folder, u"Sub");  // taken in the selected folder
    SetLastError(kSentinelError);
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
    EXPECT_EQ(GetLastError(), kSentinelError);
    // Selecting at initialisation produces the first selection change; the user's choice produces
    // the second.
    EXPECT_EQ(g_log.heard, (Sequence{"BFFM_INITIALIZED", "BFFM_SELCHANGED C:\\Work", "BFFM_SELCHANGED C:\\Work\\Sub"}));
    // The callback receives info.lParam unchanged.
    EXPECT_EQ(g_log.data, 0x5EED);
    EXPECT_FALSE(g_log.ownerEnabled) << "the owner is disabled while the dialog runs";
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The display buffer receives the chosen folder's own name, not its full path.
    EXPECT_EQ(Narrow(display), "Sub");
    EXPECT_EQ(PathOf(pidl), "C:\\Work\\Sub");
}

TEST_F(FolderDialogTest, WhatAChoiceMayBe) {
    struct Case {
        const char* name;
        UINT flags;
        const char16_t* root;  // pidlRoot, or null
        // The tries are queued in order; a refused try does not end the dialog, so the next one is
        // taken, and a queue that runs dry cancels.
        std::vector<std::u16string> tries;
        std::string result;    // "" : cancelled
        Sequence heard;        // after BFFM_INITIALIZED
    };
    const Case cases[] = {
        {"an absolute folder", BIF_RETURNONLYFSDIRS, nullptr, {u"C:\\Elsewhere"}, "C:\\Elsewhere",
         {"BFFM_SELCHANGED C:\\Elsewhere"}},
        {"a missing folder is refused", BIF_RETURNONLYFSDIRS, nullptr, {u"C:\\Missing"}, "", {}},
        {"a file is no folder", BIF_RETURNONLYFSDIRS, nullptr, {u"C:\\Work\\Sub\\file.txt", u"C:\\Work"}, "C:\\Work",
         {"BFFM_SELCHANGED C:\\Work"}},
        {"outside the root is refused", BIF_RETURNONLYFSDIRS, u"C:\\Work", {u"C:\\Elsewhere", u"C:\\Work\\Sub"},
         "C:\\Work\\Sub", {"BFFM_SELCHANGED C:\\Work\\Sub"}},
        {"the root itself", BIF_RETURNONLYFSDIRS, u"C:\\Work", {u"C:\\Work"}, "C:\\Work", {}},
        {"the desktop is no file-system folder", BIF_RETURNONLYFSDIRS, nullptr, {u""}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log = CallbackLog{};
        // A fresh log and scripted user per case, so tries queued for one case cannot reach the
        // next.
        user.emplace([](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
        info.ulFlags = c.flags;
        // The root id list is built only when the case names one, and freed once the dialog
        // returns.
        PIDLIST_ABSOLUTE root = c.root ? ILCreateFromPathW(c.root) : nullptr;
        info.pidlRoot = root;
        for (const auto& t : c.tries) user->ChoosePath(PathDialog::Folder, t);
        std::string result = PathOf(SHBrowseForFolderW(&info));
        ILFree(root);
        EXPECT_EQ(result, c.result);
        // Every expected sequence starts with BFFM_INITIALIZED, followed by the case's own
        // changes.
        Sequence heard{"BFFM_INITIALIZED"};
        heard.insert(heard.end(), c.heard.begin(), c.heard.end());
        EXPECT_EQ(g_log.heard, heard);
    }
}

TEST_F(FolderDialogTest, TheDesktopWithoutTheFileSystemFlag) {
    info.ulFlags = 0;
    // Without BIF_RETURNONLYFSDIRS, the empty choice (the desktop) is accepted, unlike in the case
    // table.
    user->ChoosePath(PathDialog::Folder, u"");
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
    ASSERT_NE(pidl, nullptr);
    EXPECT_EQ(Narrow(display), "Desktop");
    WCHAR path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
    WCHAR desktop[MAX_PATH] = {};
    // The desktop answer must resolve to the desktop directory's path; CSIDL_FLAG_DONT_VERIFY asks
    // for the path without checking the folder exists.
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_DONT_VERIFY, FALSE));
    EXPECT_EQ(Narrow(path), Narrow(desktop));
    ILFree(pidl);
}

TEST_F(FolderDialogTest, NoAnswerCancels) {
    struct Case {
        const char* name;
        bool scripted;
        bool explicitCancel;
    };
    const Case cases[] = {{"nothing queued", true, false}, {"cancel queued", true, true}, {"no scripted user", false, false}};
    for (const auto& c : cases) {
        g_log = CallbackLog{};
        user.reset();
        if (c.scripted) user.emplace([](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
        // Only the scripted cases dereference user; the case with no scripted user never sets
        // explicitCancel.
        if (c.explicitCancel) user->CancelPathDialog(PathDialog::Folder);
        SetLastError(kSentinelError);
        EXPECT_EQ(SHBrowseForFolderW(&info), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), kSentinelError) << c.name;
        // On cancel, the display buffer keeps the '#' fill from SetUp.
        EXPECT_EQ(display[0], u'#') << c.name << ": the display name is left alone";
        EXPECT_EQ(g_log.heard, Sequence{"BFFM_INITIALIZED"}) << c.name;
    }
    // A null BROWSEINFOW also returns null.
    EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
}

TEST_F(FolderDialogTest, IdListsReadBack) {
    const BYTE foreign[] = {8, 0, 'X', 'X', 'X', 'X', 'a', 0, 0, 0};
    const BYTE desktop[] = {0, 0};
    WCHAR path[MAX_PATH];
    struct Case {
        const char* name;
        PCIDLIST_ABSOLUTE pidl;
        BOOL result;
    };
    // Only the result is checked; the path buffer is refilled with '#' before each case.
    const Case cases[] = {
        {"null", nullptr, FALSE},
        {"a list from elsewhere", reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), FALSE},
        {"the desktop", reinterpret_cast<PCIDLIST_ABSOLUTE>(desktop), TRUE},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(path), std::end(path), u'#');
        EXPECT_EQ(SHGetPathFromIDListW(c.pidl, path), c.result) << c.name;
    }
    // No id list can be made for a missing path, while an existing file yields one that reads back
    // as its full path.
    EXPECT_EQ(ILCreateFromPathW(u"C:\\Missing"), nullptr);
    PIDLIST_ABSOLUTE made = ILCreateFromPathW(u"C:\\Work\\Sub\\file.txt");
    EXPECT_EQ(PathOf(made), "C:\\Work\\Sub\\file.txt");
}

}  // namespace
