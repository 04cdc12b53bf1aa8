// Starting outside programs in the user's session.
#include <gtest/gtest.h>

#include <string>

#include "common/process_start.h"
#include "temp_machine.h"

namespace {

TEST(CommandLine, QuotedProgramThenArgumentsWithinTheLimit) {
    const std::u16string fits(319 - 4, u'a');  // 4 characters of "\"p\" ", then the arguments
    const struct {
        const char16_t* program;
        std::u16string arguments;
        bool formed;
        std::u16string expected;
    } cases[] = {
        {u"C:\\Drivers\\RT310VEPREV.EXE", u"/p \"RT-310 Series\" 3", true,
         u"\"C:\\Drivers\\RT310VEPREV.EXE\" /p \"RT-310 Series\" 3"},
        {u"C:\\A B\\x.exe", u"", true, u"\"C:\\A B\\x.exe\" "},
        {u"p", fits, true, u"\"p\" " + fits},
        {u"p", fits + u"b", false, u""},
        {u"C:\\evil\" & calc \".exe", u"x", false, u""},
    };
    for (const auto& c : cases) {
        WCHAR out[PROCESS_COMMAND_LINE_CHARS];
        EXPECT_EQ(FormCommandLine(c.program, c.arguments.c_str(), out, PROCESS_COMMAND_LINE_CHARS), c.formed ? TRUE : FALSE)
            << c.expected.size();
        if (c.formed) {
            EXPECT_EQ(std::u16string(out), c.expected);
        }
    }
    EXPECT_TRUE(IsQuotableArgument(u"RT-310 Series"));
    EXPECT_FALSE(IsQuotableArgument(u"RT\"310"));
}

TEST(StartProcess, NothingStartsForRefusedOrMissingPrograms) {
    testing_support::TempMachine machine;
    const std::u16string tooLong(400, u'a');
    const struct { const char16_t* program; const char16_t* arguments; } cases[] = {
        {u"C:\\Programs\\missing.exe", u"x"},
        {u"C:\\Programs\\bad\"name.exe", u"x"},
        {u"C:\\Programs\\missing.exe", tooLong.c_str()},
    };
    for (const auto& c : cases) {
        STARTUPINFOW startup{};
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(StartProcessInUserSession(c.program, c.arguments, &startup, &info));
        EXPECT_EQ(info.hProcess, nullptr);
        EXPECT_EQ(info.hThread, nullptr);
    }
}

}  // namespace
