// The tab control: a row of tabs, one of them selected.
//
// TCM_SETCURSEL changes the selection without a word to the parent. A user's choice (a click
// on a tab, or the left and right keys) asks the parent first with TCN_SELCHANGING through
// WM_NOTIFY (a non-zero answer keeps the selection), then selects and sends TCN_SELCHANGE.
#include <algorithm>
#include <string>
#include <vector>

#include "comctl/comctl_internal.h"
#include "user/control_common.h"
#include "user/list_items.h"

namespace platform::comctl {
namespace {

using platform::user::ClientRectOf;
using platform::user::ControlState;
using platform::user::Find;
using platform::user::StateOf;

constexpr LONG kTabHeight = 20;
constexpr LONG kTabPadding = 12;

struct Tab {
    std::u16string text;
    LPARAM param = 0;
};

struct TabState : ControlState {
    std::vector<Tab> tabs;
    INT selected = -1;
};

// The tabs' rectangles, laid out left to right by their text's width.
std::vector<RECT> Layout(HWND hwnd, const TabState& state) {
    std::vector<RECT> rects;
    HDC dc = GetDC(hwnd);
    auto window = Find(hwnd);
    HGDIOBJ old = dc && window->font ? SelectObject(dc, window->font) : nullptr;
    LONG x = 2;
    for (const Tab& tab : state.tabs) {
        SIZE size{};
        if (dc) GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<INT>(tab.text.size()), &size);
        LONG width = size.cx + 2 * kTabPadding;
        rects.push_back(RECT{x, 2, x + width, 2 + kTabHeight});
        x += width;
    }
    if (old) SelectObject(dc, old);
    if (dc) ReleaseDC(hwnd, dc);
    return rects;
}

void Paint(HWND hwnd, HDC dc, const TabState& state) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT page{client.left, 2 + kTabHeight, client.right, client.bottom};
    FrameRect(dc, &page, GetSysColorBrush(COLOR_BTNSHADOW));
    std::vector<RECT> rects = Layout(hwnd, state);
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        if (static_cast<INT>(i) == state.selected) r.top -= 2;
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        platform::user::DrawControlText(hwnd, dc, r, state.tabs[i].text, 1, true, GetSysColor(COLOR_BTNTEXT));
    }
}

// A user's choice of tab `index`.
void Choose(HWND hwnd, TabState& state, INT index) {
    if (index < 0 || index >= static_cast<INT>(state.tabs.size()) || index == state.selected) return;
    NMHDR hdr{};
    if (SendNotify(hwnd, hdr, TCN_SELCHANGING)) return;
    if (!IsWindow(hwnd) || index >= static_cast<INT>(state.tabs.size())) return;
    state.selected = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    SendNotify(hwnd, hdr, TCN_SELCHANGE);
}

LRESULT Insert(HWND hwnd, TabState& state, WPARAM wParam, const TCITEMW* item) {
    if (!item || static_cast<INT>(wParam) < 0) return -1;
    Tab tab;
    if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
    if (item->mask & TCIF_PARAM) tab.param = item->lParam;
    size_t at = std::min<size_t>(wParam, state.tabs.size());
    state.tabs.insert(state.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
    if (state.selected < 0) state.selected = 0;
    else if (static_cast<INT>(at) <= state.selected) ++state.selected;
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(at);
}

LRESULT GetItem(const TabState& state, WPARAM wParam, TCITEMW* item) {
    if (!item || wParam >= state.tabs.size()) return FALSE;
    const Tab& tab = state.tabs[wParam];
    if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        size_t n = std::min<size_t>(tab.text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::copy_n(tab.text.begin(), n, item->pszText);
        item->pszText[n] = 0;
    }
    if (item->mask & TCIF_PARAM) item->lParam = tab.param;
    return TRUE;
}

}  // namespace

LRESULT CALLBACK TabControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = StateOf<TabState>(hwnd);
    if (!state) return 0;
    switch (message) {
        case TCM_INSERTITEMW: return Insert(hwnd, *state, wParam, reinterpret_cast<const TCITEMW*>(lParam));
        case TCM_GETITEMW: return GetItem(*state, wParam, reinterpret_cast<TCITEMW*>(lParam));
        case TCM_GETITEMCOUNT: return static_cast<LRESULT>(state->tabs.size());
        case TCM_DELETEITEM: {
            if (wParam >= state->tabs.size()) return FALSE;
            state->tabs.erase(state->tabs.begin() + static_cast<std::ptrdiff_t>(wParam));
            INT index = static_cast<INT>(wParam);
            if (index == state->selected) state->selected = -1;
            else if (index < state->selected) --state->selected;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            state->tabs.clear();
            state->selected = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMRECT: {
            std::vector<RECT> rects = Layout(hwnd, *state);
            if (wParam >= rects.size() || !lParam) return FALSE;
            *reinterpret_cast<RECT*>(lParam) = rects[wParam];
            return TRUE;
        }
        case TCM_GETCURSEL: return state->selected;
        case TCM_SETCURSEL: {
            if (wParam >= state->tabs.size()) return -1;
            INT old = state->selected;
            state->selected = static_cast<INT>(wParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case platform::user::kUserChooseItem: Choose(hwnd, *state, static_cast<INT>(wParam)); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            if (wParam == VK_LEFT) Choose(hwnd, *state, state->selected - 1);
            if (wParam == VK_RIGHT) Choose(hwnd, *state, state->selected + 1);
            return 0;
        case WM_LBUTTONDOWN: {
            POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            std::vector<RECT> rects = Layout(hwnd, *state);
            for (size_t i = 0; i < rects.size(); ++i)
                if (PtInRect(&rects[i], at)) {
                    Choose(hwnd, *state, static_cast<INT>(i));
                    break;
                }
            return 0;
        }
        default:
            if (LRESULT result = 0; platform::user::HandleFontMessage(hwnd, message, wParam, lParam, result))
                return result;
            if (message == WM_ERASEBKGND) return 1;
            if (message == WM_PAINT)
                return platform::user::PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc, *state); });
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::comctl
