// Process-wide state of the loaded library.
#include "driver_state.h"

namespace graphics_driver {

namespace {

// Set once at process attach by DllEntryPoint and only read afterwards through LibraryModule.
HMODULE g_module = nullptr;
CRITICAL_SECTION g_descriptionLoadLock;
// Keeps a second CreateDescriptionLoadLock from initializing the critical section twice, and makes
// deletion, locking and unlocking do nothing before creation or after deletion.
bool g_lockCreated = false;

}  // namespace

HMODULE LibraryModule() { return g_module; }

void SetLibraryModule(HMODULE module) { g_module = module; }

void CreateDescriptionLoadLock() {
    if (g_lockCreated) return;
    InitializeCriticalSection(&g_descriptionLoadLock);
    g_lockCreated = true;
}

void DeleteDescriptionLoadLock() {
    if (!g_lockCreated) return;
    DeleteCriticalSection(&g_descriptionLoadLock);
    g_lockCreated = false;
}

void LockDescriptionLoad() {
    if (g_lockCreated) EnterCriticalSection(&g_descriptionLoadLock);
}

void UnlockDescriptionLoad() {
    if (g_lockCreated) LeaveCriticalSection(&g_descriptionLoadLock);
}

}  // namespace graphics_driver
