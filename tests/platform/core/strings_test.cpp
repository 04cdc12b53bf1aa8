// lstr* functions, code-page conversion and character case.
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "windows.h"

// lstrcpynW's count includes the NUL, so it copies at most max-1 characters and then terminates;
// for example, max 4 on "abcd" gives "abc".
TEST(Lstr, CopiesAreBoundedAndTerminated) {
    struct Case {
        int max;
        std::u16string want;
    };
    // Max 1 leaves room for the NUL alone, max 5 fits all four characters and the NUL, and max 50
    // stops at the end of the source.
    const Case cases[] = {{1, u""}, {2, u"a"}, {4, u"abc"}, {5, u"abcd"}, {50, u"abcd"}};
    for (const auto& c : cases) {
        WCHAR buffer[8];
        // Filling with '#' lets the test see exactly where the writes stopped.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(lstrcpynW(buffer, u"abcd", c.max), buffer);
        EXPECT_EQ(std::u16string(buffer), c.want) << c.max;
        // The cell after the NUL must still hold '#'; for max 2 the NUL sits at index 1 and index
        // 2 stays untouched.
        EXPECT_EQ(buffer[c.want.size() + 1], u'#') << "wrote past the NUL";
    }
    WCHAR untouched[2] = {u'#', u'#'};
    // A count of 0 writes nothing at all, not even a NUL.
    lstrcpynW(untouched, u"abc", 0);
    EXPECT_EQ(untouched[0], u'#');
    char narrow[4];
    // The narrow form keeps the same rule: 4 bytes hold "abc" and the NUL.
    lstrcpynA(narrow, "abcdef", 4);
    EXPECT_STREQ(narrow, "abc");
}

TEST(Lstr, LengthsCopiesAndNullPointers) {
    // A null string counts as length 0 and is not dereferenced.
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    EXPECT_EQ(lstrlenA("abcd"), 4);
    WCHAR buffer[16];
    lstrcpyW(buffer, u"RT310");
    lstrcatW(buffer, u"VE");
    EXPECT_EQ(std::u16string(buffer), u"RT310VE");
    // A null destination gives back null instead of a copy.
    EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
}

TEST(Lstr, Comparisons) {
    struct Case {
        const WCHAR* a;
        const WCHAR* b;
        int cmp;
        int cmpi;
    };
    // cmp is the expected lstrcmpW result and cmpi the lstrcmpiW one; both must be exactly -1, 0
    // or 1, not just carry the right sign.
    const Case cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"abc", u"ABC", -1, 0},  // lower case sorts first, as the Windows word sort does
        {u"ABC", u"abd", -1, -1},  // letters compare alphabetically before case
        {u"abd", u"ABC", 1, 1},
        {u"ab", u"abc", -1, -1},
        {u"", u"a", -1, -1},
        {u"version", u"VERSION", -1, 0},
        {u"\u00E9", u"\u00C9", -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
        // Swapping the operands must negate the result, so the ordering is antisymmetric.
        EXPECT_EQ(lstrcmpW(c.b, c.a), -c.cmp);
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
    }
    EXPECT_EQ(lstrcmpiA("Model", "MODEL"), 0);
    // A null first argument compares below "a".
    EXPECT_LT(lstrcmpW(nullptr, u"a"), 0);
}

// lstrcmp and lstrcmpi follow the Windows word sort: punctuation and symbols (apostrophe
// and hyphen first) before digits, digits before letters, letters in alphabet order with
// case as the second key. CompareStringW with NORM_IGNORECASE and SORT_STRINGSORT follows
// the same tables.
TEST(Lstr, WordSortOrder) {
    // Each string sorts before the next one, by lstrcmp and by lstrcmpi.
    const char16_t* ascending[] = {
        u"'x", u"-x", u" x", u"!x", u"#x", u"&x", u"(x", u"*x", u",x", u".x", u"/x", u":x", u";x",
        u"?x", u"@x", u"[x", u"\\x", u"]x", u"^x", u"_x", u"`x", u"{x", u"|x", u"}x", u"~x", u"+x",
        u"<x", u"=x", u">x", u"0x", u"1x", u"9x", u"ax", u"Bx", u"cx", u"zx", u"Zy",
    };
    // Only neighbouring pairs are checked, each in both directions and by every function, and
    // together they chain the whole order.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const std::u16string a = ascending[i], b = ascending[i + 1];
        SCOPED_TRACE(platform::ToUtf8(a) + " < " + platform::ToUtf8(b));
        EXPECT_EQ(lstrcmpW(a.c_str(), b.c_str()), -1);
        EXPECT_EQ(lstrcmpW(b.c_str(), a.c_str()), 1);
        EXPECT_EQ(lstrcmpiW(a.c_str(), b.c_str()), -1);
        // CompareStringW answers with the CSTR constants, not -1, 0 or 1.
        EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, a.c_str(), -1, b.c_str(), -1), CSTR_LESS_THAN);
        // The pair is passed reversed here, so the flagged call must answer greater.
        EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, b.c_str(), -1, a.c_str(), -1),
                  CSTR_GREATER_THAN);
        // Every listed string is ASCII, so its UTF-8 bytes are also its ANSI bytes for the narrow
        // forms.
        const std::string na = platform::ToUtf8(a), nb = platform::ToUtf8(b);
        EXPECT_EQ(lstrcmpA(na.c_str(), nb.c_str()), -1);
        EXPECT_EQ(lstrcmpiA(na.c_str(), nb.c_str()), -1);
    }
    struct Case {
        const char* name;
        const char16_t *a, *b;
        int cmp, cmpi;
    };
    const Case cases[] = {
        {"underscore before a letter", u"_x", u"a", -1, -1},
        {"case only when all else is equal", u"Ab", u"ab", 1, 0},
        {"the first case difference decides", u"aB", u"Ab", -1, 0},
        {"letters before case", u"ab", u"AC", -1, -1},
        {"digits before letters", u"Z9", u"za", -1, -1},
        {"a prefix first", u"abc", u"abc-", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
        // CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN are 1, 2 and 3, so CSTR_EQUAL + cmp
        // maps -1, 0 and 1 onto them.
        EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, c.a, -1, c.b, -1), CSTR_EQUAL + c.cmp);
        EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, c.a, -1, c.b, -1), CSTR_EQUAL + c.cmpi);
    }
    // Counted lengths, and the argument errors.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
    // Clearing the last error makes each code checked below come from these calls.
    SetLastError(0);
    // A flag bit outside the known flags makes the call return 0, which is none of the CSTR
    // results.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x80000000u, u"a", -1, u"b", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // A null string makes the call fail with ERROR_INVALID_PARAMETER; it is not treated as an
    // empty string.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"b", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Each case must convert in both directions, bytes to text and back to the same bytes, without
// needing the default character.
TEST(CodePages, AnsiIsWindows1252) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\x80", u"\u20AC"},
        {"\x8A\x9F", u"\u0160\u0178"},
        {"\xE9\xFF", u"\u00E9\u00FF"},
        {"\x81\x8D", u"\u0081\u008D"},  // undefined bytes keep their value
    };
    for (const auto& c : cases) {
        WCHAR wide[16] = {};
        int n = MultiByteToWideChar(CP_ACP, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), wide, 16);
        EXPECT_EQ(std::u16string(wide, n), c.text);
        char back[16] = {};
        // used starts TRUE so the call must clear it to show that no default character was used.
        BOOL used = TRUE;
        n = WideCharToMultiByte(CP_ACP, 0, c.text.data(), static_cast<int>(c.text.size()), back, 16, nullptr, &used);
        EXPECT_EQ(std::string(back, n), c.bytes);
        EXPECT_FALSE(used);
    }
    char out[8];
    BOOL used = FALSE;
    // A character that code page 1252 lacks becomes '?' by default, and used is set to TRUE.
    int n = WideCharToMultiByte(CP_ACP, 0, u"a\u4E00b", 3, out, 8, nullptr, &used);
    EXPECT_EQ(std::string(out, n), "a?b");
    EXPECT_TRUE(used);
    // Here the code page is given by number and a default character of its own is passed, which
    // replaces '?'; a null used pointer is accepted.
    n = WideCharToMultiByte(1252, 0, u"\u4E00", 1, out, 8, "*", nullptr);
    EXPECT_EQ(std::string(out, n), "*");
}

TEST(CodePages, SizeQueriesAndTerminators) {
    // -1 converts through the NUL and counts it; an output size of 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
    // é takes two UTF-8 bytes, and the NUL makes 3.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    WCHAR small[3];
    SetLastError(0);
    // The 4 units needed do not fit in 3, so the call fails with 0 and no partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    WCHAR fits[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, fits, 4), 4);
    EXPECT_EQ(std::u16string(fits), u"abc");
    // A zero input length is refused as a parameter error; it is not treated as an empty success.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, fits, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    char out[4];
    // CP_UTF8 takes no default character, so passing one makes the call fail.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 4, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // An unknown code page number fails with 0.
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, fits, 4), 0);
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePages, Utf8AndInvalidInput) {
    WCHAR wide[8];
    // A four-byte sequence becomes a surrogate pair, two UTF-16 units.
    int n = MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide, 8);
    EXPECT_EQ(std::u16string(wide, n), u"\U0001F600");
    // The cut-short lead byte becomes one U+FFFD, and the following '(' is kept as it is.
    n = MultiByteToWideChar(CP_UTF8, 0, "a\xC3(", 3, wide, 8);
    EXPECT_EQ(std::u16string(wide, n), u"a\uFFFD(");
    SetLastError(0);
    // With MB_ERR_INVALID_CHARS the overlong pair fails the whole call instead of being replaced.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC0\x80", 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    char out[8];
    // A lone high surrogate becomes the three UTF-8 bytes of U+FFFD, and the x after it survives.
    n = WideCharToMultiByte(CP_UTF8, 0, u"\xD800x", 2, out, 8, nullptr, nullptr);
    EXPECT_EQ(std::string(out, n), "\xEF\xBF\xBDx");
}

TEST(Case, UpperAndLower) {
    // ÿ uppercases to U+0178, which lies outside Latin-1; digits stay unchanged.
    WCHAR text[] = u"abc\u00E9\u00FFz1";
    EXPECT_EQ(CharUpperW(text), text);
    EXPECT_EQ(std::u16string(text), u"ABC\u00C9\u0178Z1");
    CharLowerW(text);
    EXPECT_EQ(std::u16string(text), u"abc\u00E9\u00FFz1");
    // A pointer whose high word is 0 carries one character.
    auto single = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'q'));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperW(single)), static_cast<ULONG_PTR>(u'Q'));
    WCHAR buffer[] = u"abcdef";
    // Only the first 3 characters are converted, and the count is returned.
    EXPECT_EQ(CharUpperBuffW(buffer, 3), 3u);
    EXPECT_EQ(std::u16string(buffer), u"ABCdef");
    EXPECT_TRUE(IsCharAlphaNumericW(u'7'));
    EXPECT_FALSE(IsCharAlphaNumericW(u'-'));
}
