// What the interface library keeps per process: its own module handle, the lock around the
// shared printer description, and that description with its use count. Every sheet of the
// process works on the one description loaded first.
#pragma once

#include "common/description.h"
#include "windows.h"

namespace ui {

// Library attach and detach (the module entry point and DllInitializeUI). Attaching again
// while attached only keeps the module handle; detaching frees the shared description.
void AttachLibrary(HMODULE module);
void DetachLibrary();
HMODULE LibraryModule();

// The shared description: the cached one (its use count raised), else a newly loaded one,
// which becomes the cache when nothing is cached; NULL when it cannot be loaded.
PrinterDescription* AcquireModelData(HANDLE printer);
// Lowers the cached description's use count (it stays loaded); frees any other one.
void ReleaseModelData(PrinterDescription* description);
void FreeModelDataCache();

// The lock around the shared description; the same thread may enter it again.
void EnterModelDataLock();
void LeaveModelDataLock();

// The cached description and its use count, for the library's tests.
const PrinterDescription* CachedModelData();
DWORD ModelDataUseCount();

}  // namespace ui
