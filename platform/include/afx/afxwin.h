// The application framework of the status programs and the uninstaller: an application
// object with its message loop, windows bound to C++ objects with message maps, a frame
// window loaded from a resource id, dialogs (modal and modeless) from templates with data
// exchange, a string class and a message box helper. Our own small design with the
// familiar shapes; only what those programs use.
//
// A program:
//
//     class CMyApp : public CWinApp {
//     public:
//         BOOL InitInstance() override;          // create m_pMainWnd, or return FALSE
//     };
//     CMyApp theApp;                             // the one application object
//     int WINAPI wWinMain(HINSTANCE i, HINSTANCE p, LPWSTR cmd, int show) {
//         return AfxWinMain(i, p, cmd, show);
//     }
//
// A library (the DLL flavour: one application object per library):
//
//     CMyLibApp theLibApp;
//     WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
//         return AfxDllMain(module, reason);
//     }
//
// Message maps:
//
//     class CMyDlg : public CDialog {
//         ...
//         void OnStart();
//         void OnTimer(UINT_PTR id) override;
//         DECLARE_MESSAGE_MAP()
//     };
//     BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//         ON_COMMAND(6006, &CMyDlg::OnStart)
//         ON_WM_TIMER()
//     END_MESSAGE_MAP()
//
// Resources: strings, dialogs and the frame's title come from the framework's resource
// module (AfxGetResourceHandle), which starts as the program's own module and is changed
// with AfxSetResourceHandle. A dialog is looked up in that one module only (or in the module
// given to Create/DoModal's caller through SetTemplateModule): never in another.
#pragma once

#include "afx/afxstr.h"
#include "windows.h"

class CWnd;
class CWinApp;
class CDataExchange;

// ---- Message maps ----

class CCmdTarget;

// The handler of a map entry, by signature (the entry's AfxSig says which member is set).
union AfxHandler {
    void (CCmdTarget::*command)();
    void (CCmdTarget::*timer)(UINT_PTR);
    void (CCmdTarget::*notify)(NMHDR*, LRESULT*);
    LRESULT (CCmdTarget::*any)(WPARAM, LPARAM);
};

// How a map entry's member function is called.
enum class AfxSig {
    End,
    Command,   // void ()                        WM_COMMAND of an id (any notification code 0/1)
    Timer,     // void (UINT_PTR id)             WM_TIMER
    Void,      // void ()                        WM_CLOSE, WM_DESTROY
    Notify,    // void (NMHDR*, LRESULT*)        WM_NOTIFY of a code and control id
    Message,   // LRESULT (WPARAM, LPARAM)       any message
};

struct AFX_MSGMAP_ENTRY {
    UINT message;
    UINT code;  // WM_NOTIFY: the notification code
    UINT id;    // WM_COMMAND / WM_NOTIFY: the control id
    AfxSig sig;
    AfxHandler pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*base)();
    const AFX_MSGMAP_ENTRY* entries;
};

#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
    static const AFX_MSGMAP* GetThisMessageMap();  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }  \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                   \
        using ThisClass [[maybe_unused]] = theClass;                                    \
        using TheBaseClass = baseClass;                                                 \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                          \
        {0, 0, 0, AfxSig::End, {}}};                                          \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                               \
    }

// A handler of the class (or a base) as a member of the map's root: first as the class's own
// member of that signature (checking the signature), then converted to the root's.
#define AFX_ENTRY_PFN(member, result, params, fn) \
    AfxHandler{.member = static_cast<result (CCmdTarget::*) params>(static_cast<result (ThisClass::*) params>(fn))}
#define ON_COMMAND(id, memberFn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), AfxSig::Command, AFX_ENTRY_PFN(command, void, (), memberFn)},
#define ON_NOTIFY(code, id, memberFn)                                           \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), AfxSig::Notify, \
     AFX_ENTRY_PFN(notify, void, (NMHDR*, LRESULT*), memberFn)},
#define ON_MESSAGE(msg, memberFn)                      \
    {static_cast<UINT>(msg), 0, 0, AfxSig::Message, \
     AFX_ENTRY_PFN(any, LRESULT, (WPARAM, LPARAM), memberFn)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, AfxSig::Timer, AFX_ENTRY_PFN(timer, void, (UINT_PTR), &ThisClass::OnTimer)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, AfxSig::Void, AFX_ENTRY_PFN(command, void, (), &ThisClass::OnClose)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, AfxSig::Void, AFX_ENTRY_PFN(command, void, (), &ThisClass::OnDestroy)},

// The framework's help command (routed to the application's OnHelp).
#define ID_HELP 0xE146
// The string that names the application, when a program carries one.
#define AFX_IDS_APP_TITLE 0xE000
// The frame's title gets the document name added (kept for the style word; no documents here).
#define FWS_ADDTOTITLE 0x00008000u

// Anything that has a message map.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Finds the handler of a message in this object's map chain and calls it; TRUE (with
    // its result) when one was found.
    BOOL DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---- Windows ----

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT

    // The object bound to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // Binds an existing window (a control of a dialog, say) to this object; no subclassing.
    BOOL Attach(HWND hwnd);
    HWND Detach();

    BOOL DestroyWindow();
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    // Exchanges data between the controls and the members (DoDataExchange); FALSE when a
    // value failed to validate.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Handlers that message maps name; each defaults to the window's default processing.
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    virtual void OnDestroy();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange* dx) {}
    // Called after the window is gone (WM_NCDESTROY); the object is then unbound.
    virtual void PostNcDestroy() {}

    // The window procedure's body: the map, then Default.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The procedure of windows the framework creates or binds.
    static LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Binds the window to this object and routes its messages through AfxWndProc.
    void SubclassWindow(HWND hwnd);
    WNDPROC m_pfnSuper = nullptr;
    bool m_bOwned = false;  // the window goes with the object (created or subclassed by it)

    DECLARE_MESSAGE_MAP()
};

// The frame window: an overlapped window made from a resource id (its title string and
// icon), not shown until asked. Closing the application's main frame ends the message loop.
class CFrameWnd : public CWnd {
public:
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr);
    void OnClose() override;

    DECLARE_MESSAGE_MAP()
};

// ---- Dialogs and data exchange ----

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    BOOL m_bFailed = FALSE;
    // The control's window; marks the exchange failed when the dialog lacks it.
    HWND PrepareCtrl(int id);
};

// Binds `control` to the dialog's control `id` (once; again after the dialog was recreated).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Text of an edit (or any control) to and from a string.
void DDX_Text(CDataExchange* dx, int id, CString& value);

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDHelp(templateId), m_pParentWnd(parent) {}

    // The module the template comes from; null (the default) means the framework's
    // resource module at the time of creation.
    void SetTemplateModule(HINSTANCE module) { m_hTemplateModule = module; }

    // Modal: runs the dialog and answers its EndDialog result (-1 when it cannot be made).
    virtual INT_PTR DoModal();
    // Modeless: creates the dialog; FALSE when the template is missing or malformed.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // For the framework: binds the dialog window being made from the template.
    void BindTemplateWindow(HWND hwnd);

    UINT m_nIDHelp = 0;  // the template id
    CWnd* m_pParentWnd = nullptr;

protected:
    HINSTANCE TemplateModule() const;
    HWND ParentWindow() const;
    HINSTANCE m_hTemplateModule = nullptr;
    bool m_bModal = false;

    DECLARE_MESSAGE_MAP()
};

// ---- The application ----

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    // The message loop: runs until WM_QUIT; then ExitInstance's result.
    virtual int Run();
    virtual int ExitInstance();
    void SetRegistryKey(LPCWSTR key);
    void OnHelp() {}

    LPCWSTR m_pszAppName = nullptr;      // given, else string AFX_IDS_APP_TITLE, else the file name
    LPCWSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;     // the module the application object belongs to
    LPWSTR m_lpCmdLine = nullptr;        // the command line after the program name, as given
    int m_nCmdShow = 0;
    CWnd* m_pMainWnd = nullptr;
    int m_exitCode = 0;                  // the WM_QUIT code the loop ended with

    // For the framework: the application object of a library (set when its DllMain attaches).
    bool m_isLibrary = false;
    void SetAppName(const std::u16string& name);

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::u16string appName_, registryKey_;
};

// The program's application object (the last one constructed that is not a library's).
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
CWnd* AfxGetMainWnd();

// The program's start: binds the application object to the program, names it, runs
// InitInstance and then the loop (or ExitInstance when InitInstance fails).
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
// A library's entry: binds its application object to the module, runs InitInstance on
// attach (a FALSE refuses the load) and ExitInstance on detach.
BOOL AfxDllMain(HINSTANCE module, DWORD reason);

// A message box owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = (UINT)-1);
