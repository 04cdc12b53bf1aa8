// The main page on the installed printer, run through RT310VEUI.DLL's DrvDocumentProperties
// with a description whose only page is the main page, and the scripted user at the sheet.
#pragma once

#include "ui_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <functional>

#include "common/description.h"
#include "platform/property_sheet.h"
#include "platform/scripted_user.h"

namespace ui_test {

using platform::comctl::kPropertySheetTemplateId;
using platform::user::ScriptedUser;
using testing_support::DescriptionBuilder;
using PropertiesFn = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
using Steps = std::function<void(HWND sheet)>;

constexpr WORD kMainPageKind = 2;
constexpr DWORD kPromptCopy = DM_PROMPT | DM_COPY | DM_IN_BUFFER;

// UI switches: copies, scaling, lamination, cut, handle mode (offsets 20, 22, 24, 26, 30).
inline DescriptionBuilder MainPageOnly(WORD copies = 1, WORD scaling = 1, WORD laminate = 1, WORD cut = 1, WORD handle = 1) {
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", kMainPageKind, 0, 1400}});
    b.Range(FEATURE_COPIES, 1, 50, 1);
    b.Choices(FEATURE_LAMINATE, {{u"Glossy", 0, 0}, {u"Matte", 1, 0}});
    b.Choices(FEATURE_SCREEN_ORDER, {{u"Across", 1, 0}, {u"Down", 2, 0}});
    b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches")
                                                  .U16(20, copies)
                                                  .U16(22, scaling)
                                                  .U16(24, laminate)
                                                  .U16(26, cut)
                                                  .U16(30, handle)
                                                  .MinSize(32)};
    return b;
}

class MainPageTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        UseFreshDescription(MainPageOnly());
    }

    // The description is cached per process: the library is detached and attached again,
    // as at a new process, so that the next sheet loads this one.
    void UseFreshDescription(const DescriptionBuilder& builder) {
        UseDescription(builder);
        auto initialize = Export<InitializeFn>("DllInitializeUI");
        ASSERT_NE(initialize, nullptr);
        EXPECT_TRUE(initialize(module_, 0));
        EXPECT_TRUE(initialize(module_, 1));
    }

    // Runs the sheet on `input` with the steps on the main page; `output` takes the answer.
    LONG Run(const DriverDevMode& input, DriverDevMode& output, const Steps& steps, INT press) {
        auto properties = Export<PropertiesFn>("DrvDocumentProperties");
        if (!properties) return -2;
        DriverDevMode in = input;
        user.WhenDialogOpens(kPropertySheetTemplateId, [&](HWND sheet) { steps(sheet); }, press);
        return properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &output.dm, &in.dm, kPromptCopy);
    }

    static HWND Ctl(HWND sheet, int id) { return ScriptedUser::Control(sheet, id); }
    static std::u16string Text(HWND sheet, int id) {
        WCHAR text[64] = {};
        GetWindowTextW(Ctl(sheet, id), text, 64);
        return text;
    }
    static LRESULT SelData(HWND sheet, int id) {
        HWND c = Ctl(sheet, id);
        return SendMessageW(c, CB_GETITEMDATA, SendMessageW(c, CB_GETCURSEL, 0, 0), 0);
    }
    static bool Checked(HWND sheet, int id) { return SendMessageW(Ctl(sheet, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
};

inline DriverDevMode Caller(DriverDevMode dm) {
    dm.dm.dmCopies = 3;
    dm.priv.main_scaling = 150;
    dm.dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dm.dmPaperSize = 523;
    dm.priv.main_enlarge = 1;
    return dm;
}

}  // namespace ui_test
#endif
