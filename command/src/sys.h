// The few system services the command library uses, in one place: memory blocks, the
// spooler's write and cancel, and the local time. Tests can put each behind a hook.
#pragma once

#include <cstdio>

#include "windows.h"

namespace cmnd::sys {

// Fixed, zero-filled memory; null on failure.
void* Alloc(size_t bytes);
void Free(void* block);

// The spooler's WritePrinter and SetJobW(..., JOB_CONTROL_CANCEL).
BOOL WriteToPrinter(HANDLE printer, const void* data, DWORD length, DWORD* written);
BOOL CancelJob(HANDLE printer, DWORD jobId);

// The local time, for the job identifier.
void LocalTime(SYSTEMTIME* time);

// Hooks for tests: a null function uses the system service. liveBlocks counts the blocks
// this library holds.
struct Hooks {
    BOOL (*write)(void* context, HANDLE printer, const void* data, DWORD length, DWORD* written) = nullptr;
    BOOL (*cancel)(void* context, HANDLE printer, DWORD jobId) = nullptr;
    void (*localTime)(void* context, SYSTEMTIME* time) = nullptr;
    void* context = nullptr;
    LONG liveBlocks = 0;
};
Hooks& TestHooks();

}  // namespace cmnd::sys
