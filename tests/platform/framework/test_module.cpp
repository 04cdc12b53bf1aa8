// A library on the framework: one application object, its entry through AfxDllMain, and
// functions the tests ask about it.
#include "afx/afxwin.h"

namespace {

int* g_exitCounter = nullptr;

class CTestLibraryApp : public CWinApp {
public:
    BOOL InitInstance() override {
        initialised = true;
        return TRUE;
    }
    int ExitInstance() override {
        if (g_exitCounter) ++*g_exitCounter;
        return CWinApp::ExitInstance();
    }
    bool initialised = false;
};

CTestLibraryApp theLibraryApp;

}  // namespace

WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) { return AfxDllMain(module, reason); }

WIN_EXPORT CWinApp* TestLibraryApp() { return &theLibraryApp; }
WIN_EXPORT BOOL TestLibraryInitialised() { return theLibraryApp.initialised; }
WIN_EXPORT void TestLibraryCountExits(int* counter) { g_exitCounter = counter; }
