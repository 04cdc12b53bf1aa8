// The track bar: a thumb that moves along a channel within a range.
//
// Messages that set the position or the range send nothing to the parent. A user's move (a
// key, a click in the channel, a drag of the thumb) sends WM_HSCROLL (WM_VSCROLL when
// TBS_VERT) with the TB_* code, and the end of the move sends TB_ENDTRACK: on the key's
// release, or after TB_THUMBPOSITION when the dragged thumb is let go. A drag holds the
// mouse capture, so the pointer may leave the bar; losing the capture to another window
// ends the drag where the thumb stands.
#include <algorithm>

#include "comctl/comctl_internal.h"
#include "user/control_common.h"

namespace platform::comctl {
namespace {

using platform::user::ClientRectOf;
using platform::user::ControlState;
using platform::user::Find;
using platform::user::StateOf;

constexpr LONG kMargin = 8;       // from the ends of the window to the ends of the channel
constexpr LONG kThumbHalf = 5;    // half the thumb's length along the channel
constexpr LONG kAutoPage = -1;    // the page size that follows the range (a fifth of it)

struct TrackState : ControlState {
    LONG min = 0;
    LONG max = 100;
    LONG pos = 0;
    LONG line = 1;
    LONG page = kAutoPage;
    LONG ticFreq = 1;
    bool dragging = false;
    bool keyMoved = false;

    // Any other page size, negative ones too, is kept and used as it was given.
    LONG Page() const { return page != kAutoPage ? page : std::max<LONG>((max - min) / 5, 1); }
    LONG Clamp(LONG value) const { return std::clamp(value, min, std::max(min, max)); }
};

bool Vertical(HWND hwnd) { return (platform::user::StyleOf(hwnd) & TBS_VERT) != 0; }

// The channel along the window: its start and length in client coordinates.
void Channel(HWND hwnd, LONG& start, LONG& length) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    LONG extent = Vertical(hwnd) ? client.bottom : client.right;
    start = kMargin;
    length = std::max<LONG>(extent - 2 * kMargin, 1);
}

LONG PixelOf(HWND hwnd, const TrackState& state, LONG pos) {
    LONG start = 0, length = 0;
    Channel(hwnd, start, length);
    LONG span = std::max<LONG>(state.max - state.min, 1);
    return start + MulDiv(pos - state.min, length, span);
}

LONG PosAt(HWND hwnd, const TrackState& state, LONG pixel) {
    LONG start = 0, length = 0;
    Channel(hwnd, start, length);
    LONG span = std::max<LONG>(state.max - state.min, 0);
    return state.Clamp(state.min + MulDiv(pixel - start, span, length));
}

// The thumb's rectangle in client coordinates: across the channel's middle, centred on the
// position's pixel along it.
RECT ThumbRect(HWND hwnd, const TrackState& state) {
    RECT client = ClientRectOf(*Find(hwnd));
    const bool vertical = Vertical(hwnd);
    const LONG across = (vertical ? client.right : client.bottom) / 2;
    const LONG at = PixelOf(hwnd, state, state.pos);
    return vertical ? RECT{across - 6, at - kThumbHalf, across + 6, at + kThumbHalf}
                    : RECT{at - kThumbHalf, across - 6, at + kThumbHalf, across + 6};
}

void Paint(HWND hwnd, HDC dc, const TrackState& state) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    bool vertical = Vertical(hwnd);
    LONG across = (vertical ? client.right : client.bottom) / 2;
    LONG from = PixelOf(hwnd, state, state.min), to = PixelOf(hwnd, state, state.max);
    RECT channel = vertical ? RECT{across - 2, from, across + 2, to} : RECT{from, across - 2, to, across + 2};
    FrameRect(dc, &channel, GetSysColorBrush(COLOR_BTNSHADOW));
    DWORD style = window->style;
    if ((style & TBS_AUTOTICKS) && !(style & TBS_NOTICKS) && state.ticFreq > 0) {
        for (LONG tic = state.min; tic <= state.max; tic += state.ticFreq) {
            LONG at = PixelOf(hwnd, state, tic);
            RECT mark = vertical ? RECT{across + 8, at, across + 12, at + 1} : RECT{at, across + 8, at + 1, across + 12};
            FillRect(dc, &mark, GetSysColorBrush(COLOR_BTNTEXT));
            if (state.max - tic < state.ticFreq) break;
        }
    }
    const RECT thumb = ThumbRect(hwnd, state);
    FillRect(dc, &thumb, GetSysColorBrush(GetFocus() == hwnd ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
}

void MoveTo(HWND hwnd, TrackState& state, LONG pos) {
    pos = state.Clamp(pos);
    if (pos == state.pos) return;
    state.pos = pos;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// A key's move: the new position, or false when the key moves nothing.
bool KeyMove(WPARAM key, const TrackState& state, WORD& code, LONG& pos) {
    switch (key) {
        case VK_LEFT: case VK_UP: code = TB_LINEUP; pos = state.pos - state.line; return true;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; pos = state.pos + state.line; return true;
        case VK_PRIOR: code = TB_PAGEUP; pos = state.pos - state.Page(); return true;
        case VK_NEXT: code = TB_PAGEDOWN; pos = state.pos + state.Page(); return true;
        case VK_HOME: code = TB_TOP; pos = state.min; return true;
        case VK_END: code = TB_BOTTOM; pos = state.max; return true;
        default: return false;
    }
}

LONG Along(HWND hwnd, LPARAM lParam) {
    return Vertical(hwnd) ? static_cast<SHORT>(HIWORD(lParam)) : static_cast<SHORT>(LOWORD(lParam));
}

// Ends a drag: the thumb stays at its position and the parent is told.
void EndDrag(HWND hwnd, TrackState& state, bool vertical) {
    state.dragging = false;
    SendScroll(hwnd, vertical, TB_THUMBPOSITION, state.pos);
    SendScroll(hwnd, vertical, TB_ENDTRACK, 0);
}

}  // namespace

bool TrackBarPointOf(HWND bar, LONG pos, POINT& point) {
    auto window = Find(bar);
    auto* state = window ? StateOf<TrackState>(bar) : nullptr;
    if (!state || window->cls->proc != TrackBarProc) return false;
    RECT client = ClientRectOf(*window);
    LONG along = PixelOf(bar, *state, state->Clamp(pos));
    point = Vertical(bar) ? POINT{client.right / 2, along} : POINT{along, client.bottom / 2};
    return true;
}

LRESULT CALLBACK TrackBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = StateOf<TrackState>(hwnd);
    if (!state) return 0;
    bool vertical = Vertical(hwnd);
    switch (message) {
        case TBM_GETPOS: return state->pos;
        case TBM_GETRANGEMIN: return state->min;
        case TBM_GETRANGEMAX: return state->max;
        case TBM_SETPOS:
            state->pos = state->Clamp(static_cast<LONG>(lParam));
            if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETRANGE:
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            if (message == TBM_SETRANGE) {
                state->min = static_cast<SHORT>(LOWORD(lParam));
                state->max = static_cast<SHORT>(HIWORD(lParam));
            } else {
                (message == TBM_SETRANGEMIN ? state->min : state->max) = static_cast<LONG>(lParam);
            }
            state->pos = state->Clamp(state->pos);
            if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETTICFREQ:
            state->ticFreq = static_cast<LONG>(wParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETPAGESIZE: {
            LONG old = state->Page();
            state->page = static_cast<LONG>(lParam);
            return old;
        }
        case TBM_GETPAGESIZE: return state->Page();
        case TBM_SETLINESIZE: {
            LONG old = state->line;
            state->line = static_cast<LONG>(lParam);
            return old;
        }
        case TBM_GETLINESIZE: return state->line;
        case TBM_GETTHUMBRECT:
            if (lParam) *reinterpret_cast<RECT*>(lParam) = ThumbRect(hwnd, *state);
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN: {
            WORD code = 0;
            LONG pos = 0;
            if (!KeyMove(wParam, *state, code, pos)) return 0;
            MoveTo(hwnd, *state, pos);
            state->keyMoved = true;
            SendScroll(hwnd, vertical, code, 0);
            return 0;
        }
        case WM_KEYUP: {
            WORD code = 0;
            LONG pos = 0;
            if (!state->keyMoved || !KeyMove(wParam, *state, code, pos)) return 0;
            state->keyMoved = false;
            SendScroll(hwnd, vertical, TB_ENDTRACK, 0);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd);
            LONG at = Along(hwnd, lParam);
            LONG thumb = PixelOf(hwnd, *state, state->pos);
            if (at >= thumb - kThumbHalf && at < thumb + kThumbHalf) {
                state->dragging = true;
                SetCapture(hwnd);
                return 0;
            }
            bool before = at < thumb;
            MoveTo(hwnd, *state, state->pos + (before ? -state->Page() : state->Page()));
            SendScroll(hwnd, vertical, before ? TB_PAGEUP : TB_PAGEDOWN, 0);
            SendScroll(hwnd, vertical, TB_ENDTRACK, 0);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (!state->dragging) return 0;
            MoveTo(hwnd, *state, PosAt(hwnd, *state, Along(hwnd, lParam)));
            SendScroll(hwnd, vertical, TB_THUMBTRACK, state->pos);
            return 0;
        case WM_LBUTTONUP:
            if (!state->dragging) return 0;
            state->dragging = false;  // the capture's release below is then no loss
            if (GetCapture() == hwnd) ReleaseCapture();
            MoveTo(hwnd, *state, PosAt(hwnd, *state, Along(hwnd, lParam)));
            EndDrag(hwnd, *state, vertical);
            return 0;
        case WM_CAPTURECHANGED:
            if (state->dragging) EndDrag(hwnd, *state, vertical);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return platform::user::PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc, *state); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::comctl
