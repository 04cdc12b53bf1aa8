/*
 * Sends each system service through the single static Hooks record from TestHooks: write, cancel
 * and local time go to the hook function when one is set, passing its context, and to the system
 * service otherwise. Alloc and Free keep liveBlocks equal to the blocks obtained but not yet
 * freed.
 */
#include "sys.h"

namespace cmnd::sys {

Hooks& TestHooks() {
    static Hooks hooks;
    return hooks;
}

void* Alloc(size_t bytes) {
    Hooks& hooks = TestHooks();
    // A zero-byte request still takes one byte, so success always gives a block; GPTR memory is
    // fixed and zero-filled.
    void* block = GlobalAlloc(GPTR, bytes == 0 ? 1 : bytes);
    if (block) ++hooks.liveBlocks;
    return block;
}

void Free(void* block) {
    // Freeing null leaves liveBlocks unchanged.
    if (!block) return;
    --TestHooks().liveBlocks;
    GlobalFree(block);
}

BOOL WriteToPrinter(HANDLE printer, const void* data, DWORD length, DWORD* written) {
    Hooks& hooks = TestHooks();
    if (hooks.write) return hooks.write(hooks.context, printer, data, length, written);
    return WritePrinter(printer, const_cast<void*>(data), length, written);
}

BOOL CancelJob(HANDLE printer, DWORD jobId) {
    Hooks& hooks = TestHooks();
    if (hooks.cancel) return hooks.cancel(hooks.context, printer, jobId);
    return SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_CANCEL);
}

void LocalTime(SYSTEMTIME* time) {
    Hooks& hooks = TestHooks();
    if (hooks.localTime) {
        hooks.localTime(hooks.context, time);
        return;
    }
    GetLocalTime(time);
}

}  // namespace cmnd::sys
