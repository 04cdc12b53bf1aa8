// The template folder page on the installed printer: the folder of the caller's device mode
// shown and read back, restore defaults, the folder dialog of the template library answered
// by the scripted user, and the template check for real files (a valid template, none, one
// that is no PNG picture, one of the wrong size), with the installed templates, without the
// library, and with texts longer than the page's buffers.
#include "sheet_pages_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <algorithm>
#include <filesystem>

#include "pictures/picture_io.h"
#include "platform/text.h"

namespace ui_test {
namespace {

using platform::user::PathDialog;
using testing_support::PaperFields;

constexpr int kTemplatePageIndex = 1;  // the sheet's pages: main, template folder
constexpr const char16_t* kHeading = u"Template File Name : Status\r\n";

PaperFields Paper(uint16_t id, int32_t width, int32_t height) {
    PaperFields p;
    p.name = u"paper " + std::u16string(1, char16_t(u'a' + id % 26));
    p.paperId = id;
    p.pixelWidth = width;
    p.pixelHeight = height;
    return p;
}

class TemplatePageTest : public SheetPagesTest {
protected:
    void SetUp() override {
        SheetPagesTest::SetUp();
        if (HasFatalFailure()) return;
        UseFreshDescription(WithPages({kMainPage, kTemplatePage}));
    }

    DriverDevMode Caller(const std::u16string& folder) {
        DriverDevMode dm = DefaultDevMode();
        SetField(dm.priv.template_folder, folder);
        SetField(dm.priv.lamitextfile, u"C:\\Texts\\label.txt");
        return dm;
    }
    template <size_t N>
    static void SetField(WCHAR (&field)[N], const std::u16string& text) {
        std::fill(std::begin(field), std::end(field), u'\0');
        std::copy(text.begin(), text.begin() + std::min(text.size(), N), field);
    }

    void WritePng(const std::string& path, uint32_t width, uint32_t height) {
        std::filesystem::create_directories(machine.Host(path).parent_path());
        std::vector<uint8_t> grey(size_t(width) * height, 200);
        pictures::ImageView view{grey.data(), ptrdiff_t(width), width, height, pictures::PixelFormat::Grey8};
        std::string error;
        ASSERT_TRUE(pictures::WritePng(machine.Host(path), view, error)) << error;
    }

    // The check dialog's text, with the folder typed into the page first (empty: as shown).
    std::u16string CheckText(const std::u16string& typed, const std::u16string& applied = u"C:\\Old") {
        DriverDevMode output{};
        std::u16string text;
        EXPECT_EQ(Run(Caller(applied), output, [&](HWND sheet) {
            ShowPage(sheet, kTemplatePageIndex);
            if (!typed.empty()) user.Retype(Ctl(sheet, 531), typed);
            user.WhenDialogOpens(24, [&](HWND check) { text = Text(GetDlgItem(check, 534)); }, IDOK);
            user.Click(Ctl(sheet, 533));
        }, IDCANCEL), IDCANCEL);
        return text;
    }
};

TEST_F(TemplatePageTest, OpensWithTheFolderAndReadsTheTypedFolderBack) {
    struct Case {
        const char* name;
        bool leaveFirst;  // the page is left for the main page before OK
    };
    for (const Case& c : {Case{"applied", false}, Case{"left, then applied", true}}) {
        SCOPED_TRACE(c.name);
        DriverDevMode output{};
        std::u16string shown;
        EXPECT_EQ(Run(Caller(u"C:\\Old"), output, [&](HWND sheet) {
            ShowPage(sheet, kTemplatePageIndex);
            shown = Text(Ctl(sheet, 531));
            user.Retype(Ctl(sheet, 531), u"C:\\New Templates");
            if (c.leaveFirst) ShowPage(sheet, 0);
        }, IDOK), IDOK);
        EXPECT_EQ(shown, u"C:\\Old");
        EXPECT_EQ(std::u16string(output.priv.template_folder), u"C:\\New Templates");
        EXPECT_EQ(std::u16string(output.priv.lamitextfile), u"C:\\Texts\\label.txt");
    }
}

// A caller's folder field that fills all 260 characters without a closing zero is shown
// and given back cut to 259 characters, never read past its end.
TEST_F(TemplatePageTest, AFolderFieldWithoutItsZeroIsCutToTheField) {
    DriverDevMode input = Caller(u"");
    std::fill(std::begin(input.priv.template_folder), std::end(input.priv.template_folder), u'A');
    DriverDevMode output{};
    std::u16string shown;
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        ShowPage(sheet, kTemplatePageIndex);
        shown = Text(Ctl(sheet, 531));
    }, IDOK), IDOK);
    EXPECT_EQ(shown, std::u16string(259, u'A'));
    EXPECT_EQ(output.priv.template_folder[259], 0);
    EXPECT_EQ(std::u16string(output.priv.template_folder), std::u16string(259, u'A'));
}

TEST_F(TemplatePageTest, TypingStopsAtTheFieldsLength) {
    DriverDevMode output{};
    EXPECT_EQ(Run(Caller(u""), output, [&](HWND sheet) {
        ShowPage(sheet, kTemplatePageIndex);
        user.Type(Ctl(sheet, 531), std::u16string(300, u'B'));
    }, IDOK), IDOK);
    EXPECT_EQ(std::u16string(output.priv.template_folder), std::u16string(259, u'B'));
}

TEST_F(TemplatePageTest, RestoreDefaultsEmptiesTheFolderAndTheLabelFile) {
    const DriverDevMode defaults = DefaultDevMode();
    ASSERT_EQ(defaults.priv.template_folder[0], 0);
    DriverDevMode output{};
    std::u16string shown = u"unread";
    EXPECT_EQ(Run(Caller(u"C:\\Old"), output, [&](HWND sheet) {
        ShowPage(sheet, kTemplatePageIndex);
        user.Click(Ctl(sheet, 200));
        shown = Text(Ctl(sheet, 531));
    }, IDOK), IDOK);
    EXPECT_EQ(shown, u"");
    EXPECT_EQ(output.priv.template_folder[0], 0);
    EXPECT_EQ(output.priv.lamitextfile[0], 0);
}

// The folder dialog starts from the folder shown, else from the model's settings folder
// (the user's documents); a chosen folder is shown and applied, a cancelled one changes
// nothing.
TEST_F(TemplatePageTest, TheFolderIsChosenInTheFolderDialog) {
    WCHAR documents[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, documents, CSIDL_PERSONAL, TRUE));
    const std::u16string docs(documents);
    machine.WriteFile("C:\\Templates\\Sub\\note.txt", "x");
    std::filesystem::create_directories(machine.Host(platform::ToUtf8(docs) + "\\Mine"));
    struct Case {
        const char* name;
        std::u16string shown;
        bool cancel;
        std::u16string choice;
        std::u16string result;
    };
    const Case cases[] = {
        {"an absolute folder", u"C:\\Old", false, u"C:\\Templates\\Sub", u"C:\\Templates\\Sub"},
        {"a name in the shown folder", u"C:\\Templates", false, u"Sub", u"C:\\Templates\\Sub"},
        {"a name in the documents", u"", false, u"Mine", docs + u"\\Mine"},
        {"cancelled", u"C:\\Templates", true, u"", u"C:\\Templates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode output{};
        std::u16string shown;
        EXPECT_EQ(Run(Caller(c.shown), output, [&](HWND sheet) {
            ShowPage(sheet, kTemplatePageIndex);
            if (c.cancel)
                user.CancelPathDialog(PathDialog::Folder);
            else
                user.ChoosePath(PathDialog::Folder, c.choice);
            user.Click(Ctl(sheet, 532));
            shown = Text(Ctl(sheet, 531));
        }, IDOK), IDOK);
        EXPECT_EQ(shown, c.result);
        EXPECT_EQ(std::u16string(output.priv.template_folder), c.result);
    }
}

// One paper per answer of the template library, checked in the folder typed on the page
// (not yet applied).
TEST_F(TemplatePageTest, TheCheckReportsEachAnswerForRealFiles) {
    UseFreshDescription(WithPages({kMainPage, kTemplatePage})
                            .Papers({Paper(523, 40, 60), Paper(9, 40, 60), Paper(512, 40, 60), Paper(522, 40, 60)}));
    WritePng("C:\\T\\watermark_5x7.png", 40, 60);
    machine.WriteFile("C:\\T\\watermark_8x10.png", "BM this is a bitmap, not a PNG picture");
    WritePng("C:\\T\\watermark_6x8.png", 60, 40);
    EXPECT_EQ(CheckText(u"C:\\T"), std::u16string(kHeading) +
                                       u"\r\nwatermark_5x7.png : OK"
                                       u"\r\nwatermark_A4.png : Not Found"
                                       u"\r\nwatermark_8x10.png : Format Error"
                                       u"\r\nwatermark_6x8.png : Size Error");
}

// The templates the package installs beside the driver fit the model's papers; a folder
// that ends with a backslash finds them too.
TEST_F(TemplatePageTest, TheInstalledTemplatesAreValid) {
    const std::u16string driverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
    for (const std::u16string& folder : {driverFolder, driverFolder + u"\\"}) {
        EXPECT_EQ(CheckText(u"", folder), std::u16string(kHeading) + u"\r\nwatermark_XxY.png : OK\r\nwatermark_5x7.png : OK");
    }
}

// Without the template library the check shows only the heading and browsing does
// nothing; the typed folder is still applied.
TEST_F(TemplatePageTest, WithoutTheTemplateLibraryTheFolderCanStillBeTyped) {
    std::filesystem::remove(machine.Host(std::string(kDriverFolder) + "RT310VEZIZA.DLL"));
    EXPECT_EQ(CheckText(u"C:\\T"), kHeading);
    DriverDevMode output{};
    std::u16string shown;
    EXPECT_EQ(Run(Caller(u"C:\\Old"), output, [&](HWND sheet) {
        ShowPage(sheet, kTemplatePageIndex);
        user.Click(Ctl(sheet, 532));
        shown = Text(Ctl(sheet, 531));
        user.Retype(Ctl(sheet, 531), u"C:\\Typed");
    }, IDOK), IDOK);
    EXPECT_EQ(shown, u"C:\\Old");
    EXPECT_EQ(std::u16string(output.priv.template_folder), u"C:\\Typed");
}

// A folder so long that no template path fits the system's paths is reported as not
// found, without the library being asked about a cut path; a model with more papers than
// the text holds gets whole lines and a closing "...".
TEST_F(TemplatePageTest, LongFoldersAndManyPapersStayWithinTheText) {
    const std::u16string longFolder = u"C:\\" + std::u16string(240, u'F');
    EXPECT_EQ(CheckText(longFolder),
              std::u16string(kHeading) + u"\r\nwatermark_XxY.png : Not Found\r\nwatermark_5x7.png : Not Found");

    std::vector<PaperFields> papers;
    for (uint16_t i = 0; i < 40; ++i) papers.push_back(Paper(600 + i, 40, 60));
    UseFreshDescription(WithPages({kMainPage, kTemplatePage}).Papers(papers));
    const std::u16string text = CheckText(u"C:\\T");
    const std::u16string line = u"\r\nwatermark_XxY.png : Not Found";
    EXPECT_LE(text.size(), 999u);
    ASSERT_GT(text.size(), 999u - line.size() - 5);
    EXPECT_EQ(text.substr(text.size() - 5), u"\r\n...");
    // Whole lines between the heading and the mark.
    const std::u16string body = text.substr(std::u16string(kHeading).size(), text.size() - 5 - std::u16string(kHeading).size());
    ASSERT_EQ(body.size() % line.size(), 0u);
    for (size_t at = 0; at < body.size(); at += line.size()) EXPECT_EQ(body.substr(at, line.size()), line) << at;
}

// Focus changes and double clicks of the buttons open no dialog and change nothing.
TEST_F(TemplatePageTest, NotificationsOtherThanAClickAreIgnored) {
    for (int id : {200, 532, 533}) {
        SCOPED_TRACE(id);
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(u"C:\\Old"), output, [&](HWND sheet) {
            ShowPage(sheet, kTemplatePageIndex);
            for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS), WORD(5) /* double click */}) Notify(Ctl(sheet, id), code);
        }, IDOK), IDOK);
        EXPECT_EQ(std::u16string(output.priv.template_folder), u"C:\\Old");
        EXPECT_EQ(std::u16string(output.priv.lamitextfile), u"C:\\Texts\\label.txt");
    }
}

// The check dialog ends only on a click of OK or Close.
TEST_F(TemplatePageTest, TheCheckDialogEndsOnlyOnAClick) {
    DriverDevMode output{};
    bool open = false;
    EXPECT_EQ(Run(Caller(u"C:\\T"), output, [&](HWND sheet) {
        ShowPage(sheet, kTemplatePageIndex);
        user.WhenDialogOpens(24, [&](HWND check) {
            for (int id : {IDOK, IDCANCEL})
                for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS), WORD(5) /* double click */})
                    Notify(GetDlgItem(check, id), code);
            open = IsWindowVisible(check) != FALSE;
        }, IDCANCEL);
        user.Click(Ctl(sheet, 533));
    }, IDOK), IDOK);
    EXPECT_TRUE(open);
}

TEST_F(TemplatePageTest, SheetLeavesNoAllocationsOrHandles) {
    machine.WriteFile("C:\\Templates\\note.txt", "x");
    DriverDevMode output{};
    EXPECT_EQ(Run(Caller(u""), output, [&](HWND sheet) { ShowPage(sheet, kTemplatePageIndex); }, IDCANCEL), IDCANCEL);
    const LeakBaseline leaks;
    EXPECT_EQ(Run(Caller(u""), output, [&](HWND sheet) {
        ShowPage(sheet, kTemplatePageIndex);
        user.ChoosePath(PathDialog::Folder, u"C:\\Templates");
        user.Click(Ctl(sheet, 532));
        user.WhenDialogOpens(24, [](HWND) {}, IDOK);
        user.Click(Ctl(sheet, 533));
    }, IDOK), IDOK);
    leaks.Expect();
    EXPECT_EQ(std::u16string(output.priv.template_folder), u"C:\\Templates");
}

}  // namespace
}  // namespace ui_test
#endif
