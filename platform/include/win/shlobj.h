// Shell services: the folder dialog (SHBrowseForFolderW), item id lists and the special
// folders of the machine (SHGetSpecialFolderPathW), with the task allocator that owns the
// id lists the shell hands out.
//
// Special folders as the machine lays them out (the account is the caller's, see
// win/security.h; its profile is C:\Users\<account>):
//   CSIDL_PROFILE           C:\Users\<account>
//   CSIDL_APPDATA           C:\Users\<account>\AppData\Roaming
//   CSIDL_LOCAL_APPDATA     C:\Users\<account>\AppData\Local
//   CSIDL_PERSONAL          C:\Users\<account>\Documents
//   CSIDL_DESKTOPDIRECTORY  C:\Users\<account>\Desktop
//   CSIDL_COMMON_APPDATA    C:\ProgramData
//   CSIDL_WINDOWS           C:\Windows
//   CSIDL_SYSTEM            C:\Windows\System32
//   CSIDL_PROGRAM_FILES     C:\Program Files
// SHGetSpecialFolderPathW answers FALSE for any other folder number, and for a folder that
// does not exist unless it is asked to create it (fCreate, or CSIDL_FLAG_CREATE in the
// number); CSIDL_FLAG_DONT_VERIFY answers the path without looking. The buffer (MAX_PATH
// characters) is written only on success.
//
// The folder dialog is a real modal window owned by hwndOwner and answered by the scripted
// user (platform/scripted_user.h: PathDialog::Folder), or cancelled when no one answers. Its
// callback hears BFFM_INITIALIZED once the dialog is made; BFFM_SELCHANGED (lParam: the new
// selection's id list, valid during the call) whenever the selection changes, by
// BFFM_SETSELECTIONW or by the user's choice; a choice confirmed with OK ends the dialog.
// A choice that is no existing folder, or lies outside pidlRoot, is refused and the dialog
// stays open. The selection starts at pidlRoot, else at the desktop, which is no file-system
// folder: with BIF_RETURNONLYFSDIRS OK then chooses nothing. The answer is an id list to
// free with CoTaskMemFree (or ILFree), or NULL when cancelled.
#pragma once

#include "win/user.h"

struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

using BFFCALLBACK = INT(CALLBACK*)(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    INT iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200u

// Callback messages.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
// Messages to the dialog.
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)

// Folder numbers.
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

extern "C" {

PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(LPBROWSEINFOW info);
// The file-system path of an id list (MAX_PATH characters); FALSE for a list that names no
// file-system folder (or one that does not fit).
BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path);
// The id list of an existing file or folder; NULL when there is none.
PIDLIST_ABSOLUTE WINAPI ILCreateFromPathW(LPCWSTR path);
void WINAPI ILFree(PIDLIST_ABSOLUTE pidl);
BOOL WINAPI SHGetSpecialFolderPathW(HWND hwnd, LPWSTR path, INT csidl, BOOL create);

// The task allocator (blocks from the process heap).
LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes);
void WINAPI CoTaskMemFree(LPVOID block);

}  // extern "C"
