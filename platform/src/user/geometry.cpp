// Window rectangles, positions, z-order, visibility and the enabled state.
#include <algorithm>
#include <unistd.h>

#include "user/user_internal.h"

namespace platform::user {
namespace {

// The desktop stands for the whole screen; it is not a window of the table.
const HWND kDesktop = reinterpret_cast<HWND>(uintptr_t{1} << 16);
// The fixed size reported for the desktop by GetWindowRect and GetClientRect.
constexpr LONG kScreenWidth = 1920;
constexpr LONG kScreenHeight = 1080;

// Moves a child inside its parent's children list, whose front is the top of the z-order;
// top-level windows keep their place.
void Reorder(Window& window, HWND insertAfter) {
    auto parent = Find(window.parent);
    if (!parent || !(window.style & WS_CHILD)) return;
    auto& list = parent->children;
    // The handle is removed first so that reinserting it never leaves a duplicate.
    list.erase(std::remove(list.begin(), list.end(), window.handle), list.end());
    // TOPMOST and NOTOPMOST both move the child to the front; only the WS_EX_TOPMOST bit set by
    // SetWindowPos differs.
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        list.insert(list.begin(), window.handle);
    } else if (insertAfter == HWND_BOTTOM) {
        list.push_back(window.handle);
    } else {
        auto it = std::find(list.begin(), list.end(), insertAfter);
        // An insertAfter that is not a sibling, including the window itself, puts it at the back.
        list.insert(it == list.end() ? list.end() : it + 1, window.handle);
    }
}

void InvalidateParentArea(const Window& window) {
    // window.rect is passed unchanged to the parent, so the area the child covers is repainted
    // there; top-level windows have no such parent area.
    if ((window.style & WS_CHILD) && window.parent) InvalidateRect(window.parent, &window.rect, TRUE);
}

}  // namespace

HWND DesktopHandle() { return kDesktop; }

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HWND WINAPI GetDesktopWindow() { return kDesktop; }

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    if (hwnd == kDesktop) return TRUE;
    // Climbs the parent chain: any hidden window on the way makes the result FALSE, and the first
    // visible top-level window makes it TRUE.
    for (auto window = Find(hwnd); window; window = Find(window->parent)) {
        if (!(window->style & WS_VISIBLE)) return FALSE;
        if (!(window->style & WS_CHILD)) return TRUE;
    }
    // A chain that ends without reaching a top-level window, because a parent is not found, counts
    // as not visible.
    return FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    auto window = Find(hwnd);
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    // The thread id is a 31-bit hash of the owning thread with the low bit forced on, so it is
    // never 0, the value returned on failure.
    return static_cast<DWORD>(std::hash<std::thread::id>{}(window->thread) & 0x7FFFFFFF) | 1;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    if (hwnd == kDesktop && rect) {
        *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        return TRUE;
    }
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Size comes from window->rect and position from ScreenOrigin, so the result is always in
    // screen coordinates.
    POINT origin = ScreenOrigin(hwnd);
    *rect = RECT{origin.x, origin.y, origin.x + window->rect.right - window->rect.left,
                 origin.y + window->rect.bottom - window->rect.top};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    if (hwnd == kDesktop && rect) return GetWindowRect(hwnd, rect);
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = ClientRectOf(*window);
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
    if (!Lookup(hwnd) || !point) return FALSE;
    POINT origin = ScreenOrigin(hwnd);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
    if (!Lookup(hwnd) || !point) return FALSE;
    POINT origin = ScreenOrigin(hwnd);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

INT WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    // A null handle or the desktop stands for the screen, with origin 0, 0.
    if ((from && from != kDesktop && !Lookup(from)) || (to && to != kDesktop && !Lookup(to))) return 0;
    POINT a = (from && from != kDesktop) ? ScreenOrigin(from) : POINT{0, 0};
    POINT b = (to && to != kDesktop) ? ScreenOrigin(to) : POINT{0, 0};
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Success is set explicitly because a zero offset returns 0, the same value as failure.
    SetLastError(ERROR_SUCCESS);
    // The offset is packed with dx in the low word and dy in the high word; e.g. from a window at
    // screen 100, 50 to one at 30, 20 gives dx 70 and dy 30.
    return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, INT x, INT y, INT cx, INT cy, UINT flags) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    // With SWP_NOMOVE or SWP_NOSIZE the current values are put into pos, so WM_WINDOWPOSCHANGING
    // sees the full resulting rectangle.
    if (flags & SWP_NOMOVE) {
        pos.x = window->rect.left;
        pos.y = window->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = window->rect.right - window->rect.left;
        pos.cy = window->rect.bottom - window->rect.top;
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // The window may be destroyed while handling WM_WINDOWPOSCHANGING; that still counts as
    // success.
    if (!Find(hwnd)) return TRUE;
    // Sizes are clamped again because the WM_WINDOWPOSCHANGING handler may have written negative
    // ones into pos.
    RECT next{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    bool sized = (next.right - next.left) != (window->rect.right - window->rect.left) ||
                 (next.bottom - next.top) != (window->rect.bottom - window->rect.top);
    bool moved = next.left != window->rect.left || next.top != window->rect.top;
    // The parent is invalidated while window->rect still holds the old place, so the area the
    // window leaves is repainted.
    if (moved || sized) InvalidateParentArea(*window);
    window->rect = next;
    // A size change drops the window's drawing surface so that it is made again at the new size.
    if (sized) ReleaseSurface(*window);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
        Reorder(*window, insertAfter);
    }
    if (flags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) {
        // Focus leaves a window and its children before it is hidden.
        FocusLeaving(hwnd);
        window->style &= ~WS_VISIBLE;
        InvalidateParentArea(*window);
    }
    // The flags reported in WM_WINDOWPOSCHANGED also say which of position and size did not
    // actually change.
    pos.flags = flags | (moved ? 0u : SWP_NOMOVE) | (sized ? 0u : SWP_NOSIZE);
    if (moved || sized || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) || !(flags & SWP_NOZORDER)) {
        SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    }
    // Find is checked again because WM_WINDOWPOSCHANGED may have destroyed the window.
    if (Find(hwnd) && (sized || moved || (flags & SWP_SHOWWINDOW)) && !(flags & SWP_NOREDRAW))
        InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, INT x, INT y, INT width, INT height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Returns whether the window was visible before the call, not whether the call changed anything.
BOOL WINAPI ShowWindow(HWND hwnd, INT command) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    bool was = (window->style & WS_VISIBLE) != 0;
    bool show = command != SW_HIDE;
    const bool wasMinimised = (window->style & WS_MINIMIZE) != 0;
    // The minimised bit changes even when visibility does not; a visible window whose minimised
    // state changed is repainted.
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
        window->style |= WS_MINIMIZE;
    else if (command == SW_RESTORE || command == SW_SHOWNORMAL)
        window->style &= ~WS_MINIMIZE;
    if (show == was) {
        if (was && wasMinimised != ((window->style & WS_MINIMIZE) != 0)) InvalidateRect(hwnd, nullptr, TRUE);
        return was ? TRUE : FALSE;
    }
    // WM_SHOWWINDOW is sent before the style changes, and a window destroyed by its handler is not
    // touched afterwards.
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!Find(hwnd)) return was ? TRUE : FALSE;
    if (show) {
        window->style |= WS_VISIBLE;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Only a top-level window shown with a command that allows it becomes the active window.
        if (!(window->style & WS_CHILD) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
            command != SW_SHOWMINNOACTIVE)
            SetActiveWindow(hwnd);
    } else {
        FocusLeaving(hwnd);
        window->style &= ~WS_VISIBLE;
        InvalidateParentArea(*window);
    }
    return was ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
    auto window = Lookup(hwnd);
    return window && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    // Asking for the state the window already has returns early and sends no WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    if (!enable) {
        // Focus is taken away before the window is disabled, so a disabled window never keeps it.
        FocusLeaving(hwnd);
        window->style |= WS_DISABLED;
    } else {
        window->style &= ~WS_DISABLED;
    }
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (Find(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
    // The result is the previous state: TRUE when the window was disabled before the call.
    return wasDisabled ? TRUE : FALSE;
}

}  // extern "C"
