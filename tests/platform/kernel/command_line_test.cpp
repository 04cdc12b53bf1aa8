// Splitting and quoting command lines with the Windows rules.
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

// Splits a line with CommandLineToArgvW and copies the pieces into a vector. A null result gives
// an empty vector. The returned array must hold a null entry after the last argument, and it is
// released with LocalFree once the strings are copied.
std::vector<std::u16string> Split(const char16_t* line) {
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(line, &count);
    std::vector<std::u16string> args;
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
    EXPECT_EQ(argv[count], nullptr);
    LocalFree(argv);
    return args;
}

// Puts brackets around each argument so that empty arguments and blanks show in a failure message;
// {u"prog", u""} becomes "[prog][]".
std::string Show(const std::vector<std::u16string>& args) {
    std::string out;
    for (auto& a : args) out += "[" + platform::ToUtf8(a) + "]";
    return out;
}

TEST(KernelCommandLine, SplitsWithTheWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"prog  \t a\tb  ", {u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\RT310VEsm.exe\" \"RT-310 Series\"", {u"C:\\Program Files\\RT310VEsm.exe", u"RT-310 Series"}},
        {u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
        {u"prog \"a\\\"b\"", {u"prog", u"a\"b"}},          // \" inside quotes: a quote
        {u"prog a\\\\\\\\\"b c\"", {u"prog", u"a\\\\b c"}},  // 2n backslashes + quote: n, quote opens
        {u"prog a\\\\\\\"b", {u"prog", u"a\\\"b"}},          // 2n+1 backslashes + quote: n and a quote
        {u"prog a\\b\\c\\", {u"prog", u"a\\b\\c\\"}},        // other backslashes stay
        {u"prog \"a\"\"b\"", {u"prog", u"a\"b"}},             // "" inside quotes: a quote
        {u"prog \"\"", {u"prog", u""}},                       // an empty argument
        {u"prog \"unclosed arg", {u"prog", u"unclosed arg"}},
        // The program name: no escapes; unquoted it runs to the first blank.
        {u"\"C:\\dir\\\" x", {u"C:\\dir\\", u"x"}},
        {u"C:\\a\"b c", {u"C:\\a\"b", u"c"}},
        {u" prog a", {u"", u"prog", u"a"}},                   // a leading blank: empty name
    };
    for (auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.line));
        // Comparing the bracketed strings shows the whole split in one message, instead of failing
        // first on a size difference.
        EXPECT_EQ(Show(Split(c.line)), Show(c.args));
    }
}

// An empty line gives exactly one argument, the program's path, so a machine must exist. A null
// count pointer is refused with ERROR_INVALID_PARAMETER.
TEST(KernelCommandLine, EmptyLineGivesTheProgramPath) {
    testing_support::TempMachine machine;  // the program's path is a path in a machine
    auto args = Split(u"");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], platform::ProgramPath());
    int count = 0;
    SetLastError(0);
    EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    (void)count;
}

// Round trip: each argument goes through QuoteArgument and is appended after "prog", and the split
// must return it unchanged. Trailing backslashes, a lone quote and a backslash before a quote are
// the cases where the escaping matters.
TEST(KernelCommandLine, QuotedArgumentsComeBackUnchanged) {
    const char16_t* args[] = {
        u"plain", u"two words", u"", u"quote\"inside", u"trailing\\", u"trailing space\\",
        u"C:\\Program Files\\x\\", u"\\\\server\\\"share\"", u"tab\there", u"\"", u"\\\"",
    };
    std::u16string line = u"prog";
    for (auto* a : args) line += u" " + platform::QuoteArgument(a);
    auto split = Split(line.c_str());
    ASSERT_EQ(split.size(), std::size(args) + 1);
    // Index i + 1 skips the program name at position 0.
    for (size_t i = 0; i < std::size(args); ++i) EXPECT_EQ(platform::ToUtf8(split[i + 1]), platform::ToUtf8(args[i]));
}

// CommandLineTail drops the program name and the blanks that follow it. The second case keeps the
// quoted "RT-310" with its quotes, and a bare name gives an empty tail.
TEST(KernelCommandLine, TailAfterTheProgramName) {
    struct Case {
        const char16_t* line;
        const char16_t* tail;
    } cases[] = {
        {u"prog a b", u"a b"},
        {u"\"C:\\x y\\p.exe\"   \"RT-310\"", u"\"RT-310\""},
        {u"prog", u""},
    };
    for (auto& c : cases) EXPECT_EQ(platform::CommandLineTail(c.line), std::u16string_view(c.tail));
}

}  // namespace
