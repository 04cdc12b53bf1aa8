// Creating and destroying windows, the window longs, parent and owner, window text and
// the default window procedure.
#include <algorithm>
#include <cstring>

#include "user/user_internal.h"
#include "win/menus.h"

#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

namespace platform::user {
namespace {

// Size given to a top-level window created with CW_USEDEFAULT as its width; a child in that case
// gets 0 by 0.
constexpr INT kDefaultWidth = 640;
constexpr INT kDefaultHeight = 480;

void DetachFromParent(Window& window) {
    // Find on a null or stale parent yields nothing, so a top-level window or an orphan is left as
    // it is.
    if (auto parent = Find(window.parent)) {
        auto& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), window.handle), list.end());
    }
}

// WM_PARENTNOTIFY up the chain of parents, while the window is a child that notifies.
void NotifyAncestors(HWND hwnd, UINT event) {
    auto window = Find(hwnd);
    // The id of the window that caused the event is taken once and sent at every level, while the
    // walk itself moves up through the parents.
    LONG_PTR id = window ? window->id : 0;
    // The walk stops at the first window that is top-level or has WS_EX_NOPARENTNOTIFY. Each
    // parent is looked up again after the send, so a parent destroyed by a handler ends it.
    while (window && (window->style & WS_CHILD) && !(window->exStyle & WS_EX_NOPARENTNOTIFY)) {
        HWND parent = window->parent;
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(hwnd));
        window = Find(parent);
    }
}

// Collects the window and all its descendants, each parent before its children.
void CollectSubtree(HWND hwnd, std::vector<HWND>& out) {
    auto window = Find(hwnd);
    if (!window) return;
    out.push_back(hwnd);
    for (HWND child : std::vector<HWND>(window->children)) CollectSubtree(child, out);
}

// A parent receives WM_DESTROY before its children. A copy of the children list is walked, so
// handlers that change the list do not disturb the loop.
void SendDestroy(HWND hwnd) {
    auto window = Find(hwnd);
    if (!window) return;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : std::vector<HWND>(window->children)) SendDestroy(child);
}

// Children are finished first, so WM_NCDESTROY reaches them before their parent. Only windows that
// were sent WM_NCCREATE receive WM_NCDESTROY.
void FinishDestroy(HWND hwnd) {
    auto window = Find(hwnd);
    if (!window) return;
    for (HWND child : std::vector<HWND>(window->children)) FinishDestroy(child);
    if (window->created) SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    ForgetTimersOf(hwnd);
    ForgetMenusOf(hwnd);
    ForgetQueuedFor(hwnd);
    ReleaseSurface(*window);
    DetachFromParent(*window);
    auto& queue = ThisQueue();
    // The thread's active and focus handles must not point at a removed window.
    if (queue.active == hwnd) queue.active = nullptr;
    if (queue.focus == hwnd) queue.focus = nullptr;
    // The control's private state is released while the window is still in the table.
    window->control.reset();
    RemoveWindow(hwnd);
}

// Answers 0 with ERROR_INVALID_INDEX for a window long index that is neither named nor inside the
// extra bytes.
LRESULT LongIndexError() {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

}  // namespace

// The whole window rectangle moved to the origin, with no frame subtracted: rect {10, 20, 110, 70}
// gives {0, 0, 100, 50}.
RECT ClientRectOf(const Window& window) {
    return RECT{0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
}

// Adds each rect's top-left corner going up through the parents until a top-level window is
// reached: a child at (5, 5) in a top-level window at (100, 200) gives (105, 205).
POINT ScreenOrigin(HWND hwnd) {
    POINT origin{0, 0};
    for (auto window = Find(hwnd); window; window = (window->style & WS_CHILD) ? Find(window->parent) : nullptr) {
        origin.x += window->rect.left;
        origin.y += window->rect.top;
    }
    return origin;
}

// Climbs only while the window is a child whose parent still exists, so a child with a vanished
// parent counts as its own root. Returns null for an unknown handle.
HWND RootOf(HWND hwnd) {
    auto window = Find(hwnd);
    while (window && (window->style & WS_CHILD) && Find(window->parent)) window = Find(window->parent);
    return window ? window->handle : nullptr;
}

LRESULT CopyTextOut(const std::u16string& text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    if (!out || size == 0) return 0;
    // size counts the terminator: "Hello" with size 4 writes "Hel" and returns 3, and size 1
    // writes only the terminator.
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

void NotifyParent(HWND control, UINT code) {
    auto window = Find(control);
    if (!window || !window->parent) return;
    // WM_COMMAND carries the control id in the low word and the notification code in the high
    // word.
    SendMessageW(window->parent, WM_COMMAND, MAKEWPARAM(window->id, code), reinterpret_cast<LPARAM>(control));
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, INT x, INT y,
                            INT width, INT height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto cls = FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    HWND owner = nullptr;
    // A child needs a live parent. For any other window, a given parent only names the owner,
    // which is the parent's top-level ancestor.
    if (style & WS_CHILD) {
        if (!parent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        if (!Lookup(parent)) return nullptr;
    } else if (parent) {
        if (!Lookup(parent)) return nullptr;
        owner = RootOf(parent);
    }
    // For a top-level window menu is a menu handle. For a child it is the control id, so it is not
    // checked.
    if (!(style & WS_CHILD) && menu && !MenuExists(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    auto window = std::make_shared<Window>();
    window->cls = cls;
    window->proc = cls->proc;
    window->style = style;
    window->exStyle = exStyle;
    window->instance = instance;
    window->thread = std::this_thread::get_id();
    window->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    if (style & WS_CHILD) {
        window->parent = parent;
        window->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
    } else {
        window->owner = owner;
    }
    // CW_USEDEFAULT as x places the window at (0, 0) whatever y was.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = (style & WS_CHILD) ? 0 : kDefaultWidth;
        height = (style & WS_CHILD) ? 0 : kDefaultHeight;
    }
    // Negative sizes become 0, so right is never left of left.
    width = std::max(width, 0);
    height = std::max(height, 0);
    window->rect = RECT{x, y, x + width, y + height};
    // The window stays hidden while it is created; WS_VISIBLE is restored at the end through
    // ShowWindow, after all creation messages.
    window->style &= ~WS_VISIBLE;
    HWND hwnd = InsertWindow(window);
    if (!hwnd) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A new child goes to the end of its parent's list, which is the bottom of the z-order.
    if (auto parentWindow = Find(parent); parentWindow && (style & WS_CHILD)) parentWindow->children.push_back(hwnd);
    if (!(style & WS_CHILD) && menu) SetMenu(hwnd, menu);

    CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // Set before WM_NCCREATE so that a window whose creation fails still receives WM_NCDESTROY.
    window->created = true;
    // A refused WM_NCCREATE destroys the window without WM_DESTROY, because accepted is still
    // false.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // A handler may have destroyed the window itself, so creation stops quietly when the handle is
    // gone.
    if (!IsWindow(hwnd)) return nullptr;
    window->accepted = true;
    RECT calc = window->rect;
    // The rectangle WM_NCCALCSIZE returns is not used; the client area stays the whole window
    // rectangle.
    SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    // Only -1 from WM_CREATE aborts creation; any other answer continues.
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    RECT client = ClientRectOf(*window);
    // The first WM_SIZE and WM_MOVE report the client size and the position within the parent or
    // on the screen.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(window->rect.left, window->rect.top));
    NotifyAncestors(hwnd, WM_CREATE);
    if (!IsWindow(hwnd)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only the window's own thread may destroy it. A second call during destruction answers TRUE at
// once, so handlers that call DestroyWindow again do nothing.
BOOL WINAPI DestroyWindow(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    if (window->thread != std::this_thread::get_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window->destroying) return TRUE;
    // Owned windows go first, whole.
    for (auto& other : AllWindows())
        if (other->owner == hwnd && !other->destroying) DestroyWindow(other->handle);
    // The subtree is fixed before any message is sent, so windows that handlers add or move
    // afterwards are not included.
    std::vector<HWND> subtree;
    CollectSubtree(hwnd, subtree);
    NotifyAncestors(hwnd, WM_DESTROY);
    for (HWND h : subtree) FocusLeaving(h);
    // Every window of the subtree is marked and hidden before the first WM_DESTROY, so lookups
    // that skip destroying windows already pass them by.
    for (HWND h : subtree)
        if (auto w = Find(h)) {
            w->destroying = true;
            w->style &= ~WS_VISIBLE;
        }
    // WM_DESTROY goes only to a window whose WM_NCCREATE was answered TRUE, together with its
    // subtree.
    if (window->accepted) SendDestroy(hwnd);
    FinishDestroy(hwnd);
    // The shared pointer still holds the removed window's fields. When a top-level window leaves
    // nothing active, activation falls back to its owner.
    if (auto owner = Find(window->owner); owner && !(window->style & WS_CHILD)) {
        auto& queue = ThisQueue();
        if (!queue.active) queue.active = owner->handle;
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

// Follows parents only through child windows, so an owned top-level window is never a child, and
// no window is its own child.
BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
    auto window = Find(hwnd);
    while (window && (window->style & WS_CHILD)) {
        if (window->parent == parent) return TRUE;
        window = Find(window->parent);
    }
    return FALSE;
}

HWND WINAPI GetParent(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window) return nullptr;
    // A child answers its parent, a popup its owner, and an overlapped window null.
    return (window->style & WS_CHILD) ? window->parent : ((window->style & WS_POPUP) ? window->owner : nullptr);
}

HWND WINAPI SetParent(HWND child, HWND newParent) {
    auto window = Lookup(child);
    if (!window) return nullptr;
    if (newParent && !Lookup(newParent)) return nullptr;
    // The previous parent is returned, or the desktop when there was none.
    HWND old = window->parent ? window->parent : GetDesktopWindow();
    if (window->style & WS_CHILD) {
        if (!newParent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        platform::user::WindowPtr parentNow = Find(window->parent);
        if (parentNow) {
            auto& list = parentNow->children;
            list.erase(std::remove(list.begin(), list.end(), child), list.end());
        }
        window->parent = newParent;
        // newParent was looked up above, so Find finds it here.
        Find(newParent)->children.push_back(child);
    } else {
        // A top-level window only changes owner, taking the new parent's top-level ancestor.
        window->owner = newParent ? RootOf(newParent) : nullptr;
    }
    return old;
}

HWND WINAPI GetWindow(HWND hwnd, UINT command) {
    auto window = Lookup(hwnd);
    if (!window) return nullptr;
    // Siblings of a child are its parent's children in z-order. Siblings of a top-level window are
    // the top-level windows not being destroyed, in creation order.
    auto siblings = [&]() -> std::vector<HWND> {
        if (window->style & WS_CHILD) {
            auto parent = Find(window->parent);
            return parent ? parent->children : std::vector<HWND>{};
        }
        std::vector<HWND> tops;
        for (auto& w : AllWindows())
            if (!(w->style & WS_CHILD) && !w->destroying) tops.push_back(w->handle);
        return tops;
    };
    switch (command) {
        case GW_OWNER: return (window->style & WS_CHILD) ? nullptr : window->owner;
        case GW_CHILD: return window->children.empty() ? nullptr : window->children.front();
        case GW_HWNDFIRST:
        case GW_HWNDLAST: {
            auto list = siblings();
            if (list.empty()) return nullptr;
            return command == GW_HWNDFIRST ? list.front() : list.back();
        }
        case GW_HWNDNEXT:
        case GW_HWNDPREV: {
            auto list = siblings();
            auto it = std::find(list.begin(), list.end(), hwnd);
            if (it == list.end()) return nullptr;
            // Next moves toward the end of the list and prev toward the front; both answer null
            // past either end.
            if (command == GW_HWNDNEXT) return (it + 1 == list.end()) ? nullptr : *(it + 1);
            return it == list.begin() ? nullptr : *(it - 1);
        }
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
    auto window = Lookup(hwnd);
    if (!window) return nullptr;
    switch (flags) {
        case GA_PARENT: return (window->style & WS_CHILD) ? window->parent : GetDesktopWindow();
        case GA_ROOT: return RootOf(hwnd);
        case GA_ROOTOWNER: {
            HWND root = RootOf(hwnd);
            // Climbs from the root through its owners to the last one.
            for (auto w = Find(root); w && w->owner; w = Find(w->owner)) root = w->owner;
            return root;
        }
        default: return nullptr;
    }
}

// A null handle answers null rather than a top-level window.
HWND WINAPI GetTopWindow(HWND hwnd) { return hwnd ? GetWindow(hwnd, GW_CHILD) : nullptr; }

// Returns the first top-level window in creation order whose class and exact text match; a null
// class or name matches any.
HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    auto cls = className ? FindClass(className, nullptr) : nullptr;
    for (auto& w : AllWindows()) {
        if ((w->style & WS_CHILD) || w->destroying) continue;
        if (className && w->cls != cls) continue;
        if (windowName && w->text != windowName) continue;
        return w->handle;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, INT index) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>((window->style & WS_CHILD) ? window->parent : window->owner);
        case GWLP_ID: return window->id;
        case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(window->style));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(window->exStyle));
        case GWLP_USERDATA: return window->userData;
        default: break;
    }
    // Other indexes are byte offsets into the class's extra bytes. With an 8-byte LONG_PTR and 16
    // extra bytes, offsets 0 to 8 are valid and 9 is not.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) return LongIndexError();
    LONG_PTR value;
    // memcpy because the offset need not be aligned.
    std::memcpy(&value, window->extra.data() + index, sizeof(value));
    return value;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, INT index, LONG_PTR value) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            // A null window procedure is refused so the window always has one to call.
            if (!value) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(window->proc);
            window->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(window->instance);
            window->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT:
            // A child has no owner slot, so this index fails for it. For a top-level window the
            // value is stored as given, without moving to its root.
            if (window->style & WS_CHILD) return LongIndexError();
            old = reinterpret_cast<LONG_PTR>(window->owner);
            window->owner = reinterpret_cast<HWND>(value);
            return old;
        case GWLP_ID:
            old = window->id;
            window->id = value;
            return old;
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            DWORD& field = index == GWL_STYLE ? window->style : window->exStyle;
            STYLESTRUCT ss{field, static_cast<DWORD>(value)};
            // The handler sees the old and new styles and may change styleNew, which is what gets
            // stored.
            SendMessageW(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            // When WM_STYLECHANGING destroyed the window, nothing is stored and 0 is returned.
            if (!Find(hwnd)) return 0;
            old = static_cast<LONG_PTR>(static_cast<LONG>(field));
            field = ss.styleNew;
            SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            return old;
        }
        case GWLP_USERDATA:
            old = window->userData;
            window->userData = value;
            return old;
        default: break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) return LongIndexError();
    std::memcpy(&old, window->extra.data() + index, sizeof(old));
    std::memcpy(window->extra.data() + index, &value, sizeof(value));
    return old;
}

// Truncates to 32 bits.
LONG WINAPI GetWindowLongW(HWND hwnd, INT index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }

LONG WINAPI SetWindowLongW(HWND hwnd, INT index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

INT WINAPI GetDlgCtrlID(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    // A top-level window's id field holds no control id, so 0 is returned.
    return (window->style & WS_CHILD) ? static_cast<INT>(window->id) : 0;
}

HWND WINAPI GetDlgItem(HWND dialog, INT id) {
    auto window = Lookup(dialog);
    if (!window) return nullptr;
    // Only direct children are searched, in list order. The first child whose id, cut to INT,
    // matches wins.
    for (HWND child : window->children)
        if (auto c = Find(child); c && static_cast<INT>(c->id) == id) return child;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

INT WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, INT size) {
    // The buffer is emptied first, so even a bad handle leaves a terminated empty string.
    if (text && size > 0) text[0] = 0;
    if (!Lookup(hwnd)) return 0;
    if (!text || size <= 0) return 0;
    // The window's own procedure answers WM_GETTEXT, so the result is the count it reports.
    return static_cast<INT>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

INT WINAPI GetWindowTextLengthW(HWND hwnd) {
    if (!Lookup(hwnd)) return 0;
    return static_cast<INT>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!Lookup(hwnd)) return FALSE;
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}


LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = Find(hwnd);
    if (!window) return 0;
    switch (message) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // An integer resource used as the name is not stored as text.
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) window->text = cs->lpszName;
            return TRUE;
        }
        case WM_SETTEXT:
            // A null text pointer clears the text.
            window->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
            return TRUE;
        case WM_GETTEXT: return CopyTextOut(window->text, wParam, lParam);
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SYSCOMMAND:
            // The low four bits of the system command are masked before it is compared.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Begin and end painting with nothing drawn, which still ends the paint request.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = window->cls->background;
            if (!brush) return 0;
            // A class background from 1 to 31 is a system colour index plus one: COLOR_WINDOW + 1
            // selects the brush of COLOR_WINDOW.
            if (reinterpret_cast<uintptr_t>(brush) <= 31)
                brush = GetSysColorBrush(static_cast<INT>(reinterpret_cast<uintptr_t>(brush)) - 1);
            RECT client = ClientRectOf(*window);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            // Returns 1 to report that the background was erased.
            return 1;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            // A position change becomes WM_MOVE and WM_SIZE unless its flags hold SWP_NOMOVE or
            // SWP_NOSIZE.
            if (pos && !(pos->flags & SWP_NOMOVE)) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
            if (pos && !(pos->flags & SWP_NOSIZE))
                SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos->cx, pos->cy));
            return 0;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORSCROLLBAR:
            // Dialogs, buttons, statics, scroll bars and message boxes get the button face colour;
            // edits and list boxes below get the window colour.
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        default: return 0;
    }
}

}  // extern "C"
