// The list box control (single selection). Messages change the selection without a
// notification; a user's choice sends LBN_SELCHANGE when the list has LBS_NOTIFY.
#include "user/control_common.h"
#include "user/list_items.h"
#include "user/system_classes.h"

namespace platform::user {
namespace {

// Adds the item list, with its current selection, to the common control state.
struct ListBoxState : ControlState {
    ListItems items;
};

// Every row has this fixed height in pixels; the list has no scrolling.
constexpr LONG kItemHeight = 16;

void Paint(HWND hwnd, HDC dc, ListBoxState& state) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    // Rows start 1 pixel inside the frame; drawing stops at the first row that begins below the
    // client area, so later items stay hidden.
    for (INT i = 0; i < state.items.Count(); ++i) {
        RECT row{client.left + 1, client.top + 1 + i * kItemHeight, client.right - 1,
                 client.top + 1 + (i + 1) * kItemHeight};
        if (row.top >= client.bottom) break;
        bool selected = i == state.items.selection;
        if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        std::u16string text = state.items.At(i).text;
        DrawControlText(hwnd, dc, row, text, 0, true, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    }
}

void Choose(HWND hwnd, ListBoxState& state, INT index) {
    // An invalid index, such as one past the last item, leaves the selection as it was.
    if (!state.items.Valid(index)) return;
    bool changed = state.items.selection != index;
    state.items.selection = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    // Choosing the item already selected repaints but sends no LBN_SELCHANGE.
    if (changed && (StyleOf(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_SELCHANGE);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result)) return result;
    auto* state = StateOf<ListBoxState>(hwnd);
    if (!state) return 0;
    bool sorted = (StyleOf(hwnd) & LBS_SORT) != 0;
    // Item messages are handled by the shared list code, with sorting taken from LBS_SORT; any
    // handled message repaints the list.
    if (HandleListMessage(kListBoxMessages, state->items, sorted, message, wParam, lParam, result)) {
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    switch (message) {
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        // The path for a user's choice: this is where LBN_SELCHANGE can be sent from.
        case kUserChooseItem: Choose(hwnd, *state, static_cast<INT>(wParam)); return 0;
        case WM_KEYDOWN: {
            INT sel = state->items.selection;
            // With nothing selected, selection is -1, so Down picks item 0 and Up also picks item
            // 0; moving past either end is dropped by Choose.
            if (wParam == VK_DOWN) Choose(hwnd, *state, sel + 1);
            if (wParam == VK_UP) Choose(hwnd, *state, sel < 0 ? 0 : sel - 1);
            return 0;
        }
        case WM_SETFOCUS:
            if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, LBN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            if (IsWindowEnabled(hwnd)) SetFocus(hwnd);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc, *state); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::user
