// The application framework's string: a growable wide string with value semantics, as the
// status programs and the uninstaller use it (formatting, strings by number, case and
// replacement). Built on std::u16string; the text is always zero-terminated.
#pragma once

#include <cstdarg>
#include <string>

#include "windows.h"

class CString {
public:
    CString() = default;
    CString(LPCWSTR text) : text_(text ? text : u"") {}  // NOLINT: converts as the framework's strings do
    CString(LPCWSTR text, int length) : text_(text ? std::u16string(text, length > 0 ? length : 0) : u"") {}
    CString(const std::u16string& text) : text_(text) {}  // NOLINT
    CString(WCHAR c, int repeat = 1) : text_(repeat > 0 ? repeat : 0, c) {}

    int GetLength() const { return static_cast<int>(text_.size()); }
    BOOL IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    WCHAR GetAt(int index) const { return text_.at(index); }
    operator LPCWSTR() const { return text_.c_str(); }  // NOLINT
    LPCWSTR GetString() const { return text_.c_str(); }
    const std::u16string& str() const { return text_; }

    CString& operator=(LPCWSTR text) { text_ = text ? text : u""; return *this; }
    CString& operator+=(const CString& other) { text_ += other.text_; return *this; }
    CString& operator+=(LPCWSTR text) { if (text) text_ += text; return *this; }
    CString& operator+=(WCHAR c) { text_ += c; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
    friend CString operator+(const CString& a, LPCWSTR b) { return CString(a.text_ + (b ? b : u"")); }
    friend CString operator+(LPCWSTR a, const CString& b) { return CString((a ? a : u"") + b.text_); }
    friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.text_ == (b ? b : u""); }

    // printf-style formatting with the platform's rules (%s wide, %hs 8-bit, %d, %x ...);
    // the result has whatever length it needs.
    void Format(LPCWSTR format, ...);
    void FormatV(LPCWSTR format, va_list args);
    // Loads string `id` from the framework's resource module (AfxGetResourceHandle) or from
    // `module`; FALSE, leaving the string empty, when the module has no such string.
    BOOL LoadString(UINT id);
    BOOL LoadString(HINSTANCE module, UINT id);

    CString Left(int count) const;
    CString Mid(int first, int count = -1) const;
    CString Right(int count) const;
    // Position of the first `what` at or after `start`, or -1.
    int Find(LPCWSTR what, int start = 0) const;
    int Find(WCHAR what, int start = 0) const;
    // Replaces every occurrence of `from` (non-empty) by `to`; the number replaced.
    int Replace(LPCWSTR from, LPCWSTR to);
    int Replace(WCHAR from, WCHAR to);
    CString& MakeLower();
    CString& MakeUpper();
    // Compares without regard to case (lstrcmpiW): 0 when equal.
    int CompareNoCase(LPCWSTR other) const;

    // A writable buffer of at least `minLength` characters and its zero; ReleaseBuffer
    // takes the text up to its first zero (or `length` characters).
    LPWSTR GetBuffer(int minLength);
    void ReleaseBuffer(int length = -1);

private:
    std::u16string text_;
};
