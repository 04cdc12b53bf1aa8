// A test stand-in of the template library. ZizaStartDll answers what the environment
// variable TEMPLATE_MODULE_START says (default 1); every call of the start and finish entries
// is counted in the variable's neighbours so that tests can see them.
#include <cstdlib>
#include <string>

#include "windows.h"

namespace {
int Count(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}
void Bump(const char* name) { setenv(name, std::to_string(Count(name) + 1).c_str(), 1); }
}  // namespace

WIN_EXPORT INT WINAPI ZizaStartDll(INT) {
    Bump("TEMPLATE_MODULE_STARTS");
    const char* v = std::getenv("TEMPLATE_MODULE_START");
    return v ? std::atoi(v) : 1;
}
WIN_EXPORT void WINAPI ZizaFinishDll() { Bump("TEMPLATE_MODULE_FINISHES"); }
WIN_EXPORT INT WINAPI ZizaCreateIMG(LPCWSTR, const RECT*, const RECT*, INT, INT, INT, INT, INT, BYTE*, DWORD* needed,
                                    DWORD* size) {
    if (needed) *needed = 0;
    if (size) *size = 0;
    return 0;
}
WIN_EXPORT INT WINAPI ZizaSelectFolder(HWND, LPCWSTR, LPWSTR) { return 0; }
#ifndef TEMPLATE_MODULE_INCOMPLETE
WIN_EXPORT INT WINAPI ZizaIsValidFile(LPCWSTR, INT, INT, INT, INT) { return 0; }
#endif
