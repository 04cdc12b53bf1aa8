/*
 * Converts text between UTF-16 and the machine's ANSI code page, and copies strings into caller
 * buffers under two Win32 size conventions. Both conversions measure first with a null output,
 * then convert into a string of exactly that length. CopyTruncated cuts text to fit and reports
 * the buffer size, while CopyName copies nothing when the buffer is too small and reports the size
 * needed. Each pair of narrow and wide overloads shares one template. CurrentFolder and FolderOf
 * trim Windows paths.
 */
#include <algorithm>
#include <cstring>

#include "kernel_internal.h"
#include "platform/machine.h"
#include "win/errors.h"
#include "win/strings.h"

namespace platform::kernel {

std::string ToAnsi(std::u16string_view text) {
    if (text.empty()) return {};
    // A null output makes the call return only the length needed. A result of 0 or less gives an
    // empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

std::u16string FromAnsi(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Strips every trailing backslash. For example, "C:\" becomes "C:", so appending "\name" yields
// one separator.
std::u16string CurrentFolder() {
    std::u16string path = CurrentDirectory();
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return path;
}

std::u16string FolderOf(std::u16string_view path) {
    // Either separator counts. For example, "C:\a\b.txt" gives "C:\a", and "b.txt" gives an empty
    // string.
    auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

namespace {
template <class Char>
DWORD CopyTruncatedImpl(std::basic_string_view<Char> text, Char* buffer, DWORD size) {
    // No room even for a zero: the function returns 0 with ERROR_INSUFFICIENT_BUFFER.
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Text fits only when its length is less than size, which leaves room for the zero.
    if (text.size() < size) {
        std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
        buffer[text.size()] = 0;
        return static_cast<DWORD>(text.size());
    }
    // Truncates so the zero still fits. For example, "abcdef" with size 4 writes "abc", returns 4
    // and sets ERROR_INSUFFICIENT_BUFFER.
    std::memcpy(buffer, text.data(), (size - 1) * sizeof(Char));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
template <class Char>
BOOL CopyNameImpl(std::basic_string_view<Char> name, Char* buffer, DWORD* size, DWORD tooSmall, bool countZero) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The buffer must be longer than the name. For example, "Bob" with *size 3 fails, leaving
    // *size as 4.
    if (!buffer || *size <= name.size()) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(tooSmall);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size() + (countZero ? 1 : 0));
    return TRUE;
}
}  // namespace

BOOL CopyName(std::u16string_view name, WCHAR* buffer, DWORD* size, DWORD tooSmall, bool countZero) {
    return CopyNameImpl(name, buffer, size, tooSmall, countZero);
}
BOOL CopyName(std::string_view name, char* buffer, DWORD* size, DWORD tooSmall, bool countZero) {
    return CopyNameImpl(name, buffer, size, tooSmall, countZero);
}

DWORD CopyTruncated(std::u16string_view text, WCHAR* buffer, DWORD size) { return CopyTruncatedImpl(text, buffer, size); }
DWORD CopyTruncated(std::string_view text, char* buffer, DWORD size) { return CopyTruncatedImpl(text, buffer, size); }

}  // namespace platform::kernel
