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

// The calling thread's impersonation token, or nullptr.
std::shared_ptr<TokenObject> CurrentImpersonation();

// The account a child process started by this process runs as; false for a handle that
// is no such process.
bool ChildProcessAccount(HANDLE process, Account& account);

}  // namespace platform::kernel
