// Token objects, shared by the identity and process sources.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/handles.h"
#include "win/security.h"

#ifndef ERROR_BAD_IMPERSONATION_LEVEL
#define ERROR_BAD_IMPERSONATION_LEVEL 1346L
#endif

namespace platform::kernel {

// The privileges of a token that are enabled (by LUID low part), shared by the handles of
// one token: the process's primary token keeps one for the whole process.
struct PrivilegeState {
    std::mutex lock;
    std::map<DWORD, bool> enabled;  // every privilege the token holds: enabled or not
};

class TokenObject : public KernelObject {
public:
    Account account;
    TOKEN_TYPE type = TokenPrimary;
    SECURITY_IMPERSONATION_LEVEL level = SecurityImpersonation;
    std::shared_ptr<PrivilegeState> privileges;
};

// A fresh privilege state: the account's privileges, enabled as they start.
std::shared_ptr<PrivilegeState> InitialPrivileges(const Account& account);

inline std::shared_ptr<TokenObject> MakeToken(const Account& account, TOKEN_TYPE type,
                                              SECURITY_IMPERSONATION_LEVEL level,
                                              std::shared_ptr<PrivilegeState> privileges = nullptr) {
    auto token = std::make_shared<TokenObject>();
    token->account = account;
    token->type = type;
    token->level = level;
    token->privileges = privileges ? std::move(privileges) : InitialPrivileges(account);
    return token;
}

// The account a child process started by this process runs as; false for a handle that
// is no such process.
bool ChildProcessAccount(HANDLE process, Account& account);

}  // namespace platform::kernel
