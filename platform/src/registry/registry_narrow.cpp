// The registry's 8-bit entry points (the uninstaller uses them throughout), with the same
// rules as the wide ones, and the calls kept from 16-bit Windows: RegOpenKeyA,
// RegCreateKeyA, RegEnumKeyA, RegSetValueA and RegQueryValueA, whose work their wide forms
// share.
#include <cstring>
#include <optional>
#include <string>

#include "registry_internal.h"
#include "win/registry.h"
#include "win/security.h"

using namespace platform::registry;

namespace {

// Turns the 8-bit registry entry points into calls on the shared UTF-8 operations, with `narrow`
// set so string data and sizes stay in UTF-8 bytes. A null C string becomes either empty text
// (Text) or an absent subkey (OptionalText), and OpenKey and OnSubKey read an absent or empty
// subkey as the key itself. The three calls kept from 16-bit Windows go through OpenKeyOld,
// SetDefaultValue and QueryDefaultValue, which the wide forms also use with `narrow` false. The
// last two run their work through OnSubKey, which opens or creates the subkey, runs the work on it
// and then closes it.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }
// Unlike Text, this keeps a null pointer apart from an empty string, for the operations that take
// an optional subkey.
std::optional<std::string> OptionalText(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

// Runs `work` on `subKey` of `hKey` (the key itself when there is none), opened with `sam`.
template <class F>
LONG OnSubKey(HKEY hKey, const std::optional<std::string>& subKey, REGSAM sam, bool create, F&& work) {
    // With no subkey nothing is opened here, so nothing is closed here either, and the caller's
    // own handle stays open after the work.
    if (!subKey || subKey->empty()) return work(hKey);
    HKEY key = nullptr;
    // Creating uses an empty class and REG_OPTION_NON_VOLATILE, the same values RegCreateKeyA
    // passes, and asks for no disposition.
    LONG status = create ? CreateKey(hKey, *subKey, std::string(), REG_OPTION_NON_VOLATILE, sam, &key, nullptr)
                         : OpenKey(hKey, subKey, sam, &key);
    // If the open or create fails, its status is returned as is and the work never runs.
    if (status != ERROR_SUCCESS) return status;
    status = work(key);
    // Only the key opened here is closed, after the work, and the work's status is returned
    // whatever the close gives.
    RegCloseKey(key);
    return status;
}

}  // namespace

namespace platform::registry {

// A null result pointer is rejected before any handle is looked at.
LONG OpenKeyOld(HKEY hKey, const std::optional<std::string>& subKey, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!subKey || subKey->empty()) {
        // The same handle that was passed in, NULL too; another handle that is no key fails
        // and leaves the caller's variable as it was.
        if (hKey && !IsPredefined(hKey) &&
            QueryInfoKey<char>(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr) == ERROR_INVALID_HANDLE) {
            // Only ERROR_INVALID_HANDLE counts as "not a key". Any other status from QueryInfoKey
            // still hands the handle back.
            return ERROR_INVALID_HANDLE;
        }
        *result = hKey;
        return ERROR_SUCCESS;
    }
    // With a subkey, the open asks for MAXIMUM_ALLOWED rather than a caller-chosen access.
    return OpenKey(hKey, subKey, MAXIMUM_ALLOWED, result);
}

// The subkey is created with KEY_SET_VALUE when it is missing. The default value is the one with
// the empty name, and `size` passes unchanged to SetValue, so its rule about a trailing zero
// applies.
LONG SetDefaultValue(HKEY hKey, const std::optional<std::string>& subKey, const BYTE* text, DWORD size, bool narrow) {
    return OnSubKey(hKey, subKey, KEY_SET_VALUE, true,
                    [&](HKEY key) { return SetValue(key, std::string(), REG_SZ, text, size, narrow); });
}

LONG QueryDefaultValue(HKEY hKey, const std::optional<std::string>& subKey, LPBYTE data, PLONG cbData, bool narrow) {
    // Data without a count pointer fails before any key is opened. A count without data is a size
    // query.
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    return OnSubKey(hKey, subKey, KEY_QUERY_VALUE, false, [&](HKEY key) {
        // QueryValue counts in a DWORD, so the caller's LONG is copied in here and copied back at
        // the end.
        DWORD size = cbData ? static_cast<DWORD>(*cbData) : 0;
        LONG status = QueryValue(key, std::string(), nullptr, data, cbData ? &size : nullptr, narrow);
        // Example: narrow, no default value, *cbData 10, so one zero byte is written and *cbData
        // becomes 1. With *cbData 0 the result is ERROR_MORE_DATA and *cbData still becomes 1. The
        // wide form uses 2 for both.
        if (status == ERROR_FILE_NOT_FOUND) {
            // A key without a default value answers an empty string.
            const DWORD unit = narrow ? 1 : 2;
            status = ERROR_SUCCESS;
            size = unit;
            if (data) {
                if (cbData && static_cast<DWORD>(*cbData) < unit) {
                    status = ERROR_MORE_DATA;
                } else {
                    std::memset(data, 0, unit);
                }
            }
        }
        // The count is written back only on success or ERROR_MORE_DATA, so the caller learns the
        // size it needs. Other failures leave it as it was.
        if (cbData && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) *cbData = static_cast<LONG>(size);
        return status;
    });
}

}  // namespace platform::registry

extern "C" {

// The options argument is ignored. A null subkey is absent, which opens the key itself.
LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenKey(hKey, OptionalText(lpSubKey), samDesired, phkResult);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                            const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    // Unlike RegOpenKeyExA, a null subkey is rejected here. A null class becomes an empty class,
    // and the security attributes are ignored.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return CreateKey(hKey, lpSubKey, Text(lpClass), dwOptions, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    // A null value name becomes empty text, which names the key's default value. The reserved
    // argument is dropped.
    return QueryValue(hKey, Text(lpValueName), lpType, lpData, lpcbData, true);
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return SetValue(hKey, Text(lpValueName), dwType, lpData, cbData, true);
}

// As with the query, a null name deletes the default value.
LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return DeleteValue(hKey, Text(lpValueName)); }

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    // The char instantiation gives names and classes in UTF-8, with counts in bytes.
    return EnumKey<char>(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return EnumValue<char>(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    // A null subkey is rejected here, while RegDeleteTreeA below passes it on as empty text.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey);
}

LONG WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) { return DeleteTree(hKey, Text(lpSubKey)); }

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    return QueryInfoKey<char>(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                              lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // This goes through OpenKeyOld, so a null or empty subkey returns hKey itself and not a new
    // handle.
    return OpenKeyOld(hKey, OptionalText(lpSubKey), phkResult);
}

LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // With a null or empty subkey nothing is created, and the call behaves like RegOpenKeyA.
    if (!lpSubKey || !*lpSubKey) return RegOpenKeyA(hKey, lpSubKey, phkResult);
    // Access is MAXIMUM_ALLOWED, matching RegOpenKey's rule for a subkey.
    return CreateKey(hKey, lpSubKey, std::string(), REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, phkResult, nullptr);
}

LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    // cchName arrives by value, so EnumKey writes its count into this local copy, and the caller
    // never sees it.
    return EnumKey<char>(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr);
}

LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
    // Only REG_SZ with data is accepted.
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    // The size is the string's own, with its zero; the count the caller gives is ignored.
    return SetDefaultValue(hKey, OptionalText(lpSubKey), reinterpret_cast<const BYTE*>(lpData),
                           static_cast<DWORD>(std::strlen(lpData) + 1), true);
}

LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
    // lpcbData is a LONG count in bytes, which QueryDefaultValue copies through a DWORD.
    return QueryDefaultValue(hKey, OptionalText(lpSubKey), reinterpret_cast<LPBYTE>(lpData), lpcbData, true);
}

}  // extern "C"
