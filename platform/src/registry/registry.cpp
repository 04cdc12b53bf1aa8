// The registry, kept in the machine store's reg_keys and reg_values tables. Root keys have
// fixed ids: 1 HKEY_LOCAL_MACHINE, 2 HKEY_USERS (3 is kept for a user without a SID).
// HKEY_CURRENT_USER is HKEY_USERS\<SID of the process's account>, HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\Software\Classes; both are made when first written.
#include "win/registry.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "win/security.h"

namespace platform::registry {
namespace {

using store::AsBlob;
using store::AsInt;
using store::AsText;
using store::Session;

constexpr int64_t kHklm = 1;
constexpr int64_t kHku = 2;
constexpr int64_t kHkcu = 3;

class KeyObject : public KernelObject {
public:
    KeyObject(int64_t id, REGSAM access) : id(id), access(access) {}
    int64_t id;
    REGSAM access;
};

// What a caller's HKEY stands for.
struct KeyRef {
    int64_t id = 0;
    REGSAM access = 0;
    enum class Alias { None, ClassesRoot, CurrentUser } alias = Alias::None;  // resolved on use
};

std::optional<KeyRef> Resolve(HKEY key) {
    auto value = reinterpret_cast<ULONG_PTR>(key);
    if (key == HKEY_LOCAL_MACHINE) return KeyRef{kHklm, KEY_ALL_ACCESS};
    if (key == HKEY_USERS) return KeyRef{kHku, KEY_ALL_ACCESS};
    if (key == HKEY_CURRENT_USER) return KeyRef{kHku, KEY_ALL_ACCESS, KeyRef::Alias::CurrentUser};
    if (key == HKEY_CLASSES_ROOT) return KeyRef{kHklm, KEY_ALL_ACCESS, KeyRef::Alias::ClassesRoot};
    if (value >= 0x80000000u && value <= 0x800000FFu) return std::nullopt;
    auto object = std::dynamic_pointer_cast<KeyObject>(LookupHandle(reinterpret_cast<HANDLE>(key)));
    if (!object) return std::nullopt;
    return KeyRef{object->id, object->access};
}

bool IsRoot(int64_t id) { return id >= kHklm && id <= kHkcu; }

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string::npos) next = path.size();
        if (next > pos) parts.push_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool KeyExists(Session& s, int64_t id) {
    if (IsRoot(id)) return true;
    return s.QueryOne("SELECT 1 FROM reg_keys WHERE id = ?", {id}).has_value();
}

std::optional<int64_t> Child(Session& s, int64_t parent, const std::string& name) {
    auto row = s.QueryOne("SELECT id FROM reg_keys WHERE parent = ? AND name = ?", {parent, name});
    if (!row) return std::nullopt;
    return AsInt((*row)[0]);
}

int64_t CreateChild(Session& s, int64_t parent, const std::string& name) {
    s.Execute("INSERT INTO reg_keys(parent, name, written) VALUES(?, ?, ?)", {parent, name, NowMs()});
    return s.LastInsertId();
}

// The start of a path: an alias opens (or, when creating, makes) the key it stands for.
std::optional<int64_t> Base(Session& s, const KeyRef& ref, bool create) {
    std::vector<std::string> path;
    if (ref.alias == KeyRef::Alias::ClassesRoot) {
        path = {"Software", "Classes"};
    } else if (ref.alias == KeyRef::Alias::CurrentUser) {
        std::string sid = ProcessAccount().sid;
        if (sid.empty()) return kHkcu;
        path = {sid};
    }
    int64_t id = ref.id;
    for (const auto& part : path) {
        auto child = Child(s, id, part);
        if (!child) {
            if (!create) return std::nullopt;
            child = CreateChild(s, id, part);
        }
        id = *child;
    }
    return id;
}

// The key a handle stands for, when it still exists: ERROR_SUCCESS with its id, `missing`
// when its alias has no key yet, ERROR_KEY_DELETED when it was deleted since it was opened.
LONG ExistingBase(Session& s, const KeyRef& ref, LONG missing, int64_t* id) {
    auto base = Base(s, ref, false);
    if (!base) return missing;
    if (!KeyExists(s, *base)) return ERROR_KEY_DELETED;
    *id = *base;
    return ERROR_SUCCESS;
}

// The subkey's id under the key of `ref`, or an error.
LONG FindSubKey(Session& s, const KeyRef& ref, const std::string& subKey, int64_t& id) {
    LONG status = ExistingBase(s, ref, ERROR_FILE_NOT_FOUND, &id);
    if (status != ERROR_SUCCESS) return status;
    for (const auto& part : SplitPath(subKey)) {
        auto child = Child(s, id, part);
        if (!child) return ERROR_FILE_NOT_FOUND;
        id = *child;
    }
    return ERROR_SUCCESS;
}

LONG StoreFailure(const std::exception& e) {
    std::fprintf(stderr, "registry: %s\n", e.what());
    return ERROR_GEN_FAILURE;
}

HKEY NewHandle(int64_t id, REGSAM access) {
    return reinterpret_cast<HKEY>(InsertHandle(std::make_shared<KeyObject>(id, access)));
}

LONG OpenKey(HKEY hKey, const std::string& subKey, REGSAM sam, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    try {
        LONG status = ERROR_SUCCESS;
        int64_t id = 0;
        store::Read([&](Session& s) { status = FindSubKey(s, *ref, subKey, id); });
        if (status != ERROR_SUCCESS) return status;
        *result = NewHandle(id, sam ? sam : KEY_READ);
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

LONG CreateKey(HKEY hKey, const std::string& subKey, REGSAM sam, PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    auto parts = SplitPath(subKey);
    for (const auto& part : parts)
        if (part.size() > 255) return ERROR_INVALID_PARAMETER;
    try {
        LONG status = ERROR_SUCCESS;
        int64_t id = 0;
        bool created = false;
        store::Write([&](Session& s) {
            status = ERROR_SUCCESS;
            created = false;
            id = *Base(s, *ref, true);
            if (!KeyExists(s, id)) {
                status = ERROR_KEY_DELETED;
                return;
            }
            for (const auto& part : parts) {
                auto child = Child(s, id, part);
                if (!child) {
                    child = CreateChild(s, id, part);
                    created = true;
                }
                id = *child;
            }
        });
        if (status != ERROR_SUCCESS) return status;
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = NewHandle(id, sam ? sam : KEY_ALL_ACCESS);
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Stored string data is UTF-16; the 8-bit functions see UTF-8.
store::Blob WideBytesToUtf8(const store::Blob& data) {
    std::u16string wide(data.size() / 2, u'\0');
    if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * 2);
    std::string text = ToUtf8(wide);
    return store::Blob(text.begin(), text.end());
}

store::Blob Utf8ToWideBytes(const uint8_t* data, size_t size) {
    std::u16string wide = ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    store::Blob out(wide.size() * 2);
    if (!out.empty()) std::memcpy(out.data(), wide.data(), out.size());
    return out;
}

LONG QueryValue(HKEY hKey, const std::string& name, LPDWORD type, LPBYTE data, LPDWORD cbData, bool narrow) {
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!(ref->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    try {
        LONG status = ERROR_SUCCESS;
        std::optional<store::Row> row;
        store::Read([&](Session& s) {
            status = ERROR_SUCCESS;
            int64_t base = 0;
            status = ExistingBase(s, *ref, ERROR_FILE_NOT_FOUND, &base);
            if (status != ERROR_SUCCESS) return;
            row = s.QueryOne("SELECT type, data FROM reg_values WHERE key_id = ? AND name = ?", {base, name});
            if (!row) status = ERROR_FILE_NOT_FOUND;
        });
        if (status != ERROR_SUCCESS) return status;
        DWORD valueType = static_cast<DWORD>(AsInt((*row)[0]));
        store::Blob bytes = AsBlob((*row)[1]);
        if (narrow && IsStringType(valueType)) bytes = WideBytesToUtf8(bytes);
        if (type) *type = valueType;
        if (!cbData) return ERROR_SUCCESS;
        DWORD size = static_cast<DWORD>(bytes.size());
        if (!data) {
            *cbData = size;
            return ERROR_SUCCESS;
        }
        if (*cbData < size) {
            *cbData = size;
            return ERROR_MORE_DATA;
        }
        if (size) std::memcpy(data, bytes.data(), size);
        *cbData = size;
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

LONG SetValue(HKEY hKey, const std::string& name, DWORD type, const store::Blob& bytes) {
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!(ref->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (name.size() > 16383) return ERROR_INVALID_PARAMETER;
    try {
        LONG status = ERROR_SUCCESS;
        store::Write([&](Session& s) {
            status = ERROR_SUCCESS;
            int64_t id = *Base(s, *ref, true);
            if (!KeyExists(s, id)) {
                status = ERROR_KEY_DELETED;
                return;
            }
            s.Execute("INSERT INTO reg_values(key_id, name, type, data) VALUES(?, ?, ?, ?) "
                      "ON CONFLICT(key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data",
                      {id, name, int64_t{type}, bytes});
            s.Execute("UPDATE reg_keys SET written = ? WHERE id = ?", {NowMs(), id});
        });
        return status;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

LONG DeleteValue(HKEY hKey, const std::string& name) {
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!(ref->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    try {
        LONG status = ERROR_SUCCESS;
        store::Write([&](Session& s) {
            int64_t base = 0;
            status = ExistingBase(s, *ref, ERROR_FILE_NOT_FOUND, &base);
            if (status != ERROR_SUCCESS) return;
            status = s.Execute("DELETE FROM reg_values WHERE key_id = ? AND name = ?", {base, name}) ? ERROR_SUCCESS
                                                                                                      : ERROR_FILE_NOT_FOUND;
        });
        return status;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}


void DeleteSubtree(Session& s, int64_t id) {
    for (auto& row : s.Query("SELECT id FROM reg_keys WHERE parent = ?", {id})) DeleteSubtree(s, AsInt(row[0]));
    s.Execute("DELETE FROM reg_values WHERE key_id = ?", {id});
    if (!IsRoot(id)) s.Execute("DELETE FROM reg_keys WHERE id = ?", {id});
}

LONG DeleteKey(HKEY hKey, const std::string& subKey) {
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    try {
        LONG status = ERROR_SUCCESS;
        store::Write([&](Session& s) {
            int64_t id = 0;
            status = FindSubKey(s, *ref, subKey, id);
            if (status != ERROR_SUCCESS) return;
            if (IsRoot(id) || s.QueryOne("SELECT 1 FROM reg_keys WHERE parent = ?", {id})) {
                status = ERROR_ACCESS_DENIED;  // a root key, or a key that still has subkeys
                return;
            }
            DeleteSubtree(s, id);
        });
        return status;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

// Enumerates subkey names (values when `values`) in name order.
LONG EnumName(HKEY hKey, DWORD index, bool values, std::string& name, int64_t& keyId, std::optional<store::Row>& value) {
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!values && !(ref->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (values && !(ref->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    try {
        LONG status = ERROR_SUCCESS;
        store::Read([&](Session& s) {
            int64_t base = 0;
            status = ExistingBase(s, *ref, ERROR_NO_MORE_ITEMS, &base);
            if (status != ERROR_SUCCESS) return;
            keyId = base;
            std::optional<store::Row> row;
            if (values) {
                row = s.QueryOne("SELECT name, type, data FROM reg_values WHERE key_id = ? "
                                 "ORDER BY name COLLATE NOCASE, rowid LIMIT 1 OFFSET ?",
                                 {base, int64_t{index}});
            } else {
                row = s.QueryOne("SELECT name FROM reg_keys WHERE parent = ? ORDER BY name COLLATE NOCASE, id "
                                 "LIMIT 1 OFFSET ?",
                                 {base, int64_t{index}});
            }
            if (!row) {
                status = ERROR_NO_MORE_ITEMS;
                return;
            }
            name = AsText((*row)[0]);
            value = row;
        });
        return status;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

template <class Ch>
LONG CopyName(const std::string& utf8, Ch* out, LPDWORD cch) {
    if (!cch) return ERROR_INVALID_PARAMETER;
    std::basic_string<Ch> name;
    if constexpr (sizeof(Ch) == 2) {
        name = ToUtf16(utf8);
    } else {
        name = utf8;
    }
    if (!out || *cch <= name.size()) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(Ch));
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

template <class Ch>
LONG EnumKey(HKEY hKey, DWORD index, Ch* name, LPDWORD cchName, PFILETIME written) {
    std::string found;
    int64_t keyId = 0;
    std::optional<store::Row> row;
    LONG status = EnumName(hKey, index, false, found, keyId, row);
    if (status != ERROR_SUCCESS) return status;
    if (written) *written = FILETIME{0, 0};
    return CopyName<Ch>(found, name, cchName);
}

std::string Narrow(const WCHAR* text) { return text ? ToUtf8(WideView(text)) : std::string(); }
std::string Narrow(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace
}  // namespace platform::registry

using namespace platform::registry;

extern "C" {

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenKey(hKey, Narrow(lpSubKey), samDesired, phkResult);
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenKey(hKey, Narrow(lpSubKey), samDesired, phkResult);
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                            const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return CreateKey(hKey, Narrow(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                            const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return CreateKey(hKey, Narrow(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    auto value = reinterpret_cast<ULONG_PTR>(hKey);
    if (value >= 0x80000000u && value <= 0x800000FFu) return ERROR_SUCCESS;  // predefined keys
    auto object = std::dynamic_pointer_cast<KeyObject>(platform::LookupHandle(reinterpret_cast<HANDLE>(hKey)));
    if (!object) return ERROR_INVALID_HANDLE;
    platform::RemoveHandle(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return QueryValue(hKey, Narrow(lpValueName), lpType, lpData, lpcbData, false);
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return QueryValue(hKey, Narrow(lpValueName), lpType, lpData, lpcbData, true);
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    return SetValue(hKey, Narrow(lpValueName), dwType, platform::store::Blob(lpData, lpData + cbData));
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    if (IsStringType(dwType)) return SetValue(hKey, Narrow(lpValueName), dwType, Utf8ToWideBytes(lpData, cbData));
    return SetValue(hKey, Narrow(lpValueName), dwType, platform::store::Blob(lpData, lpData + cbData));
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return DeleteValue(hKey, Narrow(lpValueName)); }
LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return DeleteValue(hKey, Narrow(lpValueName)); }

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (lpClass && lpcchClass && *lpcchClass) {
        lpClass[0] = 0;
        *lpcchClass = 0;
    }
    return EnumKey<WCHAR>(hKey, dwIndex, lpName, lpcchName, lpftLastWriteTime);
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (lpClass && lpcchClass && *lpcchClass) {
        lpClass[0] = 0;
        *lpcchClass = 0;
    }
    return EnumKey<char>(hKey, dwIndex, lpName, lpcchName, lpftLastWriteTime);
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    std::string name;
    int64_t keyId = 0;
    std::optional<platform::store::Row> row;
    LONG status = EnumName(hKey, dwIndex, true, name, keyId, row);
    if (status != ERROR_SUCCESS) return status;
    status = CopyName<WCHAR>(name, lpValueName, lpcchValueName);
    if (status != ERROR_SUCCESS) return status;
    if (lpType) *lpType = static_cast<DWORD>(platform::store::AsInt((*row)[1]));
    if (lpcbData) {
        auto bytes = platform::store::AsBlob((*row)[2]);
        DWORD size = static_cast<DWORD>(bytes.size());
        if (lpData && *lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (lpData && size) std::memcpy(lpData, bytes.data(), size);
        *lpcbData = size;
    }
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, Narrow(lpSubKey));
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, Narrow(lpSubKey));
}

LONG WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    std::string subKey = Narrow(lpSubKey);
    try {
        LONG status = ERROR_SUCCESS;
        platform::store::Write([&](platform::store::Session& s) {
            int64_t id = 0;
            status = FindSubKey(s, *ref, subKey, id);
            if (status != ERROR_SUCCESS) return;
            if (subKey.empty()) {
                // Without a subkey only the key's contents go; the key stays.
                for (auto& row : s.Query("SELECT id FROM reg_keys WHERE parent = ?", {id}))
                    DeleteSubtree(s, platform::store::AsInt(row[0]));
                s.Execute("DELETE FROM reg_values WHERE key_id = ?", {id});
                return;
            }
            if (IsRoot(id)) {
                status = ERROR_ACCESS_DENIED;
                return;
            }
            DeleteSubtree(s, id);
        });
        return status;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    try {
        LONG status = ERROR_SUCCESS;
        DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
        platform::store::Read([&](platform::store::Session& s) {
            int64_t id = 0;
            status = FindSubKey(s, *ref, std::string(), id);
            if (status != ERROR_SUCCESS) return;
            for (auto& row : s.Query("SELECT name FROM reg_keys WHERE parent = ?", {id})) {
                ++subKeys;
                maxSubKey = std::max<DWORD>(maxSubKey, static_cast<DWORD>(platform::ToUtf16(platform::store::AsText(row[0])).size()));
            }
            for (auto& row : s.Query("SELECT name, length(data) FROM reg_values WHERE key_id = ?", {id})) {
                ++values;
                maxValueName =
                    std::max<DWORD>(maxValueName, static_cast<DWORD>(platform::ToUtf16(platform::store::AsText(row[0])).size()));
                maxValue = std::max<DWORD>(maxValue, static_cast<DWORD>(platform::store::AsInt(row[1])));
            }
        });
        if (status != ERROR_SUCCESS) return status;
        if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpcSubKeys) *lpcSubKeys = subKeys;
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
        if (lpcValues) *lpcValues = values;
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

}  // extern "C"
