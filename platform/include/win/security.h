// Identity: accounts, access tokens and impersonation.
//
// Every process runs as one account of the machine (its primary token); a thread may
// impersonate another account with an impersonation token. The accounts come from the
// machine's account list; the process's own account is named by the environment
// variable PRINTHOST_USER (default "Administrator").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win/errors.h"
#include "win/kernel.h"
#include "win/types.h"

#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#endif
#ifndef GENERIC_WRITE
#define GENERIC_WRITE 0x40000000u
#endif
#ifndef GENERIC_EXECUTE
#define GENERIC_EXECUTE 0x20000000u
#endif
#ifndef GENERIC_ALL
#define GENERIC_ALL 0x10000000u
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000u
#endif

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_QUERY_SOURCE 0x0010u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ADJUST_GROUPS 0x0040u
#define TOKEN_ADJUST_DEFAULT 0x0080u
#define TOKEN_ADJUST_SESSIONID 0x0100u
#define TOKEN_ALL_ACCESS 0x000F01FFu
#define TOKEN_READ 0x00020008u

enum SECURITY_IMPERSONATION_LEVEL {
    SecurityAnonymous = 0,
    SecurityIdentification = 1,
    SecurityImpersonation = 2,
    SecurityDelegation = 3,
};

enum TOKEN_TYPE {
    TokenPrimary = 1,
    TokenImpersonation = 2,
};

extern "C" {

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, PHANDLE token);
BOOL WINAPI DuplicateTokenEx(HANDLE existingToken, DWORD desiredAccess,
                             LPSECURITY_ATTRIBUTES attributes,
                             SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, PHANDLE newToken);
BOOL WINAPI DuplicateToken(HANDLE existingToken, SECURITY_IMPERSONATION_LEVEL level, PHANDLE newToken);
// `thread` NULL or GetCurrentThread(); `token` NULL stops impersonating.
BOOL WINAPI SetThreadToken(PHANDLE thread, HANDLE token);
BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token);
BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
BOOL WINAPI RevertToSelf();

// The spooler's pair: RevertToPrinterSelf stops the calling thread's impersonation and
// returns a handle to the token it impersonated with (NULL when it impersonated no one);
// ImpersonatePrinterClient impersonates with that token again and closes the handle.
HANDLE WINAPI RevertToPrinterSelf();
BOOL WINAPI ImpersonatePrinterClient(HANDLE token);

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);
BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size);

}  // extern "C"

namespace platform {

// Well-known group SIDs.
inline constexpr const char* kSidEveryone = "S-1-1-0";
inline constexpr const char* kSidLocalSystem = "S-1-5-18";
inline constexpr const char* kSidAuthenticatedUsers = "S-1-5-11";
inline constexpr const char* kSidAdministrators = "S-1-5-32-544";
inline constexpr const char* kSidUsers = "S-1-5-32-545";

// One account of the machine.
struct Account {
    std::u16string name;
    std::string sid;                  // "S-1-5-..."
    bool administrator = false;       // member of the Administrators group
    std::vector<std::string> groups;  // group SIDs, Administrators included when administrator
    // The kind of account as NetUserEnum tells it (usri1_flags): UF_NORMAL_ACCOUNT (0x0200),
    // or UF_TEMP_DUPLICATE_ACCOUNT (0x0100), a local copy of an account whose home is another
    // domain. Accounts the machine's store holds are normal ones; an account source may
    // present others.
    DWORD kind = 0x0200;
};

// Supplies the machine's accounts; the built-in list is used until one is installed.
// The built-in list holds "SYSTEM" and "Administrator" (administrators) and "Guest";
// the environment's user is added as a standard user when it is not among them.
class AccountSource {
public:
    virtual ~AccountSource() = default;
    virtual std::vector<Account> Accounts() = 0;
};
void SetAccountSource(std::shared_ptr<AccountSource> source);  // nullptr: the built-in list

std::vector<Account> Accounts();
// Finds an account by name (case-insensitive); false when there is none.
bool FindAccount(std::u16string_view name, Account& account);
// The account this process runs as.
Account ProcessAccount();
// The account of the calling thread: its impersonation when there is one.
Account EffectiveAccount();
// A new token handle for the named account, as a logon of that user gives it (for the
// spooler, which impersonates the user of each job); NULL with ERROR_NO_SUCH_USER when
// there is no such account.
HANDLE TokenForAccount(std::u16string_view name, TOKEN_TYPE type);
// The account behind a token handle; false (ERROR_INVALID_HANDLE) for other handles.
bool TokenAccount(HANDLE token, Account& account, TOKEN_TYPE* type = nullptr);

}  // namespace platform

// ---- Security identifiers, access checks, privileges and the machine's logons ----
//
// SIDs are the documented binary form (revision 1, a six-byte identifier authority and up to
// 15 sub-authorities). A token's user and groups come from its account: every account is in
// Everyone, Authenticated Users and Users, an administrator also in Administrators. The
// access check walks a security descriptor's DACL in order for the token's user and groups.
// Accounts hold privileges by kind: every account SeShutdownPrivilege and
// SeChangeNotifyPrivilege (the latter enabled), administrators also the backup, restore,
// debug, load-driver, security, take-ownership, system-time and impersonate privileges; the
// Guest account only SeChangeNotifyPrivilege. The process's primary token keeps what
// AdjustTokenPrivileges enabled for the whole process. Token handles carry no access mask
// here: a token opened with any rights may be queried and adjusted.

#ifndef ERROR_NOT_ALL_ASSIGNED
#define ERROR_NOT_ALL_ASSIGNED 1300L
#endif
#ifndef ERROR_UNKNOWN_REVISION
#define ERROR_UNKNOWN_REVISION 1305L
#endif
#ifndef ERROR_REVISION_MISMATCH
#define ERROR_REVISION_MISMATCH 1306L
#endif
#ifndef ERROR_NO_IMPERSONATION_TOKEN
#define ERROR_NO_IMPERSONATION_TOKEN 1309L
#endif
#ifndef ERROR_BAD_IMPERSONATION_LEVEL
#define ERROR_BAD_IMPERSONATION_LEVEL 1346L
#endif
#ifndef ERROR_NO_SUCH_PRIVILEGE
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#endif
#ifndef ERROR_INVALID_ACCOUNT_NAME
#define ERROR_INVALID_ACCOUNT_NAME 1315L
#endif
#ifndef ERROR_USER_EXISTS
#define ERROR_USER_EXISTS 1316L
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337L
#endif
#ifndef ERROR_INVALID_SECURITY_DESCR
#define ERROR_INVALID_SECURITY_DESCR 1338L
#endif
#ifndef ERROR_INVALID_ACL
#define ERROR_INVALID_ACL 1336L
#endif
#ifndef ERROR_ALLOTTED_SPACE_EXCEEDED
#define ERROR_ALLOTTED_SPACE_EXCEEDED 1344L
#endif
#ifndef ERROR_GENERIC_NOT_MAPPED
#define ERROR_GENERIC_NOT_MAPPED 1360L
#endif
#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L
#endif

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
struct SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
};
using PSID = void*;

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
#define SECURITY_MAX_SID_SIZE 68
#define SECURITY_NULL_SID_AUTHORITY {{0, 0, 0, 0, 0, 0}}
#define SECURITY_WORLD_SID_AUTHORITY {{0, 0, 0, 0, 0, 1}}
#define SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}}
#define SECURITY_WORLD_RID 0x00000000
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000B
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220
#define DOMAIN_ALIAS_RID_USERS 0x00000221
#define DOMAIN_ALIAS_RID_GUESTS 0x00000222

enum SID_NAME_USE {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
    SidTypeLabel,
};
using PSID_NAME_USE = SID_NAME_USE*;

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
#define SE_GROUP_MANDATORY 0x00000001
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002
#define SE_GROUP_ENABLED 0x00000004
#define SE_GROUP_OWNER 0x00000008

struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};
struct TOKEN_ELEVATION {
    DWORD TokenIsElevated;
};
using PTOKEN_USER = TOKEN_USER*;
using PTOKEN_GROUPS = TOKEN_GROUPS*;

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;
#pragma pack(push, 4)
struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
struct PRIVILEGE_SET {
    DWORD PrivilegeCount;
    DWORD Control;
    LUID_AND_ATTRIBUTES Privilege[1];
};
#pragma pack(pop)
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;
using PPRIVILEGE_SET = PRIVILEGE_SET*;
#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001
#define SE_PRIVILEGE_ENABLED 0x00000002
#define SE_PRIVILEGE_REMOVED 0x00000004

#define SE_SECURITY_NAME "SeSecurityPrivilege"
#define SE_TAKE_OWNERSHIP_NAME "SeTakeOwnershipPrivilege"
#define SE_LOAD_DRIVER_NAME "SeLoadDriverPrivilege"
#define SE_SYSTEMTIME_NAME "SeSystemtimePrivilege"
#define SE_BACKUP_NAME "SeBackupPrivilege"
#define SE_RESTORE_NAME "SeRestorePrivilege"
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"
#define SE_DEBUG_NAME "SeDebugPrivilege"
#define SE_CHANGE_NOTIFY_NAME "SeChangeNotifyPrivilege"
#define SE_IMPERSONATE_NAME "SeImpersonatePrivilege"

enum TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenGroups,
    TokenPrivileges,
    TokenOwner,
    TokenPrimaryGroup,
    TokenDefaultDacl,
    TokenSource,
    TokenType,
    TokenImpersonationLevel,
    TokenStatistics,
    TokenRestrictedSids,
    TokenSessionId,
    TokenGroupsAndPrivileges,
    TokenSessionReference,
    TokenSandBoxInert,
    TokenAuditPolicy,
    TokenOrigin,
    TokenElevationType,
    TokenLinkedToken,
    TokenElevation,
};

// Access control lists and security descriptors (absolute or self-relative).
struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
};
using PACL = ACL*;
struct ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
};
struct ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
};
using ACCESS_DENIED_ACE = ACCESS_ALLOWED_ACE;
#define ACL_REVISION 2
#define ACCESS_ALLOWED_ACE_TYPE 0x0
#define ACCESS_DENIED_ACE_TYPE 0x1
#define INHERIT_ONLY_ACE 0x08

struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    WORD Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
};
struct SECURITY_DESCRIPTOR_RELATIVE {
    BYTE Revision;
    BYTE Sbz1;
    WORD Control;
    DWORD Owner;
    DWORD Group;
    DWORD Sacl;
    DWORD Dacl;
};
using PSECURITY_DESCRIPTOR = void*;
#define SECURITY_DESCRIPTOR_REVISION 1
#define SECURITY_DESCRIPTOR_MIN_LENGTH sizeof(SECURITY_DESCRIPTOR)
#define SE_OWNER_DEFAULTED 0x0001
#define SE_GROUP_DEFAULTED 0x0002
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008
#define SE_SELF_RELATIVE 0x8000

struct GENERIC_MAPPING {
    ACCESS_MASK GenericRead;
    ACCESS_MASK GenericWrite;
    ACCESS_MASK GenericExecute;
    ACCESS_MASK GenericAll;
};
using PGENERIC_MAPPING = GENERIC_MAPPING*;

extern "C" {

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD sub0,
                                     DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6,
                                     DWORD sub7, PSID* sid);
PVOID WINAPI FreeSid(PSID sid);  // NULL on success
BOOL WINAPI IsValidSid(PSID sid);
DWORD WINAPI GetLengthSid(PSID sid);
BOOL WINAPI EqualSid(PSID sid1, PSID sid2);
BOOL WINAPI CopySid(DWORD destinationLength, PSID destination, PSID source);
// "S-1-5-32-544" and back; the string or SID is LocalAlloc'ed (free it with LocalFree).
BOOL WINAPI ConvertSidToStringSidA(PSID sid, LPSTR* stringSid);
BOOL WINAPI ConvertSidToStringSidW(PSID sid, LPWSTR* stringSid);
BOOL WINAPI ConvertStringSidToSidA(LPCSTR stringSid, PSID* sid);

// Accounts and groups by name ("Administrator", "MACHINE\alice", "BUILTIN\Administrators",
// "Everyone"); only this machine answers (NULL, "" or its own name).
BOOL WINAPI LookupAccountNameA(LPCSTR systemName, LPCSTR accountName, PSID sid, LPDWORD sidSize,
                               LPSTR referencedDomainName, LPDWORD domainSize, PSID_NAME_USE use);
BOOL WINAPI LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidSize,
                               LPWSTR referencedDomainName, LPDWORD domainSize, PSID_NAME_USE use);

// TokenUser, TokenGroups, TokenPrivileges, TokenType, TokenImpersonationLevel, TokenElevation.
// An administrator's token is elevated (this machine splits no tokens).
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD infoLength,
                                PDWORD returnLength);
BOOL WINAPI CheckTokenMembership(HANDLE token, PSID sidToCheck, PBOOL isMember);

BOOL WINAPI LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid);
BOOL WINAPI LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
// TRUE with the last error ERROR_SUCCESS, or ERROR_NOT_ALL_ASSIGNED when the token holds
// some of the privileges named not at all.
BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                                  PTOKEN_PRIVILEGES previousState, PDWORD returnLength);

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted);
BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted);
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted);
BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
BOOL WINAPI InitializeAcl(PACL acl, DWORD length, DWORD revision);
BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD revision, DWORD accessMask, PSID sid);
BOOL WINAPI AddAccessDeniedAce(PACL acl, DWORD revision, DWORD accessMask, PSID sid);
void WINAPI MapGenericMask(PDWORD accessMask, PGENERIC_MAPPING mapping);
// The token must be an impersonation token (ERROR_NO_IMPERSONATION_TOKEN); the descriptor
// needs an owner and a group (ERROR_INVALID_SECURITY_DESCR); the desired access must carry
// no generic rights (ERROR_GENERIC_NOT_MAPPED). A refused access is TRUE with *accessStatus
// FALSE, *grantedAccess 0 and the last error ERROR_ACCESS_DENIED.
BOOL WINAPI AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE clientToken, DWORD desiredAccess,
                        PGENERIC_MAPPING genericMapping, PPRIVILEGE_SET privilegeSet, LPDWORD privilegeSetLength,
                        LPDWORD grantedAccess, LPBOOL accessStatus);

}  // extern "C"

namespace platform {

// The privileges an account holds (LUID low parts), and whether each starts enabled.
struct HeldPrivilege {
    DWORD luid;
    bool enabledByDefault;
};
std::vector<HeldPrivilege> PrivilegesOf(const Account& account);

// Accounts added to the machine (kept in its store beside the built-in ones): a new SID of
// this machine; false with ERROR_USER_EXISTS or ERROR_INVALID_ACCOUNT_NAME.
bool AddAccount(std::u16string_view name, bool administrator, Account* added = nullptr);

// Logons. An account is logged on at this machine while the store lists it among the logons;
// its profile under HKEY_USERS\<SID> then holds the volatile key "Volatile Environment"
// (LOGONSERVER "\\<computer>", USERDOMAIN, USERNAME, USERPROFILE, HOMEDRIVE, HOMEPATH),
// made at logon and deleted at logoff. A new machine logs on the account it was made by.
// False with ERROR_NO_SUCH_USER for an unknown account.
bool LogOnAccount(std::u16string_view name);
// Logs off an account, or a domain logon by "DOMAIN\name".
bool LogOffAccount(std::u16string_view name);
std::vector<std::u16string> LoggedOnAccounts();

// A logon of a domain's account at this machine, a member of that domain. The account is the
// domain's, none of this machine's accounts: its profile under HKEY_USERS\<sid> holds the
// volatile environment of a domain logon (LOGONSERVER "\\<logonServer>", USERDOMAIN the
// domain, USERDNSDOMAIN its DNS name, USERNAME, USERPROFILE, HOMEDRIVE, HOMEPATH), and the
// logon is listed as "DOMAIN\name". False with ERROR_INVALID_ACCOUNT_NAME for a name, domain
// or logon server that is no valid name, ERROR_INVALID_SID for a SID that is none, and
// ERROR_USER_EXISTS when that user is logged on already.
struct DomainLogon {
    std::u16string domain;       // "CORP"
    std::u16string dnsDomain;    // "corp.example.com"
    std::u16string logonServer;  // the domain controller that took the logon, "DC01"
    std::u16string name;         // the user's name in the domain
    std::string sid;             // the user's SID in the domain, "S-1-5-21-...-1105"
};
bool LogOnDomainAccount(const DomainLogon& logon);

}  // namespace platform
