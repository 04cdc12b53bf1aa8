// Menus: a window's system menu, which a program may extend with its own items (the items
// it adds reach the window as WM_SYSCOMMAND with their ids), menus loaded from a module's
// resources (the menu template the resource compiler writes), the menu of a top-level
// window, and reading a menu's items.
//
// There is no screen, so a menu is never shown: it is the list of its items. A window's
// system menu is made on the first GetSystemMenu(window, FALSE) with the standard items
// (Restore, Move, Size, Minimize, Maximize, a separator, Close) and goes with the window;
// so does the menu a top-level window was created with or given (SetMenu).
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
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_HELP 0x00004000u

#ifndef ERROR_CHILD_WINDOW_MENU
#define ERROR_CHILD_WINDOW_MENU 1436L
#endif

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
INT WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, INT max, UINT flags);
// An item's flags (MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP ...); for a pop-up item the
// number of its items in the high byte. 0xFFFFFFFF when there is no such item. By command id
// the pop-ups are searched too.
UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags);
// The menu the pop-up item at `position` opens; NULL for another item.
HMENU WINAPI GetSubMenu(HMENU menu, INT position);

// A menu from the module's RT_MENU resource (language chosen as FindResourceW chooses);
// NULL with the look-up's error when there is none, with ERROR_INVALID_DATA when its
// template is malformed. A pop-up item's id reads as 0xFFFFFFFF (GetMenuItemID).
HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name);
// Destroys the menu and its pop-ups; FALSE (ERROR_INVALID_MENU_HANDLE) for no menu.
BOOL WINAPI DestroyMenu(HMENU menu);
// The menu of a top-level window, or NULL.
HMENU WINAPI GetMenu(HWND hwnd);
// Gives a top-level window its menu (NULL takes it away; the menu it had is not destroyed);
// FALSE for a child window (ERROR_CHILD_WINDOW_MENU) or a menu that does not exist.
BOOL WINAPI SetMenu(HWND hwnd, HMENU menu);

}  // extern "C"
