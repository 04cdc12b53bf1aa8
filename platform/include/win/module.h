// Loadable modules (DLLs).
//
// A module is an ELF shared object at the host path a Windows path maps to, whatever its
// extension. The same file loaded again, under whatever spelling of its path, is the
// same module with one more reference. A module's entry point is the function it exports
// with C linkage as "DllMain" (or "DllEntryPoint"); it is called with DLL_PROCESS_ATTACH
// on the first load and DLL_PROCESS_DETACH when the last reference is freed.
//
// Ordinals: a module that exports functions by number declares its table with
// WIN_ORDINAL_TABLE, for example
//
//     WIN_EXPORT int ResizeImage(...);
//     WIN_ORDINAL_TABLE({1, "ResizeImage"}, {2, "Other"});
//
// GetProcAddress(module, MAKEINTRESOURCEA(1)) then finds "ResizeImage".
//
// The names "kernel32", "user32", "gdi32", "advapi32", "shell32", "winspool.drv" and the
// like name the platform itself: GetProcAddress on them finds the platform's functions.
#pragma once

#include <filesystem>
#include <string>

#include "win/errors.h"
#include "win/types.h"

#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// Callers cast the answer of GetProcAddress to the entry's real type. The generic function
// pointer type is the one the compiler lets convert to any other without a warning.
using FARPROC = void(WINAPI*)();
using PROC = FARPROC;

// One entry of a module's ordinal table; the table ends with an entry of ordinal 0.
struct WinOrdinalEntry {
    WORD ordinal;
    const char* name;
};

#define WIN_ORDINAL_TABLE_SYMBOL "win_ordinal_table"
#define WIN_ORDINAL_TABLE(...) \
    WIN_EXPORT const WinOrdinalEntry win_ordinal_table[] = {__VA_ARGS__, {0, nullptr}}

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE reserved, DWORD flags);
BOOL WINAPI FreeLibrary(HMODULE module);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);

}  // extern "C"

namespace platform {

// The host file of a loaded module (the program itself for NULL); false when the handle
// names no loaded module. For the window layer's resources and for tests.
bool ModuleHostPath(HMODULE module, std::filesystem::path& hostPath);

// A symbol a loaded module exports with C linkage, or nullptr.
void* ModuleSymbol(HMODULE module, const char* name);

// The reference count of a loaded module (0 when it is not loaded), for tests.
unsigned ModuleReferenceCount(HMODULE module);

}  // namespace platform
