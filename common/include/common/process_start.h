// Starting an outside program as the printing user on the user's desktop.
#pragma once

#include "windows.h"

#define PROCESS_COMMAND_LINE_CHARS 320

// Starts "program" followed by one blank and `arguments` as the user whose token the calling
// thread holds (the impersonated printing user). Always TRUE: a started program is seen
// only in `processInfo` (callers clear it first and treat a zero process handle as a
// program that did not start). Nothing starts when the thread holds no token (the
// process's own token never stands in for the user's), when the user's token is refused,
// when the program path holds a double quote, or when the command line would exceed 319
// characters. No handles are inherited.
BOOL StartProcessInUserSession(LPCWSTR program, LPCWSTR arguments, STARTUPINFOW* startup,
                               PROCESS_INFORMATION* processInfo);

// Forms the command line: the program in double quotes, one blank, the arguments. FALSE
// when the program holds a double quote or the result (with its closing zero) does not fit
// `outChars` characters.
BOOL FormCommandLine(LPCWSTR program, LPCWSTR arguments, LPWSTR out, size_t outChars);

// TRUE when the text can stand inside double quotes on a command line (no double quote).
BOOL IsQuotableArgument(LPCWSTR text);
