// The layout page of RT310VEUI.DLL's document property sheet on the installed printer: the
// device mode shown, each setting read back, restore defaults, the lock and show rules
// (pages waiting in the job information, the setting lock), a settings file loaded while
// pages wait, the split-screen choices of the main page left alone, and the preview's tiles,
// order and filled tiles.
#include "page_sheet_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <vector>

namespace ui_test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kGreen = RGB(204, 255, 204);

class LayoutPageTest : public PageSheetTest {
public:
    // For the cases' set-up steps.
    using PageSheetTest::WriteJobInformation;
    using PageSheetTest::WriteJobInformationBytes;

protected:
    void TearDown() override {
        RemoveJobInformation();
        PageSheetTest::TearDown();
    }

    // The picture size the layout page shows before and after the main page's paper list
    // takes its `paper`th choice; the sheet is then closed with `press`, which it answers.
    struct TileSizes {
        std::u16string before, after;
    };
    TileSizes TileSizesAroundPaperChoice(const DriverDevMode& input, DriverDevMode& output, int paper, INT press) {
        TileSizes sizes;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            ShowPage(sheet, kLayoutKind);
            UpdateWindow(Ctl(sheet, 510));
            sizes.before = Text(sheet, 509);
            ShowPage(sheet, kMainKind);
            user.Choose(Ctl(sheet, 111), paper);
            ShowPage(sheet, kLayoutKind);
            UpdateWindow(Ctl(sheet, 510));
            sizes.after = Text(sheet, 509);
        }, press), press);
        return sizes;
    }
};

DriverDevMode Caller(DriverDevMode dm) {
    dm.priv.main_enlarge = 1;
    dm.priv.use_margins = 1;
    dm.priv.main_interpolation = 0;
    dm.priv.main_splitscreen = 4;
    dm.priv.split_gap = 10;
    dm.priv.main_screenorder = 2;
    dm.priv.flags |= DMPF_PRINT_NOW;
    return dm;
}

TEST_F(LayoutPageTest, OpensWithTheDeviceModesValuesAndConfirmsThemUnchanged) {
    DriverDevMode output{};
    bool enlarge = false, margins = false, shown = false;
    LRESULT interpolation = -1;
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        shown = ShowPage(sheet, kLayoutKind);
        enlarge = Checked(sheet, 500);
        margins = Checked(sheet, 501);
        interpolation = SelData(sheet, 503);
    }, IDOK), IDOK);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(enlarge);
    EXPECT_TRUE(margins);
    EXPECT_EQ(interpolation, 0);
    EXPECT_EQ(output.priv.main_enlarge, 1);
    EXPECT_EQ(output.priv.use_margins, 1);
    EXPECT_EQ(output.priv.main_interpolation, 0);
    EXPECT_EQ(output.priv.main_splitscreen, 4);
    EXPECT_EQ(output.priv.main_screenorder, 2);
    EXPECT_TRUE(output.priv.flags & DMPF_PRINT_NOW);
}

TEST_F(LayoutPageTest, EachSettingChangedIsReadBack) {
    struct Case {
        const char* name;
        std::function<void(ScriptedUser&, HWND)> change;
        bool leaveFirst;  // the page is left (PSN_KILLACTIVE) before OK on the main page
        std::function<bool(const DriverDevMode&)> holds;
    };
    const auto enlargeOff = [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 500)); };
    const auto marginsOff = [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 501)); };
    const auto bilinear = [](ScriptedUser& u, HWND s) { u.Choose(Ctl(s, 503), 1); };
    const Case cases[] = {
        {"enlarge off", enlargeOff, false, [](const DriverDevMode& d) { return d.priv.main_enlarge == 0; }},
        {"margins off", marginsOff, false, [](const DriverDevMode& d) { return d.priv.use_margins == 0; }},
        {"interpolation", bilinear, false, [](const DriverDevMode& d) { return d.priv.main_interpolation == 1; }},
        {"enlarge off, page left", enlargeOff, true, [](const DriverDevMode& d) { return d.priv.main_enlarge == 0; }},
        {"margins off, page left", marginsOff, true, [](const DriverDevMode& d) { return d.priv.use_margins == 0; }},
        {"interpolation, page left", bilinear, true,
         [](const DriverDevMode& d) { return d.priv.main_interpolation == 1; }},
    };
    for (const auto& c : cases) {
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
            ShowPage(sheet, kLayoutKind);
            c.change(user, sheet);
            if (c.leaveFirst) ShowPage(sheet, kMainKind);
        }, IDOK), IDOK) << c.name;
        EXPECT_TRUE(c.holds(output)) << c.name;
        EXPECT_EQ(output.priv.main_screenorder, 2) << c.name;
    }
}

// The split-screen choices are on the main page; the layout page, which has none of them,
// reads none of them back.
TEST_F(LayoutPageTest, TheMainPagesSplitChoicesSurviveTheLayoutPage) {
    struct Case {
        const char* name;
        std::function<void(ScriptedUser&, HWND)> steps;
        WORD order;
        bool printNow;
    };
    const Case cases[] = {
        {"as opened", [](ScriptedUser&, HWND s) { ShowPage(s, kLayoutKind); }, 2, true},
        {"changed on the main page after the layout page",
         [](ScriptedUser& u, HWND s) {
             ShowPage(s, kLayoutKind);
             ShowPage(s, kMainKind);
             u.Choose(Ctl(s, 514), 0);
             u.Click(Ctl(s, 515));
         },
         1, false},
        {"changed on the main page, OK on the layout page",
         [](ScriptedUser& u, HWND s) {
             u.Choose(Ctl(s, 514), 0);
             ShowPage(s, kLayoutKind);
         },
         1, true},
    };
    for (const auto& c : cases) {
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) { c.steps(user, sheet); }, IDOK), IDOK)
            << c.name;
        EXPECT_EQ(output.priv.main_splitscreen, 4) << c.name;
        EXPECT_EQ(output.priv.main_screenorder, c.order) << c.name;
        EXPECT_EQ((output.priv.flags & DMPF_PRINT_NOW) != 0, c.printNow) << c.name;
    }
}

// The main page carries enlargement and interpolation too: a change made there after the
// layout page showed them is not undone by the layout page's older controls, and a change
// made on the layout page is not undone by the main page's.
TEST_F(LayoutPageTest, SharedSettingsKeepTheLastChangeOfEitherPage) {
    struct Case {
        const char* name;
        std::function<void(ScriptedUser&, HWND)> steps;
        WORD interpolation;
        WORD enlarge;
    };
    const Case cases[] = {
        {"main page after the layout page",
         [](ScriptedUser& u, HWND s) {
             ShowPage(s, kLayoutKind);
             ShowPage(s, kMainKind);
             u.Choose(Ctl(s, 503), 1);
             u.Click(Ctl(s, 500));
         },
         1, 0},
        {"layout page, OK on the main page",
         [](ScriptedUser& u, HWND s) {
             ShowPage(s, kLayoutKind);
             u.Choose(Ctl(s, 503), 1);
             u.Click(Ctl(s, 500));
             ShowPage(s, kMainKind);
         },
         1, 0},
        {"layout page, then through the main page and back",
         [](ScriptedUser& u, HWND s) {
             ShowPage(s, kLayoutKind);
             u.Choose(Ctl(s, 503), 1);
             u.Click(Ctl(s, 500));
             ShowPage(s, kMainKind);
             ShowPage(s, kLayoutKind);
         },
         1, 0},
        // OK on a third page: neither page is shown when the sheet applies.
        {"main page after the layout page, OK on the message page",
         [](ScriptedUser& u, HWND s) {
             ShowPage(s, kLayoutKind);
             ShowPage(s, kMainKind);
             u.Choose(Ctl(s, 503), 1);
             u.Click(Ctl(s, 500));
             ShowPage(s, kMessageKind);
         },
         1, 0},
        {"layout page after the main page, OK on the message page",
         [](ScriptedUser& u, HWND s) {
             ShowPage(s, kMainKind);
             ShowPage(s, kLayoutKind);
             u.Choose(Ctl(s, 503), 1);
             u.Click(Ctl(s, 500));
             ShowPage(s, kMessageKind);
         },
         1, 0},
    };
    for (const auto& c : cases) {
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) { c.steps(user, sheet); }, IDOK), IDOK)
            << c.name;
        EXPECT_EQ(output.priv.main_interpolation, c.interpolation) << c.name;
        EXPECT_EQ(output.priv.main_enlarge, c.enlarge) << c.name;
    }

    // Both pages change the value, each change made on the page as a person makes it; the
    // last one wins, wherever OK is pressed. The caller's values are enlargement on and the
    // first interpolation: a page's later change back to them is a change like any other.
    using Step = std::function<void(ScriptedUser&, HWND)>;
    const auto enlarge = [](WORD page, bool on) -> Step {
        return [=](ScriptedUser& u, HWND s) {
            ShowPage(s, page);
            if (Checked(s, 500) != on) u.Click(Ctl(s, 500));
        };
    };
    const auto interpolation = [](WORD page, int item) -> Step {
        return [=](ScriptedUser& u, HWND s) {
            ShowPage(s, page);
            u.Choose(Ctl(s, 503), item);
        };
    };
    const Step apply = [](ScriptedUser& u, HWND s) {
        SendMessageW(s, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
        u.Pump();
    };
    struct Both {
        const char* name;
        std::vector<Step> steps;
        WORD interpolation;
        WORD enlarge;
    };
    const Both both[] = {
        {"enlarge off on the layout page, on again on the main page",
         {enlarge(kLayoutKind, false), enlarge(kMainKind, true)}, 0, 1},
        {"enlarge off on the main page, on again on the layout page",
         {enlarge(kMainKind, false), enlarge(kLayoutKind, true)}, 0, 1},
        {"enlarge off on the layout page, on on the main page, off on the layout page",
         {enlarge(kLayoutKind, false), enlarge(kMainKind, true), enlarge(kLayoutKind, false)}, 0, 0},
        {"enlarge off on the main page, on on the layout page, off on the main page",
         {enlarge(kMainKind, false), enlarge(kLayoutKind, true), enlarge(kMainKind, false)}, 0, 0},
        {"interpolation on the layout page, back on the main page",
         {interpolation(kLayoutKind, 1), interpolation(kMainKind, 0)}, 0, 1},
        {"interpolation on the main page, back on the layout page",
         {interpolation(kMainKind, 1), interpolation(kLayoutKind, 0)}, 0, 1},
        {"interpolation on the layout page, back on the main page, again on the layout page",
         {interpolation(kLayoutKind, 1), interpolation(kMainKind, 0), interpolation(kLayoutKind, 1)}, 1, 1},
        {"interpolation on the layout page, enlarge off and interpolation back on the main page",
         {interpolation(kLayoutKind, 1), enlarge(kMainKind, false), interpolation(kMainKind, 0)}, 0, 0},
        // Apply between the changes: the sheet's pages read their controls twice.
        {"both on the layout page, applied, both back on the main page",
         {interpolation(kLayoutKind, 1), enlarge(kLayoutKind, false), apply, interpolation(kMainKind, 0),
          enlarge(kMainKind, true)},
         0, 1},
        {"both on the layout page, back on the main page, applied",
         {interpolation(kLayoutKind, 1), enlarge(kLayoutKind, false), interpolation(kMainKind, 0),
          enlarge(kMainKind, true), apply},
         0, 1},
    };
    for (const auto& c : both) {
        for (const WORD okPage : {kMainKind, kLayoutKind, kMessageKind}) {
            SCOPED_TRACE(testing::Message() << c.name << ", OK on page kind " << okPage);
            DriverDevMode output{};
            EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
                for (const auto& step : c.steps) step(user, sheet);
                ShowPage(sheet, okPage);
            }, IDOK), IDOK);
            EXPECT_EQ(output.priv.main_interpolation, c.interpolation);
            EXPECT_EQ(output.priv.main_enlarge, c.enlarge);
        }
    }
}

// With the layout page before the main page, the main page applies last: a change made on
// the layout page after the main page was shown still reaches the caller.
TEST_F(LayoutPageTest, SharedSettingsSurviveAMainPageThatAppliesLast) {
    DescriptionBuilder b = LayoutAndMessagePages();
    b.Choices(FEATURE_PROPERTY_PAGES, {{u"Layout", kLayoutKind, 0, 1402}, {u"Main", kMainKind, 0, 1400},
                                       {u"Message", kMessageKind, 0, 1403}});
    UseFreshDescription(b);
    struct Case {
        const char* name;
        WORD finalPage;  // where OK is pressed
    };
    for (const Case c : {Case{"OK on the layout page", kLayoutKind}, Case{"OK on the message page", kMessageKind}}) {
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
            ShowPage(sheet, kMainKind);
            ShowPage(sheet, kLayoutKind);
            user.Choose(Ctl(sheet, 503), 1);
            user.Click(Ctl(sheet, 500));
            ShowPage(sheet, c.finalPage);
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(output.priv.main_interpolation, 1) << c.name;
        EXPECT_EQ(output.priv.main_enlarge, 0) << c.name;
        // Changed on the layout page, then back on the main page: the main page's change
        // is the last.
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
            ShowPage(sheet, kLayoutKind);
            user.Choose(Ctl(sheet, 503), 1);
            user.Click(Ctl(sheet, 500));
            ShowPage(sheet, kMainKind);
            user.Choose(Ctl(sheet, 503), 0);
            user.Click(Ctl(sheet, 500));
            ShowPage(sheet, c.finalPage);
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(output.priv.main_interpolation, 0) << c.name << ", changed back on the main page";
        EXPECT_EQ(output.priv.main_enlarge, 1) << c.name << ", changed back on the main page";
    }
}

TEST_F(LayoutPageTest, RestoreDefaultsTakesThePagesDefaultsOnly) {
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode output{};
    bool enlarge = true, margins = true;
    EXPECT_EQ(Run(Caller(defaults), output, [&](HWND sheet) {
        ShowPage(sheet, kLayoutKind);
        HWND page = CurrentPage(sheet);
        // Only a click restores.
        for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS), WORD(5)})
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(200, code), reinterpret_cast<LPARAM>(Ctl(sheet, 200)));
        EXPECT_TRUE(Checked(sheet, 500));
        user.Click(Ctl(sheet, 200));
        enlarge = Checked(sheet, 500);
        margins = Checked(sheet, 501);
    }, IDOK), IDOK);
    EXPECT_FALSE(enlarge);
    EXPECT_FALSE(margins);
    EXPECT_EQ(output.priv.main_enlarge, defaults.priv.main_enlarge);
    EXPECT_EQ(output.priv.use_margins, defaults.priv.use_margins);
    EXPECT_EQ(output.priv.main_interpolation, defaults.priv.main_interpolation);
    // The main page's split choices stay.
    EXPECT_EQ(output.priv.main_splitscreen, 4);
    EXPECT_EQ(output.priv.main_screenorder, 2);
}

struct Expect {
    int id;
    bool visible;
    bool enabled;
};

TEST_F(LayoutPageTest, ControlsFollowTheLockRules) {
    struct Case {
        const char* name;
        std::function<void(LayoutPageTest&)> setUp;
        std::function<void(DriverDevMode&)> devMode;
        std::vector<Expect> expect;
    };
    const auto none = [](LayoutPageTest&) {};
    const auto twoOfFourWaiting = [](LayoutPageTest& t) {
        t.WriteJobInformation(3, 1, 4, [](DriverDevMode& d) {
            d.priv.main_splitscreen = 4, d.priv.split_gap = 10, d.priv.main_screenorder = 1;
        });
    };
    const std::vector<Case> cases = {
        {"free", none, [](DriverDevMode&) {}, {{500, true, true}, {501, true, true}, {502, true, true}, {503, true, true}}},
        {"enlarge off, one picture", none,
         [](DriverDevMode& d) { d.priv.main_enlarge = 0, d.priv.main_splitscreen = 1, d.priv.split_gap = 0; },
         {{502, true, false}, {503, true, false}, {501, true, true}}},
        {"enlarge off, two pictures", none, [](DriverDevMode& d) { d.priv.main_enlarge = 0, d.priv.main_splitscreen = 2; },
         {{502, true, true}, {503, true, true}}},
        {"enlarge from the printer", none, [](DriverDevMode& d) { d.priv.stg_mask |= STG_ENLARGE; },
         {{500, false, false}, {503, true, true}}},
        {"pages waiting", twoOfFourWaiting, [](DriverDevMode&) {},
         {{500, true, true}, {501, true, false}, {502, true, false}, {503, true, false}}},
        {"short job information",
         [](LayoutPageTest& t) { t.WriteJobInformationBytes(std::string(100, '\x01')); }, [](DriverDevMode&) {},
         {{501, true, true}, {503, true, true}}},
        {"job information of garbage",
         [](LayoutPageTest& t) { t.WriteJobInformationBytes(std::string(sizeof(JobInfo), '\xA5')); },
         [](DriverDevMode&) {}, {{501, true, true}, {503, true, true}}},
        {"more pages placed than spooled",
         [](LayoutPageTest& t) { t.WriteJobInformation(1, 3, 4, [](DriverDevMode&) {}); }, [](DriverDevMode&) {},
         {{501, true, true}, {503, true, true}}},
    };
    for (const auto& c : cases) {
        RemoveJobInformation();
        c.setUp(*this);
        DriverDevMode input = Caller(DefaultDevMode());
        c.devMode(input);
        DriverDevMode output{};
        std::vector<Expect> seen;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            ShowPage(sheet, kLayoutKind);
            for (const auto& e : c.expect) seen.push_back({e.id, Visible(sheet, e.id), Enabled(sheet, e.id)});
        }, IDCANCEL), IDCANCEL) << c.name;
        ASSERT_EQ(seen.size(), c.expect.size()) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].visible, c.expect[i].visible) << c.name << " control " << c.expect[i].id;
            EXPECT_EQ(seen[i].enabled, c.expect[i].enabled) << c.name << " control " << c.expect[i].id;
        }
    }
}

// The main page carries the split-screen choices (512): pages waiting lock them, a record
// the driver cannot have written does not.
TEST_F(LayoutPageTest, TheMainPagesSplitChoicesFollowOnlyASoundJobInformation) {
    struct Case {
        const char* name;
        std::function<void(LayoutPageTest&)> setUp;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"none", [](LayoutPageTest&) {}, true},
        {"pages waiting",
         [](LayoutPageTest& t) {
             t.WriteJobInformation(3, 1, 4, [](DriverDevMode& d) { d.priv.main_splitscreen = 4, d.priv.split_gap = 10; });
         },
         false},
        {"short", [](LayoutPageTest& t) { t.WriteJobInformationBytes(std::string(100, '\x01')); }, true},
        {"garbage", [](LayoutPageTest& t) { t.WriteJobInformationBytes(std::string(sizeof(JobInfo), '\xA5')); }, true},
        {"more pages placed than spooled",
         [](LayoutPageTest& t) { t.WriteJobInformation(1, 3, 4, [](DriverDevMode&) {}); }, true},
    };
    for (const auto& c : cases) {
        RemoveJobInformation();
        c.setUp(*this);
        DriverDevMode output{};
        bool enabled = !c.enabled;
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
            ShowPage(sheet, kMainKind);
            enabled = Enabled(sheet, 512);
        }, IDCANCEL), IDCANCEL) << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
}

// Pages waiting for a split sheet lock the main page's split, order and interpolation
// choices; its preview fills as many tiles as pages wait (spooled less placed).
TEST_F(LayoutPageTest, TheMainPageLocksItsSplitChoicesAndShowsTheWaitingPages) {
    struct Case {
        const char* name;
        DWORD spooled, placed;  // 0, 0: no job information
        bool locked;
        int filled;
    };
    const Case cases[] = {{"nothing waiting", 0, 0, false, 0},
                          {"two of three pages waiting", 3, 1, true, 2},
                          {"one of three pages waiting", 3, 2, true, 1}};
    const int controls[] = {511, 512, 513, 514, 502, 503};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveJobInformation();
        if (c.spooled)
            WriteJobInformation(c.spooled, c.placed, 4, [](DriverDevMode& d) {
                d.priv.main_splitscreen = 4, d.priv.split_gap = 10, d.priv.main_screenorder = 1;
            });
        DriverDevMode input = Caller(DefaultDevMode());
        input.priv.main_screenorder = 1;
        input.dm.dmOrientation = DMORIENT_PORTRAIT;
        DriverDevMode output{};
        std::vector<bool> enabled;
        std::vector<COLORREF> tiles;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            ShowPage(sheet, kMainKind);
            for (int id : controls) enabled.push_back(Enabled(sheet, id));
            HWND preview = Ctl(sheet, 510);
            RECT r{};
            GetClientRect(preview, &r);
            platform::user::WindowSnapshot shot(preview);
            ASSERT_TRUE(shot.Valid());
            // A portrait sheet of four tiles filled by rows.
            const RECT p{r.left + r.right / 8, r.top, r.right - r.right / 8, r.bottom};
            const LONG w = p.right - p.left, h = p.bottom - p.top;
            for (const POINT q : {POINT{0, 0}, POINT{2, 0}, POINT{0, 2}, POINT{2, 2}})
                tiles.push_back(shot.Pixel(p.left + w * q.x / 4 + 7, p.top + h * q.y / 4 + 7));
        }, IDCANCEL), IDCANCEL);
        ASSERT_EQ(enabled.size(), std::size(controls));
        for (size_t i = 0; i < enabled.size(); ++i) EXPECT_EQ(enabled[i], !c.locked) << "control " << controls[i];
        ASSERT_EQ(tiles.size(), 4u);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(tiles[size_t(k)], k < c.filled ? kGreen : kWhite) << "tile " << k;
    }
}

// While pages wait, the pages show the waiting sheet's split settings locked (restoring the
// defaults snaps back to them), so that the next job is seen to fill that sheet; the caller
// gets back its own split settings as it gave them, since the user could not change them:
// stored as preferences, the sheet's would make every later job a split-screen one.
TEST_F(LayoutPageTest, WaitingPagesShowTheirSettingsButTheCallerKeepsItsOwn) {
    DriverDevMode own = DefaultDevMode();  // made before anything waits
    own.priv.main_splitscreen = 4, own.priv.split_gap = 10, own.priv.main_screenorder = 2;
    own.priv.main_interpolation = 2, own.priv.use_margins = 1;
    WriteJobInformation(3, 1, 4, [](DriverDevMode& d) {
        d.priv.main_splitscreen = 2, d.priv.split_gap = 10, d.priv.main_screenorder = 1;
        d.priv.main_interpolation = 1, d.priv.use_margins = 0;
    });
    const struct {
        const char* name;
        bool restoreDefaults;
    } cases[] = {{"nothing changed", false}, {"the defaults restored", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode output{};
        bool margins = true;
        EXPECT_EQ(Run(own, output, [&](HWND sheet) {
            ShowPage(sheet, kLayoutKind);
            if (c.restoreDefaults) user.Click(Ctl(sheet, 200));
            margins = Checked(sheet, 501);
        }, IDOK), IDOK);
        EXPECT_FALSE(margins);
        EXPECT_EQ(output.priv.main_splitscreen, own.priv.main_splitscreen);
        EXPECT_EQ(output.priv.split_gap, own.priv.split_gap);
        EXPECT_EQ(output.priv.main_screenorder, own.priv.main_screenorder);
        EXPECT_EQ(output.priv.main_interpolation, own.priv.main_interpolation);
        EXPECT_EQ(output.priv.use_margins, own.priv.use_margins);
    }
}

// A settings file loaded while pages wait: the pages go on showing the waiting sheet's split
// settings, locked, and the loaded ones become the caller's own in place of those it gave, the
// margins (which a file does not hold) reset by the load as any load resets them.
TEST_F(LayoutPageTest, ASettingsFileLoadedWhilePagesWaitGivesTheCallerTheFilesSplit) {
    DriverDevMode own = DefaultDevMode();
    own.priv.main_splitscreen = 4, own.priv.split_gap = 10, own.priv.main_screenorder = 2;
    own.priv.main_interpolation = 1, own.priv.use_margins = 1;
    WriteJobInformation(3, 1, 4, [](DriverDevMode& d) {
        d.priv.main_splitscreen = 2, d.priv.split_gap = 10, d.priv.main_screenorder = 1;
        d.priv.main_interpolation = 0, d.priv.use_margins = 1;
    });
    CreateDirectoryW(u"C:\\Settings", nullptr);
    const char16_t* file = u"C:\\Settings\\split.KTF";
    DeleteFileW(file);
    WritePrivateProfileStringW(u"VERSION", u"model", u"RT310VE", file);
    WritePrivateProfileStringW(u"VERSION", u"version", u"100", file);
    WritePrivateProfileStringW(u"SETTING", u"main_splitscreen", u"0", file);  // one picture a sheet
    WritePrivateProfileStringW(u"SETTING", u"main_screenorder", u"1", file);
    WritePrivateProfileStringW(u"SETTING", u"main_interpolation", u"0", file);
    DriverDevMode output{};
    LRESULT split = -1;
    bool splitFree = true, margins = false;
    EXPECT_EQ(Run(own, output, [&](HWND sheet) {
        ShowPage(sheet, kMainKind);
        user.ChoosePath(platform::user::PathDialog::OpenFile, file);
        user.Click(Ctl(sheet, 131));
        split = SendMessageW(Ctl(sheet, 512), CB_GETCURSEL, 0, 0);
        splitFree = Enabled(sheet, 512);
        ShowPage(sheet, kLayoutKind);
        margins = Checked(sheet, 501);
    }, IDOK), IDOK);
    EXPECT_EQ(split, 1);  // the waiting sheet's two pictures
    EXPECT_FALSE(splitFree);
    EXPECT_TRUE(margins);
    EXPECT_EQ(output.priv.main_splitscreen, 1);
    EXPECT_EQ(output.priv.split_gap, 0);
    EXPECT_EQ(output.priv.main_screenorder, 1);
    EXPECT_EQ(output.priv.main_interpolation, 0);
    EXPECT_EQ(output.priv.use_margins, 0);
}

// The preview drawn as the page shows it, in the control's own pixels.
struct PreviewCase {
    const char* name;
    SHORT orientation;
    WORD split, gap, order;
    DWORD waiting, tilesPerSheet;  // waiting 0: no job information
    bool landscapeSheet;
    std::vector<RECT> tiles;       // in fill order, as fractions of the sheet (per 4)
    int filled;
    bool pointsDown;
    const char16_t* tileSize;
};

POINT Mid(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST_F(LayoutPageTest, PreviewShowsTheTilesTheirOrderAndTheFilledTiles) {
    // Tiles by quarter: (left, top, right, bottom) in quarters of the sheet.
    const RECT left{0, 0, 2, 4}, right{2, 0, 4, 4}, top{0, 0, 4, 2}, bottom{0, 2, 4, 4};
    const RECT tl{0, 0, 2, 2}, tr{2, 0, 4, 2}, bl{0, 2, 2, 4}, br{2, 2, 4, 4};
    const std::vector<PreviewCase> cases = {
        {"one picture", DMORIENT_PORTRAIT, 1, 0, 1, 0, 0, false, {}, 0, false, u"1200x1800"},
        {"two, portrait document", DMORIENT_PORTRAIT, 2, 10, 1, 0, 0, true, {left, right}, 0, false, u"880x1180"},
        {"two, landscape document", DMORIENT_LANDSCAPE, 2, 10, 1, 0, 0, false, {top, bottom}, 0, true, u"1180x880"},
        {"four by rows, two waiting", DMORIENT_PORTRAIT, 4, 10, 1, 2, 4, false, {tl, tr, bl, br}, 2, false,
         u"580x880"},
        {"four by columns, one waiting", DMORIENT_PORTRAIT, 4, 10, 2, 1, 4, false, {tl, bl, tr, br}, 1, true,
         u"580x880"},
        {"four, six waiting", DMORIENT_PORTRAIT, 4, 0, 1, 6, 4, false, {tl, tr, bl, br}, 2, false, u"600x900"},
        {"four, none per sheet", DMORIENT_PORTRAIT, 4, 10, 1, 3, 0, false, {tl, tr, bl, br}, 0, false, u"580x880"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveJobInformation();
        if (c.waiting)
            WriteJobInformation(c.waiting, 0, c.tilesPerSheet, [&](DriverDevMode& d) {
                d.priv.main_splitscreen = c.split, d.priv.split_gap = c.gap, d.priv.main_screenorder = c.order;
            });
        DriverDevMode input = DefaultDevMode();
        input.dm.dmOrientation = c.orientation;
        input.priv.main_splitscreen = c.split;
        input.priv.split_gap = c.gap;
        input.priv.main_screenorder = c.order;
        DriverDevMode output{};
        std::vector<std::pair<std::string, COLORREF>> wrong;
        std::u16string tileSize;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            ShowPage(sheet, kLayoutKind);
            HWND preview = Ctl(sheet, 510);
            RECT r{};
            GetClientRect(preview, &r);
            platform::user::WindowSnapshot shot(preview);
            ASSERT_TRUE(shot.Valid());
            tileSize = Text(sheet, 509);
            RECT p = r;
            if (c.landscapeSheet) {
                p.top += r.bottom / 8, p.bottom -= r.bottom / 8;
            } else {
                p.left += r.right / 8, p.right -= r.right / 8;
            }
            auto expect = [&](const std::string& what, POINT at, bool wanted, COLORREF colour) {
                COLORREF got = shot.Pixel(at.x, at.y);
                if ((got == colour) != wanted) wrong.push_back({what, got});
            };
            // The sheet's shape: the band cut off is not paper, the sheet is.
            expect("beside the sheet", c.landscapeSheet ? POINT{r.right / 2, 1} : POINT{1, r.bottom / 2}, true,
                   GetSysColor(COLOR_BTNFACE));
            expect("the sheet's outline", POINT{p.left, (p.top + p.bottom) / 2}, true, kBlack);
            const LONG w = p.right - p.left, h = p.bottom - p.top;
            auto tile = [&](const RECT& q) {
                return RECT{p.left + w * q.left / 4, p.top + h * q.top / 4, p.left + w * q.right / 4,
                            p.top + h * q.bottom / 4};
            };
            for (size_t k = 0; k < c.tiles.size(); ++k) {
                const RECT t = tile(c.tiles[k]);
                const POINT corner{t.left + 7, t.top + 7};
                expect("tile " + std::to_string(k) + (static_cast<int>(k) < c.filled ? " filled" : " empty"), corner,
                       true, static_cast<int>(k) < c.filled ? kGreen : kWhite);
            }
            if (!c.tiles.empty()) {
                const POINT next = Mid(tile(c.tiles[static_cast<size_t>(c.filled) % c.tiles.size()]));
                if (c.filled < static_cast<int>(c.tiles.size())) expect("next tile's mark", next, true, kBlack);
                const POINT centre = Mid(p), last = Mid(tile(c.tiles.back()));
                const POINT q{(last.x + centre.x) / 2, (last.y + centre.y) / 2};
                expect("arrow's end", q, true, kBlack);
                expect("downward head", POINT{q.x + 3, q.y - 3}, c.pointsDown, kBlack);
                expect("rightward head", POINT{q.x - 3, q.y + 3}, !c.pointsDown, kBlack);
            } else {
                expect("sheet's middle", Mid(p), true, kWhite);
            }
        }, IDCANCEL), IDCANCEL);
        for (const auto& [what, colour] : wrong) ADD_FAILURE() << what << ": colour 0x" << std::hex << colour;
        EXPECT_EQ(tileSize, c.tileSize);
    }
}

// The tile size is the paper's as the main page chose it, shown when the layout page is
// next activated: the 4x6 paper's 1200 x 1800 pixels, then the 5x7 paper's 1500 x 2100.
TEST_F(LayoutPageTest, TileSizeFollowsThePaperChosenOnTheMainPage) {
    struct Case {
        const char* name;
        WORD split;
        const char16_t* before;
        const char16_t* after;
    };
    const Case cases[] = {
        {"one picture", 1, u"1200x1800", u"1500x2100"},
        {"two pictures side by side", 2, u"880x1180", u"1030x1480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode input = DefaultDevMode();
        input.priv.main_splitscreen = c.split;
        input.priv.split_gap = c.split > 1 ? 10 : 0;
        DriverDevMode output{};
        const TileSizes sizes = TileSizesAroundPaperChoice(input, output, 1, IDCANCEL);
        const std::u16string &before = sizes.before, &after = sizes.after;
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
    }
}

// The free size paper shows its own picture size (its 1800 x 2700 pixels in four tiles less
// the gaps), whichever paper the sheet opened with: that paper's pixel size stays in the
// device mode until the printer takes it.
TEST_F(LayoutPageTest, FreeSizeShowsItsOwnPictureSize) {
    testing_support::PaperFields small;  // 4x6, 1200 x 1800
    testing_support::PaperFields large;
    large.name = u"6x8", large.paperId = 522, large.printerPaperId = 3;
    large.width = 1524, large.height = 2032, large.pixelWidth = 1800, large.pixelHeight = 2400;
    testing_support::PaperFields free;
    free.name = u"Free size", free.paperId = 535, free.printerPaperId = 4;
    free.width = 1524, free.height = 2286, free.pixelWidth = 1800, free.pixelHeight = 2700;
    free.freeBorderless = 11;
    DescriptionBuilder b = LayoutAndMessagePages();
    b.Papers({small, large, free});
    UseFreshDescription(b);
    struct Case {
        const char* name;
        WORD paper;
        const char16_t* before;
    };
    const Case cases[] = {{"after 6x8", 522, u"880x1180"}, {"after 4x6", 530, u"580x880"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode input = DefaultDevMode();
        input.dm.dmPaperSize = static_cast<SHORT>(c.paper);
        input.priv.main_splitscreen = 4;
        input.priv.split_gap = 10;
        DriverDevMode output{};
        const TileSizes sizes = TileSizesAroundPaperChoice(input, output, 2, IDOK);
        const std::u16string &before = sizes.before, &after = sizes.after;
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, u"880x1330");
        EXPECT_EQ(output.dm.dmPaperSize, 535);
        EXPECT_EQ(output.priv.paper_freesize, 1);
    }
}

TEST_F(LayoutPageTest, SheetLeavesNoAllocationsOrHandles) {
    DriverDevMode output{};
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [](HWND sheet) { ShowPage(sheet, kLayoutKind); }, IDCANCEL),
              IDCANCEL);
    const LeakBaseline leaks;
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        ShowPage(sheet, kLayoutKind);
        user.Click(Ctl(sheet, 501));
        platform::user::WindowSnapshot shot(Ctl(sheet, 510));
    }, IDOK), IDOK);
    leaks.Expect();
    EXPECT_EQ(output.priv.use_margins, 0);
}

}  // namespace
}  // namespace ui_test
#endif
