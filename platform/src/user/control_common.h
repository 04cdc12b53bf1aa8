// What the standard controls share: their private state, fonts, colours and text drawing.
#pragma once

#include <memory>
#include <string>

#include "user/user_internal.h"

namespace platform::user {

// The control's state of kind T, made on first use; null when the window is gone.
template <class T>
T* StateOf(HWND hwnd) {
    auto window = Find(hwnd);
    if (!window) return nullptr;
    if (!window->control) window->control = std::make_unique<T>();
    return dynamic_cast<T*>(window->control.get());
}

// Answers WM_PAINT: `paint(dc)` between BeginPaint and EndPaint (not called when no device
// context could be had).
template <class Painter>
LRESULT PaintControl(HWND hwnd, Painter&& paint) {
    PAINTSTRUCT ps;
    if (HDC dc = BeginPaint(hwnd, &ps)) paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

// WM_SETFONT and WM_GETFONT of every control; true when the message was one of them.
bool HandleFontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The brush the parent gives for a control's colours (WM_CTLCOLOR*), set up in dc.
HBRUSH ControlBrush(HWND hwnd, HDC dc, UINT ctlColorMessage);

// Draws text in rect with the control's font: align 0 left, 1 centre, 2 right; vertically
// centred when centerY.
void DrawControlText(HWND hwnd, HDC dc, const RECT& rect, const std::u16string& text, int align, bool centerY,
                     COLORREF color);

// Which way an arrow glyph points.
enum class ArrowDirection { Up, Down, Left, Right };

// A solid triangle centred in box, its tip towards `direction` (the glyph of scroll, spin
// and drop-down buttons): n rows (columns for left and right) from the one-pixel tip to a
// base 2n - 1 pixels wide, n growing with the box from 2 to 4.
void DrawArrowGlyph(HDC dc, const RECT& box, ArrowDirection direction, HBRUSH brush);

// WM_DRAWITEM to the parent for an owner-drawn control.
void SendDrawItem(HWND hwnd, HDC dc, UINT type, UINT itemId, UINT state, ULONG_PTR data);

// The style's low bits that pick the kind of control.
inline DWORD StyleOf(HWND hwnd) {
    auto window = Find(hwnd);
    return window ? window->style : 0;
}

}  // namespace platform::user
