// rt310veuninst.exe: the package's uninstaller. It serves the model its own file name names
// and opens its dialog only when started with exactly that model's command line.
#include <cstring>
#include <string>

#include "afx/afxwin.h"
#include "platform/text.h"
#include "removal.h"
#include "test_hook.h"
#include "uninst_dialog.h"

class CDLGinstApp : public CWinApp {
public:
    CDLGinstApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override {
        // The hook goes in before any window exists; ExitInstance removes it.
        uninstall_hook::Install();
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        CWinApp::InitInstance();

        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        // The program's own path picks its model row, so a renamed executable serves a different
        // model.
        const auto& row = uninstall::RowForProgram(path);
        SetRegistryKey(platform::ToUtf16(row.UninstallerTitle).c_str());
        const std::string tail = m_lpCmdLine ? platform::ToUtf8(m_lpCmdLine) : std::string();
        // Returning FALSE from InitInstance ends the program without a dialog when the command
        // line does not match the row.
        if (!uninstall::CommandLineAccepted(row, tail)) return FALSE;

        CDLGinstDlg dialog(row.DisplayName, row.InfName);
        std::strncpy(dialog.DisplayNameCopy, row.DisplayName, sizeof dialog.DisplayNameCopy - 1);
        std::strncpy(dialog.HardwareId, row.HardwareId, sizeof dialog.HardwareId - 1);
        std::strncpy(dialog.Environment, uninstall::SpoolerEnvironment().c_str(), sizeof dialog.Environment - 1);
        // The dialog is the main window only while it is modal; it is a local, so the pointer is
        // cleared before the dialog goes away.
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
        // FALSE here ends the program after the dialog closes instead of starting a message loop.
        return FALSE;
    }
    int ExitInstance() override {
        uninstall_hook::Remove();
        return CWinApp::ExitInstance();
    }
};

CDLGinstApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    return AfxWinMain(instance, previous, commandLine, show);
}
