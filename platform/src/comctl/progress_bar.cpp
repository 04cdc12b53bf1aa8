// The progress bar: a bar filled to its position within a range. It tells its parent nothing.
#include <algorithm>

#include "comctl/comctl_internal.h"
#include "user/control_common.h"

namespace platform::comctl {
namespace {

using platform::user::ClientRectOf;
using platform::user::ControlState;
using platform::user::Find;
using platform::user::StateOf;

struct ProgressState : ControlState {
    INT min = 0;
    INT max = 100;
    INT pos = 0;
    INT step = 10;

    // When max is below min, the upper bound becomes min, so every value clamps to min (min 5, max
    // 2 gives 5); this also keeps std::clamp's lower bound from passing its upper.
    INT Clamp(INT value) const { return std::clamp(value, min, std::max(min, max)); }
};

void Paint(HWND hwnd, HDC dc, const ProgressState& state) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    // A span of at least 1 avoids dividing by zero when max is not above min.
    LONG span = std::max(state.max - state.min, 1);
    // The filled part scales pos-min to the width inside the 1-pixel frame: range 0..100, pos 25,
    // width 202 gives right = 1 + MulDiv(25, 200, 100) = 51.
    RECT done{1, 1, 1 + MulDiv(state.pos - state.min, client.right - 2, span), client.bottom - 1};
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
}

// Returns the old position; repaints only when the clamped position actually changed.
INT MoveTo(HWND hwnd, ProgressState& state, INT pos) {
    INT old = state.pos;
    state.pos = state.Clamp(pos);
    if (state.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

LRESULT SetRange(HWND hwnd, ProgressState& state, INT min, INT max) {
    // The old range comes back with min in the low word and max in the high word, so 32-bit bounds
    // are cut to 16 bits.
    LRESULT old = MAKELONG(state.min, state.max);
    state.min = min;
    state.max = max;
    state.pos = state.Clamp(state.pos);
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

}  // namespace

LRESULT CALLBACK ProgressBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = StateOf<ProgressState>(hwnd);
    if (!state) return 0;
    switch (message) {
        case PBM_SETRANGE:
            // Both words of lParam are read as signed, so 0xFFFF means -1.
            return SetRange(hwnd, *state, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
        case PBM_SETRANGE32: return SetRange(hwnd, *state, static_cast<INT>(wParam), static_cast<INT>(lParam));
        case PBM_GETRANGE:
            if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{state->min, state->max};
            // A non-zero wParam asks for the low bound, zero for the high one.
            return wParam ? state->min : state->max;
        case PBM_SETPOS: return MoveTo(hwnd, *state, static_cast<INT>(wParam));
        case PBM_GETPOS: return state->pos;
        case PBM_DELTAPOS: return MoveTo(hwnd, *state, state->pos + static_cast<INT>(wParam));
        case PBM_SETSTEP: {
            INT old = state->step;
            state->step = static_cast<INT>(wParam);
            return old;
        }
        case PBM_STEPIT: {
            // Past the end the bar starts over from the beginning.
            INT next = state->pos + state->step;
            // With range 0..100, pos 95 and step 10, next is 105, which wraps to 5. With pos 3 and
            // step -10, next is -7, which wraps to 93. MoveTo's clamp catches overshoots larger
            // than the range.
            if (next > state->max) next = state->min + (next - state->max);
            else if (next < state->min) next = state->max - (state->min - next);
            return MoveTo(hwnd, *state, next);
        }
        // The background is left unerased because Paint fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return platform::user::PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc, *state); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::comctl
