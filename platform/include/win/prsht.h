// Property sheets: pages made from dialog templates, shown under a tab control with OK, Cancel
// and Apply, as the common controls library provides them. Structures follow their documented
// layouts; the page and header sizes of the earlier layouts are accepted.
#pragma once

#include <cstddef>

#include "win/user.h"

// A dialog template header, as stored in a dialog resource (packed to two bytes).
#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
};
#pragma pack(pop)
using LPDLGTEMPLATEW = DLGTEMPLATE*;
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
using LPCDLGTEMPLATE = const DLGTEMPLATE*;
using PROPSHEETPAGE_RESOURCE = LPCDLGTEMPLATE;

// A page handle, made by CreatePropertySheetPageW.
DECLARE_HANDLE(HPROPSHEETPAGE);

#define MAXPROPPAGES 100

struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT(CALLBACK*)(HWND hwnd, UINT message, PROPSHEETPAGEW* page);

// Page flags.
#define PSP_DEFAULT 0x00000000u
#define PSP_DLGINDIRECT 0x00000001u
#define PSP_USEHICON 0x00000002u
#define PSP_USEICONID 0x00000004u
#define PSP_USETITLE 0x00000008u
#define PSP_RTLREADING 0x00000010u
#define PSP_HASHELP 0x00000020u
#define PSP_USEREFPARENT 0x00000040u
#define PSP_USECALLBACK 0x00000080u
#define PSP_PREMATURE 0x00000400u
#define PSP_HIDEHEADER 0x00000800u
#define PSP_USEHEADERTITLE 0x00001000u
#define PSP_USEHEADERSUBTITLE 0x00002000u
#define PSP_USEFUSIONCONTEXT 0x00004000u

// Messages of a page's callback.
#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCWSTR pszTemplate;
        PROPSHEETPAGE_RESOURCE pResource;
    };
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    UINT* pcRefParent;
    LPCWSTR pszHeaderTitle;
    LPCWSTR pszHeaderSubTitle;
    HANDLE hActCtx;
    union {
        HBITMAP hbmHeader;
        LPCWSTR pszbmHeader;
    };
};
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;
using PROPSHEETPAGEW_V4 = PROPSHEETPAGEW;

#define PROPSHEETPAGEW_V1_SIZE (offsetof(PROPSHEETPAGEW, pcRefParent) + sizeof(UINT*))
#define PROPSHEETPAGEW_V2_SIZE (offsetof(PROPSHEETPAGEW, pszHeaderSubTitle) + sizeof(LPCWSTR))
#define PROPSHEETPAGEW_V3_SIZE (offsetof(PROPSHEETPAGEW, hActCtx) + sizeof(HANDLE))
#define PROPSHEETPAGEW_V4_SIZE (sizeof(PROPSHEETPAGEW))

// Sheet flags.
#define PSH_DEFAULT 0x00000000u
#define PSH_PROPTITLE 0x00000001u
#define PSH_USEHICON 0x00000002u
#define PSH_USEICONID 0x00000004u
#define PSH_PROPSHEETPAGE 0x00000008u
#define PSH_WIZARDHASFINISH 0x00000010u
#define PSH_WIZARD 0x00000020u
#define PSH_USEPSTARTPAGE 0x00000040u
#define PSH_NOAPPLYNOW 0x00000080u
#define PSH_USECALLBACK 0x00000100u
#define PSH_HASHELP 0x00000200u
#define PSH_MODELESS 0x00000400u
#define PSH_RTLREADING 0x00000800u
#define PSH_WIZARDCONTEXTHELP 0x00001000u
#define PSH_AEROWIZARD 0x00004000u
#define PSH_WATERMARK 0x00008000u
#define PSH_USEHBMWATERMARK 0x00010000u
#define PSH_USEHPLWATERMARK 0x00020000u
#define PSH_STRETCHWATERMARK 0x00040000u
#define PSH_HEADER 0x00080000u
#define PSH_USEHBMHEADER 0x00100000u
#define PSH_USEPAGELANG 0x00200000u
#define PSH_WIZARD_LITE 0x00400000u
#define PSH_WIZARD97 0x01000000u
#define PSH_NOCONTEXTHELP 0x02000000u
#define PSH_RESIZABLE 0x04000000u
#define PSH_HEADERBITMAP 0x08000000u
#define PSH_NOMARGIN 0x10000000u

// Messages of the sheet's callback.
#define PSCB_INITIALIZED 1
#define PSCB_PRECREATE 2
#define PSCB_BUTTONPRESSED 3

using PFNPROPSHEETCALLBACK = INT(CALLBACK*)(HWND hwnd, UINT message, LPARAM lParam);

struct PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCWSTR pStartPage;
    };
    union {
        LPCPROPSHEETPAGEW ppsp;
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;
    union {
        HBITMAP hbmWatermark;
        LPCWSTR pszbmWatermark;
    };
    HPALETTE hplWatermark;
    union {
        HBITMAP hbmHeader;
        LPCWSTR pszbmHeader;
    };
};
using LPPROPSHEETHEADERW = PROPSHEETHEADERW*;
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;
using PROPSHEETHEADERW_V2 = PROPSHEETHEADERW;

#define PROPSHEETHEADERW_V1_SIZE (offsetof(PROPSHEETHEADERW, pfnCallback) + sizeof(PFNPROPSHEETCALLBACK))
#define PROPSHEETHEADERW_V2_SIZE (sizeof(PROPSHEETHEADERW))

// Adding pages through a caller's function (printer and shell extensions).
using LPFNADDPROPSHEETPAGE = BOOL(CALLBACK*)(HPROPSHEETPAGE page, LPARAM lParam);
using LPFNADDPROPSHEETPAGES = BOOL(CALLBACK*)(LPVOID data, LPFNADDPROPSHEETPAGE add, LPARAM lParam);

// Notifications a page receives in WM_NOTIFY (the sheet is hwndFrom).
#define PSN_FIRST (0U - 200U)
#define PSN_LAST (0U - 299U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#define PSN_GETOBJECT (PSN_FIRST - 10)
#define PSN_TRANSLATEACCELERATOR (PSN_FIRST - 12)
#define PSN_QUERYINITIALFOCUS (PSN_FIRST - 13)

// Answers to PSN_APPLY (through DWLP_MSGRESULT).
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
#define PSNRET_MESSAGEHANDLED 3

// PSN_APPLY's lParam is TRUE when the sheet closes (OK) and FALSE for Apply; PSN_RESET's is
// TRUE when the sheet was closed by its close box.
struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};
using LPPSHNOTIFY = PSHNOTIFY*;

// Messages to the sheet.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_SETFINISHTEXTA (WM_USER + 115)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_INSERTPAGE (WM_USER + 119)
#define PSM_SETTITLEW (WM_USER + 120)
#define PSM_SETTITLE PSM_SETTITLEW
#define PSM_SETFINISHTEXTW (WM_USER + 121)
#define PSM_SETHEADERTITLEW (WM_USER + 126)
#define PSM_SETHEADERSUBTITLEW (WM_USER + 128)
#define PSM_HWNDTOINDEX (WM_USER + 129)
#define PSM_INDEXTOHWND (WM_USER + 130)
#define PSM_PAGETOINDEX (WM_USER + 131)
#define PSM_INDEXTOPAGE (WM_USER + 132)
#define PSM_IDTOINDEX (WM_USER + 133)
#define PSM_INDEXTOID (WM_USER + 134)
#define PSM_GETRESULT (WM_USER + 135)
#define PSM_RECALCPAGESIZES (WM_USER + 136)

// Buttons for PSM_PRESSBUTTON.
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6
#define PSBTN_MAX 6

// Wizard buttons for PSM_SETWIZBUTTONS.
#define PSWIZB_BACK 0x00000001u
#define PSWIZB_NEXT 0x00000002u
#define PSWIZB_FINISH 0x00000004u
#define PSWIZB_DISABLEDFINISH 0x00000008u

// The sheet's buttons are dialog items with these ids.
#define IDC_PROPSHEET_TAB 0x3020
#define IDC_PROPSHEET_APPLY 0x3021

// PropertySheetW's answers beyond TRUE / FALSE / -1.
#define ID_PSRESTARTWINDOWS 0x2
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

// Message helpers.
#define PropSheet_SetCurSel(sheet, page, index) \
    static_cast<BOOL>(SendMessageW((sheet), PSM_SETCURSEL, static_cast<WPARAM>(index), \
                                   reinterpret_cast<LPARAM>(page)))
#define PropSheet_RemovePage(sheet, index, page) \
    SendMessageW((sheet), PSM_REMOVEPAGE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(page))
#define PropSheet_AddPage(sheet, page) \
    static_cast<BOOL>(SendMessageW((sheet), PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(page)))
#define PropSheet_Changed(sheet, page) \
    SendMessageW((sheet), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0)
#define PropSheet_UnChanged(sheet, page) \
    SendMessageW((sheet), PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0)
#define PropSheet_RestartWindows(sheet) SendMessageW((sheet), PSM_RESTARTWINDOWS, 0, 0)
#define PropSheet_RebootSystem(sheet) SendMessageW((sheet), PSM_REBOOTSYSTEM, 0, 0)
#define PropSheet_CancelToClose(sheet) PostMessageW((sheet), PSM_CANCELTOCLOSE, 0, 0)
#define PropSheet_QuerySiblings(sheet, wParam, lParam) \
    SendMessageW((sheet), PSM_QUERYSIBLINGS, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam))
#define PropSheet_Apply(sheet) static_cast<BOOL>(SendMessageW((sheet), PSM_APPLY, 0, 0))
#define PropSheet_SetTitle(sheet, style, text) \
    SendMessageW((sheet), PSM_SETTITLEW, static_cast<WPARAM>(style), reinterpret_cast<LPARAM>(text))
#define PropSheet_PressButton(sheet, button) \
    PostMessageW((sheet), PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0)
#define PropSheet_GetTabControl(sheet) \
    reinterpret_cast<HWND>(SendMessageW((sheet), PSM_GETTABCONTROL, 0, 0))
#define PropSheet_GetCurrentPageHwnd(sheet) \
    reinterpret_cast<HWND>(SendMessageW((sheet), PSM_GETCURRENTPAGEHWND, 0, 0))
#define PropSheet_HwndToIndex(sheet, page) \
    static_cast<INT>(SendMessageW((sheet), PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0))
#define PropSheet_IndexToHwnd(sheet, index) \
    reinterpret_cast<HWND>(SendMessageW((sheet), PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0))
#define PropSheet_PageToIndex(sheet, page) \
    static_cast<INT>(SendMessageW((sheet), PSM_PAGETOINDEX, 0, reinterpret_cast<LPARAM>(page)))
#define PropSheet_IndexToPage(sheet, index) \
    reinterpret_cast<HPROPSHEETPAGE>(SendMessageW((sheet), PSM_INDEXTOPAGE, static_cast<WPARAM>(index), 0))
#define PropSheet_GetResult(sheet) static_cast<INT>(SendMessageW((sheet), PSM_GETRESULT, 0, 0))

extern "C" {

// Copies the page description; with PSP_USECALLBACK the page's callback receives PSPCB_ADDREF
// here and PSPCB_RELEASE when the page is destroyed. NULL with the last error set on failure.
HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);

// Destroys a page that was not handed to PropertySheetW.
BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page);

// Shows a modal sheet. Answers 1 when the user saved changes (OK or Apply went through),
// 0 when nothing was saved, -1 on failure; ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM when a
// page asked for it. The pages handed in are destroyed before it returns.
INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header);

}  // extern "C"
