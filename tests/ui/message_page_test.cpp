// The message page of RT310VEUI.DLL's document property sheet on the installed printer: the
// device mode shown and read back, the enable rules, the position bounded by the work area
// for the large and the small window, restore defaults, and the sample windows.
#include "page_sheet_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <vector>

#include "win/prsht.h"

namespace ui_test {
namespace {

// Dialog template ids of the large and small sample windows in the resource library.
constexpr WORD kLargeSample = 8, kSmallSample = 9;
// The work-area width the expectations assume; the tests also take the work area's bottom as 1040.
constexpr LONG kWorkWidth = 1920;

class MessagePageTest : public PageSheetTest {
protected:
    // The large sample window's width as its template in the resource library makes it.
    LONG LargeWindowWidth() {
        // The resource library is loaded only to build the large sample from its template and
        // measure it, then freed.
        HMODULE resources = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VERES.DLL");
        EXPECT_NE(resources, nullptr);
        if (!resources) return 0;
        // A procedure that returns FALSE for every message leaves the template's own size in
        // place. The window has no owner and is destroyed right after measuring.
        HWND window = CreateDialogParamW(resources, MAKEINTRESOURCEW(kLargeSample), nullptr,
                                         [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        RECT r{};
        // If creation failed, the rectangle stays zero and the width returned is 0, which the
        // caller's ASSERT_GT catches.
        GetWindowRect(window, &r);
        DestroyWindow(window);
        FreeLibrary(resources);
        return r.right - r.left;
    }
    // UDM_GETRANGE32 stores the up-down's lower and upper limits through the two pointers; only
    // the upper one is returned.
    static int UpperLimit(HWND sheet, int spin) {
        INT low = 0, high = 0;
        SendMessageW(Ctl(sheet, spin), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
        return high;
    }
};

// Turns messages on with position 100, 200 and the given mode. As the cases read them, mode 2 is
// the large window at a chosen position and mode 3 the small one.
DriverDevMode MessageCaller(DriverDevMode dm, WORD mode = 2) {
    dm.priv.msg_dispmsg = 1;
    dm.priv.msg_mode = mode;
    dm.priv.msg_horizontal = 100;
    dm.priv.msg_vertical = 200;
    return dm;
}

TEST_F(MessagePageTest, ModeIsShownAndReadBack) {
    struct Case {
        WORD mode;
        bool position, small;
        WORD readBack;
    };
    // Mode bit 1 checks the position box (260) and bit 0 the small window (266). Mode 7 is
    // expected to check neither box and to read back as 0.
    const Case cases[] = {{0, false, false, 0}, {1, false, true, 1}, {2, true, false, 2}, {3, true, true, 3},
                          {7, false, false, 0}};
    for (const auto& c : cases) {
        DriverDevMode output{};
        // Starting opposite to the expectation makes a script that never ran fail.
        bool position = !c.position, small = !c.small, show = false;
        std::u16string x, y;
        EXPECT_EQ(Run(MessageCaller(DefaultDevMode(), c.mode), output, [&](HWND sheet) {
            // The message page is brought forward before its controls are read.
            ShowPage(sheet, kMessageKind);
            position = Checked(sheet, 260);
            small = Checked(sheet, 266);
            show = Checked(sheet, 272);
            x = Text(sheet, 261);
            y = Text(sheet, 262);
        }, IDOK), IDOK) << "mode " << c.mode;
        EXPECT_EQ(position, c.position) << "mode " << c.mode;
        EXPECT_EQ(small, c.small) << "mode " << c.mode;
        EXPECT_TRUE(show);
        EXPECT_EQ(x, u"100");
        EXPECT_EQ(y, u"200");
        EXPECT_EQ(output.priv.msg_mode, c.readBack) << "mode " << c.mode;
        EXPECT_EQ(output.priv.msg_horizontal, 100);
        EXPECT_EQ(output.priv.msg_vertical, 200);
        EXPECT_EQ(output.priv.msg_dispmsg, 1);
    }
}

// Each case edits the message page on a fresh sheet started from MessageCaller (mode 2, position
// 100, 200) and checks the output after OK.
TEST_F(MessagePageTest, EachSettingChangedIsReadBack) {
    struct Case {
        const char* name;
        std::function<void(ScriptedUser&, HWND)> change;
        std::function<bool(const DriverDevMode&)> holds;
    };
    // In the edge cases the click on 266 switches to the small window, 300 by 120. So x is held to
    // 1920 - 300 = 1620 and y to 1040 - 120 = 920, and 1621 and 921 are held the same way. An
    // empty x reads back as 0, and turning messages off keeps mode and position.
    const Case cases[] = {
        {"messages off keeps the window settings", [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 272)); },
         [](const DriverDevMode& d) {
             return d.priv.msg_dispmsg == 0 && d.priv.msg_mode == 2 && d.priv.msg_horizontal == 100;
         }},
        {"small window", [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 266)); },
         [](const DriverDevMode& d) { return d.priv.msg_mode == 3; }},
        {"no chosen position", [](ScriptedUser& u, HWND s) { u.Click(Ctl(s, 260)); },
         [](const DriverDevMode& d) { return d.priv.msg_mode == 0; }},
        {"position typed", [](ScriptedUser& u, HWND s) {
             u.Retype(Ctl(s, 261), u"640");
             u.Retype(Ctl(s, 262), u"480");
         },
         [](const DriverDevMode& d) { return d.priv.msg_horizontal == 640 && d.priv.msg_vertical == 480; }},
        {"position beyond the work area", [](ScriptedUser& u, HWND s) {
             u.Click(Ctl(s, 266));
             u.Retype(Ctl(s, 261), u"9999");
             u.Retype(Ctl(s, 262), u"9999");
         },
         [](const DriverDevMode& d) { return d.priv.msg_horizontal == 1620 && d.priv.msg_vertical == 1040 - 120; }},
        {"position at the work area's edge", [](ScriptedUser& u, HWND s) {
             u.Click(Ctl(s, 266));
             u.Retype(Ctl(s, 261), u"1620");
             u.Retype(Ctl(s, 262), u"920");
         },
         [](const DriverDevMode& d) { return d.priv.msg_horizontal == 1620 && d.priv.msg_vertical == 920; }},
        {"position one past the work area's edge", [](ScriptedUser& u, HWND s) {
             u.Click(Ctl(s, 266));
             u.Retype(Ctl(s, 261), u"1621");
             u.Retype(Ctl(s, 262), u"921");
         },
         [](const DriverDevMode& d) { return d.priv.msg_horizontal == 1620 && d.priv.msg_vertical == 920; }},
        {"position not a number", [](ScriptedUser& u, HWND s) { u.Retype(Ctl(s, 261), u""); },
         [](const DriverDevMode& d) { return d.priv.msg_horizontal == 0; }},
    };
    for (const auto& c : cases) {
        DriverDevMode output{};
        EXPECT_EQ(Run(MessageCaller(DefaultDevMode()), output, [&](HWND sheet) {
            ShowPage(sheet, kMessageKind);
            c.change(user, sheet);
        }, IDOK), IDOK) << c.name;
        EXPECT_TRUE(c.holds(output)) << c.name;
    }
}

TEST_F(MessagePageTest, ControlsFollowTheShowAndPositionChecks) {
    struct Case {
        const char* name;
        WORD dispmsg;
        WORD mode;
        std::vector<int> enabled, disabled;
    };
    // The ids fall into two groups that different switches enable; all joins them.
    const std::vector<int> position = {261, 262, 263, 264, 265, 267, 268, 269, 270};
    const std::vector<int> window = {260, 266, 273, 274};
    std::vector<int> all = position;
    all.insert(all.end(), window.begin(), window.end());
    // Of the listed controls, messages off leaves only the show check 272 enabled. Messages on
    // without a chosen position (mode 1) enables the window group only, and on with one (mode 2)
    // enables every control.
    const Case cases[] = {
        {"messages off", 0, 2, {272}, all},
        {"messages on, no chosen position", 1, 1, window, position},
        {"messages on, chosen position", 1, 2, all, {}},
    };
    for (const auto& c : cases) {
        DriverDevMode input = MessageCaller(DefaultDevMode(), c.mode);
        input.priv.msg_dispmsg = c.dispmsg;
        DriverDevMode output{};
        // Wrong ids are collected so that a single failure message names the first one.
        std::vector<int> wrong;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            ShowPage(sheet, kMessageKind);
            for (int id : c.enabled)
                if (!Enabled(sheet, id)) wrong.push_back(id);
            for (int id : c.disabled)
                if (Enabled(sheet, id)) wrong.push_back(id);
        }, IDCANCEL), IDCANCEL) << c.name;
        EXPECT_TRUE(wrong.empty()) << c.name << ": first wrong control " << (wrong.empty() ? 0 : wrong[0]);
    }
}

// Counts the change notices the sheet gets from its pages.
int g_changeNotices = 0;
// The sheet's own window procedure, saved while the sheet is subclassed and put back before it
// closes.
WNDPROC g_sheetProc = nullptr;
// Counts PSM_CHANGED, which a page sends to mark the sheet changed, and passes every message on
// unaltered.
LRESULT CALLBACK CountingSheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PSM_CHANGED) ++g_changeNotices;
    return CallWindowProcW(g_sheetProc, window, message, wParam, lParam);
}

// Mode 3 starts with the small window, so the x up-down's upper limit is 1920 - 300 = 1620.
// Clicking 266 switches to the large window, and the limit becomes 1920 less the measured large
// width.
TEST_F(MessagePageTest, PositionRangeFitsTheChosenWindow) {
    const LONG largeWidth = LargeWindowWidth();
    ASSERT_GT(largeWidth, 0);
    DriverDevMode output{};
    int large = 0, small = 0, noticesAtOpen = -1, noticesAfterTyping = 0;
    std::u16string cutSmall, keptSmall, cutLarge;
    EXPECT_EQ(Run(MessageCaller(DefaultDevMode(), 3), output, [&](HWND sheet) {
        g_changeNotices = 0;
        // Subclassing before the page is shown lets any change notice sent while it initialises be
        // counted.
        g_sheetProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingSheetProc)));
        ShowPage(sheet, kMessageKind);
        noticesAtOpen = g_changeNotices;
        small = UpperLimit(sheet, 263);
        // Moving the focus to the y edit is what holds 9999 to 1620, and the typing counts as a
        // change.
        user.Retype(Ctl(sheet, 261), u"9999");
        user.Focus(Ctl(sheet, 262));
        cutSmall = Text(sheet, 261);
        noticesAfterTyping = g_changeNotices;
        // 1600 lies inside the small window's range, so it is kept.
        user.Retype(Ctl(sheet, 261), u"1600");
        user.Focus(Ctl(sheet, 262));
        keptSmall = Text(sheet, 261);
        user.Click(Ctl(sheet, 266));  // the large window: the position is cut back at once
        large = UpperLimit(sheet, 263);
        cutLarge = Text(sheet, 261);
        // The original procedure is put back before Run presses OK.
        SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_sheetProc));
    }, IDOK), IDOK);
    EXPECT_EQ(noticesAtOpen, 0) << "opening the page marked the sheet changed";
    EXPECT_GT(noticesAfterTyping, 0);
    EXPECT_EQ(small, kWorkWidth - 300);
    EXPECT_EQ(cutSmall, u"1620");
    EXPECT_EQ(keptSmall, u"1600");
    // The x text is expected to equal the new limit, so the 1600 typed before is expected to be
    // cut back to it when the large window is chosen.
    EXPECT_EQ(large, kWorkWidth - largeWidth);
    const std::string largeText = std::to_string(large);
    // The digits are ASCII, so copying them char by char makes the UTF-16 text.
    EXPECT_EQ(cutLarge, std::u16string(largeText.begin(), largeText.end()));
    EXPECT_EQ(output.priv.msg_horizontal, large);
    // Mode 2 is read back because the small check was cleared.
    EXPECT_EQ(output.priv.msg_mode, 2);
}

// The input turns messages off and sets adv_dispmsg_sel and adv_dispmsg_mask. A restore on the
// message page must reset all of these to the defaults as well.
TEST_F(MessagePageTest, RestoreDefaultsAlsoResetsTheShownStatusCodes) {
    const DriverDevMode defaults = DefaultDevMode();
    DriverDevMode input = MessageCaller(defaults, 3);
    input.priv.msg_dispmsg = 0;
    input.priv.adv_dispmsg_sel = 1;
    input.priv.adv_dispmsg_mask = 0x1;
    DriverDevMode output{};
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        ShowPage(sheet, kMessageKind);
        HWND page = CurrentPage(sheet);
        // Non-click codes sent to the page must not restore, so the show check stays cleared until
        // the real click.
        for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS), WORD(5)})
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(200, code), reinterpret_cast<LPARAM>(Ctl(sheet, 200)));
        EXPECT_FALSE(Checked(sheet, 272));
        user.Click(Ctl(sheet, 200));
    }, IDOK), IDOK);
    EXPECT_EQ(output.priv.msg_mode, defaults.priv.msg_mode);
    EXPECT_EQ(output.priv.msg_horizontal, defaults.priv.msg_horizontal);
    EXPECT_EQ(output.priv.msg_vertical, defaults.priv.msg_vertical);
    EXPECT_EQ(output.priv.msg_dispmsg, defaults.priv.msg_dispmsg);
    EXPECT_EQ(output.priv.adv_dispmsg_sel, defaults.priv.adv_dispmsg_sel);
    EXPECT_EQ(DWORD{output.priv.adv_dispmsg_mask}, DWORD{defaults.priv.adv_dispmsg_mask});
}

// The small sample is expected at 100, 200 with a size of 300 by 120, plus the client places of
// its text and OK button. For the large one only its corner is checked.
TEST_F(MessagePageTest, SampleWindowsShowAtTheChosenPlace) {
    struct Case {
        const char* name;
        bool small;
        RECT window;      // expected, screen
        RECT text, button;  // expected, client; empty: not checked
    };
    const Case cases[] = {
        {"small", true, {100, 200, 400, 320}, {10, 12, 290, 72}, {110, 80, 190, 104}},
        {"large", false, {100, 200, 0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        DriverDevMode output{};
        RECT window{}, text{}, button{};
        bool topmost = false;
        EXPECT_EQ(Run(MessageCaller(DefaultDevMode(), c.small ? 3 : 2), output, [&](HWND sheet) {
            ShowPage(sheet, kMessageKind);
            // Registered before the click on 265 that opens the sample. The handler records the
            // sample's place, topmost style and control places, then closes it with OK.
            user.WhenDialogOpens(c.small ? kSmallSample : kLargeSample, [&](HWND sample) {
                GetWindowRect(sample, &window);
                topmost = (GetWindowLongW(sample, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                // Maps a control's screen rectangle into the sample's client coordinates; a RECT
                // is passed as two POINTs.
                auto place = [&](int id, RECT& r) {
                    GetWindowRect(GetDlgItem(sample, id), &r);
                    MapWindowPoints(nullptr, sample, reinterpret_cast<POINT*>(&r), 2);
                };
                place(358, text);
                place(IDOK, button);
            }, IDOK);
            user.Click(Ctl(sheet, 265));
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(window.left, c.window.left) << c.name;
        EXPECT_EQ(window.top, c.window.top) << c.name;
        EXPECT_TRUE(topmost) << c.name;
        if (c.small) {
            EXPECT_EQ(window.right, c.window.right) << c.name;
            EXPECT_EQ(window.bottom, c.window.bottom) << c.name;
            EXPECT_EQ(text.left, c.text.left) << c.name;
            EXPECT_EQ(text.bottom, c.text.bottom) << c.name;
            EXPECT_EQ(button.left, c.button.left) << c.name;
            EXPECT_EQ(button.right, c.button.right) << c.name;
        }
    }
}

// The large sample opens at 1800, 1000, partly outside the 1920 by 1040 work area. Control 126 in
// it moves the sample so its right and bottom edges meet the work area's, while its width stays
// the same.
TEST_F(MessagePageTest, SampleComesBackIntoTheWorkArea) {
    DriverDevMode input = MessageCaller(DefaultDevMode(), 2);
    input.priv.msg_horizontal = 1800;
    input.priv.msg_vertical = 1000;
    DriverDevMode output{};
    RECT before{}, after{};
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        ShowPage(sheet, kMessageKind);
        // The position as typed, not yet cut back.
        SetWindowTextW(Ctl(sheet, 261), u"1800");
        SetWindowTextW(Ctl(sheet, 262), u"1000");
        user.WhenDialogOpens(kLargeSample, [&](HWND sample) {
            GetWindowRect(sample, &before);
            user.Click(GetDlgItem(sample, 126));
            GetWindowRect(sample, &after);
        }, IDOK);
        user.Click(Ctl(sheet, 265));
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(before.left, 1800);
    EXPECT_EQ(before.top, 1000);
    EXPECT_EQ(after.right, kWorkWidth);
    EXPECT_EQ(after.bottom, 1040);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

// Same pattern as the main page: a first sheet loads what the process keeps. The baseline then
// covers a sheet that switches to the small window and opens its sample.
TEST_F(MessagePageTest, SheetLeavesNoAllocationsOrHandles) {
    DriverDevMode output{};
    EXPECT_EQ(Run(MessageCaller(DefaultDevMode()), output, [](HWND sheet) { ShowPage(sheet, kMessageKind); }, IDCANCEL),
              IDCANCEL);
    const LeakBaseline leaks;
    EXPECT_EQ(Run(MessageCaller(DefaultDevMode()), output, [&](HWND sheet) {
        ShowPage(sheet, kMessageKind);
        user.WhenDialogOpens(kSmallSample, [](HWND) {}, IDOK);
        user.Click(Ctl(sheet, 266));
        user.Click(Ctl(sheet, 265));
    }, IDOK), IDOK);
    leaks.Expect();
    // Clicking 266 from mode 2 gives mode 3 at OK.
    EXPECT_EQ(output.priv.msg_mode, 3);
}

}  // namespace
}  // namespace ui_test
#endif
