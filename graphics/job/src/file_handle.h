// Small file helpers of the job side: an owning file handle, exact reads and writes, and the
// two BMP headers that page spool files, thumbnails and page pictures begin with.
#pragma once

#include <cstdint>

#include "windows.h"

namespace graphics_job {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (*this) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

inline bool ReadExact(HANDLE file, void* buffer, DWORD bytes) {
    DWORD done = 0;
    return ReadFile(file, buffer, bytes, &done, nullptr) && done == bytes;
}

inline bool WriteExact(HANDLE file, const void* buffer, DWORD bytes) {
    if (bytes == 0) return true;
    DWORD done = 0;
    return WriteFile(file, buffer, bytes, &done, nullptr) && done == bytes;
}

inline uint64_t FileSize(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? uint64_t(size.QuadPart) : 0;
}

// The two headers of a BMP file. On disk they are 14 + 40 = 54 bytes without a gap; in memory
// the information header keeps its natural alignment, so they are read and written apart.
struct BmpHeaders {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};
constexpr DWORD kBmpHeadersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
static_assert(kBmpHeadersSize == 54);

inline bool ReadBmpHeaders(HANDLE file, BmpHeaders* headers) {
    return ReadExact(file, &headers->file, sizeof headers->file) && ReadExact(file, &headers->info, sizeof headers->info);
}

inline bool WriteBmpHeaders(HANDLE file, const BmpHeaders& headers) {
    const bool ok = WriteExact(file, &headers.file, sizeof headers.file);
    return WriteExact(file, &headers.info, sizeof headers.info) && ok;
}

inline BmpHeaders MakeBmpHeaders(LONG width, LONG height, WORD bitsPerPixel, DWORD compression, DWORD imageSize) {
    BmpHeaders h{};
    h.file.bfType = 0x4D42;  // "BM"
    h.file.bfSize = imageSize + 54;
    h.file.bfOffBits = 54;
    h.info.biSize = 40;
    h.info.biWidth = width;
    h.info.biHeight = height;
    h.info.biPlanes = 1;
    h.info.biBitCount = bitsPerPixel;
    h.info.biCompression = compression;
    h.info.biSizeImage = imageSize;
    return h;
}

}  // namespace graphics_job
