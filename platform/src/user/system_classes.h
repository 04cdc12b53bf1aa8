// The procedures of the system's window classes.
#pragma once

#include <vector>

#include "win/user.h"

namespace platform::user {

struct SystemClass {
    const char16_t* name;
    WNDPROC proc;
    UINT style;
    INT wndExtra;
};

// Every system class, each control kind contributing its own.
std::vector<SystemClass> SystemClassList();

}  // namespace platform::user
