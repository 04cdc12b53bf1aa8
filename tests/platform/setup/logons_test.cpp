// Logons as a program that looks at the logged-on users finds them: a domain logon with its
// volatile environment beside the machine's own accounts, two sessions at once in the order
// of their profiles, and the kinds of account NetUserEnum's filter tells apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/store.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "volatile_profiles.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {

// kAliceSid is the domain SID that Alice() logs on with. As text it sorts before the local
// accounts' SIDs, which TwoSessionsAtOnceListedInTheOrderOfTheirProfiles relies on.
constexpr const char* kAliceSid = "S-1-5-21-1111-2222-3333-1105";

// The fields are, in order: domain, DNS domain, logon server, account name and SID.
// DomainLogonsThatAreNoneAreRefused blanks each one in turn.
platform::DomainLogon Alice() { return {u"CORP", u"corp.example.com", u"DC01", u"alice", kAliceSid}; }

class LogonTest : public testing_support::MachineTest {
protected:
    void SetUp() override { ASSERT_TRUE(platform::store::Open()); }
    // Clears any account source a test set, so KindsSource does not stay in place after its test.
    void TearDown() override { platform::SetAccountSource(nullptr); }
};


// Reads one value from the profile's volatile environment. It returns "(no key)" when the profile
// has no such key and "(none)" when the value is missing. The size leaves one zeroed byte free, so
// the text stays terminated.
std::string Value(const std::string& sid, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_USERS, (sid + "\\Volatile Environment").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    char data[256] = {};
    DWORD size = sizeof data - 1;
    const LONG read = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? data : "(none)";
}

TEST_F(LogonTest, ADomainLogonHasTheDomainsVolatileEnvironment) {
    ASSERT_TRUE(platform::LogOnDomainAccount(Alice()));
    EXPECT_EQ(ProfilesWithVolatileEnvironment(), std::vector<std::string>{kAliceSid});
    struct Expected {
        const char* name;
        const char* value;
    } values[] = {{"LOGONSERVER", "\\\\DC01"},      {"USERDOMAIN", "CORP"},          {"USERDNSDOMAIN", "corp.example.com"},
                  {"USERNAME", "alice"},          {"USERPROFILE", "C:\\Users\\alice"}, {"HOMEDRIVE", "C:"},
                  {"HOMEPATH", "\\Users\\alice"}};
    for (const auto& v : values) EXPECT_EQ(Value(kAliceSid, v.name), v.value) << v.name;
    // A domain logon is listed as domain, backslash, name.
    EXPECT_EQ(platform::LoggedOnAccounts(), std::vector<std::u16string>{u"CORP\\alice"});
    // The account is the domain's: no local account of that name.
    BYTE sid[SECURITY_MAX_SID_SIZE];
    char domain[64];
    DWORD sidSize = sizeof sid, domainSize = sizeof domain;
    SID_NAME_USE use;
    // No local account is created for a domain logon, so looking up the bare name fails.
    EXPECT_FALSE(LookupAccountNameA(nullptr, "alice", sid, &sidSize, domain, &domainSize, &use));
    // Logged on once; logged off by domain and name, in any case.
    SetLastError(kSentinel);
    // A second logon of the same domain account is refused with ERROR_USER_EXISTS while the first
    // is still active.
    EXPECT_FALSE(platform::LogOnDomainAccount(Alice()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_EXISTS));
    // Logoff matches both the domain and the name regardless of case. A second logoff finds no one
    // and fails with ERROR_NO_SUCH_USER.
    ASSERT_TRUE(platform::LogOffAccount(u"corp\\ALICE"));
    EXPECT_TRUE(ProfilesWithVolatileEnvironment().empty());
    EXPECT_TRUE(platform::LoggedOnAccounts().empty());
    SetLastError(kSentinel);
    EXPECT_FALSE(platform::LogOffAccount(u"CORP\\alice"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_USER));
}

TEST_F(LogonTest, DomainLogonsThatAreNoneAreRefused) {
    struct Case {
        const char* name;
        platform::DomainLogon logon;
        DWORD error;
    } cases[] = {
        {"no name", {u"CORP", u"corp.example.com", u"DC01", u"", kAliceSid}, ERROR_INVALID_ACCOUNT_NAME},
        {"a name with a backslash", {u"CORP", u"corp.example.com", u"DC01", u"a\\b", kAliceSid},
         ERROR_INVALID_ACCOUNT_NAME},
        {"no domain", {u"", u"corp.example.com", u"DC01", u"alice", kAliceSid}, ERROR_INVALID_ACCOUNT_NAME},
        {"no DNS domain", {u"CORP", u"", u"DC01", u"alice", kAliceSid}, ERROR_INVALID_ACCOUNT_NAME},
        {"no logon server", {u"CORP", u"corp.example.com", u"", u"alice", kAliceSid}, ERROR_INVALID_ACCOUNT_NAME},
        {"a SID that is none", {u"CORP", u"corp.example.com", u"DC01", u"alice", "S-1-x"}, ERROR_INVALID_SID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        EXPECT_FALSE(platform::LogOnDomainAccount(c.logon));
        EXPECT_EQ(GetLastError(), c.error);
        // A refused logon leaves no profile or logged-on account behind. Each case therefore
        // starts from an empty machine without any cleanup.
        EXPECT_TRUE(ProfilesWithVolatileEnvironment().empty());
        EXPECT_TRUE(platform::LoggedOnAccounts().empty());
    }
}

// Two sessions at once, each with its profile: HKEY_USERS lists the profiles in the order of
// their names, whichever logged on first.
TEST_F(LogonTest, TwoSessionsAtOnceListedInTheOrderOfTheirProfiles) {
    platform::Account clerk;
    ASSERT_TRUE(platform::AddAccount(u"clerk", false, &clerk));  // "...-1002"
    platform::Account administrator;
    ASSERT_TRUE(platform::FindAccount(u"Administrator", administrator));  // "...-500"
    struct Case {
        const char* name;
        std::vector<const char16_t*> local;
        bool domain;
        std::vector<std::string> profiles;
    } cases[] = {
        {"the administrator, then a user", {u"Administrator", u"clerk"}, false, {clerk.sid, administrator.sid}},
        {"a user, then the administrator", {u"clerk", u"Administrator"}, false, {clerk.sid, administrator.sid}},
        {"a local user, then a domain user", {u"clerk"}, true, {kAliceSid, clerk.sid}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every session from the previous case is logged off first, and each logoff must succeed.
        for (const auto& name : platform::LoggedOnAccounts()) ASSERT_TRUE(platform::LogOffAccount(name));
        for (const auto* name : c.local) ASSERT_TRUE(platform::LogOnAccount(name));
        if (c.domain) {
            ASSERT_TRUE(platform::LogOnDomainAccount(Alice()));
        }
        // Profiles are listed by comparing their SID text. For example, the domain SID
        // "S-1-5-21-1111-..." comes before clerk's "S-1-5-21-3623...", and clerk's "...-1002"
        // comes before the administrator's "...-500", whatever the logon order.
        EXPECT_EQ(ProfilesWithVolatileEnvironment(), c.profiles);
        EXPECT_EQ(platform::LoggedOnAccounts().size(), c.local.size() + (c.domain ? 1 : 0));
    }
}

// An account source that presents a temporary duplicate account beside a normal one.
class KindsSource : public platform::AccountSource {
public:
    // Returns two accounts on each call: one with only UF_NORMAL_ACCOUNT, and one, visitor, with
    // only UF_TEMP_DUPLICATE_ACCOUNT.
    std::vector<platform::Account> Accounts() override {
        platform::Account normal{u"Administrator", "S-1-5-21-3623811015-3361044348-30300820-500", true,
                                 {platform::kSidAdministrators}, UF_NORMAL_ACCOUNT};
        platform::Account duplicate{u"visitor", "S-1-5-21-3623811015-3361044348-30300820-1010", false, {},
                                    UF_TEMP_DUPLICATE_ACCOUNT};
        return {normal, duplicate};
    }
};

TEST_F(LogonTest, NetUserEnumFiltersByTheKindOfAccount) {
    // From here on, NetUserEnum lists the two accounts of KindsSource instead of the store's
    // accounts.
    platform::SetAccountSource(std::make_shared<KindsSource>());
    struct Case {
        const char* name;
        DWORD filter;
        std::vector<std::string> names;
    } cases[] = {
        {"every kind", 0, {"Administrator", "visitor"}},
        {"normal accounts", FILTER_NORMAL_ACCOUNT, {"Administrator"}},
        {"temporary duplicates", FILTER_TEMP_DUPLICATE_ACCOUNT, {"visitor"}},
        {"both named", FILTER_NORMAL_ACCOUNT | FILTER_TEMP_DUPLICATE_ACCOUNT, {"Administrator", "visitor"}},
        {"a kind nobody is", FILTER_WORKSTATION_TRUST_ACCOUNT, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LPBYTE buffer = nullptr;
        DWORD read = kSentinel, total = kSentinel;
        ASSERT_EQ(NetUserEnum(nullptr, 1, c.filter, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
                  static_cast<DWORD>(NERR_Success));
        std::vector<std::string> names;
        auto* users = reinterpret_cast<USER_INFO_1*>(buffer);
        for (DWORD i = 0; i < read; ++i) {
            names.push_back(platform::ToUtf8(users[i].usri1_name));
            // Each account's usri1_flags must carry its own kind bit and not the other one.
            const DWORD kind = names.back() == "visitor" ? UF_TEMP_DUPLICATE_ACCOUNT : UF_NORMAL_ACCOUNT;
            EXPECT_EQ(users[i].usri1_flags & (UF_NORMAL_ACCOUNT | UF_TEMP_DUPLICATE_ACCOUNT), kind);
        }
        EXPECT_EQ(names, c.names);
        // The whole list fits in one answer, so total equals the number of names read.
        EXPECT_EQ(total, c.names.size());
        NetApiBufferFree(buffer);
    }
}

}  // namespace
