// Security identifiers: building, comparing and converting them, and looking accounts up by
// name with the size rules of the 8-bit and wide calls.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testhooks.h"
#include "temp_machine.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {


class SidsTest : public testing_support::MachineTest {};

std::string TextOf(PSID sid) {
    // The output pointer starts non-null, so a result only counts if the call writes it.
    LPSTR text = reinterpret_cast<LPSTR>(0x1);
    if (!ConvertSidToStringSidA(sid, &text)) return "(failed)";
    std::string out = text;
    // The text is released with LocalFree, which returns null on success; a failed conversion
    // yields "(failed)", so the expected-value comparisons report it.
    EXPECT_EQ(LocalFree(text), nullptr);
    return out;
}

TEST_F(SidsTest, AdministratorsGroupIsBuiltAndConverted) {
    // Compared at the end to show that the SID, the parsed copies and the wide text were all
    // released.
    const size_t live = platform::testing::LiveAllocations();
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = reinterpret_cast<PSID>(0x1);
    SetLastError(kSentinel);
    // Builds authority 5 with two sub-authorities, 32 and 544. The six trailing zeros are ignored
    // because the count is 2.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &admins));
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_TRUE(IsValidSid(admins));
    // 16 bytes = 8 for revision, count and the 6-byte authority, plus 2 sub-authorities of 4 bytes
    // each.
    EXPECT_EQ(GetLengthSid(admins), 16u);
    EXPECT_EQ(TextOf(admins), "S-1-5-32-544");

    PSID parsed = reinterpret_cast<PSID>(0x1);
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &parsed));
    // EqualSid compares content, so a separately allocated parse of the same text is equal, while
    // 545, differing only in the last sub-authority, is not.
    EXPECT_TRUE(EqualSid(admins, parsed));
    LocalFree(parsed);
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-545", &parsed));
    EXPECT_FALSE(EqualSid(admins, parsed));
    LocalFree(parsed);

    LPWSTR wide = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(admins, &wide));
    EXPECT_EQ(std::u16string(wide), u"S-1-5-32-544");
    LocalFree(wide);
    // A SID from AllocateAndInitializeSid is released with FreeSid, which returns null on success.
    EXPECT_EQ(FreeSid(admins), nullptr);
    EXPECT_EQ(platform::testing::LiveAllocations(), live);
}

TEST_F(SidsTest, MalformedSidsAreRefused) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"no authority", "S-1"},
        {"revision two", "S-2-5-32"},
        {"letters", "S-1-5-abc"},
        {"empty part", "S-1-5--544"},
        {"sub-authority past 32 bits", "S-1-5-4294967296"},
        {"sixteen sub-authorities", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"},
        {"authority past 48 bits", "S-1-281474976710656"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PSID sid = reinterpret_cast<PSID>(0x1);
        SetLastError(kSentinel);
        EXPECT_FALSE(ConvertStringSidToSidA(c.text, &sid));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
        // A refused parse must leave both the output pointer and the error code as the contract
        // says.
        EXPECT_EQ(sid, reinterpret_cast<PSID>(0x1));
    }
    // Binary SIDs of another revision are no SIDs either.
    BYTE bad[16] = {2, 1, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
    LPSTR text = reinterpret_cast<LPSTR>(0x1);
    SetLastError(kSentinel);
    EXPECT_FALSE(ConvertSidToStringSidA(bad, &text));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
    // As with parsing, a failed conversion leaves the output pointer as it was.
    EXPECT_EQ(text, reinterpret_cast<LPSTR>(0x1));
    EXPECT_FALSE(IsValidSid(bad));
}

TEST_F(SidsTest, LargeAuthoritiesAreWrittenInHex) {
    PSID sid = nullptr;
    // 0x123456789ABC needs the full 48 bits, past 32, so the text form writes it in hex;
    // converting back must reproduce the same string.
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-0x123456789ABC-7", &sid));
    EXPECT_EQ(TextOf(sid), "S-1-0x123456789ABC-7");
    LocalFree(sid);
}

// LookupAccountNameA answers the SID and the domain; a first call with no buffers asks
// for both sizes.
TEST_F(SidsTest, LookupAccountNameAnswersSidAndDomain) {
    char computer[32];
    DWORD computerSize = sizeof computer;
    // The local machine's name is the domain expected for local accounts.
    ASSERT_TRUE(GetComputerNameA(computer, &computerSize));
    struct Case {
        const char* name;
        std::string account;
        std::string sid;
        std::string domain;
        SID_NAME_USE use;
    } cases[] = {
        {"local administrator", "administrator", "S-1-5-21-3623811015-3361044348-30300820-500", computer, SidTypeUser},
        {"qualified by the machine", std::string(computer) + "\\Guest", "S-1-5-21-3623811015-3361044348-30300820-501",
         computer, SidTypeUser},
        {"builtin group", "BUILTIN\\Administrators", "S-1-5-32-544", "BUILTIN", SidTypeAlias},
        {"well-known group", "Everyone", "S-1-1-0", "", SidTypeWellKnownGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A first call with null buffers and zero sizes must fail and report both sizes. The
        // domain size counts the terminator: 8 for "BUILTIN", 1 for the empty domain of
        // "Everyone".
        DWORD sidSize = 0, domainSize = 0;
        SID_NAME_USE use = SidTypeLabel;
        SetLastError(kSentinel);
        EXPECT_FALSE(LookupAccountNameA(nullptr, c.account.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(domainSize, c.domain.size() + 1);
        // A failed call leaves the account type untouched.
        EXPECT_EQ(use, SidTypeLabel);
        std::vector<BYTE> sid(sidSize);
        // Filled with 'x', so the comparison below shows the call wrote a terminator.
        std::vector<char> domain(domainSize, 'x');
        SetLastError(kSentinel);
        ASSERT_TRUE(LookupAccountNameA(nullptr, c.account.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use));
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_EQ(TextOf(sid.data()), c.sid);
        EXPECT_EQ(std::string(domain.data()), c.domain);
        // On success the domain size excludes the terminator: 7 for "BUILTIN", one less than the
        // sizing call reported.
        EXPECT_EQ(domainSize, c.domain.size());
        // The SID size is rewritten to the SID's actual length.
        EXPECT_EQ(sidSize, GetLengthSid(sid.data()));
        EXPECT_EQ(use, c.use);
    }
}

TEST_F(SidsTest, LookupAccountNameRefusesUnknownNamesAndOtherMachines) {
    struct Case {
        const char* name;
        const char* system;
        const char* account;
        DWORD error;
    } cases[] = {
        {"unknown account", nullptr, "nobody", ERROR_NONE_MAPPED},
        {"other domain", nullptr, "ELSEWHERE\\Administrator", ERROR_NONE_MAPPED},
        {"other machine", "\\\\ELSEWHERE", "Administrator", RPC_S_SERVER_UNAVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE sid[SECURITY_MAX_SID_SIZE];
        char domain[64];
        DWORD sidSize = sizeof sid, domainSize = sizeof domain;
        SID_NAME_USE use = SidTypeLabel;
        SetLastError(kSentinel);
        // Unknown names and foreign domains fail with ERROR_NONE_MAPPED, a remote system name
        // fails with RPC_S_SERVER_UNAVAILABLE, and the account type is never written.
        EXPECT_FALSE(LookupAccountNameA(c.system, c.account, sid, &sidSize, domain, &domainSize, &use));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(use, SidTypeLabel);
    }
}

TEST_F(SidsTest, WideLookupMatchesTheEightBitOne) {
    BYTE narrow[SECURITY_MAX_SID_SIZE], wide[SECURITY_MAX_SID_SIZE];
    char domainA[64];
    WCHAR domainW[64];
    // The domain sizes are element counts equal to the array lengths, in chars for one call and
    // WCHARs for the other.
    DWORD sizeA = sizeof narrow, sizeW = sizeof wide, domainSizeA = 64, domainSizeW = 64;
    SID_NAME_USE useA, useW;
    ASSERT_TRUE(LookupAccountNameA(nullptr, "Guest", narrow, &sizeA, domainA, &domainSizeA, &useA));
    ASSERT_TRUE(LookupAccountNameW(nullptr, u"Guest", wide, &sizeW, domainW, &domainSizeW, &useW));
    EXPECT_TRUE(EqualSid(narrow, wide));
    // Both calls report the domain length in characters, so the counts match even though the
    // character widths differ.
    EXPECT_EQ(domainSizeA, domainSizeW);
    EXPECT_EQ(useA, useW);
}

}  // namespace
