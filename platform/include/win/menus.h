// Menus: a window's system menu, which a program may extend with its own items (the items
// it adds reach the window as WM_SYSCOMMAND with their ids), and reading a menu's items.
//
// There is no screen, so a menu is never shown: it is the list of its items. A window's
// system menu is made on the first GetSystemMenu(window, FALSE) with the standard items
// (Restore, Move, Size, Minimize, Maximize, a separator, Close) and goes with the window.
#pragma once

#include "win/types.h"

// AppendMenu and GetMenuString flags.
#define MF_STRING 0x00000000u
#define MF_BYCOMMAND 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u

// System commands of the standard system menu items.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_RESTORE 0xF120
#ifndef SC_CLOSE
#define SC_CLOSE 0xF060
#endif

extern "C" {

// The window's system menu (made on first use); with `revert` TRUE the menu goes back to
// the standard items and the answer is NULL. NULL (ERROR_INVALID_WINDOW_HANDLE) for a
// window that does not exist.
HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert);
// Adds an item at the end: a separator (MF_SEPARATOR, `item` and `text` unused) or a text
// item with the command id `item`. FALSE (ERROR_INVALID_MENU_HANDLE) for a menu that does
// not exist; FALSE (ERROR_INVALID_PARAMETER) for a text item without text or a pop-up item
// (pop-up menus are not kept).
BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text);
// The number of items, or -1 (ERROR_INVALID_MENU_HANDLE).
INT WINAPI GetMenuItemCount(HMENU menu);
// The command id of the item at `position`: 0 for a separator, 0xFFFFFFFF when there is no
// such item or menu.
UINT WINAPI GetMenuItemID(HMENU menu, INT position);
// The text of an item chosen by command id (MF_BYCOMMAND) or by position (MF_BYPOSITION),
// copied up to `max` - 1 characters and terminated; the answer is the characters copied
// (with no buffer, the text's length). 0 when there is no such item (a separator has no text).
INT WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR text, INT max, UINT flags);

}  // extern "C"
