// Profile file rules as Windows keeps them: key lists leave out lines without '=', a
// file's terminating zero is no entry, share modes hold, and the last error of each call.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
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

// GetPrivateProfileInt with a NULL section of a file answers the default, whatever the key
// and whether the file is there; only with the file name NULL as well is the answer 0. Both
// forms; a key that is there or missing answers as usual.
TEST_F(ProfileRulesTest, IntOfANullSectionIsTheDefault) {
    machine.WriteFile("C:\\i.ini", "[S]\r\nk=42\r\n");
    struct Case {
        const char* name;
        std::function<UINT()> call;
        UINT result;
    };
    const Case cases[] = {
        {"wide, all NULL", [] { return GetPrivateProfileIntW(nullptr, nullptr, 5, nullptr); }, 0},
        {"8-bit, all NULL", [] { return GetPrivateProfileIntA(nullptr, nullptr, 5, nullptr); }, 0},
        {"wide, NULL section and file with a key", [] { return GetPrivateProfileIntW(nullptr, u"k", 5, nullptr); }, 0},
        {"8-bit, NULL section and file with a key", [] { return GetPrivateProfileIntA(nullptr, "k", 5, nullptr); }, 0},
        {"wide, NULL section of a file", [] { return GetPrivateProfileIntW(nullptr, u"k", 5, u"C:\\i.ini"); }, 5},
        {"8-bit, NULL section of a file", [] { return GetPrivateProfileIntA(nullptr, "k", 5, "C:\\i.ini"); }, 5},
        {"wide, NULL section and key of a file", [] { return GetPrivateProfileIntW(nullptr, nullptr, 6, u"C:\\i.ini"); }, 6},
        {"8-bit, NULL section and key of a file", [] { return GetPrivateProfileIntA(nullptr, nullptr, 6, "C:\\i.ini"); }, 6},
        {"wide, NULL section of a missing file", [] { return GetPrivateProfileIntW(nullptr, u"k", 7, u"C:\\no.ini"); }, 7},
        {"8-bit, NULL section of a missing file", [] { return GetPrivateProfileIntA(nullptr, "k", 7, "C:\\no.ini"); }, 7},
        {"wide, the key", [] { return GetPrivateProfileIntW(u"S", u"k", 5, u"C:\\i.ini"); }, 42},
        {"8-bit, the key", [] { return GetPrivateProfileIntA("S", "k", 5, "C:\\i.ini"); }, 42},
        {"wide, a missing key", [] { return GetPrivateProfileIntW(u"S", u"x", 5, u"C:\\i.ini"); }, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.result) << c.name;
}

// GetPrivateProfileSectionNames lists the sections in the file's order (not sorted, as
// names whose text and number order differ show), each with its zero and a second zero at
// the end; a list that does not fit is cut, ends with two zeros and answers size-2; a
// missing file gives an empty list. Both forms answer alike.
TEST_F(ProfileRulesTest, SectionNamesInTheFilesOrder) {
    machine.WriteFile("C:\\n.ini", "[Beta]\r\nk=1\r\n[alpha]\r\n[10]\r\n[9]\r\nx=2\r\n");
    const std::u16string whole(u"Beta\0alpha\0" u"10\0" u"9\0\0", 17);
    struct Case {
        const char* name;
        const char16_t* file;
        DWORD size;
        DWORD result;
        std::u16string list;  // the buffer's first `size` characters after the call
    };
    const Case cases[] = {
        {"room to spare", u"C:\\n.ini", 20, 16, whole},
        {"exactly the list", u"C:\\n.ini", 17, 16, whole},
        {"one short: cut", u"C:\\n.ini", 16, 14, std::u16string(u"Beta\0alpha\0" u"10\0\0", 16)},
        {"two characters", u"C:\\n.ini", 2, 0, std::u16string(u"\0\0", 2)},
        {"a missing file", u"C:\\none.ini", 20, 0, std::u16string(u"\0\0", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WCHAR> wide(20, u'#');
        std::vector<char> narrow(20, '#');
        EXPECT_EQ(GetPrivateProfileSectionNamesW(wide.data(), c.size, c.file), c.result);
        const std::string file = platform::ToUtf8(c.file);
        EXPECT_EQ(GetPrivateProfileSectionNamesA(narrow.data(), c.size, file.c_str()), c.result);
        EXPECT_EQ(std::u16string(wide.data(), c.list.size()), c.list);
        EXPECT_EQ(platform::ToUtf16(std::string_view(narrow.data(), c.list.size())), c.list);
    }
    WCHAR untouched[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(GetPrivateProfileSectionNamesW(untouched, 0, u"C:\\n.ini"), 0u);
    EXPECT_EQ(untouched[0], u'#');
}

}  // namespace
