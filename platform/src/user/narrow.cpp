// The window layer's 8-bit entry points (the uninstaller uses them throughout): the same
// calls as the wide ones, with text in the system's code page (1252).
#include <algorithm>
#include <optional>
#include <string>

#include "core/codepage.h"
#include "win/user.h"
#include "win/user_dialogs.h"
#include "win/user_resources.h"

namespace {

std::optional<std::u16string> Wide(LPCSTR text) {
    if (!text) return std::nullopt;
    return platform::core::AnsiToWide(text);
}

const WCHAR* PointerOf(const std::optional<std::u16string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

extern "C" {

INT WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, INT bufferMax) {
    if (!buffer || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = 0;
    const WCHAR* text = nullptr;
    const INT length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return 0;
    // The characters are read bytewise: inside the resource they need not be aligned.
    std::u16string wide(static_cast<size_t>(length), u'\0');
    std::copy_n(reinterpret_cast<const BYTE*>(text), wide.size() * 2, reinterpret_cast<BYTE*>(wide.data()));
    const std::string narrow = platform::core::WideToAnsi(wide);
    const size_t n = std::min(narrow.size(), static_cast<size_t>(bufferMax - 1));
    narrow.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<INT>(n);
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) { return SetWindowTextW(hwnd, PointerOf(Wide(text))); }

INT WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxW(owner, PointerOf(Wide(text)), PointerOf(Wide(caption)), type);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (IS_INTRESOURCE(name)) return LoadIconW(instance, reinterpret_cast<LPCWSTR>(name));
    return LoadIconW(instance, PointerOf(Wide(name)));
}

}  // extern "C"
