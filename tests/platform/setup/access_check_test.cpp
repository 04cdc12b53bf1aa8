// Tokens, security descriptors and the access check: the administrator test as a program
// makes it (a DACL granting the Administrators group, checked against the caller's token),
// the group check, and the errors of each step.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handles.h"
#include "platform/testhooks.h"
#include "temp_machine.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {


// Each test runs in a machine where alice is a plain account and boss an administrator, as the
// token test below confirms.
class AccessCheckTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::AddAccount(u"alice", false));
        ASSERT_TRUE(platform::AddAccount(u"boss", true));
        // These are counted after the accounts are added, so TearDown checks only what the test
        // body opens and allocates: every token must be closed and every SID freed.
        handles = platform::OpenHandleCount();
        live = platform::testing::LiveAllocations();
    }
    void TearDown() override {
        EXPECT_EQ(platform::OpenHandleCount(), handles);
        EXPECT_EQ(platform::testing::LiveAllocations(), live);
    }
    // An impersonation token of the account, as a duplicate of its logon token.
    static HANDLE ImpersonationOf(const char16_t* name, SECURITY_IMPERSONATION_LEVEL level = SecurityImpersonation) {
        // AccessCheck and CheckTokenMembership refuse a primary token, so the logon token is
        // duplicated as an impersonation token at the asked level and then closed; the caller owns
        // the copy and must close it.
        HANDLE primary = platform::TokenForAccount(name, TokenPrimary);
        EXPECT_NE(primary, nullptr);
        HANDLE copy = nullptr;
        EXPECT_TRUE(DuplicateTokenEx(primary, TOKEN_QUERY | TOKEN_IMPERSONATE, nullptr, level, TokenImpersonation, &copy));
        CloseHandle(primary);
        return copy;
    }
    size_t handles = 0, live = 0;
};

// The administrators' descriptor: one ACE granting read and write to the Administrators
// group, that group as owner and group.
struct AdminDescriptor {
    // The SID comes from AllocateAndInitializeSid, so the destructor frees it with FreeSid; sd
    // points at it and at acl, so the descriptor must not be used after this object is gone.
    PSID admins = nullptr;
    std::vector<BYTE> acl;
    SECURITY_DESCRIPTOR sd{};
    AdminDescriptor() {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        // The built-in domain and then the Administrators alias: the same group as the
        // S-1-5-32-544 string used in the other tests.
        EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                             &admins));
        // Room for exactly one ACE: the ACE's SidStart DWORD holds the first four bytes of the SID
        // copied into it, so that DWORD is taken off the SID's length.
        acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(admins) - sizeof(DWORD));
        EXPECT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION));
        // Mask 3 holds both specific rights of kMapping, so a request for 1 is granted 1.
        EXPECT_TRUE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, 3, admins));
        EXPECT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
        EXPECT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE));
        EXPECT_TRUE(SetSecurityDescriptorOwner(&sd, admins, FALSE));
        EXPECT_TRUE(SetSecurityDescriptorGroup(&sd, admins, FALSE));
        EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
    }
    ~AdminDescriptor() { FreeSid(admins); }
};

// GenericRead maps to 1, GenericWrite to 2, GenericExecute to nothing and GenericAll to 3;
// AccessCheck wants a desired mask that is already mapped, as the generic-right case shows.
GENERIC_MAPPING kMapping{1, 2, 0, 3};

TEST_F(AccessCheckTest, AdministratorPassesTheAccessCheckAndAUserDoesNot) {
    AdminDescriptor descriptor;
    struct Case {
        const char* name;
        const char16_t* account;
        BOOL status;
        DWORD granted;
        DWORD error;
    } cases[] = {
        {"built-in administrator", u"Administrator", TRUE, 1, kSentinel},
        {"added administrator", u"boss", TRUE, 1, kSentinel},
        {"added user", u"alice", FALSE, 0, ERROR_ACCESS_DENIED},
        {"guest", u"Guest", FALSE, 0, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE token = ImpersonationOf(c.account);
        PRIVILEGE_SET privileges{};
        DWORD privilegesSize = sizeof privileges, granted = kSentinel;
        // 7 is neither TRUE nor FALSE, so any status the call writes shows.
        BOOL status = 7;
        SetLastError(kSentinel);
        // The call itself succeeds for each account; a refused access is status FALSE with
        // ERROR_ACCESS_DENIED set, while a granted one leaves the last error untouched.
        ASSERT_TRUE(AccessCheck(&descriptor.sd, token, 1, &kMapping, &privileges, &privilegesSize, &granted, &status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(granted, c.granted);
        EXPECT_EQ(GetLastError(), c.error);
        CloseHandle(token);
    }
}

TEST_F(AccessCheckTest, AccessCheckRefusesWhatItCannotCheck) {
    AdminDescriptor descriptor;
    SECURITY_DESCRIPTOR noOwner{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&noOwner, SECURITY_DESCRIPTOR_REVISION));
    // noOwner shares descriptor's ACL bytes, so descriptor must stay alive through the loop; only
    // the missing owner sets it apart.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&noOwner, TRUE, reinterpret_cast<PACL>(descriptor.acl.data()), FALSE));
    HANDLE impersonation = ImpersonationOf(u"Administrator");
    HANDLE identification = ImpersonationOf(u"Administrator", SecurityAnonymous);
    HANDLE primary = platform::TokenForAccount(u"Administrator", TokenPrimary);
    struct Case {
        const char* name;
        PSECURITY_DESCRIPTOR sd;
        HANDLE token;
        DWORD desired;
        DWORD privilegeSetSize;
        DWORD error;
    } cases[] = {
        {"primary token", &descriptor.sd, primary, 1, sizeof(PRIVILEGE_SET), ERROR_NO_IMPERSONATION_TOKEN},
        {"anonymous level", &descriptor.sd, identification, 1, sizeof(PRIVILEGE_SET), ERROR_BAD_IMPERSONATION_LEVEL},
        {"no owner", &noOwner, impersonation, 1, sizeof(PRIVILEGE_SET), ERROR_INVALID_SECURITY_DESCR},
        {"generic right asked", &descriptor.sd, impersonation, GENERIC_READ, sizeof(PRIVILEGE_SET), ERROR_GENERIC_NOT_MAPPED},
        {"privilege set too small", &descriptor.sd, impersonation, 1, 4, ERROR_INSUFFICIENT_BUFFER},
        {"not a token", &descriptor.sd, reinterpret_cast<HANDLE>(0x4321), 1, sizeof(PRIVILEGE_SET), ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PRIVILEGE_SET privileges{};
        // A size of 4 is below sizeof(PRIVILEGE_SET), which gives the buffer error.
        DWORD size = c.privilegeSetSize, granted = kSentinel;
        BOOL status = 7;
        SetLastError(kSentinel);
        // Each failure must also leave status and granted as they were set, not just return FALSE.
        EXPECT_FALSE(AccessCheck(c.sd, c.token, c.desired, &kMapping, &privileges, &size, &granted, &status));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(status, 7);
        EXPECT_EQ(granted, kSentinel);
    }
    CloseHandle(impersonation);
    CloseHandle(identification);
    CloseHandle(primary);
}

TEST_F(AccessCheckTest, DeniedEntriesWinWhenTheyComeFirst) {
    PSID everyone = nullptr, admins = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-1-0", &everyone));
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &admins));
    std::vector<BYTE> acl(128);
    auto* dacl = reinterpret_cast<PACL>(acl.data());
    ASSERT_TRUE(InitializeAcl(dacl, 128, ACL_REVISION));
    // The deny entry for Everyone comes before the allow entry, so right 2 is refused even though
    // the Administrators entry allows it.
    ASSERT_TRUE(AddAccessDeniedAce(dacl, ACL_REVISION, 2, everyone));
    ASSERT_TRUE(AddAccessAllowedAce(dacl, ACL_REVISION, 3, admins));
    BYTE notASid[12] = {2, 1, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
    SetLastError(kSentinel);
    // The refused entry must leave the ACL with its two entries.
    EXPECT_FALSE(AddAccessAllowedAce(dacl, ACL_REVISION, 3, notASid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
    EXPECT_EQ(dacl->AceCount, 2);
    SECURITY_DESCRIPTOR sd{};
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE);
    // Administrators is also the owner, so the maximum-allowed case gets READ_CONTROL and
    // WRITE_DAC besides right 1.
    SetSecurityDescriptorOwner(&sd, admins, FALSE);
    SetSecurityDescriptorGroup(&sd, admins, FALSE);
    HANDLE token = ImpersonationOf(u"Administrator");
    struct Case {
        const char* name;
        DWORD desired;
        BOOL status;
        DWORD granted;
    } cases[] = {
        {"read granted", 1, TRUE, 1},
        {"write denied to everyone", 2, FALSE, 0},
        {"the most allowed", MAXIMUM_ALLOWED, TRUE, 1 | READ_CONTROL | WRITE_DAC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PRIVILEGE_SET privileges{};
        DWORD size = sizeof privileges, granted = kSentinel;
        BOOL status = 7;
        // For MAXIMUM_ALLOWED, the allow entry gives 3 and the earlier deny takes away 2, which
        // leaves 1; ownership then adds READ_CONTROL and WRITE_DAC.
        ASSERT_TRUE(AccessCheck(&sd, token, c.desired, &kMapping, &privileges, &size, &granted, &status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(granted, c.granted);
    }
    CloseHandle(token);
    LocalFree(everyone);
    LocalFree(admins);
}

// Without a DACL, or with a NULL one, everything asked is granted; an empty DACL grants
// nothing; an inherit-only entry does not count for the object itself. The owner is another
// account, so its own rights do not show.
TEST_F(AccessCheckTest, MissingEmptyAndInheritOnlyDacls) {
    PSID system = nullptr, admins = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-18", &system));
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &admins));
    // Builds a 64-byte ACL that is empty or holds one allow entry for Administrators;
    // AddAccessAllowedAce sets no flags, so they are written into that entry's header, which
    // starts right after the ACL header because it is the first entry.
    const auto aclOf = [&](bool entry, BYTE flags) {
        std::vector<BYTE> acl(64);
        auto* dacl = reinterpret_cast<PACL>(acl.data());
        EXPECT_TRUE(InitializeAcl(dacl, 64, ACL_REVISION));
        if (entry) {
            EXPECT_TRUE(AddAccessAllowedAce(dacl, ACL_REVISION, 3, admins));
            reinterpret_cast<ACE_HEADER*>(acl.data() + sizeof(ACL))->AceFlags = flags;
        }
        return acl;
    };
    struct Case {
        const char* name;
        BOOL present;
        std::vector<BYTE> acl;  // empty: a NULL DACL
        DWORD desired;
        BOOL status;
        DWORD granted;
    } cases[] = {
        {"no DACL", FALSE, {}, 3, TRUE, 3},
        {"a NULL DACL", TRUE, {}, 3, TRUE, 3},
        {"an empty DACL", TRUE, aclOf(false, 0), 1, FALSE, 0},
        {"an inherit-only entry", TRUE, aclOf(true, INHERIT_ONLY_ACE), 1, FALSE, 0},
        {"the same entry for the object", TRUE, aclOf(true, 0), 1, TRUE, 1},
    };
    HANDLE token = ImpersonationOf(u"Administrator");
    // Not const, because the ACL bytes are handed to the descriptor as a writable PACL.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SECURITY_DESCRIPTOR sd{};
        ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
        // present FALSE means no DACL, and present TRUE with a null pointer is a NULL DACL; both
        // grant everything asked.
        ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, c.present, c.acl.empty() ? nullptr : reinterpret_cast<PACL>(c.acl.data()),
                                              FALSE));
        // With System as owner, no owner rights are added to what the Administrator's token is
        // granted.
        ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, system, FALSE));
        ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, system, FALSE));
        PRIVILEGE_SET privileges{};
        DWORD size = sizeof privileges, granted = kSentinel;
        BOOL status = 7;
        SetLastError(kSentinel);
        ASSERT_TRUE(AccessCheck(&sd, token, c.desired, &kMapping, &privileges, &size, &granted, &status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(granted, c.granted);
        // Only a denial is checked for the error it sets.
        if (!c.status) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
    }
    CloseHandle(token);
    LocalFree(system);
    LocalFree(admins);
}

TEST_F(AccessCheckTest, AFullAclRefusesAnotherEntry) {
    PSID admins = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &admins));
    // One ACE and no more: 8 bytes of ACE header and mask, plus 16 for S-1-5-32-544, which is 8
    // bytes plus 4 for each of its two sub-authorities.
    std::vector<BYTE> acl(sizeof(ACL) + 8 + 16);
    auto* dacl = reinterpret_cast<PACL>(acl.data());
    ASSERT_TRUE(InitializeAcl(dacl, static_cast<DWORD>(acl.size()), ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(dacl, ACL_REVISION, 1, admins));
    SetLastError(kSentinel);
    // A second identical entry has no room, and the failure leaves the count at 1.
    EXPECT_FALSE(AddAccessAllowedAce(dacl, ACL_REVISION, 1, admins));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
    EXPECT_EQ(dacl->AceCount, 1);
    LocalFree(admins);
}

TEST_F(AccessCheckTest, TokenTellsItsUserGroupsAndElevation) {
    struct Case {
        const char* name;
        const char16_t* account;
        bool admin;
    } cases[] = {{"administrator", u"boss", true}, {"user", u"alice", false}};
    PSID admins = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &admins));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Account account;
        ASSERT_TRUE(platform::FindAccount(c.account, account));
        HANDLE token = ImpersonationOf(c.account);
        DWORD needed = kSentinel;
        SetLastError(kSentinel);
        // The first call asks only for the size: with no buffer it fails with
        // ERROR_INSUFFICIENT_BUFFER and writes the size needed.
        EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> user(needed);
        ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), needed, &needed));
        LPSTR text = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text));
        EXPECT_EQ(std::string(text), account.sid);
        LocalFree(text);

        // The same size probe for the groups; its result is not checked, and only needed is used.
        GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
        std::vector<BYTE> groups(needed);
        ASSERT_TRUE(GetTokenInformation(token, TokenGroups, groups.data(), needed, &needed));
        auto* list = reinterpret_cast<TOKEN_GROUPS*>(groups.data());
        bool inAdmins = false;
        for (DWORD i = 0; i < list->GroupCount; ++i) {
            // Every group in the token must be enabled, not only present.
            EXPECT_TRUE(list->Groups[i].Attributes & SE_GROUP_ENABLED);
            inAdmins = inAdmins || EqualSid(list->Groups[i].Sid, admins);
        }
        EXPECT_EQ(inAdmins, c.admin);

        // The sentinel in TokenIsElevated shows whether the call wrote the field.
        TOKEN_ELEVATION elevation{kSentinel};
        ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &needed));
        // Elevation follows membership of Administrators: boss is elevated, alice is not.
        EXPECT_EQ(elevation.TokenIsElevated, c.admin ? 1u : 0u);

        BOOL member = 7;
        SetLastError(kSentinel);
        ASSERT_TRUE(CheckTokenMembership(token, admins, &member));
        EXPECT_EQ(member, c.admin ? TRUE : FALSE);
        // A successful membership check leaves the last error as it was.
        EXPECT_EQ(GetLastError(), kSentinel);
        CloseHandle(token);
    }
    // A primary token is no token to check membership with.
    HANDLE primary = platform::TokenForAccount(u"boss", TokenPrimary);
    BOOL member = 7;
    SetLastError(kSentinel);
    EXPECT_FALSE(CheckTokenMembership(primary, admins, &member));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_IMPERSONATION_TOKEN));
    // The refused call leaves member untouched.
    EXPECT_EQ(member, 7);
    CloseHandle(primary);
    // SIDs from ConvertStringSidToSidA are freed with LocalFree, unlike the FreeSid in
    // AdminDescriptor.
    LocalFree(admins);
}

}  // namespace
