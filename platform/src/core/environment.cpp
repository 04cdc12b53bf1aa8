// Environment variables, kept in the host environment (so child processes inherit them).
#include "win/environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "codepage.h"
#include "platform/text.h"
#include "win/errors.h"

// The host's POSIX environment array, scanned when an exact-name lookup misses.
extern char** environ;

namespace {

// Serialises this file's reads and writes of the host environment; it has no effect on other code
// calling setenv.
std::mutex g_lock;

// The host variable whose name equals `name` without regard to case; the exact spelling
// wins.
bool Find(std::u16string_view name, std::string& hostName, std::u16string& value) {
    // The exact spelling is tried first. Only on a miss are entries compared without case, and the
    // first in environ order wins, so "path" finds "PATH".
    std::string exact = platform::ToUtf8(name);
    if (const char* v = std::getenv(exact.c_str())) {
        hostName = exact;
        value = platform::ToUtf16(v);
        return true;
    }
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Entries without '=' have no name to match and are skipped.
        if (!eq) continue;
        std::string_view entryName(*e, static_cast<size_t>(eq - *e));
        if (platform::EqualsIgnoreCase(std::u16string_view(platform::ToUtf16(entryName)), name)) {
            hostName = std::string(entryName);
            value = platform::ToUtf16(eq + 1);
            return true;
        }
    }
    return false;
}

// Host entries are stored as name=value, so a name that is empty or holds '=' is refused.
bool ValidName(std::u16string_view name) { return !name.empty() && name.find(u'=') == std::u16string_view::npos; }

}  // namespace

extern "C" {

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    std::lock_guard guard(g_lock);
    std::string hostName;
    std::u16string value;
    if (!name || !Find(platform::WideView(name), hostName, value)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // A buffer that is too small gets the length with its terminator, and success gets the length
    // without it. For the value "abc", size 3 returns 4 and copies nothing; size 4 copies it and
    // returns 3.
    if (!buffer || size <= value.size()) return static_cast<DWORD>(value.size() + 1);
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = 0;
    return static_cast<DWORD>(value.size());
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    if (!name) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    std::u16string wideName = platform::core::AnsiToWide(name);
    // A null buffer makes the wide call report the needed size, terminator included.
    DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // Zero means not found, and the wide call has already set the error.
    if (needed == 0) return 0;
    std::u16string value(needed, u'\0');
    GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    value.resize(needed - 1);
    // Characters with no 1252 byte become '?', so the ANSI length can be compared with `size`
    // directly.
    std::string ansi = platform::core::WideToAnsi(value);
    if (!buffer || size <= ansi.size()) return static_cast<DWORD>(ansi.size() + 1);
    std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
    return static_cast<DWORD>(ansi.size());
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (!name || !ValidName(platform::WideView(name))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(g_lock);
    std::string hostName;
    std::u16string old;
    // An existing variable keeps its host spelling, so setting "path" updates "PATH" rather than
    // adding a second variable.
    if (!Find(platform::WideView(name), hostName, old)) hostName = platform::ToUtf8(platform::WideView(name));
    // A null value deletes the variable and succeeds even when none existed.
    if (!value) {
        ::unsetenv(hostName.c_str());
        return TRUE;
    }
    if (::setenv(hostName.c_str(), platform::ToUtf8(platform::WideView(value)).c_str(), 1) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string n = platform::core::AnsiToWide(name);
    if (!value) return SetEnvironmentVariableW(n.c_str(), nullptr);
    std::u16string v = platform::core::AnsiToWide(value);
    return SetEnvironmentVariableW(n.c_str(), v.c_str());
}

// Returns the size needed, terminator included, whether or not it copied; a destination that is
// too small is left untouched.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view text = platform::WideView(source);
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'%') {
            size_t close = text.find(u'%', i + 1);
            // `close > i + 1` requires a non-empty name, so "%%" passes through one character at a
            // time.
            if (close != std::u16string_view::npos && close > i + 1) {
                std::string hostName;
                std::u16string value;
                bool found;
                {
                    // The lock is taken once for each name, not for the whole expansion.
                    std::lock_guard guard(g_lock);
                    found = Find(text.substr(i + 1, close - i - 1), hostName, value);
                }
                if (found) {
                    out += value;
                    i = close + 1;
                    continue;
                }
                // An unknown name stays as it is; its closing '%' may open the next one.
                out += text.substr(i, close - i);
                i = close;
                continue;
            }
        }
        out += text[i++];
    }
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (destination && size >= needed) {
        std::copy(out.begin(), out.end(), destination);
        destination[out.size()] = 0;
    }
    return needed;
}

}  // extern "C"
