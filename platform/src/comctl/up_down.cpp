// The up-down control: two arrows stepping a position within a range, optionally shown in a
// buddy window's text (UDS_SETBUDDYINT).
//
// A user's step asks the parent first with UDN_DELTAPOS (current position and proposed
// change); a non-zero answer refuses it. An accepted step moves the position (wrapping with
// UDS_WRAP, else stopping at the ends), updates the buddy, and sends WM_VSCROLL (WM_HSCROLL
// with UDS_HORZ) SB_THUMBPOSITION; releasing the button sends SB_ENDSCROLL. Messages that set
// the position send nothing.
#include <algorithm>
#include <string>

#include "comctl/comctl_internal.h"
#include "user/control_common.h"

namespace platform::comctl {
namespace {

using platform::user::ClientRectOf;
using platform::user::ControlState;
using platform::user::Find;
using platform::user::StateOf;
using platform::user::StyleOf;

struct UpDownState : ControlState {
    INT min = 100;  // the documented default: 100 down to 0
    INT max = 0;
    INT pos = 0;
    HWND buddy = nullptr;
    bool pressed = false;

    INT Low() const { return std::min(min, max); }
    INT High() const { return std::max(min, max); }
    INT Clamp(INT value) const { return std::clamp(value, Low(), High()); }
};

std::u16string FormatInt(INT value, bool thousands) {
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : static_cast<long long>(value));
    std::u16string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out.push_back(u',');
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return value < 0 ? u"-" + out : out;
}

// The buddy's text as a number (thousands separators allowed); false when it is none.
bool ReadBuddy(HWND buddy, INT& value) {
    char16_t text[64] = {};
    INT length = GetWindowTextW(buddy, text, 64);
    long long number = 0;
    bool negative = false, any = false;
    for (INT i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (i == 0 && c == u'-') {
            negative = true;
        } else if (c >= u'0' && c <= u'9') {
            number = number * 10 + (c - u'0');
            if (number > 0x7fffffffLL) return false;
            any = true;
        } else if (c != u',' && c != u' ') {
            return false;
        }
    }
    if (!any) return false;
    value = static_cast<INT>(negative ? -number : number);
    return true;
}

void ShowInBuddy(HWND hwnd, const UpDownState& state) {
    DWORD style = StyleOf(hwnd);
    if (!state.buddy || !(style & UDS_SETBUDDYINT)) return;
    SetWindowTextW(state.buddy, FormatInt(state.pos, !(style & UDS_NOTHOUSANDS)).c_str());
}

// The position read from the buddy when it shows one; false when the buddy's text is no
// number in the range (or there is no buddy).
bool SyncFromBuddy(HWND hwnd, UpDownState& state) {
    if (!state.buddy || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return false;
    INT value = 0;
    if (!ReadBuddy(state.buddy, value) || value != state.Clamp(value)) return false;
    state.pos = value;
    return true;
}

// One step by a user: towards the maximum when up.
void Step(HWND hwnd, UpDownState& state, bool up) {
    SyncFromBuddy(hwnd, state);
    NMUPDOWN change{};
    change.iPos = state.pos;
    change.iDelta = (up == (state.max >= state.min)) ? 1 : -1;
    if (SendNotify(hwnd, change.hdr, UDN_DELTAPOS)) return;
    if (!IsWindow(hwnd)) return;
    INT next = state.pos + change.iDelta;
    if (next != state.Clamp(next))
        next = (StyleOf(hwnd) & UDS_WRAP) ? (next > state.High() ? state.Low() : state.High()) : state.Clamp(next);
    state.pos = next;
    ShowInBuddy(hwnd, state);
    SendScroll(hwnd, (StyleOf(hwnd) & UDS_HORZ) == 0, SB_THUMBPOSITION, state.pos);
}

void Paint(HWND hwnd, HDC dc) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    bool horizontal = (window->style & UDS_HORZ) != 0;
    RECT first = client, second = client;
    if (horizontal) first.right = second.left = client.right / 2;
    else first.bottom = second.top = client.bottom / 2;
    FrameRect(dc, &first, GetSysColorBrush(COLOR_BTNSHADOW));
    FrameRect(dc, &second, GetSysColorBrush(COLOR_BTNSHADOW));
    // The arrow that moves towards the maximum is the top one (the right one when horizontal).
    using platform::user::ArrowDirection;
    HBRUSH glyph = GetSysColorBrush(window->style & WS_DISABLED ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    platform::user::DrawArrowGlyph(dc, first, horizontal ? ArrowDirection::Left : ArrowDirection::Up, glyph);
    platform::user::DrawArrowGlyph(dc, second, horizontal ? ArrowDirection::Right : ArrowDirection::Down, glyph);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = StateOf<UpDownState>(hwnd);
    if (!state) return 0;
    switch (message) {
        case WM_CREATE:
            if (StyleOf(hwnd) & UDS_AUTOBUDDY) {
                state->buddy = GetWindow(hwnd, GW_HWNDPREV);
                ShowInBuddy(hwnd, *state);
            }
            return 0;
        case UDM_SETRANGE:
            state->max = static_cast<SHORT>(LOWORD(lParam));
            state->min = static_cast<SHORT>(HIWORD(lParam));
            return 0;
        case UDM_GETRANGE: return MAKELONG(state->max, state->min);
        case UDM_SETRANGE32:
            state->min = static_cast<INT>(wParam);
            state->max = static_cast<INT>(lParam);
            return 0;
        case UDM_GETRANGE32:
            if (wParam) *reinterpret_cast<LPINT>(wParam) = state->min;
            if (lParam) *reinterpret_cast<LPINT>(lParam) = state->max;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            INT old = state->pos;
            INT wanted = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<INT>(lParam);
            state->pos = state->Clamp(wanted);
            ShowInBuddy(hwnd, *state);
            return old;
        }
        case UDM_GETPOS: {
            bool failed = state->buddy && (StyleOf(hwnd) & UDS_SETBUDDYINT) ? !SyncFromBuddy(hwnd, *state)
                                                                            : !state->buddy;
            return MAKELONG(state->pos, failed ? 1 : 0);
        }
        case UDM_GETPOS32: {
            bool failed = state->buddy && (StyleOf(hwnd) & UDS_SETBUDDYINT) ? !SyncFromBuddy(hwnd, *state)
                                                                            : !state->buddy;
            if (lParam) *reinterpret_cast<BOOL*>(lParam) = failed ? TRUE : FALSE;
            return state->pos;
        }
        case UDM_SETBUDDY: {
            HWND old = state->buddy;
            state->buddy = reinterpret_cast<HWND>(wParam);
            ShowInBuddy(hwnd, *state);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(state->buddy);
        case WM_KEYDOWN:
            if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) Step(hwnd, *state, wParam == VK_UP);
            return 0;
        case WM_LBUTTONDOWN: {
            auto window = Find(hwnd);
            RECT client = ClientRectOf(*window);
            bool up = (window->style & UDS_HORZ) ? static_cast<SHORT>(LOWORD(lParam)) >= client.right / 2
                                                 : static_cast<SHORT>(HIWORD(lParam)) < client.bottom / 2;
            state->pressed = true;
            Step(hwnd, *state, up);
            return 0;
        }
        case WM_LBUTTONUP:
            if (!state->pressed) return 0;
            state->pressed = false;
            SendScroll(hwnd, (StyleOf(hwnd) & UDS_HORZ) == 0, SB_ENDSCROLL, state->pos);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return platform::user::PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::comctl
