// The button control: push and default push buttons, check boxes, radio buttons (plain
// and automatic), group boxes and owner-drawn buttons.
//
// BM_SETCHECK and BM_GETCHECK send no notification; a click (BM_CLICK, the space bar, the
// mouse) checks an automatic box or radio button and then sends BN_CLICKED to the parent.
#include <algorithm>

#include "user/control_common.h"
#include "user/system_classes.h"

namespace platform::user {
namespace {

// `check` holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE. `pushed` is true while the mouse
// button or space bar is held down on the control, and `focused` follows WM_SETFOCUS and
// WM_KILLFOCUS. `image` and `imageType` are stored by BM_SETIMAGE and returned by BM_GETIMAGE.
struct ButtonState : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    HANDLE image = nullptr;
    WPARAM imageType = 0;
};

// Keeps only the type bits of the style, such as BS_AUTOCHECKBOX or BS_GROUPBOX.
DWORD Kind(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

// The other automatic radio buttons of the button's group (between WS_GROUP marks).
void UncheckGroupSiblings(HWND hwnd) {
    auto window = Find(hwnd);
    auto parent = window ? Find(window->parent) : nullptr;
    if (!parent) return;
    const auto& list = parent->children;
    auto at = std::find(list.begin(), list.end(), hwnd);
    if (at == list.end()) return;
    // Walks back to the nearest earlier-or-same sibling with WS_GROUP, or to the first child. For
    // children A(WS_GROUP), B, C(WS_GROUP), D, a call for D stops at C.
    auto first = at;
    while (first != list.begin()) {
        auto w = Find(*first);
        if (w && (w->style & WS_GROUP)) break;
        --first;
    }
    for (auto it = first; it != list.end(); ++it) {
        auto w = Find(*it);
        if (!w) continue;
        // The first member carries WS_GROUP itself, so it is skipped when testing for the end of
        // the group. For the example above, the loop visits C and D and then reaches the end of
        // the list.
        if (it != first && (w->style & WS_GROUP)) break;
        // Only automatic radio buttons of this class are unchecked; plain radio buttons and other
        // controls in the group are left alone. BM_SETCHECK is used so each sibling also repaints
        // and drops WS_TABSTOP.
        if (*it != hwnd && (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON && w->cls->proc == ButtonProc)
            SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Group boxes ignore clicks. The automatic kinds change their check through BM_SETCHECK, so
// repainting and tab-stop handling apply. Plain check boxes and radio buttons only notify, leaving
// the check to the parent.
void Click(HWND hwnd) {
    DWORD kind = Kind(hwnd);
    if (kind == BS_GROUPBOX) return;
    if (kind == BS_AUTOCHECKBOX) {
        auto* state = StateOf<ButtonState>(hwnd);
        SendMessageW(hwnd, BM_SETCHECK, state && state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (kind == BS_AUTO3STATE) {
        auto* state = StateOf<ButtonState>(hwnd);
        // Cycles unchecked → checked → indeterminate → unchecked: (0+1)%3 = 1, (1+1)%3 = 2,
        // (2+1)%3 = 0.
        SendMessageW(hwnd, BM_SETCHECK, state ? (state->check + 1) % 3 : BST_CHECKED, 0);
    } else if (kind == BS_AUTORADIOBUTTON) {
        // The clicked button is checked before its siblings are unchecked, so at no point is the
        // whole group unchecked.
        SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroupSiblings(hwnd);
    }
    // The notification is skipped when the button no longer exists after the check changes above.
    if (IsWindow(hwnd)) NotifyParent(hwnd, BN_CLICKED);
}

// Fills the pixels whose centres lie within `radius` of the centre of box (a disc).
void FillDisc(HDC dc, const RECT& box, double radius, HBRUSH brush) {
    // Tests each pixel's centre (x + 0.5) against the circle. For a 13-pixel box at 0, cx is 6.5,
    // so on row 6 every column 0–12 lies within radius 6.5.
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    for (LONG y = box.top; y < box.bottom; ++y) {
        const double dy = y + 0.5 - cy;
        LONG first = box.right, last = box.left - 1;
        for (LONG x = box.left; x < box.right; ++x) {
            const double dx = x + 0.5 - cx;
            if (dx * dx + dy * dy <= radius * radius) first = std::min(first, x), last = std::max(last, x);
        }
        // A row with no covered pixel leaves first > last and is skipped; each other row is filled
        // as a single span.
        if (first > last) continue;
        RECT span{first, y, last + 1, y + 1};
        FillRect(dc, &span, brush);
    }
}

// A radio button's mark: a round ring with the window colour inside, a dot in it when
// checked; the corners of the square stay the button's background.
void DrawRadioMark(HDC dc, const RECT& mark, bool checked, HBRUSH ring, HBRUSH inside) {
    // For the 13-pixel mark, outer is 6.5. The inner disc of radius 5.5 leaves a one-pixel ring,
    // and the dot has radius 2.5.
    const double outer = (mark.right - mark.left) / 2.0;
    FillDisc(dc, mark, outer, ring);
    FillDisc(dc, mark, outer - 1, inside);
    if (checked) FillDisc(dc, mark, outer - 4, ring);
}

// A check box's mark: a framed square with the window colour inside, a tick when checked,
// a grey square when indeterminate.
void DrawCheckMark(HDC dc, const RECT& mark, UINT check, HBRUSH frame, HBRUSH inside) {
    FillRect(dc, &mark, inside);
    FrameRect(dc, &mark, frame);
    if (check == BST_INDETERMINATE) {
        // Inset 3 pixels on every side, giving a 7×7 grey square in a 13-pixel mark.
        RECT dot{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3};
        FillRect(dc, &dot, GetSysColorBrush(COLOR_GRAYTEXT));
    }
    if (check != BST_CHECKED) return;
    // The tick: three pixels thick, down from (3,6) to (5,8), then up to (9,4).
    for (LONG x = 3; x <= 9; ++x) {
        // Each column is one pixel wide and three tall. For example, x = 9 gives y = 4 and fills
        // rows 4 to 6 of the mark.
        const LONG y = x <= 5 ? 6 + (x - 3) : 8 - (x - 5);
        RECT stroke{mark.left + x, mark.top + y, mark.left + x + 1, mark.top + y + 3};
        FillRect(dc, &stroke, frame);
    }
}

void Paint(HWND hwnd, HDC dc) {
    auto window = Find(hwnd);
    auto* state = StateOf<ButtonState>(hwnd);
    if (!window || !state) return;
    RECT client = ClientRectOf(*window);
    DWORD kind = window->style & BS_TYPEMASK;
    bool enabled = !(window->style & WS_DISABLED);
    COLORREF textColor = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    if (kind == BS_OWNERDRAW) {
        // Owner-drawn buttons paint nothing themselves; the parent gets the item state built from
        // pushed, focused and disabled.
        UINT itemState = (state->pushed ? ODS_SELECTED : 0) | (state->focused ? ODS_FOCUS : 0) |
                         (enabled ? 0 : ODS_DISABLED);
        SendDrawItem(hwnd, dc, ODT_BUTTON, 0, itemState, 0);
        return;
    }
    // The parent may supply a brush through WM_CTLCOLORBTN; when it returns none, the system
    // button face is used.
    HBRUSH face = ControlBrush(hwnd, dc, WM_CTLCOLORBTN);
    FillRect(dc, &client, face ? face : GetSysColorBrush(COLOR_BTNFACE));
    HBRUSH dark = GetSysColorBrush(COLOR_WINDOWTEXT);
    if (kind == BS_GROUPBOX) {
        // The frame starts 6 pixels down, so the 14-pixel label strip, inset 8 pixels on each
        // side, spans the frame's top edge.
        RECT frame{client.left, client.top + 6, client.right, client.bottom};
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT label{client.left + 8, client.top, client.right - 8, client.top + 14};
        DrawControlText(hwnd, dc, label, window->text, 0, false, textColor);
        return;
    }
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &client, dark);
        if (kind == BS_DEFPUSHBUTTON) {
            // A default push button gets a second frame one pixel inside the first, giving it a
            // two-pixel border.
            RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
            FrameRect(dc, &inner, dark);
        }
        DrawControlText(hwnd, dc, client, window->text, 1, true, textColor);
        return;
    }
    // Check boxes and radio buttons: a 13-pixel mark, then the text.
    LONG box = 13;
    // Centres the mark vertically with integer division: a 20-pixel-high client gives top = (20 −
    // 13) / 2 = 3.
    LONG top = client.top + (client.bottom - client.top - box) / 2;
    RECT mark{client.left, top, client.left + box, top + box};
    HBRUSH inside = GetSysColorBrush(COLOR_WINDOW);
    if (IsRadio(kind))
        DrawRadioMark(dc, mark, state->check == BST_CHECKED, dark, inside);
    else
        DrawCheckMark(dc, mark, state->check, dark, inside);
    // The text starts 4 pixels right of the mark, 17 pixels from the left edge.
    RECT label{client.left + box + 4, client.top, client.right, client.bottom};
    DrawControlText(hwnd, dc, label, window->text, 0, true, textColor);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Font messages are handled before the state lookup. A window without button state answers 0
    // to every other message, including WM_PAINT.
    if (HandleFontMessage(hwnd, message, wParam, lParam, result)) return result;
    auto* state = StateOf<ButtonState>(hwnd);
    if (!state) return 0;
    DWORD kind = Kind(hwnd);
    switch (message) {
        case WM_GETDLGCODE:
            switch (kind) {
                case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_PUSHBUTTON:
                case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_GROUPBOX: return DLGC_STATIC;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
                default: return DLGC_BUTTON;
            }
        case BM_GETCHECK:
            // Push buttons and group boxes always report unchecked. Owner-drawn buttons also stay
            // unchecked, because BM_SETCHECK never changes their state.
            return (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_GROUPBOX) ? 0 : state->check;
        case BM_SETCHECK: {
            UINT next = static_cast<UINT>(wParam);
            // Indeterminate is accepted only by three-state kinds and becomes checked elsewhere.
            // Any value above BST_INDETERMINATE, such as 5, also becomes checked.
            if (next == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) next = BST_CHECKED;
            if (next > BST_INDETERMINATE) next = BST_CHECKED;
            if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_GROUPBOX || kind == BS_OWNERDRAW)
                return 0;
            // The button repaints only when its check actually changes.
            if (state->check != next) {
                state->check = next;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            // A checked radio button becomes its group's tab stop.
            if (IsRadio(kind)) {
                auto window = Find(hwnd);
                // Unchecking removes the tab stop. This also happens when UncheckGroupSiblings
                // clears a sibling, so only the checked button of a group can be tabbed to.
                if (next == BST_CHECKED) window->style |= WS_TABSTOP;
                else window->style &= ~WS_TABSTOP;
            }
            return 0;
        }
        case BM_GETSTATE:
            // Combines the check value with the BST_PUSHED and BST_FOCUS bits.
            return state->check | (state->pushed ? BST_PUSHED : 0) | (state->focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            // Any nonzero wParam shows the button pressed. This only changes the look; releasing
            // it here never clicks.
            state->pushed = wParam != 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_SETSTYLE: {
            auto window = Find(hwnd);
            // Replaces the low 16 bits of the style, the button's own style bits, and keeps the
            // window style bits above them. It repaints only when LOWORD(lParam) is nonzero.
            window->style = (window->style & ~0xFFFFu) | LOWORD(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case BM_CLICK:
            // BM_CLICK is a simulated press and release at (0,0). A disabled button ignores the
            // press, so `pushed` stays false and the release does not click.
            SendMessageW(hwnd, WM_LBUTTONDOWN, 0, 0);
            SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
            return 0;
        case BM_SETIMAGE: {
            HANDLE old = state->image;
            state->image = reinterpret_cast<HANDLE>(lParam);
            state->imageType = wParam;
            InvalidateRect(hwnd, nullptr, TRUE);
            // The previous handle is handed back to the caller; it is not released here.
            return reinterpret_cast<LRESULT>(old);
        }
        case BM_GETIMAGE: return reinterpret_cast<LRESULT>(state->image);
        case WM_LBUTTONDOWN:
            if (!IsWindowEnabled(hwnd)) return 0;
            state->pushed = true;
            // Pressing the button takes the focus, which brings WM_SETFOCUS before the button
            // repaints as pushed.
            SetFocus(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONUP:
            // A release clicks only when a press on this button came first. `pushed` is cleared
            // before Click so the click cannot repeat.
            if (!state->pushed) return 0;
            state->pushed = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            Click(hwnd);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) state->pushed = true;
            return 0;
        case WM_KEYUP:
            // The space bar clicks only on release after a press, as the mouse does.
            if (wParam == VK_SPACE && state->pushed) {
                state->pushed = false;
                Click(hwnd);
            }
            return 0;
        case WM_SETFOCUS:
            state->focused = true;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            state->focused = false;
            // Losing focus also cancels a press in progress, so a later mouse-up or space release
            // does not click.
            state->pushed = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
            return 0;
        case WM_SETTEXT:
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            // The control repaints, then default handling stores the new text or enabled state.
            return DefWindowProcW(hwnd, message, wParam, lParam);
        // Returns 1 so no separate erase happens; Paint fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::user
