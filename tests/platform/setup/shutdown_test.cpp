// Privileges and the machine's restart requests: enabling SeShutdownPrivilege as a program
// does before it asks for a restart, and the request recorded instead of carried out.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {


class ShutdownTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        // The store must be open before ShutdownRequests can be read; the handle count is taken
        // after it opens.
        ASSERT_TRUE(platform::store::Open());
        handles = platform::OpenHandleCount();
    }
    void TearDown() override {
        // Disabling the privilege here means no test starts with it enabled. This happens before
        // the handle check because the helper opens and closes a token.
        SetShutdownPrivilege(false);
        EXPECT_EQ(platform::OpenHandleCount(), handles);
    }
    // Enables or disables SeShutdownPrivilege in the process token; answers the last error.
    static DWORD SetShutdownPrivilege(bool enable) {
        HANDLE token = nullptr;
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        EXPECT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
        privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
        // The sentinel tells apart a call that left the last error alone from one that set it.
        // AdjustTokenPrivileges reports ERROR_SUCCESS or ERROR_NOT_ALL_ASSIGNED only through the
        // last error.
        SetLastError(kSentinel);
        EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
        DWORD error = GetLastError();
        // The token is closed on every path, so the helper leaves no handle behind.
        CloseHandle(token);
        return error;
    }
    size_t handles = 0;
};

TEST_F(ShutdownTest, RestartNeedsTheShutdownPrivilegeAndIsRecorded) {
    const DWORD reason = SHTDN_REASON_MAJOR_SOFTWARE | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
    SetLastError(kSentinel);
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, reason));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    // A refused request leaves no record.
    EXPECT_TRUE(platform::store::ShutdownRequests().empty());

    // Full success writes ERROR_SUCCESS rather than leaving the sentinel, which is why the helper
    // returns the last error.
    EXPECT_EQ(SetShutdownPrivilege(true), static_cast<DWORD>(ERROR_SUCCESS));
    SetLastError(kSentinel);
    // With the privilege held, the call succeeds without touching the last error, and the request
    // is recorded rather than carried out.
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, reason));
    EXPECT_EQ(GetLastError(), kSentinel);
    auto requests = platform::store::ShutdownRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, static_cast<uint32_t>(EWX_REBOOT));
    EXPECT_EQ(requests[0].reason, reason);
    // The recorded account is the process account's name in UTF-8, and the request time must be
    // set.
    EXPECT_EQ(requests[0].account, platform::ToUtf8(platform::ProcessAccount().name));
    EXPECT_NE(requests[0].requested, 0);
}

TEST_F(ShutdownTest, RequestsAreCheckedByKind) {
    struct Case {
        const char* name;
        bool privilege;
        UINT flags;
        BOOL result;
        DWORD error;
    } cases[] = {
        {"logoff needs no privilege", false, EWX_LOGOFF, TRUE, kSentinel},
        {"shutdown without it", false, EWX_SHUTDOWN, FALSE, ERROR_PRIVILEGE_NOT_HELD},
        {"forced power-off with it", true, EWX_POWEROFF | EWX_FORCE, TRUE, kSentinel},
        {"unknown action", true, 0x40, FALSE, ERROR_INVALID_PARAMETER},
        {"restart and logoff at once", true, EWX_REBOOT | EWX_SHUTDOWN, FALSE, ERROR_INVALID_PARAMETER},
    };
    // The cases share the store, so recorded keeps a running count of successes. After the logoff
    // and the forced power-off succeed, the count is 2, and the failing cases leave it there.
    size_t recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own privilege state; the helper's return value is ignored here.
        SetShutdownPrivilege(c.privilege);
        SetLastError(kSentinel);
        EXPECT_EQ(ExitWindowsEx(c.flags, 0), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.result) ++recorded;
        EXPECT_EQ(platform::store::ShutdownRequests().size(), recorded);
    }
}

TEST_F(ShutdownTest, AdjustingPrivilegesTellsWhatWasNotHeldAndWhatChanged) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeTcbPrivilege", &wanted.Privileges[0].Luid));
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    SetLastError(kSentinel);
    // The process token does not hold SeTcbPrivilege, so the call succeeds yet sets
    // ERROR_NOT_ALL_ASSIGNED.
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));

    // The previous state of what changed, and a buffer too small for it.
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &wanted.Privileges[0].Luid));
    TOKEN_PRIVILEGES previous{};
    DWORD length = kSentinel;
    SetLastError(kSentinel);
    // A 4-byte buffer cannot hold a one-entry TOKEN_PRIVILEGES, so the call fails and writes the
    // size it needs, which is sizeof previous.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &wanted, 4, &previous, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, sizeof previous);
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0)) << "a refused adjustment changes nothing";
    // With room for the previous state, the adjustment goes through and reports the privilege as
    // it was before: one entry with no attributes, that is, disabled.
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &length));
    EXPECT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Attributes, 0u);

    DWORD needed = 0;
    // A sizing call first, then the read of the token's full privilege list.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &needed);
    std::vector<BYTE> held(needed);
    ASSERT_TRUE(GetTokenInformation(token, TokenPrivileges, held.data(), needed, &needed));
    auto* list = reinterpret_cast<TOKEN_PRIVILEGES*>(held.data());
    bool shutdownEnabled = false;
    // shutdownEnabled is taken from the SE_PRIVILEGE_ENABLED bit of the entry matched on the next
    // line; if nothing matches, it stays false.
    for (DWORD i = 0; i < list->PrivilegeCount; ++i)
        if (list->Privileges[i].Luid.LowPart == 19) shutdownEnabled = list->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED;
    EXPECT_TRUE(shutdownEnabled);
    // Another handle on the process token sees it enabled too.
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    // Closing this token handle does not undo the change; TearDown disables the privilege again.
    CloseHandle(token);

    // The preset low part lets the test show that a failed lookup leaves the output LUID
    // untouched.
    LUID luid{kSentinel, 7};
    SetLastError(kSentinel);
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
    EXPECT_EQ(luid.LowPart, kSentinel);
}

}  // namespace
