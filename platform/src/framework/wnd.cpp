// Windows bound to C++ objects: the bind table, the framework's window procedure, message
// map dispatch and default processing, and the frame window.
#include <mutex>
#include <unordered_map>

#include "framework_internal.h"

namespace afx_internal {
namespace {

// Guards the handle table only, not the objects it points to.
std::mutex g_windowMapLock;
// Each handle maps to at most one object; binding a handle again replaces the entry.
std::unordered_map<HWND, CWnd*>& Windows() {
    static std::unordered_map<HWND, CWnd*> windows;
    return windows;
}
// Set just before a window or dialog is created and taken at its first message, so creations on
// different threads do not mix.
thread_local CWnd* t_creating = nullptr;

// The message being handled on this thread, for Default().
struct Current {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
// CallWithCurrent saves and restores this around each call, so after a nested message (one sent
// from inside a handler) Default still refers to the outer message.
thread_local Current t_current;

}  // namespace

void Bind(HWND hwnd, CWnd* wnd) {
    std::lock_guard guard(g_windowMapLock);
    Windows()[hwnd] = wnd;
}

void Unbind(HWND hwnd) {
    std::lock_guard guard(g_windowMapLock);
    Windows().erase(hwnd);
}

void SetCreating(CWnd* wnd) { t_creating = wnd; }

CWnd* TakeCreating() {
    CWnd* wnd = t_creating;
    t_creating = nullptr;
    return wnd;
}

LRESULT CallWithCurrent(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Current saved = t_current;
    t_current = {message, wParam, lParam};
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    t_current = saved;
    return result;
}

LRESULT DefaultOfCurrent(CWnd* wnd) { return wnd->DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

}  // namespace afx_internal

using namespace afx_internal;

// ---- Message maps ----

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The End entry stops the entry scan, and the null base ends the chain of maps.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig::End, {}}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Maps are walked from the most derived class through its bases; the first matching entry
    // wins, so a derived class shadows its bases.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->entries; e->sig != AfxSig::End; ++e) {
            if (e->message != message) continue;
            if (message == WM_COMMAND) {
                // Menu items and buttons (code 0), accelerators (1).
                if (e->id != LOWORD(wParam) || HIWORD(wParam) > 1) continue;
            } else if (message == WM_NOTIFY) {
                auto* header = reinterpret_cast<NMHDR*>(lParam);
                if (!header || e->code != header->code || e->id != static_cast<UINT>(header->idFrom)) continue;
            }
            // Handlers that return nothing leave the result at 0.
            result = 0;
            switch (e->sig) {
                case AfxSig::Command:
                case AfxSig::Void: (this->*e->pfn.command)(); break;
                case AfxSig::Timer: (this->*e->pfn.timer)(static_cast<UINT_PTR>(wParam)); break;
                case AfxSig::Notify: (this->*e->pfn.notify)(reinterpret_cast<NMHDR*>(lParam), &result); break;
                case AfxSig::Message: result = (this->*e->pfn.any)(wParam, lParam); break;
                case AfxSig::End: break;
            }
            return TRUE;
        }
    }
    return FALSE;
}

// ---- CWnd ----

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig::End, {}}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::~CWnd() {
    if (!m_hWnd) return;
    // A window the object owns goes with it; a merely attached control stays.
    if (m_bOwned && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) Unbind(m_hWnd);
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard guard(g_windowMapLock);
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

BOOL CWnd::Attach(HWND hwnd) {
    // The window procedure is not replaced, so messages to an attached control do not reach the
    // object; marking it not owned keeps the destructor from destroying it.
    if (!hwnd || !::IsWindow(hwnd)) return FALSE;
    Detach();
    m_hWnd = hwnd;
    m_bOwned = false;
    Bind(hwnd, this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    // The handle is unbound only while the table still points to this object, so another object
    // bound to the same handle later keeps its entry.
    if (hwnd && FromHandlePermanent(hwnd) == this) Unbind(hwnd);
    m_hWnd = nullptr;
    return hwnd;
}

void CWnd::SubclassWindow(HWND hwnd) {
    m_hWnd = hwnd;
    m_bOwned = true;
    // The handle is bound before the procedure is swapped, so AfxWndProc finds the object from the
    // first message, and the old procedure is saved for DefWindowProc.
    Bind(hwnd, this);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

void CWnd::GetWindowText(CString& text) const {
    int length = ::GetWindowTextLengthW(m_hWnd);
    LPWSTR buffer = text.GetBuffer(length + 1);
    ::GetWindowTextW(m_hWnd, buffer, length + 1);
    // For a 5-character text the buffer gets 6 units; GetWindowTextW writes the terminator at 5,
    // and ReleaseBuffer trims there.
    text.ReleaseBuffer();
}

// Controls not bound to an object give null; no temporary object is made.
CWnd* CWnd::GetDlgItem(int id) const { return FromHandlePermanent(::GetDlgItem(m_hWnd, id)); }

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    CWinApp* app = AfxGetApp();
    return ::MessageBoxW(m_hWnd, text, caption ? caption : app ? app->m_pszAppName : nullptr, type);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    // The exchange fails as soon as any control id is missing from the dialog.
    return !dx.m_bFailed;
}

// These handlers forward the message this thread is currently dispatching, so they only make sense
// when called from within dispatch.
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnDestroy() { Default(); }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (DispatchToMap(WM_COMMAND, wParam, lParam, result)) return TRUE;
    // Commands no window handles go to the application (its help command).
    CWinApp* app = AfxGetApp();
    return app && app->DispatchToMap(WM_COMMAND, wParam, lParam, result);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_COMMAND goes through the virtual OnCommand, so overrides such as CDialog's see it before
    // the maps do.
    if (message == WM_COMMAND) return OnCommand(wParam, lParam) ? 0 : Default();
    LRESULT result = 0;
    if (DispatchToMap(message, wParam, lParam, result)) return result;
    return Default();
}

LRESULT CWnd::Default() { return DefaultOfCurrent(this); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed window, such as a dialog, falls back to its saved original procedure; a frame
    // falls back to DefWindowProcW.
    return m_pfnSuper ? ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam)
                      : ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd) {
        // An unbound window's first message binds it to the object pending on this thread; a
        // window with no pending object gets plain default processing.
        wnd = TakeCreating();
        if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
        wnd->m_hWnd = hwnd;
        wnd->m_bOwned = true;
        Bind(hwnd, wnd);
    }
    LRESULT result = CallWithCurrent(wnd, message, wParam, lParam);
    // WM_NCDESTROY is a window's last message, so the binding is removed only after the object has
    // handled it.
    if (message == WM_NCDESTROY) {
        Unbind(hwnd);
        wnd->m_hWnd = nullptr;
        wnd->m_pfnSuper = nullptr;
        wnd->m_bOwned = false;
        // The application's main window gone: the message loop ends.
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == wnd) {
            app->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        // Called last, once the object no longer refers to the window.
        wnd->PostNcDestroy();
    }
    return result;
}

// ---- CFrameWnd ----

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
    static constexpr const WCHAR* kClass = u"AfxFrameWnd";
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    // The class is registered once per instance and reused by later frames.
    if (!::GetClassInfoExW(instance, kClass, &info)) {
        info = WNDCLASSEXW{};
        info.cbSize = sizeof info;
        info.lpfnWndProc = &CWnd::AfxWndProc;
        info.hInstance = instance;
        info.lpszClassName = kClass;
        if (!::RegisterClassExW(&info)) return FALSE;
    }
    CString title;
    title.LoadString(AfxGetResourceHandle(), resourceId);
    // The frame's menu of the same id, when the resources have one.
    HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId));
    SetCreating(this);
    // WS_VISIBLE and FWS_ADDTOTITLE are removed, so the frame is created hidden.
    HWND hwnd = ::CreateWindowExW(0, kClass, title, style & ~(FWS_ADDTOTITLE | WS_VISIBLE), CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr,
                                  menu, instance, nullptr);
    // This clears the pending object if creation failed before any message consumed it.
    TakeCreating();
    // On success the window owns the menu; on failure it is destroyed here.
    if (!hwnd && menu) ::DestroyMenu(menu);
    return hwnd != nullptr && m_hWnd == hwnd;
}

// If this is the main window, its WM_NCDESTROY posts the quit message that ends Run.
void CFrameWnd::OnClose() { DestroyWindow(); }
