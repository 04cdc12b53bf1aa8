// A document property sheet run through RT310VEUI.DLL's DrvDocumentProperties on the
// installed printer, with a description of the test's own whose page list names the pages
// under test, and the scripted user acting on the sheet.
#pragma once

#include "sheet_run.h"

#if __has_include("platform/property_sheet.h")
#include <functional>
#include <string>
#include <vector>

#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "win/prsht.h"

namespace ui_test {

using SheetSteps = Steps;

constexpr WORD kMainPage = 2;
constexpr WORD kTemplatePage = 23;
constexpr WORD kSettingLockPage = 26;

// The minimal model with the given pages in order (titles of the resource library) and the
// user's documents as the settings folder.
inline testing_support::DescriptionBuilder WithPages(const std::vector<WORD>& kinds) {
    testing_support::DescriptionBuilder b = testing_support::DescriptionBuilder::Minimal();
    std::vector<testing_support::ChoiceFields> pages;
    for (WORD kind : kinds) {
        const int32_t title = kind == kMainPage ? 1400 : kind == kTemplatePage ? 1404 : 1406;
        pages.push_back({u"page", kind, 0, title});
    }
    b.Choices(FEATURE_PROPERTY_PAGES, pages);
    b.Feature(FEATURE_SETTINGS_FOLDER).options = {model::OptionRecord(u"Documents").U16(20, 5).MinSize(22)};
    return b;
}

class SheetPagesTest : public SheetRunTest {
public:
    static HWND Ctl(HWND sheet, int id) { return platform::user::ScriptedUser::Control(sheet, id); }
    static std::u16string Text(HWND window) {
        std::u16string text(2048, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), 2048)));
        return text;
    }
    static bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

protected:
    // Shows page `index` of the sheet and answers its window.
    static HWND ShowPage(HWND sheet, int index) {
        (void)PropSheet_SetCurSel(sheet, nullptr, index);
        return PropSheet_GetCurrentPageHwnd(sheet);
    }
    // A notification of a control as its page hears it.
    static void Notify(HWND control, WORD code) {
        SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
    }

};

}  // namespace ui_test
#endif
