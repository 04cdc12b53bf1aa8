// The machine's accounts: adding them, the local account list of NetUserEnum, logons with
// their volatile environment under HKEY_USERS, and the logged-on user's check as a program
// makes it from the registry and the account list.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store.h"
#include "platform/text.h"
#include "platform/testhooks.h"
#include "temp_machine.h"
#include "volatile_profiles.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {


// Every test in this fixture first opens the platform store; an ASSERT failing in SetUp stops the
// test before its body runs, so no test works against a store that did not open.
class AccountsTest : public testing_support::MachineTest {
protected:
    void SetUp() override { ASSERT_TRUE(platform::store::Open()); }
};

// Each added account gets its own SID, and bob, added after alice, gets the next one in line. The
// cases then check which names are refused and the error each refusal leaves.
TEST_F(AccountsTest, AddedAccountsGetTheirOwnSidsAndNamesAreChecked) {
    platform::Account alice, bob;
    ASSERT_TRUE(platform::AddAccount(u"alice", false, &alice));
    ASSERT_TRUE(platform::AddAccount(u"bob", true, &bob));
    EXPECT_EQ(alice.sid, "S-1-5-21-3623811015-3361044348-30300820-1002");
    EXPECT_EQ(bob.sid, "S-1-5-21-3623811015-3361044348-30300820-1003");
    EXPECT_FALSE(alice.administrator);
    EXPECT_TRUE(bob.administrator);
    // Each case pairs a refused account name with the last error AddAccount must leave behind.
    struct Case {
        const char* name;
        const char16_t* account;
        DWORD error;
    } cases[] = {
        {"same name in other case", u"ALICE", ERROR_USER_EXISTS},
        {"built-in account", u"administrator", ERROR_USER_EXISTS},
        {"empty", u"", ERROR_INVALID_ACCOUNT_NAME},
        {"backslash", u"a\\b", ERROR_INVALID_ACCOUNT_NAME},
        {"ends in a dot", u"carol.", ERROR_INVALID_ACCOUNT_NAME},
        {"longer than twenty", u"abcdefghijklmnopqrstu", ERROR_INVALID_ACCOUNT_NAME},
    };
    // Every case sets the last error to kSentinel first, so the check after the call shows that
    // the refusal really set the error and did not just leave an old value in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        // The two-argument form is called without an Account to fill, so the out parameter is
        // optional.
        EXPECT_FALSE(platform::AddAccount(c.account, false));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// Two accounts are added beside the built-in ones, and level-1 enumeration must list all four with
// their privilege levels.
TEST_F(AccountsTest, NetUserEnumListsTheLocalUsersWithTheirPrivilegeLevel) {
    ASSERT_TRUE(platform::AddAccount(u"alice", false));
    ASSERT_TRUE(platform::AddAccount(u"boss", true));
    // The count is taken before the call. The check at the end then shows that NetApiBufferFree
    // releases the whole block NetUserEnum handed out.
    const size_t live = platform::testing::LiveAllocations();
    // The buffer is preset to a non-null value, so a successful call has to overwrite it. read and
    // total start at the sentinel and must be set by the call.
    LPBYTE buffer = reinterpret_cast<LPBYTE>(0x1);
    // A resume handle of 0 starts from the first account. It must come back as 0 once everything
    // fits in one answer.
    DWORD read = kSentinel, total = kSentinel, resume = 0;
    SetLastError(kSentinel);
    ASSERT_EQ(NetUserEnum(nullptr, 1, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume),
              static_cast<DWORD>(NERR_Success));
    // A successful enumeration leaves the last error untouched.
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(read, total);
    EXPECT_EQ(resume, 0u);
    struct Expected {
        const char16_t* name;
        DWORD priv;
    } expected[] = {{u"Administrator", USER_PRIV_ADMIN}, {u"Guest", USER_PRIV_GUEST}, {u"alice", USER_PRIV_USER},
                    {u"boss", USER_PRIV_ADMIN}};
    // Matching goes by name, so the test does not depend on the order NetUserEnum returns. Level 1
    // never returns a password; usri1_password stays null.
    auto* users = reinterpret_cast<USER_INFO_1*>(buffer);
    for (const auto& e : expected) {
        SCOPED_TRACE(platform::ToUtf8(e.name));
        bool found = false;
        for (DWORD i = 0; i < read; ++i) {
            if (std::u16string(users[i].usri1_name) != e.name) continue;
            found = true;
            EXPECT_EQ(users[i].usri1_priv, e.priv);
            EXPECT_EQ(users[i].usri1_password, nullptr);
        }
        EXPECT_TRUE(found);
    }
    // SYSTEM is not counted as a local user account and must not appear.
    for (DWORD i = 0; i < read; ++i) EXPECT_NE(std::u16string(users[i].usri1_name), u"SYSTEM");
    EXPECT_EQ(NetApiBufferFree(buffer), static_cast<DWORD>(NERR_Success));
    EXPECT_EQ(platform::testing::LiveAllocations(), live);
}

// With a preferred length of 1, each call hands out exactly one account. The status is
// ERROR_MORE_DATA while accounts remain and NERR_Success on the last one.
TEST_F(AccountsTest, NetUserEnumHandsOutPartsWhenAskedForLittle) {
    ASSERT_TRUE(platform::AddAccount(u"alice", false));
    std::vector<std::u16string> names;
    DWORD resume = 0, total = 0;
    // The limit of ten rounds stops the loop even if the status never turns to NERR_Success.
    for (int round = 0; round < 10; ++round) {
        LPBYTE buffer = nullptr;
        DWORD read = 0;
        // Level 0 with filter 0 asks only for names, of every kind of account.
        NET_API_STATUS status = NetUserEnum(nullptr, 0, 0, &buffer, 1, &read, &total, &resume);
        ASSERT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA);
        EXPECT_EQ(read, 1u);
        names.push_back(reinterpret_cast<USER_INFO_0*>(buffer)->usri0_name);
        NetApiBufferFree(buffer);
        if (status == NERR_Success) break;
        // After each partial answer, the resume handle equals the number of accounts handed out so
        // far. For example, it is 1 after the first round and 2 after the second.
        EXPECT_EQ(resume, names.size());
    }
    // By the last round, every account has come out exactly once. total counts them all, and the
    // resume handle is back at 0.
    EXPECT_EQ(names.size(), total);
    EXPECT_EQ(resume, 0u);
}

// A named server other than the local machine, and an unsupported level, are both refused with
// their own status.
TEST_F(AccountsTest, NetUserEnumRefusesOtherServersAndLevels) {
    struct Case {
        const char* name;
        const char16_t* server;
        DWORD level;
        NET_API_STATUS status;
    } cases[] = {
        {"other server", u"\\\\ELSEWHERE", 0, NERR_InvalidComputer},
        {"level 2", nullptr, 2, ERROR_INVALID_LEVEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer starts non-null, so the check that it is null after a refusal proves the call
        // cleared it. A null resume handle is accepted.
        LPBYTE buffer = reinterpret_cast<LPBYTE>(0x1);
        DWORD read = kSentinel, total = kSentinel;
        EXPECT_EQ(NetUserEnum(c.server, c.level, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr), c.status);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(read, 0u);
    }
}


// Reads a string value from an open key, or returns "(none)" when the value cannot be read. The
// zeroed buffer keeps the returned text terminated.
std::string ReadString(HKEY key, const char* value) {
    char data[256] = {};
    DWORD size = sizeof data, type = 0;
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) return "(none)";
    return data;
}

TEST_F(AccountsTest, LogonWritesTheVolatileEnvironmentAndLogoffTakesItAway) {
    platform::Account alice;
    // Logging on by "ALICE" finds the account alice, because names are matched regardless of case.
    // The profile then appears under her SID.
    ASSERT_TRUE(platform::AddAccount(u"alice", false, &alice));
    EXPECT_TRUE(ProfilesWithVolatileEnvironment().empty());
    ASSERT_TRUE(platform::LogOnAccount(u"ALICE"));
    EXPECT_EQ(ProfilesWithVolatileEnvironment(), std::vector<std::string>{alice.sid});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, (alice.sid + "\\Volatile Environment").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    char computer[32];
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    // For a local logon, LOGONSERVER is two backslashes followed by this machine's name. USERNAME
    // keeps the stored case "alice", not the case used to log on. There is no USERDNSDOMAIN, since
    // no domain is involved.
    EXPECT_EQ(ReadString(key, "LOGONSERVER"), std::string("\\\\") + computer);
    EXPECT_EQ(ReadString(key, "USERNAME"), "alice");
    EXPECT_EQ(ReadString(key, "USERDNSDOMAIN"), "(none)");
    RegCloseKey(key);
    // LoggedOnAccounts names a local account without any domain prefix.
    EXPECT_EQ(platform::LoggedOnAccounts(), std::vector<std::u16string>{u"alice"});
    // The profile keeps taking ordinary keys: only its volatile environment is volatile.
    HKEY software = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_USERS, (alice.sid + "\\Software\\Kept").c_str(), &software), ERROR_SUCCESS);
    RegCloseKey(software);

    // Logging off removes the volatile environment, and the account leaves the logged-on list.
    ASSERT_TRUE(platform::LogOffAccount(u"alice"));
    EXPECT_TRUE(ProfilesWithVolatileEnvironment().empty());
    EXPECT_TRUE(platform::LoggedOnAccounts().empty());
    SetLastError(kSentinel);
    // Logging on an account that was never added fails with ERROR_NO_SUCH_USER.
    EXPECT_FALSE(platform::LogOnAccount(u"nobody"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_USER));
}

// The check of the logged-on user as the package's uninstaller makes it: the first profile
// with a volatile environment names the user by its SID; a local logon decides by the
// account's privilege level in the local account list.
bool LoggedOnUserIsAdministrator() {
    // Only the first profile in the order ProfilesWithVolatileEnvironment returns decides. With no
    // profile at all, the answer is false.
    auto profiles = ProfilesWithVolatileEnvironment();
    if (profiles.empty()) return false;
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    // The whole account list is fetched in one call. Any status other than NERR_Success makes the
    // answer false.
    if (NetUserEnum(nullptr, 1, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr) != NERR_Success) return false;
    bool admin = false;
    auto* users = reinterpret_cast<USER_INFO_1*>(buffer);
    // ConvertSidToStringSidA is looked up at run time. If it is not found, convert is null and the
    // loop does not run, so the answer stays false.
    HMODULE advapi = LoadLibraryA("C:\\Windows\\System32\\advapi32.dll");
    auto convert = reinterpret_cast<BOOL(WINAPI*)(PSID, LPSTR*)>(GetProcAddress(advapi, "ConvertSidToStringSidA"));
    // Each local name is resolved to its SID and turned into text. The result comes from the
    // account whose SID text equals the first profile. Names that do not resolve are skipped.
    for (DWORD i = 0; convert && i < read; ++i) {
        std::string name = platform::ToUtf8(users[i].usri1_name);
        BYTE sid[SECURITY_MAX_SID_SIZE];
        char domain[64];
        DWORD sidSize = sizeof sid, domainSize = sizeof domain;
        SID_NAME_USE use;
        if (!LookupAccountNameA(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use)) continue;
        LPSTR text = nullptr;
        if (!convert(sid, &text)) continue;
        // If no account's SID matches the profile, admin stays false. The string from the
        // conversion is released with LocalFree in every iteration where it succeeded.
        if (profiles.front() == text) admin = users[i].usri1_priv == USER_PRIV_ADMIN;
        LocalFree(text);
    }
    FreeLibrary(advapi);
    NetApiBufferFree(buffer);
    return admin;
}

// Each case logs on a set of accounts and checks whether the helper above judges the user to be an
// administrator.
TEST_F(AccountsTest, LoggedOnUserCheckSeesAdministratorsAndUsers) {
    ASSERT_TRUE(platform::AddAccount(u"alice", false));
    ASSERT_TRUE(platform::AddAccount(u"boss", true));
    struct Case {
        const char* name;
        std::vector<const char16_t*> logons;
        bool admin;
    } cases[] = {
        {"nobody logged on", {}, false},
        {"local administrator", {u"boss"}, true},
        {"local standard user", {u"alice"}, false},
        {"built-in administrator", {u"Administrator"}, true},
        // Profiles are listed in name order: "...-1002" (alice) before "...-1003" (boss),
        // both before "...-500" (Administrator); the first one decides.
        {"user first of two", {u"boss", u"alice"}, false},
        {"administrator first of two", {u"Administrator", u"boss"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Everyone still logged on from the previous case is logged off first, so each case starts
        // with no sessions. The return value is not checked here.
        for (const auto& name : platform::LoggedOnAccounts()) platform::LogOffAccount(name);
        for (const auto* name : c.logons) ASSERT_TRUE(platform::LogOnAccount(name));
        EXPECT_EQ(LoggedOnUserIsAdministrator(), c.admin);
    }
}

// Dropping these three tables and setting user_version to 2 makes the store look like an earlier
// schema. The accounts table, holding alice, is left in place.
TEST_F(AccountsTest, AnEarlierStoreGainsTheNewTablesWhenOpened) {
    ASSERT_TRUE(platform::AddAccount(u"alice", false));
    platform::store::Write([](platform::store::Session& s) {
        s.Execute("DROP TABLE logons");
        s.Execute("DROP TABLE shutdown_requests");
        s.Execute("DROP TABLE device_setup");
        s.Execute("PRAGMA user_version = 2");
    });
    platform::store::Close();
    // After Close, the store is expected to report the current schema. The dropped logons table
    // must be back, because LogOnAccount and LoggedOnAccounts below depend on it, and alice must
    // have survived the upgrade.
    EXPECT_EQ(platform::store::SchemaVersion(), platform::store::kSchemaVersion);
    platform::Account alice;
    EXPECT_TRUE(platform::FindAccount(u"alice", alice));
    EXPECT_TRUE(platform::LogOnAccount(u"alice"));
    EXPECT_EQ(platform::LoggedOnAccounts(), std::vector<std::u16string>{u"alice"});
}

}  // namespace
