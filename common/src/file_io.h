// Whole-file reads and writes by Windows path, for the library's own files.
#pragma once

#include <cstdint>
#include <vector>

#include "windows.h"

namespace common_io {

// Reads the whole file (opened with read sharing); FALSE when it cannot be opened or is
// larger than `maxSize`.
bool ReadWholeFile(LPCWSTR path, std::vector<BYTE>& bytes, uint64_t maxSize);
// Reads at most `count` bytes from the start; `fileSize` gets the file's size.
bool ReadFilePrefix(LPCWSTR path, size_t count, std::vector<BYTE>& bytes, uint64_t& fileSize,
                    DWORD shareMode = FILE_SHARE_READ);
// Creates or truncates the file (no sharing) and writes the bytes; TRUE when all were written.
bool WriteWholeFile(LPCWSTR path, const void* bytes, DWORD size);
// Writes the bytes beside the file (its name + ".new") and renames that over it: a kill at
// any moment leaves the old file or the new one whole. FALSE leaves the old file as it was.
bool ReplaceWholeFile(LPCWSTR path, const void* bytes, DWORD size);
// The name ReplaceWholeFile writes beside `path`; false when it does not fit MAX_PATH.
bool BesideName(LPCWSTR path, WCHAR (&beside)[MAX_PATH]);

}  // namespace common_io
