// Process-wide state of the loaded library: its module handle and the lock held while a
// device loads its printer description.
#pragma once

#include "windows.h"

namespace graphics_driver {

HMODULE LibraryModule();
void SetLibraryModule(HMODULE module);
// Created by DrvEnableDriver, deleted by DrvDisableDriver; locking is a no-op without it.
void CreateDescriptionLoadLock();
void DeleteDescriptionLoadLock();
void LockDescriptionLoad();
void UnlockDescriptionLoad();

}  // namespace graphics_driver
