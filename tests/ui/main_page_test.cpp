// The main page of the document property sheet, run through RT310VEUI.DLL's
// DrvDocumentProperties on the installed printer with a description whose only page is the
// main page: the caller's device mode shown, each setting read back at the sheet's OK,
// restore defaults, the enable rules, the mounted paper, and Cancel.
#include "main_page_fixture.h"

#if __has_include("platform/property_sheet.h")

namespace ui_test {
namespace {

// The Caller values are read from the open sheet and again from the output after OK. This checks
// both that the page shows the input and that confirming without edits writes the same values
// back.
TEST_F(MainPageTest, OpensWithTheCallersValuesAndConfirmsThemUnchanged) {
    // The expectations below pin what Caller puts over the defaults: 3 copies, scaling 150,
    // landscape, enlarge on, and paper 523 with the 5x7 form.
    const DriverDevMode input = Caller(DefaultDevMode());
    DriverDevMode output{};
    std::u16string copies, scaling;
    LRESULT paper = 0;
    bool landscape = false, enlarge = false;
    // The script runs while the sheet is open. Run then presses the given button, and its result
    // is compared with that button.
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        copies = Text(sheet, 112);
        scaling = Text(sheet, 115);
        // The selected paper is compared with the paper code 523, the same value expected in
        // dmPaperSize, not with a list position.
        paper = SelData(sheet, 111);
        landscape = Checked(sheet, 118);
        enlarge = Checked(sheet, 500);
    }, IDOK), IDOK);
    EXPECT_EQ(copies, u"3");
    EXPECT_EQ(scaling, u"150");
    EXPECT_EQ(paper, 523);
    EXPECT_TRUE(landscape);
    EXPECT_TRUE(enlarge);
    EXPECT_EQ(output.dm.dmCopies, 3);
    EXPECT_EQ(output.priv.main_scaling, 150);
    EXPECT_EQ(output.dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(output.dm.dmPaperSize, 523);
    // DEVMODE paper dimensions are in tenths of a millimetre, so 1270 by 1778 is 127 mm by 177.8
    // mm: a 5 by 7 inch sheet, matching the form name checked next.
    EXPECT_EQ(output.dm.dmPaperWidth, 1270);
    EXPECT_EQ(output.dm.dmPaperLength, 1778);
    EXPECT_EQ(std::u16string(output.dm.dmFormName), u"5x7");
}

// Each case changes one setting on a fresh sheet, and a predicate checks the output after OK.
// Cases marked not left set the text with SetWindowTextW, so no focus change runs the edit's own
// checks, and only the page's read-back at OK can hold the value in range.
TEST_F(MainPageTest, EachSettingChangedIsReadBackAtOk) {
    struct Case {
        const char* name;
        std::function<void(ScriptedUser&, HWND)> change;
        std::function<bool(const DriverDevMode&)> holds;
    };
    // Copies run from 1 to 50: a typed 75 comes back as 50 and 0 as 1. A 51 set directly is still
    // held to 50 at OK, while the limits themselves pass unchanged.
    const Case cases[] = {
        {"copies typed", [](ScriptedUser& u, HWND s) { u.Retype(Ctl(s, 112), u"7"); },
         [](const DriverDevMode& d) { return d.dm.dmCopies == 7; }},
        {"copies above the maximum", [](ScriptedUser& u, HWND s) { u.Retype(Ctl(s, 112), u"75"); },
         [](const DriverDevMode& d) { return d.dm.dmCopies == 50; }},
        {"copies zero", [](ScriptedUser& u, HWND s) { u.Retype(Ctl(s, 112), u"0"); },
         [](const DriverDevMode& d) { return d.dm.dmCopies == 1; }},
        {"copies at the maximum, not left", [](ScriptedUser&, HWND s) { SetWindowTextW(Ctl(s, 112), u"50"); },
         [](const DriverDevMode& d) { return d.dm.dmCopies == 50; }},
        {"copies one above the maximum, not left", [](ScriptedUser&, HWND s) { SetWindowTextW(Ctl(s, 112), u"51"); },
         [](const DriverDevMode& d) { return d.dm.dmCopies == 50; }},
        {"copies at the minimum, not left", [](ScriptedUser&, HWND s) { SetWindowTextW(Ctl(s, 112), u"1"); },
         [](const DriverDevMode& d) { return d.dm.dmCopies == 1; }},
        {"scaling typed", [](ScriptedUser& u, HWND s) { u.Retype(Ctl(s, 115), u"200"); },
         [](const DriverDevMode& d) { return d.priv.main_scaling == 200; }},
        // The minimal model's scaling runs from 25 to 400. Values set without the focus in the
        // edit are held to the range when the page reads them back.
        {"scaling one above the maximum, not left", [](ScriptedUser&, HWND s) { SetWindowTextW(Ctl(s, 115), u"401"); },
         [](const DriverDevMode& d) { return d.priv.main_scaling == 400; }},
        {"scaling at the maximum, not left", [](ScriptedUser&, HWND s) { SetWindowTextW(Ctl(s, 115), u"400"); },
         [](const DriverDevMode& d) { return d.priv.main_scaling == 400; }},
        {"scaling one below the minimum, not left", [](ScriptedUser&, HWND s) { SetWindowTextW(Ctl(s, 115), u"24"); },
         [](const DriverDevMode& d) { return d.priv.main_scaling == 25; }},
        {"scaling at the minimum, not left", [](ScriptedUser&, HWND s) { SetWindowTextW(Ctl(s, 115), u"25"); },
         [](const DriverDevMode& d) { return d.priv.main_scaling == 25; }},
        {"portrait", [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 117)); },
         [](const DriverDevMode& d) { return d.dm.dmOrientation == DMORIENT_PORTRAIT; }},
        {"paper 4x6", [](ScriptedUser& u, HWND s) { u.Choose(Ctl(s, 111), 0); },
         [](const DriverDevMode& d) {
             // Code 530 is the 4x6 paper: a width of 1016 tenths of a millimetre is 101.6 mm, or 4
             // inches.
             return d.dm.dmPaperSize == 530 && d.dm.dmPaperWidth == 1016 && std::u16string(d.dm.dmFormName) == u"4x6";
         }},
        {"lamination", [](ScriptedUser& u, HWND s) { u.Choose(Ctl(s, 331), 1); },
         [](const DriverDevMode& d) { return d.priv.laminate == 1; }},
        {"handle mode", [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 358)); },
         [](const DriverDevMode& d) { return d.priv.handlemode == 1; }},
        {"enlarge off", [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 500)); },
         [](const DriverDevMode& d) { return d.priv.main_enlarge == 0; }},
        {"interpolation", [](ScriptedUser& u, HWND s) { u.Choose(Ctl(s, 503), 0); },
         [](const DriverDevMode& d) { return d.priv.main_interpolation == 0; }},
        {"split into four", [](ScriptedUser& u, HWND s) { u.Choose(Ctl(s, 512), 2); },
         [](const DriverDevMode& d) { return d.priv.main_splitscreen == 4 && d.priv.split_gap == 10; }},
    };
    // Every case starts from the same Caller input and its own zeroed output, so no change carries
    // over; the case name labels both failures.
    for (const auto& c : cases) {
        DriverDevMode output{};
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) { c.change(user, sheet); }, IDOK), IDOK)
            << c.name;
        EXPECT_TRUE(c.holds(output)) << c.name;
    }
}

// Control 200 restores the defaults, and the output is then compared field by field with
// DefaultDevMode. After the restore the copies text shows 1, against the input's 3.
TEST_F(MainPageTest, RestoreDefaultsTakesTheDriversDefaults) {
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode output{};
    std::u16string copies;
    EXPECT_EQ(Run(Caller(defaults), output, [&](HWND sheet) {
        // The copies text is read after the click, so it shows what the restore put into the
        // controls before OK reads them back.
        user.Click(Ctl(sheet, 200));
        copies = Text(sheet, 112);
    }, IDOK), IDOK);
    EXPECT_EQ(copies, u"1");
    EXPECT_EQ(output.dm.dmCopies, defaults.dm.dmCopies);
    EXPECT_EQ(output.priv.main_scaling, defaults.priv.main_scaling);
    EXPECT_EQ(output.dm.dmOrientation, defaults.dm.dmOrientation);
    EXPECT_EQ(output.dm.dmPaperSize, defaults.dm.dmPaperSize);
    EXPECT_EQ(output.priv.main_enlarge, defaults.priv.main_enlarge);
}

// Only BN_CLICKED, code 0, may restore. The set-focus, kill-focus and double-click codes are sent
// straight to the page's procedure, bypassing the button, and the Caller values must survive them.
TEST_F(MainPageTest, NotificationsOtherThanAClickDoNotRestoreDefaults) {
    DriverDevMode output{};
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        // The page is found as the parent of the restore button, so the WM_COMMAND reaches the
        // page's own dialog procedure.
        HWND page = GetParent(Ctl(sheet, 200));
        for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS), WORD(5) /* double click */})
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(200, code), reinterpret_cast<LPARAM>(Ctl(sheet, 200)));
    }, IDOK), IDOK);
    // 3 copies and scaling 150 are the Caller values; a restore would have replaced them with the
    // defaults.
    EXPECT_EQ(output.dm.dmCopies, 3);
    EXPECT_EQ(output.priv.main_scaling, 150);
}

// One control's expected or observed state. Visibility and enabling are checked apart because a
// hidden control can still be enabled, as the lamination case expects for 334 and 333.
struct ControlState {
    int id;
    bool visible;
    bool enabled;
};

// Each case pairs a description built with MainPageOnly's switch arguments with an edit to the
// input. It lists the states the controls must show when the page opens.
TEST_F(MainPageTest, ControlsFollowTheSwitchesAndTheDeviceMode) {
    struct Case {
        const char* name;
        DescriptionBuilder description;
        std::function<void(DriverDevMode&)> devMode;
        std::vector<ControlState> expect;
    };
    // STG_COPIES in stg_mask hides and disables 112, 113 and 356 and shows 114 and 518, with
    // either copies switch. The split cases enable 513, 514 and 515 only as far as the picture
    // count needs: with two pictures 514 stays disabled while 515 is enabled.
    const std::vector<Case> cases = {
        // Whether the copies come from the printer decides over the model's copies switch.
        {"copies switch 0, copies from the job", MainPageOnly(0), [](DriverDevMode&) {},
         {{112, true, true}, {113, true, true}, {356, true, true}, {114, false, false}, {518, false, false}}},
        {"copies switch 2, copies from the job", MainPageOnly(2), [](DriverDevMode&) {},
         {{112, true, true}, {113, true, true}, {356, true, true}}},
        {"copies from the printer", MainPageOnly(), [](DriverDevMode& d) { d.priv.stg_mask |= STG_COPIES; },
         {{112, false, false}, {113, false, false}, {356, false, false}, {114, true, true}, {518, true, true}}},
        {"copies switch 0, copies from the printer", MainPageOnly(0),
         [](DriverDevMode& d) { d.priv.stg_mask |= STG_COPIES; },
         {{112, false, false}, {113, false, false}, {356, false, false}, {114, true, true}, {518, true, true}}},
        {"enlarge from the printer", MainPageOnly(), [](DriverDevMode& d) { d.priv.stg_mask |= STG_ENLARGE; },
         {{500, false, false}, {516, true, true}, {517, true, true}}},
        {"lamination and cut off", MainPageOnly(1, 1, 0, 0, 0), [](DriverDevMode&) {},
         {{331, false, false}, {334, false, true}, {332, false, false}, {333, false, true}, {358, false, false}}},
        {"scaling switch 2", MainPageOnly(1, 2), [](DriverDevMode&) {}, {{115, true, false}, {116, true, false}}},
        {"one picture", MainPageOnly(), [](DriverDevMode& d) { d.priv.main_splitscreen = 1, d.priv.split_gap = 0; },
         {{512, true, true}, {514, true, false}, {513, true, false}, {515, true, false}}},
        {"four pictures", MainPageOnly(), [](DriverDevMode& d) { d.priv.main_splitscreen = 4, d.priv.split_gap = 10; },
         {{512, true, true}, {514, true, true}, {513, true, true}, {515, true, true}}},
        {"two pictures", MainPageOnly(), [](DriverDevMode& d) { d.priv.main_splitscreen = 2, d.priv.split_gap = 10; },
         {{512, true, true}, {514, true, false}, {515, true, true}}},
        // Print adjust or the adjustment chart, each alone, lock the split choice.
        {"print adjust", MainPageOnly(), [](DriverDevMode& d) { d.priv.print_adjust = 1; },
         {{511, true, false}, {512, true, false}, {503, true, true}}},
        {"adjustment chart", MainPageOnly(), [](DriverDevMode& d) { d.priv.adjust_chart = 1; },
         {{511, true, false}, {512, true, false}, {503, true, true}}},
    };
    // Each case installs its description before the sheet opens and edits a fresh Caller copy.
    for (const auto& c : cases) {
        UseFreshDescription(c.description);
        DriverDevMode input = Caller(DefaultDevMode());
        c.devMode(input);
        DriverDevMode output{};
        std::vector<ControlState> seen;
        // The states are read once, on opening, and the sheet is cancelled since the output is not
        // checked.
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            for (const auto& e : c.expect)
                seen.push_back({e.id, IsWindowVisible(Ctl(sheet, e.id)) != FALSE, IsWindowEnabled(Ctl(sheet, e.id)) != FALSE});
        }, IDCANCEL), IDCANCEL) << c.name;
        // Stops the case when the counts differ, so seen[i] and expect[i] below stay in range;
        // seen is filled in expect's order.
        ASSERT_EQ(seen.size(), c.expect.size()) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].visible, c.expect[i].visible) << c.name << " control " << c.expect[i].id;
            EXPECT_EQ(seen[i].enabled, c.expect[i].enabled) << c.name << " control " << c.expect[i].id;
        }
    }
}

// The printer information control 143 is expected enabled only when the IS USB PORT printer value
// is stored as 1.
TEST_F(MainPageTest, PrinterInformationNeedsAUsbPort) {
    struct Case {
        const char* name;
        bool stored;
        DWORD value;
        bool enabled;
    };
    // In the unreadable case the value is deleted, and the page then treats the port like a
    // non-USB one.
    const Case cases[] = {{"USB port", true, 1, true}, {"other port", true, 0, false}, {"unreadable", false, 0, false}};
    for (const auto& c : cases) {
        // The value is written or removed before each sheet opens, so the page reads the case's
        // state.
        if (c.stored)
            SetPrinterDword(u"IS USB PORT", c.value);
        else
            DeletePrinterDataW(Printer(), u"IS USB PORT");
        DriverDevMode output{};
        // Starting from the opposite of the expectation makes the check fail if the script never
        // ran.
        bool enabled = !c.enabled;
        EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) { enabled = IsWindowEnabled(Ctl(sheet, 143)); },
                      IDCANCEL), IDCANCEL) << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
}

// The mounted paper chosen while the page opens stays in the working device mode: the
// caller's device mode takes it only when the sheet is confirmed.
TEST_F(MainPageTest, MountedPaperIsShownAndReachesTheCallerOnlyAtOk) {
    const BYTE media = 2;  // the 5x7 paper's printer paper id
    // The id is stored as a single REG_BINARY byte; the const_cast only fits SetPrinterDataW's
    // non-const parameter.
    ASSERT_EQ(SetPrinterDataW(Printer(), u"MOUNTED MEDIA ID", REG_BINARY, const_cast<BYTE*>(&media), 1),
              DWORD(ERROR_SUCCESS));
    DriverDevMode input = DefaultDevMode();
    // The input asks for paper 530 and is not passed through Caller, so the 523 shown below can
    // only come from the mounted paper.
    input.dm.dmPaperSize = 530;
    struct Case {
        const char* name;
        INT press;
        LONG answer;
        bool written;
    };
    const Case cases[] = {{"cancel", IDCANCEL, IDCANCEL, false}, {"ok", IDOK, IDOK, true}};
    for (const auto& c : cases) {
        // Filling the output with 0xAB bytes makes any write on Cancel show as a byte difference
        // from the copy taken next.
        DriverDevMode output;
        std::memset(&output, 0xAB, sizeof output);
        const DriverDevMode before = output;
        LRESULT shown = 0;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) { shown = SelData(sheet, 111); }, c.press), c.answer) << c.name;
        // Both buttons see 523 on opening: the mounted paper replaces the input's 530 in the
        // working device mode.
        EXPECT_EQ(shown, 523) << c.name;
        if (c.written) {
            EXPECT_EQ(output.dm.dmPaperSize, 523) << c.name;
        } else {
            // After Cancel every byte of the output must still equal the fill pattern.
            EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0) << c.name << ": the caller's device mode changed";
        }
    }
}

// The mounted paper is offered once, when the page opens: a paper the user chose instead
// stays chosen when the page is shown again after another page.
TEST_F(MainPageTest, ThePaperChosenInsteadOfTheMountedOneStaysWhenThePageIsShownAgain) {
    // A second page of kind 25 lets the script leave the main page and come back, so the page's
    // deactivation and reactivation both run.
    DescriptionBuilder b = MainPageOnly();
    b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", kMainPageKind, 0, 1400}, {u"Tone", 25, 0, 1405}});
    UseFreshDescription(b);
    const BYTE media = 2;  // the 5x7 paper's printer paper id
    ASSERT_EQ(SetPrinterDataW(Printer(), u"MOUNTED MEDIA ID", REG_BINARY, const_cast<BYTE*>(&media), 1),
              DWORD(ERROR_SUCCESS));
    struct Case {
        const char* name;
        bool backToMain;
    };
    for (const Case c : {Case{"OK on the main page shown again", true}, Case{"OK on the other page", false}}) {
        DriverDevMode output{};
        LRESULT opened = 0, shownAgain = 0;
        EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
            opened = SelData(sheet, 111);
            // Entry 0 is the 4x6 paper, code 530, chosen over the mounted 523.
            user.Choose(Ctl(sheet, 111), 0);  // 4x6
            (void)PropSheet_SetCurSel(sheet, nullptr, 1);
            if (c.backToMain) {
                (void)PropSheet_SetCurSel(sheet, nullptr, 0);
                shownAgain = SelData(sheet, 111);
            }
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(opened, 523) << c.name;
        if (c.backToMain) {
            // Showing the page again keeps 530: the mounted paper is not applied a second time.
            EXPECT_EQ(shownAgain, 530) << c.name;
        }
        // Either way OK returns 530 with the 4x6 form name, whichever page is current when it is
        // pressed.
        EXPECT_EQ(output.dm.dmPaperSize, 530) << c.name;
        EXPECT_EQ(std::u16string(output.dm.dmFormName), u"4x6") << c.name;
    }
}

TEST_F(MainPageTest, UnmountedMediaKeepsTheDeviceModesPaper) {
    // With this stored id the page keeps the device mode's paper, so the shown and returned paper
    // both stay at the Caller's 523.
    const BYTE media = 255;
    ASSERT_EQ(SetPrinterDataW(Printer(), u"MOUNTED MEDIA ID", REG_BINARY, const_cast<BYTE*>(&media), 1),
              DWORD(ERROR_SUCCESS));
    DriverDevMode output{};
    LRESULT shown = 0;
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) { shown = SelData(sheet, 111); }, IDOK), IDOK);
    EXPECT_EQ(shown, 523);
    EXPECT_EQ(output.dm.dmPaperSize, 523);
}

TEST_F(MainPageTest, AboutShowsTheModelsTextsAndThePageStillReadsBackAfterIt) {
    // Four texts are given, but only the first three are read, from controls 336 to 338 of dialog
    // 11.
    UseFreshDescription(MainPageOnly().Texts(FEATURE_ABOUT_TEXT, {u"RT-310 Series", u"Version 1.0", u"Qelo", u"extra"}));
    DriverDevMode output{};
    std::u16string texts[3];
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        // The handler is registered before the click on 142 that opens dialog 11. It copies the
        // three texts, then the dialog is closed with OK.
        user.WhenDialogOpens(11, [&](HWND about) {
            for (int i = 0; i < 3; ++i) {
                WCHAR text[64] = {};
                GetDlgItemTextW(about, 336 + i, text, 64);
                texts[i] = text;
            }
        }, IDOK);
        user.Click(Ctl(sheet, 142));
        // Retyping copies after the dialog closes, and finding 8 at OK, shows the page still reads
        // back its controls.
        user.Retype(Ctl(sheet, 112), u"8");
    }, IDOK), IDOK);
    EXPECT_EQ(texts[0], u"RT-310 Series");
    EXPECT_EQ(texts[1], u"Version 1.0");
    EXPECT_EQ(texts[2], u"Qelo");
    EXPECT_EQ(output.dm.dmCopies, 8);
}

// The advanced document properties show the sheet and copy its result into the output
// device mode (prompt, copy and advanced at once); OK answers 1, Cancel 0 and copies nothing.
TEST_F(MainPageTest, AdvancedDocumentPropertiesShowTheSheetAndCopyItsResult) {
    // The export is looked up by name and cast to the signature used below: window, printer
    // handle, printer name, output device mode, input device mode.
    auto advanced = Export<LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW)>("DrvAdvancedDocumentProperties");
    ASSERT_NE(advanced, nullptr);
    struct Case {
        const char* name;
        INT press;
        LONG answer;
    };
    for (const Case c : {Case{"OK", IDOK, 1}, Case{"Cancel", IDCANCEL, 0}}) {
        DriverDevMode input = Caller(DefaultDevMode());
        DriverDevMode output;
        std::memset(&output, 0xAB, sizeof output);
        const DriverDevMode untouched = output;
        bool shown = false;
        // No Run wraps this call, so the handler is registered on the sheet's own template. It
        // edits copies and then presses the case's button.
        user.WhenDialogOpens(kPropertySheetTemplateId, [&](HWND sheet) {
            shown = true;
            user.Retype(Ctl(sheet, 112), u"6");
        }, c.press);
        // The output device mode is passed before the input in the argument list.
        EXPECT_EQ(advanced(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &output.dm, &input.dm), c.answer) << c.name;
        EXPECT_TRUE(shown) << c.name;
        if (c.press == IDOK) {
            EXPECT_EQ(output.dm.dmCopies, 6) << c.name;
            // Paper 523 can only come from the Caller input, since the output started as the fill
            // pattern.
            EXPECT_EQ(output.dm.dmPaperSize, 523) << c.name << ": the caller's device mode shown";
            // The signature shows that the private part was written along with the public fields.
            EXPECT_EQ(output.priv.signature, PRIVATE_DEVMODE_SIGNATURE) << c.name;
        } else {
            // Cancel leaves every byte of the output as filled.
            EXPECT_EQ(std::memcmp(&output, &untouched, sizeof output), 0) << c.name;
        }
    }
}

TEST_F(MainPageTest, SheetLeavesNoAllocationsOrHandles) {
    DriverDevMode output{};
    // A first sheet loads the description that the process keeps.
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [](HWND) {}, IDCANCEL), IDCANCEL);
    // The baseline is taken after the first sheet, so the description that sheet loaded, which the
    // process keeps, is not counted as a leak.
    const LeakBaseline leaks;
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) { user.Retype(Ctl(sheet, 112), u"9"); }, IDOK), IDOK);
    // Compares the allocations and handles now held with the baseline, after the second sheet has
    // closed.
    leaks.Expect();
    EXPECT_EQ(output.dm.dmCopies, 9);
}

}  // namespace
}  // namespace ui_test
#endif
