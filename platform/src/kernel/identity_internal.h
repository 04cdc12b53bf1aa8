// Token objects, shared by the identity and process sources.
#pragma once

#include <memory>

#include "platform/handles.h"
#include "win/security.h"

#ifndef ERROR_BAD_IMPERSONATION_LEVEL
#define ERROR_BAD_IMPERSONATION_LEVEL 1346L
#endif

namespace platform::kernel {

class TokenObject : public KernelObject {
public:
    Account account;
    TOKEN_TYPE type = TokenPrimary;
    SECURITY_IMPERSONATION_LEVEL level = SecurityImpersonation;
};

inline std::shared_ptr<TokenObject> MakeToken(const Account& account, TOKEN_TYPE type,
                                              SECURITY_IMPERSONATION_LEVEL level) {
    auto token = std::make_shared<TokenObject>();
    token->account = account;
    token->type = type;
    token->level = level;
    return token;
}

// The account a child process started by this process runs as; false for a handle that
// is no such process.
bool ChildProcessAccount(HANDLE process, Account& account);

}  // namespace platform::kernel
