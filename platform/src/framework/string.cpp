// The framework's string class.
#include "afx/afxwin.h"

#include <algorithm>
#include <vector>

void CString::Format(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCWSTR format, va_list args) {
    if (!format) {
        text_.clear();
        return;
    }
    // _vsnwprintf answers -1 while the text does not fit; grow until it does.
    std::vector<WCHAR> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        // The count passed is one less than the buffer, which keeps the last unit free for the
        // terminator.
        int n = _vsnwprintf(buffer.data(), buffer.size() - 1, format, copy);
        va_end(copy);
        // A result that fits ends the loop; otherwise the buffer doubles, from 256 units through
        // 512 and 1024, and so on.
        if (n >= 0 && static_cast<size_t>(n) < buffer.size()) {
            text_.assign(buffer.data(), n);
            return;
        }
        // The limit is 2^24 units, and whatever was written up to it is kept, cut off at the last
        // unit.
        if (buffer.size() >= (size_t(1) << 24)) {  // a format that never fits: keep what came
            buffer.back() = 0;
            text_.assign(buffer.data());
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

BOOL CString::LoadString(UINT id) { return LoadString(AfxGetResourceHandle(), id); }

BOOL CString::LoadString(HINSTANCE module, UINT id) {
    text_.clear();
    // LoadStringW with a zero size hands out a pointer to the text in the module.
    LPCWSTR text = nullptr;
    int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    // A zero length counts as failure, so an empty resource string gives FALSE and leaves the text
    // empty.
    if (length <= 0 || !text) return FALSE;
    text_.assign(text, length);
    return TRUE;
}

// The count is clamped to 0..length: Left(-3) gives an empty string, and Left(99) on "abc" gives
// "abc".
CString CString::Left(int count) const { return CString(text_.substr(0, std::clamp(count, 0, GetLength()))); }

CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    int rest = GetLength() - first;
    // A negative count takes the rest: on "abcdef", Mid(4, 5) gives rest 2 and so "ef", and Mid(2,
    // -1) gives "cdef".
    return CString(text_.substr(first, count < 0 ? rest : std::min(count, rest)));
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    // After clamping, Right(2) on "abcde" starts at offset 3 and gives "de".
    return CString(text_.substr(text_.size() - count));
}

int CString::Find(LPCWSTR what, int start) const {
    // A start equal to the length is allowed; a null pattern or a start outside 0..length gives
    // -1.
    if (!what || start < 0 || start > GetLength()) return -1;
    size_t at = text_.find(what, start);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(WCHAR what, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    size_t at = text_.find(what, start);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(LPCWSTR from, LPCWSTR to) {
    std::u16string a = from ? from : u"", b = to ? to : u"";
    if (a.empty()) return 0;
    int count = 0;
    // The next search begins after the inserted text, so text that `to` brings in is never
    // replaced again, even when `to` contains `from`.
    for (size_t at = text_.find(a); at != std::u16string::npos; at = text_.find(a, at + b.size())) {
        text_.replace(at, a.size(), b);
        ++count;
    }
    return count;
}

int CString::Replace(WCHAR from, WCHAR to) {
    int count = 0;
    for (auto& c : text_)
        if (c == from) c = to, ++count;
    return count;
}

CString& CString::MakeLower() {
    // The whole stored length is converted in place, including any units after an embedded NUL.
    if (!text_.empty()) CharLowerBuffW(text_.data(), static_cast<DWORD>(text_.size()));
    return *this;
}

CString& CString::MakeUpper() {
    if (!text_.empty()) CharUpperBuffW(text_.data(), static_cast<DWORD>(text_.size()));
    return *this;
}

// A null argument is compared as an empty string.
int CString::CompareNoCase(LPCWSTR other) const { return lstrcmpiW(text_.c_str(), other ? other : u""); }

LPWSTR CString::GetBuffer(int minLength) {
    // The buffer only grows and never shrinks, so a longer earlier text stays behind the new data
    // until ReleaseBuffer trims it.
    if (minLength > GetLength()) text_.resize(minLength);
    return text_.data();
}

void CString::ReleaseBuffer(int length) {
    // With no valid length, the text is cut at the first NUL; if it has no NUL, it stays as it is.
    if (length < 0 || length > GetLength()) {
        size_t end = text_.find(u'\0');
        if (end != std::u16string::npos) text_.resize(end);
    } else {
        text_.resize(length);
    }
}
