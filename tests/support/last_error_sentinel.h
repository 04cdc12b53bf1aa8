// The value a test puts into the thread's last error (and into out-arguments) before a call,
// so that what the call wrote, or left alone, shows.
#pragma once

#include "windows.h"

inline constexpr DWORD kSentinel = 0xDEADBEEF;
