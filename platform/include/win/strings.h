// Strings: the lstr* family, code-page conversion, bounded formatting in the Windows
// conventions, and character case. Rectangles and MulDiv live in win/rect.h.
//
// Code pages: CP_ACP (and CP_OEMCP, CP_THREAD_ACP) is fixed to Windows-1252 on this
// platform; CP_UTF8 and 1252 itself are also known. Characters a code page cannot hold
// become the default character ('?' unless the caller gives one); there is no best-fit
// mapping.
//
// Formatting: only bounded forms exist. The wide functions read %s and %c as wide, %hs/%hc
// as 8-bit, %ls/%lc as wide and %S/%C as "the other width"; the 8-bit functions read %s as
// 8-bit and %S as wide. Sizes: h (16-bit), l (32-bit, as LONG), ll, I64 (64-bit), I32,
// I and z (pointer-sized). Flags '-', '0', '+', ' ', '#'; width and precision (also '*').
// Conversions d i u x X o c s S p (no %n); the CRT forms (_snwprintf, swprintf_s, _snprintf)
// also take e E f g G; wsprintf forms do not (as on Windows).
#pragma once

#include <cstdarg>

#include "win/types.h"
#include "win/rect.h"
#include "win/environment.h"

#ifndef WINAPIV
#define WINAPIV
#endif

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

// The truncation request of the _s formatting functions.
#define _TRUNCATE (static_cast<size_t>(-1))

extern "C" {

// ---- lstr* (wide and 8-bit). NULL pointers are tolerated as Windows does: lengths of
// NULL are 0, copies to or from NULL return NULL.
int WINAPI lstrlenW(LPCWSTR text);
int WINAPI lstrlenA(LPCSTR text);
LPWSTR WINAPI lstrcpyW(LPWSTR dest, LPCWSTR src);
LPSTR WINAPI lstrcpyA(LPSTR dest, LPCSTR src);
// Copies at most maxLength-1 characters and always terminates (maxLength > 0).
LPWSTR WINAPI lstrcpynW(LPWSTR dest, LPCWSTR src, int maxLength);
LPSTR WINAPI lstrcpynA(LPSTR dest, LPCSTR src, int maxLength);
LPWSTR WINAPI lstrcatW(LPWSTR dest, LPCWSTR src);
LPSTR WINAPI lstrcatA(LPSTR dest, LPCSTR src);
// Return -1, 0 or 1, in the Windows word sort: punctuation and symbols (apostrophe and
// hyphen first, then ' !"#$%&()*,./:;?@[\]^_`{|}~+<=>', then others) before digits, digits
// before letters, letters in alphabet order; only for strings equal but for case does
// lstrcmp put a lower-case letter before its upper-case form. NULL sorts first.
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b);
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);

// The same comparison (any locale) with the answer CSTR_LESS_THAN, CSTR_EQUAL or
// CSTR_GREATER_THAN; a length of -1 means zero-terminated. Flags: NORM_IGNORECASE, and
// SORT_STRINGSORT, NORM_IGNOREKANATYPE, NORM_IGNOREWIDTH (which change nothing for these
// tables); others give 0 with ERROR_INVALID_FLAGS, a NULL string 0 with
// ERROR_INVALID_PARAMETER.
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3
#define NORM_IGNORECASE 0x00000001
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define SORT_STRINGSORT 0x00001000
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007F
int WINAPI CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int na, LPCWSTR b, int nb);

// ---- Code pages.
UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();
BOOL WINAPI IsValidCodePage(UINT codePage);
// cbMultiByte -1 converts through the terminating NUL (counted in the result);
// cchWideChar 0 returns the needed count without writing. A too-small output fails with
// ERROR_INSUFFICIENT_BUFFER; bad flags or code pages with ERROR_INVALID_FLAGS /
// ERROR_INVALID_PARAMETER; MB_ERR_INVALID_CHARS with ERROR_NO_UNICODE_TRANSLATION.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                               LPWSTR wideChar, int cchWideChar);
// Same size rules. defaultChar/usedDefaultChar must be NULL for CP_UTF8.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                               LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

// ---- Formatting. All results count characters without the terminating NUL.
// wsprintf: the output buffer holds up to 1024 characters (the documented limit); longer
// output is cut to 1023 characters and terminated.
int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...);
int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...);
int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args);
// _snwprintf: writes at most `count` characters; when the output has exactly `count`
// characters no NUL is written, when it has more the result is -1 (the buffer then holds
// the first `count` characters, unterminated).
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...);
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
// swprintf_s: always terminates; output that does not fit empties the buffer and returns
// -1 with ERRNO-style failure (no partial text).
int swprintf_s(WCHAR* buffer, size_t sizeInWords, const WCHAR* format, ...);
int vswprintf_s(WCHAR* buffer, size_t sizeInWords, const WCHAR* format, va_list args);
// _snwprintf_s: like swprintf_s, but with count == _TRUNCATE output that does not fit is
// cut to the buffer (terminated) and the result is -1.
int _snwprintf_s(WCHAR* buffer, size_t sizeInWords, size_t count, const WCHAR* format, ...);
int _vsnwprintf_s(WCHAR* buffer, size_t sizeInWords, size_t count, const WCHAR* format, va_list args);
int _snprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, ...);

// ---- Case. CharUpperW/CharLowerW convert a string in place and return it; when the
// pointer's high word is 0 its low word is one character and the converted character is
// returned the same way.
LPWSTR WINAPI CharUpperW(LPWSTR text);
LPWSTR WINAPI CharLowerW(LPWSTR text);
LPSTR WINAPI CharUpperA(LPSTR text);
LPSTR WINAPI CharLowerA(LPSTR text);
DWORD WINAPI CharUpperBuffW(LPWSTR text, DWORD length);
DWORD WINAPI CharLowerBuffW(LPWSTR text, DWORD length);
BOOL WINAPI IsCharAlphaW(WCHAR c);
BOOL WINAPI IsCharAlphaNumericW(WCHAR c);
BOOL WINAPI IsCharUpperW(WCHAR c);
BOOL WINAPI IsCharLowerW(WCHAR c);
LPWSTR WINAPI CharNextW(LPCWSTR text);
LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR current);

}  // extern "C"

// The names without W/A suffix, for the wide-character build.
inline int lstrlen(LPCWSTR s) { return lstrlenW(s); }
inline int lstrlen(LPCSTR s) { return lstrlenA(s); }
inline LPWSTR lstrcpy(LPWSTR d, LPCWSTR s) { return lstrcpyW(d, s); }
inline LPSTR lstrcpy(LPSTR d, LPCSTR s) { return lstrcpyA(d, s); }
inline LPWSTR lstrcpyn(LPWSTR d, LPCWSTR s, int n) { return lstrcpynW(d, s, n); }
inline LPSTR lstrcpyn(LPSTR d, LPCSTR s, int n) { return lstrcpynA(d, s, n); }
inline LPWSTR lstrcat(LPWSTR d, LPCWSTR s) { return lstrcatW(d, s); }
inline LPSTR lstrcat(LPSTR d, LPCSTR s) { return lstrcatA(d, s); }
inline int lstrcmp(LPCWSTR a, LPCWSTR b) { return lstrcmpW(a, b); }
inline int lstrcmp(LPCSTR a, LPCSTR b) { return lstrcmpA(a, b); }
inline int lstrcmpi(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b); }
inline int lstrcmpi(LPCSTR a, LPCSTR b) { return lstrcmpiA(a, b); }
inline LPWSTR CharUpper(LPWSTR s) { return CharUpperW(s); }
inline LPWSTR CharLower(LPWSTR s) { return CharLowerW(s); }
