// The edit control (single line, and multi-line without scrolling).
//
// Typed characters arrive as WM_CHAR through the control's window procedure, so a subclass
// can drop them. Every change of the text, typed or set with WM_SETTEXT or
// EM_REPLACESEL, sends EN_UPDATE and then EN_CHANGE to the parent; EM_SETSEL, EM_LIMITTEXT
// and EM_EMPTYUNDOBUFFER send nothing. Focus changes send EN_SETFOCUS and EN_KILLFOCUS.
#include <algorithm>

#include "user/control_common.h"
#include "user/system_classes.h"

namespace platform::user {
namespace {

// Default cap on the text length in characters; EM_LIMITTEXT with 0 and WM_NCCREATE both fall back
// to or stop at kMaxLimit instead.
constexpr size_t kDefaultLimit = 30000;
constexpr size_t kMaxLimit = 0x7FFFFFFE;

// Per-control state kept next to the window's text; selStart and selEnd are character offsets, and
// every handler that sets them keeps selStart <= selEnd.
struct EditState : ControlState {
    size_t limit = kDefaultLimit;
    size_t selStart = 0;
    size_t selEnd = 0;
    // Holds the whole text as it was before the last change made with undo kept, not a list of
    // edits.
    std::u16string undo;
    bool canUndo = false;
    bool modified = false;
};

// The edit keeps no copy of its own: the text lives in the shared window record, so
// WM_GETTEXT-style readers and this code see the same string.
std::u16string& TextOf(HWND hwnd) { return Find(hwnd)->text; }

void Changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, EN_UPDATE);
    // EN_UPDATE goes to the parent first; if its handler destroys the control, EN_CHANGE is
    // skipped.
    if (IsWindow(hwnd)) NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection; false (and EN_MAXTEXT) when the limit leaves no room.
bool ReplaceSelection(HWND hwnd, EditState& state, std::u16string_view insert, bool keepUndo) {
    auto& text = TextOf(hwnd);
    // Both ends are clamped to the current text, so a selection left past the end cannot make
    // replace run out of range.
    size_t start = std::min(state.selStart, text.size());
    size_t end = std::min(state.selEnd, text.size());
    size_t after = text.size() - (end - start);
    // Room is what the limit allows once the selection is gone; e.g. limit 10, text of 8 with 3
    // selected gives after 5 and room 5, so an insert of 7 is cut to 5 and EN_MAXTEXT follows.
    size_t room = state.limit > after ? state.limit - after : 0;
    bool clipped = insert.size() > room;
    if (clipped) insert = insert.substr(0, room);
    // Nothing to insert and nothing to delete means no change at all: no undo snapshot, no
    // modified flag, no EN_UPDATE or EN_CHANGE.
    if (insert.empty() && start == end) {
        if (clipped) NotifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    if (keepUndo) {
        // The snapshot is taken before the replace, so EM_UNDO can swap back to this exact text.
        state.undo = text;
        state.canUndo = true;
    }
    text.replace(start, end - start, insert);
    // The caret lands right after the inserted text, with an empty selection.
    state.selStart = state.selEnd = start + insert.size();
    state.modified = true;
    // EN_MAXTEXT is sent before EN_UPDATE and EN_CHANGE; the IsWindow check covers a parent that
    // destroys the control while handling it.
    if (clipped) NotifyParent(hwnd, EN_MAXTEXT);
    if (IsWindow(hwnd)) Changed(hwnd);
    return true;
}

void OnChar(HWND hwnd, EditState& state, WCHAR ch) {
    DWORD style = StyleOf(hwnd);
    // A read-only edit beeps for every character, backspace included, and changes nothing.
    if (style & ES_READONLY) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    if (ch == VK_BACK) {
        // With no selection, backspace first widens it by one character to the left and then
        // deletes it; at offset 0 there is nothing to delete and no beep.
        if (state.selStart == state.selEnd) {
            if (state.selStart == 0) return;
            state.selStart--;
        }
        ReplaceSelection(hwnd, state, u"", true);
        return;
    }
    // Other control characters, Enter and Tab among them, are dropped without a sound.
    if (ch < 0x20) return;
    // ES_NUMBER accepts only the ASCII digits; anything else beeps.
    if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    // Only ASCII letters change case, by the fixed distance of 32 between the two cases; with both
    // styles set the lowercase step runs last and wins.
    if (style & ES_UPPERCASE) ch = (ch >= u'a' && ch <= u'z') ? static_cast<WCHAR>(ch - 32) : ch;
    if (style & ES_LOWERCASE) ch = (ch >= u'A' && ch <= u'Z') ? static_cast<WCHAR>(ch + 32) : ch;
    std::u16string one(1, ch);
    ReplaceSelection(hwnd, state, one, true);
}

void Paint(HWND hwnd, HDC dc) {
    auto window = Find(hwnd);
    if (!window) return;
    RECT client = ClientRectOf(*window);
    // A disabled edit is coloured like a read-only one, through WM_CTLCOLORSTATIC rather than
    // WM_CTLCOLOREDIT.
    bool readOnly = (window->style & ES_READONLY) || (window->style & WS_DISABLED);
    HBRUSH brush = ControlBrush(hwnd, dc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    if ((window->exStyle & WS_EX_CLIENTEDGE) || (window->style & WS_BORDER))
        FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    std::u16string shown = window->text;
    // A password edit shows one '*' for each character, so the drawn width follows the real
    // length.
    if (window->style & ES_PASSWORD) shown.assign(shown.size(), u'*');
    // Mnemonic marks mean nothing in an edit: double them so they show as typed.
    std::u16string literal;
    for (char16_t c : shown) {
        literal.push_back(c);
        if (c == u'&') literal.push_back(u'&');
    }
    // Text is inset 2 pixels from the left and right edges.
    RECT inner{client.left + 2, client.top, client.right - 2, client.bottom};
    // ES_CENTER is tested before ES_RIGHT, so centring wins when both are set.
    int align = (window->style & ES_CENTER) ? 1 : (window->style & ES_RIGHT) ? 2 : 0;
    DrawControlText(hwnd, dc, inner, literal, align, !(window->style & ES_MULTILINE),
                    GetSysColor(window->style & WS_DISABLED ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Font messages are handled before the state lookup, so they work for any edit window.
    if (HandleFontMessage(hwnd, message, wParam, lParam, result)) return result;
    auto* state = StateOf<EditState>(hwnd);
    if (!state) return 0;
    auto& text = TextOf(hwnd);
    switch (message) {
        case WM_NCCREATE: {
            LRESULT ok = DefWindowProcW(hwnd, message, wParam, lParam);
            // Once the default handling has run, creation text longer than the limit raises the
            // limit to its length, capped at kMaxLimit, so a later EM_REPLACESEL does not find the
            // control already over its cap.
            if (text.size() > state->limit) state->limit = std::min(text.size(), kMaxLimit);
            return ok;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Every key is asked for only when both ES_MULTILINE and ES_WANTRETURN are set; either
            // alone is not enough.
            if ((StyleOf(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_CHAR: OnChar(hwnd, *state, static_cast<WCHAR>(wParam)); return 0;
        case WM_SETTEXT:
            // Setting text resets the selection, drops the undo snapshot and clears the modified
            // flag, and still notifies the parent; a null lParam empties the text.
            text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
            state->selStart = state->selEnd = 0;
            state->canUndo = false;
            state->undo.clear();
            state->modified = false;
            Changed(hwnd);
            return TRUE;
        case EM_GETSEL: {
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(state->selStart);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(state->selEnd);
            // The return packs both offsets into 16-bit halves, e.g. 3..7 gives start in the low
            // word and 7 in the high; beyond 0xFFFF the packed form cannot hold them and -1 is
            // returned, while the pointers still get the full values.
            if (state->selStart > 0xFFFF || state->selEnd > 0xFFFF) return -1;
            return MAKELRESULT(state->selStart, state->selEnd);
        }
        case EM_SETSEL: {
            auto start = static_cast<INT>(wParam), end = static_cast<INT>(lParam);
            size_t size = text.size();
            // Start -1 removes the selection and leaves the caret at its current end, clamped to
            // the text.
            if (start == -1) {
                state->selStart = state->selEnd = std::min(state->selEnd, size);
                return 0;
            }
            // Any other negative value means the end of the text, and reversed ends are swapped:
            // on a 10-character text, (5, 2) gives 2..5 and (0, -1) selects everything.
            size_t a = start < 0 ? size : std::min<size_t>(static_cast<size_t>(start), size);
            size_t b = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
            state->selStart = std::min(a, b);
            state->selEnd = std::max(a, b);
            return 0;
        }
        case EM_REPLACESEL:
            // A nonzero wParam asks for an undo snapshot; a null string only deletes the
            // selection.
            ReplaceSelection(hwnd, *state, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", wParam != 0);
            return 0;
        case EM_LIMITTEXT:
            // Zero means the largest limit; lowering the limit never cuts text that is already
            // there.
            state->limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit);
            return 0;
        case EM_GETLIMITTEXT: return static_cast<LRESULT>(state->limit);
        case EM_EMPTYUNDOBUFFER:
            state->canUndo = false;
            state->undo.clear();
            return 0;
        case EM_CANUNDO: return state->canUndo ? TRUE : FALSE;
        case EM_UNDO: {
            if (!state->canUndo) return FALSE;
            // Swapping keeps the current text as the new snapshot and canUndo stays true, so a
            // second EM_UNDO redoes the change; the modified flag is left as it was.
            std::swap(text, state->undo);
            state->selStart = state->selEnd = text.size();
            Changed(hwnd);
            return TRUE;
        }
        case EM_GETMODIFY: return state->modified ? TRUE : FALSE;
        case EM_SETMODIFY: state->modified = wParam != 0; return 0;
        case EM_SETREADONLY: {
            auto window = Find(hwnd);
            if (wParam) window->style |= ES_READONLY;
            else window->style &= ~ES_READONLY;
            // Repainting is needed because the read-only state picks the background colour message
            // in Paint.
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case WM_SETFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            // A click only takes the focus; it does not move the caret or the selection.
            if (IsWindowEnabled(hwnd)) SetFocus(hwnd);
            return 0;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        // Paint fills the whole client area itself, so erasing here would only cause flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, dc); });
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::user
