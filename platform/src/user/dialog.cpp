// The dialog manager: dialogs from templates, the dialog class's procedure, modal loops,
// EndDialog and IsDialogMessageW.
#include <algorithm>

#include "platform/user_dialog.h"
#include "user/dialog_internal.h"
#include "user/dialog_template.h"
#include "user/user_queue_internal.h"

namespace platform::user {
namespace {

// Without a size (the Indirect forms) a template is read at most this far.
constexpr size_t kUnsizedTemplateLimit = 64 * 1024;

// Maps the predefined class ordinals a template may give for a control. Any other ordinal yields
// null, and the caller then treats the control as failing to create.
const char16_t* SystemClassOfAtom(WORD atom) {
    switch (atom) {
        case 0x0080: return WC_BUTTONW;
        case 0x0081: return WC_EDITW;
        case 0x0082: return WC_STATICW;
        case 0x0083: return WC_LISTBOXW;
        case 0x0084: return WC_SCROLLBARW;
        case 0x0085: return WC_COMBOBOXW;
        default: return nullptr;
    }
}

HFONT MakeDialogFont(const DialogTemplate& t) {
    LOGFONTW lf{};
    // Converts points to a pixel height at 96 per inch; the negative sign asks for character
    // height. For example, 8 points gives -MulDiv(8, 96, 72) = -11. A weight of 0 becomes 400.
    lf.lfHeight = -MulDiv(t.pointSize, 96, 72);
    lf.lfWeight = t.weight ? t.weight : 400;
    lf.lfItalic = t.italic;
    lf.lfCharSet = t.charset;
    // The face name is cut to LF_FACESIZE - 1 characters, so the zeroed LOGFONTW still ends in a
    // NUL.
    size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
    std::copy_n(t.face.data(), n, lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// Dialog base units of a font: the average width of the 52 letters and the line height.
void BaseUnits(HFONT font, LONG& baseX, LONG& baseY) {
    // These defaults stay in place when no device context can be made or a measurement fails.
    baseX = 8;
    baseY = 16;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    TEXTMETRICW tm{};
    // Gives the average letter width, rounded. For example, 52 letters 312 pixels wide give 312 /
    // 26 = 12, then (12 + 1) / 2 = 6.
    if (GetTextExtentPoint32W(dc, kLetters, 52, &size) && size.cx > 0) baseX = (size.cx / 26 + 1) / 2;
    if (GetTextMetricsW(dc, &tm) && tm.tmHeight > 0) baseY = tm.tmHeight;
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Finds the first child, in the window's child order, that is a tab stop, visible and enabled.
// WM_INITDIALOG, WM_SETFOCUS and this focus choice all rely on it.
HWND FirstTabStop(HWND dialog) {
    auto window = Find(dialog);
    if (!window) return nullptr;
    for (HWND child : window->children) {
        auto c = Find(child);
        if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return child;
    }
    return nullptr;
}

bool IsPushButton(HWND hwnd) {
    LRESULT code = SendMessageW(hwnd, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void ClickCommand(HWND dialog, INT id) {
    HWND control = GetDlgItem(dialog, id);
    // A disabled control swallows the click. A missing control still sends WM_COMMAND with a null
    // lParam, so IDCANCEL or IDOK reach the dialog procedure even without a button.
    if (control && !IsWindowEnabled(control)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

}  // namespace

DialogState* DialogOf(HWND hwnd) {
    auto window = Find(hwnd);
    // Null when the window is gone or its control state is not a dialog's.
    return window ? dynamic_cast<DialogState*>(window->control.get()) : nullptr;
}

bool IsDialogWindow(const Window& window) { return dynamic_cast<DialogState*>(window.control.get()) != nullptr; }

HWND CreateDialogFromTemplate(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                              LPARAM param, bool modal, WORD templateId) {
    DialogTemplate t;
    // A template that does not parse sets ERROR_INVALID_DATA; an unknown parent fails without
    // creating anything.
    if (!ParseDialogTemplate(bytes, size, t)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (parent && !Lookup(parent)) return nullptr;
    HFONT font = t.hasFont ? MakeDialogFont(t) : nullptr;
    LONG baseX, baseY;
    BaseUnits(font, baseX, baseY);
    // Converts dialog units to pixels: x units times baseX / 4, y units times baseY / 8. With
    // baseX 6, 100 units across become 150 pixels.
    auto toX = [&](LONG v) { return MulDiv(v, baseX, 4); };
    auto toY = [&](LONG v) { return MulDiv(v, baseY, 8); };

    // The local copy keeps the class name's storage alive until CreateWindowExW has read it. An
    // empty name selects the standard dialog class.
    std::u16string className = t.className.text;
    LPCWSTR cls = t.className.Empty() ? WC_DIALOG
                  : t.className.isOrdinal ? MAKEINTRESOURCEW(t.className.ordinal) : className.c_str();
    DWORD style = t.style;
    INT x = toX(t.x), y = toY(t.y), w = toX(t.cx), h = toY(t.cy);
    // Only top-level dialogs are centred, and they are centred in the work area, not on the
    // parent.
    if ((style & DS_CENTER) && !(style & WS_CHILD)) {
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        x = area.left + (area.right - area.left - w) / 2;
        y = area.top + (area.bottom - area.top - h) / 2;
    }
    // The window starts hidden so it is shown only after WM_INITDIALOG has run. Messages sent
    // during CreateWindowExW find no DialogState yet, because the state is attached only after the
    // call returns.
    HWND dialog = CreateWindowExW(t.exStyle, cls, t.title.c_str(), style & ~WS_VISIBLE, x, y, w, h, parent, nullptr,
                                  instance, reinterpret_cast<LPVOID>(param));
    if (!dialog) {
        if (font) DeleteObject(font);
        return nullptr;
    }
    auto window = Find(dialog);
    auto state = std::make_unique<DialogState>();
    state->font = font;
    state->baseX = baseX;
    state->baseY = baseY;
    state->modal = modal;
    state->templateId = templateId;
    window->control = std::move(state);
    // The dialog procedure is stored only when the class gives enough extra window bytes to hold
    // it; otherwise DefDlgProcW calls no procedure.
    if (window->extra.size() >= static_cast<size_t>(DWLP_USER) + sizeof(LONG_PTR))
        SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (const auto& item : t.items) {
        // Creating a control runs dialog code that may destroy the dialog, so each step checks it
        // still exists before going on.
        if (!IsWindow(dialog)) return nullptr;
        std::u16string itemClass = item.className.text;
        LPCWSTR itemCls = item.className.isOrdinal ? SystemClassOfAtom(item.className.ordinal) : itemClass.c_str();
        std::u16string title = item.title.text;
        const void* data = item.creationData.empty() ? nullptr : item.creationData.data();
        // Controls always get WS_CHILD and WS_EX_NOPARENTNOTIFY, use the item id as their menu
        // handle, and receive the creation data only when the template carried some.
        HWND control = itemCls ? CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, itemCls, title.c_str(),
                                                 item.style | WS_CHILD, toX(item.x), toY(item.y), toX(item.cx),
                                                 toY(item.cy), dialog,
                                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
                                                 const_cast<void*>(data))
                               : nullptr;
        if (!control) {
            // With DS_NOFAILCREATE a control that fails is skipped. Otherwise the whole dialog is
            // destroyed and ERROR_CANNOT_FIND_WND_CLASS is set.
            if (style & DS_NOFAILCREATE) continue;
            DestroyWindow(dialog);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A title given as an ordinal is handed to the control through STM_SETIMAGE.
        if (item.title.isOrdinal) SendMessageW(control, STM_SETIMAGE, 0xFFFF, item.title.ordinal);
        if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (!IsWindow(dialog)) return nullptr;
    HWND first = FirstTabStop(dialog);
    // wParam carries the first tab stop. A nonzero answer lets the dialog give it focus, and a
    // control reporting DLGC_HASSETSEL then has all its text selected.
    LRESULT init = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dialog)) return nullptr;
    if (init && first && IsWindow(first)) {
        SetFocus(first);
        if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(first, EM_SETSEL, 0, -1);
    }
    // Modal dialogs are shown by RunModal instead, and only if they have not already ended.
    if ((style & WS_VISIBLE) && !modal && IsWindow(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    return IsWindow(dialog) ? dialog : nullptr;
}

INT_PTR RunModal(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc, LPARAM param,
                 WORD templateId) {
    // The dialog is owned by the parent's root window. That root is disabled only if it was
    // enabled, so an owner that was already disabled stays disabled afterwards.
    HWND owner = parent ? RootOf(parent) : nullptr;
    if (parent && !Lookup(parent)) return -1;
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    HWND dialog = CreateDialogFromTemplate(instance, bytes, size, owner, proc, param, true, templateId);
    INT_PTR result = -1;
    if (dialog) {
        DialogState* state = DialogOf(dialog);
        ModalOpened(dialog);
        // EndDialog called during WM_INITDIALOG leaves ended set, so the dialog is never shown and
        // the loop never runs.
        if (state && !state->ended) {
            ShowWindow(dialog, SW_SHOWNORMAL);
            MSG msg;
            for (;;) {
                // The state is fetched again on each pass because dispatching can destroy the
                // dialog. Its absence ends the loop just as EndDialog does.
                state = DialogOf(dialog);
                if (!state || state->ended) break;
                if (!GetNextMessage(&msg, nullptr, 0, 0)) {
                    // The quit message taken here is posted again so the caller's own loop also
                    // stops.
                    PostQuitMessage(static_cast<INT>(msg.wParam));  // for the loop outside
                    break;
                }
                if (!IsDialogMessageW(dialog, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
        // The result is read before ModalClosed, while the state still exists. It stays -1 if the
        // dialog vanished.
        state = DialogOf(dialog);
        if (state) result = state->result;
        ModalClosed(dialog);
    }
    // The owner is re-enabled and activated before the dialog is destroyed, so activation returns
    // to the owner and not to some other window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

}  // namespace platform::user

using namespace platform::user;

namespace platform::user {

HWND CreateDialogFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM param) {
    return CreateDialogFromTemplate(instance, bytes, size, parent, proc, param, false);
}

INT_PTR DialogBoxFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM param) {
    return RunModal(instance, bytes, size, parent, proc, param);
}

}  // namespace platform::user

extern "C" {

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND parent, DLGPROC proc,
                                       LPARAM param) {
    // The Indirect forms carry no size, so the reader stops at kUnsizedTemplateLimit bytes.
    return CreateDialogFromTemplate(instance, dialogTemplate, platform::user::kUnsizedTemplateLimit, parent, proc,
                                    param, false);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND parent, DLGPROC proc,
                                       LPARAM param) {
    return RunModal(instance, dialogTemplate, platform::user::kUnsizedTemplateLimit, parent, proc, param);
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    if (!Lookup(dialog)) return FALSE;
    DialogState* state = DialogOf(dialog);
    // A live window that is not a dialog fails with ERROR_INVALID_WINDOW_HANDLE. A modeless dialog
    // is only marked; it is not hidden or destroyed here.
    if (!state) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    state->ended = true;
    state->result = result;
    if (state->modal) {
        ShowWindow(dialog, SW_HIDE);
        // Wakes the modal loop, which may be waiting for input.
        PostMessageW(dialog, WM_NULL, 0, 0);
    }
    return TRUE;
}

LRESULT WINAPI DefDlgProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = Find(hwnd);
    if (!window) return 0;
    // The procedure slot is read only when the window's extra bytes reach DWLP_USER.
    auto proc = window->extra.size() >= static_cast<size_t>(DWLP_USER)
                    ? reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC))
                    : nullptr;
    if (proc) {
        // DWLP_MSGRESULT is cleared before each call, so a procedure that returns TRUE without
        // setting it yields 0.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hwnd, message, wParam, lParam);
        // The procedure may destroy the dialog, and then nothing more is touched.
        if (!IsWindow(hwnd)) return 0;
        if (handled) {
            // For these messages the procedure's own return value is the answer, such as a brush
            // for WM_CTLCOLOR*. Other handled messages answer with DWLP_MSGRESULT. Unhandled
            // messages (FALSE) fall through to the default handling below.
            switch (message) {
                case WM_INITDIALOG:
                case WM_CTLCOLORMSGBOX:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORLISTBOX:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLORDLG:
                case WM_CTLCOLORSCROLLBAR:
                case WM_CTLCOLORSTATIC: return handled;
                default: return GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
            }
        }
    }
    DialogState* state = DialogOf(hwnd);
    switch (message) {
        case WM_INITDIALOG: return 0;
        // Closing acts like clicking IDCANCEL, so a disabled cancel button also stops WM_CLOSE.
        case WM_CLOSE: ClickCommand(hwnd, IDCANCEL); return 0;
        case WM_SETFONT:
            // A null font in WM_SETFONT keeps the font already stored.
            if (state) state->font = reinterpret_cast<HFONT>(wParam) ? reinterpret_cast<HFONT>(wParam) : state->font;
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(state ? state->font : nullptr);
        case DM_GETDEFID: {
            // A stored default id takes priority. Otherwise the first child that reports
            // DLGC_DEFPUSHBUTTON is used, and 0 means there is none.
            if (state && state->defId) return MAKELRESULT(state->defId, DC_HASDEFID);
            for (HWND child : window->children)
                if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                    return MAKELRESULT(GetDlgCtrlID(child), DC_HASDEFID);
            return 0;
        }
        case DM_SETDEFID:
            if (state) state->defId = static_cast<INT>(wParam);
            return TRUE;
        case WM_SETFOCUS: {
            // Focus goes back to the saved control while it is still a child; otherwise it goes to
            // the first tab stop.
            HWND target = state && IsChild(hwnd, state->savedFocus) ? state->savedFocus : FirstTabStop(hwnd);
            if (target) SetFocus(target);
            return 0;
        }
        case WM_NEXTDLGCTL: {
            // A nonzero lParam means wParam is the control's handle. Otherwise a nonzero wParam
            // steps backwards from the focused control and zero steps forwards.
            HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(hwnd, GetFocus(), wParam ? TRUE : FALSE);
            if (target) SetFocus(target);
            return 0;
        }
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
            // Returning 1 reports the background as erased.
            return 1;
        }
        case WM_NCDESTROY:
            // The font is deleted only when the state owns it, and the handle is cleared in either
            // case.
            if (state && state->font && state->ownsFont) DeleteObject(state->font);
            if (state) state->font = nullptr;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (!msg || !Find(dialog)) return FALSE;
    // Messages for other windows return FALSE so the caller dispatches them itself.
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The control sees the key and the message, so it can claim Tab, Return or Escape through
        // its dialog code.
        LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        switch (msg->wParam) {
            case VK_TAB:
                if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
                // Tab always moves to the next stop and wraps around. It is consumed even when
                // there is no stop to move to.
                if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), FALSE)) {
                    SetFocus(next);
                    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
                }
                return TRUE;
            case VK_RETURN: {
                if (code & DLGC_WANTALLKEYS) break;
                HWND focus = GetFocus();
                // A focused push button clicks itself. Otherwise DM_GETDEFID's id is clicked, or
                // IDOK when no default is reported.
                if (focus && IsChild(dialog, focus) && IsPushButton(focus)) {
                    ClickCommand(dialog, GetDlgCtrlID(focus));
                } else {
                    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
                    ClickCommand(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
                }
                return TRUE;
            }
            case VK_ESCAPE:
                if (code & DLGC_WANTALLKEYS) break;
                ClickCommand(dialog, IDCANCEL);
                return TRUE;
            default: break;
        }
    }
    // Every other message aimed at the dialog is translated and dispatched here and TRUE is
    // returned, so the caller must not dispatch it again.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

// These fixed values equal BaseUnits' defaults, not the units of any dialog's font.
LONG WINAPI GetDialogBaseUnits() { return MAKELONG(8, 16); }

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
    DialogState* state = Lookup(dialog) ? DialogOf(dialog) : nullptr;
    // The error is set only when the window exists but is not a dialog, or when rect is null.
    if (!state || !rect) {
        if (Find(dialog)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The dialog's own base units are used. For example, with baseX 6 and baseY 13, left 4 becomes
    // 6 and top 8 becomes 13.
    rect->left = MulDiv(rect->left, state->baseX, 4);
    rect->right = MulDiv(rect->right, state->baseX, 4);
    rect->top = MulDiv(rect->top, state->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, state->baseY, 8);
    return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    auto window = Lookup(dialog);
    if (!window) return nullptr;
    std::vector<HWND> stops;
    for (HWND child : window->children) {
        auto c = Find(child);
        if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(child);
    }
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A control that is not a stop starts the cycle: the first stop going forwards, the last going
    // backwards.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(it - stops.begin());
    // Wraps with modulo. With 3 stops and i = 0, going backwards gives (0 + 3 - 1) % 3 = 2, the
    // last stop.
    return previous ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    // Groups are not considered; this follows the tab order.
    return GetNextDlgTabItem(dialog, control, previous);
}

}  // extern "C"
