// The tone adjustment page of the document property sheet, run through RT310VEUI.DLL's
// DrvDocumentProperties on the installed printer with a description whose pages are tone
// pages: the caller's values shown and clamped, each field read back when the page is left
// and when the sheet applies, restore defaults, the take-from-printer states, the ranges
// without range records, the drawn tone curve and grey bar, and leaks.
#include "sheet_run.h"

#if __has_include("platform/property_sheet.h")
#include <functional>
#include <string>
#include <vector>

#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "tone_page.h"
#include "win/commctrl.h"

namespace ui_test {
namespace {

using platform::comctl::kPropertySheetTemplateId;
using platform::user::ScriptedUser;
using platform::user::WindowSnapshot;
using testing_support::DescriptionBuilder;

constexpr WORD kTonePageKind = 25;
constexpr int kGamma = 541, kTone = 542, kToneText = 543, kDark = 544, kDarkText = 545, kLight = 546,
              kLightText = 547, kSharp = 548, kSharpText = 549, kCurve = 550, kBar = 551;

// Tone pages only (`pages` of them); tone -20..20 (default 3), dark and light -24..24
// (defaults -2 and 4), sharpness 0..6 (default 1); three gamma curves, the second selected.
DescriptionBuilder TonePages(int pages = 1, WORD gammaList = 1) {
    // Starts from the builder's minimal description and then adds only the features the tone page
    // reads, so every value the page shows comes from the records set below.
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    std::vector<testing_support::ChoiceFields> list;
    // Each entry in the property-pages choice list gives the sheet one tone page. With pages = 2,
    // the sheet holds two copies of the same page over one device mode.
    for (int i = 0; i < pages; ++i) list.push_back({u"Tone", kTonePageKind, 0, 1405});
    b.Choices(FEATURE_PROPERTY_PAGES, list);
    b.Range(FEATURE_TONE, -20, 20, 3);
    b.Range(FEATURE_DARK, -24, 24, -2);
    b.Range(FEATURE_LIGHT, -24, 24, 4);
    b.Range(FEATURE_SHARPNESS, 0, 6, 1);
    b.Choices(FEATURE_GAMMA, {{u"Gamma 1", 0, 1320}, {u"Gamma 2", 1, 1321}, {u"Gamma 3", 2, 1322}}, 1);
    // The switch value gammaList goes into the switches record. The gamma-list test below expects
    // that 0 here, or no such record at all, hides the curve choice.
    b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches").U16(38, gammaList).MinSize(40)};
    return b;
}

class TonePageTest : public SheetRunTest {
public:  // the case tables' steps act through the fixture
    // Every test starts from the standard one-page tone description; tests that need another
    // description replace it with UseFreshDescription.
    void SetUp() override {
        SheetRunTest::SetUp();
        // A fatal failure in the base setup leaves no machine to write to, so the description is
        // not written.
        if (HasFatalFailure()) return;
        UseFreshDescription(TonePages());
    }

    static HWND Ctl(HWND sheet, int id) { return ScriptedUser::Control(sheet, id); }
    static std::u16string Text(HWND sheet, int id) {
        // The buffer holds 63 characters plus the terminator; longer text would come back cut
        // short, which the short numbers compared here never reach.
        WCHAR text[64] = {};
        GetWindowTextW(Ctl(sheet, id), text, 64);
        return text;
    }
    static LRESULT Pos(HWND sheet, int id) { return SendMessageW(Ctl(sheet, id), TBM_GETPOS, 0, 0); }
    // Returns the item data of the selected entry, not its index. If nothing is selected,
    // CB_GETCURSEL gives CB_ERR, and asking for that index's data also yields CB_ERR.
    static LRESULT GammaData(HWND sheet) {
        HWND c = Ctl(sheet, kGamma);
        return SendMessageW(c, CB_GETITEMDATA, SendMessageW(c, CB_GETCURSEL, 0, 0), 0);
    }
    // Sends the notice straight to the current page with idFrom 0, so the page reacts as if the
    // sheet had sent it, without any page change.
    static void Notify(HWND sheet, UINT code) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        NMHDR header{sheet, 0, code};
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
    // A track bar moved without telling the page (as a control can stand before it is read).
    static void SilentMove(HWND sheet, int id, int position) {
        SendMessageW(Ctl(sheet, id), TBM_SETPOS, TRUE, position);
    }
    // The track bar clamps the position to its own range. The two scroll notices that follow are
    // what make the page take the new value, unlike SilentMove.
    void Slide(HWND sheet, int id, int position) {
        SendMessageW(Ctl(sheet, id), TBM_SETPOS, TRUE, position);
        user.Scroll(Ctl(sheet, id), TB_THUMBPOSITION, position);
        user.Scroll(Ctl(sheet, id), TB_ENDTRACK, position);
    }

};

// Every value lies inside TonePages' ranges and differs from its defaults, so a test can tell the
// caller's value from a default and from a moved one.
DriverDevMode Caller(DriverDevMode dm) {
    dm.priv.adj_tone = 5;
    dm.priv.adj_dark = -4;
    dm.priv.adj_light = 8;
    dm.priv.adj_sharpness = 3;
    dm.priv.adj_gamma = 2;
    return dm;
}

TEST_F(TonePageTest, OpensWithTheCallersValuesAndConfirmsThemUnchanged) {
    DriverDevMode output{};
    LRESULT tone = 0, dark = 0, light = 0, sharp = 0, gamma = -1;
    std::u16string texts[4];
    // The lambda reads the controls while the sheet is open. The button passed last is the one the
    // run is expected to return.
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        tone = Pos(sheet, kTone), dark = Pos(sheet, kDark), light = Pos(sheet, kLight), sharp = Pos(sheet, kSharp);
        gamma = GammaData(sheet);
        texts[0] = Text(sheet, kToneText), texts[1] = Text(sheet, kDarkText);
        texts[2] = Text(sheet, kLightText), texts[3] = Text(sheet, kSharpText);
    }, IDOK), IDOK);
    EXPECT_EQ(tone, 5);
    EXPECT_EQ(dark, -4);
    EXPECT_EQ(light, 8);
    EXPECT_EQ(sharp, 3);
    EXPECT_EQ(gamma, 2);
    EXPECT_EQ(texts[0], u"5");
    EXPECT_EQ(texts[1], u"-4");
    EXPECT_EQ(texts[2], u"8");
    EXPECT_EQ(texts[3], u"3");
    EXPECT_EQ(output.priv.adj_tone, 5);
    EXPECT_EQ(output.priv.adj_dark, -4);
    EXPECT_EQ(output.priv.adj_light, 8);
    EXPECT_EQ(output.priv.adj_sharpness, 3);
    EXPECT_EQ(output.priv.adj_gamma, 2);
}

TEST_F(TonePageTest, EachFieldMovedByTheUserReachesTheCallerAtOk) {
    struct Case {
        const char* name;
        std::function<void(TonePageTest&, HWND)> change;
        std::function<bool(const DriverDevMode&)> holds;
        int textId;
        std::u16string text;
    };
    // The last three cases check side effects. Sliding to 300 or -300 is clamped by the track bar
    // to the ends 20 and 0. Choosing gamma entry 0 must leave the tone text at the caller's 5.
    const Case cases[] = {
        {"tone", [](TonePageTest& t, HWND s) { t.Slide(s, kTone, -12); },
         [](const DriverDevMode& d) { return d.priv.adj_tone == -12; }, kToneText, u"-12"},
        {"dark", [](TonePageTest& t, HWND s) { t.Slide(s, kDark, 24); },
         [](const DriverDevMode& d) { return d.priv.adj_dark == 24; }, kDarkText, u"24"},
        {"light", [](TonePageTest& t, HWND s) { t.Slide(s, kLight, -24); },
         [](const DriverDevMode& d) { return d.priv.adj_light == -24; }, kLightText, u"-24"},
        {"sharpness", [](TonePageTest& t, HWND s) { t.Slide(s, kSharp, 6); },
         [](const DriverDevMode& d) { return d.priv.adj_sharpness == 6; }, kSharpText, u"6"},
        {"tone past its end", [](TonePageTest& t, HWND s) { t.Slide(s, kTone, 300); },
         [](const DriverDevMode& d) { return d.priv.adj_tone == 20; }, kToneText, u"20"},
        {"sharpness below its start", [](TonePageTest& t, HWND s) { t.Slide(s, kSharp, -300); },
         [](const DriverDevMode& d) { return d.priv.adj_sharpness == 0; }, kSharpText, u"0"},
        {"gamma", [](TonePageTest& t, HWND s) { t.user.Choose(Ctl(s, kGamma), 0); },
         [](const DriverDevMode& d) { return d.priv.adj_gamma == 0; }, kToneText, u"5"},
    };
    // A fresh output each round keeps one case's result from passing another case's check.
    for (const auto& c : cases) {
        DriverDevMode output{};
        std::u16string shown;
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
            c.change(*this, sheet);
            shown = Text(sheet, c.textId);
        }, IDOK), IDOK) << c.name;
        EXPECT_TRUE(c.holds(output)) << c.name;
        EXPECT_EQ(shown, c.text) << c.name;
    }
}

TEST_F(TonePageTest, ControlsAreReadBackWhenThePageIsLeftAndWhenTheSheetApplies) {
    // Positions set without a notice reach the device mode only through the read-back.
    DriverDevMode output{};
    std::u16string afterLeave[4];
    // The run is cancelled, so only the texts shown after the page is left and shown again are
    // checked here, not the output.
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        SilentMove(sheet, kTone, 7);
        SilentMove(sheet, kDark, -9);
        SilentMove(sheet, kLight, 11);
        SilentMove(sheet, kSharp, 5);
        SendMessageW(Ctl(sheet, kGamma), CB_SETCURSEL, 0, 0);
        // Leaving the page is the read-back under test: without it, the silent moves would never
        // reach the working device mode that PSN_SETACTIVE shows again.
        Notify(sheet, PSN_KILLACTIVE);
        // Shown again from the working device mode: the values left behind are there.
        Notify(sheet, PSN_SETACTIVE);
        afterLeave[0] = Text(sheet, kToneText), afterLeave[1] = Text(sheet, kDarkText);
        afterLeave[2] = Text(sheet, kLightText), afterLeave[3] = Text(sheet, kSharpText);
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(afterLeave[0], u"7");
    EXPECT_EQ(afterLeave[1], u"-9");
    EXPECT_EQ(afterLeave[2], u"11");
    EXPECT_EQ(afterLeave[3], u"5");

    // No page is left this time, so the values -1, 2, -3, 4 and gamma 0 can reach the output only
    // through the read-back when OK applies.
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        SilentMove(sheet, kTone, -1);
        SilentMove(sheet, kDark, 2);
        SilentMove(sheet, kLight, -3);
        SilentMove(sheet, kSharp, 4);
        SendMessageW(Ctl(sheet, kGamma), CB_SETCURSEL, 0, 0);
    }, IDOK), IDOK);
    EXPECT_EQ(output.priv.adj_tone, -1);
    EXPECT_EQ(output.priv.adj_dark, 2);
    EXPECT_EQ(output.priv.adj_light, -3);
    EXPECT_EQ(output.priv.adj_sharpness, 4);
    EXPECT_EQ(output.priv.adj_gamma, 0);
}

TEST_F(TonePageTest, RestoreDefaultsTakesTheDriversDefaults) {
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode output{};
    std::u16string tone, sharp;
    EXPECT_EQ(Run(Caller(defaults), output, [&](HWND sheet) {
        // Control 200 is clicked, and the test expects the driver's defaults in both the texts and
        // the output.
        user.Click(Ctl(sheet, 200));
        tone = Text(sheet, kToneText);
        sharp = Text(sheet, kSharpText);
    }, IDOK), IDOK);
    // This builds a one-character string, so it matches only while the defaults are single digits
    // from 0 to 9, like the description's 3 and 1.
    EXPECT_EQ(tone, std::u16string(1, char16_t(u'0' + defaults.priv.adj_tone)));
    EXPECT_EQ(sharp, std::u16string(1, char16_t(u'0' + defaults.priv.adj_sharpness)));
    EXPECT_EQ(output.priv.adj_tone, defaults.priv.adj_tone);
    EXPECT_EQ(output.priv.adj_dark, defaults.priv.adj_dark);
    EXPECT_EQ(output.priv.adj_light, defaults.priv.adj_light);
    EXPECT_EQ(output.priv.adj_sharpness, defaults.priv.adj_sharpness);
    EXPECT_EQ(output.priv.adj_gamma, defaults.priv.adj_gamma);
}

// Pairs a control id with whether that control should be visible on the page.
struct Shown {
    int id;
    bool visible;
};

TEST_F(TonePageTest, ValuesTakenFromThePrinterReplaceTheirControlsAndAreNotRead) {
    struct Case {
        const char* name;
        WORD mask;
        std::vector<Shown> expect;
    };
    const Case cases[] = {
        {"none", 0, {{kGamma, true}, {570, false}, {kTone, true}, {571, false}, {kSharp, true}, {572, false}}},
        {"gamma", STG_GAMMA, {{kGamma, false}, {540, false}, {570, true}, {552, true}, {kTone, true}}},
        {"tone", STG_TONE, {{kTone, false}, {kToneText, false}, {565, false}, {571, true}, {553, true}, {kDark, true}}},
        {"sharpness", STG_SHARPNESS, {{kSharp, false}, {kSharpText, false}, {566, false}, {572, true}, {554, true}}},
    };
    for (const auto& c : cases) {
        // The caller's values (tone 5, sharpness 3, gamma 2) are what a masked field must keep, so
        // they are distinguishable from the silent moves below.
        DriverDevMode input = Caller(DefaultDevMode());
        input.priv.stg_mask = c.mask;
        DriverDevMode output{};
        std::vector<bool> seen;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            for (const auto& e : c.expect) seen.push_back(IsWindowVisible(Ctl(sheet, e.id)) != FALSE);
            // Every slider and the list moved behind the page's back: only visible ones are read.
            SilentMove(sheet, kTone, -6);
            SilentMove(sheet, kDark, 6);
            SilentMove(sheet, kLight, -6);
            SilentMove(sheet, kSharp, 6);
            // Gamma is set to entry 0 without a notice, like the sliders, so a read gamma gives 0
            // and a kept one stays 2.
            SendMessageW(Ctl(sheet, kGamma), CB_SETCURSEL, 0, 0);
        }, IDOK), IDOK) << c.name;
        // ASSERT stops before indexing if the lambda never ran or ran short.
        ASSERT_EQ(seen.size(), c.expect.size());
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], c.expect[i].visible) << c.name << " " << c.expect[i].id;
        // Only masked fields keep the caller's value. For example, with STG_TONE set tone stays 5,
        // while sharpness, which is not masked, reads 6.
        EXPECT_EQ(output.priv.adj_tone, (c.mask & STG_TONE) ? 5 : -6) << c.name;
        EXPECT_EQ(output.priv.adj_sharpness, (c.mask & STG_SHARPNESS) ? 3 : 6) << c.name;
        EXPECT_EQ(output.priv.adj_gamma, (c.mask & STG_GAMMA) ? 2 : 0) << c.name;
        // Dark and light have no mask bit in these cases, so their moves are always read back.
        EXPECT_EQ(output.priv.adj_dark, 6) << c.name;
        EXPECT_EQ(output.priv.adj_light, -6) << c.name;
        // The mask itself passes through the sheet unchanged.
        EXPECT_EQ(output.priv.stg_mask, c.mask) << c.name;
    }
}

TEST_F(TonePageTest, WithoutTheGammaListTheCurveChoiceStaysHiddenAndIsKept) {
    struct Case {
        const char* name;
        DescriptionBuilder description;
    };
    const Case cases[] = {{"gamma list switched off", TonePages(1, 0)},
                          {"no switches record", TonePages().Remove(FEATURE_UI_SWITCHES)}};
    for (const auto& c : cases) {
        UseFreshDescription(c.description);
        DriverDevMode output{};
        bool listShown = true, labelShown = true;
        // PSN_SETACTIVE is sent before looking, so the visibility checked is the one the page sets
        // each time it is shown, not only at creation.
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
            Notify(sheet, PSN_SETACTIVE);
            listShown = IsWindowVisible(Ctl(sheet, kGamma)) != FALSE;
            labelShown = IsWindowVisible(Ctl(sheet, 540)) != FALSE;
            // The tone slide shows that the rest of the page still applies while the hidden gamma
            // keeps the caller's 2.
            Slide(sheet, kTone, 1);
        }, IDOK), IDOK) << c.name;
        EXPECT_FALSE(listShown) << c.name;
        EXPECT_FALSE(labelShown) << c.name;
        EXPECT_EQ(output.priv.adj_gamma, 2) << c.name;
        EXPECT_EQ(output.priv.adj_tone, 1) << c.name;
    }
}

TEST_F(TonePageTest, ExtremeValuesAreClampedAndAnUnknownGammaTakesTheSelectedCurve) {
    DriverDevMode input = DefaultDevMode();
    // These values lie outside every range: 32767 and -32768 are the SHORT extremes, 25 is one
    // past light's end, and -1 is one below sharpness's start.
    input.priv.adj_tone = 32767;
    input.priv.adj_dark = -32768;
    input.priv.adj_light = 25;
    input.priv.adj_sharpness = -1;
    input.priv.adj_gamma = 0xFFFF;
    DriverDevMode output{};
    std::u16string tone, dark;
    LRESULT gamma = -1;
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        tone = Text(sheet, kToneText);
        dark = Text(sheet, kDarkText);
        gamma = GammaData(sheet);
    }, IDOK), IDOK);
    EXPECT_EQ(tone, u"20");
    EXPECT_EQ(dark, u"-24");
    // Gamma 0xFFFF matches no curve, so the list shows the description's selected entry, whose
    // data is 1, and that value reaches the output.
    EXPECT_EQ(gamma, 1);
    EXPECT_EQ(output.priv.adj_tone, 20);
    EXPECT_EQ(output.priv.adj_dark, -24);
    EXPECT_EQ(output.priv.adj_light, 24);
    EXPECT_EQ(output.priv.adj_sharpness, 0);
    EXPECT_EQ(output.priv.adj_gamma, 1);
}

TEST_F(TonePageTest, WithoutRangeRecordsTheSlidersTakeTheImagePagesRanges) {
    DescriptionBuilder b = TonePages();
    // With all four range records removed, the page falls back to ranges of its own.
    for (uint16_t id : {FEATURE_TONE, FEATURE_DARK, FEATURE_LIGHT, FEATURE_SHARPNESS}) b.Remove(id);
    UseFreshDescription(b);
    DriverDevMode input = DefaultDevMode();
    input.priv.adj_tone = 40;
    input.priv.adj_sharpness = -7;
    DriverDevMode output{};
    LRESULT ranges[4][2] = {};
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        const int bars[] = {kTone, kDark, kLight, kSharp};
        for (int i = 0; i < 4; ++i) {
            ranges[i][0] = SendMessageW(Ctl(sheet, bars[i]), TBM_GETRANGEMIN, 0, 0);
            ranges[i][1] = SendMessageW(Ctl(sheet, bars[i]), TBM_GETRANGEMAX, 0, 0);
        }
    }, IDOK), IDOK);
    // Entries 0 to 2 are tone, dark and light, which are expected to span -32 to 32. Sharpness,
    // entry 3, is expected to span -3 to 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ranges[i][0], -32) << i;
        EXPECT_EQ(ranges[i][1], 32) << i;
    }
    EXPECT_EQ(ranges[3][0], -3);
    EXPECT_EQ(ranges[3][1], 3);
    // The out-of-range inputs are clamped to these fallback ranges: 40 becomes 32 and -7 becomes
    // -3.
    EXPECT_EQ(output.priv.adj_tone, 32);
    EXPECT_EQ(output.priv.adj_sharpness, -3);
}

TEST_F(TonePageTest, APageShowsTheValuesAnotherPageChangedWhenItBecomesActive) {
    // Two tone pages share one device mode.
    UseFreshDescription(TonePages(2));
    DriverDevMode output{};
    std::u16string second;
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        (void)PropSheet_SetCurSel(sheet, nullptr, 1);  // the second page is made
        (void)PropSheet_SetCurSel(sheet, nullptr, 0);
        // The slides happen on page 0 after page 1 already exists, so page 1 must refresh when it
        // becomes active again rather than keep what it showed at creation.
        Slide(sheet, kTone, 9);
        Slide(sheet, kDark, -7);
        (void)PropSheet_SetCurSel(sheet, nullptr, 1);
        second = Text(sheet, kToneText);
    }, IDOK), IDOK);
    EXPECT_EQ(second, u"9");
    // The second page, read last, kept the first page's change.
    EXPECT_EQ(output.priv.adj_tone, 9);
    EXPECT_EQ(output.priv.adj_dark, -7);
}

// The curve panel's pixel for curve entry j, as the page plots it in a W x H panel.
POINT CurvePoint(int w, int h, const BYTE* curve, int j) {
    // This keeps a 3-pixel margin on each side and puts value 0 at the bottom. For example, with W
    // = H = 106, entry 128 with value 128 gives x = 3 + 12800/255 = 53 and y = 103 - 50 = 53.
    return POINT{3 + j * (w - 6) / 255, h - 3 - curve[j] * (h - 6) / 255};
}

// Searching the 3 by 3 neighbourhood allows for the page's rounding or line drawing being a pixel
// off from CurvePoint.
bool BlackNear(const WindowSnapshot& shot, POINT p) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (shot.Pixel(p.x + dx, p.y + dy) == RGB(0, 0, 0)) return true;
    return false;
}

TEST_F(TonePageTest, TheToneCurveAndGreyBarAreDrawnForEachGammaChoiceAndTone) {
    struct Case {
        const char* name;
        SHORT tone, dark, light;
    };
    const Case cases[] = {{"identity", 0, 0, 0}, {"harder", 16, 0, 0}, {"softer", -16, 0, 0}, {"dark and light", 0, 10, 10}};
    for (const auto& c : cases) {
        for (int gammaIndex = 0; gammaIndex < 3; ++gammaIndex) {
            // The tone range is replaced by -32..32 with default 0, while dark and light keep
            // -24..24, so every case's values are shown as given.
            UseFreshDescription(TonePages().Range(FEATURE_TONE, -32, 32, 0));
            DriverDevMode input = DefaultDevMode();
            input.priv.adj_tone = c.tone, input.priv.adj_dark = c.dark, input.priv.adj_light = c.light;
            BYTE curve[256];
            // The expected curve is computed outside the sheet. The panel must have black near
            // each of the five sampled entries for every gamma choice.
            ui::ComputeToneCurve(c.tone, c.dark, c.light, curve);
            DriverDevMode output{};
            std::vector<std::string> faults;
            EXPECT_EQ(Run(input, output, [&](HWND sheet) {
                user.Choose(Ctl(sheet, kGamma), gammaIndex);
                WindowSnapshot panel(Ctl(sheet, kCurve));
                ASSERT_TRUE(panel.Valid());
                const int w = panel.Width(), h = panel.Height();
                for (int j : {0, 40, 128, 200, 255}) {
                    POINT p = CurvePoint(w, h, curve, j);
                    if (!BlackNear(panel, p)) faults.push_back("curve point " + std::to_string(j) + " not drawn");
                }
                // Inside the frame, away from the curve and the grid, the panel is white.
                POINT under = CurvePoint(w, h, curve, 100);
                // The check point is taken in the same column, near the bottom when the curve is
                // in the upper half and near the top otherwise. For example, with h = 106 and
                // under.y = 30, it looks at y = 100. It is skipped when it lies within 4 pixels of
                // the curve.
                POINT off{under.x, under.y < h / 2 ? h - 6 : 6};
                if (std::abs(off.y - under.y) > 4 && panel.Pixel(off.x, off.y) != RGB(255, 255, 255))
                    faults.push_back("off the curve not white");
                WindowSnapshot bar(Ctl(sheet, kBar));
                ASSERT_TRUE(bar.Valid());
                // Levels are drawn in order, one line each: where a narrow bar puts several on
                // one column, the last of them shows.
                auto column = [&](int j) { return 1 + (j == 0 ? 0 : (j - 1) * (bar.Width() - 2) / 255); };
                for (int j : {1, 64, 128, 255}) {
                    int last = j;
                    while (last < 255 && column(last + 1) == column(j)) ++last;
                    if (bar.Pixel(column(j), bar.Height() / 2) != RGB(curve[last], curve[last], curve[last]))
                        faults.push_back("grey bar at level " + std::to_string(j));
                }
            }, IDOK), IDOK) << c.name;
            // Faults are collected inside the lambda and reported once, so every failing point of
            // a case is listed together with its gamma index.
            EXPECT_TRUE(faults.empty()) << c.name << " gamma " << gammaIndex << ": " << testing::PrintToString(faults);
            // Choosing each of the three entries must reach the caller as that index.
            EXPECT_EQ(output.priv.adj_gamma, gammaIndex) << c.name;
        }
    }
}

TEST(ToneCurve, FollowsToneDarkAndLight) {
    struct Case {
        const char* name;
        int t, d, l, index, value;
    };
    // The table pins where dark and light begin to act. With dark 10, entries up to 19 stay 0 and
    // entry 20 rises to 1. With light 10, entry 237 already reaches 255. At 32, dark and light are
    // clamped at black and white.
    const Case cases[] = {
        {"identity start", 0, 0, 0, 0, 0},     {"identity middle", 0, 0, 0, 128, 128},
        {"identity end", 0, 0, 0, 255, 255},   {"square middle", 16, 0, 0, 128, 64},
        {"square end", 16, 0, 0, 255, 255},    {"root quarter", -16, 0, 0, 64, 127},
        {"dark start", 0, 10, 0, 19, 0},       {"dark lifts at 20", 0, 10, 0, 20, 1},
        {"dark end", 0, 10, 0, 255, 255},      {"light top", 0, 0, 10, 237, 255},
        {"dark clamps at black", 0, 32, 0, 0, 0},   {"light clamps at white", 0, 0, 32, 255, 255},
        {"light stretches", 0, 0, 32, 200, 250},
    };
    for (const auto& c : cases) {
        BYTE curve[256];
        ui::ComputeToneCurve(c.t, c.d, c.l, curve);
        EXPECT_EQ(curve[c.index], c.value) << c.name;
    }
    BYTE identity[256];
    ui::ComputeToneCurve(0, 0, 0, identity);
    // With all three at zero, the curve must be the identity at every one of the 256 entries, not
    // only at the sampled ones.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i) << i;
}

// The gamma list holds the model's curves in the model's order, which is neither the order
// of their values nor that of their names.
TEST_F(TonePageTest, TheGammaListKeepsTheModelsOrder) {
    DescriptionBuilder b = TonePages();
    // The values 2, 0, 1 and the names Soft, Hard, Linear are both out of order, so a list sorted
    // by either would fail the check below.
    b.Choices(FEATURE_GAMMA, {{u"Soft", 2, 0}, {u"Hard", 0, 0}, {u"Linear", 1, 0}});
    UseFreshDescription(b);
    DriverDevMode output{};
    std::vector<LRESULT> data;
    std::u16string first;
    EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
        HWND list = Ctl(sheet, kGamma);
        for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; ++i)
            data.push_back(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        WCHAR text[32] = {};
        SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        first = text;
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(data, (std::vector<LRESULT>{2, 0, 1}));
    EXPECT_EQ(first, u"Soft");
}

TEST_F(TonePageTest, SheetLeavesNoAllocationsOrHandles) {
    DriverDevMode output{};
    // The first run comes before the baseline, so whatever a first sheet leaves behind is not
    // counted. Everything the second run takes must be given back by the time Expect runs.
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [](HWND) {}, IDCANCEL), IDCANCEL);
    const LeakBaseline leaks;
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        Slide(sheet, kTone, 4);
        user.Click(Ctl(sheet, 200));
        Slide(sheet, kLight, -4);
        // Taking a snapshot makes the panel draw, so the drawing path is part of what the leak
        // check covers.
        WindowSnapshot panel(Ctl(sheet, kCurve));
    }, IDOK), IDOK);
    leaks.Expect();
    // Light was slid after control 200 was clicked, so the -4 shows the later move wins over the
    // restore.
    EXPECT_EQ(output.priv.adj_light, -4);
}

}  // namespace
}  // namespace ui_test
#endif
