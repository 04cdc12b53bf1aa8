// The application object: its registry of objects (one program's, one per library), the
// program's start and message loop, the library entry, the resource module and message boxes.
#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "framework_internal.h"

namespace {

// Guards the registry of application objects; AfxGetApp and AfxDllMain read the registry under it,
// and the constructor and destructor change it under it.
std::mutex g_appLock;
// Holds application objects in construction order, so the newest one sits at the back.
std::vector<CWinApp*>& Apps() {
    static std::vector<CWinApp*> apps;
    return apps;
}
// Null until AfxSetResourceHandle is called, and AfxGetResourceHandle then falls back to the
// instance handle.
HINSTANCE g_resourceHandle = nullptr;

// The file name of a path without folder and extension.
std::u16string Stem(const std::u16string& path) {
    // Either separator counts, and only the last dot is cut: "C:\tools\a.b.exe" gives "a.b", and a
    // name without a dot stays whole.
    size_t slash = path.find_last_of(u"\\/");
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// Names the application: the name given, else the module's title string, else its file name.
void NameApp(CWinApp& app, HINSTANCE module) {
    // A name set by the constructor or an earlier call wins over the resource title and the file
    // name.
    if (app.m_pszAppName) return;
    CString title;
    // LoadString answers FALSE for a missing or empty title, so an empty title also falls through
    // to the file name.
    if (title.LoadString(module, AFX_IDS_APP_TITLE)) {
        app.SetAppName(title.str());
        return;
    }
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A result of 0 (failure) or MAX_PATH (possibly cut short) uses no path at all, which gives an
    // empty name.
    app.SetAppName(Stem(std::u16string(path, n < MAX_PATH ? n : 0)));
}

}  // namespace

// ID_HELP reaches OnHelp even when no window maps it, because CWnd::OnCommand passes unhandled
// commands to the application's map.
BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCWSTR appName) {
    if (appName) SetAppName(appName);
    std::lock_guard guard(g_appLock);
    Apps().push_back(this);
}

CWinApp::~CWinApp() {
    std::lock_guard guard(g_appLock);
    auto& apps = Apps();
    apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
}

void CWinApp::SetAppName(const std::u16string& name) {
    appName_ = name;
    // m_pszAppName points into appName_, so it stays valid only until the next SetAppName or the
    // object's destruction.
    m_pszAppName = appName_.c_str();
}

void CWinApp::SetRegistryKey(LPCWSTR key) {
    registryKey_ = key ? key : u"";
    // A null key leaves m_pszRegistryKey null, not empty.
    m_pszRegistryKey = key ? registryKey_.c_str() : nullptr;
}

int CWinApp::Run() {
    MSG msg{};
    // GetMessageW gives 0 for WM_QUIT and -1 on error, and either one ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Keyboard navigation of modeless dialogs.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(root));
        // This applies only to windows whose top-level ancestor is bound to a CDialog object; a
        // message the dialog manager handled is neither translated nor dispatched.
        if (dialog && IsDialogMessageW(root, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The exit code is -1 when the loop ended on an error rather than on WM_QUIT.
    m_exitCode = msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : -1;
    return ExitInstance();
}

int CWinApp::ExitInstance() { return m_exitCode; }

CWinApp* AfxGetApp() {
    std::lock_guard guard(g_appLock);
    auto& apps = Apps();
    // The search starts from the newest object, so the last-constructed object not yet marked as a
    // library wins; an object is marked only when AfxDllMain attaches it.
    for (auto it = apps.rbegin(); it != apps.rend(); ++it)
        if (!(*it)->m_isLibrary) return *it;
    return nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app && app->m_hInstance ? app->m_hInstance : GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return g_resourceHandle ? g_resourceHandle : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE module) { g_resourceHandle = module; }

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance ? instance : GetModuleHandleW(nullptr);
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = show;
    NameApp(*app, app->m_hInstance);
    // m_pMainWnd is cleared before the window is destroyed, so that WM_NCDESTROY in AfxWndProc
    // does not post a quit message for it.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) {
            CWnd* main = app->m_pMainWnd;
            app->m_pMainWnd = nullptr;
            main->DestroyWindow();
        }
        return app->ExitInstance();
    }
    return app->Run();
}

BOOL AfxDllMain(HINSTANCE module, DWORD reason) {
    CWinApp* app = nullptr;
    {
        std::lock_guard guard(g_appLock);
        for (CWinApp* candidate : Apps()) {
            Dl_info info{};
            // dladdr finds the shared object that holds each application object, and its load base
            // is compared with the module handle; if several match, the last one in the registry
            // is used.
            if (dladdr(candidate, &info) && info.dli_fbase == reinterpret_cast<void*>(module)) app = candidate;
        }
    }
    if (!app) return TRUE;  // a library without an application object
    if (reason == DLL_PROCESS_ATTACH) {
        app->m_isLibrary = true;
        app->m_hInstance = module;
        NameApp(*app, module);
        // The result of InitInstance becomes the result of the attach.
        return app->InitInstance();
    }
    if (reason == DLL_PROCESS_DETACH) app->ExitInstance();
    return TRUE;
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    CWinApp* app = AfxGetApp();
    CWnd* main = AfxGetMainWnd();
    // The help id is not used; the owner is the main window, if there is one, and the caption is
    // the application name.
    return MessageBoxW(main ? main->m_hWnd : nullptr, text, app ? app->m_pszAppName : nullptr, type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
    CString text;
    // If the string is missing, an empty text is shown.
    text.LoadString(textId);
    return AfxMessageBox(text, type, helpId);
}
