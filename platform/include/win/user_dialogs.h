// Dialogs from binary templates, the dialog manager's helpers, message boxes and the
// system's metrics. Included by win/user.h.
#pragma once

#include "win/types.h"

using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// The dialog class as an integer atom, 0x8002, which IS_INTRESOURCE reports as such rather than as
// a string.
#define WC_DIALOG (MAKEINTRESOURCEW(0x8002))

// Dialog styles.
#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_LOCALEDIT 0x20u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_NOIDLEMSG 0x100u
#define DS_SETFOREGROUND 0x200u
#define DS_3DLOOK 0x0004u
#define DS_FIXEDSYS 0x0008u
#define DS_NOFAILCREATE 0x0010u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define DS_CENTERMOUSE 0x1000u
#define DS_CONTEXTHELP 0x2000u
// DS_SETFONT | DS_FIXEDSYS is 0x48.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// The dialog window's extra bytes.
#define DWLP_MSGRESULT 0
// Offsets into the dialog window's extra bytes for GetWindowLongPtrW and SetWindowLongPtrW; they
// follow pointer size: DWLP_DLGPROC is 8 and DWLP_USER 16 on x64, 4 and 8 on x86.
#define DWLP_DLGPROC (DWLP_MSGRESULT + static_cast<INT>(sizeof(LRESULT)))
#define DWLP_USER (DWLP_DLGPROC + static_cast<INT>(sizeof(DLGPROC)))
// On x64 the DWLP_USER slot ends at byte 24, within these 30.
#define DLGWINDOWEXTRA 30

// Dialog manager messages and codes.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// The high word of DM_GETDEFID's answer equals DC_HASDEFID when there is a default button, and its
// low word is that button's id.
#define DC_HASDEFID 0x534B
#define WM_NEXTDLGCTL 0x0028

#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
// DLGC_WANTALLKEYS and DLGC_WANTMESSAGE are the same bit.
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Command ids.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
// Many labels can share -1, so GetDlgItem with it cannot single one out.
#define IDC_STATIC (-1)

// Message boxes.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
// type & MB_TYPEMASK picks the buttons, type & MB_ICONMASK the icon: MB_YESNO | MB_ICONQUESTION is
// 0x24, giving 4 and 0x20.
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

#define SPI_GETWORKAREA 0x0030u
#define SPI_GETNONCLIENTMETRICS 0x0029u

extern "C" {

// Templates are DLGTEMPLATE or DLGTEMPLATEEX blocks, read by their documented layouts.
HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND parent, DLGPROC proc,
                                       LPARAM param);
// Runs the dialog modally and returns the result that EndDialog is given.
INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND parent, DLGPROC proc,
                                       LPARAM param);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// TRUE means the message was handled for the dialog, and then it must not also be passed to
// TranslateMessage and DispatchMessageW.
BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg);
// Converts a rectangle from dialog units to pixels of the dialog's font.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
// The horizontal base unit in the low word, the vertical in the high word.
LONG WINAPI GetDialogBaseUnits();
HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// translated receives FALSE when the text is not a number.
UINT WINAPI GetDlgItemInt(HWND dialog, INT id, BOOL* translated, BOOL isSigned);
BOOL WINAPI SetDlgItemInt(HWND dialog, INT id, UINT value, BOOL isSigned);
UINT WINAPI GetDlgItemTextW(HWND dialog, INT id, LPWSTR text, INT size);
BOOL WINAPI SetDlgItemTextW(HWND dialog, INT id, LPCWSTR text);
BOOL WINAPI CheckDlgButton(HWND dialog, INT id, UINT check);
UINT WINAPI IsDlgButtonChecked(HWND dialog, INT id);
// Checks checkId and unchecks every other button with an id in firstId to lastId.
BOOL WINAPI CheckRadioButton(HWND dialog, INT firstId, INT lastId, INT checkId);
LRESULT WINAPI SendDlgItemMessageW(HWND dialog, INT id, UINT message, WPARAM wParam, LPARAM lParam);

// The answer is the id of the chosen button, IDOK to IDCONTINUE above.
INT WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
INT WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL WINAPI MessageBeep(UINT type);
INT WINAPI GetSystemMetrics(INT index);
BOOL WINAPI SystemParametersInfoW(UINT action, UINT param, PVOID value, UINT winIni);

}  // extern "C"
