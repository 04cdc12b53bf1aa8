// Menus: the system menus of windows and the items programs append to them.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "user/user_internal.h"
#include "win/menus.h"

namespace platform::user {
namespace {

struct MenuItem {
    UINT flags;
    UINT id;
    std::u16string text;
};

struct Menus {
    std::mutex lock;
    uintptr_t next = 0x10000;
    std::map<HMENU, std::vector<MenuItem>> items;
    std::map<HWND, HMENU> systemMenus;
};

Menus& AllMenus() {
    static Menus menus;
    return menus;
}

std::vector<MenuItem> StandardSystemMenu() {
    return {
        {MF_STRING, SC_RESTORE, u"&Restore"},    {MF_STRING, SC_MOVE, u"&Move"},
        {MF_STRING, SC_SIZE, u"&Size"},          {MF_STRING, SC_MINIMIZE, u"Mi&nimize"},
        {MF_STRING, SC_MAXIMIZE, u"Ma&ximize"},  {MF_SEPARATOR, 0, u""},
        {MF_STRING, SC_CLOSE, u"&Close\tAlt+F4"},
    };
}

// The item a GetMenuString call names, or null.
const MenuItem* ItemOf(const std::vector<MenuItem>& items, UINT item, UINT flags) {
    if (flags & MF_BYPOSITION) return item < items.size() ? &items[item] : nullptr;
    for (const auto& i : items)
        if (!(i.flags & MF_SEPARATOR) && i.id == item) return &i;
    return nullptr;
}

}  // namespace

void ForgetMenusOf(HWND hwnd) {
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.systemMenus.find(hwnd);
    if (it == menus.systemMenus.end()) return;
    menus.items.erase(it->second);
    menus.systemMenus.erase(it);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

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
    if (flags & MF_SEPARATOR) {
        it->second.push_back({flags, 0, u""});
        return TRUE;
    }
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
    return it->second[static_cast<size_t>(position)].id;
}

INT WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR text, INT max, UINT flags) {
    if (text && max > 0) text[0] = 0;
    auto& menus = AllMenus();
    std::lock_guard<std::mutex> guard(menus.lock);
    auto it = menus.items.find(menu);
    if (it == menus.items.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return 0;
    }
    const MenuItem* found = ItemOf(it->second, item, flags);
    if (!found) return 0;
    const std::string narrow = platform::core::WideToAnsi(found->text);
    if (!text || max <= 0) return static_cast<INT>(narrow.size());
    const size_t n = std::min(narrow.size(), static_cast<size_t>(max - 1));
    narrow.copy(text, n);
    text[n] = 0;
    return static_cast<INT>(n);
}

}  // extern "C"
