// Dialogs from templates of two modules, message maps, timers and data exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework_fixture.h"
#include "platform/clock.h"
#include "platform/scripted_user.h"
#include "platform/user_hooks.h"

namespace framework_test {
namespace {

using platform::user::ScriptedUser;

constexpr UINT kClick = static_cast<UINT>(-2);  // a common control's click notification

// The program's dialog 5101 with the handlers a polling dialog has.
class CPollDlg : public CDialog {
public:
    // Template 5101 comes from the program's resources unless the resource handle or the template
    // module is changed.
    CPollDlg() : CDialog(5101) {}
    CWnd start, end, status;
    CWnd extra;
    CString statusText;
    int missingId = 0;       // a control the exchange asks for that the template lacks
    UINT timerMs = 0;        // a timer started at initialisation
    INT_PTR endOnTimer = 0;  // the result the first tick ends the dialog with
    // Handlers append their names here, and the tests compare the whole sequence.
    std::vector<std::string> calls;

    // DDX_Control binds a member window to the control with that id; DDX_Text moves statusText
    // into edit 6005 when the dialog starts and back out when UpdateData(TRUE) is called.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 6006, start);
        DDX_Control(dx, 6008, end);
        DDX_Control(dx, 6010, status);
        DDX_Text(dx, 6005, statusText);
        // An id the template lacks makes the exchange fail, which keeps the dialog open on OK.
        if (missingId) DDX_Control(dx, missingId, extra);
    }
    BOOL OnInitDialog() override {
        // The base runs first; once Create returns, the tests find the controls bound and the text
        // shown.
        CDialog::OnInitDialog();
        calls.push_back("init");
        if (timerMs) SetTimer(5000, timerMs);
        return TRUE;
    }
    void OnStart() { calls.push_back("start"); }
    void OnTimer(UINT_PTR id) override {
        calls.push_back("timer " + std::to_string(id));
        if (endOnTimer) {
            KillTimer(id);
            // The timer is killed first so that no second tick arrives while the dialog ends.
            EndDialog(static_cast<int>(endOnTimer));
        }
        CDialog::OnTimer(id);
    }
    void OnClose() override {
        calls.push_back("close");
        CDialog::OnClose();  // the dialog's default: Cancel
    }
    void OnOK() override {
        calls.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        calls.push_back("cancel");
        CDialog::OnCancel();
    }
    void OnDestroy() override {
        calls.push_back("destroy");
        CDialog::OnDestroy();
    }
    // This only records the last step of destruction; the base is not called.
    void PostNcDestroy() override { calls.push_back("gone"); }
    // The value stored in *result becomes the return of the WM_NOTIFY SendMessage, which is 5 in
    // the test.
    void OnClicked(NMHDR* header, LRESULT* result) {
        calls.push_back("notify " + std::to_string(header->idFrom));
        *result = 5;
    }
    LRESULT OnPower(WPARAM, LPARAM) {
        calls.push_back("power");
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

// Button 6006 is handled as a command, while 6010 is handled only as a notification with the
// kClick code; a power broadcast returns TRUE.
BEGIN_MESSAGE_MAP(CPollDlg, CDialog)
    ON_COMMAND(6006, &CPollDlg::OnStart)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_NOTIFY(kClick, 6010, &CPollDlg::OnClicked)
    ON_MESSAGE(WM_POWERBROADCAST, &CPollDlg::OnPower)
END_MESSAGE_MAP()

// A derived dialog: its own entry, the base's entries still reached.
class CDerivedDlg : public CPollDlg {
public:
    void OnEnd() { calls.push_back("end"); }
    DECLARE_MESSAGE_MAP()
};

// Only 6008 is added here; other ids fall through to CPollDlg's map.
BEGIN_MESSAGE_MAP(CDerivedDlg, CPollDlg)
    ON_COMMAND(6008, &CDerivedDlg::OnEnd)
END_MESSAGE_MAP()

std::u16string Caption(HWND hwnd) {
    // The buffer is zeroed, so a failed read gives an empty caption.
    WCHAR text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    return text;
}

// ---- Which module a template comes from ----

struct LookupCase {
    const char* name;
    bool resourcesInLibrary;  // AfxSetResourceHandle(library) before the dialog
    bool templateInProgram;   // SetTemplateModule(program)
    UINT id;
    const char16_t* caption;  // null: the dialog cannot be made
};

// From the rows: the program holds 5101 and 5103, the library holds 5101 and 5102, and a lookup
// searches one module only, with no fallback to the other.
const LookupCase kLookups[] = {
    {"ProgramsOwn5101", false, false, 5101, u"Program 5101"},
    {"Library5101AfterTheResourceHandleMoved", true, false, 5101, u"Library 5101"},
    {"ProgramOnlyTemplateFromTheProgram", false, false, 5103, u"Program only"},
    {"LibraryOnlyTemplateIsNotFoundInTheProgram", false, false, 5102, nullptr},
    {"ProgramOnlyTemplateIsNotFoundInTheLibrary", true, false, 5103, nullptr},
    {"TemplateModuleOverridesTheResourceHandle", true, true, 5101, u"Program 5101"},
};

// FrameworkTest supplies the program and library module handles.
class TemplateLookup : public FrameworkTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(TemplateLookup, ModelessDialogComesFromOneModuleOnly) {
    const LookupCase& c = GetParam();
    if (c.resourcesInLibrary) AfxSetResourceHandle(library);
    CDialog dialog;
    if (c.templateInProgram) dialog.SetTemplateModule(program);
    BOOL made = dialog.Create(c.id);
    // When no template is found, Create fails and leaves no window.
    if (!c.caption) {
        EXPECT_FALSE(made);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        return;
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(Caption(dialog.m_hWnd), c.caption);
    EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_hWnd), &dialog);
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_P(TemplateLookup, ModalDialogComesFromOneModuleOnly) {
    const LookupCase& c = GetParam();
    if (c.resourcesInLibrary) AfxSetResourceHandle(library);
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    std::u16string seen;
    // The handler is set only when the dialog should open; it records the caption and ends the
    // dialog with IDCANCEL.
    if (c.caption) user.WhenDialogOpens(static_cast<WORD>(c.id), [&](HWND d) { seen = Caption(d); }, IDCANCEL);
    CDialog dialog(c.id);
    if (c.templateInProgram) dialog.SetTemplateModule(program);
    INT_PTR result = dialog.DoModal();
    if (!c.caption) {
        // A missing template makes DoModal return -1.
        EXPECT_EQ(result, -1);
        return;
    }
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(seen, c.caption);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Framework, TemplateLookup, testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Message maps, data exchange and the life of a modeless dialog ----

using FrameworkDialog = FrameworkTest;

TEST_F(FrameworkDialog, ModelessDialogRoutesItsMessagesThroughItsMap) {
    platform::VirtualClockScope clock;
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    // The live window count is recorded so that the end of the test can check every window was
    // destroyed.
    const size_t windows = platform::user::testing::LiveWindows();
    CPollDlg dialog;
    dialog.statusText = u"256";
    dialog.timerMs = 500;
    ASSERT_TRUE(dialog.Create(5101));
    HWND hwnd = dialog.m_hWnd;
    EXPECT_FALSE(IsWindowVisible(hwnd));  // not shown until asked
    dialog.ShowWindow(SW_SHOW);
    // Data exchange at initialisation: the controls bound, the text shown.
    EXPECT_EQ(dialog.start.m_hWnd, GetDlgItem(hwnd, 6006));
    EXPECT_EQ(dialog.end.m_hWnd, GetDlgItem(hwnd, 6008));
    EXPECT_EQ(dialog.status.m_hWnd, GetDlgItem(hwnd, 6010));
    CString shown;
    CWnd::FromHandlePermanent(GetDlgItem(hwnd, 6006))->GetWindowText(shown);
    EXPECT_EQ(shown, u"&Start Polling");
    WCHAR edit[16] = {};
    GetDlgItemTextW(hwnd, 6005, edit, 16);
    EXPECT_EQ(std::u16string(edit), u"256");

    dialog.start.EnableWindow(FALSE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 6006)));
    dialog.start.EnableWindow(TRUE);
    // The click is queued, and Pump delivers it to OnStart.
    user.Click(GetDlgItem(hwnd, 6006));
    user.Pump();

    NMHDR header{GetDlgItem(hwnd, 6010), 6010, kClick};
    // The notification reaches OnClicked, whose result value of 5 comes back here.
    EXPECT_EQ(SendMessageW(hwnd, WM_NOTIFY, 6010, reinterpret_cast<LPARAM>(&header)), 5);
    NMHDR other{GetDlgItem(hwnd, 6008), 6008, kClick};
    SendMessageW(hwnd, WM_NOTIFY, 6008, reinterpret_cast<LPARAM>(&other));  // no entry: nothing called
    EXPECT_EQ(dialog.SendMessage(WM_POWERBROADCAST), TRUE);

    // Sleep moves the virtual clock by exactly one timer period, so the pump delivers one tick.
    Sleep(500);
    user.Pump();
    EXPECT_EQ(clock.Now(), 500u);

    user.Retype(GetDlgItem(hwnd, 6005), u"272");
    user.Pump();
    // UpdateData(TRUE) pulls the retyped edit text into statusText.
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.statusText, u"272");

    // WM_CLOSE goes to OnClose, whose base cancels, which then reaches OnCancel.
    dialog.PostMessage(WM_CLOSE);
    user.Pump();
    EXPECT_FALSE(IsWindowVisible(hwnd));  // a modeless dialog's end only hides it
    EXPECT_TRUE(IsWindow(hwnd));

    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    // Back to the count recorded at the start, so no window leaked.
    EXPECT_EQ(platform::user::testing::LiveWindows(), windows);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "start", "notify 6010", "power", "timer 5000", "close",
                                                      "cancel", "destroy", "gone"}));
}

TEST_F(FrameworkDialog, DerivedMapAddsEntriesAndKeepsTheBaseOnes) {
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    CDerivedDlg dialog;
    ASSERT_TRUE(dialog.Create(5101));
    dialog.ShowWindow(SW_SHOW);
    user.Click(GetDlgItem(dialog.m_hWnd, 6008));
    user.Click(GetDlgItem(dialog.m_hWnd, 6006));
    user.Click(GetDlgItem(dialog.m_hWnd, 6010));  // no entry anywhere
    user.Pump();
    dialog.DestroyWindow();
    // Clicking 6010 calls nothing, because the maps handle it only as a notification.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "end", "start", "destroy", "gone"}));
}

TEST_F(FrameworkDialog, ModalOkSavesTheDataAndEndsWithIdOk) {
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    CPollDlg dialog;
    // The script retypes the edit and then ends with IDOK; OnOK's exchange saves the new text.
    user.WhenDialogOpens(5101, [&](HWND d) {
        user.Retype(GetDlgItem(d, 6005), u"Ready");
        user.Pump();
    }, IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.statusText, u"Ready");
    // On the OK path there is no cancel, and the object outlives the window, so it can run again.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "ok", "destroy", "gone"}));
    // The same object runs again, its controls bound to the new dialog's.
    user.WhenDialogOpens(5101, [&](HWND d) { EXPECT_EQ(dialog.start.m_hWnd, GetDlgItem(d, 6006)); }, IDCANCEL);
    // A second DoModal on the same object must bind the controls of the new window.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(FrameworkDialog, FailedExchangeKeepsTheDialogOpen) {
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    CPollDlg dialog;
    // The missing id makes the exchange fail on OK, so the dialog stays open and the script then
    // closes it with IDCANCEL.
    dialog.missingId = 6999;
    bool stillOpen = false;
    user.WhenDialogOpens(5101, [&](HWND d) {
        user.Click(GetDlgItem(d, IDOK));
        user.Pump();
        stillOpen = IsWindowVisible(d) && IsWindow(d);
    }, IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The dialog was still visible and alive after the OK click.
    EXPECT_TRUE(stillOpen);
}

TEST_F(FrameworkDialog, ModalTimerRunsOnTheVirtualClockInsideTheModalLoop) {
    platform::VirtualClockScope clock;  // no scripted user: the modal loop waits for its timer
    CPollDlg dialog;
    dialog.timerMs = 5000;
    dialog.endOnTimer = IDRETRY;
    // DoModal returns the value the first tick passed to EndDialog.
    EXPECT_EQ(dialog.DoModal(), IDRETRY);
    // The modal loop moved the virtual clock exactly one timer period, to 5000.
    EXPECT_EQ(clock.Now(), 5000u);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "timer 5000", "destroy", "gone"}));
}

}  // namespace
}  // namespace framework_test
