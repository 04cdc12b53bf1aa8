/*
 * Reads and writes whole files through Win32 handles, each held by a FileHandle that closes it on
 * every return path. ReadWholeFile is ReadFilePrefix with a size bound, and ReadFilePrefix fills
 * its buffer through ReadBytes. ReplaceWholeFile writes through WriteWholeFile to the name
 * BesideName builds, then renames that over the target.
 */
#include "file_io.h"

#include "platform/testhooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace common_io {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (valid()) CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, so both it and null count as no handle
    // and are never closed.
    bool valid() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

bool ReadBytes(HANDLE file, BYTE* out, size_t count, size_t& got) {
    got = 0;
    while (got < count) {
        // ReadFile takes a DWORD length, so reads go in chunks of at most 1 GiB; a zero-byte read
        // at end of file stops the loop with got below count, yet still returns true.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - got, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(file, out + got, chunk, &read, nullptr)) return false;
        if (read == 0) break;
        got += read;
    }
    return true;
}

}  // namespace

bool ReadWholeFile(LPCWSTR path, std::vector<BYTE>& bytes, uint64_t maxSize) {
    uint64_t size = 0;
    if (!ReadFilePrefix(path, static_cast<size_t>(std::min<uint64_t>(maxSize, SIZE_MAX)), bytes, size)) return false;
    // A file over maxSize, or one that shrank so fewer bytes came than its size, fails: a 2 MiB
    // file with a 1 MiB bound reads 1 MiB, then returns false.
    return size <= maxSize && bytes.size() == size;
}

bool ReadFilePrefix(LPCWSTR path, size_t count, std::vector<BYTE>& bytes, uint64_t& fileSize, DWORD shareMode) {
    bytes.clear();
    if (!path || !*path) return false;
    FileHandle file(CreateFileW(path, GENERIC_READ, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return false;
    fileSize = static_cast<uint64_t>(size.QuadPart);
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(count, fileSize)));
    size_t got = 0;
    if (!ReadBytes(file.get(), bytes.data(), bytes.size(), got)) return false;
    bytes.resize(got);
    return true;
}

bool WriteWholeFile(LPCWSTR path, const void* bytes, DWORD size) {
    if (!path || !*path) return false;
    FileHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
}

bool BesideName(LPCWSTR path, WCHAR (&beside)[MAX_PATH]) {
    if (!path || !*path) return false;
    const size_t length = static_cast<size_t>(lstrlenW(path));
    constexpr WCHAR kBeside[] = u".new";
    // ".new" adds four characters plus the terminator, so a 255-character path gives 260 and just
    // fits.
    if (length + 5 > MAX_PATH) return false;
    std::memcpy(beside, path, length * sizeof(WCHAR));
    std::memcpy(beside + length, kBeside, sizeof kBeside);
    return true;
}

bool ReplaceWholeFile(LPCWSTR path, const void* bytes, DWORD size) {
    WCHAR beside[MAX_PATH];
    if (!BesideName(path, beside)) return false;
    if (WriteWholeFile(beside, bytes, size)) {
        platform::testing::KillPoint("file-written-beside");
        if (MoveFileExW(beside, path, MOVEFILE_REPLACE_EXISTING)) return true;
    }
    // The write's or rename's error code is kept across DeleteFileW, so the caller sees the first
    // failure while the leftover beside file is removed.
    const DWORD error = GetLastError();
    DeleteFileW(beside);
    SetLastError(error);
    return false;
}

}  // namespace common_io
