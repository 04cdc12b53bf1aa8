// Files by name: delete, move, copy, folders, attributes, the temporary folder and
// file names, the current folder and full path names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "codepage.h"
#include "files_internal.h"
#include "platform/machine.h"
#include "win/clock.h"
#include "win/errors.h"

namespace fs = std::filesystem;
using namespace platform::core;

namespace {

// Uses stat, so symbolic links are followed.
bool StatPath(const fs::path& host, struct stat& st) { return ::stat(host.c_str(), &st) == 0; }

// Sets the error and returns false, so each failure path is one statement.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Runs under the table lock. Folders and read-only files are refused. The share check asks for
// delete with full sharing, so it fails only when some existing open lacks FILE_SHARE_DELETE.
// Example: a file open for reading with only FILE_SHARE_READ gives a sharing violation.
bool DeleteByName(LPCWSTR name) {
    fs::path host;
    if (!MapForFile(name, host)) return false;
    FileTableLock hold;
    struct stat st {};
    if (!StatPath(host, st)) return Fail(MissingError(host));
    if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!ShareAllows(KeyOf(st), kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    if (::unlink(host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return true;
}

// Copies in 64 KiB chunks until read returns 0. Short writes continue where they stopped, and
// EINTR is retried. On failure, errno is left for the caller.
bool CopyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
    }
}

// The source must admit a reader that shares read. The target check uses kWrite with share 0, so
// any existing open of the target with data access blocks the copy. Copying a file onto itself is
// refused. The target is created or truncated with mode 0666, subject to the umask.
bool CopyByName(LPCWSTR existing, LPCWSTR target, bool failIfExists) {
    fs::path from, to;
    if (!MapForFile(existing, from) || !MapForFile(target, to)) return false;
    FileTableLock hold;
    struct stat src {}, dst {};
    if (!StatPath(from, src)) return Fail(MissingError(from));
    if (S_ISDIR(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!ShareAllows(KeyOf(src), kRead, FILE_SHARE_READ)) return Fail(ERROR_SHARING_VIOLATION);
    bool targetExists = StatPath(to, dst);
    if (targetExists) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(dst.st_mode) || IsReadOnlyMode(dst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (KeyOf(dst) == KeyOf(src)) return Fail(ERROR_SHARING_VIOLATION);
        if (!ShareAllows(KeyOf(dst), kWrite, 0)) return Fail(ERROR_SHARING_VIOLATION);
    } else if (MissingError(to) == ERROR_PATH_NOT_FOUND) {
        return Fail(ERROR_PATH_NOT_FOUND);
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(ErrorFromErrno(errno));
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        int error = errno;
        ::close(in);
        return Fail(ErrorFromErrno(error));
    }
    bool ok = CopyContents(in, out);
    // Captured at once, before futimens, fchmod or close can change errno.
    int error = errno;
    if (ok) {
        // Access and modification times are copied. Read-only is applied only after the data is
        // written, so it never blocks the copy.
        timespec times[2] = {src.st_atim, src.st_mtim};
        ::futimens(out, times);
        if (IsReadOnlyMode(src.st_mode)) {
            struct stat made {};
            ::fstat(out, &made);
            ::fchmod(out, made.st_mode & ~static_cast<mode_t>(0222));
        }
    }
    ::close(in);
    ::close(out);
    // A failed copy removes the partial target.
    if (!ok) {
        ::unlink(to.c_str());
        return Fail(ErrorFromErrno(error));
    }
    return true;
}

// Folders skip the source share check. An existing target with a different identity needs
// MOVEFILE_REPLACE_EXISTING and must be a writable file that every open shares for delete. A
// target with the same identity goes straight to rename.
bool MoveByName(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    fs::path from, to;
    if (!MapForFile(existing, from) || !MapForFile(target, to)) return false;
    FileTableLock hold;
    struct stat src {}, dst {};
    if (!StatPath(from, src)) return Fail(MissingError(from));
    if (!S_ISDIR(src.st_mode) && !ShareAllows(KeyOf(src), kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    if (StatPath(to, dst) && KeyOf(dst) != KeyOf(src)) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(dst.st_mode) || IsReadOnlyMode(dst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (!ShareAllows(KeyOf(dst), kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
            return Fail(ERROR_SHARING_VIOLATION);
    } else if (MissingError(to) == ERROR_PATH_NOT_FOUND) {
        return Fail(ERROR_PATH_NOT_FOUND);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return true;
}

// Anything already at the path gives ERROR_ALREADY_EXISTS, and a missing parent gives
// ERROR_PATH_NOT_FOUND. The mode 0777 is reduced by the umask.
bool MakeDirectory(LPCWSTR name) {
    fs::path host;
    if (!MapForFile(name, host)) return false;
    struct stat st {};
    if (StatPath(host, st)) return Fail(ERROR_ALREADY_EXISTS);
    if (MissingError(host) == ERROR_PATH_NOT_FOUND) return Fail(ERROR_PATH_NOT_FOUND);
    if (::mkdir(host.c_str(), 0777) != 0) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
    return true;
}

// A non-folder gives ERROR_DIRECTORY. A folder directly under MachineRoot is refused. EEXIST from
// rmdir is reported as ERROR_DIR_NOT_EMPTY, the same error that ENOTEMPTY maps to.
bool RemoveDirectoryByName(LPCWSTR name) {
    fs::path host;
    if (!MapForFile(name, host)) return false;
    struct stat st {};
    if (!StatPath(host, st)) return Fail(MissingError(host));
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (host.parent_path() == platform::MachineRoot()) return Fail(ERROR_ACCESS_DENIED);  // a drive root
    if (::rmdir(host.c_str()) != 0) return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
    return true;
}

// Only DIRECTORY, ARCHIVE and READONLY are ever reported. READONLY follows the owner write bit.
DWORD AttributesOf(LPCWSTR name) {
    fs::path host;
    if (!MapForFile(name, host)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (!StatPath(host, st)) {
        SetLastError(MissingError(host));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return FILE_ATTRIBUTE_ARCHIVE | (IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : 0);
}

// Only FILE_ATTRIBUTE_READONLY is honoured, and folders succeed unchanged. Setting it clears every
// write bit; clearing it adds the owner write bit. Example: 0644 becomes 0444, and 0444 becomes
// 0644. chmod is skipped when nothing changes.
bool SetAttributes(LPCWSTR name, DWORD attributes) {
    fs::path host;
    if (!MapForFile(name, host)) return false;
    struct stat st {};
    if (!StatPath(host, st)) return Fail(MissingError(host));
    if (S_ISDIR(st.st_mode)) return true;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (wanted != mode && ::chmod(host.c_str(), wanted) != 0) return Fail(ErrorFromErrno(errno));
    return true;
}

const char16_t kTempPath[] = u"C:\\Windows\\Temp\\";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The full form of a Windows path, without touching the disk.
std::u16string FullPathOf(std::u16string_view path) {
    std::u16string cwd = platform::CurrentDirectory();
    std::u16string full;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        full = std::u16string(path);  // UNC and device paths are kept as given (separators aside)
        for (auto& c : full)
            if (c == u'/') c = u'\\';
        return full;
    }
    if (path.size() >= 2 && path[1] == u':') {
        char16_t drive = ToUpper(path[0]);
        std::u16string_view rest = path.substr(2);
        if (!rest.empty() && IsSeparator(rest[0])) full = std::u16string(1, drive) + u":" + std::u16string(rest);
        else if (ToUpper(cwd[0]) == drive) full = cwd + u"\\" + std::u16string(rest);
        else full = std::u16string(1, drive) + u":\\" + std::u16string(rest);
    } else if (!path.empty() && IsSeparator(path[0])) {
        full = cwd.substr(0, 2) + std::u16string(path);
    } else {
        full = cwd + u"\\" + std::u16string(path);
    }
    bool trailing = !path.empty() && IsSeparator(path.back());
    std::vector<std::u16string> parts;
    // Index 3 skips the "X:\" that every non-UNC form above begins with.
    size_t pos = 3;
    while (pos <= full.size()) {
        size_t next = pos;
        while (next < full.size() && !IsSeparator(full[next])) ++next;
        std::u16string part = full.substr(pos, next - pos);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (part != u".") {
            while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();
            if (!part.empty()) parts.push_back(part);
        }
        pos = next + 1;
    }
    std::u16string out = full.substr(0, 2) + u"\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += u'\\';
        out += parts[i];
    }
    // A trailing separator in the input survives only when at least one part remains.
    if (trailing && !parts.empty()) out += u'\\';
    return out;
}

// Builds folder + "\" + at most 3 prefix characters + the number in hex + ".tmp". Example:
// "C:\Temp", "abcd" and 0x1A2B give "C:\Temp\abc1A2B.tmp". A nonzero unique keeps its low 16 bits
// and returns the name without creating or checking the file.
UINT MakeTempFileName(std::u16string_view folder, std::u16string_view prefix, UINT unique, LPWSTR out) {
    std::u16string base(folder);
    if (base.empty() || !IsSeparator(base.back())) base += u'\\';
    base += prefix.substr(0, std::min<size_t>(prefix.size(), 3));
    auto nameFor = [&](UINT number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%X", number);
        return base + AnsiToWide(digits) + u".tmp";
    };
    auto deliver = [&](const std::u16string& name) {
        if (name.size() >= MAX_PATH) return false;
        std::copy(name.begin(), name.end(), out);
        out[name.size()] = 0;
        return true;
    };
    unique &= 0xFFFF;
    if (unique) {
        if (!deliver(nameFor(unique))) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        return unique;
    }
    // Only the generating mode requires the folder to exist as a folder.
    DWORD attributes = GetFileAttributesW(std::u16string(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // Numbers start from the tick count's low 16 bits (0 becomes 1). They step with a wrap from
    // 0xFFFF to 1, and the loop stops after one full circle.
    UINT start = GetTickCount() & 0xFFFF;
    if (!start) start = 1;
    UINT number = start;
    do {
        auto name = nameFor(number);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // CREATE_NEW makes creation the existence test. The empty file is left in place, so the
        // name stays taken.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            deliver(name);
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        DWORD error = GetLastError();
        // Any other error, such as a missing folder, ends the search at once with CreateFileW's
        // error still set.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return 0;
        number = number == 0xFFFF ? 1 : number + 1;
    } while (number != start);
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace

extern "C" {

BOOL WINAPI DeleteFileW(LPCWSTR fileName) { return DeleteByName(fileName); }
BOOL WINAPI DeleteFileA(LPCSTR fileName) {
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER);
    return DeleteByName(AnsiPath(fileName).c_str());
}

BOOL WINAPI MoveFileW(LPCWSTR existingName, LPCWSTR newName) { return MoveByName(existingName, newName, 0); }
BOOL WINAPI MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
    return MoveByName(existingName, newName, flags);
}
BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName) {
    if (!existingName || !newName) return Fail(ERROR_INVALID_PARAMETER);
    return MoveByName(AnsiPath(existingName).c_str(), AnsiPath(newName).c_str(), 0);
}

BOOL WINAPI CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
    return CopyByName(existingName, newName, failIfExists != FALSE);
}
BOOL WINAPI CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists) {
    if (!existingName || !newName) return Fail(ERROR_INVALID_PARAMETER);
    return CopyByName(AnsiPath(existingName).c_str(), AnsiPath(newName).c_str(), failIfExists != FALSE);
}

BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) { return MakeDirectory(pathName); }
BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER);
    return MakeDirectory(AnsiPath(pathName).c_str());
}
BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName) { return RemoveDirectoryByName(pathName); }
BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER);
    return RemoveDirectoryByName(AnsiPath(pathName).c_str());
}

DWORD WINAPI GetFileAttributesW(LPCWSTR fileName) { return AttributesOf(fileName); }
DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(AnsiPath(fileName).c_str());
}
BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD attributes) { return SetAttributes(fileName, attributes); }
BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER);
    return SetAttributes(AnsiPath(fileName).c_str(), attributes);
}

// Creates the mapped folder and its parents, ignoring errors, then returns the fixed path. A
// too-small buffer returns the needed size.
DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    fs::path host;
    if (platform::MapPath(std::u16string_view(kTempPath), host)) {
        std::error_code ec;
        fs::create_directories(host, ec);
    }
    return CopyOut(std::u16string_view(kTempPath), buffer, bufferLength);
}

// The wide call is made only to create the folder; the narrow text is converted separately.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    GetTempPathW(0, nullptr);
    return CopyOut(WideToAnsi(kTempPath), buffer, bufferLength);
}

// A null prefix becomes an empty prefix. tempFileName is written as though it holds MAX_PATH
// units.
UINT WINAPI GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return MakeTempFileName(std::u16string_view(pathName, WideLength(pathName)),
                            prefix ? std::u16string_view(prefix, WideLength(prefix)) : std::u16string_view(), unique,
                            tempFileName);
}

// The name is built in a local MAX_PATH wide buffer and converted only on success.
UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WCHAR wide[MAX_PATH];
    UINT result = MakeTempFileName(AnsiPath(pathName), prefix ? AnsiPath(prefix) : std::u16string(), unique, wide);
    if (result) {
        std::string name = WideToAnsi(std::u16string_view(wide, WideLength(wide)));
        std::copy(name.begin(), name.end(), tempFileName);
        tempFileName[name.size()] = 0;
    }
    return result;
}

// Drops a trailing separator, except on a bare drive root such as "C:\", which has size 3.
DWORD WINAPI GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    std::u16string cwd = platform::CurrentDirectory();
    if (cwd.size() > 3 && IsSeparator(cwd.back())) cwd.pop_back();
    return CopyOut(std::u16string_view(cwd), buffer, bufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR pathName) {
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER);
    return platform::SetCurrentDirectoryPath(std::u16string_view(pathName, WideLength(pathName))) ? TRUE : FALSE;
}

// An empty or null name gives ERROR_INVALID_NAME. The result is the copied length, or the needed
// size including the NUL, so result < bufferLength means the copy happened.
DWORD WINAPI GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string full = FullPathOf(std::u16string_view(fileName, WideLength(fileName)));
    DWORD result = CopyOut(std::u16string_view(full), buffer, bufferLength);
    // filePart points into the caller's buffer just past the last backslash. It is null when
    // nothing was copied or the path ends in a separator.
    if (filePart && result < bufferLength && buffer) {
        size_t slash = full.find_last_of(u'\\');
        *filePart = (slash == std::u16string::npos || slash + 1 == full.size()) ? nullptr : buffer + slash + 1;
    } else if (filePart) {
        *filePart = nullptr;
    }
    return result;
}

}  // extern "C"
