// Whole files at machine paths, read and written through the platform's file functions, for
// the stand-ins of outside programs and libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

namespace helpers {

// The whole file; false when it cannot be opened or read, or holds more than `maxBytes`.
bool ReadWholeFile(LPCWSTR path, std::vector<uint8_t>& bytes, DWORD maxBytes = 256u * 1024 * 1024);
// Creates (or replaces) the file with exactly these bytes; false when any is not written.
bool WriteWholeFile(LPCWSTR path, const void* bytes, size_t size);

}  // namespace helpers
