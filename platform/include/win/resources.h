// Resources of modules: finding, loading and sizing them.
//
// A module carries its resources as one block that the resource compiler (tools/rc) makes
// and embeds; FindResourceW works on the program (NULL), the platform and every loaded
// module. A block that is malformed gives no resources at all.
//
// Each resource carries a language; one type and name may be there in several. The look-up
// takes, in this order: the language asked for (for FindResourceW and a language of
// MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), the calling thread's UI language), another of
// the same primary language, a neutral one, English, and else the first there is.
#pragma once

#include "win/errors.h"
#include "win/types.h"

using LANGID = WORD;

#define MAKELANGID(primary, sub) static_cast<LANGID>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary))
#define PRIMARYLANGID(language) static_cast<WORD>((language) & 0x3FF)
#define SUBLANGID(language) static_cast<WORD>(static_cast<WORD>(language) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define SUBLANG_GERMAN 0x01
#define SUBLANG_JAPANESE_JAPAN 0x01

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

// The calling thread's UI language, which the resource look-up prefers: English (United
// States) until the thread sets another.
LANGID WINAPI GetThreadUILanguage();
// Sets it and answers it; 0 goes back to English (United States).
LANGID WINAPI SetThreadUILanguage(LANGID language);
}
