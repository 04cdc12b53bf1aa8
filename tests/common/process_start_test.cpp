// Starting outside programs in the user's session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/process_start.h"
#include "temp_machine.h"

namespace {

TEST(CommandLine, QuotedProgramThenArgumentsWithinTheLimit) {
    // The 315 arguments plus the four characters of "p" in quotes and a space make a line of
    // exactly 319 characters. One more argument character makes 320, which is refused.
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
    // An argument containing a double quote is not quotable.
    EXPECT_FALSE(IsQuotableArgument(u"RT\"310"));
}

TEST(StartProcess, NothingStartsForRefusedOrMissingPrograms) {
    testing_support::TempMachine machine;
    // As the user, so that only the program decides.
    HANDLE user = platform::TokenForAccount(u"Guest", TokenImpersonation);
    ASSERT_NE(user, nullptr);
    // The thread keeps impersonating after the token handle is closed.
    ASSERT_TRUE(ImpersonateLoggedOnUser(user));
    CloseHandle(user);
    const std::u16string tooLong(400, u'a');
    const struct { const char16_t* program; const char16_t* arguments; } cases[] = {
        {u"C:\\Programs\\missing.exe", u"x"},
        {u"C:\\Programs\\bad\"name.exe", u"x"},
        {u"C:\\Programs\\missing.exe", tooLong.c_str()},
    };
    for (const auto& c : cases) {
        STARTUPINFOW startup{};
        PROCESS_INFORMATION info{};
        // The call reports TRUE even when nothing starts. The null process and thread handles are
        // what show that no program ran.
        EXPECT_TRUE(StartProcessInUserSession(c.program, c.arguments, &startup, &info));
        EXPECT_EQ(info.hProcess, nullptr);
        EXPECT_EQ(info.hThread, nullptr);
    }
    RevertToSelf();
}

// The program that StartProcessInUserSession is asked to start, installed in the machine.
class StartAsUser : public testing_support::MachineTest {
protected:
    void SetUp() override {
        // Host maps the machine's path to a real one, and the child program built beside the tests
        // is copied there. That program exits with code 7.
        auto target = machine.Host("C:\\Programs\\child.exe");
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(testing_support::BuildBinDir() / "common_test_child", target);
    }
    // Reverting here keeps a failed assertion from leaving the thread impersonating for later
    // tests.
    void TearDown() override { RevertToSelf(); }

    // Starts the program; the account it runs as ("" when nothing started).
    std::u16string Start() {
        STARTUPINFOW startup{};
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(StartProcessInUserSession(u"C:\\Programs\\child.exe", u"x", &startup, &info));
        // A null process handle means nothing started, and the thread handle must then be null
        // too.
        if (!info.hProcess) {
            EXPECT_EQ(info.hThread, nullptr);
            return u"";
        }
        std::u16string account;
        HANDLE token = nullptr;
        // The account is read from the child's token before waiting, while the process handle is
        // still open. It stays empty if the token or its account cannot be read.
        if (OpenProcessToken(info.hProcess, TOKEN_QUERY, &token)) {
            platform::Account who;
            if (platform::TokenAccount(token, who)) account = who.name;
            CloseHandle(token);
        }
        EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        // Exit code 7 shows that the copied child program is the one that ran.
        EXPECT_EQ(code, 7u);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return account;
    }
};

TEST_F(StartAsUser, RunsAsTheImpersonatedUser) {
    HANDLE user = platform::TokenForAccount(u"Guest", TokenImpersonation);
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(ImpersonateLoggedOnUser(user));
    CloseHandle(user);
    // The child runs under the impersonated Guest account, not the test process's own.
    EXPECT_EQ(Start(), u"Guest");
}

// Without a user's token the process's own identity (in a spooler its service account) must
// not stand in for the user's: nothing starts.
TEST_F(StartAsUser, ThreadWithoutATokenStartsNothing) {
    HANDLE token = nullptr;
    // This checks that the thread starts with no impersonation token, so the first Start has no
    // user to run as.
    ASSERT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(Start(), u"");
    // The same thread starts the program once it impersonates the user.
    HANDLE user = platform::TokenForAccount(u"Guest", TokenImpersonation);
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(ImpersonateLoggedOnUser(user));
    CloseHandle(user);
    EXPECT_EQ(Start(), u"Guest");
    // Once reverted the thread has no token again, so nothing starts.
    RevertToSelf();
    EXPECT_EQ(Start(), u"");
}

}  // namespace
