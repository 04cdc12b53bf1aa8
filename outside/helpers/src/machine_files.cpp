/*
 * Reads a whole file into a vector, or writes a buffer as a whole new file, through CreateFileW,
 * ReadFile and WriteFile. Each closes its handle on every path after opening and returns true only
 * when every byte was moved.
 */
#include "helpers/machine_files.h"

namespace helpers {

bool ReadWholeFile(LPCWSTR path, std::vector<uint8_t>& bytes, DWORD maxBytes) {
    if (path == nullptr) return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // A file of 4 GiB or more sets a nonzero high part and is refused, like one above maxBytes.
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= maxBytes;
    if (ok) {
        bytes.resize(size);
        DWORD read = 0;
        // An empty file gives an empty vector and true without calling ReadFile.
        ok = size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
    }
    CloseHandle(file);
    return ok;
}

bool WriteWholeFile(LPCWSTR path, const void* bytes, size_t size) {
    if (path == nullptr || size > 0xFFFFFFFFu) return false;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes, DWORD(size), &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

}  // namespace helpers
