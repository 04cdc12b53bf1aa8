// The bounded formatters follow the Microsoft conventions for widths, flags, sizes and
// the meaning of %s/%S/%hs/%ls in wide and 8-bit functions.
#include <string>

#include <gtest/gtest.h>

#include "windows.h"

namespace {

// Formats with wvsprintfW into a 1100-character buffer, which is larger than the 1024-character
// limit, and checks that the returned count equals the length up to the first NUL.
std::u16string W(const WCHAR* format, ...) {
    WCHAR buffer[1100];
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(buffer, format, args);
    va_end(args);
    EXPECT_EQ(static_cast<size_t>(n), std::u16string(buffer).size());
    return buffer;
}

// Does the same for the 8-bit form, wvsprintfA, so each case also checks the returned length
// against strlen.
std::string A(const char* format, ...) {
    char buffer[1100];
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    EXPECT_EQ(static_cast<size_t>(n), std::string(buffer).size());
    return buffer;
}

}  // namespace

// Each case is formatted while the array is built, and the expected text sits next to it, so a
// failure prints both strings.
TEST(Format, IntegerFieldsInWideFunctions) {
    struct Case {
        std::u16string got;
        std::u16string want;
    };
    const LONG minus = -42;
    // Several cases trace a rule. %hd of 70000 keeps only the low 16 bits, so 70000 - 65536 =
    // 4464. %.0d of 0 prints nothing at all. %#x of 0 gets no 0x prefix. With %05d the minus sign
    // comes before the zero padding. %-05d ignores the zero flag and pads on the right. A width of
    // 4 on 0xABCDEF does not truncate the six digits.
    const Case cases[] = {
        {W(u"%d", 0), u"0"},
        {W(u"%d", -2147483647 - 1), u"-2147483648"},
        {W(u"%i|%u", -5, 4294967295u), u"-5|4294967295"},
        {W(u"%04X", 0xAB), u"00AB"},
        {W(u"%04x", 0xABCDEF), u"abcdef"},
        {W(u"%5d|%-5d|", 42, 42), u"   42|42   |"},
        {W(u"%05d", -42), u"-0042"},
        {W(u"%-05d|", 7), u"7    |"},
        {W(u"%ld %lu %lx", minus, static_cast<DWORD>(0xFFFFFFFFu), static_cast<LONG>(0x7F)), u"-42 4294967295 7f"},
        {W(u"%I64d", static_cast<LONGLONG>(-9000000000LL)), u"-9000000000"},
        {W(u"%lld|%I64X", static_cast<LONGLONG>(1) << 40, static_cast<ULONGLONG>(0xDEADBEEFCAFEull)), u"1099511627776|DEADBEEFCAFE"},
        {W(u"%hd", 70000), u"4464"},
        {W(u"%#x|%#X|%#x", 255, 255, 0), u"0xff|0XFF|0"},
        {W(u"%.3d|%.0d|", 5, 0), u"005||"},
        {W(u"%*d|%-*d|", 4, 1, 3, 2), u"   1|2  |"},
        {W(u"%%|%d%%", 50), u"%|50%"},
        {W(u"%+d|% d", 3, 3), u"+3| 3"},
    };
    // Every case is checked, even after one fails, because EXPECT does not stop the test.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, StringAndCharacterWidthsFollowTheFunctionsWidth) {
    struct Case {
        std::u16string got;
        std::u16string want;
    };
    // Precision cuts a string to that many characters. So [%5.1hs] of "qrs" keeps "q" and pads it
    // to width 5. A null wide pointer prints "(null)". The last three cases build object names,
    // file names and quoted names by concatenating mixed-width pieces.
    const Case cases[] = {
        // In wide functions %s is wide, %hs 8-bit, %ls wide, %S 8-bit.
        {W(u"%s|%hs|%ls|%S", u"wide", "narrow", u"long", "other"), u"wide|narrow|long|other"},
        {W(u"%c%hc%lc%C", u'a', 'b', u'c', 'd'), u"abcd"},
        // 8-bit arguments are read in the ANSI code page (1252): 0x80 is the euro sign.
        {W(u"%hs", "\x80\xE9"), u"\u20AC\u00E9"},
        {W(u"[%6s][%-6s]", u"ab", u"ab"), u"[    ab][ab    ]"},
        {W(u"[%.2s][%.0s][%5.1hs]", u"abcdef", u"x", "qrs"), u"[ab][][    q]"},
        {W(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
        {W(u"%ls%ls%ls", u"Global\\QELO_", u"RT310VE", u"USB001"), u"Global\\QELO_RT310VEUSB001"},
        {W(u"%s%hs%04X.tmp", u"C:\\T\\", "u4", 10), u"C:\\T\\u4000A.tmp"},
        {W(u"\"%ls\"", u"RT-310 Series"), u"\"RT-310 Series\""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The mapping is the reverse of the wide functions. Here %s and %hs take 8-bit strings, while %ls
// and %S take wide ones, which are converted to code page 1252.
TEST(Format, EightBitFunctionsReadSAsEightBitAndSAsWide) {
    struct Case {
        std::string got;
        std::string want;
    };
    const Case cases[] = {
        {A("%s|%hs|%ls|%S", "n1", "n2", u"w1", u"w2"), "n1|n2|w1|w2"},
        {A("%S", u"\u20AC\u4E00"), "\x80?"},  // what 1252 cannot hold becomes '?'
        {A("%c%C", 'x', u'y'), "xy"},
        {A("%-4s|%04d", "a", 12), "a   |0012"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, WsprintfStopsAtTheDocumentedLimit) {
    // The 2000 characters are well past the limit. The buffer is prefilled with '#' so that any
    // write beyond the terminator would show.
    std::u16string longText(2000, u'x');
    WCHAR buffer[1024 + 16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // wsprintfW writes at most 1023 characters plus a NUL and returns 1023, not the full length of
    // 2000.
    EXPECT_EQ(wsprintfW(buffer, u"%s", longText.c_str()), 1023);
    EXPECT_EQ(buffer[1023], 0);
    EXPECT_EQ(buffer[1024], u'#');  // nothing written past the limit
}

TEST(Format, WsprintfHasNoFloatingPointButTheCrtFormsDo) {
    WCHAR buffer[64];
    // wsprintfW has no %f, so the test expects the letter f to be copied as it stands after "1".
    wsprintfW(buffer, u"%d%f", 1);
    EXPECT_EQ(std::u16string(buffer), u"1f");
    // _snwprintf does support floating point: 3.14159 rounds to 3.14, and 2.0 is printed as "2.0"
    // padded to a width of 5.
    _snwprintf(buffer, 64, u"%.2f|%5.1f", 3.14159, 2.0);
    EXPECT_EQ(std::u16string(buffer), u"3.14|  2.0");
}

TEST(Format, BoundedFormsNeverWritePastTheirCount) {
    struct Case {
        size_t count;
        int result;
        std::u16string content;  // what the buffer holds (up to the count or the NUL)
        bool terminated;
    };
    // "hello" is 5 characters.
    const Case cases[] = {
        {10, 5, u"hello", true},
        {6, 5, u"hello", true},
        {5, 5, u"hello", false},  // exactly full: no NUL
        {3, -1, u"hel", false},   // too long: -1, cut, no NUL
        {0, -1, u"", false},
    };
    for (const auto& c : cases) {
        WCHAR buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // The count is in characters. When the text and its NUL fit, the length comes back. When
        // only the text fits, the buffer ends without a NUL. When even the text does not fit, the
        // result is -1.
        EXPECT_EQ(_snwprintf(buffer, c.count, u"%s", u"hello"), c.result) << c.count;
        EXPECT_EQ(std::u16string(buffer, c.content.size()), c.content) << c.count;
        EXPECT_EQ(buffer[c.content.size()], c.terminated ? u'\0' : u'#') << c.count;
        // For counts above 5 the slot at index count must still hold '#', which proves nothing was
        // written past the text and its NUL.
        EXPECT_EQ(buffer[c.count], c.count > 5 ? u'#' : buffer[c.count]) << c.count;
    }
    char narrow[4] = {'#', '#', '#', '#'};
    // A count of 3 lets only "123" of "12345" be written, and the fourth byte keeps its '#'.
    EXPECT_EQ(_snprintf(narrow, 3, "%d", 12345), -1);
    EXPECT_EQ(std::string(narrow, 4), "123#");
}

TEST(Format, SecureFormsAlwaysTerminate) {
    WCHAR buffer[6];
    // Six slots hold five characters plus the NUL. One more character makes the call fail with -1
    // and leaves an empty string.
    EXPECT_EQ(swprintf_s(buffer, 6, u"%s", u"12345"), 5);
    EXPECT_EQ(std::u16string(buffer), u"12345");
    EXPECT_EQ(swprintf_s(buffer, 6, u"%s", u"123456"), -1);
    EXPECT_EQ(buffer[0], 0);  // no partial text
    // With _TRUNCATE, the text is cut to 5 characters plus a NUL and -1 reports the cut. A count
    // of 2 copies only "12" and returns 2.
    EXPECT_EQ(_snwprintf_s(buffer, 6, _TRUNCATE, u"%s", u"123456789"), -1);
    EXPECT_EQ(std::u16string(buffer), u"12345");
    EXPECT_EQ(_snwprintf_s(buffer, 6, 2, u"%s", u"123"), 2);
    EXPECT_EQ(std::u16string(buffer), u"12");
}
