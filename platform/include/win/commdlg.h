// The common file dialogs: GetOpenFileNameW and GetSaveFileNameW, and CommDlgExtendedError.
//
// Each dialog is a real modal window owned by hwndOwner, so the window layer's modal rules
// hold (the owner is disabled while it runs) and an Explorer-style hook runs in a child
// dialog of its own. There is no one at the screen: the scripted user (platform/
// scripted_user.h) types the name it was told to choose and presses OK, or Cancel. Without
// a scripted user, or with nothing queued for the dialog, the dialog is cancelled as a
// user's Cancel would: the function answers FALSE and CommDlgExtendedError 0.
//
// What a choice goes through, in this order, once OK is pressed:
//   - an empty name, or one with wildcards, chooses nothing (the dialog stays open);
//   - a relative name is taken in the dialog's folder; an existing folder is entered;
//   - a name with characters a file name cannot hold: message box, the dialog stays open;
//   - lpstrDefExt (its first three characters) is added when the name has no extension;
//   - OFN_PATHMUSTEXIST (and OFN_FILEMUSTEXIST): a missing folder, message box, stays open;
//   - OFN_FILEMUSTEXIST: a missing file, message box, stays open;
//   - save with OFN_OVERWRITEPROMPT and an existing file: a yes/no message box; No stays;
//   - a path that does not fit nMaxFile characters ends the dialog: FALSE,
//     FNERR_BUFFERTOOSMALL and the first character of lpstrFile holds the size needed in
//     characters, its zero included (a title that does not fit nMaxFileTitle ends it the
//     same way, lpstrFile untouched);
//   - the record is filled (lpstrFile, nFileOffset, nFileExtension, lpstrFileTitle,
//     nFilterIndex, OFN_READONLY, OFN_EXTENSIONDIFFERENT);
//   - the hook's CDN_FILEOK: a hook that answers nonzero with a nonzero DWLP_MSGRESULT
//     keeps the dialog open; otherwise the dialog ends with TRUE and, without
//     OFN_NOCHANGEDIR, the current folder becomes the chosen file's folder.
//
// The hook (OFN_EXPLORER | OFN_ENABLEHOOK) sees WM_INITDIALOG (lParam: the record), then
// WM_NOTIFY CDN_INITDONE, then CDN_FILEOK for each accepted choice, then WM_DESTROY.
// Without OFN_EXPLORER the hook is not called.
//
// Input that is refused before the dialog opens (FALSE):
//   - lStructSize other than sizeof(OPENFILENAMEW) or OPENFILENAME_SIZE_VERSION_400W:
//     CDERR_STRUCTSIZE; a NULL record: CDERR_INITIALIZATION;
//   - lpstrFile NULL or nMaxFile 0: CDERR_INITIALIZATION;
//   - OFN_ENABLEHOOK without lpfnHook: CDERR_NOHOOK; OFN_ENABLETEMPLATE without a template
//     that loads: CDERR_FINDRESFAILURE;
//   - an initial lpstrFile without its zero within nMaxFile characters, or holding
//     characters a file name cannot hold (wildcards aside): FNERR_INVALIDFILENAME;
//   - lpstrFilter, which nothing else bounds, is read pair by pair up to its closing empty
//     string and never beyond kMaxFilterChars characters; a list not closed within them,
//     or a description without a pattern: CDERR_INITIALIZATION. (A list that lacks its
//     closing zero inside a shorter buffer cannot be told from one that goes on: like any
//     unterminated string it is the caller's fault.)
#pragma once

#include <cstddef>

#include "win/user.h"

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* lpEditInfo;
    LPCSTR lpstrPrompt;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

// The size of the record before its last three members.
#define OPENFILENAME_SIZE_VERSION_400W (offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(LPCWSTR))

// The longest filter list read, in characters, its closing empty string included.
constexpr DWORD kMaxFilterChars = 4096;

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_ENABLETEMPLATEHANDLE 0x00000080u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_SHAREAWARE 0x00004000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_NOTESTFILECREATE 0x00010000u
#define OFN_NONETWORKBUTTON 0x00020000u
#define OFN_NOLONGNAMES 0x00040000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLEINCLUDENOTIFY 0x00400000u
#define OFN_ENABLESIZING 0x00800000u
#define OFN_DONTADDTORECENT 0x02000000u
#define OFN_FORCESHOWHIDDEN 0x10000000u

// Notifications to an Explorer-style hook (WM_NOTIFY, lParam an OFNOTIFYW).
#define CDN_FIRST (0u - 601u)
#define CDN_INITDONE (CDN_FIRST - 0u)
#define CDN_SELCHANGE (CDN_FIRST - 1u)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2u)
#define CDN_SHAREVIOLATION (CDN_FIRST - 3u)
#define CDN_HELP (CDN_FIRST - 4u)
#define CDN_FILEOK (CDN_FIRST - 5u)
#define CDN_TYPECHANGE (CDN_FIRST - 6u)

struct OFNOTIFYW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
};
using LPOFNOTIFYW = OFNOTIFYW*;

// Controls of the dialog (the ids hooks and the scripted user look for).
#define chx1 0x0410
#define stc2 0x0441
#define stc3 0x0442
#define cmb1 0x0470
#define edt1 0x0480

// CommDlgExtendedError codes.
#define CDERR_DIALOGFAILURE 0xFFFFu
#define CDERR_GENERALCODES 0x0000u
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define CDERR_NOTEMPLATE 0x0003u
#define CDERR_NOHINSTANCE 0x0004u
#define CDERR_LOADSTRFAILURE 0x0005u
#define CDERR_FINDRESFAILURE 0x0006u
#define CDERR_LOADRESFAILURE 0x0007u
#define CDERR_LOCKRESFAILURE 0x0008u
#define CDERR_MEMALLOCFAILURE 0x0009u
#define CDERR_MEMLOCKFAILURE 0x000Au
#define CDERR_NOHOOK 0x000Bu
#define CDERR_REGISTERMSGFAIL 0x000Cu
#define FNERR_FILENAMECODES 0x3000u
#define FNERR_SUBCLASSFAILURE 0x3001u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u

extern "C" {

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn);
// The error of this thread's last common dialog call; 0 after success or a cancel.
DWORD WINAPI CommDlgExtendedError();

}  // extern "C"
