// FindFirstFile / FindNextFile / FindClose with Windows wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "files_internal.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "win/errors.h"

namespace fs = std::filesystem;
using namespace platform::core;

namespace platform::core {

// '*' any run, '?' one character, without regard to case.
bool MatchPlain(std::u16string_view pattern, std::u16string_view name) {
    // Greedy match with one backtrack point: the last '*' seen and the name position it has
    // absorbed up to. On a mismatch, that star takes one more character and matching resumes just
    // after it. Example: "a*c" against "abbc": the star absorbs b, then b, then 'c' matches the
    // final c. Case is folded with ToUpper.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || ToUpper(pattern[p]) == ToUpper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // Trailing stars match empty runs. An empty pattern matches only an empty name.
    return p == pattern.size();
}

// The plain match is tried first. The two fallbacks apply only to names with no dot. Example:
// "readme.*" matches "readme", and "*." matches "Makefile" but not "a.txt".
bool MatchWildcard(std::u16string_view pattern, std::u16string_view name) {
    if (MatchPlain(pattern, name)) return true;
    bool nameHasDot = name.find(u'.') != std::u16string_view::npos;
    // "name.*" also names "name"; "*.*" everything.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" && !nameHasDot)
        return MatchPlain(pattern.substr(0, pattern.size() - 2), name);
    // A trailing dot asks for names without an extension.
    if (!pattern.empty() && pattern.back() == u'.' && !nameHasDot)
        return MatchPlain(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace platform::core

namespace {

// All matches are gathered at FindFirst. next indexes the entry that FindNextFileW returns next,
// so later changes to the folder are not seen.
struct FindObject : platform::KernelObject {
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

FILETIME ToFileTime(const timespec& ts) {
    uint64_t v = 116444736000000000ULL + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// An entry is dropped when stat fails or the name would not fit cFileName with its NUL. The memset
// leaves folder sizes at zero, leaves the alternate name empty, and supplies the terminator after
// the copied name.
bool Fill(const fs::path& host, std::u16string_view name, WIN32_FIND_DATAW& data) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || name.size() >= MAX_PATH) return false;
    std::memset(&data, 0, sizeof data);
    if (S_ISDIR(st.st_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE | (IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : 0);
        data.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
        data.nFileSizeLow = static_cast<DWORD>(static_cast<uint64_t>(st.st_size));
    }
    data.ftCreationTime = ToFileTime(st.st_ctim);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    std::copy(name.begin(), name.end(), data.cFileName);
    return true;
}

// Splits the pattern at its last separator. Example: "C:\dir\*.txt" gives folder "C:\dir\" and
// leaf "*.txt". "C:x*" uses the drive prefix as the folder, and a pattern with no separator
// searches the current directory. A trailing separator leaves an empty leaf, which fails with
// ERROR_FILE_NOT_FOUND.
HANDLE FindFirst(std::u16string_view pattern, WIN32_FIND_DATAW* out) {
    if (!out || pattern.empty()) {
        SetLastError(pattern.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    size_t slash = pattern.find_last_of(u"\\/");
    std::u16string folder;
    std::u16string_view leaf;
    if (slash == std::u16string_view::npos) {
        if (pattern.size() >= 2 && pattern[1] == u':') {
            folder = std::u16string(pattern.substr(0, 2));
            leaf = pattern.substr(2);
        } else {
            folder = platform::CurrentDirectory();
            leaf = pattern;
        }
    } else {
        folder = std::u16string(pattern.substr(0, slash + 1));
        leaf = pattern.substr(slash + 1);
    }
    if (leaf.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fs::path dir;
    fs::path check;
    // The folder is mapped to get the listing path. The full pattern is also passed through
    // MapPath with PathCheck::WildcardLeaf, and a failure there ends the search before any
    // listing.
    if (!platform::MapPath(std::u16string_view(folder), dir)) return INVALID_HANDLE_VALUE;
    if (!platform::MapPath(std::u16string_view(folder + std::u16string(leaf)), check, platform::PathCheck::WildcardLeaf))
        return INVALID_HANDLE_VALUE;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    // "." and ".." are added first, and unsorted, unless the folder sits directly under
    // MachineRoot. "." is filled from the folder and ".." from its parent.
    bool driveRoot = dir.parent_path() == platform::MachineRoot();
    if (!driveRoot) {
        for (std::u16string_view dots : {std::u16string_view(u"."), std::u16string_view(u"..")}) {
            WIN32_FIND_DATAW data;
            if (MatchWildcard(leaf, dots) && Fill(dots == u"." ? dir : dir.parent_path(), dots, data))
                find->entries.push_back(data);
        }
    }
    std::vector<WIN32_FIND_DATAW> found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            // The host's own dot entries are skipped because they were added above.
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
            std::u16string name = platform::ToUtf16(entry->d_name);
            if (!MatchWildcard(leaf, name)) continue;
            WIN32_FIND_DATAW data;
            if (Fill(dir / entry->d_name, name, data)) found.push_back(data);
        }
        ::closedir(d);
    }
    // Compares folded units until the first difference or a shared NUL, which makes the order
    // case-insensitive.
    std::sort(found.begin(), found.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        for (size_t i = 0;; ++i) {
            char16_t x = ToUpper(a.cFileName[i]), y = ToUpper(b.cFileName[i]);
            if (x != y) return x < y;
            if (!x) return false;
        }
    });
    find->entries.insert(find->entries.end(), found.begin(), found.end());
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *out = find->entries[0];
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return platform::InsertHandle(find);
}

// Copies every field before cFileName byte for byte, then converts the name and truncates it to
// leave room for the NUL. The alternate name is always empty.
void ToAnsi(const WIN32_FIND_DATAW& w, WIN32_FIND_DATAA& a) {
    std::memcpy(&a, &w, offsetof(WIN32_FIND_DATAA, cFileName));
    std::string name = WideToAnsi(std::u16string_view(w.cFileName, WideLength(w.cFileName)));
    std::memset(a.cFileName, 0, sizeof a.cFileName);
    std::memset(a.cAlternateFileName, 0, sizeof a.cAlternateFileName);
    std::memcpy(a.cFileName, name.data(), std::min(name.size(), sizeof a.cFileName - 1));
}

}  // namespace

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return FindFirst(std::u16string_view(fileName, WideLength(fileName)), findData);
}

// findData is checked here because the conversion after FindFirst writes through it.
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (!fileName || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAW wide;
    std::u16string pattern = AnsiToWide(fileName);
    HANDLE h = FindFirst(pattern, &wide);
    if (h != INVALID_HANDLE_VALUE) ToAnsi(wide, *findData);
    return h;
}

// Once all entries have been returned, every further call fails with ERROR_NO_MORE_FILES.
BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData) {
    auto object = platform::LookupHandleAs<FindObject>(find);
    if (!object) return FALSE;
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (object->next >= object->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = object->entries[object->next++];
    return TRUE;
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData) {
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WIN32_FIND_DATAW wide;
    if (!FindNextFileW(find, &wide)) return FALSE;
    ToAnsi(wide, *findData);
    return TRUE;
}

// Only a handle that names a FindObject is removed; any other handle fails.
BOOL WINAPI FindClose(HANDLE find) {
    if (!platform::LookupHandleAs<FindObject>(find)) return FALSE;
    platform::RemoveHandle(find);
    return TRUE;
}

}  // extern "C"
