// Windows, window classes, messages and the message queue, focus, painting and timers.
//
// The platform has no display: every window is an object of the process with a client
// surface (a 24-bit bitmap of the platform's GDI) that its painting draws into. Windows have
// no frame, so a window's rectangle and its client rectangle have the same size. A window
// belongs to the thread that created it; each thread has its own message queue.
//
// Controls and dialogs: win/user_controls.h and win/user_dialogs.h; resources:
// win/user_resources.h. All of them come with this header.
#pragma once

#include "win/errors.h"
#include "win/gdi.h"
#include "win/rect.h"
#include "win/types.h"

#ifndef ERROR_INVALID_INDEX
// Defined here only when no earlier header has defined it.
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
#ifndef ERROR_NO_WILDCARD_CHARACTERS
// The five codes below are defined only while ERROR_NO_WILDCARD_CHARACTERS is undefined, so
// together they follow that one macro rather than each its own name.
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_INVALID_DWP_HANDLE 1405L
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

// Window styles.
#define WS_OVERLAPPED 0x00000000u
// The u suffix keeps these style masks unsigned, so 0x80000000 stays a DWORD bit and does not turn
// negative when combined.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// The union of WS_BORDER and WS_DLGFRAME: 0x00800000 | 0x00400000 is 0x00C00000, so a test for
// WS_BORDER alone is also true for a captioned window.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
// WS_GROUP shares its bit with WS_MINIMIZEBOX, and WS_TABSTOP with WS_MAXIMIZEBOX below; the style
// value alone cannot tell which one was meant.
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_CHILDWINDOW WS_CHILD
// Adds up to 0x00CF0000, which because of the shared bits also reads as WS_GROUP and WS_TABSTOP.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_APPWINDOW 0x00040000u

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_GLOBALCLASS 0x4000u

// The INT value -2147483648 (0x80000000); as a position or size in CreateWindowExW it asks for the
// default instead.
#define CW_USEDEFAULT (static_cast<INT>(0x80000000))

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_POWERBROADCAST 0x0218
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_GETDLGCODE 0x0087
// WM_KEYFIRST to WM_KEYLAST, like WM_MOUSEFIRST to WM_MOUSELAST below, is an inclusive range for
// the filterMin and filterMax of GetMessageW and PeekMessageW: 0x0100 to 0x0109 takes only
// keyboard messages.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_CAPTURECHANGED 0x0215
#define MK_LBUTTON 0x0001
// Class-private messages start at WM_USER, and the dialog manager's DM_GETDEFID and DM_SETDEFID
// take its first two numbers; WM_APP starts the range above.
#define WM_USER 0x0400
#define WM_APP 0x8000

#define SIZE_RESTORED 0
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define SC_CLOSE 0xF060

// Virtual keys the dialog manager and the scripted user use.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28

// PeekMessage flags.
#define PM_NOREMOVE 0x0000u
// With PM_NOREMOVE (0) instead of PM_REMOVE the message stays queued, so a loop that only peeks
// sees the same message again.
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define SWP_NOSIZE 0x0001u
// With SWP_NOSIZE SetWindowPos ignores its cx and cy, with SWP_NOMOVE its x and y, and with
// SWP_NOZORDER its insertAfter.
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOOWNERZORDER 0x0200u
// HWND_TOP is 0, the same as a null HWND and HWND_DESKTOP, so passing nullptr as insertAfter means
// top; HWND_TOPMOST has the bits of INVALID_HANDLE_VALUE, and none of these four is a window.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
#define HWND_DESKTOP (static_cast<HWND>(nullptr))

// GetWindow and GetAncestor.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// Window longs.
#define GWLP_WNDPROC (-4)
// Window-long indexes are negative; zero and up address the window's cbWndExtra bytes, where the
// DWLP_ offsets of win/user_dialogs.h lie. GCLP_ and GCL_ indexes go to GetClassLongPtrW instead.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_WNDPROC (-24)
#define GCL_CBWNDEXTRA (-18)
#define GCL_STYLE (-26)

// RedrawWindow.
#define RDW_INVALIDATE 0x0001u
#define RDW_ERASE 0x0004u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u

// Colours of GetSysColor.
#define COLOR_WINDOW 5
// Indexes for GetSysColor and GetSysColorBrush, not in numeric order; COLOR_3DFACE is the same
// index as COLOR_BTNFACE.
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_3DFACE COLOR_BTNFACE

// cbSize must hold sizeof(WNDCLASSEXW); WNDCLASSW below is the same without cbSize and hIconSm.
struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    // Extra bytes reserved per class and per window; a window's are what non-negative indexes of
    // GetWindowLongPtrW reach, and a dialog class needs at least DLGWINDOWEXTRA of them.
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};
using PWNDCLASSEXW = WNDCLASSEXW*;
using LPWNDCLASSEXW = WNDCLASSEXW*;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// Handed to WM_NCCREATE and WM_CREATE through lParam; its size and position fields run cy, cx, y,
// x, the reverse of CreateWindowExW's x, y, width, height.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    INT cy;
    INT cx;
    INT y;
    INT x;
    // A LONG while CreateWindowExW takes a DWORD style, so a style with WS_POPUP reads here as
    // negative.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using PMSG = MSG*;
using LPMSG = MSG*;

// BeginPaint fills it and EndPaint takes it back; hdc is usable only between the two, and rcPaint
// bounds the area to redraw.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    INT x;
    INT y;
    INT cx;
    INT cy;
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

// What the lParam of WM_NOTIFY points at; larger notification structures begin with it, so the
// pointer can be read as NMHDR first and cast by code.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

extern "C" {

// Classes.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass);
ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass);
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out);
INT WINAPI GetClassNameW(HWND hwnd, LPWSTR name, INT size);
ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, INT index);

// Windows.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, INT x, INT y,
                            INT width, INT height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI IsWindow(HWND hwnd);
BOOL WINAPI IsWindowVisible(HWND hwnd);
BOOL WINAPI IsWindowEnabled(HWND hwnd);
BOOL WINAPI IsChild(HWND parent, HWND hwnd);
// SW_MINIMIZE, SW_SHOWMINIMIZED and SW_SHOWMINNOACTIVE minimise a window (WS_MINIMIZE,
// IsIconic), SW_RESTORE and SW_SHOWNORMAL restore it; either way it is painted anew.
BOOL WINAPI ShowWindow(HWND hwnd, INT command);
BOOL WINAPI IsIconic(HWND hwnd);
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable);
HWND WINAPI GetParent(HWND hwnd);
HWND WINAPI SetParent(HWND child, HWND newParent);
HWND WINAPI GetWindow(HWND hwnd, UINT command);
HWND WINAPI GetAncestor(HWND hwnd, UINT flags);
HWND WINAPI GetDesktopWindow();
HWND WINAPI GetTopWindow(HWND hwnd);
HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName);
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, INT index);
// Returns the previous value; setting GWLP_WNDPROC this way and passing the old procedure to
// CallWindowProcW chains the two procedures.
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, INT index, LONG_PTR value);
// LONG is 32-bit on every build, so on x64 a pointer read or written through these loses its upper
// half; the Ptr forms keep it.
LONG WINAPI GetWindowLongW(HWND hwnd, INT index);
LONG WINAPI SetWindowLongW(HWND hwnd, INT index, LONG value);
INT WINAPI GetDlgCtrlID(HWND hwnd);
HWND WINAPI GetDlgItem(HWND dialog, INT id);
// size counts characters including the closing zero; the answer is the length copied without it.
INT WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, INT size);
INT WINAPI GetWindowTextLengthW(HWND hwnd);
BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text);
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text);

// Rectangles and positions (client coordinates of the parent for child windows, screen
// coordinates for the others).
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect);
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect);
BOOL WINAPI MoveWindow(HWND hwnd, INT x, INT y, INT width, INT height, BOOL repaint);
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, INT x, INT y, INT cx, INT cy, UINT flags);
BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point);
BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point);
INT WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

// Window procedures and messages.
LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageW runs the window procedure and returns its result; PostMessageW only queues the
// message on the queue of the window's thread and returns at once.
LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(INT exitCode);
// With filterMin and filterMax both 0 every message qualifies; the answer is FALSE once WM_QUIT is
// taken, which is what ends the usual GetMessageW, TranslateMessage, DispatchMessageW loop.
BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageW(const MSG* msg);
BOOL WINAPI WaitMessage();
BOOL WINAPI InSendMessage();
DWORD WINAPI GetMessageTime();

// Focus and activation.
HWND WINAPI SetFocus(HWND hwnd);
HWND WINAPI GetFocus();
HWND WINAPI GetActiveWindow();
HWND WINAPI SetActiveWindow(HWND hwnd);
HWND WINAPI GetForegroundWindow();

// Mouse capture (per thread): mouse input goes to the capturing window wherever the
// pointer is; the window losing the capture is sent WM_CAPTURECHANGED (lParam: the window
// gaining it, NULL on release), also when it releases the capture itself.
HWND WINAPI SetCapture(HWND hwnd);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();
BOOL WINAPI SetForegroundWindow(HWND hwnd);

// Painting.
HDC WINAPI GetDC(HWND hwnd);
// Each GetDC pairs with a ReleaseDC on the same window, as each BeginPaint with an EndPaint.
INT WINAPI ReleaseDC(HWND hwnd, HDC hdc);
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A null rect means the whole client area; the area is painted at the next WM_PAINT, which
// UpdateWindow sends at once if any area is invalid.
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect);
BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL WINAPI UpdateWindow(HWND hwnd);
BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
INT WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
INT WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// The answer is laid out like a COLORREF, so GetRValue, GetGValue and GetBValue split it.
DWORD WINAPI GetSysColor(INT index);
HBRUSH WINAPI GetSysColorBrush(INT index);

// Timers.
UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// SetTimer answers with the timer's id, 0 on failure; KillTimer must be given the same window and
// id that SetTimer used.
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);

}  // extern "C"

#include "win/user_controls.h"
#include "win/user_dialogs.h"
#if __has_include("win/user_resources.h")
#include "win/user_resources.h"
#endif
