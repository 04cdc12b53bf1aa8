// The save's second half, after its dialog, on a test page of the test's own resources
// (its edit 112 stands for the main page's copies edit) over a real sheet context of the
// installed printer: a file that cannot be opened answers FALSE and leaves the file and the
// working device mode alone; one that can is written.
#include <cstring>

#include "page_mechanics.h"
#include "settings_file_commands.h"
#include "standin_sheet.h"

namespace ui_test {
namespace {

using namespace ui;

constexpr WORD kTestPage = 300;
constexpr int kCopiesEdit = 112;

INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitPageContext(dialog, lParam, PAGE_SLOT_NONE, TRUE);
        ClearUpdating(dialog);
    }
    return FALSE;
}

class SettingsWriteTest : public StandInSheetTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        MakeSheet(u"SettingsWriteSheet");
        if (HasFatalFailure()) return;
        OpenPage(nullptr, kTestPage, PageProc);
        CreateDirectoryW(u"C:\\Settings", nullptr);
    }
};

TEST_F(SettingsWriteTest, AFileThatCannotBeOpenedAnswersFalseAndChangesNothing) {
    struct Case {
        const char* name;
        const char16_t* path;
        BOOL answer;
    };
    const Case cases[] = {{"no such folder", u"C:\\Nowhere\\mine.KTF", FALSE},
                          {"a folder, not a file", u"C:\\Settings", FALSE},
                          {"a file that can be written", u"C:\\Settings\\mine.KTF", TRUE}};
    for (const auto& c : cases) {
        context->devMode.dm.dmCopies = 3;
        SetDlgItemTextW(dialog, kCopiesEdit, u"7");
        const DriverDevMode before = context->devMode;
        EXPECT_EQ(WriteSettingsFileOfPage(dialog, c.path), c.answer) << c.name;
        WCHAR model[32] = {};
        GetPrivateProfileStringW(u"VERSION", u"model", u"(missing)", model, 32, c.path);
        if (c.answer) {
            EXPECT_EQ(std::u16string(model), u"RT310VE") << c.name;
            EXPECT_EQ(context->devMode.dm.dmCopies, 7) << c.name << ": the copies edit is the device mode's";
        } else {
            EXPECT_EQ(std::u16string(model), u"(missing)") << c.name;
            EXPECT_EQ(std::memcmp(&before, &context->devMode, sizeof before), 0) << c.name;
        }
    }
    EXPECT_EQ(GetFileAttributesW(u"C:\\Nowhere"), INVALID_FILE_ATTRIBUTES) << "nothing made on the way";
}

}  // namespace
}  // namespace ui_test
