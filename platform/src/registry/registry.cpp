// The registry, kept in the machine store's reg_keys and reg_values tables. Root keys have
// fixed ids: 1 HKEY_LOCAL_MACHINE, 2 HKEY_USERS (3 is kept for a user without a SID).
// HKEY_CURRENT_USER is HKEY_USERS\<SID of the process's account>, HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\Software\Classes; both are made when first written.
#include "win/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "registry_internal.h"
#include "win/clock.h"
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

// The low 32 bits of a handle: a predefined key kept in a 32-bit LONG and widened back
// (sign-extended) is still that key.
uint32_t Low32(HKEY key) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(key)); }

std::optional<KeyRef> Resolve(HKEY key) {
    switch (Low32(key)) {
        case 0x80000002u: return KeyRef{kHklm, KEY_ALL_ACCESS};
        case 0x80000003u: return KeyRef{kHku, KEY_ALL_ACCESS};
        case 0x80000001u: return KeyRef{kHku, KEY_ALL_ACCESS, KeyRef::Alias::CurrentUser};
        case 0x80000000u: return KeyRef{kHklm, KEY_ALL_ACCESS, KeyRef::Alias::ClassesRoot};
        default: break;
    }
    if (IsPredefined(key)) return std::nullopt;  // a predefined key this registry does not have
    auto object = std::dynamic_pointer_cast<KeyObject>(LookupHandle(reinterpret_cast<HANDLE>(key)));
    if (!object) return std::nullopt;
    return KeyRef{object->id, object->access};
}

// The rights a requested access mask grants: the generic rights map to the key rights as
// Windows maps them (GENERIC_READ and GENERIC_EXECUTE to KEY_READ, GENERIC_WRITE to
// KEY_WRITE, GENERIC_ALL to KEY_ALL_ACCESS); MAXIMUM_ALLOWED grants all the key allows,
// which on this machine is every right. The view flags (KEY_WOW64_*) are no rights.
REGSAM GrantedRights(REGSAM sam) {
    REGSAM granted = sam & KEY_ALL_ACCESS;
    if (sam & GENERIC_READ) granted |= KEY_READ;
    if (sam & GENERIC_EXECUTE) granted |= KEY_EXECUTE;
    if (sam & GENERIC_WRITE) granted |= KEY_WRITE;
    if (sam & (GENERIC_ALL | MAXIMUM_ALLOWED)) granted |= KEY_ALL_ACCESS;
    return granted;
}

bool IsRoot(int64_t id) { return id >= kHklm && id <= kHkcu; }

// Names are limited in characters (UTF-16 units), not in the bytes of their UTF-8 form.
size_t CharacterCount(const std::string& name) { return platform::ToUtf16(name).size(); }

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

// Milliseconds since 1970 by the process clock (tests may run it virtually).
int64_t NowMs() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>((ticks - 116444736000000000ull) / 10000);
}

FILETIME FileTimeOfMs(int64_t ms) {
    const uint64_t ticks = static_cast<uint64_t>(ms) * 10000 + 116444736000000000ull;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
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

int64_t CreateChild(Session& s, int64_t parent, const std::string& name, const std::string& keyClass = {},
                    bool isVolatile = false) {
    const int64_t now = NowMs();
    s.Execute("INSERT INTO reg_keys(parent, name, written, class, volatile) VALUES(?, ?, ?, ?, ?)",
              {parent, name, now, keyClass, int64_t{isVolatile ? 1 : 0}});
    const int64_t id = s.LastInsertId();
    s.Execute("UPDATE reg_keys SET written = ? WHERE id = ?", {now, parent});
    return id;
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

platform::trace::Channel g_registryTrace{"registry"};

LONG StoreFailure(const std::exception& e) {
    PLATFORM_ERR(g_registryTrace, "%s", e.what());
    constexpr int kStoreFull = 13;  // SQLITE_FULL: the disk that holds the store has no room
    const auto* failure = dynamic_cast<const store::StoreError*>(&e);
    return failure && failure->code() == kStoreFull ? ERROR_DISK_FULL : ERROR_GEN_FAILURE;
}

HKEY NewHandle(int64_t id, REGSAM access) {
    return reinterpret_cast<HKEY>(InsertHandle(std::make_shared<KeyObject>(id, access)));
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

// Whether string data of `unit`-byte characters ends with a zero character.
bool EndsWithZero(const store::Blob& bytes, size_t unit) {
    if (bytes.size() < unit) return false;
    return std::all_of(bytes.end() - static_cast<ptrdiff_t>(unit), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The size to store of string data that the caller counted `size` bytes of, in characters
// of `unit` bytes. A REG_SZ or REG_EXPAND_SZ string counted without its terminating zero
// gets that zero counted too when the caller's buffer holds it right after the counted
// characters, as Windows counts it: a caller that forgot the terminator has it stored, a
// string cut shorter on purpose is stored as counted. The character after the count is read
// only when the last counted one is no zero, and from the caller's buffer, where Windows
// reads it. REG_MULTI_SZ data, whose count must hold both of its zeros, is stored as
// counted, and so is a count that is no whole number of characters.
DWORD CountWithTerminator(DWORD type, const BYTE* data, DWORD size, size_t unit) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return size;
    if (!data || size < unit || size % unit != 0 || size > 0xFFFFFFFFu - unit) return size;
    const auto isZero = [&](DWORD at) { return std::all_of(data + at, data + at + unit, [](BYTE b) { return b == 0; }); };
    if (isZero(size - static_cast<DWORD>(unit))) return size;  // the terminator is counted
    if (!isZero(size)) return size;                             // the string goes on: cut on purpose
    return size + static_cast<DWORD>(unit);
}

// String data into a caller's buffer of `offered` bytes: the bytes as stored (`size` of
// them), and a terminating zero after them when they lack one and the buffer has room
// beyond them. A buffer of exactly the stored size is enough; the size stays the stored one.
LONG CopyData(DWORD valueType, const store::Blob& bytes, size_t unit, LPBYTE data, DWORD offered) {
    const DWORD size = static_cast<DWORD>(bytes.size());
    if (offered < size) return ERROR_MORE_DATA;
    if (size) std::memcpy(data, bytes.data(), size);
    const bool addZero = IsStringType(valueType) && !bytes.empty() && !EndsWithZero(bytes, unit);
    if (addZero && offered - size >= unit) std::memset(data + size, 0, unit);
    return ERROR_SUCCESS;
}

template <class Ch>
std::basic_string<Ch> NameFor(const std::string& utf8) {
    if constexpr (sizeof(Ch) == 2) {
        return ToUtf16(utf8);
    } else {
        return utf8;
    }
}

// A name into a caller's buffer of *cch characters, which must hold its zero too:
// otherwise ERROR_MORE_DATA, with nothing written. A missing buffer with a non-zero size
// is a bad pointer: ERROR_NOACCESS, as Windows answers for a buffer it cannot write.
template <class Ch>
LONG CopyName(const std::string& utf8, Ch* out, LPDWORD cch) {
    if (!cch) return ERROR_INVALID_PARAMETER;
    if (!out && *cch) return ERROR_NOACCESS;
    std::basic_string<Ch> name = NameFor<Ch>(utf8);
    if (!out || *cch <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(Ch));
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Enumerates subkey names (values when `values`) in name order.
LONG EnumName(HKEY hKey, DWORD index, bool values, std::optional<store::Row>& found) {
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
            if (values) {
                found = s.QueryOne("SELECT name, type, data FROM reg_values WHERE key_id = ? "
                                   "ORDER BY name COLLATE NOCASE, rowid LIMIT 1 OFFSET ?",
                                   {base, int64_t{index}});
            } else {
                found = s.QueryOne("SELECT name, class, written FROM reg_keys WHERE parent = ? "
                                   "ORDER BY name COLLATE NOCASE, id LIMIT 1 OFFSET ?",
                                   {base, int64_t{index}});
            }
            if (!found) status = ERROR_NO_MORE_ITEMS;
        });
        return status;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

}  // namespace

bool IsPredefined(HKEY key) {
    const uint32_t low = Low32(key);
    return low >= 0x80000000u && low <= 0x800000FFu;
}

LONG OpenKey(HKEY hKey, const std::optional<std::string>& subKey, REGSAM sam, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    // A handle that is no key fails before anything is opened: the caller's variable keeps
    // what it held. Every later failure leaves NULL in it.
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    *result = nullptr;
    // The classes root named as "\" opens the root itself, as a handle of its own.
    const bool classesRoot = subKey && *subKey == "\\" && Low32(hKey) == Low32(HKEY_CLASSES_ROOT);
    if (subKey && !subKey->empty() && subKey->front() == '\\' && !classesRoot) return ERROR_BAD_PATHNAME;
    if ((!subKey || subKey->empty()) && IsPredefined(hKey)) {
        *result = hKey;  // a predefined key opened without a subkey answers itself
        return ERROR_SUCCESS;
    }
    try {
        LONG status = ERROR_SUCCESS;
        int64_t id = 0;
        if (classesRoot) {
            // The root always exists; its key here is made when first needed.
            store::Write([&](Session& s) { id = *Base(s, *ref, true); });
        } else {
            store::Read([&](Session& s) { status = FindSubKey(s, *ref, subKey.value_or(std::string()), id); });
        }
        if (status != ERROR_SUCCESS) return status;
        *result = NewHandle(id, GrantedRights(sam));
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

LONG CreateKey(HKEY hKey, const std::string& subKey, const std::string& keyClass, DWORD options, REGSAM sam,
               PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!subKey.empty() && subKey.front() == '\\') return ERROR_BAD_PATHNAME;
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    auto parts = SplitPath(subKey);
    for (const auto& part : parts)
        if (CharacterCount(part) > 255) return ERROR_INVALID_PARAMETER;
    const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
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
                    // Only the first key made can have a volatile parent that exists: the
                    // keys after it are made with the caller's own options.
                    auto parent = s.QueryOne("SELECT volatile FROM reg_keys WHERE id = ?", {id});
                    if (!created && !isVolatile && parent && AsInt((*parent)[0]) != 0) {
                        status = ERROR_CHILD_MUST_BE_VOLATILE;
                        return;
                    }
                    child = CreateChild(s, id, part, keyClass, isVolatile);
                    created = true;
                }
                id = *child;
            }
        });
        if (status != ERROR_SUCCESS) return status;
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = NewHandle(id, GrantedRights(sam));
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

LONG QueryValue(HKEY hKey, const std::string& name, LPDWORD type, LPBYTE data, LPDWORD cbData, bool narrow) {
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!(ref->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    try {
        LONG status = ERROR_SUCCESS;
        std::optional<store::Row> row;
        bool keyFound = false;
        store::Read([&](Session& s) {
            status = ERROR_SUCCESS;
            keyFound = false;
            int64_t base = 0;
            status = ExistingBase(s, *ref, ERROR_FILE_NOT_FOUND, &base);
            if (status != ERROR_SUCCESS) return;
            keyFound = true;
            row = s.QueryOne("SELECT type, data FROM reg_values WHERE key_id = ? AND name = ?", {base, name});
            if (!row) status = ERROR_FILE_NOT_FOUND;
        });
        if (status != ERROR_SUCCESS) {
            // A key without the value answers a size of 0 to a caller that asked for the size
            // only; with a buffer the size stays as passed. Type and data stay as they were.
            if (keyFound && cbData && !data) *cbData = 0;
            return status;
        }
        const DWORD valueType = static_cast<DWORD>(AsInt((*row)[0]));
        store::Blob bytes = AsBlob((*row)[1]);
        if (narrow && IsStringType(valueType)) bytes = WideBytesToUtf8(bytes);
        // lpType and lpcbData may point at one variable: the offered size is read first.
        const DWORD offered = cbData ? *cbData : 0;
        if (type) *type = valueType;
        if (!cbData) return ERROR_SUCCESS;
        // The data as stored, and its size (the 8-bit calls count a string's 8-bit bytes).
        *cbData = static_cast<DWORD>(bytes.size());
        if (!data) return ERROR_SUCCESS;
        return CopyData(valueType, bytes, narrow ? 1 : 2, data, offered);
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

LONG SetValue(HKEY hKey, const std::string& name, DWORD type, const BYTE* data, DWORD size, bool narrow) {
    if (!data && size) return ERROR_NOACCESS;
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!(ref->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (CharacterCount(name) > 16383) return ERROR_INVALID_PARAMETER;
    // String data is kept as the caller counted it, with or without its terminating zero,
    // except for a terminator the caller's count just missed (CountWithTerminator); the
    // reads add the zero where the caller's buffer has room.
    size = CountWithTerminator(type, data, size, narrow ? 1 : sizeof(WCHAR));
    store::Blob bytes;
    if (IsStringType(type)) {
        bytes = narrow ? Utf8ToWideBytes(data, size) : store::Blob(data, data + size);
    } else {
        bytes.assign(data, data + size);
    }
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
            if (status == ERROR_SUCCESS) s.Execute("UPDATE reg_keys SET written = ? WHERE id = ?", {NowMs(), base});
        });
        return status;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

namespace {

void DeleteSubtree(Session& s, int64_t id) {
    for (auto& row : s.Query("SELECT id FROM reg_keys WHERE parent = ?", {id})) DeleteSubtree(s, AsInt(row[0]));
    s.Execute("DELETE FROM reg_values WHERE key_id = ?", {id});
    if (!IsRoot(id)) s.Execute("DELETE FROM reg_keys WHERE id = ?", {id});
}

}  // namespace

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

LONG DeleteTree(HKEY hKey, const std::string& subKey) {
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    try {
        LONG status = ERROR_SUCCESS;
        store::Write([&](Session& s) {
            int64_t id = 0;
            status = FindSubKey(s, *ref, subKey, id);
            if (status != ERROR_SUCCESS) return;
            if (subKey.empty()) {
                // Without a subkey only the key's contents go; the key stays.
                for (auto& row : s.Query("SELECT id FROM reg_keys WHERE parent = ?", {id})) DeleteSubtree(s, AsInt(row[0]));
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

template <class Ch>
LONG EnumKey(HKEY hKey, DWORD index, Ch* name, LPDWORD cchName, Ch* keyClass, LPDWORD cchClass, PFILETIME written) {
    if (keyClass && !cchClass) return ERROR_INVALID_PARAMETER;
    std::optional<store::Row> row;
    LONG status = EnumName(hKey, index, false, row);
    if (status != ERROR_SUCCESS) return status;
    status = CopyName<Ch>(AsText((*row)[0]), name, cchName);
    if (status != ERROR_SUCCESS) return status;
    if (keyClass) {
        status = CopyName<Ch>(AsText((*row)[1]), keyClass, cchClass);
        if (status != ERROR_SUCCESS) return status;
    }
    if (written) *written = FileTimeOfMs(AsInt((*row)[2]));
    return ERROR_SUCCESS;
}

template <class Ch>
LONG EnumValue(HKEY hKey, DWORD index, Ch* name, LPDWORD cchName, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    std::optional<store::Row> row;
    LONG status = EnumName(hKey, index, true, row);
    if (status != ERROR_SUCCESS) return status;
    const DWORD valueType = static_cast<DWORD>(AsInt((*row)[1]));
    store::Blob bytes = AsBlob((*row)[2]);
    if (sizeof(Ch) == 1 && IsStringType(valueType)) bytes = WideBytesToUtf8(bytes);
    const DWORD size = static_cast<DWORD>(bytes.size());
    const DWORD offered = cbData ? *cbData : 0;
    if (data && offered < size) {
        // Data that does not fit: its type and size are reported. The wide call still gives
        // the name (when it fits) and its length; the 8-bit call leaves the name and its
        // count as the caller passed them.
        if (!cchName) return ERROR_INVALID_PARAMETER;
        if (!name && *cchName) return ERROR_NOACCESS;
        if constexpr (sizeof(Ch) == 2) {
            const LONG nameStatus = CopyName<Ch>(AsText((*row)[0]), name, cchName);
            if (nameStatus != ERROR_SUCCESS && nameStatus != ERROR_MORE_DATA) return nameStatus;
        }
        if (type) *type = valueType;
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    // A name that does not fit still reports the type and the data's size, so that a
    // caller can grow its buffers and ask again; the 8-bit call also copies the data when
    // its buffer holds it, and answers ERROR_MORE_DATA all the same. The name buffer and
    // its count stay as the caller passed them.
    const LONG nameStatus = CopyName<Ch>(AsText((*row)[0]), name, cchName);
    if (nameStatus != ERROR_SUCCESS && nameStatus != ERROR_MORE_DATA) return nameStatus;
    if (type) *type = valueType;
    if (!cbData) return nameStatus;
    *cbData = size;
    if (!data) return nameStatus;
    if (nameStatus != ERROR_SUCCESS) {
        if constexpr (sizeof(Ch) == 1) CopyData(valueType, bytes, sizeof(Ch), data, offered);
        return nameStatus;
    }
    return CopyData(valueType, bytes, sizeof(Ch), data, offered);
}

template <class Ch>
LONG QueryInfoKey(HKEY hKey, Ch* keyClass, LPDWORD cchClass, LPDWORD subKeys, LPDWORD maxSubKey, LPDWORD maxClass,
                  LPDWORD values, LPDWORD maxValueName, LPDWORD maxValue, LPDWORD securityDescriptor,
                  PFILETIME written) {
    if (keyClass && !cchClass) return ERROR_INVALID_PARAMETER;
    auto ref = Resolve(hKey);
    if (!ref) return ERROR_INVALID_HANDLE;
    try {
        LONG status = ERROR_SUCCESS;
        DWORD nSubKeys = 0, nMaxSubKey = 0, nMaxClass = 0, nValues = 0, nMaxValueName = 0, nMaxValue = 0;
        std::string ownClass;
        int64_t writtenMs = 0;
        store::Read([&](Session& s) {
            nSubKeys = nMaxSubKey = nMaxClass = nValues = nMaxValueName = nMaxValue = 0;
            int64_t id = 0;
            status = FindSubKey(s, *ref, std::string(), id);
            if (status != ERROR_SUCCESS) return;
            if (auto self = s.QueryOne("SELECT class, written FROM reg_keys WHERE id = ?", {id})) {
                ownClass = AsText((*self)[0]);
                writtenMs = AsInt((*self)[1]);
            }
            for (auto& row : s.Query("SELECT name, class FROM reg_keys WHERE parent = ?", {id})) {
                ++nSubKeys;
                nMaxSubKey = std::max<DWORD>(nMaxSubKey, static_cast<DWORD>(NameFor<Ch>(AsText(row[0])).size()));
                nMaxClass = std::max<DWORD>(nMaxClass, static_cast<DWORD>(NameFor<Ch>(AsText(row[1])).size()));
            }
            // The longest data counts the bytes as stored, for the 8-bit call too.
            for (auto& row : s.Query("SELECT name, length(data) FROM reg_values WHERE key_id = ?", {id})) {
                ++nValues;
                nMaxValueName = std::max<DWORD>(nMaxValueName, static_cast<DWORD>(NameFor<Ch>(AsText(row[0])).size()));
                nMaxValue = std::max<DWORD>(nMaxValue, static_cast<DWORD>(AsInt(row[1])));
            }
        });
        if (status != ERROR_SUCCESS) return status;
        if (cchClass) {
            const std::basic_string<Ch> text = NameFor<Ch>(ownClass);
            const DWORD length = static_cast<DWORD>(text.size());
            const DWORD offered = *cchClass;
            if (!keyClass || offered == 0) {
                // Both calls take a buffer of no characters as no buffer at all: the class's
                // length, the buffer untouched.
                *cchClass = length;
            } else if (offered > length) {
                std::memcpy(keyClass, text.c_str(), (text.size() + 1) * sizeof(Ch));
                *cchClass = length;
            } else if constexpr (sizeof(Ch) == 2) {
                // A buffer without room for the class and its zero: the wide call refuses it
                // and writes nothing.
                *cchClass = length;
                return ERROR_INSUFFICIENT_BUFFER;
            } else {
                // The 8-bit call cuts the class to the buffer, with its zero, and counts what
                // it copied.
                size_t cut = offered - 1;
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
                std::memcpy(keyClass, text.data(), cut);
                keyClass[cut] = '\0';
                *cchClass = static_cast<DWORD>(cut);
                return ERROR_MORE_DATA;
            }
        }
        if (subKeys) *subKeys = nSubKeys;
        if (maxSubKey) *maxSubKey = nMaxSubKey;
        if (maxClass) *maxClass = nMaxClass;
        if (values) *values = nValues;
        if (maxValueName) *maxValueName = nMaxValueName;
        if (maxValue) *maxValue = nMaxValue;
        if (securityDescriptor) *securityDescriptor = 0;
        if (written) *written = FileTimeOfMs(writtenMs);
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return StoreFailure(e);
    }
}

template LONG EnumKey<WCHAR>(HKEY, DWORD, WCHAR*, LPDWORD, WCHAR*, LPDWORD, PFILETIME);
template LONG EnumKey<char>(HKEY, DWORD, char*, LPDWORD, char*, LPDWORD, PFILETIME);
template LONG EnumValue<WCHAR>(HKEY, DWORD, WCHAR*, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
template LONG EnumValue<char>(HKEY, DWORD, char*, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
template LONG QueryInfoKey<WCHAR>(HKEY, WCHAR*, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                  LPDWORD, PFILETIME);
template LONG QueryInfoKey<char>(HKEY, char*, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                 PFILETIME);

}  // namespace platform::registry

using namespace platform::registry;

namespace {

std::string Utf8Of(const WCHAR* text) { return text ? platform::ToUtf8(platform::WideView(text)) : std::string(); }
std::optional<std::string> OptionalUtf8(const WCHAR* text) {
    if (!text) return std::nullopt;
    return Utf8Of(text);
}

}  // namespace

extern "C" {

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenKey(hKey, OptionalUtf8(lpSubKey), samDesired, phkResult);
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                            const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return CreateKey(hKey, Utf8Of(lpSubKey), Utf8Of(lpClass), dwOptions, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    auto object = platform::LookupHandle(reinterpret_cast<HANDLE>(hKey));
    if (!object || !std::dynamic_pointer_cast<KeyObject>(object)) return ERROR_INVALID_HANDLE;
    platform::RemoveHandle(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return QueryValue(hKey, Utf8Of(lpValueName), lpType, lpData, lpcbData, false);
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return SetValue(hKey, Utf8Of(lpValueName), dwType, lpData, cbData, false);
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return DeleteValue(hKey, Utf8Of(lpValueName)); }

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return EnumKey<WCHAR>(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return EnumValue<WCHAR>(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, Utf8Of(lpSubKey));
}

LONG WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return DeleteTree(hKey, Utf8Of(lpSubKey)); }

LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return OpenKeyOld(hKey, OptionalUtf8(lpSubKey), phkResult);
}

LONG WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    // The size is the string's own, with its zero; the count the caller gives is ignored.
    const size_t length = platform::WideView(lpData).size();
    return SetDefaultValue(hKey, OptionalUtf8(lpSubKey), reinterpret_cast<const BYTE*>(lpData),
                           static_cast<DWORD>((length + 1) * sizeof(WCHAR)), false);
}

LONG WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
    return QueryDefaultValue(hKey, OptionalUtf8(lpSubKey), reinterpret_cast<LPBYTE>(lpData), lpcbData, false);
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    return QueryInfoKey<WCHAR>(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                               lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

}  // extern "C"
