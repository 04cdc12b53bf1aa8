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
