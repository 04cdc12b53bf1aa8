// A command library that lacks CmndSendBand: the binding must refuse it and keep nothing.
#include "windows.h"

namespace {
int g_unused;
}

WIN_EXPORT HANDLE WINAPI CmndEnableExtPDEV(DEVMODEW*, HANDLE, BYTE*) { return &g_unused; }
WIN_EXPORT DWORD WINAPI CmndDisableExtPDEV(HANDLE) { return 1; }
WIN_EXPORT DWORD WINAPI CmndStartDoc(HANDLE, void*, const char*, DWORD) { return 1; }
WIN_EXPORT DWORD WINAPI CmndEndDoc(HANDLE) { return 1; }
WIN_EXPORT DWORD WINAPI CmndStartPage(HANDLE, DEVMODEW*, const LONG*, const void*, BOOL, WORD, const BYTE*, DWORD) {
    return 1;
}
WIN_EXPORT DWORD WINAPI CmndEndPage(HANDLE) { return 1; }
