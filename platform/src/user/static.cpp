// The static control: text, icons, bitmaps, rectangles, frames and owner-drawn statics.
#include <algorithm>
#include <string>
#include <vector>

#include "user/control_common.h"
#include "user/image_internal.h"
#include "user/system_classes.h"

namespace platform::user {
namespace {

// Image state of a static control. imageType records whether image is an icon or a bitmap.
struct StaticState : ControlState {
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
    WORD resourceId = 0;  // an image named by number in the dialog template, loaded on first paint
};

void Paint(HWND hwnd, HDC dc) {
    auto window = Find(hwnd);
    auto* state = StateOf<StaticState>(hwnd);
    if (!window || !state) return;
    RECT client = ClientRectOf(*window);
    DWORD kind = window->style & SS_TYPEMASK;
    if (kind == SS_OWNERDRAW) {
        // Owner-drawn statics are painted entirely by the parent through WM_DRAWITEM.
        SendDrawItem(hwnd, dc, ODT_STATIC, 0, (window->style & WS_DISABLED) ? ODS_DISABLED : 0, 0);
        return;
    }
    // The brush the parent returns for WM_CTLCOLORSTATIC may be null, in which case the
    // button-face brush is used.
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    switch (kind) {
        // Solid rectangle styles use fixed system colours and ignore the parent's brush.
        case SS_BLACKRECT: FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWTEXT)); return;
        case SS_GRAYRECT: FillRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW)); return;
        case SS_BLACKFRAME:
        case SS_ETCHEDFRAME:
            FillRect(dc, &client, brush);
            FrameRect(dc, &client, GetSysColorBrush(kind == SS_BLACKFRAME ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
            return;
        default: break;
    }
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    if (kind == SS_ICON || kind == SS_BITMAP) {
        UINT type = kind == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP;
        // A template image given by number is loaded on the first paint and kept in state->image.
        // If loading fails, it is tried again on every paint.
        if (!state->image && state->resourceId)
            state->image = LoadImageW(window->instance, MAKEINTRESOURCEW(state->resourceId), type, 0, 0, 0);
        if (state->image) DrawImage(dc, 0, 0, state->image, type);
        return;
    }
    int align = kind == SS_CENTER ? 1 : kind == SS_RIGHT ? 2 : 0;
    const COLORREF colour = GetSysColor(window->style & WS_DISABLED ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    const bool centerY = (window->style & SS_CENTERIMAGE) != 0;
    // Styles numbered above SS_RIGHT, and any style with SS_CENTERIMAGE, draw their text in one
    // call with no wrapping.
    if (kind > SS_RIGHT || centerY) {
        DrawControlText(hwnd, dc, client, window->text, align, centerY, colour);
        return;
    }
    // Left, centred and right texts break into lines at blanks where they are wider than
    // the control, and at line breaks.
    HGDIOBJ oldFont = window->font ? SelectObject(dc, window->font) : nullptr;
    auto width = [&](const std::u16string& text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<INT>(text.size()), &size);
        return size;
    };
    // The height of one line is the height of "X", and at least 1 so that rows always advance.
    const LONG lineHeight = std::max<LONG>(width(u"X").cy, 1);
    std::vector<std::u16string> lines;
    size_t start = 0;
    // Because this loop uses <=, empty text and text ending in a line break each still produce a
    // final empty line.
    while (start <= window->text.size()) {
        size_t end = window->text.find(u'\n', start);
        if (end == std::u16string::npos) end = window->text.size();
        std::u16string paragraph = window->text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
        std::u16string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t blank = paragraph.find(u' ', at);
            if (blank == std::u16string::npos) blank = paragraph.size();
            std::u16string word = paragraph.substr(at, blank - at);
            std::u16string longer = line.empty() ? word : line + u" " + word;
            // A word is added to the line unless the line is already non-empty and adding it would
            // exceed the client width. A single word wider than the control stays unbroken on its
            // own line. Example: "aa bb" in a control that is too narrow for both words gives the
            // lines "aa" and "bb".
            if (!line.empty() && width(longer).cx > client.right) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            at = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    if (oldFont) SelectObject(dc, oldFont);
    RECT row = client;
    for (const auto& line : lines) {
        // Lines that would start below the client area are not drawn.
        if (row.top >= client.bottom) break;
        DrawControlText(hwnd, dc, row, line, align, false, colour);
        row.top += lineHeight;
    }
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Font messages are answered before the state check.
    if (HandleFontMessage(hwnd, message, wParam, lParam, result)) return result;
    auto* state = StateOf<StaticState>(hwnd);
    if (!state) return 0;
    switch (message) {
        case WM_GETDLGCODE: return DLGC_STATIC;
        case STM_SETIMAGE:
        case STM_SETICON: {
            // Only STM_SETIMAGE with wParam 0xFFFF names a resource; any other value is an image
            // type.
            if (message == STM_SETIMAGE && wParam == 0xFFFF) {
                // The dialog manager names the template's image by number.
                state->resourceId = static_cast<WORD>(lParam);
                return 0;
            }
            HANDLE old = state->image;
            // STM_SETICON carries the handle in wParam, while STM_SETIMAGE carries it in lParam
            // with the image type in wParam. An explicit image replaces any pending template
            // resource.
            state->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : lParam);
            state->imageType = message == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
            state->resourceId = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            // The previous handle is returned.
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
        case STM_GETICON: return reinterpret_cast<LRESULT>(state->image);
        case WM_LBUTTONDOWN:
            // Clicks are reported to the parent only for controls with SS_NOTIFY.
            if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
            return 0;
        case WM_SETTEXT:
        case WM_ENABLE:
            // New text or a new enabled state changes how the control looks, so it is repainted;
            // the default procedure still stores the text.
            InvalidateRect(hwnd, nullptr, TRUE);
            return DefWindowProcW(hwnd, message, wParam, lParam);
        // Returning 1 skips the erase, because every Paint branch fills the client area or leaves
        // it to the owner.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::user
