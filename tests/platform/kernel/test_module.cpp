// A small module for the loader tests. It records its entry calls in the host file named
// by KERNEL_TEST_EVENTS and exports two functions by name and by ordinal.
#include <cstdio>
#include <cstdlib>

#include "windows.h"

namespace {
HINSTANCE g_instance = nullptr;

void Record(const char* what) {
    const char* path = std::getenv("KERNEL_TEST_EVENTS");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", what);
        std::fclose(f);
    }
}
}  // namespace

WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        Record("attach");
#ifdef REFUSE_ATTACH
        return FALSE;
#endif
    } else if (reason == DLL_PROCESS_DETACH) {
        Record("detach");
    }
    return TRUE;
}

WIN_EXPORT int Add(int a, int b) { return a + b; }
WIN_EXPORT int Twice(int a) { return 2 * a; }
WIN_EXPORT HINSTANCE SavedInstance() { return g_instance; }

WIN_ORDINAL_TABLE({1, "Add"}, {7, "Twice"});
