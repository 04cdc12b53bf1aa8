// Menus: the system menus of windows and the items programs append to them, menus loaded
// from a module's resources, and the menu of a top-level window.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "user/user_internal.h"
#include "win/menus.h"
#include "win/resources.h"

namespace platform::user {
namespace {

// flags as stored for the item; id is the command id of a non-pop-up item; popup is non-null only
// for pop-up items.
struct MenuItem {
    UINT flags;
    UINT id;
    std::u16string text;
    HMENU popup = nullptr;  // the menu a pop-up item opens
};

// One registry for the process, every field guarded by lock. A handle is a value of next cast to
// HMENU, starting at 0x10000 and incremented for each new menu; a menu exists exactly while its
// handle is a key of items. systemMenus and windowMenus map a window to its system menu and to its
// menu bar.
struct Menus {
    std::mutex lock;
    uintptr_t next = 0x10000;
    std::map<HMENU, std::vector<MenuItem>> items;
    std::map<HWND, HMENU> systemMenus;
    std::map<HWND, HMENU> windowMenus;
};

// Function-local static, constructed on first use.
Menus& AllMenus() {
    static Menus menus;
    return menus;
}

// Returns a fresh list on every call, so reverting a system menu discards whatever was appended to
// it.
std::vector<MenuItem> StandardSystemMenu() {
    return {
        {MF_STRING, SC_RESTORE, u"&Restore"},    {MF_STRING, SC_MOVE, u"&Move"},
        {MF_STRING, SC_SIZE, u"&Size"},          {MF_STRING, SC_MINIMIZE, u"Mi&nimize"},
        {MF_STRING, SC_MAXIMIZE, u"Ma&ximize"},  {MF_SEPARATOR, 0, u""},
        {MF_STRING, SC_CLOSE, u"&Close\tAlt+F4"},
    };
}

// The item a call names by position, or by command id in the menu or its pop-ups; null
// when there is none.
const MenuItem* ItemOf(const Menus& menus, HMENU menu, UINT item, UINT flags, int depth = 0) {
    auto it = menus.items.find(menu);
    // The depth check stops recursion through pop-ups after 17 levels.
    if (it == menus.items.end() || depth > 16) return nullptr;
    const auto& items = it->second;
    // By position, only this menu's own items count, not those of its pop-ups.
    if (flags & MF_BYPOSITION) return item < items.size() ? &items[item] : nullptr;
    // By id, the search is depth-first: a pop-up's contents are searched before later items of
    // this menu, pop-up items themselves never match, and separators are skipped.
    for (const auto& i : items) {
        if (i.popup) {
            if (const MenuItem* found = ItemOf(menus, i.popup, item, flags, depth + 1)) return found;
        } else if (!(i.flags & MF_SEPARATOR) && i.id == item) {
            return &i;
        }
    }
    return nullptr;
}

// The item a call names in a menu that exists (ERROR_INVALID_MENU_HANDLE otherwise); the
// lock held.
const MenuItem* NamedItem(Menus& menus, HMENU menu, UINT item, UINT flags) {
    // A missing menu sets ERROR_INVALID_MENU_HANDLE, while a missing item in an existing menu just
    // gives null without an error code.
    if (!menus.items.count(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return ItemOf(menus, menu, item, flags);
}

// An item's text copied for a GetMenuString call: up to max - 1 characters and the end;
// without a buffer, the length.
template <class Text, class Char>
INT CopyText(const Text& from, Char* text, INT max) {
    // Example: "Close" with max 4 copies "Clo", writes the terminator at index 3 and returns 3;
    // without a buffer it returns 5.
    if (!text || max <= 0) return static_cast<INT>(from.size());
    const size_t n = std::min(from.size(), static_cast<size_t>(max - 1));
    std::copy_n(from.begin(), n, text);
    text[n] = 0;
    return static_cast<INT>(n);
}

// Drops a menu with its pop-ups (the lock held).
void Drop(Menus& menus, HMENU menu, int depth = 0) {
    auto it = menus.items.find(menu);
    if (it == menus.items.end() || depth > 16) return;
    // The list is moved out before its key is erased, so it can still be walked to drop its
    // pop-ups afterwards.
    std::vector<MenuItem> items = std::move(it->second);
    menus.items.erase(it);
    for (const auto& i : items)
        if (i.popup) Drop(menus, i.popup, depth + 1);
}

// A menu template (MENUITEMTEMPLATEHEADER version 0) read into menus: each item is a WORD
// of flags, a WORD id unless it opens a pop-up, and its text; MF_END ends a level. An
// item without id and text is a separator. False for a template that is cut short, nested
// too deeply or of another version.
class TemplateReader {
public:
    TemplateReader(Menus& menus, const BYTE* data, size_t size) : menus_(menus), data_(data), size_(size) {}

    HMENU Read() {
        WORD version = 0, header = 0;
        // The second WORD is the byte count to skip after the two header words before the items
        // start (0 means items start at offset 4); it must fit in the data.
        if (!Word(version) || !Word(header) || version != 0 || size_ - at_ < header) return nullptr;
        at_ += header;
        return Level(0);
    }

private:
    static constexpr WORD kEnd = 0x0080;

    bool Word(WORD& value) {
        // at_ never exceeds size_, so the subtraction cannot wrap.
        if (size_ - at_ < 2) return false;
        std::memcpy(&value, data_ + at_, 2);
        at_ += 2;
        return true;
    }
    // Reads UTF-16 code units up to a zero unit; false when the data ends first.
    bool Text(std::u16string& text) {
        for (WORD c = 0;;) {
            if (!Word(c)) return false;
            if (!c) return true;
            text.push_back(static_cast<char16_t>(c));
        }
    }
    HMENU Level(int depth) {
        if (depth > 16) return nullptr;
        HMENU menu = reinterpret_cast<HMENU>(menus_.next++);
        // The handle is registered before any item is read, so Fail can drop it and nested levels
        // always take later handles.
        menus_.items[menu];
        for (;;) {
            WORD flags = 0, id = 0;
            MenuItem item{};
            if (!Word(flags)) return Fail(menu);
            // Pop-up items carry no id word: flags are followed straight by the text.
            const bool popup = flags & MF_POPUP;
            if (!popup && !Word(id)) return Fail(menu);
            if (!Text(item.text)) return Fail(menu);
            // The end and pop-up bits are cleared from the stored flags; pop-up is set again below
            // only when a nested level was read.
            item.flags = flags & ~(kEnd | MF_POPUP);
            item.id = id;
            if (popup) {
                item.flags |= MF_POPUP;
                item.popup = Level(depth + 1);
                if (!item.popup) return Fail(menu);
            } else if (id == 0 && item.text.empty()) {
                item.flags |= MF_SEPARATOR;
            }
            menus_.items[menu].push_back(std::move(item));
            // The end flag closes this level after the item is stored; on a pop-up item it applies
            // to this level only once the nested level has been read.
            if (flags & kEnd) return menu;
        }
    }
    // An inner failure drops that level's menu, and each outer level then fails in turn and drops
    // its own menu together with the pop-ups already attached.
    HMENU Fail(HMENU menu) {
        Drop(menus_, menu);
        return nullptr;
    }

    Menus& menus_;
    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
};

// Not finding the resource returns null without setting an error here; missing data or a template
// that does not parse sets ERROR_INVALID_DATA. The registry lock is held while the template is
// read.
HMENU LoadMenuResource(HINSTANCE instance, LPCWSTR name) {
    HRSRC resource = FindResourceW(instance, name, RT_MENU);
    if (!resource) return nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
    const size_t size = SizeofResource(instance, resource);
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    HMENU menu = data ? TemplateReader(menus, data, size).Read() : nullptr;
    if (!menu) SetLastError(ERROR_INVALID_DATA);
    return menu;
}

}  // namespace

void ForgetMenusOf(HWND hwnd) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    if (auto it = menus.systemMenus.find(hwnd); it != menus.systemMenus.end()) {
        // A system menu is erased without Drop; AppendMenuA refuses MF_POPUP, so appended items
        // give it no pop-ups to drop.
        menus.items.erase(it->second);
        menus.systemMenus.erase(it);
    }
    // A window's menu goes with the window.
    if (auto it = menus.windowMenus.find(hwnd); it != menus.windowMenus.end()) {
        // Drop also removes the menu's pop-ups, unlike a system menu.
        Drop(menus, it->second);
        menus.windowMenus.erase(it);
    }
}

bool MenuExists(HMENU menu) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    return menus.items.count(menu) != 0;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

// A window's system menu is created on first request and then returned every time; revert resets
// its items to the standard ones and returns null, and has no effect when the window has none.
HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!Lookup(hwnd)) return nullptr;
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.systemMenus.find(hwnd);
    if (revert) {
        if (it != menus.systemMenus.end()) menus.items[it->second] = StandardSystemMenu();
        return nullptr;
    }
    if (it != menus.systemMenus.end()) return it->second;
    HMENU menu = reinterpret_cast<HMENU>(menus.next++);
    menus.items[menu] = StandardSystemMenu();
    menus.systemMenus[hwnd] = menu;
    return menu;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.items.find(menu);
    if (it == menus.items.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // A separator ignores text and item and stores id 0 with the flags as given.
    if (flags & MF_SEPARATOR) {
        it->second.push_back({flags, 0, u""});
        return TRUE;
    }
    // Pop-up items cannot be appended; text is converted from ANSI.
    if (!text || (flags & MF_POPUP)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    it->second.push_back({flags, static_cast<UINT>(item), platform::core::AnsiToWide(text)});
    return TRUE;
}

INT WINAPI GetMenuItemCount(HMENU menu) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.items.find(menu);
    if (it == menus.items.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<INT>(it->second.size());
}

UINT WINAPI GetMenuItemID(HMENU menu, INT position) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.items.find(menu);
    if (it == menus.items.end() || position < 0 || static_cast<size_t>(position) >= it->second.size())
        return 0xFFFFFFFFu;
    const MenuItem& item = it->second[static_cast<size_t>(position)];
    return item.popup ? 0xFFFFFFFFu : item.id;
}

INT WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR text, INT max, UINT flags) {
    // The buffer is emptied first, so every failure leaves an empty string.
    if (text && max > 0) text[0] = 0;
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    const MenuItem* found = NamedItem(menus, menu, item, flags);
    // The text is converted to ANSI before copying, so lengths count ANSI bytes.
    return found ? CopyText(platform::core::WideToAnsi(found->text), text, max) : 0;
}

INT WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, INT max, UINT flags) {
    if (text && max > 0) text[0] = 0;
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    const MenuItem* found = NamedItem(menus, menu, item, flags);
    return found ? CopyText(found->text, text, max) : 0;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    const MenuItem* found = NamedItem(menus, menu, item, flags);
    if (!found) return 0xFFFFFFFFu;
    if (!found->popup) return found->flags;
    auto sub = menus.items.find(found->popup);
    const UINT count = sub == menus.items.end() ? 0 : static_cast<UINT>(sub->second.size());
    // For a pop-up the item count goes above the low byte of flags: 3 items with MF_POPUP (0x10)
    // give 0x310.
    return (count << 8) | (found->flags & 0xFF);
}

HMENU WINAPI GetSubMenu(HMENU menu, INT position) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.items.find(menu);
    if (it == menus.items.end() || position < 0 || static_cast<size_t>(position) >= it->second.size()) return nullptr;
    // Null for an item that does not open a pop-up.
    return it->second[static_cast<size_t>(position)].popup;
}

HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadMenuResource(instance, name);
}

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Integer resource ids pass through unchanged; only string names are converted.
    if (IS_INTRESOURCE(name)) return LoadMenuResource(instance, reinterpret_cast<LPCWSTR>(name));
    const std::u16string wide = platform::core::AnsiToWide(name);
    return LoadMenuResource(instance, wide.c_str());
}

BOOL WINAPI DestroyMenu(HMENU menu) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    if (!menus.items.count(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    Drop(menus, menu);
    // Any window still pointing at the destroyed menu loses it, so GetMenu does not return a dead
    // handle.
    for (auto it = menus.windowMenus.begin(); it != menus.windowMenus.end();)
        it = it->second == menu ? menus.windowMenus.erase(it) : std::next(it);
    return TRUE;
}

HMENU WINAPI GetMenu(HWND hwnd) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.windowMenus.find(hwnd);
    return it == menus.windowMenus.end() ? nullptr : it->second;
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    // Child windows cannot have a menu.
    if (window->style & WS_CHILD) {
        SetLastError(ERROR_CHILD_WINDOW_MENU);
        return FALSE;
    }
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    if (!menu) {
        // A null menu only detaches; the detached menu stays alive until DestroyMenu.
        menus.windowMenus.erase(hwnd);
        return TRUE;
    }
    if (!menus.items.count(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // A replaced menu is not destroyed.
    menus.windowMenus[hwnd] = menu;
    return TRUE;
}

}  // extern "C"
