// The image adjustment page of the document property sheet, run through RT310VEUI.DLL's
// DrvDocumentProperties on the installed printer with a description of a main page and the
// image page: each child dialog's settings read back when the page is left and at OK,
// restore defaults, the enable rules, indexes from a caller's device mode, the shared tone
// values, LUT files, the colour detail dialog and the help dialogs.
#include "sheet_run.h"

#if __has_include("platform/property_sheet.h")
#include <filesystem>
#include <functional>

#include "common/description.h"
#include "image_page.h"
#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "ui_context.h"
#include "win/commctrl.h"
#include "win/prsht.h"

namespace ui_test {
namespace {

using platform::comctl::kPropertySheetTemplateId;
using platform::user::PathDialog;
using platform::user::ScriptedUser;
using testing_support::DescriptionBuilder;

// Deleted through machine.Host by WithoutTheImageAdjustLibraryThePageStillWorks, which checks that
// the page still reads its controls without it.
constexpr const char* kKlxPath = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEKLX.DLL";

// Values written into the UI switches option. Tests set lut, thumbnail or gammaList to 0 to hide
// the LUT controls, the thumbnail box 390, or the gamma controls 253 and 252.
struct Switches {
    WORD previews = 1;
    WORD lut = 1;
    WORD thumbnail = 1;
    WORD gammaList = 1;
};

// Main page and image page; grey balance of kind `greyKind`, print adjust offered.
DescriptionBuilder ImagePages(WORD greyKind = 2, Switches s = {}, WORD printAdjust = 1) {
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    // Two pages, kind 2 first and kind 3 second, so the image page is sheet index 1, which Run
    // selects.
    b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", 2, 0, 1400}, {u"Image", 3, 0, 1401}});
    // greyKind as the tests use it: 0 means no grey balance, 1 the chart kind, 2 the a/b kind, and
    // 3 both, with combo 398 choosing between them.
    b.Device(300, greyKind, 5);
    // The U16 at offset 34 of the device option is printAdjust. At 0, child 4 and the page's print
    // adjust controls go, as the "no print adjust" case shows. MinSize(38) keeps the record long
    // enough to hold it.
    b.Option(FEATURE_DEVICE).U16(34, printAdjust).MinSize(38);
    // Offsets 20 to 38 of the switches record; only 28, 32, 36 and 38 vary with Switches.
    b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches")
                                                  .U16(20, 1).U16(22, 1).U16(24, 1).U16(26, 1)
                                                  .U16(28, s.previews).U16(30, 1).U16(32, s.lut)
                                                  .U16(36, s.thumbnail).U16(38, s.gammaList)
                                                  .MinSize(40)};
    // Gamma values run 0 to 2, so a device mode's gamma of 5 lies outside the list, as
    // AGammaTheListDoesNotOfferKeepsTheDeviceModesValue uses.
    b.Choices(FEATURE_GAMMA, {{u"Gamma 1", 0, 0}, {u"Gamma 2", 1, 0}, {u"Gamma 3", 2, 0}});
    // Vivid has value 1 and a last field of 7, which the profile case reads back as profile 1 and
    // profile_mask 7.
    b.Choices(FEATURE_COLOR_PROFILE, {{u"Standard", 0, 0, 0}, {u"Vivid", 1, 0, 7}});
    // The clamping cases rely on these ranges: red -20..20, sharpness 0..8, grey balance a -20..20
    // and x -10..10. For example, 99 typed into red is stored as 20.
    b.Range(FEATURE_ADJUST_R, -20, 20, 0);
    b.Range(FEATURE_SHARPNESS, 0, 8, 2);
    b.Range(FEATURE_GRAYBALANCE_A, -20, 20, 0);
    b.Range(FEATURE_GRAYBALANCE_X, -10, 10, 0);
    b.Range(FEATURE_HSV_INTENSITY, -50, 50, 0);
    return b;
}

// Each test runs the real sheet through SheetRunTest. It acts as the user through user and reaches
// controls through the context the page keeps.
class ImagePageTest : public SheetRunTest {
public:
    void SetUp() override {
        SheetRunTest::SetUp();
        if (HasFatalFailure()) return;
        // Every description change goes through UseFreshDescription, so the cached one is not
        // reused.
        UseFreshDescription(ImagePages());
    }

    // Runs the sheet on `input`; the steps start on the image page.
    LONG Run(const DriverDevMode& input, DriverDevMode& output, const Steps& steps, INT press) {
        // Index 1 is the image page. The pump lets the sheet create it and its children before the
        // steps look them up.
        return SheetRunTest::Run(input, output, [&](HWND sheet) {
            (void)PropSheet_SetCurSel(sheet, nullptr, 1);
            user.Pump();
            steps(sheet);
        }, press);
    }

    static HWND Page(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }
    // Reads the context pointer that the current page stores at DWLP_USER. Child and In depend on
    // it, so they find controls only while the current page holds a context.
    static ui::UiContext* Context(HWND sheet) {
        return reinterpret_cast<ui::UiContext*>(GetWindowLongPtrW(Page(sheet), DWLP_USER));
    }
    static HWND Child(HWND sheet, int index) {
        ui::UiContext* c = Context(sheet);
        // A null context gives a null child, and GetDlgItem on that gives a null control, which
        // the checks then see as hidden and disabled.
        return c ? c->imageChildWindow[index] : nullptr;
    }
    static HWND In(HWND sheet, int child, int id) { return GetDlgItem(Child(sheet, child), id); }
    // Chooses a child through the page's combo box.
    void Show(HWND sheet, int child) {
        // The combo's item data is the child index, and item order need not follow it, so the item
        // is found by its data rather than its position.
        HWND combo = GetDlgItem(Page(sheet), 202);
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == child) user.Choose(combo, static_cast<int>(i));
        user.Pump();
    }
    static std::u16string Text(HWND control) {
        // Texts longer than 299 characters are cut off.
        WCHAR text[300] = {};
        GetWindowTextW(control, text, 300);
        return text;
    }
    static bool Checked(HWND control) { return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    static bool Shown(HWND control) { return IsWindowVisible(control) != FALSE; }
    static bool Enabled(HWND control) { return IsWindowEnabled(control) != FALSE; }

};

TEST_F(ImagePageTest, EachChildChangesItsFieldsAndReadsThemBackAtOk) {
    struct Case {
        const char* name;
        int child;
        std::function<void(ImagePageTest&, HWND)> change;
        std::function<bool(const DriverDevMode&)> holds;
    };
    // Each case shows one child, changes it as a user would, presses OK and checks the stored
    // field. Typed values clamp to their ranges: in red, 99 becomes 20, -999 becomes -20 and a
    // lone minus 0. Values set by SetWindowTextW, without focus, are clamped at read-back too, and
    // step 9 becomes 4.
    const Case cases[] = {
        {"red typed", 0, [](ImagePageTest& t, HWND s) { t.user.Retype(In(s, 0, 213), u"5"); },
         [](const DriverDevMode& d) { return d.priv.adjustr == 5; }},
        {"red above its range", 0, [](ImagePageTest& t, HWND s) { t.user.Retype(In(s, 0, 213), u"99"); },
         [](const DriverDevMode& d) { return d.priv.adjustr == 20; }},
        {"red below its range", 0, [](ImagePageTest& t, HWND s) { t.user.Retype(In(s, 0, 213), u"-999"); },
         [](const DriverDevMode& d) { return d.priv.adjustr == -20; }},
        {"red only a minus sign", 0, [](ImagePageTest& t, HWND s) { t.user.Retype(In(s, 0, 213), u"-"); },
         [](const DriverDevMode& d) { return d.priv.adjustr == 0; }},
        // Values set without the focus in the edit: the page's read-back holds them to the
        // range (red -20..20, sharpness 0..8, grey balance a -20..20, step 1..4).
        {"red one above, not left", 0, [](ImagePageTest&, HWND s) { SetWindowTextW(In(s, 0, 213), u"21"); },
         [](const DriverDevMode& d) { return d.priv.adjustr == 20; }},
        {"red at the maximum, not left", 0, [](ImagePageTest&, HWND s) { SetWindowTextW(In(s, 0, 213), u"20"); },
         [](const DriverDevMode& d) { return d.priv.adjustr == 20; }},
        {"red one below, not left", 0, [](ImagePageTest&, HWND s) { SetWindowTextW(In(s, 0, 213), u"-21"); },
         [](const DriverDevMode& d) { return d.priv.adjustr == -20; }},
        {"sharpness one above, not left", 1, [](ImagePageTest&, HWND s) { SetWindowTextW(In(s, 1, 244), u"9"); },
         [](const DriverDevMode& d) { return d.priv.adj_sharpness == 8; }},
        {"grey balance a one above, not left", 3, [](ImagePageTest&, HWND s) { SetWindowTextW(In(s, 3, 349), u"21"); },
         [](const DriverDevMode& d) { return d.priv.graybalance_a == 20; }},
        {"grey balance a one below, not left", 3, [](ImagePageTest&, HWND s) { SetWindowTextW(In(s, 3, 349), u"-21"); },
         [](const DriverDevMode& d) { return d.priv.graybalance_a == -20; }},
        {"print adjust step one below, not left", 4,
         [](ImagePageTest&, HWND s) { SetWindowTextW(GetDlgItem(Page(s), 369), u"0"); },
         [](const DriverDevMode& d) { return d.priv.printadjust_step == 1; }},
        {"print adjust step one above, not left", 4,
         [](ImagePageTest&, HWND s) { SetWindowTextW(GetDlgItem(Page(s), 369), u"5"); },
         [](const DriverDevMode& d) { return d.priv.printadjust_step == 4; }},
        {"green track bar to its end", 0, [](ImagePageTest& t, HWND s) { t.user.Scroll(In(s, 0, 211), TB_BOTTOM); },
         [](const DriverDevMode& d) { return d.priv.adjustg == 32; }},
        {"blue track bar page up raises it", 0, [](ImagePageTest& t, HWND s) { t.user.Focus(In(s, 0, 212)); t.user.Scroll(In(s, 0, 212), TB_PAGEUP); },
         [](const DriverDevMode& d) { return d.priv.adjustb > 0; }},
        {"save thumbnails", 0, [](ImagePageTest& t, HWND s) { t.user.Click(GetDlgItem(Page(s), 390)); },
         [](const DriverDevMode& d) { return (d.priv.flags & DMPF_SAVE_THUMBNAIL) != 0; }},
        {"sharpness typed", 1, [](ImagePageTest& t, HWND s) { t.user.Retype(In(s, 1, 244), u"6"); },
         [](const DriverDevMode& d) { return d.priv.adj_sharpness == 6; }},
        {"dark, tone and light", 1, [](ImagePageTest& t, HWND s) {
             t.user.Retype(In(s, 1, 245), u"-4");
             t.user.Retype(In(s, 1, 246), u"9");
             // Light typed as 32767 is stored as 32.
             t.user.Retype(In(s, 1, 247), u"32767");
         },
         [](const DriverDevMode& d) { return d.priv.adj_dark == -4 && d.priv.adj_tone == 9 && d.priv.adj_light == 32; }},
        {"gamma", 1, [](ImagePageTest& t, HWND s) { t.user.Choose(In(s, 1, 253), 2); },
         [](const DriverDevMode& d) { return d.priv.adj_gamma == 2; }},
        {"system colour management", 2, [](ImagePageTest& t, HWND s) { t.user.Click(In(s, 2, 235)); },
         [](const DriverDevMode& d) {
             // System colour management stores 2, sets dmICMMethod to DMICMMETHOD_SYSTEM and marks
             // both ICM fields. Driver matching stores 1 with DMICMMETHOD_NONE.
             return d.priv.color_matching == 2 && d.dm.dmICMMethod == DMICMMETHOD_SYSTEM &&
                    (d.dm.dmFields & (DM_ICMMETHOD | DM_ICMINTENT)) == (DM_ICMMETHOD | DM_ICMINTENT);
         }},
        {"driver colour matching", 2, [](ImagePageTest& t, HWND s) { t.user.Click(In(s, 2, 236)); },
         [](const DriverDevMode& d) { return d.priv.color_matching == 1 && d.dm.dmICMMethod == DMICMMETHOD_NONE; }},
        {"profile", 2, [](ImagePageTest& t, HWND s) { t.user.Choose(In(s, 2, 232), 1); },
         [](const DriverDevMode& d) { return d.priv.profile == 1 && d.priv.profile_mask == 7; }},
        {"grey balance a and b", 3, [](ImagePageTest& t, HWND s) {
             t.user.Retype(In(s, 3, 349), u"-7");
             t.user.Retype(In(s, 3, 351), u"12");
         },
         [](const DriverDevMode& d) { return d.priv.graybalance_a == -7 && d.priv.graybalance_b == 12 && d.priv.graybalance_type == 2; }},
        {"print adjust with step", 4, [](ImagePageTest& t, HWND s) {
             // Print adjust box 359 and step edit 369 sit on the page, not in child 4, and the
             // typed step of 9 is held to 4.
             t.user.Click(GetDlgItem(Page(s), 359));
             t.user.Retype(GetDlgItem(Page(s), 369), u"9");
         },
         [](const DriverDevMode& d) { return d.priv.print_adjust == 1 && d.priv.printadjust_step == 4; }},
        {"four patterns, hue of blue", 4, [](ImagePageTest& t, HWND s) {
             t.user.Click(In(s, 4, 368));
             t.user.Choose(In(s, 4, 360), 3);
             // 368 offers four patterns. Pattern 3, colour 4 in combo 403 and hue edit 386 for
             // that colour give hue[4] = -9, and the shown child is stored as image_page 4.
             t.user.Choose(In(s, 4, 403), 4);
             t.user.Retype(In(s, 4, 386), u"-9");
         },
         [](const DriverDevMode& d) {
             return d.priv.printadjust_patterns == 1 && d.priv.printadjust_pattern == 3 && d.priv.printadjust_color == 4 &&
                    d.priv.hue[4] == -9 && d.priv.image_page == 4;
         }},
        {"intensity of magenta", 4, [](ImagePageTest& t, HWND s) {
             // Choosing colour 5 in combo 400 makes edit 377 write intensity[5].
             t.user.Choose(In(s, 4, 400), 5);
             t.user.Retype(In(s, 4, 377), u"45");
         },
         [](const DriverDevMode& d) { return d.priv.printadjust_color == 5 && d.priv.intensity[5] == 45; }},
    };
    for (const auto& c : cases) {
        // A fresh output for each case, and each run presses OK so the page's read-back runs.
        DriverDevMode output{};
        EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
            Show(sheet, c.child);
            c.change(*this, sheet);
        }, IDOK), IDOK) << c.name;
        EXPECT_TRUE(c.holds(output)) << c.name;
    }
}

TEST_F(ImagePageTest, LeavingThePageReadsItsControlsIntoTheWorkingDeviceMode) {
    DriverDevMode output{};
    SHORT before = -1, after = -1;
    EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
        ui::UiContext* context = Context(sheet);
        // Green edit 214 is retyped while child 0 shows. context->devMode is the working copy,
        // which the page writes only when it reads its controls. The sheet is then cancelled,
        // since only that copy is checked.
        user.Retype(In(sheet, 0, 214), u"11");
        before = context->devMode.priv.adjustg;
        (void)PropSheet_SetCurSel(sheet, nullptr, 0);
        // The switch to the main page made the image page read its controls: green is 0 before and
        // 11 after.
        user.Pump();
        after = context->devMode.priv.adjustg;
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 11);
}

TEST_F(ImagePageTest, RestoreDefaultsTakesThePagesFieldsButKeepsTheChild) {
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode input = defaults;
    input.priv.adjustr = 9;
    input.priv.adj_tone = -5;
    input.priv.color_matching = 2;
    input.priv.hue[2] = 14;
    input.priv.printadjust_step = 4;
    input.priv.graybalance_a = 3;
    input.priv.image_page = 1;
    input.priv.flags |= DMPF_SAVE_THUMBNAIL;
    DriverDevMode output{};
    std::u16string tone;
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        // Button 200 resets the page's fields to their defaults at once. Tone edit 246 already
        // shows 0, hue[2] is 0 and the thumbnail flag is cleared, while image_page stays 1, the
        // child the input chose.
        user.Click(GetDlgItem(Page(sheet), 200));
        tone = Text(In(sheet, 1, 246));
    }, IDOK), IDOK);
    EXPECT_EQ(tone, u"0");
    EXPECT_EQ(output.priv.adjustr, defaults.priv.adjustr);
    EXPECT_EQ(output.priv.adj_tone, defaults.priv.adj_tone);
    EXPECT_EQ(DWORD{output.priv.color_matching}, DWORD{defaults.priv.color_matching});
    EXPECT_EQ(output.priv.hue[2], 0);
    EXPECT_EQ(output.priv.printadjust_step, defaults.priv.printadjust_step);
    EXPECT_EQ(output.priv.graybalance_a, defaults.priv.graybalance_a);
    EXPECT_EQ(DWORD{output.priv.flags} & DMPF_SAVE_THUMBNAIL, 0u);
    EXPECT_EQ(output.priv.image_page, 1);
}

// One control's expected state. A child of -1 means the control is on the page itself; any other
// value means a control inside that child.
struct ControlState {
    int child;  // -1: the page
    int id;
    bool visible;
    bool enabled;
};

TEST_F(ImagePageTest, ControlsFollowTheModelAndTheChoices) {
    struct Case {
        const char* name;
        DescriptionBuilder description;
        std::function<void(DriverDevMode&)> devMode;
        std::function<void(ImagePageTest&, HWND)> act;
        std::vector<ControlState> expect;
    };
    // No-op steps for cases that only set the device mode or only look.
    auto none = [](DriverDevMode&) {};
    auto nothing = [](ImagePageTest&, HWND) {};
    // Some devMode lambdas use the comma operator, so each one sets every field it names. A split
    // screen of 2 or more pictures locks print adjust 359 and chart check 341; 1 picture locks
    // neither. Print adjust and the chart check lock each other. A checked LUT disables profile
    // 232, and system colour management disables 233, 232 and 230.
    const std::vector<Case> cases = {
        {"print adjust checked locks the chart check", ImagePages(3), [](DriverDevMode& d) { d.priv.image_page = 4; },
         [](ImagePageTest& t, HWND s) { t.user.Click(GetDlgItem(Page(s), 359)); },
         {{3, 341, false, false}, {-1, 359, true, true}, {-1, 369, true, true}}},
        {"the chart check locks print adjust", ImagePages(1),
         [](DriverDevMode& d) { d.priv.image_page = 4, d.priv.adjust_chart = 1; }, nothing,
         {{-1, 359, true, false}, {3, 347, false, true}}},
        {"split screen locks both", ImagePages(1), [](DriverDevMode& d) { d.priv.image_page = 4, d.priv.main_splitscreen = 4, d.priv.split_gap = 10; },
         nothing, {{-1, 359, true, false}, {3, 341, false, false}}},
        {"two pictures, the least that locks both", ImagePages(1),
         [](DriverDevMode& d) { d.priv.image_page = 4, d.priv.main_splitscreen = 2, d.priv.split_gap = 10; }, nothing,
         {{-1, 359, true, false}, {3, 341, false, false}}},
        {"one picture locks neither", ImagePages(1),
         [](DriverDevMode& d) { d.priv.image_page = 4, d.priv.main_splitscreen = 1, d.priv.split_gap = 0; }, nothing,
         {{-1, 359, true, true}, {3, 341, false, true}}},
        {"print adjust controls only with their child", ImagePages(), none, nothing,
         {{-1, 359, false, false}, {-1, 369, false, false}, {-1, 388, false, false}}},
        {"no print adjust", ImagePages(2, {}, 0), [](DriverDevMode& d) { d.priv.image_page = 4; }, nothing,
         {{-1, 359, false, false}, {-1, 397, false, false}}},
        {"a/b kind hides the chart", ImagePages(2), [](DriverDevMode& d) { d.priv.image_page = 3; }, nothing,
         {{3, 349, true, true}, {3, 353, true, true}, {3, 343, false, false}, {3, 341, false, true}, {3, 398, false, false}}},
        {"both kinds: the combo chooses", ImagePages(3), [](DriverDevMode& d) { d.priv.image_page = 3; },
         [](ImagePageTest& t, HWND s) { t.user.Choose(In(s, 3, 398), 1); },
         {{3, 398, true, true}, {3, 343, true, true}, {3, 349, false, false}, {3, 347, true, false}}},
        {"LUT checked: path on, profile off", ImagePages(), [](DriverDevMode& d) { d.priv.image_page = 2, d.priv.lut_enabled = 1; },
         nothing, {{2, 230, true, true}, {2, 231, true, true}, {2, 232, true, false}}},
        {"system colour management locks profile and LUT", ImagePages(), [](DriverDevMode& d) { d.priv.image_page = 2, d.priv.color_matching = 2; },
         nothing, {{2, 233, true, false}, {2, 232, true, false}, {2, 230, true, false}}},
        {"no gamma list", ImagePages(2, {1, 1, 1, 0}), [](DriverDevMode& d) { d.priv.image_page = 1; }, nothing,
         {{1, 253, false, false}, {1, 252, false, false}}},
        {"no thumbnail switch", ImagePages(2, {1, 1, 0, 1}), none, nothing, {{-1, 390, false, false}}},
    };
    for (const auto& c : cases) {
        // Each case installs its own description. The sheet is cancelled because only the states
        // sampled during the run are checked.
        UseFreshDescription(c.description);
        DriverDevMode input = DefaultDevMode();
        c.devMode(input);
        DriverDevMode output{};
        std::vector<ControlState> seen;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            c.act(*this, sheet);
            for (const auto& e : c.expect) {
                // A child of -1 selects the page's control; otherwise the control comes from that
                // child.
                HWND control = e.child < 0 ? GetDlgItem(Page(sheet), e.id) : In(sheet, e.child, e.id);
                seen.push_back({e.child, e.id, Shown(control), Enabled(control)});
            }
        }, IDCANCEL), IDCANCEL) << c.name;
        ASSERT_EQ(seen.size(), c.expect.size()) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].visible, c.expect[i].visible) << c.name << " control " << c.expect[i].id;
            EXPECT_EQ(seen[i].enabled, c.expect[i].enabled) << c.name << " control " << c.expect[i].id;
        }
    }
}

TEST_F(ImagePageTest, IndexesOutsideTheirRangesFromACallerAreClamped) {
    struct Case {
        const char* name;
        WORD page, pattern, colour;
        DescriptionBuilder description;
        bool kept;  // every index is inside its range and stays
    };
    // The cases bear out these ranges: image_page 0..4, pattern 0..3 and colour 0..5. So 4, 3 and
    // 5 are kept, while 5, 4 and 6 are not. A model without print adjust also makes child 4
    // invalid.
    const Case cases[] = {
        {"child 7, pattern 9, colour 12", 7, 9, 12, ImagePages(), false},
        {"all at their first bad value", 5, 4, 6, ImagePages(), false},
        {"all at their last good value", 4, 3, 5, ImagePages(), true},
        {"a print-adjust child the model lacks", 4, 0, 0, ImagePages(0, {}, 0), false},
    };
    for (const auto& c : cases) {
        UseFreshDescription(c.description);
        DriverDevMode input = DefaultDevMode();
        input.priv.image_page = c.page;
        input.priv.printadjust_pattern = c.pattern;
        input.priv.printadjust_color = c.colour;
        input.priv.printadjust_patterns = 1;  // all four patterns offered
        DriverDevMode output{};
        bool childShown = false;
        // When an index is out of range the sheet falls back to child 0, so that child must be the
        // one shown.
        EXPECT_EQ(Run(input, output, [&](HWND sheet) { childShown = Shown(Child(sheet, c.kept ? c.page : 0)); }, IDOK),
                  IDOK) << c.name;
        EXPECT_TRUE(childShown) << c.name;
        if (c.kept) {
            EXPECT_EQ(output.priv.image_page, c.page) << c.name;
            EXPECT_EQ(output.priv.printadjust_pattern, c.pattern) << c.name;
            EXPECT_EQ(output.priv.printadjust_color, c.colour) << c.name;
        } else {
            EXPECT_EQ(output.priv.image_page, 0) << c.name;
            // An out-of-range pattern or colour need only land inside its range.
            EXPECT_LT(output.priv.printadjust_pattern, 4) << c.name;
            EXPECT_LT(output.priv.printadjust_color, 6) << c.name;
        }
    }
}

TEST_F(ImagePageTest, WithoutTheImageAdjustLibraryThePageStillWorks) {
    std::filesystem::remove(machine.Host(kKlxPath));
    DriverDevMode output{};
    DWORD updating = 1;
    EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
        // With the library gone, the context's updating flag is 0, and blue edit 215 is still read
        // at OK.
        updating = Context(sheet)->updating;
        user.Retype(In(sheet, 0, 215), u"-3");
    }, IDOK), IDOK);
    EXPECT_EQ(updating, 0u);
    EXPECT_EQ(output.priv.adjustb, -3);
}

// The tone page changes tone, dark, light, sharpness and gamma in the working device mode;
// the image page shows and keeps those values.
TEST_F(ImagePageTest, SharedToneValuesChangedElsewhereAreNotOverwritten) {
    struct Case {
        const char* name;
        bool comeBack;
    };
    for (const Case c : {Case{"shown when the page is active again", true}, Case{"kept at OK from another page", false}}) {
        DriverDevMode output{};
        std::u16string tone;
        EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
            // Taken before the switch. Moving to the main page first makes the image page read its
            // controls; the tone values are then set in the working copy, as another page would
            // set them.
            ui::UiContext* context = Context(sheet);
            (void)PropSheet_SetCurSel(sheet, nullptr, 0);
            user.Pump();
            context->devMode.priv.adj_tone = 7;
            context->devMode.priv.adj_dark = -6;
            context->devMode.priv.adj_sharpness = 5;
            context->devMode.priv.adj_gamma = 2;
            if (c.comeBack) {
                (void)PropSheet_SetCurSel(sheet, nullptr, 1);
                user.Pump();
                // Coming back must show the new tone, not the value read when the page was left.
                tone = Text(In(sheet, 1, 246));
            }
        }, IDOK), IDOK) << c.name;
        if (c.comeBack) {
            EXPECT_EQ(tone, u"7") << c.name;
        }
        // In both cases, OK keeps the values set elsewhere rather than the image page's older
        // ones.
        EXPECT_EQ(output.priv.adj_tone, 7) << c.name;
        EXPECT_EQ(output.priv.adj_dark, -6) << c.name;
        EXPECT_EQ(output.priv.adj_sharpness, 5) << c.name;
        EXPECT_EQ(output.priv.adj_gamma, 2) << c.name;
    }
}

TEST_F(ImagePageTest, GreyBalanceKindChosenByTheComboDecidesWhatIsReadAndReset) {
    UseFreshDescription(ImagePages(3));
    const DriverDevMode defaults = DefaultDevMode();
    struct Case {
        const char* name;
        int item;  // of combo 398: 0 a/b, 1 chart
        WORD type;
    };
    // For each kind, combo 398's item is chosen and one edit of that kind is typed. OK then stores
    // graybalance_type 2 for a/b or 1 for the chart.
    for (const Case c : {Case{"a/b", 0, 2}, Case{"chart", 1, 1}}) {
        DriverDevMode input = defaults;
        input.priv.image_page = 3;
        input.priv.graybalance_a = 4;
        input.priv.graybalance_b = 5;
        input.priv.graybalance_x = 6;
        input.priv.graybalance_step = 3;
        input.priv.adjust_chart = 1;
        DriverDevMode output{};
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            user.Choose(In(sheet, 3, 398), c.item);
            if (c.item == 1) {
                // x typed as -99 is held to -10 by its range, and a lone minus in y is stored as
                // 0.
                user.Retype(In(sheet, 3, 343), u"-99");
                user.Retype(In(sheet, 3, 345), u"-");
            } else {
                user.Retype(In(sheet, 3, 351), u"-2");
            }
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(output.priv.graybalance_type, c.type) << c.name;
        if (c.item == 1) {
            // The chart kind keeps the input's step 3 and adjust_chart 1 and resets a and b to
            // their defaults.
            EXPECT_EQ(output.priv.graybalance_x, -10) << c.name;
            EXPECT_EQ(output.priv.graybalance_y, 0) << c.name;
            EXPECT_EQ(output.priv.graybalance_step, 3) << c.name;
            EXPECT_EQ(DWORD{output.priv.adjust_chart}, 1u) << c.name;
            EXPECT_EQ(output.priv.graybalance_a, defaults.priv.graybalance_a) << c.name;
            EXPECT_EQ(output.priv.graybalance_b, defaults.priv.graybalance_b) << c.name;
        } else {
            // The a/b kind keeps a at 4 and resets the chart fields.
            EXPECT_EQ(output.priv.graybalance_a, 4) << c.name;
            EXPECT_EQ(output.priv.graybalance_b, 2) << c.name;  // b has no negative range: the minus is refused
            EXPECT_EQ(DWORD{output.priv.adjust_chart}, DWORD{defaults.priv.adjust_chart}) << c.name;
            EXPECT_EQ(output.priv.graybalance_x, defaults.priv.graybalance_x) << c.name;
            EXPECT_EQ(output.priv.graybalance_step, 1) << c.name;  // the driver's default without a step range
        }
    }
}

// An edit that holds only a minus sign is shown as 0 when the page reads it for a model of
// the chart kind alone; with both kinds offered the edit keeps what it holds (and 0 is
// stored either way).
TEST_F(ImagePageTest, OnlyTheChartKindModelShowsAMinusSignOnlyPositionAsZero) {
    struct Case {
        const char* name;
        WORD kind;
        const char16_t* shown;
    };
    for (const Case c : {Case{"chart kind", 1, u"0"}, Case{"both kinds", 3, u"-"}, Case{"a/b kind", 2, u"-"}}) {
        UseFreshDescription(ImagePages(c.kind));
        DriverDevMode input = DefaultDevMode();
        input.priv.image_page = 3;
        input.priv.graybalance_type = 1;
        input.priv.graybalance_x = 4;
        DriverDevMode output{};
        std::u16string x, y;
        SHORT storedX = -1;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            // With both kinds offered, the combo is first put on the chart kind so the chart edits
            // are in use. For the a/b kind, the edits keep the minus and the stored x is not
            // checked.
            if (c.kind == 3) user.Choose(In(sheet, 3, 398), 1);
            // The edits as they can stand when the page is read, without the focus in them.
            SetWindowTextW(In(sheet, 3, 343), u"-");
            SetWindowTextW(In(sheet, 3, 345), u"-");
            (void)PropSheet_SetCurSel(sheet, nullptr, 0);
            // Switching away reads the page; x and y are then read back from the edits.
            user.Pump();
            x = Text(In(sheet, 3, 343));
            y = Text(In(sheet, 3, 345));
            // Looked up after the switch, with the main page current.
            storedX = Context(sheet)->devMode.priv.graybalance_x;
        }, IDCANCEL), IDCANCEL) << c.name;
        EXPECT_EQ(x, c.shown) << c.name;
        EXPECT_EQ(y, c.shown) << c.name;
        if (c.kind != 2) {
            EXPECT_EQ(storedX, 0) << c.name;
        }
    }
}

// A model without grey balance stores no grey-balance kind in the job, whatever the
// caller's device mode held.
TEST_F(ImagePageTest, WithoutGreyBalanceTheJobCarriesKindZero) {
    UseFreshDescription(ImagePages(0));
    struct Case {
        const char* name;
        WORD callers;
    };
    for (const Case c : {Case{"caller's chart kind", 1}, Case{"caller's a/b kind", 2}, Case{"caller's none", 0}}) {
        DriverDevMode input = DefaultDevMode();
        // The caller's kind 1 or 2 must not survive; kind 0 serves as the control case.
        input.priv.graybalance_type = c.callers;
        DriverDevMode output{};
        // Red retyped to 3 shows that the page was read at OK while the grey-balance kind was
        // dropped.
        EXPECT_EQ(Run(input, output, [&](HWND sheet) { user.Retype(In(sheet, 0, 213), u"3"); }, IDOK), IDOK) << c.name;
        EXPECT_EQ(output.priv.graybalance_type, 0) << c.name;
        EXPECT_EQ(output.priv.adjustr, 3) << c.name;
    }
}

// Leaving the x, y or step edit holds its value to the range and redraws; the sheet hears
// of a change only from the edit's own change of text.
TEST_F(ImagePageTest, LeavingAChartEditMarksTheSheetChangedOnlyThroughItsText) {
    UseFreshDescription(ImagePages(1));
    DriverDevMode input = DefaultDevMode();
    input.priv.image_page = 3;
    input.priv.adjust_chart = 1;
    struct Case {
        int edit;
        const char16_t* typed;
        const char16_t* left;
    };
    // The typed values and what each edit shows after leaving it: x 7 stays 7, y -99 is held to
    // -50, and step 3 stays 3.
    const Case cases[] = {{343, u"7", u"7"}, {345, u"-99", u"-50"}, {347, u"3", u"3"}};
    for (const auto& c : cases) {
        DriverDevMode output{};
        std::u16string left;
        int marks = -1;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            HWND edit = In(sheet, 3, c.edit);
            user.Focus(edit);
            user.Retype(edit, c.typed);
            // Counting starts after the typing, so only notices caused by leaving the edit are
            // counted.
            SheetChangeCount changes(sheet);
            // Leaving the edit rewrites its text once: one change notice.
            user.Focus(GetDlgItem(Page(sheet), 202));
            user.Pump();
            marks = changes.Count();
            left = Text(edit);
        }, IDOK), IDOK) << c.edit;
        EXPECT_EQ(left, c.left) << c.edit;
        // Exactly one notice in each case, even for 7 and 3, whose text is rewritten unchanged.
        EXPECT_EQ(marks, 1) << c.edit;
    }
}

// Choosing another child and ticking the thumbnail box change the working device mode at
// once but do not tell the sheet of a change; a gamma choice does.
TEST_F(ImagePageTest, ChildChoiceAndThumbnailBoxDoNotMarkTheSheetChanged) {
    struct Case {
        const char* name;
        std::function<void(ImagePageTest&, HWND)> act;
        std::function<bool(const ui::UiContext&)> holds;
        bool marks;
    };
    const Case cases[] = {
        {"another child", [](ImagePageTest& t, HWND s) { t.Show(s, 2); },
         [](const ui::UiContext& c) { return c.devMode.priv.image_page == 2; }, false},
        {"thumbnail box", [](ImagePageTest& t, HWND s) { t.user.Click(GetDlgItem(Page(s), 390)); },
         [](const ui::UiContext& c) { return (c.devMode.priv.flags & DMPF_SAVE_THUMBNAIL) != 0; }, false},
        {"gamma chosen", [](ImagePageTest& t, HWND s) { t.Show(s, 1); t.user.Choose(In(s, 1, 253), 2); },
         [](const ui::UiContext& c) { return c.devMode.priv.adj_gamma == 2; }, true},
    };
    for (const auto& c : cases) {
        DriverDevMode input = DefaultDevMode();
        // Cleared so that the click sets the flag and the check can see it.
        input.priv.flags &= ~DMPF_SAVE_THUMBNAIL;
        DriverDevMode output{};
        int marks = -1;
        bool holds = false;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            // Counting starts before the action. The sheet is cancelled because only the working
            // copy and the notices matter.
            SheetChangeCount changes(sheet);
            c.act(*this, sheet);
            marks = changes.Count();
            holds = c.holds(*Context(sheet));
        }, IDCANCEL), IDCANCEL) << c.name;
        EXPECT_TRUE(holds) << c.name;
        // Choosing a child or ticking the thumbnail box gives no notice at all; a gamma choice
        // gives at least one.
        EXPECT_EQ(marks > 0, c.marks) << c.name << ": " << marks << " change notices";
    }
}

// A model without the LUT controls neither shows nor reads them: the caller's LUT choice
// stays, whatever the hidden controls hold.
TEST_F(ImagePageTest, WithoutTheLutSwitchTheLutChoiceIsNeitherShownNorRead) {
    Switches off;
    off.lut = 0;
    UseFreshDescription(ImagePages(2, off));
    DriverDevMode input = DefaultDevMode();
    input.priv.image_page = 2;
    input.priv.lut_enabled = 1;
    const std::u16string path = u"C:\\Luts\\callers.lut";
    // The caller's device mode has the LUT enabled with a path, yet hidden edit 230 and check 233
    // show neither.
    std::copy(path.begin(), path.end(), input.priv.lutfile);
    DriverDevMode output{};
    std::u16string shownPath;
    bool shownChecked = true;
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        shownPath = Text(In(sheet, 2, 230));
        shownChecked = Checked(In(sheet, 2, 233));
        // Changing the hidden controls must not reach the output: at OK, the caller's lut_enabled
        // and lutfile stay.
        SendMessageW(In(sheet, 2, 233), BM_SETCHECK, BST_UNCHECKED, 0);
        SetWindowTextW(In(sheet, 2, 230), u"C:\\Luts\\other.lut");
    }, IDOK), IDOK);
    EXPECT_EQ(shownPath, u"");
    EXPECT_FALSE(shownChecked);
    EXPECT_EQ(static_cast<DWORD>(output.priv.lut_enabled), 1u);  // a copy: the field is not aligned
    EXPECT_EQ(std::u16string(output.priv.lutfile), path);
}

// The gamma and profile lists hold the model's options in the model's order, which is
// neither the order of their values nor that of their names.
TEST_F(ImagePageTest, TheChoiceListsKeepTheModelsOrder) {
    DescriptionBuilder b = ImagePages();
    // Both lists hold values 2, 0, 1 in model order, sorted neither by value nor by name (Soft,
    // Hard, Linear; Vivid, Adobe, Standard).
    b.Choices(FEATURE_GAMMA, {{u"Soft", 2, 0}, {u"Hard", 0, 0}, {u"Linear", 1, 0}});
    b.Choices(FEATURE_COLOR_PROFILE, {{u"Vivid", 2, 0, 7}, {u"Adobe", 0, 0, 5}, {u"Standard", 1, 0, 6}});
    UseFreshDescription(b);
    // Collects each list entry's item data, in list order.
    auto data = [](HWND list) {
        std::vector<LRESULT> out;
        for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; ++i)
            out.push_back(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        return out;
    };
    DriverDevMode output{};
    std::vector<LRESULT> gammas, profiles;
    EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
        gammas = data(In(sheet, 1, 253));
        profiles = data(In(sheet, 2, 232));
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(gammas, (std::vector<LRESULT>{2, 0, 1}));
    EXPECT_EQ(profiles, (std::vector<LRESULT>{2, 0, 1}));
}

TEST_F(ImagePageTest, PatternChangesResetTheColour) {
    struct Case {
        const char* name;
        std::function<void(ImagePageTest&, HWND)> act;
        WORD pattern, colour;
        LRESULT items;
    };
    // Each case starts from four patterns, pattern 3 and colour 4. Choosing pattern 1 resets the
    // colour to 0 and leaves 4 items. Clicking 367 for two patterns puts pattern and colour at 0
    // with 2 items. Choosing colour 1 keeps pattern 3.
    const Case cases[] = {
        {"another pattern", [](ImagePageTest& t, HWND s) { t.user.Choose(In(s, 4, 360), 1); }, 1, 0, 4},
        {"two patterns while on hue", [](ImagePageTest& t, HWND s) { t.user.Click(In(s, 4, 367)); }, 0, 0, 2},
        {"another colour", [](ImagePageTest& t, HWND s) { t.user.Choose(In(s, 4, 403), 1); }, 3, 1, 4},
    };
    for (const auto& c : cases) {
        DriverDevMode input = DefaultDevMode();
        input.priv.image_page = 4;
        input.priv.printadjust_patterns = 1;
        input.priv.printadjust_pattern = 3;
        input.priv.printadjust_color = 4;
        DriverDevMode output{};
        LRESULT items = 0;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            c.act(*this, sheet);
            // The item count of pattern combo 360 after the action.
            items = SendMessageW(In(sheet, 4, 360), CB_GETCOUNT, 0, 0);
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(output.priv.printadjust_pattern, c.pattern) << c.name;
        EXPECT_EQ(output.priv.printadjust_color, c.colour) << c.name;
        EXPECT_EQ(items, c.items) << c.name;
    }
}

// Tone, sharpness and gamma that the job takes from the printer are shown locked and kept.
TEST_F(ImagePageTest, SettingsTakenFromThePrinterAreLockedAndKept) {
    struct Case {
        const char* name;
        WORD mask;
        bool toneLocked, sharpnessLocked, gammaLocked;
    };
    // stg_mask bits mark values taken from the printer. STG_TONE locks edits 246 and 242,
    // STG_SHARPNESS locks 244 and 248, and STG_GAMMA locks list 253. Dark edit 245 is never
    // locked.
    const Case cases[] = {
        {"none", 0, false, false, false},
        {"tone and gamma", STG_TONE | STG_GAMMA, true, false, true},
        {"sharpness", STG_SHARPNESS, false, true, false},
    };
    for (const auto& c : cases) {
        DriverDevMode input = DefaultDevMode();
        input.priv.image_page = 1;
        input.priv.stg_mask = c.mask;
        input.priv.adj_tone = 3;
        input.priv.adj_sharpness = 1;
        input.priv.adj_gamma = 1;
        DriverDevMode output{};
        bool tone = false, sharpness = false, gamma = false, dark = false;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            tone = Enabled(In(sheet, 1, 246)) && Enabled(In(sheet, 1, 242));
            sharpness = Enabled(In(sheet, 1, 244)) && Enabled(In(sheet, 1, 248));
            gamma = Enabled(In(sheet, 1, 253));
            dark = Enabled(In(sheet, 1, 245));
            // SetWindowTextW and CB_SETCURSEL change even disabled controls, so the stored values
            // show whether the page reads locked ones. Locked fields keep the input's 3, 1 and 1;
            // unlocked ones take 9, 7 and 2.
            SetWindowTextW(In(sheet, 1, 246), u"9");
            SetWindowTextW(In(sheet, 1, 244), u"7");
            SendMessageW(In(sheet, 1, 253), CB_SETCURSEL, 2, 0);
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(tone, !c.toneLocked) << c.name;
        EXPECT_EQ(sharpness, !c.sharpnessLocked) << c.name;
        EXPECT_EQ(gamma, !c.gammaLocked) << c.name;
        EXPECT_TRUE(dark) << c.name;
        EXPECT_EQ(output.priv.adj_tone, c.toneLocked ? 3 : 9) << c.name;
        EXPECT_EQ(output.priv.adj_sharpness, c.sharpnessLocked ? 1 : 7) << c.name;
        EXPECT_EQ(output.priv.adj_gamma, c.gammaLocked ? 1 : 2) << c.name;
    }
}

TEST_F(ImagePageTest, AGammaTheListDoesNotOfferKeepsTheDeviceModesValue) {
    // There is no gamma list, and the gamma of 5 is none of the model's 0 to 2; OK must store it
    // unchanged.
    UseFreshDescription(ImagePages(2, {1, 1, 1, 0}));
    DriverDevMode input = DefaultDevMode();
    input.priv.adj_gamma = 5;
    DriverDevMode output{};
    EXPECT_EQ(Run(input, output, [&](HWND) {}, IDOK), IDOK);
    EXPECT_EQ(output.priv.adj_gamma, 5);
}

TEST_F(ImagePageTest, LutFilesAreCheckedWhenChosenAndWhenTyped) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // Builds a test file: the "CLUT" tag, four zero bytes, a big-endian 32-bit count n, then the
    // extra bytes. For example, lut(4, 4) is 4 + 4 + 4 + 4 = 16 bytes.
    auto lut = [](uint32_t n, size_t extra) {
        std::string b = "CLUT";
        b += std::string(4, '\0');
        b += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        return b + std::string(extra, 'x');
    };
    // The cases bear out that a file is valid only with the tag and exactly n bytes after the
    // 12-byte head. lut(0, 0) passes, lut(100, 10) and lut(4, 5) fail, and "CLUT" alone is shorter
    // than the head.
    const Case cases[] = {
        {"valid", lut(4, 4), true},
        {"empty table", lut(0, 0), true},
        {"wrong header", "CLUX" + lut(4, 4).substr(4), false},
        {"truncated", lut(100, 10), false},
        {"longer than it says", lut(4, 5), false},
        {"shorter than a header", "CLUT", false},
    };
    for (const auto& c : cases) {
        const std::string path = "C:\\Luts\\table.lut";
        machine.WriteFile(path, c.bytes);
        const std::u16string path16 = u"C:\\Luts\\table.lut";
        // Chosen with the browse button.
        DriverDevMode output{};
        std::u16string shown;
        const size_t boxesBefore = user.MessageBoxes().size();
        size_t boxes = 0;
        DriverDevMode input = DefaultDevMode();
        input.priv.image_page = 2;
        input.priv.lut_enabled = 1;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            // The answer is queued before the click that raises the message box. The path is
            // queued the same way, for the open dialog that browse button 231 shows.
            if (!c.valid) user.AnswerNextMessageBox(IDOK);
            user.ChoosePath(PathDialog::OpenFile, path16);
            user.Click(In(sheet, 2, 231));
            shown = Text(In(sheet, 2, 230));
            boxes = user.MessageBoxes().size() - boxesBefore;
        }, IDOK), IDOK) << c.name;
        // A rejected file leaves the path edit empty and stores no path; a valid file is shown and
        // stored.
        EXPECT_EQ(shown, c.valid ? path16 : u"") << c.name;
        EXPECT_EQ(boxes, c.valid ? 0u : 1u) << c.name;
        EXPECT_EQ(std::u16string(output.priv.lutfile), c.valid ? path16 : u"") << c.name;
        // Typed into the edit: OK is refused with the same message and nothing is stored.
        DriverDevMode typed;
        // Filled with 0xAB so that an invalid case can prove the refused sheet wrote nothing.
        std::memset(&typed, 0xAB, sizeof typed);
        const DriverDevMode untouched = typed;
        bool stayed = false;
        LONG answer = Run(input, typed, [&](HWND sheet) {
            user.Retype(In(sheet, 2, 230), path16);
            const size_t before = user.MessageBoxes().size();
            if (!c.valid) user.AnswerNextMessageBox(IDOK);
            // The steps press OK themselves, and Run gets 0 instead of a button, so the sheet's
            // answer shows whether OK was accepted.
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
            user.Pump();
            // A current page after the pump means OK was refused and the sheet is still open; it
            // is then cancelled.
            stayed = PropSheet_GetCurrentPageHwnd(sheet) != nullptr;
            if (stayed) {
                EXPECT_EQ(user.MessageBoxes().size(), before + 1) << c.name;
                (void)PropSheet_PressButton(sheet, PSBTN_CANCEL);
            } else {
                user.Pump();
            }
        }, 0);
        if (c.valid) {
            EXPECT_EQ(answer, IDOK) << c.name;
            EXPECT_EQ(std::u16string(typed.priv.lutfile), path16) << c.name;
        } else {
            EXPECT_TRUE(stayed) << c.name;
            EXPECT_EQ(answer, IDCANCEL) << c.name;
            EXPECT_EQ(std::memcmp(&typed, &untouched, sizeof typed), 0) << c.name;
        }
        // The last message box must say that the file is not a LUT file.
        if (!c.valid && !user.MessageBoxes().empty()) {
            EXPECT_NE(user.MessageBoxes().back().second.find(u"not a LUT file"), std::u16string::npos) << c.name;
        }
    }
}

TEST_F(ImagePageTest, ColourDetailValuesReachTheCallerOnlyWhenTheSheetIsConfirmed) {
    struct Case {
        const char* name;
        INT detailPress;
        bool applyFirst;
        INT sheetPress;
        SHORT expected;  // intensity of red at the sheet's OK
    };
    // Only the sheet's OK passes the dialog's value on. OK in the dialog and then on the sheet
    // gives 17. Cancelling the dialog gives 0 unless apply came first. Cancelling the sheet leaves
    // the caller's buffer as it was filled.
    const Case cases[] = {
        {"OK in the dialog, cancel the sheet", IDOK, false, IDCANCEL, 0},
        {"OK in the dialog, OK the sheet", IDOK, false, IDOK, 17},
        {"cancel in the dialog", IDCANCEL, false, IDOK, 0},
        {"apply, then cancel in the dialog", IDCANCEL, true, IDOK, 17},
    };
    for (const auto& c : cases) {
        DriverDevMode input = DefaultDevMode();
        input.priv.image_page = 4;
        input.priv.printadjust_color = 3;
        DriverDevMode output;
        std::memset(&output, 0xAB, sizeof output);
        const DriverDevMode untouched = output;
        WORD colourAfter = 99;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            // Registered before the click on 362 that opens dialog 16. Edit 377 gets 17, button
            // 365 is clicked when applyFirst is set, and detailPress closes the dialog.
            user.WhenDialogOpens(16, [&](HWND detail) {
                user.Retype(GetDlgItem(detail, 377), u"17");
                if (c.applyFirst) user.Click(GetDlgItem(detail, 365));
            }, c.detailPress);
            user.Click(In(sheet, 4, 362));
            // The dialog does not change printadjust_color, which stays 3.
            colourAfter = Context(sheet)->devMode.priv.printadjust_color;
        }, c.sheetPress), c.sheetPress) << c.name;
        EXPECT_EQ(colourAfter, 3) << c.name;
        if (c.sheetPress == IDCANCEL) {
            EXPECT_EQ(std::memcmp(&output, &untouched, sizeof output), 0) << c.name << ": the caller's device mode changed";
        } else {
            EXPECT_EQ(output.priv.intensity[0], c.expected) << c.name;
        }
    }
}

TEST_F(ImagePageTest, HelpAndInformationDialogsOpenAndClose) {
    DriverDevMode input = DefaultDevMode();
    input.priv.image_page = 4;
    DriverDevMode output{};
    std::u16string first, third;
    LRESULT tabs = 0;
    int infos = 0;
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        // Help dialog 21 opens from page button 388.
        user.WhenDialogOpens(21, [&](HWND help) {
            HWND tab = GetDlgItem(help, 2010);
            tabs = SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0);
            first = Text(GetDlgItem(help, 2011));
            // TCM_SETCURSEL does not send TCN_SELCHANGE, so the notice is sent by hand to make the
            // dialog show the third tab's text.
            SendMessageW(tab, TCM_SETCURSEL, 2, 0);
            NMHDR header{tab, 2010, TCN_SELCHANGE};
            SendMessageW(help, WM_NOTIFY, 2010, reinterpret_cast<LPARAM>(&header));
            third = Text(GetDlgItem(help, 2011));
        }, IDOK);
        user.Click(GetDlgItem(Page(sheet), 388));
        // In detail dialog 16, each of buttons 330 to 333 opens one of dialogs 17 to 20. Each is
        // registered just before its click, and the four openings are counted in infos.
        user.WhenDialogOpens(16, [&](HWND detail) {
            for (int i = 0; i < 4; ++i) {
                user.WhenDialogOpens(static_cast<WORD>(17 + i), [&](HWND) { ++infos; }, IDOK);
                user.Click(GetDlgItem(detail, 330 + i));
            }
        }, IDCANCEL);
        user.Click(In(sheet, 4, 362));
    }, IDOK), IDOK);
    EXPECT_EQ(tabs, 3);
    EXPECT_NE(first.find(u"variations"), std::u16string::npos) << "help text of the first tab";
    EXPECT_NE(third.find(u"step"), std::u16string::npos) << "help text of the third tab";
    EXPECT_EQ(infos, 4);
}

TEST_F(ImagePageTest, SheetLeavesNoAllocationsOrHandles) {
    DriverDevMode input = DefaultDevMode();
    input.priv.image_page = 4;
    DriverDevMode output{};
    // A first run puts in place anything allocated once per process before the baseline is taken.
    EXPECT_EQ(Run(input, output, [](HWND) {}, IDCANCEL), IDCANCEL);
    const LeakBaseline leaks;
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        // Edit 380 in the detail dialog gives sat[0] 4; red is then retyped to 3 on child 0.
        user.WhenDialogOpens(16, [&](HWND detail) { user.Retype(GetDlgItem(detail, 380), u"4"); }, IDOK);
        user.Click(In(sheet, 4, 362));
        Show(sheet, 0);
        user.Retype(In(sheet, 0, 213), u"3");
    }, IDOK), IDOK);
    // Every allocation and handle the second run made must be gone.
    leaks.Expect();
    EXPECT_EQ(output.priv.adjustr, 3);
    EXPECT_EQ(output.priv.sat[0], 4);
}

}  // namespace
}  // namespace ui_test
#endif
