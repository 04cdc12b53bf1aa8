// The process's window table and window classes.
//
// A window handle carries the slot of its window and the slot's generation, so that the
// handle of a destroyed window stays invalid when its slot serves a new window.
#include <algorithm>
#include <mutex>

#include "platform/user_hooks.h"
#include "user/user_internal.h"

namespace platform::user {
namespace {

// Keeps every window of the process in a slot table and every window class in a list, both held in
// one table behind one mutex that is never freed. InsertWindow hands out a handle that packs a
// 15-bit generation above a 16-bit slot number (slot index plus one). Find decodes the handle and
// accepts it only while the slot's generation still matches, and RemoveWindow empties the slot,
// advances its generation and queues the slot for reuse. Classes are matched by atom or by
// ASCII-folded name, with application classes ahead of system ones, and each class counts its live
// windows so that it cannot be unregistered while any exist.
constexpr uintptr_t kSlotBits = 16;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
// Generations run from 1 up to this value and then wrap back to 1, so a handle never carries
// generation 0 and never has bits at or above bit 31.
constexpr uintptr_t kGenerationMask = 0x7FFF;

struct Slot {
    WindowPtr window;
    // RemoveWindow advances this value, so handles given out for earlier windows of the slot stop
    // matching.
    uintptr_t generation = 1;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    // Indices of emptied slots, which InsertWindow reuses last-in, first-out.
    std::vector<size_t> free;
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Classes registered without a fixed atom get atoms counted upward from here; system and
    // application classes share this one counter.
    ATOM nextAtom = 0xC000;
};

Table& TheTable() {
    // Allocated once and never deleted, so the table stays usable during static destruction at
    // exit.
    static auto* table = new Table;
    return *table;
}

// Lowercases only the ASCII letters A to Z, so class names match case-insensitively only within
// ASCII.
std::u16string Fold(std::u16string_view name) {
    std::u16string out(name);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

std::shared_ptr<WindowClass> FindClassLocked(Table& table, LPCWSTR name, HINSTANCE instance) {
    if (!name) return nullptr;
    for (auto& cls : table.classes) {
        // An integer-resource name is an atom and is compared with the class atom; any other name
        // is folded and compared with the stored folded key. The first match wins, so the list's
        // order decides which class hides which.
        bool match = IS_INTRESOURCE(name) ? cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                          : cls->key == Fold(name);
        if (match) return cls;
    }
    (void)instance;
    return nullptr;
}

}  // namespace

std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
    // Registers the system classes first, so a lookup can find them.
    EnsureSystemClasses();
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    return FindClassLocked(table, name, instance);
}

WindowPtr Find(HWND hwnd) {
    auto value = reinterpret_cast<uintptr_t>(hwnd);
    if (value == 0) return nullptr;
    size_t slot = (value & kSlotMask);
    uintptr_t generation = (value >> kSlotBits);
    // Slot number 0 is never handed out, and a value with bits at or above bit 31 cannot hold a
    // 15-bit generation.
    if (slot == 0 || (value >> (kSlotBits + 15)) != 0) return nullptr;
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    // Slot numbers are the index plus one, so a slot equal to the size still names the last entry.
    if (slot > table.slots.size()) return nullptr;
    auto& entry = table.slots[slot - 1];
    // A stale handle fails here, because its slot was emptied or now holds a later window with a
    // newer generation.
    if (entry.generation != generation || !entry.window) return nullptr;
    return entry.window;
}

WindowPtr Lookup(HWND hwnd) {
    auto window = Find(hwnd);
    // Find sets no error, so only callers of Lookup get ERROR_INVALID_WINDOW_HANDLE.
    if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

std::vector<WindowPtr> AllWindows() {
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    std::vector<WindowPtr> out;
    // Empty slots are skipped, and the windows come out in slot order rather than creation order.
    for (auto& slot : table.slots)
        if (slot.window) out.push_back(slot.window);
    return out;
}

HWND InsertWindow(WindowPtr window) {
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    size_t index;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else {
        // Caps the table at 65535 slots so that the slot number (index plus one) fits the 16-bit
        // mask; beyond that the insert fails with a null handle.
        if (table.slots.size() >= kSlotMask) return nullptr;
        table.slots.emplace_back();
        index = table.slots.size() - 1;
    }
    auto& slot = table.slots[index];
    slot.window = window;
    // Example: index 2 with generation 3 gives handle 0x30003, which Find decodes back to slot 3
    // and generation 3.
    window->handle = reinterpret_cast<HWND>((slot.generation << kSlotBits) | (index + 1));
    // UnregisterClassByName checks this count, and RemoveWindow lowers it again.
    if (window->cls) window->cls->windows++;
    return window->handle;
}

void RemoveWindow(HWND hwnd) {
    auto value = reinterpret_cast<uintptr_t>(hwnd);
    // A handle whose slot bits are 0 wraps to the largest size_t here, and the bounds check then
    // rejects it.
    size_t index = (value & kSlotMask) - 1;
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    if (index >= table.slots.size() || !table.slots[index].window) return;
    auto& slot = table.slots[index];
    if (slot.window->cls) slot.window->cls->windows--;
    slot.window.reset();
    // Example: generation 0x7FFF becomes 1, and generation 5 becomes 6.
    slot.generation = (slot.generation % kGenerationMask) + 1;
    table.free.push_back(index);
}

size_t LiveWindowCount() {
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    return static_cast<size_t>(std::count_if(table.slots.begin(), table.slots.end(),
                                             [](const Slot& s) { return s.window != nullptr; }));
}

void RegisterSystemClass(const char16_t* name, WNDPROC proc, UINT style, INT wndExtra, ATOM atom) {
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    auto cls = std::make_shared<WindowClass>();
    cls->name = name;
    cls->key = Fold(name);
    // A zero atom takes the next one from the table's counter.
    cls->atom = atom ? atom : table.nextAtom++;
    cls->proc = proc;
    // System classes are always marked global.
    cls->style = style | CS_GLOBALCLASS;
    cls->wndExtra = wndExtra;
    cls->system = true;
    table.classes.push_back(cls);
}

ATOM RegisterClassAtom(const WNDCLASSEXW& wc, ATOM fixedAtom) {
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    // Only an application class of the same name blocks registration; a system class of that name
    // is hidden instead.
    if (FindClassLocked(table, wc.lpszClassName, wc.hInstance)) {
        auto existing = FindClassLocked(table, wc.lpszClassName, wc.hInstance);
        if (!existing->system) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc.lpszClassName;
    cls->key = Fold(cls->name);
    cls->atom = fixedAtom ? fixedAtom : table.nextAtom++;
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->clsExtra = wc.cbClsExtra;
    cls->wndExtra = wc.cbWndExtra;
    cls->instance = wc.hInstance;
    cls->icon = wc.hIcon;
    cls->cursor = wc.hCursor;
    cls->background = wc.hbrBackground;
    // A class of the application hides a system class of the same name.
    table.classes.insert(table.classes.begin(), cls);
    return cls->atom;
}

bool UnregisterClassByName(LPCWSTR name, HINSTANCE instance) {
    auto& table = TheTable();
    std::lock_guard guard(table.lock);
    auto cls = FindClassLocked(table, name, instance);
    // System classes cannot be unregistered and are reported as if they did not exist.
    if (!cls || cls->system) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    if (cls->windows) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return false;
    }
    table.classes.erase(std::find(table.classes.begin(), table.classes.end(), cls));
    return true;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    // Rejects a null or wrongly sized structure, a missing window procedure, negative extra sizes,
    // more than 40000 window extra bytes, an empty name and any atom given as the name, so only
    // string names get registered.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 ||
        wc->cbClsExtra < 0 || wc->cbWndExtra > 40000 || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName) ||
        IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    EnsureSystemClasses();
    return RegisterClassAtom(*wc, 0);
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Widened to the extended form with no small icon, so that RegisterClassExW runs every check.
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                   wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    return UnregisterClassByName(className, instance) ? TRUE : FALSE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out) {
    auto cls = FindClass(className, instance);
    if (!cls || !out) {
        // A class that is found but has no output buffer is an invalid parameter; otherwise the
        // class is missing.
        SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = WNDCLASSEXW{sizeof(WNDCLASSEXW), cls->style, cls->proc, cls->clsExtra, cls->wndExtra, cls->instance,
                       cls->icon, cls->cursor, cls->background, nullptr, className, nullptr};
    // Returns the class atom rather than TRUE as the success value.
    return cls->atom;
}

INT WINAPI GetClassNameW(HWND hwnd, LPWSTR name, INT size) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    if (!name || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Truncates to size minus one characters to leave room for the terminator; for size 4 and
    // class Button it copies But and returns 3.
    size_t n = std::min<size_t>(window->cls->name.size(), static_cast<size_t>(size - 1));
    std::copy_n(window->cls->name.data(), n, name);
    name[n] = 0;
    return static_cast<INT>(n);
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, INT index) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    switch (index) {
        case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(window->cls->proc);
        case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(window->cls->background);
        case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(window->cls->wndExtra);
        case GCL_STYLE: return window->cls->style;
        // Any other index fails with ERROR_INVALID_INDEX and returns 0.
        default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

}  // extern "C"

namespace platform::user::testing {

// Exposes the live window count to tests.
size_t LiveWindows() { return LiveWindowCount(); }

}  // namespace platform::user::testing
