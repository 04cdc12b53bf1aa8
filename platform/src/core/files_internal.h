// Internals shared by the file functions: the open-file table that enforces share modes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/handles.h"
#include "win/files.h"

namespace platform::core {

// A file's identity on the host.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileKey&) const = default;
};

inline FileKey KeyOf(const struct stat& st) { return FileKey{st.st_dev, st.st_ino}; }

// Data access an open asks for, reduced to the three kinds that sharing looks at.
enum AccessKind : uint32_t { kRead = 1, kWrite = 2, kDelete = 4 };
uint32_t AccessKinds(DWORD desiredAccess);

class FileObject : public KernelObject {
public:
    FileObject(int fd, std::filesystem::path host, DWORD access, DWORD share, FileKey key, bool deleteOnClose);
    ~FileObject() override;

    int fd() const { return fd_; }
    const std::filesystem::path& host() const { return host_; }
    DWORD access() const { return access_; }
    uint32_t kinds() const { return kinds_; }
    DWORD share() const { return share_; }
    FileKey key() const { return key_; }
    bool appendOnly() const { return appendOnly_; }

private:
    int fd_;
    std::filesystem::path host_;
    DWORD access_;
    uint32_t kinds_;
    DWORD share_;
    FileKey key_;
    bool deleteOnClose_;
    bool appendOnly_;
};

// True when an open of `kinds` with `share` may join the opens of the file that exist now.
// Call with the file table held (FileTableLock).
bool ShareAllows(const FileKey& key, uint32_t kinds, DWORD share);

// Holds the open-file table for a check-then-act sequence.
class FileTableLock {
public:
    FileTableLock();
    ~FileTableLock();
    FileTableLock(const FileTableLock&) = delete;
    FileTableLock& operator=(const FileTableLock&) = delete;
};

// The Windows error for a host errno value.
DWORD ErrorFromErrno(int error);

// Maps a Windows path and sets the last error on failure.
bool MapForFile(LPCWSTR path, std::filesystem::path& host);

// ERROR_PATH_NOT_FOUND when the folder of `host` is missing, else ERROR_FILE_NOT_FOUND.
DWORD MissingError(const std::filesystem::path& host);

// The host file's read-only attribute (no owner write permission).
inline bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

std::u16string AnsiPath(LPCSTR path);

// Copies `text` with its NUL into `buffer` when it fits (returns its length), else
// returns the size needed with the NUL.
DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size);
DWORD CopyOut(std::string_view text, LPSTR buffer, DWORD size);

}  // namespace platform::core
