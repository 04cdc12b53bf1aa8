// Environment variables of the process, with the Windows size rules: names match without
// regard to case; a result that fits is its length without the NUL, else the size needed
// with the NUL (nothing written).
#pragma once

#include "win/types.h"

extern "C" {

// 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// value NULL removes the variable.
BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// Replaces each %NAME% of a set variable by its value (others stay as they are). Returns
// the size needed including the NUL; writes only when it fits in `size`.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);

}  // extern "C"
