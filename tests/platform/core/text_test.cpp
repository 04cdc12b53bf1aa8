/*
 * Checks the platform text helpers, which convert between UTF-8 and UTF-16 and compare names
 * without regard to case. One form of ToUtf16 reports through a bool whether it had to replace
 * anything, and StrictUtf16 returns an empty optional where ToUtf16 would replace. The
 * malformed-sequence table also feeds MultiByteToWideChar with CP_UTF8, so the helpers and the
 * Windows conversion must give the same replacement counts. The well-formed table walks the first
 * and last code point of each encoded length and both sides of the surrogate gap.
 */
#include <gtest/gtest.h>

#include "platform/text.h"
#include "windows.h"

TEST(Text, Utf8AndUtf16RoundTrip) {
    const std::u16string samples[] = {u"", u"plain", u"caf\u00e9", u"\u20ac 5", u"\U0001F600 smile"};
    // The empty string and a character outside the BMP, which becomes a surrogate pair, cover both
    // length edges.
    for (const auto& s : samples) EXPECT_EQ(platform::ToUtf16(platform::ToUtf8(s)), s);
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
    // A lead byte at the very end has no continuation and becomes one U+FFFD.
    EXPECT_EQ(platform::ToUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(platform::ToUtf16("\xFF" "b"), u"\uFFFDb");
    // A lone surrogate cannot be encoded, so it becomes the UTF-8 of U+FFFD.
    EXPECT_EQ(platform::ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Text, CaseInsensitiveNames) {
    EXPECT_TRUE(platform::EqualsIgnoreCase(std::u16string_view(u"RT310VE.DLL"), std::u16string_view(u"rt310ve.dll")));
    // Case folding reaches past ASCII: é matches É.
    EXPECT_TRUE(platform::EqualsIgnoreCase(std::u16string_view(u"\u00e9t\u00e9"), std::u16string_view(u"\u00c9T\u00c9")));
    EXPECT_FALSE(platform::EqualsIgnoreCase(std::u16string_view(u"abc"), std::u16string_view(u"abd")));
}

// Malformed UTF-8 never decodes into the characters a lenient decoder makes of it: each
// malformed part (the longest start of a well-formed sequence, else one byte) is one
// U+FFFD, and the strict form refuses the text.
TEST(Text, MalformedSequencesTable) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string replaced;
    };
    // No overlong or out-of-range sequence starts a well-formed prefix, so each of its bytes is
    // one U+FFFD; a cut-short valid prefix such as E2 82 counts as one part; in the last row the
    // first C3 is one U+FFFD and C3 A9 then decodes as é.
    const Case cases[] = {
        {"overlong slash (2 bytes)", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong dot (2 bytes)", "a\xC0\xAE" "b", u"a\uFFFD\uFFFDb"},
        {"overlong NUL", std::string_view("\xC0\x80", 2), u"\uFFFD\uFFFD"},
        {"overlong backslash (3 bytes)", "\xE0\x81\x9C", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong slash (4 bytes)", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead byte F5", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead byte FF", "\xFF", u"\uFFFD"},
        {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
        {"two-byte sequence cut short at the end", "a\xC3", u"a\uFFFD"},
        {"three-byte sequence cut short before ASCII", "\xE2\x82" "A", u"\uFFFDA"},
        {"four-byte sequence cut short", "\xF0\x9F\x98" "x", u"\uFFFDx"},
        {"lead byte followed by a lead byte", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // malformed starts false so the call must set it; in the well-formed test it starts true
        // so the call must clear it.
        bool malformed = false;
        EXPECT_EQ(platform::ToUtf16(c.bytes, malformed), c.replaced);
        EXPECT_TRUE(malformed);
        EXPECT_FALSE(platform::StrictUtf16(c.bytes).has_value());
        // The Windows conversion agrees: replaced without the flag, refused with it.
        WCHAR wide[16];
        int n = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), wide, 16);
        EXPECT_EQ(std::u16string(wide, static_cast<size_t>(n)), c.replaced);
        // The sentinel must be overwritten by the failing strict call.
        SetLastError(0xBEEF);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                      wide, 16),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

// The edges of each well-formed range decode, in both forms.
TEST(Text, WellFormedEdgesTable) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string text;
    };
    // Each row is the first or last code point of an encoded length, or a neighbour of the
    // surrogate gap.
    const Case cases[] = {
        {"last one-byte", "\x7F", u"\u007F"},
        {"first two-byte", "\xC2\x80", u"\u0080"},
        {"last two-byte", "\xDF\xBF", u"\u07FF"},
        {"first three-byte", "\xE0\xA0\x80", u"\u0800"},
        {"last before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"first after the surrogates", "\xEE\x80\x80", u"\uE000"},
        {"last three-byte", "\xEF\xBF\xBF", u"\uFFFF"},
        {"first four-byte", "\xF0\x90\x80\x80", u"\U00010000"},
        {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool malformed = true;
        EXPECT_EQ(platform::ToUtf16(c.bytes, malformed), c.text);
        EXPECT_FALSE(malformed);
        auto strict = platform::StrictUtf16(c.bytes);
        ASSERT_TRUE(strict.has_value());
        EXPECT_EQ(*strict, c.text);
    }
}
