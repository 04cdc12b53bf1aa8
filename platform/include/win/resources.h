// Resources of modules: finding, loading and sizing them.
//
// A module carries its resources as one block that the resource compiler (tools/rc) makes
// and embeds; FindResourceW works on the program (NULL), the platform and every loaded
// module. A block that is malformed gives no resources at all.
#pragma once

#include "win/errors.h"
#include "win/types.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

// The function a module exports its resource block through:
//   extern "C" const unsigned char* win_resource_block(uint32_t* size);
// (a function, not a variable, so that a program and the modules it loads can each have
// one under the same name).
#define WIN_RESOURCE_BLOCK_SYMBOL "win_resource_block"

extern "C" {
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);
}
