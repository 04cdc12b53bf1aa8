// Driver pages shown by the platform's common property sheet host: pages of the description
// added in its order with their titles from the resource library (at most 15 characters),
// the sheet's OK reaching the context's result through the page, and the printer sheet of
// RT310VEUI.DLL run by PrinterProperties. Needs the host; without it the tests are skipped.
#include "ui_fixture.h"

#if __has_include("platform/property_sheet.h")
#include "document_sheets.h"
#include "model_data.h"
#include "page_mechanics.h"
#include "platform/property_sheet.h"
#include "platform/scripted_user.h"

namespace ui_test {
namespace {

using platform::comctl::kPropertySheetTemplateId;
using testing_support::DescriptionBuilder;
// Both description pages use this one template, so the sheet shows two pages with the same
// controls.
constexpr WORD kPrinterPageTemplate = 100;  // a template of the resource library

// Counts the PSN_APPLY notices the test page receives. The test reset it before each sheet.
int g_applies = 0;

INT_PTR CALLBACK HostTestPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ui::InitPageContext(dialog, lParam, PAGE_SLOT_MAIN, TRUE);
        ui::ClearUpdating(dialog);
        return FALSE;
    }
    // On apply the page records an OK result in the sheet's context and marks itself changed. This
    // is how the sheet's OK reaches the result the host returns.
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY) {
        ++g_applies;
        ui::SetSheetResultOk(dialog);
        ui::MarkPageChanged(dialog);
    }
    return FALSE;
}

// Maps the template to the test page procedure and the main slot. AddDescriptionPages makes a page
// for each description entry of this kind.
const ui::PageKindEntry kTestKinds[] = {{kPrinterPageTemplate, HostTestPageProc, PAGE_SLOT_MAIN}};

// The host callback takes no printer argument, so the test sets the printer here before starting
// the sheet.
HANDLE g_printer = nullptr;

// The host's caller: a sheet of the description's pages over a context of the printer.
LONG CALLBACK TestSheet(PPROPSHEETUI_INFO info, LPARAM lParam) {
    // On INIT this pointer is replaced by a new context. Every later reason gets its context back
    // from `UserData`.
    auto* context = reinterpret_cast<ui::UiContext*>(info->UserData);
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            context = ui::CreateUiContext(g_printer, nullptr);
            if (!context) return -1;
            // The host's callback and handle are stored on the context before any pages are added,
            // since adding pages goes through them.
            context->pfnComPropSheet = info->pfnComPropSheet;
            context->hComPropSheet = info->hComPropSheet;
            return ui::FinishSheetInit(info, context, ui::AddDescriptionPages(context, kTestKinds, 1));
        case PROPSHEETUI_REASON_SET_RESULT:
            // The result the sheet reports is copied into `info->Result`. The test then reads it
            // back as CPSUI_OK.
            info->Result = reinterpret_cast<SETRESULT_INFO*>(lParam)->Result;
            return 1;
        default:
            return ui::AnswerCommonSheetReason(info, lParam, context, const_cast<LPWSTR>(kPrinter), 64082);
    }
}

// Reads each tab's text, up to 64 characters, in tab order. This order is the order in which pages
// were added.
std::vector<std::u16string> TabTitles(HWND sheet) {
    HWND tab = PropSheet_GetTabControl(sheet);
    std::vector<std::u16string> titles;
    const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        WCHAR text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

class SheetHostTest : public UiLibraryTest {
protected:
    platform::user::ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
};

TEST_F(SheetHostTest, DescriptionPagesInOrderWithShortTitlesAndOkReachingTheResult) {
    // Titles 65000 (the resource library's own check string, 30 characters) and 1400 ("Main").
    UseDescription(DescriptionBuilder::Minimal().Choices(
        FEATURE_PROPERTY_PAGES, {{u"First", kPrinterPageTemplate, 0, 65000}, {u"Second", kPrinterPageTemplate, 0, 1400}}));
    g_printer = Printer();
    g_applies = 0;
    std::vector<std::u16string> titles;
    user.WhenDialogOpens(kPropertySheetTemplateId, [&](HWND sheet) { titles = TabTitles(sheet); }, IDOK);
    // The sentinel shows whether the host wrote any result at all.
    DWORD result = kSentinel;
    EXPECT_GT(CommonPropertySheetUIW(nullptr, TestSheet, 0, &result), 0);
    EXPECT_EQ(result, DWORD(CPSUI_OK));
    EXPECT_GE(g_applies, 1);
    ASSERT_EQ(titles.size(), 2u);
    // The 30-character title is cut to its first 15 characters on the tab.
    EXPECT_EQ(titles[0], u"RT-310 Series r") << "cut to the title's 15 characters";
    EXPECT_EQ(titles[1], u"Main");
}

TEST_F(SheetHostTest, PageThatTheHostDoesNotTakeIsDestroyed) {
    UseDescription(DescriptionBuilder::Minimal().Choices(FEATURE_PROPERTY_PAGES,
                                                         {{u"Only", kPrinterPageTemplate, 0, 1400}}));
    const size_t pages = platform::comctl::testing::LivePropertySheetPages();
    ui::UiContext* context = ui::CreateUiContext(Printer(), nullptr);
    ASSERT_NE(context, nullptr);
    // This host callback answers 0 to every request, so no page is taken. The page already made
    // must be destroyed, which is why the live page count returns to its earlier value.
    context->pfnComPropSheet = [](HANDLE, UINT, LPARAM, LPARAM) -> LONG_PTR { return 0; };
    EXPECT_FALSE(ui::AddDescriptionPages(context, kTestKinds, 1));
    EXPECT_EQ(platform::comctl::testing::LivePropertySheetPages(), pages);
    // No page was taken, so `lastPage` stays at 0.
    EXPECT_EQ(context->lastPage, 0);
    ui::DestroyUiContext(context);
}

TEST_F(SheetHostTest, PrinterPropertiesRunsThePrinterSheet) {
    auto properties = Export<BOOL(WINAPI*)(HWND, HANDLE)>("PrinterProperties");
    ASSERT_NE(properties, nullptr);
    struct Case {
        const char* name;
        INT press;
        BOOL answer;
    };
    const Case cases[] = {{"OK", IDOK, TRUE}, {"Cancel", IDCANCEL, FALSE}};
    for (const auto& c : cases) {
        bool pageShown = false;
        user.WhenDialogOpens(kPropertySheetTemplateId, [&](HWND sheet) {
            // The sheet counts as shown when it holds control 1000 from the printer page.
            pageShown = platform::user::ScriptedUser::Control(sheet, 1000) != nullptr;
        }, c.press);
        EXPECT_EQ(properties(nullptr, Printer()), c.answer) << c.name;
        EXPECT_TRUE(pageShown) << c.name;
    }
    // Both runs, the OK one and the cancelled one, leave no property sheet page alive.
    EXPECT_EQ(platform::comctl::testing::LivePropertySheetPages(), 0u);
    DWORD permission = 0;
    EXPECT_TRUE(ReadPrinterDword(u"Permission", permission)) << "stored to learn whether the caller may change it";
    EXPECT_EQ(permission, 1u);
}

TEST_F(SheetHostTest, DocumentPropertiesOfTheInstalledModelShowItsSheet) {
    // The tests before left the process a description of their own, with pages of a test
    // kind: the installed model's is loaded again.
    ui::FreeModelDataCache();
    auto properties = Export<LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD)>("DrvDocumentProperties");
    DriverDevMode output;
    // The 0xAB fill makes any byte that a cancelled sheet copies into the output stand out in the
    // comparison.
    std::memset(&output, 0xAB, sizeof output);
    const DriverDevMode before = output;
    bool shown = false;
    user.WhenDialogOpens(kPropertySheetTemplateId, [&](HWND) { shown = true; }, IDCANCEL);
    EXPECT_EQ(properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &output.dm, nullptr, DM_PROMPT | DM_COPY),
              IDCANCEL);
    EXPECT_TRUE(shown);
    EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0) << "a cancelled sheet copies nothing";
    EXPECT_EQ(platform::comctl::testing::LivePropertySheetPages(), 0u);
}

}  // namespace
}  // namespace ui_test
#endif
