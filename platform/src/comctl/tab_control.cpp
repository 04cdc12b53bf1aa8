// The tab control: a row of tabs, one of them selected.
//
// TCM_SETCURSEL changes the selection without a word to the parent. A user's choice (a click
// on a tab, or the left and right keys) asks the parent first with TCN_SELCHANGING through
// WM_NOTIFY (a non-zero answer keeps the selection), then selects and sends TCN_SELCHANGE.
//
// Tabs that do not fit in one row: with TCS_MULTILINE they wrap into rows (TCM_GETROWCOUNT),
// the row of the selected tab next to the page and, when there are several, each stretched
// to the full width unless TCS_RAGGEDRIGHT; without it the row scrolls, through an up-down
// control (the scroll arrows) at its right end, and a newly selected tab is scrolled into
// view. TCM_GETITEMRECT answers where a tab stands now (left of the control when scrolled
// out).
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
constexpr LONG kEdge = 2;           // between the control's edge and the tabs
constexpr LONG kArrowsWidth = 32;   // the scroll arrows of a single row that does not fit
constexpr INT kArrowsId = 1;

struct Tab {
    std::u16string text;
    LPARAM param = 0;
};

struct TabState : ControlState {
    std::vector<Tab> tabs;
    INT selected = -1;
    INT first = 0;           // a single row's first tab shown (the others scrolled out to the left)
    HWND arrows = nullptr;   // the up-down control that scrolls a single row
};

// Where the tabs stand. A single row that does not fit is scrolled by `first` and ends at
// `visibleRight`, where the scroll arrows begin; TCS_MULTILINE wraps the tabs into rows
// instead, the row of the selected tab next to the page.
struct TabLayout {
    std::vector<RECT> rects;
    INT rows = 1;
    bool scrolls = false;
    LONG visibleRight = 0;
    INT lastFirst = 0;       // the highest `first` a scrolled row needs to show its last tab
};

std::vector<LONG> TabWidths(HWND hwnd, const TabState& state) {
    std::vector<LONG> widths;
    HDC dc = GetDC(hwnd);
    auto window = Find(hwnd);
    HGDIOBJ old = dc && window->font ? SelectObject(dc, window->font) : nullptr;
    for (const Tab& tab : state.tabs) {
        SIZE size{};
        if (dc) GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<INT>(tab.text.size()), &size);
        widths.push_back(size.cx + 2 * kTabPadding);
    }
    if (old) SelectObject(dc, old);
    if (dc) ReleaseDC(hwnd, dc);
    return widths;
}

TabLayout WrapRows(const std::vector<LONG>& widths, const TabState& state, LONG right, DWORD style) {
    TabLayout layout;
    std::vector<INT> rowOf(widths.size(), 0);
    std::vector<std::vector<size_t>> rows(1);
    LONG x = kEdge;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (x + widths[i] > right && !rows.back().empty()) {
            rows.emplace_back();
            x = kEdge;
        }
        rows.back().push_back(i);
        rowOf[i] = static_cast<INT>(rows.size()) - 1;
        x += widths[i];
    }
    layout.rows = static_cast<INT>(rows.size());
    layout.rects.resize(widths.size());
    const INT count = layout.rows;
    const INT selectedRow = state.selected >= 0 && state.selected < static_cast<INT>(widths.size())
                                ? rowOf[static_cast<size_t>(state.selected)]
                                : 0;
    for (INT row = 0; row < count; ++row) {
        // The selected tab's row is the lowest, next to the page; the rows after it follow
        // from the top in turn.
        const INT slot = (row - selectedRow + count - 1) % count;
        const LONG top = kEdge + slot * kTabHeight;
        const auto& members = rows[static_cast<size_t>(row)];
        LONG used = 0;
        for (size_t i : members) used += widths[i];
        // Rows are stretched to the full width when there are several (TCS_RAGGEDRIGHT keeps
        // them as they are).
        const LONG spare = count > 1 && !(style & TCS_RAGGEDRIGHT) ? std::max<LONG>(right - kEdge - used, 0) : 0;
        LONG left = kEdge;
        for (size_t k = 0; k < members.size(); ++k) {
            const LONG share = spare * static_cast<LONG>(k + 1) / static_cast<LONG>(members.size()) -
                               spare * static_cast<LONG>(k) / static_cast<LONG>(members.size());
            const LONG width = widths[members[k]] + share;
            layout.rects[members[k]] = RECT{left, top, left + width, top + kTabHeight};
            left += width;
        }
    }
    return layout;
}

TabLayout Layout(HWND hwnd, const TabState& state) {
    const std::vector<LONG> widths = TabWidths(hwnd, state);
    auto window = Find(hwnd);
    const LONG right = ClientRectOf(*window).right - kEdge;
    if (window->style & TCS_MULTILINE) return WrapRows(widths, state, right, window->style);
    TabLayout layout;
    LONG total = 0;
    for (LONG w : widths) total += w;
    layout.scrolls = kEdge + total > right;
    layout.visibleRight = layout.scrolls ? right - kArrowsWidth : right;
    if (layout.scrolls) {
        // The fewest tabs scrolled out that leave the last one whole.
        LONG rest = total;
        while (layout.lastFirst + 1 < static_cast<INT>(widths.size()) && kEdge + rest > layout.visibleRight)
            rest -= widths[static_cast<size_t>(layout.lastFirst++)];
    }
    const INT first = layout.scrolls ? std::clamp(state.first, 0, layout.lastFirst) : 0;
    LONG x = kEdge;
    for (INT i = 0; i < first; ++i) x -= widths[static_cast<size_t>(i)];
    for (LONG w : widths) {
        layout.rects.push_back(RECT{x, kEdge, x + w, kEdge + kTabHeight});
        x += w;
    }
    return layout;
}

// After the tabs, the size, the font or the selection changed: a single row that does not
// fit shows its scroll arrows (an up-down control at its right end), scrolled so that the
// selected tab shows when `showSelected`; one that fits has none.
void Refresh(HWND hwnd, TabState& state, bool showSelected) {
    TabLayout layout = Layout(hwnd, state);
    if (!layout.scrolls) {
        state.first = 0;
        if (state.arrows && IsWindow(state.arrows)) DestroyWindow(state.arrows);
        state.arrows = nullptr;
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    INT first = std::clamp(state.first, 0, layout.lastFirst);
    const INT selected = state.selected;
    if (showSelected && selected >= 0 && selected < static_cast<INT>(layout.rects.size())) {
        // Offsets from the start of the whole row.
        auto offset = [&](INT i, bool right) {
            const RECT& r = layout.rects[static_cast<size_t>(i)];
            return (right ? r.right : r.left) - layout.rects[0].left;
        };
        if (selected < first) first = selected;
        while (first < std::min(selected, layout.lastFirst) &&
               kEdge + offset(selected, true) - offset(first, false) > layout.visibleRight)
            ++first;
    }
    state.first = first;
    if (!state.arrows || !IsWindow(state.arrows)) {
        state.arrows = CreateWindowExW(0, UPDOWN_CLASSW, u"", WS_CHILD | WS_VISIBLE | UDS_HORZ, 0, 0, 0, 0, hwnd,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(kArrowsId)), nullptr, nullptr);
    }
    if (state.arrows) {
        SetWindowPos(state.arrows, HWND_TOP, layout.visibleRight, kEdge, kArrowsWidth, kTabHeight - 2,
                     SWP_NOACTIVATE);
        SendMessageW(state.arrows, UDM_SETRANGE32, 0, layout.lastFirst);
        SendMessageW(state.arrows, UDM_SETPOS32, 0, state.first);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, HDC dc, const TabState& state) {
    auto window = Find(hwnd);
    RECT client = ClientRectOf(*window);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    TabLayout layout = Layout(hwnd, state);
    RECT page{client.left, kEdge + layout.rows * kTabHeight, client.right, client.bottom};
    FrameRect(dc, &page, GetSysColorBrush(COLOR_BTNSHADOW));
    for (size_t i = 0; i < layout.rects.size(); ++i) {
        RECT r = layout.rects[i];
        // Tabs scrolled out to the left are not drawn; the arrows cover what lies under them.
        if (r.right <= kEdge || (layout.scrolls && r.left >= layout.visibleRight)) continue;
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
    Refresh(hwnd, state, true);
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
    Refresh(hwnd, state, false);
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
            Refresh(hwnd, *state, false);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            state->tabs.clear();
            state->selected = -1;
            Refresh(hwnd, *state, false);
            return TRUE;
        case TCM_GETROWCOUNT: return Layout(hwnd, *state).rows;
        case TCM_GETITEMRECT: {
            std::vector<RECT> rects = Layout(hwnd, *state).rects;
            if (wParam >= rects.size() || !lParam) return FALSE;
            *reinterpret_cast<RECT*>(lParam) = rects[wParam];
            return TRUE;
        }
        case TCM_GETCURSEL: return state->selected;
        case TCM_SETCURSEL: {
            if (wParam >= state->tabs.size()) return -1;
            INT old = state->selected;
            state->selected = static_cast<INT>(wParam);
            Refresh(hwnd, *state, true);
            return old;
        }
        case platform::user::kUserChooseItem: Choose(hwnd, *state, static_cast<INT>(wParam)); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            if (wParam == VK_LEFT) Choose(hwnd, *state, state->selected - 1);
            if (wParam == VK_RIGHT) Choose(hwnd, *state, state->selected + 1);
            return 0;
        case WM_HSCROLL:
            // The scroll arrows moved: their position is the first tab shown.
            if (state->arrows && reinterpret_cast<HWND>(lParam) == state->arrows &&
                LOWORD(wParam) == SB_THUMBPOSITION) {
                state->first = static_cast<SHORT>(HIWORD(wParam));
                Refresh(hwnd, *state, false);
            }
            return 0;
        case WM_SIZE: Refresh(hwnd, *state, true); return 0;
        case WM_LBUTTONDOWN: {
            POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            TabLayout layout = Layout(hwnd, *state);
            std::vector<RECT>& rects = layout.rects;
            if (layout.scrolls && at.x >= layout.visibleRight) return 0;
            for (size_t i = 0; i < rects.size(); ++i)
                if (PtInRect(&rects[i], at)) {
                    Choose(hwnd, *state, static_cast<INT>(i));
                    break;
                }
            return 0;
        }
        default:
            if (LRESULT result = 0; platform::user::HandleFontMessage(hwnd, message, wParam, lParam, result)) {
                if (message == WM_SETFONT) Refresh(hwnd, *state, true);
                return result;
            }
            if (message == WM_ERASEBKGND) return 1;
            if (message == WM_PAINT)
                return platform::user::PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc, *state); });
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::comctl
