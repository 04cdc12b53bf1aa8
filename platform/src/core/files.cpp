// File handles: CreateFile with share modes, reading, writing, positions and sizes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "codepage.h"
#include "files_internal.h"
#include "platform/host_file.h"
#include "platform/machine.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace platform::core {
namespace {

// Mixes inode and device into one hash for the multimap. FileKey equality compares both fields, so
// equal keys always hash alike; a collision only lengthens a bucket scan.
struct KeyHash {
    size_t operator()(const FileKey& k) const { return std::hash<uint64_t>()(k.inode * 31 + k.device); }
};

// Maps each host file identity to every live FileObject that has it open. It is a multimap because
// one file may be open through several handles at once. The mutex is recursive because OpenFile
// holds FileTableLock while it constructs a FileObject, and that constructor locks again.
struct FileTable {
    std::recursive_mutex lock;
    std::unordered_multimap<FileKey, FileObject*, KeyHash> open;
};

// Allocated on first use and never deleted, so FileObject destructors that run late still find a
// live table.
FileTable& Table() {
    static auto* table = new FileTable;
    return *table;
}

}  // namespace

// The constructor locks the table and the destructor unlocks it. A share check and the act that
// depends on it (open, unlink, rename, registering a new FileObject) therefore run with no other
// open added or removed in between.
FileTableLock::FileTableLock() { Table().lock.lock(); }
FileTableLock::~FileTableLock() { Table().lock.unlock(); }

// Reduces an access mask to the kRead/kWrite/kDelete bits. GENERIC_ALL yields all three, and
// FILE_APPEND_DATA alone counts as write. Example: GENERIC_READ|DELETE gives kRead|kDelete = 5. A
// mask with none of the listed rights gives 0, and ShareAllows treats 0 as an open with no data
// access.
uint32_t AccessKinds(DWORD access) {
    uint32_t kinds = 0;
    if (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | FILE_EXECUTE)) kinds |= kRead;
    if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) kinds |= kWrite;
    if (access & (GENERIC_ALL | DELETE)) kinds |= kDelete;
    return kinds;
}

// appendOnly_ is set when the mask grants FILE_APPEND_DATA with no other write right; WriteFile
// then seeks to the end before writing and ignores an OVERLAPPED offset. The object registers
// itself, so it takes part in share checks from the moment it exists.
FileObject::FileObject(int fd, fs::path host, DWORD access, DWORD share, FileKey key, bool deleteOnClose)
    : fd_(fd), host_(std::move(host)), access_(access), kinds_(AccessKinds(access)), share_(share), key_(key),
      deleteOnClose_(deleteOnClose),
      appendOnly_((access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) {
    FileTableLock hold;
    Table().open.emplace(key_, this);
}

// Several entries can share one key, so equal_range is searched for this exact pointer and only
// that entry is erased.
FileObject::~FileObject() {
    FileTableLock hold;
    auto range = Table().open.equal_range(key_);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == this) {
            Table().open.erase(it);
            break;
        }
    }
    // The path is unlinked only while it still names the same device and inode. A different file
    // that now sits at that path is left alone. The descriptor is closed last.
    if (deleteOnClose_) {
        struct stat st {};
        if (::stat(host_.c_str(), &st) == 0 && KeyOf(st) == key_) ::unlink(host_.c_str());
    }
    ::close(fd_);
}

// Checks both directions against every existing open of the same file. Each existing share mode
// must permit the new kinds, and the new share mode must permit each existing open's kinds.
// Example: an open reads with share FILE_SHARE_READ. A new write open fails the kWrite test. A new
// read open with share 0 fails the theirs&kRead test.
bool ShareAllows(const FileKey& key, uint32_t kinds, DWORD share) {
    if (!kinds) return true;  // an open without data access meets no share mode
    auto range = Table().open.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const FileObject* other = it->second;
        uint32_t theirs = other->kinds();
        // An existing open with no data access neither blocks the new open nor is blocked by it.
        if (!theirs) continue;
        if ((kinds & kRead) && !(other->share() & FILE_SHARE_READ)) return false;
        if ((kinds & kWrite) && !(other->share() & FILE_SHARE_WRITE)) return false;
        if ((kinds & kDelete) && !(other->share() & FILE_SHARE_DELETE)) return false;
        if ((theirs & kRead) && !(share & FILE_SHARE_READ)) return false;
        if ((theirs & kWrite) && !(share & FILE_SHARE_WRITE)) return false;
        if ((theirs & kDelete) && !(share & FILE_SHARE_DELETE)) return false;
    }
    return true;
}

// Any errno that is not listed, EIO included, becomes ERROR_GEN_FAILURE, and 0 becomes
// ERROR_SUCCESS. Note that EISDIR maps to access denied, and EFBIG maps to disk full like ENOSPC.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES: case EPERM: case EROFS: case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
        case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EBUSY: case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EFBIG: return ERROR_DISK_FULL;
        case EIO: return ERROR_GEN_FAILURE;
        default: return ERROR_GEN_FAILURE;
    }
}

// A null path fails here with ERROR_INVALID_PARAMETER. Otherwise both the result and the last
// error come from MapPath.
bool MapForFile(LPCWSTR path, fs::path& host) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return MapPath(std::u16string_view(path, WideLength(path)), host);
}

// Chooses between the two not-found errors by looking at the parent folder. A missing parent, or a
// parent that is not a folder, gives ERROR_PATH_NOT_FOUND. Example: for /x/a/b.txt, an absent /x/a
// gives path-not-found, and an existing directory /x/a gives file-not-found.
DWORD MissingError(const fs::path& host) {
    struct stat st {};
    if (::stat(host.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

std::u16string AnsiPath(LPCSTR path) { return AnsiToWide(path); }

// The NUL needs room too, so size must exceed text.size(). Example: for 7 units of text, size 7
// returns 8 and writes nothing; size 8 copies the text, puts the NUL at index 7 and returns 7. A
// null buffer also just returns the needed size.
DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// Same contract as the wide overload, counted in chars.
DWORD CopyOut(std::string_view text, LPSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

namespace {

// Returns null when the handle does not name a FileObject. Callers then return failure without
// setting an error themselves.
std::shared_ptr<FileObject> FileOf(HANDLE handle) { return LookupHandleAs<FileObject>(handle); }

// Reads or writes the whole count unless the end of the file (reads) or an error stops it.
template <class Op>
bool Transfer(Op op, size_t bytes, size_t& done) {
    // op receives the count already moved and returns the bytes it moved, or -1 with errno set.
    // EINTR retries at the same position. A result of 0 ends the loop with success, which is how a
    // read at end-of-file returns TRUE with a short count. Example: 100 bytes requested, op
    // returns 60 then 0, giving done = 60 and true. On an error, done keeps the bytes moved before
    // it.
    done = 0;
    while (done < bytes) {
        ssize_t n = op(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The disposition constants are consecutive from CREATE_NEW to TRUNCATE_EXISTING, so one range
// test rejects unknown values. TRUNCATE_EXISTING also requires an access mask that includes a
// write right.
HANDLE OpenFile(const std::u16string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(AccessKinds(access) & kWrite))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    fs::path host;
    if (!MapPath(std::u16string_view(name), host)) return INVALID_HANDLE_VALUE;
    uint32_t kinds = AccessKinds(access);
    bool deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;

    // Held from the stat through InsertHandle, so the existence test, the share check and the
    // registration of the new object happen as one step for every other opener that uses this
    // table.
    FileTableLock hold;
    struct stat st {};
    bool exists = ::stat(host.c_str(), &st) == 0;
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, an opening disposition and no write
    // right. It gets a read-only O_DIRECTORY descriptor and is never delete-on-close.
    if (exists && S_ISDIR(st.st_mode)) {
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) ||
            (kinds & kWrite)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            SetLastError(ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        if (!ShareAllows(KeyOf(st), kinds, share)) {
            ::close(fd);
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE h = InsertHandle(std::make_shared<FileObject>(fd, host, access, share, KeyOf(st), false));
        // OPEN_ALWAYS on an existing folder succeeds but reports ERROR_ALREADY_EXISTS.
        SetLastError(disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return h;
    }
    // A disposition that needs an existing file fails with MissingError. A creating disposition is
    // still refused when the parent folder is missing, so that case reports ERROR_PATH_NOT_FOUND.
    if (!exists) {
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
            SetLastError(MissingError(host));
            return INVALID_HANDLE_VALUE;
        }
        if (MissingError(host) == ERROR_PATH_NOT_FOUND) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        bool replaces = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        // A file without owner write permission counts as read-only. Write access, replacing its
        // contents and delete-on-close are refused before any open; read-only access still
        // proceeds.
        if (IsReadOnlyMode(st.st_mode) && ((kinds & kWrite) || replaces || deleteOnClose)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }

    // Write access opens O_RDWR. CREATE_NEW adds O_CREAT|O_EXCL, while CREATE_ALWAYS and
    // OPEN_ALWAYS add only O_CREAT. Truncation is deliberately not an open flag (see below).
    int mode = (kinds & kWrite) ? O_RDWR : O_RDONLY;
    int oflags = mode | O_CLOEXEC;
    if (disposition == CREATE_NEW) oflags |= O_CREAT | O_EXCL;
    else if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) oflags |= O_CREAT;
    int fd = ::open(host.c_str(), oflags, 0666);
    // A host file that can be written but not read is retried write-only, so a write request can
    // still succeed on it.
    if (fd < 0 && errno == EACCES && mode == O_RDWR) fd = ::open(host.c_str(), (oflags & ~O_RDWR) | O_WRONLY, 0666);
    if (fd < 0) {
        int error = errno;
        // ENOENT is re-sorted by MissingError into path-not-found or file-not-found.
        SetLastError(error == ENOENT ? MissingError(host) : ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    // The key comes from the opened descriptor because a newly created file had no earlier stat.
    struct stat opened {};
    ::fstat(fd, &opened);
    FileKey key = KeyOf(opened);
    if (!ShareAllows(key, kinds, share)) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation happens only after the share check has passed, so a sharing violation never
    // clears data that another open is using.
    if (exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
        if (::ftruncate(fd, 0) != 0) {
            int error = errno;
            ::close(fd);
            SetLastError(ErrorFromErrno(error));
            return INVALID_HANDLE_VALUE;
        }
    }
    // FILE_ATTRIBUTE_READONLY applies only to a file this call created. The write bits are cleared
    // after the open, so this handle can still write.
    if (!exists && (flags & FILE_ATTRIBUTE_READONLY)) ::fchmod(fd, opened.st_mode & ~static_cast<mode_t>(0222));
    HANDLE h = InsertHandle(std::make_shared<FileObject>(fd, host, access, share, key, deleteOnClose));
    // CREATE_ALWAYS or OPEN_ALWAYS over an existing file succeeds with ERROR_ALREADY_EXISTS. Every
    // other success sets ERROR_SUCCESS.
    bool reportExisting = exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

}  // namespace
}  // namespace platform::core

using namespace platform::core;

namespace platform {

// Returns -1 for a handle that is not a FileObject. The descriptor stays owned by the object, so
// the caller must not close it.
int HostFileDescriptor(HANDLE file) {
    auto object = LookupHandleAs<FileObject>(file);
    return object ? object->fd() : -1;
}

// An empty path means the handle is not a FileObject.
std::filesystem::path HostPathOfFile(HANDLE file) {
    auto object = LookupHandleAs<FileObject>(file);
    return object ? object->host() : std::filesystem::path();
}

// 0 means the handle is not a FileObject.
uint32_t AccessOfFile(HANDLE file) {
    auto object = LookupHandleAs<FileObject>(file);
    return object ? object->access() : 0;
}

DWORD WindowsErrorFromErrno(int error) { return ErrorFromErrno(error); }

}  // namespace platform

extern "C" {

// The security attributes and template handle are ignored. The name is measured with WideLength
// and copied before it is handed to OpenFile.
HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return OpenFile(std::u16string(fileName, WideLength(fileName)), desiredAccess, shareMode, creationDisposition,
                    flagsAndAttributes);
}

// The narrow name is converted with AnsiToWide and then takes the same path as CreateFileW.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return OpenFile(AnsiPath(fileName), desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

// *bytesRead is zeroed first, so any failure reports 0. A plain read at end-of-file returns TRUE
// with 0 bytes. With OVERLAPPED, pread reads at the given offset without moving the file position,
// and InternalHigh receives the count.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
    if (bytesRead) *bytesRead = 0;
    auto object = FileOf(file);
    if (!object) return FALSE;
    if (!(object->kinds() & kRead)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!buffer && bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    bool ok;
    if (overlapped) {
        // Joins the two halves into a 64-bit offset. Example: OffsetHigh 1 and Offset 0x10 give
        // 0x100000010.
        off_t offset = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
        ok = Transfer([&](size_t at) { return ::pread(object->fd(), out + at, bytes - at, offset + static_cast<off_t>(at)); },
                      bytes, done);
        overlapped->InternalHigh = done;
        // Unlike the plain read, a positional read that finds no bytes at all reports failure with
        // ERROR_HANDLE_EOF.
        if (ok && done == 0 && bytes > 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return FALSE;
        }
    } else {
        ok = Transfer([&](size_t at) { return ::read(object->fd(), out + at, bytes - at); }, bytes, done);
    }
    if (bytesRead) *bytesRead = static_cast<DWORD>(done);
    return ok ? TRUE : FALSE;
}

// The access check uses the kinds fixed at open, so a handle opened without write rights fails
// here even if the host descriptor could write. For append-only handles the OVERLAPPED offset is
// ignored.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    auto object = FileOf(file);
    if (!object) return FALSE;
    if (!(object->kinds() & kWrite)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!buffer && bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    bool ok;
    if (overlapped && !object->appendOnly()) {
        off_t offset = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
        ok = Transfer([&](size_t at) { return ::pwrite(object->fd(), in + at, bytes - at, offset + static_cast<off_t>(at)); },
                      bytes, done);
        overlapped->InternalHigh = done;
    } else {
        // Moving to the end just before write keeps appended data at the end even if another
        // handle has grown the file.
        if (object->appendOnly()) ::lseek(object->fd(), 0, SEEK_END);
        ok = Transfer([&](size_t at) { return ::write(object->fd(), in + at, bytes - at); }, bytes, done);
    }
    if (bytesWritten) *bytesWritten = static_cast<DWORD>(done);
    return ok ? TRUE : FALSE;
}

// The base is 0, the current position, or the size from fstat. If base plus distance overflows or
// is negative, the call fails with ERROR_NEGATIVE_SEEK and the position is left unchanged.
// Example: FILE_END on a 100-byte file with distance -150 gives -50, which is refused. Targets
// past the end are allowed.
BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod) {
    auto object = FileOf(file);
    if (!object) return FALSE;
    int64_t base;
    switch (moveMethod) {
        case FILE_BEGIN: base = 0; break;
        case FILE_CURRENT: base = ::lseek(object->fd(), 0, SEEK_CUR); break;
        case FILE_END: {
            struct stat st {};
            ::fstat(object->fd(), &st);
            base = st.st_size;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    int64_t target;
    if (__builtin_add_overflow(base, distance.QuadPart, &target) || target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    if (::lseek(object->fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (newPosition) newPosition->QuadPart = target;
    return TRUE;
}

// With distanceHigh, the two 32-bit halves form one signed distance. Example: high -1 and low -16
// give 0xFFFFFFFFFFFFFFF0, which is -16. Without distanceHigh, the LONG is sign-extended.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    auto object = FileOf(file);
    if (!object) return INVALID_SET_FILE_POINTER;
    LARGE_INTEGER move;
    if (distanceHigh) move.QuadPart = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                            static_cast<uint32_t>(distance));
    else move.QuadPart = distance;
    // A result that the caller cannot receive (no high part given) is refused before moving.
    if (!distanceHigh) {
        int64_t base = moveMethod == FILE_CURRENT ? ::lseek(object->fd(), 0, SEEK_CUR) : 0;
        if (moveMethod == FILE_END) {
            struct stat st {};
            ::fstat(object->fd(), &st);
            base = st.st_size;
        }
        int64_t target = base + move.QuadPart;
        // Without a high part, the low 32 bits are the whole answer, so a target above 0xFFFFFFFE
        // is refused. This keeps a real position from ever equalling INVALID_SET_FILE_POINTER
        // (0xFFFFFFFF).
        if (target > 0xFFFFFFFELL) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
    }
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file, move, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) *distanceHigh = position.u.HighPart;
    // Success clears the error, so a caller can tell a real low part of 0xFFFFFFFF (with a high
    // part) from failure.
    SetLastError(NO_ERROR);
    return position.u.LowPart;
}

// Cuts the file at the current position, or extends it with zeros when the position lies past the
// end.
BOOL WINAPI SetEndOfFile(HANDLE file) {
    auto object = FileOf(file);
    if (!object) return FALSE;
    if (!(object->kinds() & kWrite)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t position = ::lseek(object->fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->fd(), position) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// The size comes from fstat on the descriptor, so it includes writes made through any handle to
// the same file.
BOOL WINAPI GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    auto object = FileOf(file);
    if (!object) return FALSE;
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (::fstat(object->fd(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

// Example: a size of 4 GiB + 16 returns low 16 and stores high 1. Success clears the error because
// a real low part can equal INVALID_FILE_SIZE.
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.u.HighPart);
    SetLastError(NO_ERROR);
    return size.u.LowPart;
}

// Requires write access. fdatasync flushes the file's data, plus only the metadata needed to read
// it back.
BOOL WINAPI FlushFileBuffers(HANDLE file) {
    auto object = FileOf(file);
    if (!object) return FALSE;
    if (!(object->kinds() & kWrite)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::fdatasync(object->fd()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Every FileObject, including a folder opened with backup semantics, reports FILE_TYPE_DISK.
DWORD WINAPI GetFileType(HANDLE file) {
    auto object = FileOf(file);
    if (!object) return FILE_TYPE_UNKNOWN;
    SetLastError(NO_ERROR);
    return FILE_TYPE_DISK;
}

// The creation time is taken from st_ctim. Each time becomes 100-ns ticks plus a fixed offset,
// split into low and high DWORDs. Example: tv_sec 1 and tv_nsec 500 give 10000005 ticks before the
// offset is added. Null output pointers are skipped.
BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    auto object = FileOf(file);
    if (!object) return FALSE;
    struct stat st {};
    if (::fstat(object->fd(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    auto convert = [](const timespec& ts) {
        uint64_t v = 116444736000000000ULL + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
        return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
    };
    if (creation) *creation = convert(st.st_ctim);
    if (lastAccess) *lastAccess = convert(st.st_atim);
    if (lastWrite) *lastWrite = convert(st.st_mtim);
    return TRUE;
}

}  // extern "C"
