// Test hooks of the spooler's WritePrinter, per process. They count WritePrinter calls made
// on a started document (calls numbered from 1 after each Reset) and can make one of them
// fail or write short; the requested size of each call is logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/errors.h"
#include "win/types.h"

namespace platform::spool_hooks {

struct WriteCall {
    DWORD requested = 0;  // cbBuf of the call
    DWORD written = 0;    // what the call reported written
    bool succeeded = false;
};

// Clears every hook and the log; the call count starts again at 1.
void Reset();

// The call numbered `n` (and, when `sticky`, every call after it) fails with `error`
// without writing anything.
void FailWriteOnCall(uint32_t n, DWORD error = ERROR_WRITE_FAULT, bool sticky = false);

// The call numbered `n` writes only `bytes` bytes (at most what was asked), reports that
// count and succeeds.
void ShortWriteOnCall(uint32_t n, DWORD bytes);

// The log of WritePrinter calls since the last Reset: the first kWriteLogLimit of them.
inline constexpr size_t kWriteLogLimit = 65536;
std::vector<WriteCall> WriteLog();
// Number of WritePrinter calls since the last Reset.
uint32_t WriteCount();

}  // namespace platform::spool_hooks
