// Test hooks of the spooler's WritePrinter, per process, kept as SQLite keeps its fault
// hooks: one hook pointer, null unless a test installs a hook, so that WritePrinter costs
// nothing more in a process that installs none.
//
// The hook sees each WritePrinter call made on a started document: before the write it may
// make the call fail or write short, after it it hears what the call did. The standard hook
// below numbers the calls (from 1 after each Reset), makes the one asked for fail or write
// short, and logs the requested size of each call; any of its functions installs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/errors.h"
#include "win/types.h"

namespace platform::spool_hooks {

// Either function may be null.
struct WriteHook {
    // Before the write of `requested` bytes: the error to fail the call with (nothing is
    // written), or 0 to go on writing at most `*allowed` bytes (`requested` on entry).
    DWORD (*before)(DWORD requested, DWORD* allowed);
    // After the call: what it reported written and whether it succeeded.
    void (*after)(DWORD requested, DWORD written, bool succeeded);
};

// Installs `hook` (nullptr: none). It must stay valid while any WritePrinter call may run,
// so a hook is a static object; installing replaces the one before.
void InstallWriteHook(const WriteHook* hook);
// The installed hook, or nullptr.
const WriteHook* InstalledWriteHook();

// ---- The standard hook ----

struct WriteCall {
    DWORD requested = 0;  // cbBuf of the call
    DWORD written = 0;    // what the call reported written
    bool succeeded = false;
};

// Installs the standard hook and clears its plan and log; the call count starts again at 1.
void Reset();
// Removes whatever hook is installed.
void Remove();

// The call numbered `n` (and, when `sticky`, every call after it) fails with `error`
// without writing anything. Installs the standard hook.
void FailWriteOnCall(uint32_t n, DWORD error = ERROR_WRITE_FAULT, bool sticky = false);

// The call numbered `n` writes only `bytes` bytes (at most what was asked), reports that
// count and succeeds. Installs the standard hook.
void ShortWriteOnCall(uint32_t n, DWORD bytes);

// The log of WritePrinter calls since the last Reset: the first kWriteLogLimit of them.
inline constexpr size_t kWriteLogLimit = 65536;
std::vector<WriteCall> WriteLog();
// Number of WritePrinter calls since the last Reset.
uint32_t WriteCount();

}  // namespace platform::spool_hooks
