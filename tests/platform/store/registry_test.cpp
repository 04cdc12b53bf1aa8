// The registry: case-insensitive names, deletion rules, enumeration order and size rules.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_machine.h"
#include "windows.h"

namespace {

// Tests the registry that the MachineTest fixture provides, through the same Win32 calls a program
// would use. Create opens or creates a key with full access and flags a failure without stopping
// the test. SubKeysA reads subkey names through the 8-bit enumerator until ERROR_NO_MORE_ITEMS.
// The tests cover case-insensitive lookup that keeps the spelling given at creation, deletion of
// keys with and without subkeys, sorted and repeatable enumeration, the size protocol for values
// and names, and how each handle right limits calls. They also show that HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT open keys stored under HKEY_USERS and HKEY_LOCAL_MACHINE.
class RegistryTest : public testing_support::MachineTest {
protected:
    // If the call fails, the test is marked failed but goes on, and the caller gets whatever the
    // call left in key, which starts as nullptr. Callers must close the returned handle
    // themselves.
    HKEY Create(HKEY root, const char16_t* path) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition), ERROR_SUCCESS);
        return key;
    }
    std::vector<std::string> SubKeysA(HKEY key) {
        std::vector<std::string> names;
        // The index rises by one on each call, and only ERROR_NO_MORE_ITEMS ends the loop
        // normally.
        for (DWORD i = 0;; ++i) {
            char name[512];
            // Reset on every pass, because the call replaces it with the length of the name. For
            // the 8-bit call one character is one byte, so sizeof gives the count of characters.
            DWORD size = sizeof name;
            LONG status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(status, ERROR_SUCCESS);
            // Leaving on any other error keeps a failing enumerator from looping forever.
            if (status != ERROR_SUCCESS) break;
            // The returned count leaves out the terminating zero, so "Driver" gives 6.
            EXPECT_EQ(size, std::string(name).size());
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(RegistryTest, CreateThenOpenWithoutRegardToCase) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Qelo\\Driver", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    // The first call makes the whole path, so the disposition reports a new key.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    // The same path in different case must find the key made above rather than make a second one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\qelo\\DRIVER", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
    // A third spelling through the 8-bit API reaches the same parent key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\QELO", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(SubKeysA(key), std::vector<std::string>{"Driver"}) << "the spelling of creation stays";
    RegCloseKey(key);
    // A sibling that was never created is not found.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Other", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Qelo", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "hives are separate";
}

TEST_F(RegistryTest, DeleteRules) {
    HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    HKEY entry = Create(parent, u"Qelo RT-310 Series Printer Driver");
    HKEY child = Create(entry, u"Child");
    // The child is closed at once, but entry stays open so that writing through it can be tried
    // after it is deleted.
    RegCloseKey(child);
    struct Case {
        const char* name;
        const char* subKey;
        LONG result;
    };
    // The order matters because each step depends on the one before. The key is refused while it
    // has a child. The child is then deleted by a two-level path, after which the empty key goes.
    // A fourth try finds nothing.
    const Case cases[] = {
        {"key with a subkey", "QELO RT-310 SERIES PRINTER DRIVER", ERROR_ACCESS_DENIED},
        {"its subkey", "Qelo RT-310 Series Printer Driver\\Child", ERROR_SUCCESS},
        {"the key, now empty", "qelo rt-310 series printer driver", ERROR_SUCCESS},
        {"again", "Qelo RT-310 Series Printer Driver", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RegDeleteKeyA(parent, c.subKey), c.result);
    }
    // A handle to the deleted key fails from now on.
    DWORD value = 1;
    // The handle opened before the deletion still exists, but every use of it now reports the key
    // as deleted.
    EXPECT_EQ(RegSetValueExW(entry, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_KEY_DELETED);
    RegCloseKey(entry);
    // An empty subkey name names the handle's own key, here a root, and deleting a root is
    // refused.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED) << "a root key stays";
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
    HKEY monitors = Create(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Monitors");
    // One call makes LM, a and b together.
    HKEY deep = Create(monitors, u"LM\\a\\b");
    RegCloseKey(deep);
    // A plain delete is refused because LM still has subkeys. The tree delete, given the name in
    // lower case, removes LM and everything under it.
    EXPECT_EQ(RegDeleteKeyW(monitors, u"LM"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(monitors, u"lm"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(monitors, u"LM\\a", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    RegCloseKey(monitors);
}

TEST_F(RegistryTest, EnumerationIsSortedStableAndEnds) {
    HKEY users = HKEY_USERS;
    // Four keys are created out of order and in mixed case.
    for (const char16_t* sid : {u"S-1-5-21-9-1002", u"S-1-5-18", u"s-1-5-21-9-1001", u".DEFAULT"}) RegCloseKey(Create(users, sid));
    auto first = SubKeysA(users);
    // The names sort without regard to case. ".DEFAULT" comes first because '.' sorts before
    // letters. "S-1-5-18" comes before "s-1-5-21-…" because '1' < '2' at the sixth character. The
    // two 21 keys are ordered by their last digit, whatever the case of their first letter.
    EXPECT_EQ(first, (std::vector<std::string>{".DEFAULT", "S-1-5-18", "s-1-5-21-9-1001", "S-1-5-21-9-1002"}));
    // A second pass must give the same order.
    EXPECT_EQ(SubKeysA(users), first);
    char name[4];
    DWORD size = sizeof name;
    // Index 1 is "S-1-5-18", which needs 8 characters plus the zero, so 4 characters are too few.
    EXPECT_EQ(RegEnumKeyExA(users, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    WCHAR wide[64];
    // In characters, matching the 64 WCHARs of wide.
    size = 64;
    // Index 4 equals the number of subkeys, so it is one past the last.
    EXPECT_EQ(RegEnumKeyExW(users, 4, wide, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, ValueSizeRules) {
    HKEY key = Create(HKEY_USERS, u"S-1-5-21-9-1001\\Volatile Environment");
    // Eleven characters plus the zero, so sizeof gives 24 bytes, and the zero is stored as part of
    // the value.
    const char16_t server[] = u"\\\\PRINTHOST";
    ASSERT_EQ(RegSetValueExW(key, u"LOGONSERVER", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null data pointer asks only for the type and size, and the lookup ignores case.
    EXPECT_EQ(RegQueryValueExW(key, u"logonserver", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, sizeof server);
    BYTE small[4] = {9, 9, 9, 9};
    size = sizeof small;
    // A 4-byte buffer is too small. The call still reports the full 24 bytes needed.
    EXPECT_EQ(RegQueryValueExW(key, u"LOGONSERVER", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof server);
    // The 8-bit reader sees 8-bit text, with its size.
    char text[64] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "LOGONSERVER", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "\\\\PRINTHOST");
    // The 11 characters plus the zero as single bytes make 12.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(RegQueryValueExA(key, "USERDNSDOMAIN", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key, u"LogonServer"), ERROR_SUCCESS);
    // The second delete finds nothing, because value names, like key names, match without regard
    // to case.
    EXPECT_EQ(RegDeleteValueW(key, u"LogonServer"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleCount) {
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\ReadOnly"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ReadOnly", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 1;
    // The handle was opened with KEY_READ only, so a write is refused even though the key allows
    // it.
    EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle that is already closed is no longer valid.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, CurrentUserIsTheUsersProfile) {
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Qelo"));
    // The key made under HKEY_CURRENT_USER must appear under HKEY_USERS, beneath the account's
    // SID.
    std::string sid = platform::ProcessAccount().sid;
    ASSERT_FALSE(sid.empty());
    HKEY key = nullptr;
    // The path is given in lower case to show that this lookup also ignores case.
    EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, (sid + "\\software\\qelo").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ClassesRootIsSoftwareClasses) {
    HKEY key = Create(HKEY_CLASSES_ROOT, u".prn");
    RegCloseKey(key);
    // The key made under HKEY_CLASSES_ROOT is found under Software\Classes of the machine hive,
    // spelled in upper case.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.PRN", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// A name buffer must hold the name and its zero: one that holds only the name gives
// ERROR_MORE_DATA and is not written past its end.
TEST_F(RegistryTest, NameBuffersAtTheExactBoundary) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Bounds");
    RegCloseKey(Create(key, u"Subkey"));  // six characters
    DWORD one = 1;
    // The value name also has six characters, so the same cases hold for the value enumerator.
    ASSERT_EQ(RegSetValueExW(key, u"Value6", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    struct Case {
        const char* name;
        DWORD offered;  // characters
        LONG result;
        DWORD length;   // *lpcchName after the call
        // Guard bytes from this character on must keep their fill. On failure it is 0, so the
        // whole buffer must stay untouched.
        size_t touched; // characters written (then the guard)
    };
    // With 7 characters the name and its zero fit: the length is 6, and 7 characters are written.
    // With 6 or fewer the call refuses and writes nothing.
    const Case cases[] = {
        {"room for the zero", 7, ERROR_SUCCESS, 6, 7},
        {"exactly the name", 6, ERROR_MORE_DATA, 6, 0},
        {"one short", 5, ERROR_MORE_DATA, 5, 0},
    };
    using Call = std::function<LONG(void* buffer, DWORD* size)>;
    struct Api {
        const char* name;
        // Bytes per character, used to turn counts of characters into byte offsets.
        size_t width;
        Call call;
    };
    const Api apis[] = {
        {"RegEnumKeyExW", 2, [&](void* b, DWORD* n) {
             return RegEnumKeyExW(key, 0, static_cast<LPWSTR>(b), n, nullptr, nullptr, nullptr, nullptr);
         }},
        {"RegEnumKeyExA", 1, [&](void* b, DWORD* n) {
             return RegEnumKeyExA(key, 0, static_cast<LPSTR>(b), n, nullptr, nullptr, nullptr, nullptr);
         }},
        {"RegEnumValueW", 2, [&](void* b, DWORD* n) {
             return RegEnumValueW(key, 0, static_cast<LPWSTR>(b), n, nullptr, nullptr, nullptr, nullptr);
         }},
    };
    for (const auto& api : apis) {
        SCOPED_TRACE(api.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // 32 characters of the 0xEE guard, far more than offered, so any write past the
            // offered size shows up.
            std::vector<uint8_t> buffer(32 * api.width, 0xEE);
            DWORD size = c.offered;
            EXPECT_EQ(api.call(buffer.data(), &size), c.result);
            if (c.result == ERROR_SUCCESS) {
                // Only the success case checks the length, so the length given for the refused
                // cases is not checked.
                EXPECT_EQ(size, c.length);
            }
            // For a wide call that succeeds, bytes 14 to 63 must still hold 0xEE. For a refused
            // call, all bytes must.
            for (size_t i = c.touched * api.width; i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], 0xEE) << "byte " << i << " was written";
            }
        }
    }
    RegCloseKey(key);
}

// Each right of a key handle guards its own calls.
TEST_F(RegistryTest, EachCallNeedsItsRight) {
    // Creating the child makes Rights too, and gives subkey enumeration an entry at index 0.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Rights\\Child"));
    HKEY full = Create(HKEY_LOCAL_MACHINE, u"Software\\Rights");
    DWORD one = 1;
    // The value gives the set, delete, query and enumerate cases something to act on.
    ASSERT_EQ(RegSetValueExW(full, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(full);
    struct Case {
        const char* name;
        REGSAM access;
        std::function<LONG(HKEY)> call;
    };
    const Case cases[] = {
        {"set without KEY_SET_VALUE", KEY_QUERY_VALUE,
         [](HKEY k) { DWORD v = 2; return RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); }},
        {"delete a value without KEY_SET_VALUE", KEY_QUERY_VALUE, [](HKEY k) { return RegDeleteValueW(k, u"v"); }},
        {"query without KEY_QUERY_VALUE", KEY_SET_VALUE,
         [](HKEY k) { DWORD v = 0, n = 4; return RegQueryValueExW(k, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &n); }},
        {"enumerate values without KEY_QUERY_VALUE", KEY_SET_VALUE,
         [](HKEY k) { WCHAR n[8]; DWORD c = 8; return RegEnumValueW(k, 0, n, &c, nullptr, nullptr, nullptr, nullptr); }},
        {"enumerate subkeys without KEY_ENUMERATE_SUB_KEYS", KEY_QUERY_VALUE,
         [](HKEY k) { WCHAR n[8]; DWORD c = 8; return RegEnumKeyExW(k, 0, n, &c, nullptr, nullptr, nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = nullptr;
        // Each handle is opened with exactly one right, never the one its call needs.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Rights", 0, c.access, &key), ERROR_SUCCESS);
        EXPECT_EQ(c.call(key), ERROR_ACCESS_DENIED);
        RegCloseKey(key);
    }
    DWORD value = 0, size = 4;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Rights", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    // The value still holds 1, so neither the refused set nor the refused delete took effect.
    EXPECT_EQ(value, 1u) << "the refused calls changed nothing";
    RegCloseKey(key);
}

}  // namespace
