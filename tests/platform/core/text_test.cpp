#include <gtest/gtest.h>

#include "platform/text.h"

TEST(Text, Utf8AndUtf16RoundTrip) {
    const std::u16string samples[] = {u"", u"plain", u"caf\u00e9", u"\u20ac 5", u"\U0001F600 smile"};
    for (const auto& s : samples) EXPECT_EQ(platform::ToUtf16(platform::ToUtf8(s)), s);
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(platform::ToUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(platform::ToUtf16("\xFF" "b"), u"\uFFFDb");
    EXPECT_EQ(platform::ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Text, CaseInsensitiveNames) {
    EXPECT_TRUE(platform::EqualsIgnoreCase(std::u16string_view(u"RT310VE.DLL"), std::u16string_view(u"rt310ve.dll")));
    EXPECT_TRUE(platform::EqualsIgnoreCase(std::u16string_view(u"\u00e9t\u00e9"), std::u16string_view(u"\u00c9T\u00c9")));
    EXPECT_FALSE(platform::EqualsIgnoreCase(std::u16string_view(u"abc"), std::u16string_view(u"abd")));
}
