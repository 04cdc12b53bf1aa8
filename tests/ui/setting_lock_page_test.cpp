// The setting lock page on the installed printer: the take-from-printer bits of the caller's
// device mode shown and read back, each box resetting its setting to the driver's default,
// restore defaults, clicks only, and the main page following the copies and enlargement
// bits whether it is open before the click or opened after it.
#include "sheet_pages_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <functional>

#include "win/commctrl.h"

namespace ui_test {
namespace {

constexpr int kLockPageIndex = 1;  // the sheet's pages: main, setting lock

class SettingLockPageTest : public SheetPagesTest {
protected:
    void SetUp() override {
        SheetPagesTest::SetUp();
        if (HasFatalFailure()) return;
        UseFreshDescription(WithPages({kMainPage, kSettingLockPage}));
    }
    // Settings that the boxes reset, away from the defaults.
    DriverDevMode Caller(WORD mask = 0) {
        DriverDevMode dm = DefaultDevMode();
        dm.dm.dmCopies = 3;
        dm.priv.main_enlarge = 1;
        dm.priv.adj_gamma = 2;
        dm.priv.adj_tone = 5;
        dm.priv.adj_sharpness = 7;
        dm.priv.stg_mask = mask;
        return dm;
    }
};

TEST_F(SettingLockPageTest, OpensWithTheDeviceModesBitsAndConfirmsThem) {
    DriverDevMode output{};
    bool checked[5] = {};
    EXPECT_EQ(Run(Caller(STG_GAMMA | STG_SHARPNESS), output, [&](HWND sheet) {
        ShowPage(sheet, kLockPageIndex);
        for (int i = 0; i < 5; ++i) checked[i] = Checked(Ctl(sheet, 560 + i));
    }, IDOK), IDOK);
    EXPECT_FALSE(checked[0]);
    EXPECT_FALSE(checked[1]);
    EXPECT_TRUE(checked[2]);
    EXPECT_FALSE(checked[3]);
    EXPECT_TRUE(checked[4]);
    EXPECT_EQ(output.priv.stg_mask, STG_GAMMA | STG_SHARPNESS);
    EXPECT_EQ(output.priv.adj_gamma, 2);
    EXPECT_EQ(output.priv.adj_sharpness, 7);
}

// Each box, switched on or off, sets its bit and puts its own setting back to the driver's
// default; the other settings keep the caller's values.
TEST_F(SettingLockPageTest, EachBoxSetsItsBitAndResetsItsSetting) {
    const DriverDevMode defaults = DefaultDevMode();
    struct Case {
        const char* name;
        int box;
        WORD before;
        WORD after;
        std::function<int(const DriverDevMode&)> value;
    };
    const Case cases[] = {
        {"copies on", 560, 0, STG_COPIES, [](const DriverDevMode& d) { return int(d.dm.dmCopies); }},
        {"copies off", 560, STG_COPIES | STG_TONE, STG_TONE, [](const DriverDevMode& d) { return int(d.dm.dmCopies); }},
        {"enlarge on", 561, 0, STG_ENLARGE, [](const DriverDevMode& d) { return int(d.priv.main_enlarge); }},
        {"gamma on", 562, 0, STG_GAMMA, [](const DriverDevMode& d) { return int(d.priv.adj_gamma); }},
        {"tone on", 563, 0, STG_TONE, [](const DriverDevMode& d) { return int(d.priv.adj_tone); }},
        {"tone off", 563, STG_TONE, 0, [](const DriverDevMode& d) { return int(d.priv.adj_tone); }},
        {"sharpness on", 564, 0, STG_SHARPNESS, [](const DriverDevMode& d) { return int(d.priv.adj_sharpness); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DriverDevMode input = Caller(c.before);
        DriverDevMode output{};
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            ShowPage(sheet, kLockPageIndex);
            user.Click(Ctl(sheet, c.box));
        }, IDOK), IDOK);
        EXPECT_EQ(output.priv.stg_mask, c.after);
        EXPECT_EQ(c.value(output), c.value(defaults));
        EXPECT_NE(c.value(input), c.value(defaults));
        // What no box touched keeps the caller's value.
        int untouched = 0;
        for (const auto& other : cases)
            if (other.box != c.box && other.value(output) == other.value(input)) ++untouched;
        EXPECT_GE(untouched, 4);
    }
}

TEST_F(SettingLockPageTest, BitsOutsideTheFiveAreClearedWhenThePageIsRead) {
    const struct {
        const char* name;
        INT press;  // OK applies; leaving the page for another one reads it too
        bool leave;
    } cases[] = {{"applied", IDOK, false}, {"left for the main page", IDOK, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(0xFFE0 | STG_TONE), output, [&](HWND sheet) {
            ShowPage(sheet, kLockPageIndex);
            if (c.leave) ShowPage(sheet, 0);
        }, c.press), IDOK);
        EXPECT_EQ(output.priv.stg_mask, STG_TONE);
    }
}

TEST_F(SettingLockPageTest, RestoreDefaultsRestoresOnlyTheBits) {
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode output{};
    bool anyChecked = true;
    EXPECT_EQ(Run(Caller(0x1F), output, [&](HWND sheet) {
        ShowPage(sheet, kLockPageIndex);
        user.Click(Ctl(sheet, 200));
        anyChecked = false;
        for (int id = 560; id <= 564; ++id) anyChecked = anyChecked || Checked(Ctl(sheet, id));
    }, IDOK), IDOK);
    EXPECT_EQ(defaults.priv.stg_mask, 0);
    EXPECT_FALSE(anyChecked);
    EXPECT_EQ(output.priv.stg_mask, defaults.priv.stg_mask);
    EXPECT_EQ(output.dm.dmCopies, 3);
    EXPECT_EQ(output.priv.adj_tone, 5);
}

// Focus changes and double clicks of the buttons change nothing.
TEST_F(SettingLockPageTest, NotificationsOtherThanAClickAreIgnored) {
    for (int id : {200, 560, 561, 562, 563, 564}) {
        SCOPED_TRACE(id);
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(STG_TONE), output, [&](HWND sheet) {
            ShowPage(sheet, kLockPageIndex);
            for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS), WORD(5) /* double click */}) Notify(Ctl(sheet, id), code);
        }, IDOK), IDOK);
        EXPECT_EQ(output.priv.stg_mask, STG_TONE);
        EXPECT_EQ(output.dm.dmCopies, 3);
        EXPECT_EQ(output.priv.main_enlarge, 1);
        EXPECT_EQ(output.priv.adj_tone, 5);
    }
}

struct Shown {
    std::u16string copies;
    bool copiesVisible = false;
    bool printerCopiesVisible = false;
    bool enlargeVisible = false;
    bool enlargeChecked = false;
    bool printerEnlargeVisible = false;
};

// Shown on its page (the page itself may be hidden behind the current one).
bool Shows(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }

Shown MainPageShows(HWND page) {
    Shown s;
    s.copies = SheetPagesTest::Text(GetDlgItem(page, 112));
    s.copiesVisible = Shows(page, 112);
    s.printerCopiesVisible = Shows(page, 114);
    s.enlargeVisible = Shows(page, 500);
    s.enlargeChecked = SheetPagesTest::Checked(GetDlgItem(page, 500));
    s.printerEnlargeVisible = Shows(page, 516);
    return s;
}

// The main page, open in the sheet, shows the reset copies and enlargement and hides the
// document's controls for them while the printer's are used; a value typed on the main
// page before is replaced.
TEST_F(SettingLockPageTest, TheOpenMainPageFollowsTheBoxes) {
    DriverDevMode output{};
    Shown afterOn, afterOff;
    EXPECT_EQ(Run(Caller(), output, [&](HWND sheet) {
        HWND main = ShowPage(sheet, 0);
        user.Retype(Ctl(sheet, 112), u"9");
        ShowPage(sheet, kLockPageIndex);
        user.Click(Ctl(sheet, 560));
        user.Click(Ctl(sheet, 561));
        afterOn = MainPageShows(main);
        user.Click(Ctl(sheet, 560));
        user.Click(Ctl(sheet, 561));
        afterOff = MainPageShows(main);
    }, IDOK), IDOK);
    EXPECT_EQ(afterOn.copies, u"1");
    EXPECT_FALSE(afterOn.copiesVisible);
    EXPECT_TRUE(afterOn.printerCopiesVisible);
    EXPECT_FALSE(afterOn.enlargeVisible);
    EXPECT_TRUE(afterOn.printerEnlargeVisible);
    EXPECT_EQ(afterOff.copies, u"1");
    EXPECT_TRUE(afterOff.copiesVisible);
    EXPECT_FALSE(afterOff.printerCopiesVisible);
    EXPECT_TRUE(afterOff.enlargeVisible);
    EXPECT_FALSE(afterOff.enlargeChecked);
    EXPECT_FALSE(afterOff.printerEnlargeVisible);
    EXPECT_EQ(output.priv.stg_mask, 0);
    EXPECT_EQ(output.dm.dmCopies, 1);
    EXPECT_EQ(output.priv.main_enlarge, 0);
}

// The open layout and tone pages follow the boxes too: each click resets its value and the
// page, though hidden behind the lock page, shows the value and swaps its own control for
// the printer's.
TEST_F(SettingLockPageTest, TheOpenLayoutAndTonePagesFollowTheBoxes) {
    constexpr WORD kLayoutPage = 14, kTonePage = 25;
    testing_support::DescriptionBuilder b = WithPages({kLayoutPage, kTonePage, kSettingLockPage});
    b.Range(FEATURE_TONE, -20, 20, -3).Range(FEATURE_SHARPNESS, 0, 8, 2);
    b.Choices(FEATURE_GAMMA, {{u"Gamma 1", 0, 0}, {u"Gamma 2", 1, 0}, {u"Gamma 3", 2, 0}});
    b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches").U16(38, 1).MinSize(40)};
    UseFreshDescription(b);
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode input = Caller();
    input.priv.main_enlarge = !defaults.priv.main_enlarge;
    input.priv.adj_gamma = defaults.priv.adj_gamma == 2 ? 1 : 2;
    ASSERT_NE(input.priv.adj_tone, defaults.priv.adj_tone);
    ASSERT_NE(input.priv.adj_sharpness, defaults.priv.adj_sharpness);
    struct Case {
        const char* name;
        int box;
        bool onLayoutPage;
        int own, printers;  // the page's own control, and the one shown while the printer's value is used (0: none)
        std::function<LRESULT(HWND page)> shown;
        LRESULT reset;
    };
    const Case cases[] = {
        {"enlarge", 561, true, 500, 0, [](HWND page) -> LRESULT { return Checked(GetDlgItem(page, 500)); },
         defaults.priv.main_enlarge},
        {"gamma", 562, false, 541, 570,
         [](HWND page) {
             HWND list = GetDlgItem(page, 541);
             return SendMessageW(list, CB_GETITEMDATA, SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
         },
         defaults.priv.adj_gamma},
        {"tone", 563, false, 542, 571, [](HWND page) { return SendDlgItemMessageW(page, 542, TBM_GETPOS, 0, 0); },
         defaults.priv.adj_tone},
        {"sharpness", 564, false, 548, 572, [](HWND page) { return SendDlgItemMessageW(page, 548, TBM_GETPOS, 0, 0); },
         defaults.priv.adj_sharpness},
    };
    for (const auto& c : cases) {
        DriverDevMode output{};
        LRESULT before = -99, on = -99, off = -99;
        bool ownOn = true, printersOn = false, ownOff = false, printersOff = true;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            HWND layout = ShowPage(sheet, 0), tone = ShowPage(sheet, 1);
            ShowPage(sheet, 2);
            HWND page = c.onLayoutPage ? layout : tone;
            before = c.shown(page);
            user.Click(Ctl(sheet, c.box));
            on = c.shown(page);
            ownOn = Shows(page, c.own);
            printersOn = c.printers == 0 || Shows(page, c.printers);
            user.Click(Ctl(sheet, c.box));
            off = c.shown(page);
            ownOff = Shows(page, c.own);
            printersOff = c.printers != 0 && Shows(page, c.printers);
        }, IDOK), IDOK) << c.name;
        EXPECT_NE(before, c.reset) << c.name << ": the caller's value was shown";
        EXPECT_EQ(on, c.reset) << c.name;
        EXPECT_FALSE(ownOn) << c.name;
        EXPECT_TRUE(printersOn) << c.name;
        EXPECT_EQ(off, c.reset) << c.name;
        EXPECT_TRUE(ownOff) << c.name;
        EXPECT_FALSE(printersOff) << c.name;
        EXPECT_EQ(output.priv.stg_mask, 0) << c.name;
    }
}

// With the setting lock page first, the main page does not exist yet when a box is
// clicked: nothing is refreshed, and the main page shows the reset values when it opens.
TEST_F(SettingLockPageTest, AMainPageOpenedLaterShowsTheResetValues) {
    UseFreshDescription(WithPages({kSettingLockPage, kMainPage}));
    DriverDevMode output{};
    Shown shown;
    EXPECT_EQ(Run(Caller(), output, [&](HWND sheet) {
        user.Click(Ctl(sheet, 560));
        shown = MainPageShows(ShowPage(sheet, 1));
    }, IDOK), IDOK);
    EXPECT_EQ(shown.copies, u"1");
    EXPECT_FALSE(shown.copiesVisible);
    EXPECT_TRUE(shown.printerCopiesVisible);
    EXPECT_EQ(output.priv.stg_mask, STG_COPIES);
    EXPECT_EQ(output.dm.dmCopies, 1);
}

TEST_F(SettingLockPageTest, CancelLeavesTheCallersDeviceMode) {
    DriverDevMode output;
    std::memset(&output, 0xAB, sizeof output);
    const DriverDevMode before = output;
    EXPECT_EQ(Run(Caller(), output, [&](HWND sheet) {
        ShowPage(sheet, kLockPageIndex);
        user.Click(Ctl(sheet, 560));
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0);
}

TEST_F(SettingLockPageTest, SheetLeavesNoAllocationsOrHandles) {
    DriverDevMode output{};
    EXPECT_EQ(Run(Caller(), output, [](HWND) {}, IDCANCEL), IDCANCEL);
    const LeakBaseline leaks;
    EXPECT_EQ(Run(Caller(), output, [&](HWND sheet) {
        ShowPage(sheet, kLockPageIndex);
        user.Click(Ctl(sheet, 561));
        user.Click(Ctl(sheet, 200));
        user.Click(Ctl(sheet, 564));
    }, IDOK), IDOK);
    leaks.Expect();
    EXPECT_EQ(output.priv.stg_mask, STG_SHARPNESS);
}

}  // namespace
}  // namespace ui_test
#endif
