// The application object, its message loop, the frame window and timers on the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "afx/afxwin.h"
#include "platform/clock.h"
#include "platform/scripted_user.h"

namespace {

// A frame that counts its timer ticks and closes itself after a given number.
class CTickFrame : public CFrameWnd {
public:
    int ticks = 0;
    int closeAfter = 3;
    std::vector<uint64_t> tickTimes;
    // Each tick records the virtual time; on tick number closeAfter the timer stops and WM_CLOSE
    // is queued for the message loop.
    void OnTimer(UINT_PTR id) override {
        tickTimes.push_back(platform::CurrentClock().TickMs());
        if (++ticks == closeAfter) {
            KillTimer(id);
            PostMessage(WM_CLOSE);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTickFrame, CFrameWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    // succeed false makes InitInstance fail before any frame is made, and timerMs 0 starts no
    // timer.
    explicit CTestApp(bool succeed = true, UINT timerMs = 0) : succeed_(succeed), timerMs_(timerMs) {}
    BOOL InitInstance() override {
        // The line is recorded before the success check, so both paths record it; "(null)" marks a
        // missing line.
        commandLine = m_lpCmdLine ? m_lpCmdLine : u"(null)";
        if (!succeed_) return FALSE;
        frame = new CTickFrame;
        if (!frame->LoadFrame(5128)) return FALSE;
        m_pMainWnd = frame;
        if (timerMs_) frame->SetTimer(7, timerMs_);
        return TRUE;
    }
    int ExitInstance() override {
        exited = true;
        // Adding 100 marks the override's return, which becomes AfxWinMain's result.
        return CWinApp::ExitInstance() + 100;
    }
    // The application owns the frame object; frame stays null when InitInstance fails early, and
    // deleting null does nothing.
    ~CTestApp() override { delete frame; }

    std::u16string commandLine;
    CTickFrame* frame = nullptr;
    bool exited = false;

private:
    bool succeed_;
    UINT timerMs_;
};

TEST(FrameworkApp, RunsUntilTheMainFrameClosesAndAnswersExitInstance) {
    // Timers fire on virtual time, so the 500 ms timer ticks at exactly 500, 1000 and 1500.
    platform::VirtualClockScope clock;
    CTestApp app(true, 500);
    WCHAR line[] = u"\"RT-310 Series\"  tail";
    int result = AfxWinMain(GetModuleHandleW(nullptr), nullptr, line, SW_SHOWNORMAL);
    EXPECT_EQ(result, 100);  // WM_QUIT 0 from the destroyed main window, plus the override's 100
    EXPECT_TRUE(app.exited);
    EXPECT_EQ(app.commandLine, u"\"RT-310 Series\"  tail");  // the raw tail, as given
    ASSERT_NE(app.frame, nullptr);
    EXPECT_EQ(app.frame->ticks, 3);
    EXPECT_EQ(app.frame->tickTimes, (std::vector<uint64_t>{500, 1000, 1500}));
    EXPECT_EQ(app.frame->m_hWnd, nullptr);  // destroyed and unbound
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(FrameworkApp, FailedInitInstanceSkipsTheLoop) {
    platform::VirtualClockScope clock;
    CTestApp app(false);
    // The quit message is queued first so that any loop that ran would be seen.
    PostQuitMessage(55);  // would end a loop at once with 55 if one ran
    int result = AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
    // ExitInstance still runs without a loop, and 100 means the base returned 0.
    EXPECT_EQ(result, 100);
    EXPECT_TRUE(app.exited);
    EXPECT_EQ(app.commandLine, u"(null)");
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // still queued: nobody ran a loop
}

TEST(FrameworkApp, NamesItselfAfterTheProgramFileWithoutATitleString) {
    CTestApp app(false);
    AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, 0);
    ASSERT_NE(app.m_pszAppName, nullptr);
    // With no title string, the name comes from the program file, here the test executable.
    EXPECT_EQ(std::u16string(app.m_pszAppName), u"platform_framework_tests");
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));

    CTestApp named(false);
    named.SetAppName(u"Given");
    AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, 0);
    EXPECT_EQ(std::u16string(named.m_pszAppName), u"Given");
    EXPECT_EQ(AfxGetApp(), &named);  // the last constructed program application
}

TEST(FrameworkApp, FrameIsLoadedFromItsResourceIdAndNeverShown) {
    // The failing app still runs AfxWinMain, so the application and instance handle are in place
    // before a frame is loaded on its own.
    CTestApp app(false);
    AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, 0);
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(5128));
    EXPECT_FALSE(IsWindowVisible(frame.m_hWnd));
    CString title;
    frame.GetWindowText(title);
    // The title comes from the frame's resource.
    EXPECT_EQ(title, u"Framework Test Frame");
    EXPECT_EQ(CWnd::FromHandlePermanent(frame.m_hWnd), &frame);
    HWND hwnd = frame.m_hWnd;
    frame.SendMessage(WM_CLOSE);  // the frame's close destroys it
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(frame.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // not the main window: no quit
}

TEST(FrameworkApp, MessageBoxIsCaptionedWithTheApplicationName) {
    CTestApp app(false);
    app.SetAppName(u"RT310VEsm");
    // Any message box or dialog the script does not expect is reported as a test failure.
    platform::user::ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    user.AnswerNextMessageBox(IDYES);
    EXPECT_EQ(AfxMessageBox(u"Job is not exist.\nQuit Status Monitor?", MB_YESNO), IDYES);
    user.AnswerNextMessageBox(IDNO);
    // The text is loaded from a string resource by its id.
    EXPECT_EQ(AfxMessageBox(7000u, MB_YESNO), IDNO);  // the text by number
    ASSERT_EQ(user.MessageBoxes().size(), 2u);
    // Each recorded box is a pair of caption and text, and the caption is the application name.
    EXPECT_EQ(user.MessageBoxes()[0].first, u"RT310VEsm");
    EXPECT_EQ(user.MessageBoxes()[0].second, u"Job is not exist.\nQuit Status Monitor?");
    EXPECT_EQ(user.MessageBoxes()[1].second, u"Value %d of %s");
}

}  // namespace
