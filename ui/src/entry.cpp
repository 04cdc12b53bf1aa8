// The library's module entry and DllInitializeUI: both attach and detach the library.
#include "exports.h"
#include "model_data.h"

namespace {

BOOL InitializeLibrary(HMODULE module, DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) ui::AttachLibrary(module);
    else if (reason == DLL_PROCESS_DETACH) ui::DetachLibrary();
    return TRUE;
}

}  // namespace

WIN_EXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) { return InitializeLibrary(module, reason); }

extern "C" BOOL WINAPI DllInitializeUI(HMODULE module, DWORD reason) { return InitializeLibrary(module, reason); }
