// Registry rules as Windows keeps them: generic rights, string terminators, predefined
// keys kept in 32 bits, key classes and last-write times, path and volatility rules, the
// out-arguments of failed calls, and the 8-bit calls the uninstaller uses.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

constexpr DWORD kRegistrySentinel = 0xA5A5A5A5;
const HKEY kBadKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0xDEADBEE0u));

class RegistryRulesTest : public testing_support::MachineTest {
protected:
    HKEY Create(HKEY root, const char16_t* path, DWORD options = 0, const char16_t* keyClass = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, const_cast<LPWSTR>(keyClass), options, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    void SetDword(HKEY key, const char16_t* name, DWORD value) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
    }
    // Stores a value's bytes as they are, as another writer of the store could.
    void StoreRaw(const char16_t* keyPath, const std::string& name, DWORD type, const std::vector<uint8_t>& bytes) {
        HKEY key = Create(HKEY_LOCAL_MACHINE, keyPath);
        SetDword(key, u"marker", 0);
        RegCloseKey(key);
        platform::store::Write([&](platform::store::Session& s) {
            s.Execute("UPDATE reg_values SET name = ?, type = ?, data = ? WHERE name = 'marker'",
                      {name, int64_t{type}, platform::store::Blob(bytes)});
        });
    }
};

// Generic rights map to key rights as Windows maps them (GENERIC_READ and GENERIC_EXECUTE
// to KEY_READ, GENERIC_WRITE to KEY_WRITE, GENERIC_ALL to KEY_ALL_ACCESS); MAXIMUM_ALLOWED
// grants what the key allows; a key opened with no rights has none.
TEST_F(RegistryRulesTest, GenericRightsMapToKeyRights) {
    HKEY made = Create(HKEY_LOCAL_MACHINE, u"Software\\Rights");
    SetDword(made, u"v", 7);
    RegCloseKey(made);
    struct Case {
        const char* name;
        REGSAM sam;
        bool query, set, enumerate;
    };
    const Case cases[] = {
        {"GENERIC_READ", GENERIC_READ, true, false, true},
        {"GENERIC_EXECUTE", GENERIC_EXECUTE, true, false, true},
        {"GENERIC_WRITE", GENERIC_WRITE, false, true, false},
        {"GENERIC_ALL", GENERIC_ALL, true, true, true},
        {"MAXIMUM_ALLOWED", MAXIMUM_ALLOWED, true, true, true},
        {"GENERIC_READ | GENERIC_WRITE", GENERIC_READ | GENERIC_WRITE, true, true, true},
        {"KEY_READ with the 64-bit view", KEY_READ | KEY_WOW64_64KEY, true, false, true},
        {"no rights", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Rights", 0, c.sam, &key), ERROR_SUCCESS);
        DWORD value = 0, size = 4;
        EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  c.query ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        DWORD seven = 7;
        EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4),
                  c.set ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        WCHAR name[16];
        DWORD length = 16;
        EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  c.enumerate ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        RegCloseKey(key);
    }
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Rights", 0, nullptr, 0, GENERIC_READ, nullptr, &created,
                              nullptr),
              ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(created, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS)
        << "RegCreateKeyEx maps the rights too";
    RegCloseKey(created);
}

// RegEnumValue with a name buffer too small answers ERROR_MORE_DATA and still gives the
// value's type and data size, so that a grow-and-retry loop works.
TEST_F(RegistryRulesTest, EnumValueReportsTypeAndSizeWhenTheNameDoesNotFit) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Enum");
    const char16_t text[] = u"some text";
    ASSERT_EQ(RegSetValueExW(key, u"A rather long value name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             sizeof text),
              ERROR_SUCCESS);
    {
        WCHAR name[4];
        DWORD length = 4, type = kRegistrySentinel, size = 0;
        EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, nullptr, &size), ERROR_MORE_DATA);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, sizeof text);
    }
    {
        char name[4];
        DWORD length = 4, type = kRegistrySentinel, size = 0;
        EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, &type, nullptr, &size), ERROR_MORE_DATA);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, 10u) << "the 8-bit text with its zero";
    }
    // The loop a caller writes: grow both buffers until the call succeeds.
    std::vector<WCHAR> name(2);
    std::vector<BYTE> data(1);
    LONG status = ERROR_MORE_DATA;
    for (int round = 0; round < 5 && status == ERROR_MORE_DATA; ++round) {
        DWORD length = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
        status = RegEnumValueW(key, 0, name.data(), &length, nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            name.resize(name.size() * 4);
            data.resize(std::max<size_t>(data.size(), size));
        }
    }
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name.data()), u"A rather long value name");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data.data())), text);
    RegCloseKey(key);
}

// String data is stored as the caller counted it, with or without its terminating zero,
// except that a REG_SZ or REG_EXPAND_SZ count that stops right before a zero in the
// caller's buffer takes that zero in; string data stored without it reads back as stored,
// its size the stored bytes, with a zero added only when the buffer has room beyond them (a
// buffer of exactly the stored size is enough).
TEST_F(RegistryRulesTest, StringValuesReadBackAsStored) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Strings");
    struct SetCase {
        const char* name;
        DWORD type;
        std::u16string given;   // the caller's buffer (a zero follows it, as in any std::u16string)
        size_t counted;         // the characters the caller counts
        std::u16string stored;  // what reads back
    };
    const SetCase sets[] = {
        {"REG_SZ without its zero, a zero after the count", REG_SZ, u"abc", 3, std::u16string(u"abc\0", 4)},
        {"REG_SZ cut short", REG_SZ, u"abcd", 3, u"abc"},
        {"REG_SZ with its zero", REG_SZ, std::u16string(u"abc\0", 4), 4, std::u16string(u"abc\0", 4)},
        {"REG_EXPAND_SZ without its zero, a zero after the count", REG_EXPAND_SZ, u"%TEMP%", 6,
         std::u16string(u"%TEMP%\0", 7)},
        {"REG_EXPAND_SZ cut short", REG_EXPAND_SZ, u"%TEMP%", 5, u"%TEMP"},
        {"REG_MULTI_SZ without either zero", REG_MULTI_SZ, std::u16string(u"a\0b", 3), 3, std::u16string(u"a\0b", 3)},
        {"REG_MULTI_SZ without the last zero", REG_MULTI_SZ, std::u16string(u"a\0b\0", 4), 4,
         std::u16string(u"a\0b\0", 4)},
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RegSetValueExW(key, u"v", 0, c.type, reinterpret_cast<const BYTE*>(c.given.data()),
                                 static_cast<DWORD>(c.counted * 2)),
                  ERROR_SUCCESS);
        DWORD size = 0;
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        ASSERT_EQ(size, c.stored.size() * 2);
        std::u16string back(size / 2, u'#');
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(back.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(back, c.stored);
    }
    RegCloseKey(key);

    StoreRaw(u"Software\\Raw", "bare", REG_SZ, {'a', 0, 'b', 0});  // "ab" without a zero
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Raw", 0, KEY_READ, &key), ERROR_SUCCESS);
    struct ReadCase {
        const char* name;
        DWORD offered;
        LONG result;
        DWORD size;
        std::vector<uint8_t> buffer;  // after the call, prefilled with 0xEE
    };
    const uint8_t E = 0xEE;
    const ReadCase reads[] = {
        {"room for the zero", 8, ERROR_SUCCESS, 4, {'a', 0, 'b', 0, 0, 0, E, E}},
        {"exactly the stored size", 4, ERROR_SUCCESS, 4, {'a', 0, 'b', 0, E, E, E, E}},
        {"room for half a zero", 5, ERROR_SUCCESS, 4, {'a', 0, 'b', 0, E, E, E, E}},
        {"exactly the size with the zero", 6, ERROR_SUCCESS, 4, {'a', 0, 'b', 0, 0, 0, E, E}},
        {"one byte short", 3, ERROR_MORE_DATA, 4, {E, E, E, E, E, E, E, E}},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(8, E);
        DWORD size = c.offered;
        EXPECT_EQ(RegQueryValueExW(key, u"bare", nullptr, nullptr, buffer.data(), &size), c.result);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(buffer, c.buffer);
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"bare", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u) << "the size asked for is the stored size";
    const struct {
        const char* name;
        DWORD offered;
        LONG result;
        std::string text;  // after the call, prefilled with 'E'
    } narrow[] = {
        {"8-bit, one byte short", 1, ERROR_MORE_DATA, "EEEE"},
        {"8-bit, exactly the stored text", 2, ERROR_SUCCESS, "abEE"},
        {"8-bit, room for the zero", 3, ERROR_SUCCESS, std::string("ab\0E", 4)},
    };
    for (const auto& c : narrow) {
        SCOPED_TRACE(c.name);
        char text[4];
        std::memset(text, 'E', sizeof text);
        size = c.offered;
        EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), c.result);
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(std::string(text, 4), c.text);
    }
    RegCloseKey(key);
}

// A string set through the 8-bit call without its terminating zero (9 bytes counted of a
// longer string, so that no zero follows the count) is 9 bytes to the 8-bit calls: a buffer
// of exactly 9 takes it without a zero, a larger one gets the zero added, the size staying 9;
// a smaller one is ERROR_MORE_DATA with the size and the buffer untouched. The wide calls see
// its 18 stored bytes.
TEST_F(RegistryRulesTest, EightBitStringWithoutItsZeroKeepsItsSize) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Bare8");
    ASSERT_EQ(RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcdefghijkl"), 9), ERROR_SUCCESS);
    const char E = '#';
    const struct {
        const char* name;
        DWORD offered;
        LONG result;
        std::string buffer;  // after the call, prefilled with '#'
    } cases[] = {
        {"one byte short", 8, ERROR_MORE_DATA, "############"},
        {"exactly the stored size", 9, ERROR_SUCCESS, "abcdefghi###"},
        {"room for the zero", 10, ERROR_SUCCESS, std::string("abcdefghi\0##", 12)},
        {"more room", 12, ERROR_SUCCESS, std::string("abcdefghi\0##", 12)},
    };
    for (bool enumerate : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << (enumerate ? "RegEnumValueA, " : "RegQueryValueExA, ") << c.name);
            std::string buffer(12, E);
            DWORD size = c.offered, type = kRegistrySentinel;
            char name[8];
            DWORD length = sizeof name;
            const LONG result =
                enumerate ? RegEnumValueA(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                          &size)
                          : RegQueryValueExA(key, "text", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(size, 9u);
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
            EXPECT_EQ(buffer, c.buffer);
        }
        DWORD size = kRegistrySentinel;
        char name[8];
        DWORD length = sizeof name;
        EXPECT_EQ(enumerate ? RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, &size)
                            : RegQueryValueExA(key, "text", nullptr, nullptr, nullptr, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(size, 9u) << "the size asked for alone";
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 18u);
    RegCloseKey(key);
}

// Predefined keys are recognised by the low 32 bits of the handle: HKEY_CURRENT_USER kept
// in a 32-bit LONG and widened back (sign-extended) still works.
TEST_F(RegistryRulesTest, PredefinedKeysSurviveA32BitRoundTrip) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS}) {
        const LONG kept = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(root));
        const HKEY widened = reinterpret_cast<HKEY>(static_cast<LONG_PTR>(kept));
        SCOPED_TRACE(kept);
        HKEY key = Create(widened, u"Software\\Kept");
        ASSERT_NE(key, nullptr);
        RegCloseKey(key);
        EXPECT_EQ(RegOpenKeyExW(root, u"Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS) << "the same hive";
        RegCloseKey(key);
        EXPECT_EQ(RegCloseKey(widened), ERROR_SUCCESS);
    }
}

// RegQueryInfoKeyW reports the class given at creation and the key's last-write time; a
// class buffer without its length is ERROR_INVALID_PARAMETER.
TEST_F(RegistryRulesTest, InfoKeyReportsClassAndLastWriteTime) {
    platform::VirtualClockScope clock;  // 2026-01-01 00:00 UTC
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Classy", 0, u"PrinterClass");
    RegCloseKey(Create(key, u"Child", 0, u"ChildClassName"));
    Sleep(90000);
    SetDword(key, u"v", 1);
    struct Case {
        const char* name;
        bool buffer;
        DWORD offered;
        LONG result;
        DWORD length;
    };
    const Case cases[] = {
        {"room for the class", true, 32, ERROR_SUCCESS, 12},
        {"exactly the class without its zero", true, 12, ERROR_INSUFFICIENT_BUFFER, 12},
        {"length only", false, 0, ERROR_SUCCESS, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR keyClass[32];
        DWORD length = c.offered, subKeys = kRegistrySentinel, maxClass = kRegistrySentinel;
        FILETIME written{kRegistrySentinel, kRegistrySentinel};
        EXPECT_EQ(RegQueryInfoKeyW(key, c.buffer ? keyClass : nullptr, &length, nullptr, &subKeys, nullptr, &maxClass,
                                   nullptr, nullptr, nullptr, nullptr, &written),
                  c.result);
        EXPECT_EQ(length, c.length);
        if (c.result != ERROR_SUCCESS) continue;
        if (c.buffer) {
            EXPECT_EQ(std::u16string(keyClass), u"PrinterClass");
        }
        EXPECT_EQ(subKeys, 1u);
        EXPECT_EQ(maxClass, 14u) << "the longest class of a subkey";
        SYSTEMTIME when{};
        ASSERT_TRUE(FileTimeToSystemTime(&written, &when));
        EXPECT_EQ(when.wYear, 2026);
        EXPECT_EQ(when.wMinute, 1);
        EXPECT_EQ(when.wSecond, 30) << "the time of the last value written";
    }
    WCHAR keyClass[32];
    EXPECT_EQ(RegQueryInfoKeyW(key, keyClass, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    char narrow[32];
    DWORD length = 32;
    EXPECT_EQ(RegQueryInfoKeyA(key, narrow, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(narrow, "PrinterClass");
    RegCloseKey(key);
}

// Path and volatility rules: a leading backslash is ERROR_BAD_PATHNAME; a volatile key
// can have only volatile subkeys (ERROR_CHILD_MUST_BE_VOLATILE, and nothing is made).
TEST_F(RegistryRulesTest, PathAndVolatilityRules) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"\\Software\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BAD_PATHNAME);
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Lead"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Software\\Lead", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);

    HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\Session", REG_OPTION_VOLATILE);
    struct Case {
        const char* name;
        const char16_t* path;
        DWORD options;
        LONG result;
    };
    const Case cases[] = {
        {"non-volatile child", u"Lasting", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE},
        {"non-volatile grandchild", u"Lasting\\Deeper", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE},
        {"volatile child", u"Passing", REG_OPTION_VOLATILE, ERROR_SUCCESS},
        {"non-volatile under a volatile child", u"Passing\\Lasting", REG_OPTION_NON_VOLATILE,
         ERROR_CHILD_MUST_BE_VOLATILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY child = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(kRegistrySentinel));
        EXPECT_EQ(RegCreateKeyExW(parent, c.path, 0, nullptr, c.options, KEY_ALL_ACCESS, nullptr, &child, nullptr),
                  c.result);
        if (c.result == ERROR_SUCCESS) {
            RegCloseKey(child);
        } else {
            EXPECT_EQ(child, nullptr);
        }
    }
    DWORD subKeys = kRegistrySentinel;
    ASSERT_EQ(RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u) << "only the volatile child was made";
    RegCloseKey(parent);
}

// A key name holds at most 255 characters and a value name 16,383, counted in characters
// whatever their encoding in the store: a name of letters outside ASCII has the same limit.
TEST_F(RegistryRulesTest, NameLengthsAreLimitedInCharacters) {
    HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\Lengths");
    struct Case {
        const char* name;
        bool key;  // else a value name
        size_t length;
        char16_t letter;
        LONG result;
    };
    const Case cases[] = {
        {"key name of 255 letters", true, 255, u'k', ERROR_SUCCESS},
        {"key name of 256 letters", true, 256, u'k', ERROR_INVALID_PARAMETER},
        {"key name of 255 accented letters", true, 255, u'\u00E9', ERROR_SUCCESS},
        {"key name of 256 accented letters", true, 256, u'\u00E9', ERROR_INVALID_PARAMETER},
        {"key name of 255 kana", true, 255, u'\u30A2', ERROR_SUCCESS},
        {"value name of 16383 letters", false, 16383, u'v', ERROR_SUCCESS},
        {"value name of 16384 letters", false, 16384, u'v', ERROR_INVALID_PARAMETER},
        {"value name of 16383 accented letters", false, 16383, u'\u00E9', ERROR_SUCCESS},
        {"value name of 16384 accented letters", false, 16384, u'\u00E9', ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string name(c.length, c.letter);
        if (c.key) {
            HKEY key = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(kRegistrySentinel));
            EXPECT_EQ(RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      c.result);
            if (c.result == ERROR_SUCCESS) {
                RegCloseKey(key);
                EXPECT_EQ(RegDeleteKeyW(parent, name.c_str()), ERROR_SUCCESS);
            } else {
                EXPECT_EQ(key, nullptr);
            }
        } else {
            DWORD value = 7;
            EXPECT_EQ(RegSetValueExW(parent, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), c.result);
            EXPECT_EQ(RegDeleteValueW(parent, name.c_str()),
                      c.result == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        }
    }
    RegCloseKey(parent);
}

// Opening a predefined key with a NULL or empty subkey answers that key itself; an open
// that fails on its path leaves NULL in *phkResult, one refused for its handle leaves the
// variable as it was.
TEST_F(RegistryRulesTest, OpenWithoutASubkeyAndFailedOpens) {
    struct Case {
        const char* name;
        HKEY root;
        const char16_t* subKey;
        LONG result;
        bool sameKey;
    };
    const HKEY sentinel = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(kRegistrySentinel));
    const Case cases[] = {
        {"HKLM with NULL", HKEY_LOCAL_MACHINE, nullptr, ERROR_SUCCESS, true},
        {"HKCU with an empty subkey", HKEY_CURRENT_USER, u"", ERROR_SUCCESS, true},
        {"a missing subkey", HKEY_LOCAL_MACHINE, u"Software\\Missing", ERROR_FILE_NOT_FOUND, false},
        {"a handle that is no key", kBadKey, u"Software", ERROR_INVALID_HANDLE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = sentinel;
        EXPECT_EQ(RegOpenKeyExW(c.root, c.subKey, 0, KEY_READ, &key), c.result);
        EXPECT_EQ(key, c.sameKey ? c.root : c.result == ERROR_INVALID_HANDLE ? sentinel : nullptr);
    }
}

// RegQueryValueExW with lpType and lpcbData pointing at one variable works; a missing
// value asked for with a buffer leaves the size, the type and the data alone.
TEST_F(RegistryRulesTest, QueryOutArguments) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Out");
    const char16_t text[] = u"value";
    ASSERT_EQ(RegSetValueExW(key, u"s", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    DWORD shared = 64;
    BYTE data[64] = {};
    EXPECT_EQ(RegQueryValueExW(key, u"s", nullptr, &shared, data, &shared), ERROR_SUCCESS);
    EXPECT_EQ(shared, sizeof text) << "the size is written last";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), text);

    DWORD type = kRegistrySentinel, size = sizeof data;
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(type, kRegistrySentinel);
    EXPECT_EQ(size, sizeof data) << "with a buffer the size stays as passed";
    EXPECT_EQ(data[0], 0xEE);
    RegCloseKey(key);
}

// A NULL buffer with a non-zero size is a bad pointer: ERROR_NOACCESS, as Windows answers,
// instead of a crash.
TEST_F(RegistryRulesTest, NullBuffersWithASizeAreNoAccess) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Null");
    RegCloseKey(Create(key, u"Child"));
    SetDword(key, u"v", 1);
    DWORD size = 8;
    EXPECT_EQ(RegEnumKeyExW(key, 0, nullptr, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NOACCESS);
    size = 8;
    EXPECT_EQ(RegEnumValueW(key, 0, nullptr, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NOACCESS);
    size = 8;
    EXPECT_EQ(RegEnumValueA(key, 0, nullptr, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NOACCESS);
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, nullptr, 4), ERROR_NOACCESS);
    DWORD value = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
}

// The 8-bit calls of the uninstaller, with the same rules as the wide ones.
TEST_F(RegistryRulesTest, EightBitCallsOfTheUninstaller) {
    HKEY uninstall = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", &uninstall),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(uninstall, "Qelo RT-310", REG_SZ, "RT-310 Series", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueA(uninstall, "Qelo RT-310", REG_DWORD, "x", 1), ERROR_INVALID_PARAMETER);
    HKEY entry = nullptr;
    ASSERT_EQ(RegOpenKeyA(uninstall, "qelo rt-310", &entry), ERROR_SUCCESS);
    const char command[] = "C:\\Windows\\RT310VEUN.EXE";
    ASSERT_EQ(RegSetValueExA(entry, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command), 24),
              ERROR_SUCCESS) << "a count without the zero that follows it";

    // The default value, through the key and through its parent.
    char text[64];
    LONG size = sizeof text;
    EXPECT_EQ(RegQueryValueA(uninstall, "Qelo RT-310", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "RT-310 Series");
    EXPECT_EQ(size, 14);
    size = 4;
    EXPECT_EQ(RegQueryValueA(entry, nullptr, text, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14);
    size = 0;
    EXPECT_EQ(RegQueryValueA(uninstall, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 1) << "a key without a default value reads as an empty string";
    EXPECT_EQ(RegQueryValueA(uninstall, "Missing", text, &size), ERROR_FILE_NOT_FOUND);

    char name[64];
    EXPECT_EQ(RegEnumKeyA(uninstall, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Qelo RT-310");
    EXPECT_EQ(RegEnumKeyA(uninstall, 0, name, 11), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyA(uninstall, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);

    DWORD length = sizeof name, type = 0, dataSize = sizeof text;
    ASSERT_EQ(RegEnumValueA(entry, 1, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(text), &dataSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "UninstallString");
    EXPECT_EQ(length, 15u);
    EXPECT_STREQ(text, command);
    EXPECT_EQ(dataSize, 25u) << "the zero right after the count is counted too";

    DWORD subKeys = 0, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyA(entry, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxValueName,
                               &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValueName, 15u);
    EXPECT_EQ(maxValue, 50u) << "the stored (wide) bytes of the string and its zero";

    HKEY same = nullptr;
    EXPECT_EQ(RegOpenKeyA(entry, "", &same), ERROR_SUCCESS);
    EXPECT_EQ(same, entry) << "without a subkey: the handle passed in";
    EXPECT_EQ(RegOpenKeyA(kBadKey, nullptr, &same), ERROR_INVALID_HANDLE);
    RegCloseKey(entry);

    HKEY deep = nullptr;
    ASSERT_EQ(RegCreateKeyA(uninstall, "Qelo RT-310\\a\\b", &deep), ERROR_SUCCESS);
    RegCloseKey(deep);
    EXPECT_EQ(RegDeleteTreeA(uninstall, "QELO RT-310"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyA(uninstall, "Qelo RT-310", &entry), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(uninstall, "Qelo RT-310"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(uninstall);
}

// A call that fails leaves no handle behind, and one that succeeds leaves exactly one until
// it is closed.
TEST_F(RegistryRulesTest, FailedOpensLeaveNoHandle) {
    HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\Session", REG_OPTION_VOLATILE);
    struct Case {
        const char* name;
        std::function<LONG(HKEY*)> call;
        LONG result;
    };
    const Case cases[] = {
        {"missing key", [](HKEY* k) { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Missing", 0, KEY_READ, k); },
         ERROR_FILE_NOT_FOUND},
        {"leading backslash", [](HKEY* k) { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Software", 0, KEY_READ, k); },
         ERROR_BAD_PATHNAME},
        {"non-volatile under volatile",
         [&](HKEY* k) { return RegCreateKeyExW(parent, u"Lasting", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k, nullptr); },
         ERROR_CHILD_MUST_BE_VOLATILE},
        {"8-bit missing key", [](HKEY* k) { return RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Missing", k); },
         ERROR_FILE_NOT_FOUND},
        {"an open that succeeds", [](HKEY* k) { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, k); },
         ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = platform::OpenHandleCount();
        HKEY key = nullptr;
        EXPECT_EQ(c.call(&key), c.result);
        EXPECT_EQ(platform::OpenHandleCount(), before + (c.result == ERROR_SUCCESS ? 1 : 0));
        if (key) RegCloseKey(key);
        EXPECT_EQ(platform::OpenHandleCount(), before);
    }
    RegCloseKey(parent);
}

// A store made before keys had classes and volatility is brought up to date when opened:
// its keys and values stay, and the new rules apply to it.
TEST_F(RegistryRulesTest, AnEarlierStoreIsMigrated) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Old");
    SetDword(key, u"kept", 5);
    RegCloseKey(key);
    // Back to the first schema: the two columns gone, the version 1.
    platform::store::Write([](platform::store::Session& s) {
        s.Execute("ALTER TABLE reg_keys DROP COLUMN class");
        s.Execute("ALTER TABLE reg_keys DROP COLUMN volatile");
        s.Execute("PRAGMA user_version = 1");
    });
    platform::store::Close();
    EXPECT_EQ(platform::store::SchemaVersion(), platform::store::kSchemaVersion);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Old", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    RegCloseKey(key);
    key = Create(HKEY_LOCAL_MACHINE, u"Software\\Old\\New", 0, u"NewClass");
    WCHAR keyClass[16];
    DWORD length = 16;
    EXPECT_EQ(RegQueryInfoKeyW(key, keyClass, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(keyClass), u"NewClass");
    RegCloseKey(key);
}

// RegEnumValue with a data buffer too small: ERROR_MORE_DATA with the type and the data's
// size; the wide call still copies the name and sets its length, the 8-bit call leaves the
// name buffer and its count as the caller passed them, and counts the data of a string in
// its 8-bit bytes.
TEST_F(RegistryRulesTest, EnumValueWithTooLittleRoomForTheData) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Enum");
    const char16_t text[] = u"abcde";  // 12 bytes stored, 6 through the 8-bit call
    ASSERT_EQ(RegSetValueExW(key, u"name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    struct Case {
        const char* name;
        bool wide;
        DWORD offered;
        LONG result;
        DWORD size;  // *lpcbData after the call
    };
    const Case cases[] = {
        {"wide, one byte short", true, 11, ERROR_MORE_DATA, 12}, {"wide, no room", true, 0, ERROR_MORE_DATA, 12},
        {"wide, exactly the data", true, 12, ERROR_SUCCESS, 12}, {"8-bit, one byte short", false, 5, ERROR_MORE_DATA, 6},
        {"8-bit, exactly the data", false, 6, ERROR_SUCCESS, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = kRegistrySentinel, size = c.offered, length = 16;
        BYTE data[16];
        std::memset(data, 0xEE, sizeof data);
        std::u16string wideName(16, u'#');
        std::string narrowName(16, '#');
        const LONG result =
            c.wide ? RegEnumValueW(key, 0, wideName.data(), &length, nullptr, &type, data, &size)
                   : RegEnumValueA(key, 0, narrowName.data(), &length, nullptr, &type, data, &size);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(size, c.size);
        const bool written = c.result == ERROR_SUCCESS || c.wide;
        EXPECT_EQ(length, written ? 4u : 16u);
        if (c.wide) {
            EXPECT_EQ(wideName.substr(0, 5), written ? std::u16string(u"name\0", 5) : std::u16string(5, u'#'));
        } else {
            EXPECT_EQ(narrowName.substr(0, 5), written ? std::string("name\0", 5) : std::string(5, '#'));
        }
    }
    RegCloseKey(key);
}

// A value that is not there answers ERROR_FILE_NOT_FOUND, through both calls, with a size of
// 0 when only the size was asked for; with a buffer the size stays as passed. The type and
// the data stay as the caller left them.
TEST_F(RegistryRulesTest, MissingValueAnswersSizeZero) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Sparse");
    struct Case {
        const char* name;
        bool wide, buffer;
    };
    for (const Case& c : {Case{"wide with a buffer", true, true}, Case{"wide, size only", true, false},
                          Case{"8-bit with a buffer", false, true}, Case{"8-bit, size only", false, false}}) {
        SCOPED_TRACE(c.name);
        DWORD type = kRegistrySentinel, size = 16;
        BYTE data[16];
        std::memset(data, 0xEE, sizeof data);
        BYTE* buffer = c.buffer ? data : nullptr;
        EXPECT_EQ(c.wide ? RegQueryValueExW(key, u"absent", nullptr, &type, buffer, &size)
                         : RegQueryValueExA(key, "absent", nullptr, &type, buffer, &size),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(size, c.buffer ? 16u : 0u);
        EXPECT_EQ(type, kRegistrySentinel);
        EXPECT_EQ(data[0], 0xEE);
    }
    RegCloseKey(key);
}

// The calls kept from 16-bit Windows answer the handle passed in without a subkey, NULL
// too; an open refused for its handle leaves the caller's variable alone; the classes root
// named as "\" opens a new handle to the root, while a path starting with a backslash
// stays wrong.
TEST_F(RegistryRulesTest, OpenKeyEdges) {
    const HKEY sentinel = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(kRegistrySentinel));
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u".rt310"));
    struct Case {
        const char* name;
        std::function<LONG(HKEY*)> call;
        LONG result;
        HKEY key;  // what the variable holds after the call
    };
    const Case cases[] = {
        {"RegOpenKeyA(NULL, NULL)", [](HKEY* k) { return RegOpenKeyA(nullptr, nullptr, k); }, ERROR_SUCCESS, nullptr},
        {"RegOpenKeyW(NULL, NULL)", [](HKEY* k) { return RegOpenKeyW(nullptr, nullptr, k); }, ERROR_SUCCESS, nullptr},
        {"RegOpenKeyW(NULL, \"\")", [](HKEY* k) { return RegOpenKeyW(nullptr, u"", k); }, ERROR_SUCCESS, nullptr},
        {"RegOpenKeyW(HKCU, NULL)", [](HKEY* k) { return RegOpenKeyW(HKEY_CURRENT_USER, nullptr, k); }, ERROR_SUCCESS,
         HKEY_CURRENT_USER},
        {"RegOpenKeyA(NULL, subkey)", [](HKEY* k) { return RegOpenKeyA(nullptr, "Software", k); },
         ERROR_INVALID_HANDLE, sentinel},
        {"RegOpenKeyW(no key, subkey)", [](HKEY* k) { return RegOpenKeyW(kBadKey, u"Software", k); },
         ERROR_INVALID_HANDLE, sentinel},
        {"RegOpenKeyW(no key, NULL)", [](HKEY* k) { return RegOpenKeyW(kBadKey, nullptr, k); }, ERROR_INVALID_HANDLE,
         sentinel},
        {"RegOpenKeyExA(NULL, subkey)", [](HKEY* k) { return RegOpenKeyExA(nullptr, "Software", 0, KEY_READ, k); },
         ERROR_INVALID_HANDLE, sentinel},
        {"RegOpenKeyW(HKLM, missing)", [](HKEY* k) { return RegOpenKeyW(HKEY_LOCAL_MACHINE, u"Software\\Missing", k); },
         ERROR_FILE_NOT_FOUND, nullptr},
        {"HKCR \\.rt310", [](HKEY* k) { return RegOpenKeyExW(HKEY_CLASSES_ROOT, u"\\.rt310", 0, KEY_READ, k); },
         ERROR_BAD_PATHNAME, nullptr},
        {"HKLM \\", [](HKEY* k) { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\", 0, KEY_READ, k); },
         ERROR_BAD_PATHNAME, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = sentinel;
        EXPECT_EQ(c.call(&key), c.result);
        EXPECT_EQ(key, c.key);
    }
    // An empty or NULL subkey answers the same handle; "\" a new one, which reads like the
    // classes root and is closed like any key opened.
    const struct {
        const char* name;
        std::function<LONG(HKEY*)> call;
        bool newHandle;
    } roots[] = {
        {"wide \\", [](HKEY* k) { return RegOpenKeyExW(HKEY_CLASSES_ROOT, u"\\", 0, KEY_READ, k); }, true},
        {"8-bit \\", [](HKEY* k) { return RegOpenKeyExA(HKEY_CLASSES_ROOT, "\\", 0, KEY_READ, k); }, true},
        {"wide empty", [](HKEY* k) { return RegOpenKeyExW(HKEY_CLASSES_ROOT, u"", 0, KEY_READ, k); }, false},
        {"8-bit empty", [](HKEY* k) { return RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ, k); }, false},
        {"wide NULL", [](HKEY* k) { return RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, k); }, false},
        {"8-bit NULL", [](HKEY* k) { return RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, k); }, false},
    };
    for (const auto& c : roots) {
        SCOPED_TRACE(c.name);
        HKEY root = sentinel, child = nullptr;
        ASSERT_EQ(c.call(&root), ERROR_SUCCESS);
        EXPECT_NE(root, sentinel);
        EXPECT_NE(root, nullptr);
        EXPECT_EQ(root == HKEY_CLASSES_ROOT, !c.newHandle);
        EXPECT_EQ(RegOpenKeyExW(root, u".rt310", 0, KEY_READ, &child), ERROR_SUCCESS);
        RegCloseKey(child);
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
        if (c.newHandle) {
            EXPECT_EQ(RegCloseKey(root), ERROR_INVALID_HANDLE) << "a handle of its own, closed once";
        }
    }
}

// The longest value data that RegQueryInfoKey reports counts the bytes as stored: a string
// set through the 8-bit call counts its wide bytes, through either call.
TEST_F(RegistryRulesTest, LongestValueDataCountsStoredBytes) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Longest");
    ASSERT_EQ(RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcdefghi"), 10), ERROR_SUCCESS);
    SetDword(key, u"number", 1);
    DWORD wide = kRegistrySentinel, narrow = kRegistrySentinel;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &wide,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &narrow,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(wide, 20u);
    EXPECT_EQ(narrow, 20u);
    RegCloseKey(key);
}

// RegQueryInfoKey's class buffer at its limits. Both calls take a buffer of no characters
// as none (success, the buffer untouched, the class's length). The 8-bit call cuts the class
// to fit a buffer too short for it and its zero, with its zero, ERROR_MORE_DATA and the
// length copied. The wide call refuses such a buffer with ERROR_INSUFFICIENT_BUFFER, writing
// nothing. One character holds the empty class.
TEST_F(RegistryRulesTest, ClassBuffersAtTheirLimits) {
    HKEY plain = Create(HKEY_LOCAL_MACHINE, u"Software\\Plain");
    HKEY classy = Create(HKEY_LOCAL_MACHINE, u"Software\\Classy", 0, u"PrinterClass");  // 12 characters
    struct Case {
        const char* name;
        bool wide, hasClass;
        DWORD offered;
        LONG result;
        DWORD length;
        bool written;
        const char* text;  // what the buffer holds when written
    };
    const Case cases[] = {
        {"8-bit, no class, 0", false, false, 0, ERROR_SUCCESS, 0, false, ""},
        {"wide, no class, 0", true, false, 0, ERROR_SUCCESS, 0, false, ""},
        {"8-bit, no class, 1", false, false, 1, ERROR_SUCCESS, 0, true, ""},
        {"wide, no class, 1", true, false, 1, ERROR_SUCCESS, 0, true, ""},
        {"8-bit, class, 0", false, true, 0, ERROR_SUCCESS, 12, false, ""},
        {"wide, class, 0", true, true, 0, ERROR_SUCCESS, 12, false, ""},
        {"8-bit, class, 1", false, true, 1, ERROR_MORE_DATA, 0, true, ""},
        {"wide, class, 1", true, true, 1, ERROR_INSUFFICIENT_BUFFER, 12, false, ""},
        {"8-bit, class, 5", false, true, 5, ERROR_MORE_DATA, 4, true, "Prin"},
        {"8-bit, class, 12", false, true, 12, ERROR_MORE_DATA, 11, true, "PrinterClas"},
        {"wide, class, 12", true, true, 12, ERROR_INSUFFICIENT_BUFFER, 12, false, ""},
        {"8-bit, class, 13", false, true, 13, ERROR_SUCCESS, 12, true, "PrinterClass"},
        {"wide, class, 13", true, true, 13, ERROR_SUCCESS, 12, true, "PrinterClass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = c.hasClass ? classy : plain;
        DWORD length = c.offered, values = kRegistrySentinel;
        WCHAR wide[16];
        char narrow[16];
        std::fill(std::begin(wide), std::end(wide), u'#');
        std::fill(std::begin(narrow), std::end(narrow), '#');
        EXPECT_EQ(c.wide ? RegQueryInfoKeyW(key, wide, &length, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                            nullptr, nullptr, nullptr)
                         : RegQueryInfoKeyA(key, narrow, &length, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                            nullptr, nullptr, nullptr),
                  c.result);
        EXPECT_EQ(length, c.length);
        const bool firstWritten = c.wide ? wide[0] != u'#' : narrow[0] != '#';
        EXPECT_EQ(firstWritten, c.written);
        if (c.written) {
            EXPECT_EQ(c.wide ? std::u16string(wide) : platform::ToUtf16(narrow), platform::ToUtf16(c.text));
        }
        // Nothing is written beyond the class and its zero.
        const size_t end = c.written ? std::strlen(c.text) + 1 : 0;
        for (size_t i = end; i < 16; ++i) {
            EXPECT_EQ(c.wide ? wide[i] == u'#' : narrow[i] == '#', true) << "character " << i;
        }
        EXPECT_EQ(values, c.result == ERROR_SUCCESS ? 0u : kRegistrySentinel);
    }
    RegCloseKey(plain);
    RegCloseKey(classy);
}

// RegSetValueW and RegQueryValueW, the wide forms of the default-value calls: the subkey
// is made when missing, the caller's count is ignored, a key without a default value reads
// as an empty string, and the 8-bit forms read what the wide ones wrote.
TEST_F(RegistryRulesTest, WideDefaultValueCalls) {
    HKEY base = Create(HKEY_LOCAL_MACHINE, u"Software\\Defaults");
    EXPECT_EQ(RegSetValueW(base, u"Made", REG_SZ, u"RT-310", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueW(base, u"Made", REG_DWORD, u"RT-310", 14), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueW(base, u"Made", REG_SZ, nullptr, 0), ERROR_INVALID_PARAMETER);
    struct Case {
        const char* name;
        const char16_t* subKey;
        LONG offered;  // bytes; -1: no buffer
        LONG result;
        LONG size;
        std::u16string text;
    };
    const Case cases[] = {
        {"through the parent", u"Made", 32, ERROR_SUCCESS, 14, u"RT-310"},
        {"exactly the size", u"Made", 14, ERROR_SUCCESS, 14, u"RT-310"},
        {"one byte short", u"Made", 13, ERROR_MORE_DATA, 14, u""},
        {"size only", u"Made", -1, ERROR_SUCCESS, 14, u""},
        {"a key without a default value", nullptr, 32, ERROR_SUCCESS, 2, u""},
        {"a missing subkey", u"Missing", 32, ERROR_FILE_NOT_FOUND, 32, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR text[16];
        std::fill(std::begin(text), std::end(text), u'#');
        LONG size = c.offered < 0 ? 0 : c.offered;
        EXPECT_EQ(RegQueryValueW(base, c.subKey, c.offered < 0 ? nullptr : text, &size), c.result);
        EXPECT_EQ(size, c.size);
        if (c.result == ERROR_SUCCESS && c.offered >= 0) {
            EXPECT_EQ(std::u16string(text), c.text);
        }
    }
    char narrow[16];
    LONG size = sizeof narrow;
    EXPECT_EQ(RegQueryValueA(base, "made", narrow, &size), ERROR_SUCCESS);
    EXPECT_STREQ(narrow, "RT-310");
    RegCloseKey(base);
}

// The bytes of a value as the wide call reads them, in a buffer of exactly the size it
// reports; the type as it is stored.
struct StoredValue {
    LONG result = -1;
    DWORD type = kRegistrySentinel;
    std::vector<uint8_t> bytes;
};

StoredValue ReadStored(HKEY key, const char* name, bool wide) {
    StoredValue value;
    DWORD size = kRegistrySentinel;
    const std::u16string wideName = platform::ToUtf16(name);
    value.result = wide ? RegQueryValueExW(key, wideName.c_str(), nullptr, &value.type, nullptr, &size)
                        : RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (value.result != ERROR_SUCCESS || size > 4096) return value;
    value.bytes.assign(size, 0xEE);
    DWORD offered = size;
    value.result = wide ? RegQueryValueExW(key, wideName.c_str(), nullptr, nullptr, value.bytes.data(), &offered)
                        : RegQueryValueExA(key, name, nullptr, nullptr, value.bytes.data(), &offered);
    EXPECT_EQ(offered, size) << "the size read equals the size asked for";
    return value;
}

std::vector<uint8_t> BytesOf(const std::u16string& text) {
    std::vector<uint8_t> bytes(text.size() * 2);
    if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// RegSetValueEx of REG_SZ or REG_EXPAND_SZ data whose count leaves out the terminating zero
// while the caller's buffer holds that zero right after the counted characters: the zero is
// counted and stored too, and both the wide and the 8-bit reads give the string with its
// zero and count it. A string cut shorter (the buffer goes on after the count), REG_MULTI_SZ
// data and other types are stored as counted. Each call leaves the last error alone.
TEST_F(RegistryRulesTest, StringCountsTakeInTheZeroThatFollowsThem) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Terminators");
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        bool wide;               // RegSetValueExW, else RegSetValueExA
        DWORD type;
        Bytes buffer;            // the caller's buffer, longer than the count
        DWORD count;             // cbData
        Bytes wideStored;        // what RegQueryValueExW reads, its size the bytes' count
        Bytes narrowStored;      // what RegQueryValueExA reads
    };
    const std::u16string abc0(u"abc\0", 4), temp0(u"%TEMP%\0", 7), ab0(u"ab\0", 3), multi(u"a\0b\0\0", 5);
    const Case cases[] = {
        {"wide REG_SZ, a zero after the count", true, REG_SZ, BytesOf(abc0), 6, BytesOf(abc0),
         BytesOf(std::string("abc\0", 4))},
        {"wide REG_SZ, its zero counted", true, REG_SZ, BytesOf(abc0), 8, BytesOf(abc0),
         BytesOf(std::string("abc\0", 4))},
        {"wide REG_SZ, cut short", true, REG_SZ, BytesOf(std::u16string(u"abcd\0", 5)), 6, BytesOf(std::u16string(u"abc")),
         BytesOf(std::string("abc"))},
        {"wide REG_SZ, one zero of two taken in", true, REG_SZ, BytesOf(std::u16string(u"ab\0\0", 4)), 4, BytesOf(ab0),
         BytesOf(std::string("ab\0", 3))},
        {"wide REG_SZ, nothing counted", true, REG_SZ, BytesOf(std::u16string(u"\0", 1)), 0, {}, {}},
        {"wide REG_EXPAND_SZ, a zero after the count", true, REG_EXPAND_SZ, BytesOf(temp0), 12, BytesOf(temp0),
         BytesOf(std::string("%TEMP%\0", 7))},
        {"wide REG_MULTI_SZ, stored as counted", true, REG_MULTI_SZ, BytesOf(multi), 6,
         BytesOf(std::u16string(u"a\0b", 3)), BytesOf(std::string("a\0b", 3))},
        {"wide REG_BINARY, stored as counted", true, REG_BINARY, BytesOf(abc0), 6, BytesOf(std::u16string(u"abc")),
         BytesOf(std::u16string(u"abc"))},
        {"8-bit REG_SZ, a zero after the count", false, REG_SZ, BytesOf(std::string("abc\0", 4)), 3, BytesOf(abc0),
         BytesOf(std::string("abc\0", 4))},
        {"8-bit REG_SZ, its zero counted", false, REG_SZ, BytesOf(std::string("abc\0", 4)), 4, BytesOf(abc0),
         BytesOf(std::string("abc\0", 4))},
        {"8-bit REG_SZ, cut short", false, REG_SZ, BytesOf(std::string("abcd\0", 5)), 3, BytesOf(std::u16string(u"abc")),
         BytesOf(std::string("abc"))},
        {"8-bit REG_SZ, a letter of two bytes", false, REG_SZ, BytesOf(std::string("\xC3\xA9\0", 3)), 2,
         BytesOf(std::u16string(u"\u00E9\0", 2)), BytesOf(std::string("\xC3\xA9\0", 3))},
        {"8-bit REG_SZ, nothing counted", false, REG_SZ, BytesOf(std::string("\0", 1)), 0, {}, {}},
        {"8-bit REG_EXPAND_SZ, a zero after the count", false, REG_EXPAND_SZ, BytesOf(std::string("%TEMP%\0", 7)), 6,
         BytesOf(temp0), BytesOf(std::string("%TEMP%\0", 7))},
        {"8-bit REG_MULTI_SZ, stored as counted", false, REG_MULTI_SZ, BytesOf(std::string("a\0b\0\0", 5)), 3,
         BytesOf(std::u16string(u"a\0b", 3)), BytesOf(std::string("a\0b", 3))},
        {"8-bit REG_BINARY, stored as counted", false, REG_BINARY, BytesOf(std::string("abc\0", 4)), 3,
         BytesOf(std::string("abc")), BytesOf(std::string("abc"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.buffer.size(), c.count);
        SetLastError(kRegistrySentinel);
        EXPECT_EQ(c.wide ? RegSetValueExW(key, u"v", 0, c.type, c.buffer.data(), c.count)
                         : RegSetValueExA(key, "v", 0, c.type, c.buffer.data(), c.count),
                  ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), kRegistrySentinel);
        for (bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "read wide" : "read 8-bit");
            SetLastError(kRegistrySentinel);
            const StoredValue read = ReadStored(key, "v", wide);
            EXPECT_EQ(read.result, ERROR_SUCCESS);
            EXPECT_EQ(read.type, c.type);
            EXPECT_EQ(read.bytes, wide ? c.wideStored : c.narrowStored);
            EXPECT_EQ(GetLastError(), kRegistrySentinel);
        }
        // The key's longest value data is the stored string, its zero with it.
        DWORD maxValue = kRegistrySentinel;
        ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &maxValue, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(maxValue, c.wideStored.size());
        // The 8-bit enumeration counts the same bytes as the 8-bit query.
        char name[8];
        DWORD length = sizeof name, type = kRegistrySentinel, size = kRegistrySentinel;
        EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.narrowStored.size());
        EXPECT_EQ(RegDeleteValueW(key, u"v"), ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

// Bytes that end where readable memory ends: the page after them can be neither read nor
// written, so a call that reads one byte past the count faults.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* base = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(base);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) return;
        data_ = base_ + page_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() {
        if (base_) munmap(base_, 2 * page_);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const uint8_t* data() const { return data_; }

private:
    size_t page_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// The character after the count is read only for a REG_SZ or REG_EXPAND_SZ string whose
// last counted character is no zero: data that ends with its zero, REG_MULTI_SZ and other
// types, and an empty count never make the call read past the caller's count.
TEST_F(RegistryRulesTest, TheCharacterAfterTheCountIsReadOnlyForAStringWithoutItsZero) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Guarded");
    struct Case {
        const char* name;
        bool wide;
        DWORD type;
        std::vector<uint8_t> bytes;  // the whole count, ending at the guard page
        std::vector<uint8_t> wideStored;
    };
    const std::u16string abc0(u"abc\0", 4);
    const Case cases[] = {
        {"wide REG_SZ ending with its zero", true, REG_SZ, BytesOf(abc0), BytesOf(abc0)},
        {"wide REG_EXPAND_SZ ending with its zero", true, REG_EXPAND_SZ, BytesOf(abc0), BytesOf(abc0)},
        {"wide REG_SZ, nothing counted", true, REG_SZ, {}, {}},
        {"wide REG_MULTI_SZ without its zeros", true, REG_MULTI_SZ, BytesOf(std::u16string(u"a\0b", 3)),
         BytesOf(std::u16string(u"a\0b", 3))},
        {"wide REG_BINARY", true, REG_BINARY, BytesOf(std::string("abc")), BytesOf(std::string("abc"))},
        {"8-bit REG_SZ ending with its zero", false, REG_SZ, BytesOf(std::string("abc\0", 4)), BytesOf(abc0)},
        {"8-bit REG_SZ, nothing counted", false, REG_SZ, {}, {}},
        {"8-bit REG_MULTI_SZ without its zeros", false, REG_MULTI_SZ, BytesOf(std::string("a\0b", 3)),
         BytesOf(std::u16string(u"a\0b", 3))},
        {"8-bit REG_DWORD", false, REG_DWORD, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes guarded(c.bytes);
        ASSERT_NE(guarded.data(), nullptr);
        const DWORD count = static_cast<DWORD>(c.bytes.size());
        SetLastError(kRegistrySentinel);
        EXPECT_EQ(c.wide ? RegSetValueExW(key, u"v", 0, c.type, guarded.data(), count)
                         : RegSetValueExA(key, "v", 0, c.type, guarded.data(), count),
                  ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), kRegistrySentinel);
        const StoredValue read = ReadStored(key, "v", true);
        EXPECT_EQ(read.result, ERROR_SUCCESS);
        EXPECT_EQ(read.bytes, c.wideStored);
    }
    RegCloseKey(key);
}

// RegEnumValueA with a name buffer too small for the name and its zero answers
// ERROR_MORE_DATA and still gives the type and the data's size, and copies the data when its
// buffer holds it; the name buffer and its count stay as the caller passed them.
TEST_F(RegistryRulesTest, EightBitEnumValueCopiesTheDataWhenOnlyTheNameDoesNotFit) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\EnumA");
    const char16_t text[] = u"abcde";  // 12 bytes stored, 6 through the 8-bit call
    ASSERT_EQ(RegSetValueExW(key, u"LongValueName", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    HKEY numbers = Create(HKEY_LOCAL_MACHINE, u"Software\\EnumA\\Numbers");
    SetDword(numbers, u"LongValueName", 0x01020304);
    const std::string abcde("abcde\0", 6);
    const std::string number("\x04\x03\x02\x01", 4);
    struct Case {
        const char* name;
        HKEY key;
        bool nameBuffer;     // else NULL
        DWORD nameOffered;   // characters
        bool dataBuffer;     // else NULL
        bool sizeGiven;      // else lpcbData NULL
        DWORD dataOffered;   // bytes
        LONG result;
        DWORD length;        // *lpcchValueName after the call
        std::string nameAfter;  // the name buffer after the call, prefilled with '#'
        DWORD type;
        DWORD size;             // *lpcbData after the call
        std::string dataAfter;  // the data buffer after the call, prefilled with '#'
    };
    const DWORD S = kRegistrySentinel;
    const Case cases[] = {
        {"everything fits", key, true, 14, true, true, 16, ERROR_SUCCESS, 13, std::string("LongValueName\0", 14),
         REG_SZ, 6, abcde + "##"},
        {"name short, data fits", key, true, 4, true, true, 16, ERROR_MORE_DATA, 4, "##############", REG_SZ, 6,
         abcde + "##"},
        {"name without room for its zero, data exactly fits", key, true, 13, true, true, 6, ERROR_MORE_DATA, 13,
         "##############", REG_SZ, 6, abcde + "##"},
        {"no name buffer, data fits", key, false, 0, true, true, 16, ERROR_MORE_DATA, 0, "##############", REG_SZ, 6,
         abcde + "##"},
        {"name short, data one byte short", key, true, 4, true, true, 5, ERROR_MORE_DATA, 4, "##############", REG_SZ,
         6, "########"},
        {"name short, no data buffer", key, true, 4, false, true, 16, ERROR_MORE_DATA, 4, "##############", REG_SZ, 6,
         "########"},
        {"name short, no size", key, true, 4, false, false, 0, ERROR_MORE_DATA, 4, "##############", REG_SZ, S,
         "########"},
        {"a number, name short, data fits", numbers, true, 4, true, true, 4, ERROR_MORE_DATA, 4, "##############",
         REG_DWORD, 4, number + "####"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name(14, '#');
        std::string data(8, '#');
        DWORD length = c.nameOffered, type = S, size = c.dataOffered;
        SetLastError(kRegistrySentinel);
        EXPECT_EQ(RegEnumValueA(c.key, 0, c.nameBuffer ? name.data() : nullptr, &length, nullptr, &type,
                                c.dataBuffer ? reinterpret_cast<BYTE*>(data.data()) : nullptr,
                                c.sizeGiven ? &size : nullptr),
                  c.result);
        EXPECT_EQ(GetLastError(), kRegistrySentinel);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(name, c.nameAfter);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.sizeGiven ? c.size : c.dataOffered);
        EXPECT_EQ(data, c.dataAfter);
    }
    RegCloseKey(numbers);
    RegCloseKey(key);
}

// RegQueryInfoKeyW and RegQueryInfoKeyA take a class buffer of no characters as no buffer:
// success, the buffer untouched, the class's length in characters, and every other
// out-argument filled in.
TEST_F(RegistryRulesTest, AClassBufferOfNoCharactersIsNone) {
    platform::VirtualClockScope clock;  // 2026-01-01 00:00 UTC
    HKEY plain = Create(HKEY_LOCAL_MACHINE, u"Software\\NoClass");
    HKEY classy = Create(HKEY_LOCAL_MACHINE, u"Software\\WithClass", 0, u"PrinterClass");  // 12 characters
    for (HKEY key : {plain, classy}) {
        RegCloseKey(Create(key, u"Child"));
        SetDword(key, u"Value", 1);
    }
    struct Case {
        const char* name;
        bool wide, hasClass, buffer;
        DWORD length;  // *lpcchClass after the call
    };
    const Case cases[] = {
        {"wide, class, buffer of 0", true, true, true, 12},
        {"wide, class, no buffer", true, true, false, 12},
        {"wide, no class, buffer of 0", true, false, true, 0},
        {"8-bit, class, buffer of 0", false, true, true, 12},
        {"8-bit, class, no buffer", false, true, false, 12},
        {"8-bit, no class, buffer of 0", false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = c.hasClass ? classy : plain;
        WCHAR wide[4];
        char narrow[4];
        std::fill(std::begin(wide), std::end(wide), u'#');
        std::fill(std::begin(narrow), std::end(narrow), '#');
        DWORD length = 0, subKeys = kRegistrySentinel, maxSubKey = kRegistrySentinel, maxClass = kRegistrySentinel,
              values = kRegistrySentinel, maxValueName = kRegistrySentinel, maxValue = kRegistrySentinel,
              security = kRegistrySentinel;
        FILETIME written{kRegistrySentinel, kRegistrySentinel};
        SetLastError(kRegistrySentinel);
        EXPECT_EQ(c.wide ? RegQueryInfoKeyW(key, c.buffer ? wide : nullptr, &length, nullptr, &subKeys, &maxSubKey,
                                            &maxClass, &values, &maxValueName, &maxValue, &security, &written)
                         : RegQueryInfoKeyA(key, c.buffer ? narrow : nullptr, &length, nullptr, &subKeys, &maxSubKey,
                                            &maxClass, &values, &maxValueName, &maxValue, &security, &written),
                  ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), kRegistrySentinel);
        EXPECT_EQ(length, c.length);
        EXPECT_TRUE(std::all_of(std::begin(wide), std::end(wide), [](WCHAR ch) { return ch == u'#'; }));
        EXPECT_TRUE(std::all_of(std::begin(narrow), std::end(narrow), [](char ch) { return ch == '#'; }));
        EXPECT_EQ(subKeys, 1u);
        EXPECT_EQ(maxSubKey, 5u);
        EXPECT_EQ(maxClass, 0u);
        EXPECT_EQ(values, 1u);
        EXPECT_EQ(maxValueName, 5u);
        EXPECT_EQ(maxValue, 4u);
        EXPECT_EQ(security, 0u);
        SYSTEMTIME when{};
        ASSERT_TRUE(FileTimeToSystemTime(&written, &when));
        EXPECT_EQ(when.wYear, 2026);
    }
    RegCloseKey(plain);
    RegCloseKey(classy);
}

}  // namespace
