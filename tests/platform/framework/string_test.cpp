// The framework's string: formatting, strings by number, and the edits the status programs make.
#include <gtest/gtest.h>

#include "afx/afxwin.h"

namespace {

// Each row names its test through the instantiation's name generator. make builds the string.
// expected is checked against both the text and GetLength.
struct FormatCase {
    const char* name;
    std::u16string expected;
    CString (*make)();
};

// Fmt packs its variadic arguments into a va_list for FormatV, so each case can build its string
// in one expression. va_end runs only after FormatV has read every argument.
CString Fmt(LPCWSTR format, ...) {
    CString s;
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
    return s;
}

// Here %s takes a wide string and %hs a narrow one. The 0xFFFFFFFF case prints -1 because %d reads
// it as a signed int. The 3000-character case makes 3001 characters of output, which must come out
// whole. An empty format gives an empty string of length 0.
const FormatCase kFormats[] = {
    {"SignedDecimal", u"-256", [] { return Fmt(u"%d", -256); }},
    {"UnsignedAsSigned", u"-1", [] { return Fmt(u"%d", static_cast<int>(0xFFFFFFFFu)); }},
    {"WideAndNarrowText", u"Qelo RT-310 Series on USB001",
     [] { return Fmt(u"%s %hs on %s", u"Qelo", "RT-310 Series", u"USB001"); }},
    {"HexAndWidth", u"0x00000100|  42|42  ", [] { return Fmt(u"0x%08X|%4d|%-4d", 256u, 42, 42); }},
    {"Percent", u"100%", [] { return Fmt(u"%d%%", 100); }},
    {"LongerThanAnyFirstGuess", std::u16string(3000, u'x') + u"!",
     [] { return Fmt(u"%s!", std::u16string(3000, u'x').c_str()); }},
    {"Empty", u"", [] { return Fmt(u""); }},
};

class StringFormat : public testing::TestWithParam<FormatCase> {};

// Comparing the length as well catches a string whose count differs from its text, such as one
// that counts a trailing zero.
TEST_P(StringFormat, FormatsWithThePlatformsRules) {
    CString s = GetParam().make();
    EXPECT_EQ(s.str(), GetParam().expected);
    EXPECT_EQ(s.GetLength(), static_cast<int>(GetParam().expected.size()));
}

// gtest builds each test's suffix from the case name, so every name in kFormats must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Framework, StringFormat, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Format overwrites the text rather than appending to it. The 23-character text shrinks to the
// single character "5".
TEST(FrameworkString, FormatReplacesThePreviousText) {
    CString s(u"a previous, longer text");
    s.Format(u"%d", 5);
    EXPECT_EQ(s, u"5");
}

// String 129 is not in the program, so the load answers FALSE and leaves the string empty rather
// than holding the earlier text. The loaded "Value %d of %s" then serves as a format: 3 and "four"
// give "Value 3 of four".
TEST(FrameworkString, LoadStringByNumberFromTheProgramOrAGivenModule) {
    CString s(u"old");
    EXPECT_TRUE(s.LoadString(GetModuleHandleW(nullptr), 128));
    EXPECT_EQ(s, u"Program string 128");
    EXPECT_FALSE(s.LoadString(GetModuleHandleW(nullptr), 129));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.LoadString(7000));  // the framework's resource module: the program
    EXPECT_EQ(s, u"Value %d of %s");
    CString v;
    v.Format(s, 3, u"four");
    EXPECT_EQ(v, u"Value 3 of four");
}

// make returns a std::u16string, through str(), so each case's CString stays inside its lambda.
struct EditCase {
    const char* name;
    std::u16string expected;
    std::u16string (*make)();
};

const EditCase kEdits[] = {
    {"LowerThenReplaceProgramSuffix", u"c:\\drivers\\rt310vepsm.dll",
     [] {
         // MakeLower runs first so the lower-case needle meets lower-case text. "rt310vesm.exe"
         // then becomes "rt310vepsm.dll".
         CString p(u"C:\\Drivers\\RT310VEsm.exe");
         p.MakeLower();
         p.Replace(u"sm.exe", u"psm.dll");
         return p.str();
     }},
    {"EveryOccurrenceReplaced", u"a\r\nb\r\nc\r\n",
     [] {
         CString p(u"a;b;c;");
         // Replace answers how many occurrences it changed: three semicolons give 3.
         EXPECT_EQ(p.Replace(u";", u"\r\n"), 3);
         return p.str();
     }},
    {"ReplacementContainingTheNeedle", u"aab", [] {
         // The scan goes on after the inserted text, so an "a" inside the replacement is not
         // replaced again. The result is "aab", with no endless growth.
         CString p(u"ab");
         p.Replace(u"a", u"aa");
         return p.str();
     }},
    {"EmptyNeedleChangesNothing", u"abc", [] {
         // An empty needle is found nowhere: the count is 0 and the text is kept.
         CString p(u"abc");
         EXPECT_EQ(p.Replace(u"", u"x"), 0);
         return p.str();
     }},
    {"LeftAndEllipsis", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ...",
     [] { return (CString(u"ABCDEFGHIJKLMNOPQRSTUVWXYZa").Left(26) + u"...").str(); }},
    {"LeftBeyondTheEnd", u"abc", [] { return CString(u"abc").Left(26).str(); }},
    {"MidAndRight", u"310|VE", [] { return (CString(u"RT310VE").Mid(2, 3) + u"|" + CString(u"RT310VE").Right(2)).str(); }},
    {"RightBeyondTheStart", u"abc", [] { return CString(u"abc").Right(26).str(); }},
    {"RightOfTheWholeLength", u"abc", [] { return CString(u"abc").Right(3).str(); }},
    {"MidFromTheEnd", u"", [] { return CString(u"abc").Mid(3, 2).str(); }},
    {"MidFromPastTheEnd", u"", [] { return CString(u"abc").Mid(5, 2).str(); }},
    {"Upper", u"RT310VEPSM", [] { return CString(u"RT310VEpsm").MakeUpper().str(); }},
    {"BufferTakesTextUpToItsZero", u"abc", [] {
         // GetBuffer(10) hands out room for ten characters. ReleaseBuffer with no length takes the
         // text up to the first zero, so the length becomes 3.
         CString p;
         LPWSTR b = p.GetBuffer(10);
         b[0] = u'a', b[1] = u'b', b[2] = u'c', b[3] = 0;
         p.ReleaseBuffer();
         return p.str();
     }},
};

class StringEdit : public testing::TestWithParam<EditCase> {};

TEST_P(StringEdit, Edits) { EXPECT_EQ(GetParam().make(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Framework, StringEdit, testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// Positions count from zero: "psm" starts at 7 and "." is at 10. Starting the search at 8 passes
// the only match, and starting at 99, beyond the length, answers -1. CompareNoCase ignores case
// but not length, so the extra "2" makes the strings differ.
TEST(FrameworkString, FindAndCompare) {
    CString s(u"RT310VEpsm.dll");
    EXPECT_EQ(s.Find(u"psm"), 7);
    EXPECT_EQ(s.Find(u"psm", 8), -1);
    EXPECT_EQ(s.Find(u'.'), 10);
    EXPECT_EQ(s.Find(u"x", 99), -1);
    EXPECT_EQ(CString(u"hkt4300psm").CompareNoCase(u"HKT4300PSM"), 0);
    EXPECT_NE(CString(u"hkt4300psm2").CompareNoCase(u"HKT4300PSM"), 0);
}

}  // namespace
