// The procedures of the system's window classes.
#pragma once

#include <vector>

#include "win/user.h"

namespace platform::user {

struct SystemClass {
    const char16_t* name;
    WNDPROC proc;
    UINT style;
    INT wndExtra;
    ATOM atom;  // 0: any
};

LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);

// Every system class, each control kind contributing its own.
std::vector<SystemClass> SystemClassList();

}  // namespace platform::user
