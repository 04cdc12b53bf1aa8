// The file dialogs as a user meets them: the hook's conversation in order, a refused choice
// that keeps the dialog open, the checks a chosen name goes through (table), the answers a
// cancel gives, and the current folder afterwards.
#include "dialog_fixture.h"

namespace comdlg_test {
namespace {

// Both sets turn on the hook, so g_hook records the conversation. Save adds the overwrite prompt
// and open requires the file to exist.
constexpr DWORD kSaveFlags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;

TEST_F(FileDialogTest, HookHearsInitThenFileOkRefusedThenAccepted) {
    Prepare(kSaveFlags, u"Untitled.KTF");
    // The first queued name is refused through the hook, so the dialog stays open and takes the
    // second name, which is then accepted.
    g_hook.refuseFileOk = 1;
    user->ChoosePath(PathDialog::SaveFile, u"first.KTF");
    user->ChoosePath(PathDialog::SaveFile, u"second.KTF");
    // The sentinel shows that a successful dialog leaves the thread's last error as it was.
    SetLastError(kSentinelError);
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(GetLastError(), kSentinelError);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(g_hook.heard, (Sequence{"WM_INITDIALOG", "CDN_INITDONE", "CDN_FILEOK C:\\Work\\first.KTF",
                                      "CDN_FILEOK C:\\Work\\second.KTF", "WM_DESTROY"}));
    EXPECT_EQ(Narrow(file), "C:\\Work\\second.KTF");
    EXPECT_EQ(Narrow(title), "second.KTF");
    EXPECT_TRUE(g_hook.sawRecord) << "WM_INITDIALOG carries the caller's record";
    EXPECT_TRUE(g_hook.parentIsDialog) << "the hook runs in a child of the dialog, which notifies";
    EXPECT_FALSE(g_hook.ownerEnabled) << "the owner is disabled while the dialog runs";
    EXPECT_TRUE(IsWindowEnabled(owner)) << "and enabled again afterwards";
}

TEST_F(FileDialogTest, NothingQueuedCancelsWithErrorZero) {
    struct Case {
        const char* name;
        bool explicitCancel;
        bool save;
    };
    const Case cases[] = {{"open, nothing queued", false, false},
                          {"save, nothing queued", false, true},
                          {"open, cancel queued", true, false}};
    for (const auto& c : cases) {
        Prepare(c.save ? kSaveFlags : kOpenFlags, u"*.KTF");
        // SetUp resets g_hook only once per test, so each case clears the log itself.
        g_hook = HookLog{};
        if (c.explicitCancel) user->CancelPathDialog(c.save ? PathDialog::SaveFile : PathDialog::OpenFile);
        SetLastError(kSentinelError);
        BOOL ok = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.name;
        EXPECT_EQ(GetLastError(), kSentinelError) << c.name;
        // The initial name "*.KTF" given to Prepare is still in the buffer after the cancel.
        EXPECT_EQ(Narrow(file), "*.KTF") << c.name << ": the record keeps what it had";
        EXPECT_EQ(g_hook.heard, (Sequence{"WM_INITDIALOG", "CDN_INITDONE", "WM_DESTROY"})) << c.name;
    }
}

TEST_F(FileDialogTest, WithoutAScriptedUserTheDialogIsCancelled) {
    // With no scripted user at all, the dialog still runs its hook messages and ends as a cancel
    // with no extended error.
    user.reset();
    Prepare(kOpenFlags, u"");
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(g_hook.heard, (Sequence{"WM_INITDIALOG", "CDN_INITDONE", "WM_DESTROY"}));
}

// One dialog run: the names the user tries in turn, the message boxes it answers, and what
// comes back.
struct ChoiceCase {
    const char* name;
    bool save;
    DWORD flags;
    const char16_t* defExt;
    std::vector<std::u16string> tries;
    std::vector<INT> boxAnswers;
    BOOL result;
    std::string path;  // lpstrFile on success
    // This is the index of the file name in the path: "C:\Work\" is 8 characters, so a name in
    // C:\Work starts at 8.
    WORD fileOffset;
    // This is the index just after the last dot. For example, "C:\Work\Untitled.KTF" gives 17,
    // "C:\Work\plain" gives its length 13, and "C:\Work\dot." gives 0.
    WORD extOffset;
    size_t boxes;      // message boxes shown
};

// This is an empty subclass, so the table test runs under a suite name of its own.
class ChoiceTest : public FileDialogTest {};

TEST_F(ChoiceTest, WhatAChosenNameGoesThrough) {
    machine.WriteFile("C:\\Work\\exists.ktf", "x");
    machine.WriteFile("C:\\Other\\b.ktf", "x");
    // The hook flag is left out here, so the hook plays no part in these cases.
    const DWORD plain = OFN_EXPLORER | OFN_HIDEREADONLY;
    const ChoiceCase cases[] = {
        {"default extension added", true, plain, u"KTF", {u"Untitled"}, {}, TRUE, "C:\\Work\\Untitled.KTF", 8, 17, 0},
        {"a typed extension stays", true, plain, u"KTF", {u"a.txt"}, {}, TRUE, "C:\\Work\\a.txt", 8, 10, 0},
        {"three characters of the default", true, plain, u"jpeg", {u"pic"}, {}, TRUE, "C:\\Work\\pic.jpe", 8, 12, 0},
        {"no default, no extension", true, plain, nullptr, {u"plain"}, {}, TRUE, "C:\\Work\\plain", 8, 13, 0},
        {"a trailing dot", true, plain, u"KTF", {u"dot."}, {}, TRUE, "C:\\Work\\dot.", 8, 0, 0},
        {"an absolute name", false, plain | OFN_FILEMUSTEXIST, u"KTF", {u"C:\\Other\\b.ktf"}, {}, TRUE,
         "C:\\Other\\b.ktf", 9, 11, 0},
        {"a name with ..", true, plain, u"KTF", {u"..\\up.ktf"}, {}, TRUE, "C:\\up.ktf", 3, 6, 0},
        {"a folder's name enters it", true, plain, u"KTF", {u"C:\\Other", u"c.ktf"}, {}, TRUE, "C:\\Other\\c.ktf", 9,
         11, 0},
        {"file must exist: missing refused, existing taken", false, plain | OFN_FILEMUSTEXIST, u"KTF",
         {u"missing", u"exists"}, {IDOK}, TRUE, "C:\\Work\\exists.KTF", 8, 15, 1},
        {"file must exist: missing, then cancel", false, plain | OFN_FILEMUSTEXIST, u"KTF", {u"missing.ktf"}, {IDOK},
         FALSE, "", 0, 0, 1},
        {"path must exist refuses a missing folder", true, plain | OFN_PATHMUSTEXIST, u"KTF", {u"Nowhere\\x.ktf"},
         {IDOK}, FALSE, "", 0, 0, 1},
        {"a missing folder is fine without the flag", true, plain, u"KTF", {u"Nowhere\\x.ktf"}, {}, TRUE,
         "C:\\Work\\Nowhere\\x.ktf", 16, 18, 0},
        {"overwrite answered yes", true, plain | OFN_OVERWRITEPROMPT, u"KTF", {u"exists.ktf"}, {IDYES}, TRUE,
         "C:\\Work\\exists.ktf", 8, 15, 1},
        {"overwrite answered no keeps the dialog open", true, plain | OFN_OVERWRITEPROMPT, u"KTF",
         {u"exists.ktf", u"fresh.ktf"}, {IDNO}, TRUE, "C:\\Work\\fresh.ktf", 8, 14, 1},
        {"no prompt for a new file", true, plain | OFN_OVERWRITEPROMPT, u"KTF", {u"new.ktf"}, {}, TRUE,
         "C:\\Work\\new.ktf", 8, 12, 0},
        {"an open dialog never asks to overwrite", false, plain | OFN_OVERWRITEPROMPT, u"KTF", {u"exists.ktf"}, {},
         TRUE, "C:\\Work\\exists.ktf", 8, 15, 0},
        {"an invalid name is refused", true, plain, u"KTF", {u"a|b"}, {IDOK}, FALSE, "", 0, 0, 1},
        {"a pattern only filters", true, plain, u"KTF", {u"*.txt"}, {}, FALSE, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh user, so queued names and the list of message boxes shown start
        // empty for it.
        user.emplace([](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
        Prepare(c.flags, u"");
        // This is set after Prepare, because Prepare zeroes the record.
        ofn.lpstrDefExt = c.defExt;
        for (const auto& name : c.tries) user->ChoosePath(c.save ? PathDialog::SaveFile : PathDialog::OpenFile, name);
        for (INT answer : c.boxAnswers) user->AnswerNextMessageBox(answer);
        SetLastError(kSentinelError);
        BOOL ok = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(GetLastError(), kSentinelError);
        EXPECT_EQ(user->MessageBoxes().size(), c.boxes);
        if (ok) {
            EXPECT_EQ(Narrow(file), c.path);
            EXPECT_EQ(ofn.nFileOffset, c.fileOffset);
            EXPECT_EQ(ofn.nFileExtension, c.extOffset);
            // The title is the path from nFileOffset on; for example, "C:\Work\a.txt" from index 8
            // gives "a.txt".
            EXPECT_EQ(Narrow(title), c.path.substr(c.fileOffset));
        } else {
            // Prepare was given an empty initial name, so file[0] is 0 unless a name was written.
            EXPECT_EQ(file[0], 0) << "a refused choice leaves the record alone";
        }
    }
}

TEST_F(FileDialogTest, MessagesNameTheTroubleAndOwnTheDialog) {
    machine.WriteFile("C:\\Work\\exists.ktf", "x");
    Prepare(OFN_EXPLORER | OFN_OVERWRITEPROMPT, u"");
    ofn.lpstrTitle = u"Save settings";
    user->ChoosePath(PathDialog::SaveFile, u"exists.ktf");
    user->AnswerNextMessageBox(IDYES);
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    ASSERT_EQ(user->MessageBoxes().size(), 1u);
    // The message box takes the dialog's own lpstrTitle as its caption, and its text names only
    // the file, not the folder.
    EXPECT_EQ(Narrow(user->MessageBoxes()[0].first), "Save settings");
    EXPECT_EQ(Narrow(user->MessageBoxes()[0].second), "exists.ktf already exists.\nDo you want to replace it?");
}

TEST_F(FileDialogTest, CurrentFolderFollowsTheChoiceUnlessNoChangeDir) {
    struct Case {
        const char* name;
        DWORD flags;
        std::string folderAfter;
    };
    const Case cases[] = {{"the folder changes", OFN_EXPLORER, "C:\\Work"},
                          {"OFN_NOCHANGEDIR keeps it", OFN_EXPLORER | OFN_NOCHANGEDIR, "C:\\"}};
    for (const auto& c : cases) {
        // Every case starts from C:\, so the first case's move into C:\Work cannot hide the second
        // case's result.
        SetCurrentDirectoryW(u"C:\\");
        Prepare(c.flags, u"");
        user->ChoosePath(PathDialog::SaveFile, u"a.ktf");
        EXPECT_TRUE(GetSaveFileNameW(&ofn)) << c.name;
        WCHAR current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        EXPECT_EQ(Narrow(current), c.folderAfter) << c.name;
    }
}

TEST_F(FileDialogTest, TheInitialFolderComesFromTheNameThenTheInitialDir) {
    CreateDirectoryW(u"C:\\Init", nullptr);
    // The cases use OFN_NOCHANGEDIR, so the current folder stays C:\Windows throughout and is the
    // fallback the last two cases expect.
    SetCurrentDirectoryW(u"C:\\Windows");
    struct Case {
        const char* name;
        const char16_t* initialName;
        const char16_t* initialDir;
        std::string path;
    };
    const Case cases[] = {
        {"the name's own folder wins", u"C:\\Init\\x.ktf", u"C:\\Work", "C:\\Init\\y.ktf"},
        {"else the initial folder", u"x.ktf", u"C:\\Work", "C:\\Work\\y.ktf"},
        {"a missing initial folder gives the current one", u"", u"C:\\Missing", "C:\\Windows\\y.ktf"},
        {"no initial folder gives the current one", u"", nullptr, "C:\\Windows\\y.ktf"},
    };
    for (const auto& c : cases) {
        Prepare(OFN_EXPLORER | OFN_NOCHANGEDIR, c.initialName);
        ofn.lpstrInitialDir = c.initialDir;
        user->ChoosePath(PathDialog::SaveFile, u"y.ktf");
        EXPECT_TRUE(GetSaveFileNameW(&ofn)) << c.name;
        EXPECT_EQ(Narrow(file), c.path) << c.name;
    }
}

TEST_F(FileDialogTest, FilterIndexComesBackAsChosen) {
    struct Case {
        const char* name;
        DWORD given;
        UINT chosen;  // 0: the user leaves the list alone
        DWORD back;
    };
    // With three filters in the list, 0 and 9 fall outside and come back as 1. Choosing 3 selects
    // "All files".
    const Case cases[] = {
        {"kept", 2, 0, 2}, {"zero starts at the first", 0, 0, 1}, {"past the end starts at the first", 9, 0, 1},
        {"the user's choice", 1, 3, 3},
    };
    for (const auto& c : cases) {
        Prepare(OFN_EXPLORER, u"");
        ofn.nFilterIndex = c.given;
        user->ChoosePath(PathDialog::SaveFile, u"f.ktf", c.chosen);
        EXPECT_TRUE(GetSaveFileNameW(&ofn)) << c.name;
        EXPECT_EQ(ofn.nFilterIndex, c.back) << c.name;
    }
}

TEST_F(FileDialogTest, ReadOnlyBoxAndExtensionDifferentFlags) {
    machine.WriteFile("C:\\Work\\a.txt", "x");
    // A.txt opened with default extension "ktf" sets OFN_EXTENSIONDIFFERENT, and the checked
    // read-only box keeps OFN_READONLY set.
    Prepare(OFN_EXPLORER | OFN_READONLY, u"");  // the box shows, checked
    ofn.lpstrDefExt = u"ktf";
    user->ChoosePath(PathDialog::OpenFile, u"a.txt");
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_TRUE(ofn.Flags & OFN_READONLY);
    EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
    // The flag is passed in here. It is expected to be cleared because "b.KTF" matches "ktf" when
    // case is ignored, and b.KTF need not exist since OFN_FILEMUSTEXIST is absent.
    Prepare(OFN_EXPLORER | OFN_EXTENSIONDIFFERENT, u"");
    ofn.lpstrDefExt = u"ktf";
    user->ChoosePath(PathDialog::OpenFile, u"b.KTF");
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_FALSE(ofn.Flags & OFN_READONLY);
    EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT) << "the same extension in another case";
}

}  // namespace
}  // namespace comdlg_test
