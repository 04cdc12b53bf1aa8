// The combo box control, shown closed (the list never drops down on a headless screen).
// CB_SETCURSEL and the other messages send no notification; a user's choice (the scripted
// user, or the arrow keys on the closed box) sends CBN_SELCHANGE to the parent.
#include "user/control_common.h"
#include "user/list_items.h"
#include "user/system_classes.h"

namespace platform::user {
namespace {

struct ComboState : ControlState {
    ListItems items;
    LONG droppedHeight = 0;  // the height asked for: the list's room when it drops down
};

constexpr LONG kClosedHeightDefault = 21;

// A combo box that drops down is as high as its closed box; the height it was made with
// is kept as the room of its list.
LONG ClosedHeight(HWND hwnd) {
    auto window = Find(hwnd);
    if (!window || !window->font) return kClosedHeightDefault;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, window->font);
    TEXTMETRICW tm{};
    LONG height = GetTextMetricsW(dc, &tm) ? tm.tmHeight + 8 : kClosedHeightDefault;
    SelectObject(dc, old);
    DeleteDC(dc);
    return height;
}

void FitClosedHeight(HWND hwnd) {
    if ((StyleOf(hwnd) & 3u) == CBS_SIMPLE) return;
    RECT r{};
    GetClientRect(hwnd, &r);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right, ClosedHeight(hwnd), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND hwnd, HDC dc, ComboState& state) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    RECT box = client;
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLOREDIT);
    FillRect(dc, &box, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    bool enabled = !(window->style & WS_DISABLED);
    // A simple combo box shows its list instead of a drop-down button.
    RECT arrow{box.right - 1, box.top + 1, box.right - 1, box.bottom - 1};
    if ((window->style & 3u) != CBS_SIMPLE) {
        arrow.left = box.right - 16;
        FillRect(dc, &arrow, GetSysColorBrush(COLOR_BTNFACE));
        DrawArrowGlyph(dc, arrow, ArrowDirection::Down, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
    if (state.items.Valid(state.items.selection)) {
        RECT text{box.left + 3, box.top, arrow.left - 1, box.bottom};
        DrawControlText(hwnd, dc, text, state.items.At(state.items.selection).text, 0, true,
                        GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
}

void Choose(HWND hwnd, ComboState& state, INT index) {
    if (!state.items.Valid(index) || state.items.selection == index) return;
    state.items.selection = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result)) {
        if (message == WM_SETFONT) FitClosedHeight(hwnd);
        return result;
    }
    auto* state = StateOf<ComboState>(hwnd);
    if (!state) return 0;
    bool sorted = (StyleOf(hwnd) & CBS_SORT) != 0;
    if (HandleListMessage(kComboBoxMessages, state->items, sorted, message, wParam, lParam, result)) {
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    switch (message) {
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            state->droppedHeight = cs ? cs->cy : 0;
            FitClosedHeight(hwnd);
            return 0;
        }
        case kUserChooseItem: Choose(hwnd, *state, static_cast<INT>(wParam)); return 0;
        case WM_KEYDOWN: {
            INT sel = state->items.selection;
            if (wParam == VK_DOWN) Choose(hwnd, *state, sel + 1);
            if (wParam == VK_UP) Choose(hwnd, *state, sel < 0 ? 0 : sel - 1);
            return 0;
        }
        case WM_GETTEXT:
            if (!state->items.Valid(state->items.selection)) return CopyTextOut(u"", wParam, lParam);
            return CopyTextOut(state->items.At(state->items.selection).text, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return state->items.Valid(state->items.selection)
                       ? static_cast<LRESULT>(state->items.At(state->items.selection).text.size())
                       : 0;
        case CB_GETDROPPEDSTATE: return FALSE;
        case CB_SHOWDROPDOWN: return TRUE;
        case CB_LIMITTEXT: return TRUE;
        case WM_SETFOCUS: NotifyParent(hwnd, CBN_SETFOCUS); return 0;
        case WM_KILLFOCUS: NotifyParent(hwnd, CBN_KILLFOCUS); return 0;
        case WM_LBUTTONDOWN:
            if (IsWindowEnabled(hwnd)) SetFocus(hwnd);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc, *state); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::user
