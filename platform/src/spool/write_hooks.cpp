// The hook point of WritePrinter and the standard test hook (platform/spool_hooks.h).
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/spool_hooks.h"

namespace platform::spool_hooks {
namespace {

// Only a pointer is stored, so an installed hook must outlive its installation; null means no
// hook.
std::atomic<const WriteHook*> g_hook{nullptr};

struct HookState {
    std::mutex lock;
    uint32_t calls = 0;
    uint32_t failOn = 0;
    DWORD failError = ERROR_WRITE_FAULT;
    bool failSticky = false;
    uint32_t shortOn = 0;
    DWORD shortBytes = 0;
    std::vector<WriteCall> log;
};

HookState& State() {
    static auto* state = new HookState;  // never destroyed: a writer may run during exit
    return *state;
}

// Calls are counted from 1, and a failOn or shortOn of 0 turns that plan off. Example: with failOn
// 3 and sticky set, calls 1 and 2 pass and every call from 3 returns failError; without sticky
// only call 3 fails. A failing call returns before the short-write check, and *allowed changes
// only on call shortOn.
DWORD StandardBefore(DWORD requested, DWORD* allowed) {
    auto& h = State();
    std::lock_guard guard(h.lock);
    const uint32_t call = ++h.calls;
    if (h.failOn && (call == h.failOn || (h.failSticky && call > h.failOn))) return h.failError;
    if (h.shortOn && call == h.shortOn) *allowed = std::min(requested, h.shortBytes);
    return ERROR_SUCCESS;
}

void StandardAfter(DWORD requested, DWORD written, bool succeeded) {
    auto& h = State();
    std::lock_guard guard(h.lock);
    // Bounded: a long-running process that never resets the hook must not grow with it.
    if (h.log.size() < kWriteLogLimit) h.log.push_back({requested, written, succeeded});
}

constexpr WriteHook kStandard{StandardBefore, StandardAfter};

void InstallStandard() { g_hook.store(&kStandard, std::memory_order_release); }

}  // namespace

void InstallWriteHook(const WriteHook* hook) { g_hook.store(hook, std::memory_order_release); }

const WriteHook* InstalledWriteHook() { return g_hook.load(std::memory_order_acquire); }

// failError and shortBytes are kept, since they are read only while failOn or shortOn is nonzero.
void Reset() {
    auto& h = State();
    {
        std::lock_guard guard(h.lock);
        h.calls = 0;
        h.failOn = 0;
        h.failSticky = false;
        h.shortOn = 0;
        h.log.clear();
    }
    InstallStandard();
}

// The counters and log are kept, so WriteCount still answers the calls made before removal.
void Remove() { InstallWriteHook(nullptr); }

// The count is not reset, so n counts from the last Reset. Installing the standard hook replaces
// any custom one.
void FailWriteOnCall(uint32_t n, DWORD error, bool sticky) {
    auto& h = State();
    {
        std::lock_guard guard(h.lock);
        h.failOn = n;
        h.failError = error;
        h.failSticky = sticky;
    }
    InstallStandard();
}

void ShortWriteOnCall(uint32_t n, DWORD bytes) {
    auto& h = State();
    {
        std::lock_guard guard(h.lock);
        h.shortOn = n;
        h.shortBytes = bytes;
    }
    InstallStandard();
}

// The log is returned as a copy taken under the lock.
std::vector<WriteCall> WriteLog() {
    auto& h = State();
    std::lock_guard guard(h.lock);
    return h.log;
}

uint32_t WriteCount() {
    auto& h = State();
    std::lock_guard guard(h.lock);
    return h.calls;
}

}  // namespace platform::spool_hooks
