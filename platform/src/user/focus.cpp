// Keyboard focus and the active window of each thread.
//
// SetFocus sends WM_KILLFOCUS (wParam: the window that gains it) to the window that had
// the focus, then WM_SETFOCUS (wParam: the window that had it) to the new one. The active
// window is the top-level window that holds the focus.
#include "user/dialog_internal.h"

namespace platform::user {

void FocusLeaving(HWND hwnd) {
    auto& queue = ThisQueue();
    HWND focus = queue.focus;
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
        queue.focus = nullptr;
        if (IsWindow(focus)) SendMessageW(focus, WM_KILLFOCUS, 0, 0);
    }
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HWND WINAPI SetFocus(HWND hwnd) {
    auto& queue = ThisQueue();
    HWND old = queue.focus;
    if (old && !IsWindow(old)) old = queue.focus = nullptr;
    if (!hwnd) {
        if (old) {
            queue.focus = nullptr;
            SendMessageW(old, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    auto window = Lookup(hwnd);
    if (!window) return nullptr;
    if (window->thread != std::this_thread::get_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (window->destroying) return nullptr;
    if (hwnd == old) return old;
    queue.active = RootOf(hwnd);
    if (old) {
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        // The old window may have moved the focus itself, or the new one may be gone.
        if (queue.focus != old || !IsWindow(hwnd)) return IsWindow(old) ? old : nullptr;
    }
    queue.focus = hwnd;
    // Each dialog around the window remembers it, to give the focus back when it is
    // activated again.
    for (auto w = Find(hwnd); w && (w->style & WS_CHILD); w = Find(w->parent))
        if (DialogState* dialog = DialogOf(w->parent)) dialog->savedFocus = hwnd;
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetFocus() {
    auto& queue = ThisQueue();
    if (queue.focus && !IsWindow(queue.focus)) queue.focus = nullptr;
    return queue.focus;
}

HWND WINAPI GetActiveWindow() {
    auto& queue = ThisQueue();
    if (queue.active && !IsWindow(queue.active)) queue.active = nullptr;
    return queue.active;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
    auto& queue = ThisQueue();
    HWND old = GetActiveWindow();
    if (hwnd && !Lookup(hwnd)) return nullptr;
    queue.active = hwnd ? RootOf(hwnd) : nullptr;
    return old;
}

HWND WINAPI GetForegroundWindow() { return GetActiveWindow(); }

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    if (!Lookup(hwnd)) return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

}  // extern "C"
