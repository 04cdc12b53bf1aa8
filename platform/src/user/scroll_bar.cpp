// The scroll bar control and the scroll bars of windows (SB_HORZ, SB_VERT).
//
// Positions stay within the range; setting them sends nothing. A user moving the bar
// sends WM_HSCROLL or WM_VSCROLL to the parent (the scripted user does), and the owner
// moves the position itself.
#include <algorithm>

#include "user/control_common.h"
#include "user/system_classes.h"

namespace platform::user {
namespace {

// The control's range and position; pos is kept within min and max, and if max is below min it
// collapses to min.
struct ScrollState : ControlState {
    INT min = 0;
    INT max = 100;
    INT pos = 0;
};

void Paint(HWND hwnd, HDC dc, const ScrollState& state) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    bool vertical = (window->style & SBS_VERT) != 0;
    LONG length = vertical ? client.bottom : client.right;
    // The thumb is at most 16 pixels long. It slides over length minus thumb pixels in proportion
    // to pos. Example: range 0 to 100, pos 50, bar 116 long gives a thumb at 50 to 66.
    LONG thumb = std::min<LONG>(16, length);
    // A zero range counts as 1 so that MulDiv never divides by zero.
    LONG span = std::max<LONG>(state.max - state.min, 1);
    LONG at = MulDiv(state.pos - state.min, length - thumb, span);
    RECT box = vertical ? RECT{client.left + 1, at, client.right - 1, at + thumb}
                        : RECT{at, client.top + 1, at + thumb, client.bottom - 1};
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = StateOf<ScrollState>(hwnd);
    if (!state) return 0;
    switch (message) {
        case SBM_SETPOS: {
            INT old = state->pos;
            // A nonzero lParam asks for a repaint, and the previous position is returned.
            state->pos = std::clamp(static_cast<INT>(wParam), state->min, std::max(state->min, state->max));
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case SBM_GETPOS: return state->pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
            INT old = state->pos;
            state->min = static_cast<INT>(wParam);
            state->max = static_cast<INT>(lParam);
            // Setting a range clamps the current position into it and returns the position from
            // before the change.
            state->pos = std::clamp(state->pos, state->min, std::max(state->min, state->max));
            if (message == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case SBM_GETRANGE:
            // Either out pointer may be null.
            if (wParam) *reinterpret_cast<LPINT>(wParam) = state->min;
            if (lParam) *reinterpret_cast<LPINT>(lParam) = state->max;
            return 0;
        // Returning 1 skips the erase, because Paint fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc, *state); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

INT WINAPI SetScrollPos(HWND hwnd, INT bar, INT pos, BOOL redraw) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    // For SB_CTL, hwnd is a scroll bar control and the call is forwarded as a message.
    if (bar == SB_CTL) return static_cast<INT>(SendMessageW(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Window scroll bars live in per-window arrays indexed by SB_HORZ or SB_VERT. Setting them
    // neither redraws nor notifies, whatever redraw says.
    INT old = window->scrollPos[bar];
    window->scrollPos[bar] = std::clamp(pos, window->scrollMin[bar], std::max(window->scrollMin[bar], window->scrollMax[bar]));
    return old;
}

INT WINAPI GetScrollPos(HWND hwnd, INT bar) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    if (bar == SB_CTL) return static_cast<INT>(SendMessageW(hwnd, SBM_GETPOS, 0, 0));
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return window->scrollPos[bar];
}

BOOL WINAPI SetScrollRange(HWND hwnd, INT bar, INT minPos, INT maxPos, BOOL redraw) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    if (bar == SB_CTL) {
        SendMessageW(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
        return TRUE;
    }
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    window->scrollMin[bar] = minPos;
    window->scrollMax[bar] = maxPos;
    // The stored position is clamped into the new range, with max below min collapsing the range
    // to min.
    window->scrollPos[bar] = std::clamp(window->scrollPos[bar], minPos, std::max(minPos, maxPos));
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, INT bar, LPINT minPos, LPINT maxPos) {
    auto window = Lookup(hwnd);
    // Unlike the setters, a null out pointer fails the call before bar is checked.
    if (!window || !minPos || !maxPos) return FALSE;
    if (bar == SB_CTL) {
        SendMessageW(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
        return TRUE;
    }
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *minPos = window->scrollMin[bar];
    *maxPos = window->scrollMax[bar];
    return TRUE;
}

}  // extern "C"
