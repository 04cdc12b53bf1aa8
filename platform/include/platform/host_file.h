// The host side of file handles, for other platform areas (file mappings).
#pragma once

#include <filesystem>

#include "win/types.h"

namespace platform {

// The host file descriptor behind a file handle (owned by the handle: do not close it);
// -1 with ERROR_INVALID_HANDLE when the handle is not an open file.
int HostFileDescriptor(HANDLE file);

// The host path the file handle was opened with; empty with ERROR_INVALID_HANDLE when
// the handle is not an open file.
std::filesystem::path HostPathOfFile(HANDLE file);

// The access rights (GENERIC_* / FILE_* bits as given to CreateFile, GENERIC_* kept) of a
// file handle; 0 with ERROR_INVALID_HANDLE when it is not an open file.
uint32_t AccessOfFile(HANDLE file);

}  // namespace platform

namespace platform {

// The Windows error code for a host errno value (ENOENT 2, ENOTDIR 3, EACCES 5, EEXIST 80,
// ENOSPC 112, ...).
DWORD WindowsErrorFromErrno(int error);

}  // namespace platform
