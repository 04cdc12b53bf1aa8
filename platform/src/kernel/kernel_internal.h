// Pieces shared by the kernel sources.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace platform::kernel {

// The program's start-up state, read once from what the parent process handed over
// (or made up from the host's own command line for a program started outside).
struct ProcessStart {
    std::u16string commandLine;
    std::u16string programPath;       // Windows path of the program
    std::u16string currentDirectory;  // empty: leave the default
    DWORD startFlags = 0;
    WORD showWindow = 0;
    int exitCodeFd = -1;              // pipe on which the full exit code goes to the parent
};
const ProcessStart& Start();

// Text in the ANSI code page of the machine.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);

// Copies `text` into a caller's buffer of `size` characters with the size rules of
// GetModuleFileName: the length on success; when it does not fit, as much as fits with
// a closing zero, `size` as the result and ERROR_INSUFFICIENT_BUFFER.
DWORD CopyTruncated(std::u16string_view text, WCHAR* buffer, DWORD size);
DWORD CopyTruncated(std::string_view text, char* buffer, DWORD size);

// The current folder without its closing backslash, ready for "\\name".
std::u16string CurrentFolder();
// The folder part of a Windows path (empty when it has none).
std::u16string FolderOf(std::u16string_view path);

// Copies a name into a caller's buffer whose size in characters is in *size. When it
// does not fit: FALSE, `tooSmall` as the last error and the size needed (with the
// closing zero) in *size. On success *size is the length, plus one when
// `countZero` (GetUserName counts the zero, GetComputerName does not).
BOOL CopyName(std::u16string_view name, WCHAR* buffer, DWORD* size, DWORD tooSmall, bool countZero);
BOOL CopyName(std::string_view name, char* buffer, DWORD* size, DWORD tooSmall, bool countZero);

// Calls the process-detach entry of every loaded module (process exit).
void DetachAllModules();

}  // namespace platform::kernel
