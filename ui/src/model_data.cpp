// The process-wide state of the interface library.
#include "model_data.h"

namespace ui {

namespace {

HMODULE g_module = nullptr;
bool g_attached = false;
CRITICAL_SECTION g_lock;
PrinterDescription* g_cached = nullptr;
DWORD g_useCount = 0;

}  // namespace

// A null module never overwrites a handle already kept, so EnterModelDataLock's lazy attach keeps
// the module handle.
void AttachLibrary(HMODULE module) {
    if (module) g_module = module;
    if (g_attached) return;
    InitializeCriticalSection(&g_lock);
    g_cached = nullptr;
    g_useCount = 0;
    g_attached = true;
}

void DetachLibrary() {
    if (!g_attached) return;
    FreeModelDataCache();
    DeleteCriticalSection(&g_lock);
    g_attached = false;
}

HMODULE LibraryModule() { return g_module; }

void EnterModelDataLock() {
    // Attaches on first use, so the lock is initialised even when AttachLibrary was never called.
    if (!g_attached) AttachLibrary(nullptr);
    EnterCriticalSection(&g_lock);
}

void LeaveModelDataLock() { LeaveCriticalSection(&g_lock); }

PrinterDescription* AcquireModelData(HANDLE printer) {
    EnterModelDataLock();
    PrinterDescription* description = g_cached;
    if (description) {
        ++g_useCount;
    } else {
        // A description loaded here becomes the cache only while nothing is cached; otherwise the
        // caller gets its own copy, which ReleaseModelData frees.
        description = LoadPrinterDescription(printer);
        if (description && g_useCount == 0) {
            g_cached = description;
            g_useCount = 1;
        }
    }
    LeaveModelDataLock();
    return description;
}

void ReleaseModelData(PrinterDescription* description) {
    if (!description) return;
    EnterModelDataLock();
    // At a use count of zero the cached description still stays loaded; only FreeModelDataCache or
    // DetachLibrary frees it.
    if (description == g_cached) {
        if (g_useCount > 0) --g_useCount;
    } else {
        FreeDescription(description);
    }
    LeaveModelDataLock();
}

void FreeModelDataCache() {
    EnterModelDataLock();
    if (g_cached) {
        g_useCount = 0;
        FreeDescription(g_cached);
        g_cached = nullptr;
    }
    LeaveModelDataLock();
}

const PrinterDescription* CachedModelData() { return g_cached; }
DWORD ModelDataUseCount() { return g_useCount; }

}  // namespace ui
