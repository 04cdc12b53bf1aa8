// Profile files with the Windows rules: lookup, defaults, integers, truncation, lists,
// encodings, writing in place and the parse cache.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testhooks.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

namespace fs = std::filesystem;
using testing_support::MachineTest;

namespace {

// Shared fixture that the tests below depend on line by line: main_copies appears three times (3,
// then 9 in capitals, then 5 in a repeated lower-case section), values carry blanks, quotes,
// trailing non-digits and a hex prefix, and the file opens with a comment line.
const char kSettings[] =
    "; saved settings\r\n"
    "[VERSION]\r\n"
    "model=RT-310\r\n"
    "version = 100 \r\n"
    "\r\n"
    "[Setting]\r\n"
    "main_copies=3\r\n"
    "MAIN_COPIES=9\r\n"
    "  adj_tone  =  -12abc\r\n"
    "quoted=\"  spaced  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "empty=\r\n"
    "hex=0x1F\r\n"
    "plus=+7\r\n"
    "big=4294967295\r\n"
    "[setting]\r\n"
    "later=1\r\n"
    "main_copies=5\r\n";

// Reads one value through GetPrivateProfileStringW with defaults for the default text, buffer size
// and file, and returns the text up to the first NUL; the count the call answers goes to result
// when it is given.
std::u16string Get(const WCHAR* section, const WCHAR* key, const WCHAR* def = u"DEF", DWORD size = 100,
                   const WCHAR* file = u"C:\\s.ktf", DWORD* result = nullptr) {
    // One slot longer than the size passed and filled with '#', so the call may use only size
    // characters and anything it leaves unwritten shows up as '#'.
    std::vector<WCHAR> buffer(size + 1, u'#');
    DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), size, file);
    if (result) *result = n;
    return std::u16string(buffer.data());
}

// A double-NUL list as its items.
std::vector<std::u16string> List(const WCHAR* section, DWORD size, DWORD& n, const WCHAR* file = u"C:\\s.ktf") {
    // With key NULL the call lists the keys of a section, or the section names when section is
    // NULL too; the items are read until the empty item that the double NUL makes, and n gets the
    // count the call answers.
    std::vector<WCHAR> buffer(size + 4, u'#');
    n = GetPrivateProfileStringW(section, nullptr, u"DEF", buffer.data(), size, file);
    std::vector<std::u16string> items;
    for (const WCHAR* p = buffer.data(); *p; p += std::u16string(p).size() + 1) items.push_back(p);
    return items;
}

}  // namespace

TEST_F(MachineTest, ValuesFollowTheWindowsLookupRules) {
    machine.WriteFile("C:\\s.ktf", kSettings);
    struct Case {
        const WCHAR* section;
        const WCHAR* key;
        std::u16string want;
    };
    // The first match beats both the later capitalised key in the same section and the key in the
    // repeated [setting]; the last case shows that blanks around the asked section and key are
    // dropped as well.
    const Case cases[] = {
        {u"VERSION", u"version", u"100"},           // blanks trimmed
        {u"version", u"MODEL", u"RT-310"},          // sections and keys ignore case
        {u"SETTING", u"main_copies", u"3"},         // the first match wins
        {u"Setting", u"later", u"1"},               // a repeated section is searched too
        {u"Setting", u"adj_tone", u"-12abc"},
        {u"Setting", u"quoted", u"  spaced  "},     // matching quotes are removed
        {u"Setting", u"single", u"x"},
        {u"Setting", u"half", u"\"open"},           // an unmatched quote stays
        {u"Setting", u"empty", u""},
        {u"Setting", u"missing", u"DEF"},
        {u"Nowhere", u"model", u"DEF"},
        {u" VERSION ", u" model ", u"RT-310"},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.want) << platform::ToUtf8(c.key);
    // A missing file answers the default, as a missing key does.
    EXPECT_EQ(Get(u"VERSION", u"model", u"DEF", 100, u"C:\\missing.ktf"), u"DEF");
    EXPECT_EQ(Get(u"VERSION", u"nokey", u"trailing   "), u"trailing");  // the default loses trailing blanks
    // A NULL default answers the empty string.
    EXPECT_EQ(Get(u"VERSION", u"nokey", nullptr), u"");
}

TEST_F(MachineTest, IntegersStopAtTheFirstNonDigit) {
    machine.WriteFile("C:\\s.ktf", kSettings);
    struct Case {
        const WCHAR* key;
        INT def;
        UINT want;
    };
    // "-12abc" reads as -12, which as a UINT is 4294967284; 4294967295 is the largest UINT and
    // comes back whole; a missing key answers its default, so -4 appears cast.
    const Case cases[] = {
        {u"main_copies", 0, 3},
        {u"adj_tone", 0, static_cast<UINT>(-12)},
        {u"quoted", 5, 0},    // no digits: 0, not the default
        {u"empty", 5, 0},
        {u"hex", 0, 0},       // decimal only: "0x1F" stops at the 'x'
        {u"plus", 0, 7},
        {u"big", 0, 4294967295u},
        {u"missing", -4, static_cast<UINT>(-4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(u"setting", c.key, c.def, u"C:\\s.ktf"), c.want) << platform::ToUtf8(c.key);
    EXPECT_EQ(GetPrivateProfileIntW(u"setting", u"x", 11, u"C:\\none.ktf"), 11u);
}

TEST_F(MachineTest, ValuesAreCutToTheBuffer) {
    machine.WriteFile("C:\\s.ktf", kSettings);
    struct Case {
        DWORD size;
        std::u16string want;
        DWORD result;
    };
    // "RT-310" needs 7 characters with its NUL: size 7 keeps it all and answers 6, size 6 keeps
    // "RT-31" and answers 5, size 1 leaves only the NUL and answers 0.
    const Case cases[] = {{7, u"RT-310", 6}, {6, u"RT-31", 5}, {2, u"R", 1}, {1, u"", 0}};
    for (const auto& c : cases) {
        DWORD n = 0;
        EXPECT_EQ(Get(u"VERSION", u"model", u"", c.size, u"C:\\s.ktf", &n), c.want);
        EXPECT_EQ(n, c.result);
    }
}

TEST_F(MachineTest, SectionAndKeyListsAreDoubleNulTerminated) {
    machine.WriteFile("C:\\s.ktf", "[A]\r\nk1=1\r\nk2=2\r\n[Bee]\r\nx=1\r\n");
    DWORD n = 0;
    EXPECT_EQ(List(nullptr, 100, n), (std::vector<std::u16string>{u"A", u"Bee"}));
    EXPECT_EQ(n, 6u);  // "A\0Bee\0" without the final NUL
    WCHAR buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // "a" finds [A] whatever the case; "k1\0k2\0\0" is 7 characters, fits in 8 and answers 6.
    n = GetPrivateProfileStringW(u"a", nullptr, u"", buffer, 8, u"C:\\s.ktf");
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::u16string(buffer, 7), std::u16string(u"k1\0k2\0\0", 7));
    // A list that does not fit is cut and ends in two NULs; the result is size-2.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The whole section list "A\0Bee\0\0" needs 7; with 5 it becomes "A\0B\0\0", answers 5-2 = 3,
    // and the '#' at index 5 shows nothing is written past the buffer.
    n = GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 5, u"C:\\s.ktf");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"A\0B\0\0#", 6));
    // No file: an empty list.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 8, u"C:\\none.ini"), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
    WCHAR lines[64];
    // The answer leaves out the final NUL: "k1=1\0k2=2\0" is 10, so 11 characters are compared.
    n = GetPrivateProfileSectionW(u"A", lines, 64, u"C:\\s.ktf");
    EXPECT_EQ(std::u16string(lines, n + 1), std::u16string(u"k1=1\0k2=2\0\0", 11));
}

TEST_F(MachineTest, EightBitAndUtf16FilesAreRead) {
    // The 8-bit bytes 0xE9 and 0x80 are expected back as U+00E9 and U+20AC.
    machine.WriteFile("C:\\ansi.ini", "[S]\r\nname=Caf\xE9 \x80\r\n");
    EXPECT_EQ(Get(u"S", u"name", u"", 100, u"C:\\ansi.ini"), u"Caf\u00E9 \u20AC");
    // A UTF-16 file is built by hand: the FF FE mark, then each unit low byte first.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[S]\r\nname=\u4E2D\u6587\r\n")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    machine.WriteFile("C:\\wide.ini", utf16);
    EXPECT_EQ(Get(u"S", u"name", u"", 100, u"C:\\wide.ini"), u"\u4E2D\u6587");
    // Writing keeps the file's encoding.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"more", u"\u00E9", u"C:\\wide.ini"));
    // The mark is still there after the write, so the file was not rewritten as 8-bit.
    EXPECT_EQ(machine.ReadFile("C:\\wide.ini").substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(Get(u"S", u"name", u"", 100, u"C:\\wide.ini"), u"\u4E2D\u6587");
    EXPECT_EQ(Get(u"S", u"more", u"", 100, u"C:\\wide.ini"), u"\u00E9");
}

TEST_F(MachineTest, WritesReplaceInPlaceAndKeepTheRest) {
    machine.WriteFile("C:\\s.ktf",
                      "; comment\r\n[VERSION]\r\nmodel=RT-310\r\nversion=100\r\n\r\n[SETTING]\r\na=1\r\nb=2\r\n");
    // The replaced line takes the key's new spelling ("VERSION=101"), a new key lands after the
    // last key of its section and before the blank line, and an unknown section is added at the
    // end of the file.
    ASSERT_TRUE(WritePrivateProfileStringW(u"version", u"VERSION", u"101", u"C:\\s.ktf"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SETTING", u"c", u"3", u"C:\\s.ktf"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"VERSION", u"new", u"n", u"C:\\s.ktf"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Extra", u"e", u"5", u"C:\\s.ktf"));
    EXPECT_EQ(machine.ReadFile("C:\\s.ktf"),
              "; comment\r\n[VERSION]\r\nmodel=RT-310\r\nVERSION=101\r\nnew=n\r\n\r\n[SETTING]\r\na=1\r\nb=2\r\nc=3\r\n"
              "[Extra]\r\ne=5\r\n");
    // NULL value deletes a key; NULL key deletes the section.
    ASSERT_TRUE(WritePrivateProfileStringW(u"setting", u"A", nullptr, u"C:\\s.ktf"));
    // Deleting [VERSION] takes its header, its keys and the blank line after them, as the expected
    // text shows.
    ASSERT_TRUE(WritePrivateProfileStringW(u"VERSION", nullptr, nullptr, u"C:\\s.ktf"));
    EXPECT_EQ(machine.ReadFile("C:\\s.ktf"), "; comment\r\n[SETTING]\r\nb=2\r\nc=3\r\n[Extra]\r\ne=5\r\n");
    // Deleting a section that is not there still answers success.
    EXPECT_TRUE(WritePrivateProfileStringW(u"nosection", nullptr, nullptr, u"C:\\s.ktf"));
}

TEST_F(MachineTest, NewFilesAreEightBitWithCrLfAndBareNamesLiveInTheWindowsFolder) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"SETTING", u"name", u"Caf\u00E9", u"C:\\new.ktf"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SETTING", u"n", u"1", u"C:\\new.ktf"));
    // The new file gets no byte-order mark and é is stored as the single byte 0xE9.
    EXPECT_EQ(machine.ReadFile("C:\\new.ktf"), "[SETTING]\r\nname=Caf\xE9\r\nn=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"bare.ini"));
    // A name with no folder is placed in C:\Windows, and reading it back by another case finds the
    // same file.
    EXPECT_EQ(machine.ReadFile("C:\\Windows\\bare.ini"), "[S]\r\nk=v\r\n");
    EXPECT_EQ(Get(u"S", u"k", u"", 100, u"BARE.INI"), u"v");
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\nofolder\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(MachineTest, ReadOnlyAndLockedFilesAreNotWritten) {
    machine.WriteFile("C:\\ro.ini", "[S]\r\nk=1\r\n");
    // The read-only attribute alone is enough for ERROR_ACCESS_DENIED; it is cleared before the
    // sharing step so only the open handle can refuse the next write.
    SetFileAttributesW(u"C:\\ro.ini", FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"2", u"C:\\ro.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetFileAttributesW(u"C:\\ro.ini", FILE_ATTRIBUTE_NORMAL);
    // Held with FILE_SHARE_READ only, the file refuses writers, so the write fails with a sharing
    // violation and the check after CloseHandle shows the content unchanged.
    HANDLE h = CreateFileW(u"C:\\ro.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"2", u"C:\\ro.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    EXPECT_EQ(machine.ReadFile("C:\\ro.ini"), "[S]\r\nk=1\r\n");
}

TEST_F(MachineTest, AFileReadManyTimesIsParsedOnce) {
    machine.WriteFile("C:\\c.ini", "[S]\r\nk=1\r\n");
    // ProfileFileParses counts parses across all files, so only differences from this starting
    // value are compared.
    uint64_t before = platform::testing::ProfileFileParses();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 0, u"C:\\c.ini"), 1u);
    EXPECT_EQ(platform::testing::ProfileFileParses() - before, 1u);
    // Our own write refreshes the cache without another parse.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", u"C:\\c.ini"));
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 0, u"C:\\c.ini"), 2u);
    EXPECT_EQ(platform::testing::ProfileFileParses() - before, 1u);
    // A change from elsewhere (another size) is seen.
    machine.WriteFile("C:\\c.ini", "[S]\r\nk=345\r\n");
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 0, u"C:\\c.ini"), 345u);
    EXPECT_EQ(platform::testing::ProfileFileParses() - before, 2u);
}

TEST_F(MachineTest, EightBitFunctionsUseTheAnsiCodePage) {
    ASSERT_TRUE(WritePrivateProfileStringA("S", "name", "Caf\xE9", "C:\\a.ini"));
    EXPECT_EQ(machine.ReadFile("C:\\a.ini"), "[S]\r\nname=Caf\xE9\r\n");
    char buffer[16];
    // "Caf\xE9" is 4 bytes; with 3 the answer is cut to "Ca" and 2.
    EXPECT_EQ(GetPrivateProfileStringA("s", "NAME", "", buffer, 16, "C:\\a.ini"), 4u);
    EXPECT_STREQ(buffer, "Caf\xE9");
    EXPECT_EQ(GetPrivateProfileStringA("s", "NAME", "", buffer, 3, "C:\\a.ini"), 2u);
    EXPECT_STREQ(buffer, "Ca");
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // The section list "S\0\0" answers 2, the count without the final NUL.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 16, "C:\\a.ini"), 2u);
    EXPECT_EQ(std::string(buffer, 3), std::string("S\0\0", 3));
    // The value has no leading digit, so the answer is 0 rather than the default 9.
    EXPECT_EQ(GetPrivateProfileIntA("S", "name", 9, "C:\\a.ini"), 0u);
}

TEST_F(MachineTest, LineBreaksCannotSmuggleInKeysOrSections) {
    machine.WriteFile("C:\\s.ini", "[S]\r\nk=1\r\n");
    // Each row puts a CR or LF into the value, the key or the section, any of which would add a
    // line to the file if written as given.
    const WCHAR* bad[][3] = {
        {u"S", u"k", u"2\r\n[Other]\r\nadmin=1"},
        {u"S", u"k\nx", u"2"},
        {u"S]\r\n[T", u"k", u"2"},
    };
    for (auto& b : bad) {
        // Cleared first, so the checked error comes from this call.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(b[0], b[1], b[2], u"C:\\s.ini"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(machine.ReadFile("C:\\s.ini"), "[S]\r\nk=1\r\n");
}

// What a write leaves on disk, byte for byte, in each encoding a file may have: read from
// the file itself, never through the parse cache.
TEST_F(MachineTest, WritesKeepTheFileEncodingOnDisk) {
    // Builds UTF-16LE bytes with the FF FE mark, low byte first; the texts used here hold only
    // single-unit characters.
    auto utf16le = [](std::u16string_view text) {
        std::string out = "\xFF\xFE";
        for (char16_t c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // Each file's mark and line ends are kept: the 8-bit file uses bare LF, and its new line ends
    // in LF too, with é and the euro sign written as 0xE9 and 0x80.
    const Case cases[] = {
        {"UTF-16LE", utf16le(u"[S]\r\nname=\u4E2D\r\n"), utf16le(u"[S]\r\nname=\u4E2D\r\nmore=\u00E9\u20AC\r\n")},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[S]\r\nname=\xE4\xB8\xAD\r\n",
         "\xEF\xBB\xBF[S]\r\nname=\xE4\xB8\xAD\r\nmore=\xC3\xA9\xE2\x82\xAC\r\n"},
        {"8-bit", "[S]\nname=x\n", "[S]\nname=x\nmore=\xE9\x80\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\enc.ini", c.before);
        ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"more", u"\u00E9\u20AC", u"C:\\enc.ini"));
        EXPECT_EQ(machine.ReadFile("C:\\enc.ini"), c.after);
    }
}
