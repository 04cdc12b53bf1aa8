// Accounts, access tokens and the per-thread impersonation state.
#include <cstdlib>
#include <memory>
#include <mutex>

#include "identity_internal.h"
#include "kernel_internal.h"
#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "win/process.h"
#include "win/security.h"

namespace platform {
namespace {

// Machine accounts get this prefix followed by their RID: 500 for Administrator, 501 for Guest and
// 1001 for an environment user no account names.
constexpr const char* kMachineSidPrefix = "S-1-5-21-3623811015-3361044348-30300820-";

// Guards g_accountSource only. The source's own Accounts() is called outside this lock.
std::mutex g_accountLock;
// When set, Accounts() answers from this source instead of the built-in list and the store.
std::shared_ptr<AccountSource> g_accountSource;

// Every account gets the Everyone, Authenticated Users and Users groups. Administrators also get
// the Administrators group.
Account MakeAccount(std::u16string name, std::string sid, bool administrator) {
    Account a;
    a.name = std::move(name);
    a.sid = std::move(sid);
    a.administrator = administrator;
    a.groups = {kSidEveryone, kSidAuthenticatedUsers, kSidUsers};
    if (administrator) a.groups.push_back(kSidAdministrators);
    return a;
}

// The user named by the environment variable. When it is unset or empty, the result is
// "Administrator".
std::u16string EnvironmentUser() {
    const char* user = std::getenv("PRINTHOST_USER");
    return user && *user ? ToUtf16(user) : u"Administrator";
}

// The accounts added to the machine's store, read again only after the store changed.
std::vector<Account> StoreAccounts() {
    // The cache is valid for one database path at one change count of the store.
    static std::mutex lock;
    static std::string cachedFor;
    static uint64_t cachedAt = 0;
    static std::vector<Account> cached;
    try {
        if (!store::Exists()) return {};
        const std::string database = store::DatabasePath().string();
        const uint64_t at = store::ChangeCount();
        {
            std::lock_guard guard(lock);
            // A change count of 0 never matches, so a store that reports 0 is read again on every
            // call.
            if (at != 0 && at == cachedAt && database == cachedFor) return cached;
        }
        std::vector<Account> out;
        for (const auto& row : store::Accounts()) {
            Account a = MakeAccount(ToUtf16(row.name), row.sid, row.admin);
            // Groups from the store are appended after the default ones, and any group already
            // listed is skipped.
            for (const auto& group : row.groups) {
                bool listed = false;
                for (const auto& g : a.groups) listed = listed || g == group;
                if (!listed) a.groups.push_back(group);
            }
            out.push_back(std::move(a));
        }
        // Reading happens without the lock, so two threads may both read the store. Whichever
        // stores last fills the cache.
        std::lock_guard guard(lock);
        cached = out;
        cachedAt = at;
        cachedFor = database;
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// The order is SYSTEM, Administrator, Guest, then store accounts, then the environment user.
// FindAccount returns the first case-insensitive match, so a built-in name cannot be shadowed.
std::vector<Account> BuiltInAccounts() {
    std::vector<Account> accounts;
    accounts.push_back(MakeAccount(u"SYSTEM", kSidLocalSystem, true));
    accounts.push_back(MakeAccount(u"Administrator", std::string(kMachineSidPrefix) + "500", true));
    accounts.push_back(MakeAccount(u"Guest", std::string(kMachineSidPrefix) + "501", false));
    for (auto& added : StoreAccounts()) {
        bool builtIn = false;
        // The check covers every account already listed, including earlier store rows, so a name
        // repeated in the store is added only once.
        for (auto& a : accounts) builtIn = builtIn || EqualsIgnoreCase(std::u16string_view(a.name), added.name);
        if (!builtIn) accounts.push_back(std::move(added));
    }
    auto user = EnvironmentUser();
    bool known = false;
    for (auto& a : accounts) known = known || EqualsIgnoreCase(std::u16string_view(a.name), user);
    // An environment user no account names is added with RID 1001. ProcessAccount builds the same
    // account when an installed source lacks it.
    if (!known) accounts.push_back(MakeAccount(user, std::string(kMachineSidPrefix) + "1001", false));
    return accounts;
}

}  // namespace

void SetAccountSource(std::shared_ptr<AccountSource> source) {
    std::lock_guard guard(g_accountLock);
    g_accountSource = std::move(source);
}

// The source is copied under the lock and used after it is released, so a concurrent
// SetAccountSource cannot destroy it mid-call.
std::vector<Account> Accounts() {
    std::shared_ptr<AccountSource> source;
    {
        std::lock_guard guard(g_accountLock);
        source = g_accountSource;
    }
    return source ? source->Accounts() : BuiltInAccounts();
}

// Builds the full account list on every call and returns the first case-insensitive match.
bool FindAccount(std::u16string_view name, Account& account) {
    for (auto& a : Accounts()) {
        if (EqualsIgnoreCase(std::u16string_view(a.name), name)) {
            account = a;
            return true;
        }
    }
    return false;
}

Account ProcessAccount() {
    Account account;
    auto user = EnvironmentUser();
    if (!FindAccount(user, account)) account = MakeAccount(user, std::string(kMachineSidPrefix) + "1001", false);
    return account;
}

namespace kernel {
namespace {
// The current thread's impersonation token. Null means the thread acts as the process account.
thread_local std::shared_ptr<TokenObject> t_impersonation;

// The process's primary token (made afresh: the account it stands for does not change
// while the process runs); the privileges it enabled are the process's.
std::shared_ptr<TokenObject> ProcessToken() {
    // The privilege state survives across calls and is rebuilt only when the process account's
    // name changes. Privileges enabled through one process token are therefore seen by every later
    // one.
    static std::mutex lock;
    static std::shared_ptr<PrivilegeState> state;
    static std::u16string stateFor;
    Account account = ProcessAccount();
    std::shared_ptr<PrivilegeState> privileges;
    {
        std::lock_guard guard(lock);
        if (!state || stateFor != account.name) {
            state = InitialPrivileges(account);
            stateFor = account.name;
        }
        privileges = state;
    }
    return MakeToken(account, TokenPrimary, SecurityImpersonation, privileges);
}

// A duplicate starts with the privileges of its source as they stand, and goes its own way.
std::shared_ptr<TokenObject> Copy(const TokenObject& from, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) {
    // The copy snapshots the enabled map under the source's lock. Later changes to either token do
    // not reach the other.
    auto copy = std::make_shared<PrivilegeState>();
    if (from.privileges) {
        std::lock_guard guard(from.privileges->lock);
        copy->enabled = from.privileges->enabled;
    }
    return MakeToken(from.account, type, level, copy);
}

bool IsCurrentThread(HANDLE thread) {
    // Accepts the current-thread pseudo handle or the thread's own ID used as a handle value.
    return thread == GetCurrentThread() ||
           reinterpret_cast<uintptr_t>(thread) == static_cast<uintptr_t>(GetCurrentThreadId());
}
}  // namespace

}  // namespace kernel

// Uses the thread's impersonation token when there is one. Otherwise the process account is looked
// up afresh.
Account EffectiveAccount() {
    auto token = kernel::t_impersonation;
    return token ? token->account : ProcessAccount();
}

HANDLE TokenForAccount(std::u16string_view name, TOKEN_TYPE type) {
    Account account;
    if (!FindAccount(name, account)) {
        SetLastError(ERROR_NO_SUCH_USER);
        return nullptr;
    }
    // Any type other than TokenImpersonation gives a primary token. Each call gets a fresh
    // privilege state from the account.
    return InsertHandle(kernel::MakeToken(account, type == TokenImpersonation ? TokenImpersonation : TokenPrimary,
                                          SecurityImpersonation));
}

bool TokenAccount(HANDLE token, Account& account, TOKEN_TYPE* type) {
    auto object = LookupHandleAs<kernel::TokenObject>(token);
    if (!object) return false;
    account = object->account;
    if (type) *type = object->type;
    return true;
}

}  // namespace platform

using namespace platform;
using namespace platform::kernel;

extern "C" {

// The current process shares the process-wide privilege state. A child's token starts from fresh
// privileges of the child's account.
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = nullptr;
    // *token is cleared before any other check, so every failure below leaves null there.
    if (process == GetCurrentProcess()) {
        *token = InsertHandle(ProcessToken());
        return TRUE;
    }
    Account account;
    if (!ChildProcessAccount(process, account)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = InsertHandle(MakeToken(account, TokenPrimary, SecurityImpersonation));
    return TRUE;
}

BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD, BOOL, PHANDLE token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = nullptr;
    // Only the calling thread's token can be opened. Any other thread handle fails with
    // ERROR_INVALID_HANDLE.
    if (!IsCurrentThread(thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto current = t_impersonation;
    if (!current) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    *token = InsertHandle(current);
    return TRUE;
}

BOOL WINAPI DuplicateTokenEx(HANDLE existing, DWORD, LPSECURITY_ATTRIBUTES, SECURITY_IMPERSONATION_LEVEL level,
                             TOKEN_TYPE type, PHANDLE newToken) {
    if (!newToken) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *newToken = nullptr;
    auto source = LookupHandleAs<TokenObject>(existing);
    if (!source) return FALSE;
    // Only the two token types and levels from SecurityAnonymous to SecurityDelegation are
    // accepted.
    if ((type != TokenPrimary && type != TokenImpersonation) || level < SecurityAnonymous || level > SecurityDelegation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An impersonation token cannot be raised above its own level.
    if (source->type == TokenImpersonation && level > source->level) {
        SetLastError(ERROR_BAD_IMPERSONATION_LEVEL);
        return FALSE;
    }
    *newToken = InsertHandle(Copy(*source, type, level));
    return TRUE;
}

BOOL WINAPI DuplicateToken(HANDLE existing, SECURITY_IMPERSONATION_LEVEL level, PHANDLE newToken) {
    // Always produces an impersonation token.
    return DuplicateTokenEx(existing, 0, nullptr, level, TokenImpersonation, newToken);
}

// A null thread pointer means the calling thread. A null token ends impersonation.
BOOL WINAPI SetThreadToken(PHANDLE thread, HANDLE token) {
    if (thread && !IsCurrentThread(*thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!token) {
        t_impersonation.reset();
        return TRUE;
    }
    auto object = LookupHandleAs<TokenObject>(token);
    if (!object) return FALSE;
    // A primary token is refused here. ImpersonateLoggedOnUser copies one into an impersonation
    // token instead.
    if (object->type != TokenImpersonation) {
        SetLastError(ERROR_BAD_TOKEN_TYPE);
        return FALSE;
    }
    // The thread keeps its own reference to the token object.
    t_impersonation = object;
    return TRUE;
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
    auto object = LookupHandleAs<TokenObject>(token);
    if (!object) return FALSE;
    // A primary token is copied at SecurityImpersonation level with a snapshot of its privileges,
    // so the thread never shares the process token's state.
    t_impersonation = object->type == TokenImpersonation ? object : Copy(*object, TokenImpersonation, SecurityImpersonation);
    return TRUE;
}

BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level) {
    // The level is used as given, without the range check DuplicateTokenEx applies.
    t_impersonation = Copy(*ProcessToken(), TokenImpersonation, level);
    return TRUE;
}

BOOL WINAPI RevertToSelf() {
    t_impersonation.reset();
    return TRUE;
}

// Returns a new handle to the token in use, then reverts. When the thread is not impersonating, it
// returns null with ERROR_NO_TOKEN and nothing changes.
HANDLE WINAPI RevertToPrinterSelf() {
    auto current = t_impersonation;
    if (!current) {
        SetLastError(ERROR_NO_TOKEN);
        return nullptr;
    }
    HANDLE handle = InsertHandle(current);
    t_impersonation.reset();
    return handle;
}

BOOL WINAPI ImpersonatePrinterClient(HANDLE token) {
    // The caller's token handle is closed only when impersonation succeeded.
    if (!ImpersonateLoggedOnUser(token)) return FALSE;
    CloseHandle(token);
    return TRUE;
}

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
    // countZero is true, so on success *size includes the terminating zero.
    return CopyName(EffectiveAccount().name, buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size) {
    return CopyName(ToAnsi(EffectiveAccount().name), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

}  // extern "C"
