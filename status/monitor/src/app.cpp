// RT310VEsm.exe: the status monitor program. Its command line is the quoted printer name.
// The exit code is 0 after a run that watched the printer, 1 when the printer could not be
// watched (no printer name, no status manager, or one already running for it).
#include "afx/afxwin.h"
#include "monitor_dialog.h"
#include "test_hook.h"

class CZARNSMApp : public CWinApp {
public:
    CZARNSMApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override {
        monitor_hook::Install();
        CWinApp::InitInstance();
        auto* frame = new CMainWindow;
        if (!frame->m_hWnd) {  // no frame to close: nothing would ever end the loop
            delete frame;
            return FALSE;
        }
        m_pMainWnd = frame;
        return TRUE;
    }
    int ExitInstance() override {
        monitor_hook::Remove();
        const int code = CWinApp::ExitInstance();
        return CZARNSMDlg::Opened() ? code : 1;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CZARNSMApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CZARNSMApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    return AfxWinMain(instance, previous, commandLine, show);
}
