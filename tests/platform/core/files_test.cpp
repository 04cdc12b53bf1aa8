// Files of the machine: dispositions, share modes, reading and writing, positions,
// attributes, names, finding and temporary files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_file.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

namespace fs = std::filesystem;
using testing_support::MachineTest;

namespace {

// No security attributes, normal attributes and no template, so each test states only access,
// sharing and disposition.
HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads until ReadFile fails or returns zero bytes; with a 7-byte buffer a 15-byte file takes
// reads of 7, 7 and 1.
std::string ReadAll(HANDLE h) {
    std::string out;
    char buffer[7];  // small on purpose: many short reads
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
    return out;
}

// Shorthands for access rights and share modes in the case tables.
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;

}  // namespace

TEST_F(MachineTest, DispositionsOnMissingAndExistingFiles) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;         // last error after the call
        std::string after;   // file content afterwards ("-" : no file)
    };
    const Case cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        // Each case starts from a known state: the file absent, then written with "old" or only
        // its folder made.
        fs::remove(machine.Host("C:\\d\\f.txt"));
        if (c.exists) machine.WriteFile("C:\\d\\f.txt", "old");
        else fs::create_directories(machine.Host("C:\\d"));
        // Cases that expect error 0 show that a successful open clears this preset value.
        SetLastError(12345);
        // The upper-case path reaches the file written in lower case, so names are matched without
        // regard to case.
        HANDLE h = Open(u"C:\\D\\F.TXT", RW, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " exists=" << c.exists;
        EXPECT_EQ(GetLastError(), c.error) << c.disposition << " exists=" << c.exists;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        bool present = fs::exists(machine.Host("C:\\d\\f.txt"));
        // "-" stands for no file being left afterwards.
        EXPECT_EQ(present ? machine.ReadFile("C:\\d\\f.txt") : "-", c.after) << c.disposition;
    }
    EXPECT_EQ(Open(u"C:\\nofolder\\f.txt", RW, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(u"C:\\d", R, SR, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // a folder
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // TRUNCATE_EXISTING without write access is refused as a bad parameter.
    EXPECT_EQ(Open(u"C:\\d\\f.txt", R, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(MachineTest, ShareModesBetweenHandles) {
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    const Case cases[] = {
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},      // the first does not share writing
        {R, SR | SW, W, SR, true},       // each shares what the other does
        {R, SR | SW, W, SR | SW, true},
        {W, SR, R, SR, false},           // the second refuses to share the first's writing
        {W, SR, R, SR | SW, true},
        {RW, 0, R, SR | SW | SD, false},
        {RW, SR | SW, RW, SR | SW, true},
        {R, 0, 0, 0, true},              // no data access: no share check
        {0, 0, RW, 0, true},
        {DELETE, SR | SW | SD, R, SR | SW, false},  // the second must share the first's delete access
        {DELETE, SR | SW | SD, R, SR | SW | SD, true},
        {R, SR | SW, DELETE, SR | SW | SD, false},
    };
    machine.WriteFile("C:\\s.bin", "x");
    // Each case opens a first handle, tries the second through a differently written path to the
    // same file, then closes both.
    for (const auto& c : cases) {
        HANDLE first = Open(u"C:\\s.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // Lower case and a forward slash still name the same file.
        HANDLE second = Open(u"c:/S.BIN", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens)
            << std::hex << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        // A refused second open must report a sharing violation.
        if (second == INVALID_HANDLE_VALUE) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        else CloseHandle(second);
        CloseHandle(first);
        // Once the first handle is closed the second always opens.
        HANDLE again = Open(u"C:\\s.bin", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

TEST_F(MachineTest, ASharingViolationNeverTruncates) {
    machine.WriteFile("C:\\keep.txt", "precious");
    HANDLE reader = Open(u"C:\\keep.txt", R, SR, OPEN_EXISTING);
    // CREATE_ALWAYS refused by sharing must leave the old content in place.
    EXPECT_EQ(Open(u"C:\\keep.txt", W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(machine.ReadFile("C:\\keep.txt"), "precious");
    CloseHandle(reader);
}

TEST_F(MachineTest, DeletingAnOpenFileNeedsShareDelete) {
    machine.WriteFile("C:\\a.txt", "a");
    HANDLE h = Open(u"C:\\a.txt", R, SR | SW, OPEN_EXISTING);
    // Without FILE_SHARE_DELETE on the open handle, both delete and move are refused.
    EXPECT_FALSE(DeleteFileW(u"C:\\a.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(u"C:\\a.txt", u"C:\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    h = Open(u"C:\\a.txt", R, SR | SD, OPEN_EXISTING);
    // With FILE_SHARE_DELETE the delete succeeds while the handle is still open, and the file is
    // gone once it is closed.
    EXPECT_TRUE(DeleteFileW(u"C:\\A.TXT"));
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(machine.Host("C:\\a.txt")));
    EXPECT_FALSE(DeleteFileW(u"C:\\a.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A missing folder gives ERROR_PATH_NOT_FOUND, unlike a missing file in an existing one.
    EXPECT_FALSE(DeleteFileW(u"C:\\none\\a.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(MachineTest, ReadOnlyFilesRefuseWritingAndDeleting) {
    machine.WriteFile("C:\\ro.txt", "data");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(u"C:\\RO.txt") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileW(u"C:\\ro.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Open(u"C:\\ro.txt", W, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Replacing a read-only file with CREATE_ALWAYS is refused too.
    EXPECT_EQ(Open(u"C:\\ro.txt", R, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    HANDLE h = Open(u"C:\\ro.txt", R, SR, OPEN_EXISTING);
    EXPECT_EQ(ReadAll(h), "data");
    CloseHandle(h);
    // The copy keeps the read-only attribute.
    ASSERT_TRUE(CopyFileW(u"C:\\ro.txt", u"C:\\copy.txt", TRUE));
    EXPECT_TRUE(GetFileAttributesW(u"C:\\copy.txt") & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    // Setting FILE_ATTRIBUTE_NORMAL leaves the file reported as ARCHIVE.
    EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(DeleteFileW(u"C:\\ro.txt"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(MachineTest, ExactCountsShortReadsAndPointerMoves) {
    HANDLE h = Open(u"C:\\io.bin", RW, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    // Reading 16 from position 4 of a 10-byte file returns only the last 6.
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, 16, &done, nullptr));
    EXPECT_EQ(done, 6u);  // a short read at the end
    EXPECT_EQ(std::string(buffer, done), "456789");
    ASSERT_TRUE(ReadFile(h, buffer, 16, &done, nullptr));
    EXPECT_EQ(done, 0u);  // the end: TRUE with nothing
    // End 10 minus 3 is 7, minus 2 more is 5, and 5 minus 6 would be -1, which is refused with
    // ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // Past the end: a write there zero-fills the gap.
    EXPECT_EQ(SetFilePointer(h, 14, nullptr, FILE_BEGIN), 14u);
    ASSERT_TRUE(WriteFile(h, "Z", 1, &done, nullptr));
    // Writing one byte at 14 makes the size 15, with bytes 10 to 13 zero.
    EXPECT_EQ(GetFileSize(h, nullptr), 15u);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(ReadAll(h), std::string("0123456789\0\0\0\0Z", 15));
    // SetEndOfFile cuts at the pointer.
    SetFilePointer(h, 3, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 3);
    // FILE_END on a 3-byte file answers 3 in the low part and 0 in high.
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_END), 3u);
    EXPECT_EQ(high, 0);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    // A second close of the same handle fails, and so does reading through it.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_FALSE(ReadFile(h, buffer, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(MachineTest, HandlesOnlyDoWhatTheirAccessAllows) {
    machine.WriteFile("C:\\acc.txt", "abc");
    HANDLE reader = Open(u"C:\\acc.txt", R, SR | SW, OPEN_EXISTING);
    DWORD done = 0;
    // A read-only handle can neither write nor set the end of file.
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetEndOfFile(reader));
    HANDLE writer = Open(u"C:\\acc.txt", W, SR | SW, OPEN_EXISTING);
    char c;
    EXPECT_FALSE(ReadFile(writer, &c, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A write-only handle still maps to a host descriptor and host path; a null handle maps to -1.
    EXPECT_GE(platform::HostFileDescriptor(writer), 0);
    EXPECT_EQ(platform::HostPathOfFile(writer), machine.Host("C:\\acc.txt"));
    EXPECT_EQ(platform::HostFileDescriptor(nullptr), -1);
    CloseHandle(reader);
    CloseHandle(writer);
}

TEST_F(MachineTest, DeleteOnCloseRemovesTheFile) {
    // FILE_FLAG_DELETE_ON_CLOSE keeps the file while the handle is open and removes it on close.
    HANDLE h = CreateFileW(u"C:\\gone.tmp", RW, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(machine.Host("C:\\gone.tmp")));
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(machine.Host("C:\\gone.tmp")));
}

TEST_F(MachineTest, FoldersMovesAndCopies) {
    EXPECT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
    // Names differing only in case are the same folder.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\DATA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // CreateDirectoryW makes only the last level, so a missing parent gives ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\x\\y", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"C:\\data"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    machine.WriteFile("C:\\Data\\one.txt", "1");
    machine.WriteFile("C:\\two.txt", "2");
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // A file given to RemoveDirectoryW answers ERROR_DIRECTORY.
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\two.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // Moving onto an existing name fails unless MOVEFILE_REPLACE_EXISTING is given.
    EXPECT_FALSE(MoveFileW(u"C:\\two.txt", u"C:\\data\\ONE.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExW(u"C:\\two.txt", u"C:\\data\\ONE.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(machine.ReadFile("C:\\Data\\one.txt"), "2");
    // Copying a file onto itself with fail-if-exists answers ERROR_FILE_EXISTS.
    EXPECT_FALSE(CopyFileW(u"C:\\data\\one.txt", u"C:\\data\\one.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileW(u"C:\\data\\one.txt", u"C:\\three.txt", TRUE));
    EXPECT_EQ(machine.ReadFile("C:\\three.txt"), "2");
    EXPECT_FALSE(CopyFileW(u"C:\\missing.txt", u"C:\\four.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(DeleteFileA("C:\\data\\one.txt"));
    // The folder can be removed only once its last file is deleted.
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\data"));
}

TEST_F(MachineTest, PathsOutsideTheMachineNeverOpen) {
    // A climb out through "..", a host path, a network share and a name with "|" must all stay
    // closed.
    const WCHAR* paths[] = {u"C:\\..\\..\\..\\etc\\passwd", u"/etc/passwd", u"\\\\server\\share\\f.txt", u"C:\\a|b"};
    for (const WCHAR* p : paths) {
        EXPECT_EQ(Open(p, R, SR, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(Open(p, RW, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(DeleteFileW(p));
    }
}

TEST_F(MachineTest, FindUsesWindowsWildcardsWithoutRegardToCase) {
    // The name set mixes case, extensions and a name without one, to test how patterns match.
    for (const char* name : {"Alpha.txt", "beta.TXT", "gamma.bmp", "noext", "a1.txt", "ab.txt"})
        machine.WriteFile(std::string("C:\\f\\") + name, "x");
    fs::create_directories(machine.Host("C:\\f\\Sub"));
    struct Case {
        const WCHAR* pattern;
        std::vector<std::u16string> names;
    };
    // Results come sorted without regard to case, with "." and ".." first for patterns that match
    // everything, and folders included.
    const Case cases[] = {
        {u"C:\\f\\*.txt", {u"a1.txt", u"ab.txt", u"Alpha.txt", u"beta.TXT"}},
        {u"C:\\F\\A?.TXT", {u"a1.txt", u"ab.txt"}},
        {u"C:\\f\\*", {u".", u"..", u"a1.txt", u"ab.txt", u"Alpha.txt", u"beta.TXT", u"gamma.bmp", u"noext", u"Sub"}},
        {u"C:\\f\\*.*", {u".", u"..", u"a1.txt", u"ab.txt", u"Alpha.txt", u"beta.TXT", u"gamma.bmp", u"noext", u"Sub"}},
        {u"C:\\f\\noext.*", {u"noext"}},
        {u"C:\\f\\g*a.b?p", {u"gamma.bmp"}},
        {u"C:\\f\\ALPHA.TXT", {u"Alpha.txt"}},
    };
    for (const auto& c : cases) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(c.pattern, &data);
        std::vector<std::u16string> got;
        if (find != INVALID_HANDLE_VALUE) {
            // Every entry is collected until FindNextFileW fails, which must report
            // ERROR_NO_MORE_FILES.
            do got.push_back(data.cFileName);
            while (FindNextFileW(find, &data));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
            EXPECT_TRUE(FindClose(find));
        }
        EXPECT_EQ(got, c.names) << platform::ToUtf8(c.pattern);
    }
    WIN32_FIND_DATAW data;
    // No match in an existing folder is ERROR_FILE_NOT_FOUND; a missing folder is
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileW(u"C:\\f\\*.doc", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(u"C:\\nope\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A pattern with no wildcards that names a folder finds that folder's own entry.
    HANDLE find = FindFirstFileW(u"C:\\f\\Sub", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(find);
    WIN32_FIND_DATAA narrow;
    // The narrow search fills the same fields, size included.
    find = FindFirstFileA("C:\\f\\gamma.*", &narrow);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(narrow.cFileName, "gamma.bmp");
    EXPECT_EQ(narrow.nFileSizeLow, 1u);
    FindClose(find);
}

TEST_F(MachineTest, TemporaryFolderAndNames) {
    WCHAR path[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, path);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\Temp\\");
    // The answer is the length without the NUL, 16; a buffer of 5 gets the size needed, 17.
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(GetTempPathW(5, path), 17u);  // too small: the size with the NUL
    WCHAR name[MAX_PATH];
    // With number 0 a number is chosen and the empty file made; only "bmp" of the prefix is used.
    UINT first = GetTempFileNameW(path, u"bmpxyz", 0, name);
    ASSERT_NE(first, 0u);
    std::u16string made(name);
    // 19 is the 16-character folder plus the 3-character prefix.
    EXPECT_EQ(made.substr(0, 19), u"C:\\Windows\\Temp\\bmp");
    EXPECT_EQ(made.substr(made.size() - 4), u".tmp");
    EXPECT_TRUE(fs::exists(machine.Host(platform::ToUtf8(made))));
    EXPECT_EQ(fs::file_size(machine.Host(platform::ToUtf8(made))), 0u);
    // The folder may be given without its trailing backslash.
    UINT second = GetTempFileNameW(u"C:\\Windows\\Temp", u"bmp", 0, name);
    EXPECT_NE(second, first);
    EXPECT_NE(std::u16string(name), made);
    // A given number only makes the name.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp\\", u"ab", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::u16string(name), u"C:\\Windows\\Temp\\ab1A2B.tmp");
    EXPECT_FALSE(fs::exists(machine.Host("C:\\Windows\\Temp\\ab1A2B.tmp")));
    // A missing folder gives 0 and ERROR_DIRECTORY.
    EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchFolder", u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// A temporary file's name takes at most the first three characters of its prefix, then the
// number in hexadecimal: given, or chosen (and the file made).
TEST_F(MachineTest, TemporaryFileNamesTakeAtMostThreeCharactersOfThePrefix) {
    struct Case {
        const char16_t* prefix;  // null: none given
        std::u16string start;    // the name's start within the folder
    };
    const Case cases[] = {
        {u"bmpxyz", u"bmp"}, {u"abcd", u"abc"}, {u"abc", u"abc"}, {u"ab", u"ab"}, {u"", u""}, {nullptr, u""},
    };
    const std::u16string folder = u"C:\\Windows\\Temp\\";
    // Returns the text between the prefix and ".tmp", or empty when the name is too short to hold
    // at least one digit or does not end in ".tmp".
    auto numberAfter = [](const std::u16string& name, size_t start) {
        if (name.size() < start + 5 || name.substr(name.size() - 4) != u".tmp") return std::u16string();
        return name.substr(start, name.size() - 4 - start);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix ? platform::ToUtf8(std::u16string(c.prefix)) : "no prefix");
        WCHAR name[MAX_PATH];
        // With number 0x1A2B the name ends in "1A2B.tmp" and no file is made.
        ASSERT_EQ(GetTempFileNameW(folder.c_str(), c.prefix, 0x1A2B, name), 0x1A2Bu);
        EXPECT_EQ(std::u16string(name), folder + c.start + u"1A2B.tmp");

        const UINT chosen = GetTempFileNameW(folder.c_str(), c.prefix, 0, name);
        ASSERT_NE(chosen, 0u);
        const std::u16string made(name);
        EXPECT_EQ(made.substr(0, folder.size() + c.start.size()), folder + c.start);
        char digits[8];
        // The chosen number must appear in upper-case hexadecimal without leading zeros.
        std::snprintf(digits, sizeof digits, "%X", chosen);
        EXPECT_EQ(numberAfter(made, folder.size() + c.start.size()), platform::ToUtf16(digits)) << platform::ToUtf8(made);
        // A chosen number always makes the file.
        EXPECT_TRUE(fs::exists(machine.Host(platform::ToUtf8(made))));
    }
}

// Folder and path queries with buffers around the answer's length: the length and its zero
// fit and answer the length; the length alone is too small and answers the size needed
// (with the zero), writing nothing.
TEST_F(MachineTest, PathQueriesAtTheBuffersLimit) {
    fs::create_directories(machine.Host("C:\\Work"));
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
    // Shared with the GetFullPathNameW case, which writes the file part through it.
    WCHAR* filePart = nullptr;
    struct Case {
        const char* name;
        std::function<DWORD(DWORD, LPWSTR)> call;
        std::u16string text;
    };
    const Case cases[] = {
        {"GetTempPathW", [](DWORD n, LPWSTR b) { return GetTempPathW(n, b); }, u"C:\\Windows\\Temp\\"},
        {"GetTempPathA",
         [](DWORD n, LPWSTR b) {
             // The narrow answer is widened byte for byte into the wide buffer, so the same checks
             // on content and untouched '#' apply.
             char narrow[32];
             std::fill(std::begin(narrow), std::end(narrow), '#');
             DWORD r = GetTempPathA(n, narrow);
             for (DWORD i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(narrow[i]);
             return r;
         },
         u"C:\\Windows\\Temp\\"},
        {"GetCurrentDirectoryW", [](DWORD n, LPWSTR b) { return GetCurrentDirectoryW(n, b); }, u"C:\\Work"},
        {"GetFullPathNameW", [&](DWORD n, LPWSTR b) { return GetFullPathNameW(u"a.txt", n, b, &filePart); },
         u"C:\\Work\\a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD length = static_cast<DWORD>(c.text.size());
        // Two sizes fit and two do not; for "C:\\Work", length 7, sizes 9 and 8 answer 7 while 7
        // and 6 answer 8.
        for (DWORD size : {length + 2, length + 1, length, length - 1}) {
            SCOPED_TRACE(size);
            WCHAR buffer[32];
            std::fill(std::begin(buffer), std::end(buffer), u'#');
            // Points past the text, so a file part that stays here was not written.
            filePart = buffer + 31;
            SetLastError(0xDEADBEEF);
            const DWORD answer = c.call(size, buffer);
            if (size > length) {
                EXPECT_EQ(answer, length);
                EXPECT_EQ(std::u16string(buffer), c.text);
                // The element after the NUL still holds '#', so nothing is written past the
                // answer.
                EXPECT_EQ(buffer[length + 1], u'#');
                // A successful query leaves the last error alone.
                EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
            } else {
                EXPECT_EQ(answer, length + 1);
                EXPECT_EQ(buffer[0], u'#') << "nothing written";
            }
        }
    }
    // The file part points into the buffer only where the path fits.
    WCHAR buffer[32];
    // "C:\\Work\\a.txt" is 13 long and fits in 14; its file part starts at index 8.
    EXPECT_EQ(GetFullPathNameW(u"a.txt", 14, buffer, &filePart), 13u);
    EXPECT_EQ(filePart, buffer + 8);
    filePart = buffer;
    // A buffer of 13 is one short, so the answer is 14 and the file part is set to null.
    EXPECT_EQ(GetFullPathNameW(u"a.txt", 13, buffer, &filePart), 14u);
    EXPECT_EQ(filePart, nullptr);
    // Later tests expect to start in C:\\, so the current folder is put back.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
}

TEST_F(MachineTest, CurrentFolderAndFullPaths) {
    fs::create_directories(machine.Host("C:\\Work\\Sub"));
    ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\work"));
    WCHAR buffer[MAX_PATH];
    // Set in lower case, the folder is reported in the case it has on disk, 7 characters.
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 7u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Work");
    machine.WriteFile("C:\\Work\\rel.txt", "r");
    // A relative name opens against the current folder.
    HANDLE h = Open(u"rel.txt", R, SR, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct Case {
        const WCHAR* in;
        std::u16string out;
        std::u16string filePart;
    };
    const Case cases[] = {
        {u"a.txt", u"C:\\Work\\a.txt", u"a.txt"},
        {u"..\\b\\.\\c.txt", u"C:\\b\\c.txt", u"c.txt"},
        {u"\\x/y", u"C:\\x\\y", u"y"},
        {u"D:\\q\\", u"D:\\q\\", u""},
        {u"C:\\..\\..\\z", u"C:\\z", u"z"},
        {u"sub\\name.  ", u"C:\\Work\\sub\\name", u"name"},
    };
    for (const auto& c : cases) {
        WCHAR* part = nullptr;
        DWORD n = GetFullPathNameW(c.in, MAX_PATH, buffer, &part);
        EXPECT_EQ(std::u16string(buffer), c.out);
        EXPECT_EQ(n, c.out.size());
        // A path ending in a backslash has no file part; null is compared as an empty string.
        EXPECT_EQ(part ? std::u16string(part) : u"", c.filePart);
    }
    // Too small a buffer, even with no file-part pointer, answers the size needed, 14.
    EXPECT_EQ(GetFullPathNameW(u"a.txt", 3, buffer, nullptr), 14u);
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
    // Setting a missing folder as current must fail.
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\missing"));
}

TEST(HostErrors, MapToTheDocumentedWindowsCodes) {
    struct Case {
        int error;
        DWORD code;
    };
    const Case cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},   {EROFS, ERROR_ACCESS_DENIED},    {EEXIST, ERROR_FILE_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},      {EDQUOT, ERROR_DISK_FULL},       {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {EIO, ERROR_GEN_FAILURE},
    };
    // Each host errno must map to its Windows error code.
    for (const auto& c : cases) EXPECT_EQ(platform::WindowsErrorFromErrno(c.error), c.code) << c.error;
}

TEST_F(MachineTest, EightBitNamesAreInTheAnsiCodePage) {
    // The narrow name is read in the ANSI code page, and its wide upper-case form finds the same
    // file.
    HANDLE h = CreateFileA("C:\\Caf\xE9.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_NE(GetFileAttributesW(u"C:\\CAF\u00C9.TXT"), INVALID_FILE_ATTRIBUTES);  // case folds beyond ASCII too
    EXPECT_TRUE(fs::exists(machine.root() / "C" / "Caf\xC3\xA9.txt"));  // stored as UTF-8 on the host
    char temp[MAX_PATH];
    // The narrow temp path answers the same 16 characters as the wide one.
    EXPECT_EQ(GetTempPathA(MAX_PATH, temp), 16u);
    EXPECT_STREQ(temp, "C:\\Windows\\Temp\\");
}

TEST_F(MachineTest, CaseFoldingReachesBeyondLatin1) {
    struct Case {
        const char* existing;     // UTF-8 host name
        const WCHAR* windowsName; // the same name in another case
    };
    const Case cases[] = {
        {"\xC4\x8Cten\xC3\xAD", u"\u010DTEN\u00CD"},     // Latin Extended-A
        {"\xCE\x91\xCE\xB2", u"\u03B1\u0392"},            // Greek
        {"\xD0\x9F\xD1\x80\xD0\xB8", u"\u043F\u0420\u0418"},  // Cyrillic
    };
    for (const auto& c : cases) {
        // Each folder is made on the host with its UTF-8 name; the Windows call names it in other
        // letter cases.
        fs::create_directories(machine.root() / "C" / c.existing);
        std::u16string path = std::u16string(u"C:\\") + c.windowsName;
        // Found as a folder through a name differing only in case.
        EXPECT_EQ(GetFileAttributesW(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << c.existing;
    }
}
