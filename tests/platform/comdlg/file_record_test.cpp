// The caller's record: what is refused before a dialog opens (no window is made, nothing is
// read past the caller's buffers), and a chosen path that does not fit.
#include <memory>

#include "dialog_fixture.h"
#include "platform/user_hooks.h"

namespace comdlg_test {
namespace {

using RecordTest = FileDialogTest;

// Each case changes one field of a good record. For both the open and the save dialog it expects
// failure with the listed extended error, an unchanged last error, no new window and a silent
// hook.
TEST_F(RecordTest, BadRecordsAreRefusedBeforeTheDialogOpens) {
    // Filter lists that never close: exactly the most that is read, in buffers of their own
    // size whose last string runs to the end (a pattern in one, a description in the other),
    // so that a read past them is caught by the address sanitizer.
    auto inPattern = std::make_unique<WCHAR[]>(kMaxFilterChars);
    auto inDescription = std::make_unique<WCHAR[]>(kMaxFilterChars);
    // Zeros every four characters split each buffer into short strings. In inPattern the zero that
    // would land on the final element is skipped, and inDescription's zeros sit two places earlier
    // in the cycle, so in both buffers the last string has no terminator.
    for (DWORD i = 0; i < kMaxFilterChars; ++i) {
        inPattern[i] = (i % 4 == 3 && i + 1 < kMaxFilterChars) ? 0 : u'a';
        inDescription[i] = (i % 4 == 1) ? 0 : u'a';
    }
    const WCHAR* endless[2] = {inPattern.get(), inDescription.get()};
    auto unterminated = std::make_unique<WCHAR[]>(8);
    // Eight characters with no zero; the case that uses them sets nMaxFile to 8, so the name never
    // ends inside the buffer.
    for (int i = 0; i < 8; ++i) unterminated[i] = u'n';

    struct Case {
        const char* name;
        // Lambdas without captures convert to this function pointer, so the buffers are passed in
        // as arguments instead of being captured.
        void (*change)(OPENFILENAMEW&, const WCHAR* const* endless, WCHAR* unterminated);
        DWORD error;
    };
    const Case cases[] = {
        {"size too large", [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) { o.lStructSize += 4; }, CDERR_STRUCTSIZE},
        {"size zero", [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) { o.lStructSize = 0; }, CDERR_STRUCTSIZE},
        {"no file buffer", [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) { o.lpstrFile = nullptr; }, CDERR_INITIALIZATION},
        {"a file buffer of no size", [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) { o.nMaxFile = 0; }, CDERR_INITIALIZATION},
        {"a hook flag without a hook", [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) { o.lpfnHook = nullptr; },
         CDERR_NOHOOK},
        {"a template that is not there",
         [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) {
             o.Flags |= OFN_ENABLETEMPLATE;
             o.lpTemplateName = MAKEINTRESOURCEW(4711);
         },
         CDERR_FINDRESFAILURE},
        {"a filter list cut in a pattern", [](OPENFILENAMEW& o, const WCHAR* const* e, WCHAR*) { o.lpstrFilter = e[0]; },
         CDERR_INITIALIZATION},
        {"a filter list cut in a description",
         [](OPENFILENAMEW& o, const WCHAR* const* e, WCHAR*) { o.lpstrFilter = e[1]; }, CDERR_INITIALIZATION},
        {"a description without its pattern",
         [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) { o.lpstrFilter = u"Text\0\0"; }, CDERR_INITIALIZATION},
        {"an initial name without its zero in the buffer",
         [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR* u) {
             o.lpstrFile = u;
             o.nMaxFile = 8;
         },
         FNERR_INVALIDFILENAME},
        {"an initial name with a bad character",
         [](OPENFILENAMEW& o, const WCHAR* const*, WCHAR*) { o.lpstrFile[0] = u'<'; }, FNERR_INVALIDFILENAME},
    };
    OPENFILENAMEW* nullRecord = nullptr;
    // A null record is refused with CDERR_INITIALIZATION before any field is read.
    EXPECT_FALSE(GetOpenFileNameW(nullRecord));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    for (const auto& c : cases) {
        for (bool save : {false, true}) {
            // The hook is enabled, so a dialog that opened by mistake would leave entries in
            // g_hook.heard.
            Prepare(OFN_EXPLORER | OFN_ENABLEHOOK, u"keep.ktf");
            c.change(ofn, endless, unterminated.get());
            // The count is taken after the change and before the call, so any window the call
            // creates shows as a difference.
            size_t windows = platform::user::testing::LiveWindows();
            SetLastError(kSentinelError);
            EXPECT_FALSE(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn)) << c.name;
            EXPECT_EQ(CommDlgExtendedError(), c.error) << c.name;
            EXPECT_EQ(GetLastError(), kSentinelError) << c.name;
            EXPECT_EQ(platform::user::testing::LiveWindows(), windows) << c.name << ": no dialog opened";
            EXPECT_TRUE(g_hook.heard.empty()) << c.name;
        }
    }
    // Since no case opened a dialog, nothing was written into the buffer without a terminator.
    EXPECT_EQ(unterminated[0], u'n') << "the unterminated buffer is not written";
}

TEST_F(RecordTest, TheShortSizeOfEarlierRecordsIsAccepted) {
    Prepare(OFN_EXPLORER, u"");
    // The shorter record size is accepted, and the dialog still writes the full path into the
    // record.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    user->ChoosePath(PathDialog::SaveFile, u"old.ktf");
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Narrow(file), "C:\\Work\\old.ktf");
}

TEST_F(RecordTest, APathThatDoesNotFitEndsTheDialogWithTheSizeNeeded) {
    struct Case {
        const char* name;
        DWORD maxFile;
        DWORD maxTitle;
        const char16_t* typed;
        BOOL result;
        DWORD error;
        WCHAR first;  // lpstrFile[0] afterwards
    };
    // "C:\Work\twelve.ktf" is 18 characters: 19 with its zero; its title 10 (11).
    static const std::u16string longName = std::u16string(250, u'n') + u"\\" + std::u16string(50, u'm') + u".ktf";
    // The first value is the character count needed, including the zero. For longName that is
    // "C:\Work\" (8) + 250 + 1 + 50 + 4 = 313 characters, plus the zero = 314. For the short name
    // it is 19. A title that is too small reports through the extended error only and leaves
    // file[0] at 0.
    const Case cases[] = {
        {"a name longer than MAX_PATH", MAX_PATH, MAX_PATH, longName.c_str(), FALSE, FNERR_BUFFERTOOSMALL, 314},
        {"one short", 18, MAX_PATH, u"twelve.ktf", FALSE, FNERR_BUFFERTOOSMALL, 19},
        {"far too short", 2, MAX_PATH, u"twelve.ktf", FALSE, FNERR_BUFFERTOOSMALL, 19},
        {"exactly enough", 19, MAX_PATH, u"twelve.ktf", TRUE, 0, u'C'},
        {"a title one short", MAX_PATH, 10, u"twelve.ktf", FALSE, FNERR_BUFFERTOOSMALL, 0},
        {"a title exactly enough", MAX_PATH, 11, u"twelve.ktf", TRUE, 0, u'C'},
    };
    for (const auto& c : cases) {
        g_hook = HookLog{};
        Prepare(OFN_EXPLORER | OFN_ENABLEHOOK, u"");
        ofn.nMaxFile = c.maxFile;
        ofn.nMaxFileTitle = c.maxTitle;
        file[1] = u'#';  // a sentinel behind the initial name's zero
        file[2] = u'#';
        user->ChoosePath(PathDialog::SaveFile, c.typed);
        SetLastError(kSentinelError);
        EXPECT_EQ(GetSaveFileNameW(&ofn), c.result) << c.name;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.name;
        EXPECT_EQ(GetLastError(), kSentinelError) << c.name;
        EXPECT_EQ(file[0], c.first) << c.name;
        if (!c.result) {
            // Only file[0] changes on failure; the '#' at index 2 shows that no part of the path
            // was copied.
            EXPECT_EQ(file[2], u'#') << c.name << ": nothing but the size is written";
            EXPECT_EQ(g_hook.heard, (Sequence{"WM_INITDIALOG", "CDN_INITDONE", "WM_DESTROY"}))
                << c.name << ": the hook never hears of a path that does not fit";
        }
    }
}

}  // namespace
}  // namespace comdlg_test
