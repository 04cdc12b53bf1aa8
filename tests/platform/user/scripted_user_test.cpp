// The scripted user drives a dialog built from a compiled template: typing through a
// subclass, clicking, choosing, scrolling, answering a message box; the painted dialog
// shows its controls; unanswered modal windows fail instead of hanging; nothing is left.
#include <gtest/gtest.h>

#include "message_log.h"
#include "platform/gdi_hooks.h"
#include "platform/scripted_user.h"
#include "platform/user_hooks.h"

using platform::user::ScriptedUser;
using platform::user::WindowSnapshot;
using user_test::MessageLog;
using Sequence = std::vector<std::string>;

namespace {

// Filled in by SampleProc while the dialog runs and read only after DialogBoxParamW returns, so
// each field holds the state the controls had when OK was handled; choice starts at -1 so an
// unread combo is distinguishable from a real index.
struct Outcome {
    std::u16string name;
    UINT checked = 0;
    LRESULT choice = -1;
    INT boxAnswer = 0;
    int scrolls = 0;
    bool painted = false;
    std::vector<std::string> notifications;
};
// The dialog procedure has no other way to hand results back to the test, so this is global and
// has to be reset before each run.
Outcome g_outcome;
// Holds the edit control's procedure from before subclassing; it is set in WM_INITDIALOG, and
// DigitsOnly forwards every message it does not swallow to it.
WNDPROC g_editProc;

// Drops any WM_CHAR that is not a digit or backspace and beeps instead, forwarding everything
// else. Typing "12a3" therefore leaves "123" in the edit and one beep, which is what the test
// checks.
LRESULT CALLBACK DigitsOnly(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR && wParam != VK_BACK && (wParam < '0' || wParam > '9')) {
        MessageBeep(0xFFFFFFFF);
        return 0;
    }
    return CallWindowProcW(g_editProc, hwnd, message, wParam, lParam);
}

// Handles the controls of template 100 by id: 101 edit, 102 check box, 103 combo, 104 scroll bar,
// 105 owner-drawn. It answers TRUE for the messages it handles and FALSE otherwise, so the dialog
// manager does the default work.
INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            HWND combo = GetDlgItem(dialog, 103);
            for (const char16_t* item : {u"Small", u"Medium", u"Large"})
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            // Starting at index 0 means a later Choose of index 2 is a real change and sends
            // CBN_SELCHANGE.
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
            // Range 1 to 50, so the increment in WM_VSCROLL stays clamped inside it.
            SetScrollRange(GetDlgItem(dialog, 104), SB_CTL, 1, 50, FALSE);
            HWND edit = GetDlgItem(dialog, 101);
            // The previous procedure must be stored before any keystroke reaches the edit, or
            // DigitsOnly would forward to a null procedure.
            g_editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DigitsOnly)));
            return TRUE;
        }
        case WM_COMMAND: {
            // Every command is recorded as "id:code", for example "102:0" for a check box click or
            // "103:1" for a selection change; the test counts these strings afterwards.
            g_outcome.notifications.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)));
            // The check box click opens a yes/no box inside the click itself, so the answer has to
            // be queued before the click happens.
            if (LOWORD(wParam) == 102 && HIWORD(wParam) == BN_CLICKED)
                g_outcome.boxAnswer = MessageBoxW(dialog, u"Really?", u"Sample", MB_YESNO | MB_ICONQUESTION);
            // The controls are read before EndDialog, because after the dialog ends they are gone.
            if (LOWORD(wParam) == IDOK) {
                WCHAR text[32];
                // Text longer than 31 characters is cut to fit the 32-character buffer.
                GetDlgItemTextW(dialog, 101, text, 32);
                g_outcome.name = text;
                g_outcome.checked = IsDlgButtonChecked(dialog, 102);
                g_outcome.choice = SendDlgItemMessageW(dialog, 103, CB_GETCURSEL, 0, 0);
                EndDialog(dialog, IDOK);
            }
            // This path ends the dialog in the nested-dialog test, which answers with IDCANCEL.
            if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        case WM_VSCROLL:
            ++g_outcome.scrolls;
            // Whatever the scroll code is, each WM_VSCROLL moves the bar, whose handle comes in
            // lParam, one step down. At 50, SetScrollPos keeps it at 50.
            SetScrollPos(reinterpret_cast<HWND>(lParam), SB_CTL, GetScrollPos(reinterpret_cast<HWND>(lParam), SB_CTL) + 1,
                         TRUE);
            return TRUE;
        case WM_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // The brush is deleted right after use so that the GDI object count at the end matches
            // the count at the start.
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dis->hDC, &dis->rcItem, red);
            DeleteObject(red);
            g_outcome.painted = true;
            return TRUE;
        }
        default: return FALSE;
    }
}

// Turns a control's screen rectangle into coordinates relative to the dialog's client origin, the
// frame in which the test reads snapshot pixels. Example: client origin at screen (200,150),
// control at (210,170)-(260,190), result (10,20)-(60,40).
RECT InDialog(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    OffsetRect(&r, -origin.x, -origin.y);
    return r;
}

TEST(ScriptedUser, DrivesACompiledDialogAndItsPaintedSurfaceShowsTheControls) {
    // The brush is fetched before the baseline counts are taken so that it is never counted as a
    // leak.
    GetSysColorBrush(COLOR_BTNFACE);  // the system's brushes live as long as the process
    // Windows and GDI objects are counted before the dialog so that the test can require exactly
    // the same counts after it.
    size_t windows = platform::user::testing::LiveWindows();
    auto objects = platform::gdi::CountLiveObjects();
    g_outcome = Outcome{};
    {
        // Every failure the scripted user reports becomes a test failure.
        ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
        // The beep baseline is taken before typing, so only the rejected 'a' adds to it.
        unsigned beeps = platform::user::testing::Beeps();
        user.AnswerNextMessageBox(IDNO);
        // Runs inside the modal loop when template 100 opens; the steps take effect in order. With
        // no answer given, the test expects the dialog to come back with IDOK.
        user.WhenDialogOpens(100, [&](HWND dialog) {
            user.Type(GetDlgItem(dialog, 101), u"12a3");
            user.Click(GetDlgItem(dialog, 102));
            user.Choose(GetDlgItem(dialog, 103), 2);
            user.Scroll(GetDlgItem(dialog, 104), SB_LINEDOWN);
            // One beep: only the 'a' of "12a3" was rejected.
            EXPECT_EQ(platform::user::testing::Beeps() - beeps, 1u);

            // The snapshot comes after every step, so the typed text, the check mark and the
            // owner-drawn fill are all painted.
            WindowSnapshot picture(dialog);
            ASSERT_TRUE(picture.Valid());
            EXPECT_TRUE(g_outcome.painted);
            // The owner-drawn control is the dialog procedure's red.
            RECT drawn = InDialog(dialog, 105);
            // Every pixel of control 105 is red: the red count equals the area, width times
            // height.
            EXPECT_EQ(picture.Count(drawn, RGB(255, 0, 0)), (drawn.right - drawn.left) * (drawn.bottom - drawn.top));
            // The dialog's face is the button face colour; the edit is white inside.
            EXPECT_EQ(picture.Pixel(2, 2), GetSysColor(COLOR_BTNFACE));
            RECT edit = InDialog(dialog, 101);
            // Three pixels in from the right and top puts the sample inside the edit's border.
            EXPECT_EQ(picture.Pixel(edit.right - 3, edit.top + 3), RGB(255, 255, 255));
            // The typed digits and the label's text put dark pixels on the surface.
            EXPECT_GT(picture.Count(edit, RGB(0, 0, 0)), 10);
            // The label is taken to be the strip from the dialog's left edge to the edit, on the
            // edit's rows.
            RECT label{0, edit.top, edit.left, edit.bottom};
            EXPECT_GT(picture.Count(label, RGB(0, 0, 0)), 5);
            // The default button has a dark double frame; the checked box a dark mark.
            RECT ok = InDialog(dialog, IDOK);
            // The corner pixel and the one diagonally inside it are both black, which shows a
            // frame two pixels thick.
            EXPECT_EQ(picture.Pixel(ok.left, ok.top), RGB(0, 0, 0));
            EXPECT_EQ(picture.Pixel(ok.left + 1, ok.top + 1), RGB(0, 0, 0));
            RECT check = InDialog(dialog, 102);
            // Columns 4 to 9 of the check box, full height, where the mark is drawn.
            RECT mark{check.left + 4, check.top, check.left + 9, check.bottom};
            EXPECT_GT(picture.Count(mark, RGB(0, 0, 0)), 10);
        });
        EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, SampleProc, 0), IDOK);
        EXPECT_TRUE(user.Failures().empty());
        // Exactly one box was shown; .second is its text.
        ASSERT_EQ(user.MessageBoxes().size(), 1u);
        EXPECT_EQ(user.MessageBoxes()[0].second, u"Really?");
    }
    // Read after the ScriptedUser scope has ended, by which time the dialog procedure has stored
    // its results.
    EXPECT_EQ(g_outcome.name, u"123");
    EXPECT_EQ(g_outcome.checked, 1u);
    EXPECT_EQ(g_outcome.choice, 2);
    EXPECT_EQ(g_outcome.boxAnswer, IDNO);
    EXPECT_EQ(g_outcome.scrolls, 1);
    // The combo's choice sent CBN_SELCHANGE (1) once; the check box BN_CLICKED (0).
    EXPECT_EQ(std::count(g_outcome.notifications.begin(), g_outcome.notifications.end(), "103:1"), 1);
    EXPECT_EQ(std::count(g_outcome.notifications.begin(), g_outcome.notifications.end(), "102:0"), 1);
    // Nothing the dialog created is still alive.
    EXPECT_EQ(platform::user::testing::LiveWindows(), windows);
    auto after = platform::gdi::CountLiveObjects();
    EXPECT_EQ(after.dcs, objects.dcs);
    EXPECT_EQ(after.objects, objects.objects);
    EXPECT_EQ(after.surfaces, objects.surfaces);
}

// Ends the dialog with the command's id as its result, and reports TRUE only for init and
// commands.
INT_PTR CALLBACK Plain(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) EndDialog(dialog, LOWORD(wParam));
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

// With no step registered, the dialog returns -1 and the box returns 0 instead of blocking, and
// each case reports one failure in the order it happened.
TEST(ScriptedUser, AModalWindowNoStepAnswersFailsInsteadOfHanging) {
    std::vector<std::string> failures;
    {
        ScriptedUser user([&](const std::string& m) { failures.push_back(m); });
        EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, Plain, 0), -1);
        EXPECT_EQ(MessageBoxW(nullptr, u"Unexpected", u"Box", MB_OK), 0);
    }
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "a modal dialog of template 200 opened that no step answers");
    EXPECT_EQ(failures[1], "a message box opened that no step answers: Unexpected");
}

TEST(ScriptedUser, NestedModalDialogsAreAnsweredInTurn) {
    // The dialog callback is a lambda with no capture, so the scripted user and the inner result
    // are reached through static locals.
    static ScriptedUser* user;
    std::vector<std::string> failures;
    ScriptedUser scripted([&](const std::string& m) { failures.push_back(m); });
    user = &scripted;
    static INT_PTR inner;
    scripted.WhenDialogOpens(100, [](HWND dialog) {
        // The answer for template 200 is registered from inside the outer dialog, before the inner
        // one opens; it has no steps and ends with IDCANCEL.
        user->WhenDialogOpens(200, nullptr, IDCANCEL);
        // This blocks inside the outer dialog's callback until the inner dialog, owned by the
        // outer one, is answered; only then does the outer dialog get its own IDCANCEL.
        inner = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(200), dialog, Plain, 0);
    }, IDCANCEL);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, SampleProc, 0), IDCANCEL);
    EXPECT_EQ(inner, IDCANCEL);
    EXPECT_TRUE(failures.empty());
}

TEST(ScriptedUser, AnUnusedAnswerIsReported) {
    std::vector<std::string> failures;
    {
        ScriptedUser user([&](const std::string& m) { failures.push_back(m); });
        user.AnswerNextMessageBox(IDYES);
    }
    ASSERT_EQ(failures.size(), 1u);
    // An answer queued but never used is reported when the scripted user is destroyed; the text
    // includes the answer's value, 6 for IDYES.
    EXPECT_NE(failures[0].find("message box 6"), std::string::npos);
}

// A group box on top of the controls it frames shows its frame and label only.
TEST(ScriptedUser, APictureShowsTheControlsInsideAGroupBox) {
    // A 120 by 80 popup parent. The edit at (20,30), 60 by 20, lies entirely inside the group box
    // at (5,5), 110 by 70.
    HWND parent = CreateWindowExW(0, WC_STATICW, u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 30, 60, 20, parent,
                                reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND group = CreateWindowExW(0, WC_BUTTONW, u"Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 5, 110, 70, parent,
                                 reinterpret_cast<HMENU>(2), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(group, nullptr);
    // Putting the group box on top of the z-order is the case under test: the edit beneath it
    // still has to show.
    ASSERT_TRUE(SetWindowPos(group, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    // Each window is painted before the snapshot so that the picture holds the finished drawing.
    UpdateWindow(parent);
    UpdateWindow(edit);
    UpdateWindow(group);
    {
        WindowSnapshot picture(parent);
        ASSERT_TRUE(picture.Valid());
        // (50,40) falls inside the edit, whose area runs from x 20 to 80 and y 30 to 50.
        EXPECT_EQ(picture.Pixel(50, 40), RGB(255, 255, 255)) << "the edit's inside, under the group box";
        // x = 5 is the group box's left edge, and y = 40 is partway down it.
        EXPECT_EQ(picture.Pixel(5, 40), GetSysColor(COLOR_BTNSHADOW)) << "the group box's left edge";
    }
    DestroyWindow(parent);
}

}  // namespace
