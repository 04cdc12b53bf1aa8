// Test hook of the module loader's GetProcAddress, as a Windows API-hooking tool would install
// one: a program sees every export the loader hands out and may hand out a function of its own
// in its place (for example a thunk that times or logs the call and calls on to the export).
//
//   FARPROC Hook(HMODULE module, const char* name, FARPROC found) {
//       if (std::strcmp(name, "DoWork") == 0) {
//           g_realDoWork = reinterpret_cast<DoWorkFn>(found);
//           return reinterpret_cast<FARPROC>(&TimedDoWork);
//       }
//       return found;
//   }
//   platform::module_hooks::SetProcAddressHook(&Hook);
//   ...
//   platform::module_hooks::SetProcAddressHook(nullptr);
//
// Callers that looked an export up while the hook was installed keep what it handed them.
#pragma once

#include "win/module.h"
#include "win/types.h"

namespace platform::module_hooks {

// Called for every successful GetProcAddress, by name or by ordinal (then with the name the
// ordinal stands for), after the loader has released its lock: the hook may itself load
// modules and look exports up (those look-ups reach the hook too). `module` is the handle of
// the module that exports `name` (the program's own handle for a look-up with NULL), `found`
// the export itself. What the hook returns is what GetProcAddress returns. Failed look-ups
// do not reach it.
using ProcAddressHook = FARPROC (*)(HMODULE module, const char* name, FARPROC found);

// Installs `hook` for the whole process, in place of an earlier one; nullptr removes it.
void SetProcAddressHook(ProcAddressHook hook);

}  // namespace platform::module_hooks
