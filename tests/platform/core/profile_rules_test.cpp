// Profile file rules as Windows keeps them: key lists leave out lines without '=', a
// file's terminating zero is no entry, share modes hold, and the last error of each call.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_machine.h"
#include "windows.h"

namespace {

constexpr DWORD kSentinel = 0xBEEF;

using ProfileRulesTest = testing_support::MachineTest;

// The items of a double-NUL list.
std::vector<std::u16string> Items(const std::vector<WCHAR>& buffer) {
    std::vector<std::u16string> items;
    for (const WCHAR* p = buffer.data(); *p; p += std::u16string(p).size() + 1) items.push_back(p);
    return items;
}

// Listing a section's keys (key NULL) leaves out lines that have no '='; the whole-section
// call keeps them.
TEST_F(ProfileRulesTest, KeyListsLeaveOutLinesWithoutEquals) {
    machine.WriteFile("C:\\s.ini", "[S]\r\na=1\r\njust text\r\nb=\r\n=nameless\r\n");
    std::vector<WCHAR> keys(64, u'#');
    GetPrivateProfileStringW(u"S", nullptr, u"", keys.data(), 64, u"C:\\s.ini");
    EXPECT_EQ(Items(keys), (std::vector<std::u16string>{u"a", u"b"}))
        << "the nameless key lists as an empty name, which ends the list";
    std::vector<WCHAR> lines(64, u'#');
    GetPrivateProfileSectionW(u"S", lines.data(), 64, u"C:\\s.ini");
    EXPECT_EQ(Items(lines), (std::vector<std::u16string>{u"a=1", u"just text", u"b=", u"=nameless"}));
}

// A zero byte at the end of a file (a file written with its terminating NUL) is no entry.
TEST_F(ProfileRulesTest, ATerminatingZeroIsNoEntry) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string wide = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[S]\r\nk=v\r\n\0", 11)) {
        wide += static_cast<char>(c & 0xFF);
        wide += static_cast<char>(c >> 8);
    }
    const Case cases[] = {
        {"8-bit after a line end", std::string("[S]\r\nk=v\r\n\0", 11)},
        {"8-bit right after the value", std::string("[S]\r\nk=v\0", 9)},
        {"UTF-16", wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\z.ini", c.bytes);
        std::vector<WCHAR> lines(64, u'#');
        GetPrivateProfileSectionW(u"S", lines.data(), 64, u"C:\\z.ini");
        EXPECT_EQ(Items(lines), std::vector<std::u16string>{u"k=v"});
        WCHAR value[16];
        EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", value, 16, u"C:\\z.ini"), 1u);
        EXPECT_EQ(std::u16string(value), u"v");
    }
}

// A successful GetPrivateProfileSectionW sets the last error to 0.
TEST_F(ProfileRulesTest, SectionReadClearsTheLastError) {
    machine.WriteFile("C:\\s.ini", "[S]\r\na=1\r\n");
    WCHAR lines[32];
    SetLastError(kSentinel);
    EXPECT_EQ(GetPrivateProfileSectionW(u"S", lines, 32, u"C:\\s.ini"), 4u);
    EXPECT_EQ(GetLastError(), 0u);
}

// Share modes hold for profile files: a file held without FILE_SHARE_READ cannot be read,
// one held without write sharing cannot be written (ERROR_SHARING_VIOLATION).
TEST_F(ProfileRulesTest, ShareModesHold) {
    struct Case {
        const char* name;
        DWORD access, share;
        bool readable, writable;
    };
    const Case cases[] = {
        {"held sharing nothing", GENERIC_READ, 0, false, false},
        {"held sharing reads", GENERIC_READ, FILE_SHARE_READ, true, false},
        {"held sharing writes only", GENERIC_READ, FILE_SHARE_WRITE, false, false},
        {"held sharing reads and writes", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\held.ini", "[S]\r\nk=1\r\n");
        WCHAR value[16];
        ASSERT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", value, 16, u"C:\\held.ini"), 1u);  // now cached
        HANDLE h = CreateFileW(u"C:\\held.ini", c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", value, 16, u"C:\\held.ini"), c.readable ? 1u : 0u);
        EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 7, u"C:\\held.ini"), c.readable ? 1u : 7u);
        WCHAR lines[32];
        EXPECT_EQ(GetPrivateProfileSectionW(u"S", lines, 32, u"C:\\held.ini"), c.readable ? 4u : 0u);
        SetLastError(kSentinel);
        EXPECT_EQ(WritePrivateProfileStringW(u"S", u"k", u"2", u"C:\\held.ini") != FALSE, c.writable);
        EXPECT_EQ(GetLastError(), c.writable ? kSentinel : static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        CloseHandle(h);
        EXPECT_EQ(machine.ReadFile("C:\\held.ini"), c.writable ? "[S]\r\nk=2\r\n" : "[S]\r\nk=1\r\n");
    }
}

// WritePrivateProfileStringW with a NULL section fails with ERROR_FILE_NOT_FOUND, with an
// empty file name with ERROR_ACCESS_DENIED.
TEST_F(ProfileRulesTest, WriteArgumentErrors) {
    struct Case {
        const char* name;
        const char16_t *section, *key, *value, *file;
        DWORD error;
    };
    const Case cases[] = {
        {"NULL section", nullptr, u"k", u"v", u"C:\\w.ini", ERROR_FILE_NOT_FOUND},
        {"NULL section deleting a key", nullptr, u"k", nullptr, u"C:\\w.ini", ERROR_FILE_NOT_FOUND},
        {"empty file name", u"S", u"k", u"v", u"", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, c.file));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", "C:\\w.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
