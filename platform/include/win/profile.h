// Profile (INI) files with the Windows rules.
//
// Reading: sections and keys match without regard to case, the first match wins, blanks
// around names and values are trimmed, a value in matching single or double quotes loses
// them. Files in 8-bit text (Windows-1252), and in UTF-8, UTF-16LE or UTF-16BE with their
// byte-order marks, are read.
// A file name without a folder means the Windows folder (C:\Windows). A zero at the end
// of a file (one written with its terminating NUL) is no entry. Share modes hold: a file
// that a handle holds without FILE_SHARE_READ reads as a missing file, one held without
// write sharing cannot be written (ERROR_SHARING_VIOLATION).
// Writing: a new file is written in 8-bit text with CRLF line ends; an existing file keeps
// everything but the changed line (comments, order, other sections), and its encoding.
// A file read many times in a row is parsed once (cached by path, modification time and
// size; our own writes refresh the cache).
#pragma once

#include "win/types.h"

extern "C" {

// The value of [section] key, else `defaultValue` (trailing blanks removed); copied into
// `returned` of `size` characters, cut to size-1. Returns the number of characters
// copied without the NUL.
// section NULL: every section name, each NUL-terminated, with a second NUL at the end;
// key NULL: every key of the section the same way (lines without '=' are left out). When such a list does not fit it is
// cut and ends with two NULs, and the result is size-2.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                                      LPWSTR returned, DWORD size, LPCWSTR fileName);
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                      LPSTR returned, DWORD size, LPCSTR fileName);
// The value read as an integer: optional blanks, an optional sign, then decimal digits up
// to the first non-digit, in decimal; a value
// without digits gives 0; a missing key gives `defaultValue`. A NULL section gives 0.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Every section name of the file, each NUL-terminated, with a second NUL at the end; cut
// like the lists above (result size-2). A missing file gives an empty list.
DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR returned, DWORD size, LPCWSTR fileName);
DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR returned, DWORD size, LPCSTR fileName);
// Every "key=value" line of the section (lines without '=' too), each NUL-terminated,
// with a second NUL at the end; cut like the lists above (result size-2). Success sets the
// last error to 0.
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR returned, DWORD size, LPCWSTR fileName);
// value NULL deletes the key; key NULL deletes the whole section. Creates the file (and
// the section) when needed. FALSE with the last error when the file cannot be written,
// and with ERROR_INVALID_PARAMETER when a section, key or value holds a line break. A NULL
// section fails with ERROR_FILE_NOT_FOUND (all three NULL: nothing to flush, TRUE); an
// empty file name with ERROR_ACCESS_DENIED.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

}  // extern "C"
