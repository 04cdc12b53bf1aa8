// The window layer's objects: window classes, windows and the per-thread queues.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "win/user.h"

namespace platform::user {

struct WindowClass {
    std::u16string name;  // as registered
    std::u16string key;   // folded for lookups
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    INT clsExtra = 0;
    INT wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    bool system = false;
    unsigned windows = 0;  // live windows of the class
};

// The private state of a control or of the dialog manager, owned by its window.
struct ControlState {
    virtual ~ControlState() = default;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    HWND parent = nullptr;  // child windows only
    HWND owner = nullptr;   // top-level windows only
    std::vector<HWND> children;  // top of the z-order first
    RECT rect{};                 // in the parent's client area, or on the screen
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    HINSTANCE instance = nullptr;
    std::thread::id thread;
    bool destroying = false;
    bool created = false;   // WM_NCCREATE has been sent
    bool accepted = false;  // ... and answered TRUE
    HFONT font = nullptr;
    // Painting.
    bool dirty = false;  // has an update region
    bool eraseBackground = false;
    RECT invalid{};
    bool painting = false;
    HDC surfaceDc = nullptr;
    HBITMAP surface = nullptr;
    HGDIOBJ surfaceOld = nullptr;
    int dcUses = 0;
    // Scroll bar state of a window's own bars (SB_HORZ, SB_VERT).
    INT scrollMin[2] = {0, 0};
    INT scrollMax[2] = {0, 0};
    INT scrollPos[2] = {0, 0};
    std::unique_ptr<ControlState> control;
};

using WindowPtr = std::shared_ptr<Window>;

// The window behind a handle, or null (ERROR_INVALID_WINDOW_HANDLE) when the handle is
// NULL, stale or was never made.
WindowPtr Lookup(HWND hwnd);
// The same without touching the last error.
WindowPtr Find(HWND hwnd);
// Every live window, in creation order (for searches and the thread's paint and timers).
std::vector<WindowPtr> AllWindows();

std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);
HWND InsertWindow(WindowPtr window);
void RemoveWindow(HWND hwnd);
size_t LiveWindowCount();

// Registers a system class (the standard controls and the dialog class).
void RegisterSystemClass(const char16_t* name, WNDPROC proc, UINT style, INT wndExtra, ATOM atom = 0);
void EnsureSystemClasses();

// Calls a window procedure (the window's own when proc is null).
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends a notification to a control's parent: WM_COMMAND (id, code) with the control.
void NotifyParent(HWND control, UINT code);

// Top-level ancestor (the window itself when it is top-level).
HWND RootOf(HWND hwnd);

// Client rectangle and window origin on the screen.
RECT ClientRectOf(const Window& window);
POINT ScreenOrigin(HWND hwnd);

// Drops everything queued for a window (posted messages, timers) at its destruction.
void ForgetQueuedFor(HWND hwnd);
void ForgetTimersOf(HWND hwnd);
// Drops the window's system menu and destroys its menu (menus.cpp).
void ForgetMenusOf(HWND hwnd);
// Whether the menu exists (menus.cpp).
bool MenuExists(HMENU menu);
void ReleaseSurface(Window& window);
// The device context of the window's client surface (made when missing), or null.
HDC SurfaceDcOf(HWND hwnd);
// Focus bookkeeping when a window goes away or is disabled or hidden.
void FocusLeaving(HWND hwnd);

// The thread's modal loop depth, the idle hook (the scripted user) and quit state.
struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    uint64_t due = 0;
};

struct Queue {
    std::mutex lock;  // posted messages and quit state, which other threads post to
    std::condition_variable arrived;
    std::deque<MSG> posted;
    std::vector<Timer> timers;  // this thread's only
    UINT_PTR nextTimerId = 1;
    bool quitPosted = false;
    INT quitCode = 0;
    HWND focus = nullptr;
    HWND active = nullptr;
    DWORD lastMessageTime = 0;
    int sendDepth = 0;
};
Queue& ThisQueue();

// Window text helpers shared by DefWindowProc and the controls.
LRESULT CopyTextOut(const std::u16string& text, WPARAM size, LPARAM buffer);

// Dialog-manager hooks used by the window layer.
bool IsDialogWindow(const Window& window);

}  // namespace platform::user
