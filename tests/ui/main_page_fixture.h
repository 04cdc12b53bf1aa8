// The main page on the installed printer, run through RT310VEUI.DLL's DrvDocumentProperties
// with a description whose only page is the main page, and the scripted user at the sheet.
#pragma once

#include "sheet_run.h"

#if __has_include("platform/property_sheet.h")
#include <functional>

#include "common/description.h"
#include "platform/property_sheet.h"
#include "platform/scripted_user.h"

namespace ui_test {

using platform::comctl::kPropertySheetTemplateId;
using platform::user::ScriptedUser;
using testing_support::DescriptionBuilder;

// The page-kind value the description gives its "Main" page entry.
constexpr WORD kMainPageKind = 2;

// UI switches: copies, scaling, lamination, cut, handle mode (offsets 20, 22, 24, 26, 30).
inline DescriptionBuilder MainPageOnly(WORD copies = 1, WORD scaling = 1, WORD laminate = 1, WORD cut = 1, WORD handle = 1) {
    // Starts from the minimal description and adds only the main page, plus the copies, lamination
    // and screen-order features the page's controls need. The switch record puts each switch at
    // its own offset. The last switch is at offset 30 and ends at byte 32, the record's minimum
    // size.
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

class MainPageTest : public SheetRunTest {
protected:
    void SetUp() override {
        SheetRunTest::SetUp();
        // Returning after a fatal failure in the base setup keeps a description from being written
        // onto an unprepared machine.
        if (HasFatalFailure()) return;
        UseFreshDescription(MainPageOnly());
    }

    static HWND Ctl(HWND sheet, int id) { return ScriptedUser::Control(sheet, id); }
    static std::u16string Text(HWND sheet, int id) {
        WCHAR text[64] = {};
        // Reads at most 63 characters plus the terminator; longer text is cut off.
        GetWindowTextW(Ctl(sheet, id), text, 64);
        return text;
    }
    static LRESULT SelData(HWND sheet, int id) {
        HWND c = Ctl(sheet, id);
        // With no selection, CB_GETCURSEL returns CB_ERR, and the item-data query on that index
        // also gives CB_ERR.
        return SendMessageW(c, CB_GETITEMDATA, SendMessageW(c, CB_GETCURSEL, 0, 0), 0);
    }
    static bool Checked(HWND sheet, int id) { return SendMessageW(Ctl(sheet, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

};

// Overwrites copies, scaling, orientation, paper and enlargement on a copy of dm and leaves every
// other field as given.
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
