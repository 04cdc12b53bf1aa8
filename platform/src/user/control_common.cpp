// Fonts, colours and text drawing shared by the standard controls.
#include "user/control_common.h"

#include <algorithm>

namespace platform::user {

// Answers only for a known window; false tells the caller to handle the message itself. The handle
// is stored as given, not copied or owned, and a nonzero low word of lParam asks for a full
// repaint.
bool HandleFontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    auto window = Find(hwnd);
    if (!window) return false;
    if (message == WM_SETFONT) {
        window->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
        result = 0;
        return true;
    }
    if (message == WM_GETFONT) {
        result = reinterpret_cast<LRESULT>(window->font);
        return true;
    }
    return false;
}

HBRUSH ControlBrush(HWND hwnd, HDC dc, UINT ctlColorMessage) {
    auto window = Find(hwnd);
    HWND parent = window ? window->parent : nullptr;
    // The parent picks the colours first. A zero answer, or no parent at all, falls back to the
    // default procedure's brush for the same WM_CTLCOLOR* message.
    LRESULT brush = parent ? SendMessageW(parent, ctlColorMessage, reinterpret_cast<WPARAM>(dc),
                                          reinterpret_cast<LPARAM>(hwnd))
                           : 0;
    if (!brush) brush = DefWindowProcW(hwnd, ctlColorMessage, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(brush);
}

void DrawControlText(HWND hwnd, HDC dc, const RECT& rect, const std::u16string& text, int align, bool centerY,
                     COLORREF color) {
    if (text.empty()) return;
    auto window = Find(hwnd);
    HGDIOBJ old = nullptr;
    // The previous font is put back at the end, so dc leaves with the font it came in with.
    if (window && window->font) old = SelectObject(dc, window->font);
    // "&" marks a mnemonic; it is not drawn ("&&" draws one).
    std::u16string shown;
    // For example, "Save && &Exit" becomes "Save & Exit". A single "&" as the last character has
    // nothing after it, so it is kept and drawn.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            if (text[i + 1] == u'&') shown.push_back(u'&');
            ++i;
            if (text[i] != u'&') shown.push_back(text[i]);
            continue;
        }
        shown.push_back(text[i]);
    }
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<INT>(shown.size()), &size);
    LONG x = rect.left;
    // Any other align value stays left. For a rect from 0 to 100 and text 40 wide, x is 30 when
    // centred and 60 when right-aligned. Text wider than the rect starts left of rect.left.
    if (align == 1) x = rect.left + (rect.right - rect.left - size.cx) / 2;
    if (align == 2) x = rect.right - size.cx;
    LONG y = centerY ? rect.top + (rect.bottom - rect.top - size.cy) / 2 : rect.top;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    TextOutW(dc, x, y, shown.c_str(), static_cast<INT>(shown.size()));
    if (old) SelectObject(dc, old);
}

void DrawArrowGlyph(HDC dc, const RECT& box, ArrowDirection direction, HBRUSH brush) {
    const LONG width = box.right - box.left, height = box.bottom - box.top;
    // For a 12 by 16 box, n is 4, the centre column is left + 5 and the first row is top + 6. With
    // Up the rows are 1, 3, 5 and 7 pixels wide; with Down the same rows come widest first.
    const LONG n = std::clamp<LONG>(std::min(width, height) / 3, 2, 4);
    const bool vertical = direction == ArrowDirection::Up || direction == ArrowDirection::Down;
    const bool tipFirst = direction == ArrowDirection::Up || direction == ArrowDirection::Left;
    // The centre line of the glyph and the first of its n rows (or columns).
    const LONG centre = vertical ? box.left + (width - 1) / 2 : box.top + (height - 1) / 2;
    const LONG start = vertical ? box.top + (height - n) / 2 : box.left + (width - n) / 2;
    for (LONG i = 0; i < n; ++i) {
        const LONG half = tipFirst ? i : n - 1 - i;
        RECT line = vertical ? RECT{centre - half, start + i, centre + half + 1, start + i + 1}
                             : RECT{start + i, centre - half, start + i + 1, centre + half + 1};
        FillRect(dc, &line, brush);
    }
}

void SendDrawItem(HWND hwnd, HDC dc, UINT type, UINT itemId, UINT state, ULONG_PTR data) {
    auto window = Find(hwnd);
    // Nothing is sent when the control or its parent is gone.
    if (!window || !window->parent) return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = type;
    dis.CtlID = static_cast<UINT>(window->id);
    dis.itemID = itemId;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    // rcItem is the control's whole client area, whichever item is drawn.
    dis.rcItem = ClientRectOf(*window);
    dis.itemData = data;
    SendMessageW(window->parent, WM_DRAWITEM, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&dis));
}

}  // namespace platform::user
