// Tokens, the per-thread impersonation state and the spooler's revert/impersonate pair.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "windows.h"

namespace {

// Returns the account the calling thread currently runs as, or "?" when GetUserNameW fails. 64
// characters are enough for the names these tests use.
std::u16string UserName() {
    WCHAR name[64];
    DWORD size = 64;
    if (!GetUserNameW(name, &size)) return u"?";
    return name;
}

// True only when the thread holds an impersonation token. The handle is closed at once, because
// only whether it could be opened matters.
bool ThreadImpersonates() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    CloseHandle(token);
    return true;
}

// Each test starts and ends with PRINTHOST_USER unset. TearDown also reverts impersonation, so a
// test that fails part-way does not leave its token on the thread for the next test.
class KernelIdentity : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("PRINTHOST_USER"); }
    void TearDown() override {
        RevertToSelf();
        ::unsetenv("PRINTHOST_USER");
    }
};

TEST_F(KernelIdentity, ThreadWithoutImpersonationHasNoToken) {
    // The handle starts out non-null so the test can see that the failing call writes null into
    // it.
    HANDLE token = reinterpret_cast<HANDLE>(1);
    SetLastError(0);
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_ALL_ACCESS, TRUE, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_EQ(token, nullptr);
    // The process token is the default administrator.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
    platform::Account account;
    TOKEN_TYPE type{};
    EXPECT_TRUE(platform::TokenAccount(token, account, &type));
    EXPECT_EQ(account.name, u"Administrator");
    EXPECT_TRUE(account.administrator);
    EXPECT_EQ(type, TokenPrimary);
    CloseHandle(token);
}

TEST_F(KernelIdentity, ImpersonationIsPerThreadAndRevertible) {
    // The lowercase "guest" finds the account, and GetUserNameW later reports it as "Guest".
    HANDLE guest = platform::TokenForAccount(u"guest", TokenImpersonation);
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(UserName(), u"Administrator");
    ASSERT_TRUE(SetThreadToken(nullptr, guest));
    EXPECT_EQ(UserName(), u"Guest");
    EXPECT_TRUE(ThreadImpersonates());
    std::u16string other;
    // A fresh thread starts without the token, so it still reports the process account while this
    // thread impersonates.
    std::thread([&] { other = UserName(); }).join();
    EXPECT_EQ(other, u"Administrator");  // other threads are not affected
    EXPECT_TRUE(RevertToSelf());
    EXPECT_EQ(UserName(), u"Administrator");
    EXPECT_FALSE(ThreadImpersonates());
    CloseHandle(guest);
}

TEST_F(KernelIdentity, TokenTypesAndDuplication) {
    HANDLE primary = platform::TokenForAccount(u"Guest", TokenPrimary);
    HANDLE impersonation = nullptr, duplicate = nullptr;
    SetLastError(0);
    EXPECT_FALSE(SetThreadToken(nullptr, primary));  // a primary token cannot be set on a thread
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_TOKEN_TYPE));
    // Duplicating the primary token into an impersonation token at SecurityImpersonation level
    // gives one that SetThreadToken accepts.
    ASSERT_TRUE(DuplicateTokenEx(primary, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation,
                                 &impersonation));
    EXPECT_TRUE(SetThreadToken(nullptr, impersonation));
    EXPECT_EQ(UserName(), u"Guest");
    // Duplicating the thread's token into a primary one, as a program start does.
    HANDLE threadToken = nullptr;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_ALL_ACCESS, TRUE, &threadToken));
    ASSERT_TRUE(DuplicateTokenEx(threadToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &duplicate));
    platform::Account account;
    TOKEN_TYPE type{};
    EXPECT_TRUE(platform::TokenAccount(duplicate, account, &type));
    EXPECT_EQ(account.name, u"Guest");
    EXPECT_EQ(type, TokenPrimary);
    // An impersonation token cannot be raised to a higher level.
    HANDLE identify = nullptr, raised = nullptr;
    ASSERT_TRUE(DuplicateTokenEx(primary, 0, nullptr, SecurityIdentification, TokenImpersonation, &identify));
    EXPECT_FALSE(DuplicateTokenEx(identify, 0, nullptr, SecurityDelegation, TokenImpersonation, &raised));
    EXPECT_EQ(raised, nullptr);
    // Handles that are no tokens.
    SetLastError(0);
    EXPECT_FALSE(DuplicateTokenEx(nullptr, 0, nullptr, SecurityImpersonation, TokenPrimary, &raised));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    for (HANDLE h : {primary, impersonation, duplicate, threadToken, identify}) CloseHandle(h);
}

// The handle count taken first must match at the end. ImpersonateLoggedOnUser keeps its own hold
// on the token, so the test's handle can be closed right away while the thread still runs as
// Guest.
TEST_F(KernelIdentity, PrinterSelfRoundTrip) {
    size_t handles = platform::OpenHandleCount();
    HANDLE guest = platform::TokenForAccount(u"Guest", TokenImpersonation);
    ASSERT_TRUE(ImpersonateLoggedOnUser(guest));
    CloseHandle(guest);

    // RevertToPrinterSelf ends the impersonation and returns a handle that carries the client's
    // identity. ImpersonatePrinterClient uses that handle to restore Guest.
    HANDLE client = RevertToPrinterSelf();
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(ThreadImpersonates());
    EXPECT_EQ(UserName(), u"Administrator");  // the spooler's own account
    EXPECT_TRUE(ImpersonatePrinterClient(client));
    EXPECT_EQ(UserName(), u"Guest");
    EXPECT_FALSE(CloseHandle(client));  // ImpersonatePrinterClient closed it
    RevertToSelf();
    EXPECT_EQ(platform::OpenHandleCount(), handles);

    // Not impersonating: nothing to give back.
    EXPECT_EQ(RevertToPrinterSelf(), nullptr);
    EXPECT_FALSE(ImpersonatePrinterClient(nullptr));
}

// PRINTHOST_USER selects the process account, and an empty value gives Administrator. For every
// case, membership in kSidAdministrators must agree with the administrator flag.
TEST_F(KernelIdentity, AccountsAndTheEnvironmentUser) {
    struct Case {
        const char* user;
        const char16_t* name;
        bool administrator;
    } cases[] = {
        {"", u"Administrator", true},
        {"system", u"SYSTEM", true},
        {"Guest", u"Guest", false},
        {"alice", u"alice", false},  // unknown names are standard users
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.user);
        ::setenv("PRINTHOST_USER", c.user, 1);
        auto account = platform::ProcessAccount();
        EXPECT_EQ(account.name, c.name);
        EXPECT_EQ(account.administrator, c.administrator);
        bool inAdministrators = false;
        for (auto& g : account.groups) inAdministrators = inAdministrators || g == platform::kSidAdministrators;
        EXPECT_EQ(inAdministrators, c.administrator);
    }
    SetLastError(0);
    // A name that no account has gives null, with ERROR_NO_SUCH_USER.
    EXPECT_EQ(platform::TokenForAccount(u"nobody-here", TokenPrimary), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_USER));
}

// While a custom source is set, only its accounts are found, and the lookup ignores case ("BOB"
// finds "bob"). Passing nullptr restores the built-in list, where Guest exists again.
TEST_F(KernelIdentity, AccountSourceReplacesTheBuiltInList) {
    struct Source : platform::AccountSource {
        std::vector<platform::Account> Accounts() override {
            platform::Account bob;
            bob.name = u"bob";
            bob.sid = "S-1-5-21-1-2-3-1005";
            bob.administrator = true;
            return {bob};
        }
    };
    platform::SetAccountSource(std::make_shared<Source>());
    platform::Account found;
    EXPECT_TRUE(platform::FindAccount(u"BOB", found));
    EXPECT_TRUE(found.administrator);
    EXPECT_FALSE(platform::FindAccount(u"Guest", found));
    platform::SetAccountSource(nullptr);
    EXPECT_TRUE(platform::FindAccount(u"Guest", found));
}

// A size of 3 is too small. The call fails and sets size to the count needed including the closing
// zero: 13 letters plus 1 is 14. The ANSI call with 14 then succeeds and reports 14 again.
TEST_F(KernelIdentity, UserNameSizeRules) {
    DWORD size = 3;
    WCHAR small[3];
    SetLastError(0);
    EXPECT_FALSE(GetUserNameW(small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 14u);  // "Administrator" and its closing zero
    char name[14];
    EXPECT_TRUE(GetUserNameA(name, &size));
    EXPECT_STREQ(name, "Administrator");
    EXPECT_EQ(size, 14u);
    // The length without the zero is a character short.
    WCHAR wide[16];
    std::fill(std::begin(wide), std::end(wide), u'#');
    // A size of 13 fits the letters but not the zero. The call fails, reports 14 and leaves the
    // buffer untouched, with its first character still '#'. The last error is preset to another
    // value to show that the call sets it.
    size = 13;
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(GetUserNameW(wide, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(wide[0], u'#');
}

}  // namespace
