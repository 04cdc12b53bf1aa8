// Process-wide state of the loaded library: its module handle and the lock held while a
// device loads its printer description.
#pragma once

#include "windows.h"

namespace graphics_driver {

HMODULE LibraryModule();
void SetLibraryModule(HMODULE module);
void LockDescriptionLoad();
void UnlockDescriptionLoad();

}  // namespace graphics_driver
