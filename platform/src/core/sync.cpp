// Critical sections and interlocked operations.
#include "win/sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex g_lazyInit;  // guards the lazy set-up of sections used without initialisation

// Returns the section's mutex and creates it on first use for sections that were never
// initialised. The unlocked acquire load serves the common case, and the second check under
// g_lazyInit stops two threads from creating two mutexes.
std::recursive_mutex* LockOf(LPCRITICAL_SECTION section) {
    auto* lock = static_cast<std::recursive_mutex*>(__atomic_load_n(&section->LockSemaphore, __ATOMIC_ACQUIRE));
    if (lock) return lock;
    std::lock_guard guard(g_lazyInit);
    if (!section->LockSemaphore) {
        // This release store pairs with the acquire load above, so any thread that sees the
        // pointer also sees a fully built mutex.
        __atomic_store_n(&section->LockSemaphore, static_cast<HANDLE>(new std::recursive_mutex), __ATOMIC_RELEASE);
        section->LockCount = -1;
    }
    return static_cast<std::recursive_mutex*>(section->LockSemaphore);
}

HANDLE CurrentThreadValue() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(::syscall(SYS_gettid))); }

// This runs only after the mutex is held, so only the owning thread writes these fields. LockCount
// starts at -1 and reaches 0 on the first entry.
void MarkEntered(LPCRITICAL_SECTION section) {
    if (section->RecursionCount++ == 0) section->OwningThread = CurrentThreadValue();
    ++section->LockCount;
}

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    InitializeCriticalSectionAndSpinCount(section, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    if (!section) return FALSE;
    section->DebugInfo = nullptr;
    section->LockCount = -1;
    section->RecursionCount = 0;
    section->OwningThread = nullptr;
    section->LockSemaphore = new std::recursive_mutex;
    section->SpinCount = spinCount;
    return TRUE;
}

BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD) {
    return InitializeCriticalSectionAndSpinCount(section, spinCount);
}

// The value is only stored and returned; Enter and TryEnter never read SpinCount.
DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    DWORD old = static_cast<DWORD>(section->SpinCount);
    section->SpinCount = spinCount;
    return old;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    LockOf(section)->lock();
    MarkEntered(section);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (!LockOf(section)->try_lock()) return FALSE;
    MarkEntered(section);
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    auto* lock = LockOf(section);
    // Leaving a section the thread does not own would corrupt it; ignore such calls.
    if (section->RecursionCount <= 0 || section->OwningThread != CurrentThreadValue()) return;
    --section->LockCount;
    if (--section->RecursionCount == 0) section->OwningThread = nullptr;
    lock->unlock();
}

// The fields are reset as for a fresh section, so a later Enter builds a new mutex through LockOf.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (!section || !section->LockSemaphore) return;
    delete static_cast<std::recursive_mutex*>(section->LockSemaphore);
    section->LockSemaphore = nullptr;
    section->LockCount = -1;
    section->RecursionCount = 0;
    section->OwningThread = nullptr;
}

// Increment and decrement return the new value, while Exchange and ExchangeAdd return the old one.
LONG WINAPI InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG WINAPI InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    // On failure the builtin writes the current value into comparand, and on success comparand
    // already equals it, so either way the value held before the call is returned.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
PVOID WINAPI InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

}  // extern "C"
