#include "sys.h"

#include <cstdlib>
#include <ctime>

namespace cmnd::sys {

Hooks& TestHooks() {
    static Hooks hooks;
    return hooks;
}

void* Alloc(size_t bytes) {
    Hooks& hooks = TestHooks();
#if __has_include("win/memory.h")
    void* block = GlobalAlloc(GPTR, bytes == 0 ? 1 : bytes);
#else
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
#endif
    if (block) ++hooks.liveBlocks;
    return block;
}

void Free(void* block) {
    if (!block) return;
    --TestHooks().liveBlocks;
#if __has_include("win/memory.h")
    GlobalFree(block);
#else
    std::free(block);
#endif
}

BOOL WriteToPrinter(HANDLE printer, const void* data, DWORD length, DWORD* written) {
    Hooks& hooks = TestHooks();
    if (hooks.write) return hooks.write(hooks.context, printer, data, length, written);
#if __has_include("win/spool.h")
    return WritePrinter(printer, const_cast<void*>(data), length, written);
#else
    *written = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
#endif
}

BOOL CancelJob(HANDLE printer, DWORD jobId) {
    Hooks& hooks = TestHooks();
    if (hooks.cancel) return hooks.cancel(hooks.context, printer, jobId);
#if __has_include("win/spool.h")
    return SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_CANCEL);
#else
    return FALSE;
#endif
}

void LocalTime(SYSTEMTIME* time) {
    Hooks& hooks = TestHooks();
    if (hooks.localTime) {
        hooks.localTime(hooks.context, time);
        return;
    }
#if __has_include("win/clock.h")
    GetLocalTime(time);
#else
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    time->wMilliseconds = 0;
#endif
}

}  // namespace cmnd::sys
