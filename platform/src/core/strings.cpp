// lstr* functions, code-page conversion and character case.
#include "win/strings.h"

#include <cstring>
#include <string>

#include "codepage.h"
#include "platform/text.h"
#include "win/errors.h"

namespace platform::core {
namespace {

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined map to the C1
// controls of the same value, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Bytes 0x80..0x9F are looked up in kCp1252High at index byte-0x80, and every other byte keeps its
// value as the code unit, so this conversion never fails.
char16_t Cp1252ToWide(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

// A unit that equals its own byte passes straight through. Any other unit is found by a linear
// search of the 32-entry table, where index i gives byte 0x80+i. -1 means no byte of the page
// stands for c.
int WideToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

// Each byte becomes one code unit, so the output has exactly as many units as the input has bytes.
std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += Cp1252ToWide(static_cast<unsigned char>(c));
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Unmappable units become '?', so each half of a surrogate pair yields its own '?'.
        int b = WideToCp1252(c);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// One-to-one case mapping for Latin-1, Latin Extended-A, Greek and Cyrillic; every other unit is
// returned unchanged.
char16_t ToUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    if (c < 0x80) return c;
    // 0xF7 is the division sign that sits among the lower-case letters and has no upper-case form.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    // Latin Extended-A: pairs upper (even) / lower (odd), with a shifted run in the middle.
    if (c >= 0x100 && c <= 0x137) return (c & 1) ? c - 1 : c;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
    if (c >= 0x14A && c <= 0x177) return (c & 1) ? c - 1 : c;
    if (c == 0x17A || c == 0x17C || c == 0x17E) return c - 1;
    if (c == 0x192) return 0x191;
    // 0x3C2 is skipped, which keeps it out of the gap at 0x3A2 that ToLower also skips.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    // 0x430..0x44F move down by 32, and 0x450..0x45F move down by 80 onto 0x400..0x40F.
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

// This mirrors ToUpper over the same ranges, except that 0x39C lowers to 0x3BC through the Greek
// range and not back to 0xB5.
char16_t ToLower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x137) return (c & 1) ? c : c + 1;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return (c & 1) ? c : c + 1;
    if (c == 0x179 || c == 0x17B || c == 0x17D) return c + 1;
    if (c == 0x191) return 0x192;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// A letter is any unit whose upper and lower forms differ, plus three caseless letters. 0xDF must
// be named because ToUpper and ToLower both leave it unchanged.
bool IsAlpha(char16_t c) { return ToUpper(c) != ToLower(c) || c == 0xDF || c == 0xAA || c == 0xBA; }

}  // namespace platform::core

using namespace platform::core;

namespace {

template <class Ch>
int Length(const Ch* s) {
    // A null pointer counts as length 0; otherwise units are counted up to the first zero.
    if (!s) return 0;
    int n = 0;
    while (s[n]) ++n;
    return n;
}

template <class Ch>
Ch* CopyN(Ch* dest, const Ch* src, int maxLength) {
    if (!dest || !src) return nullptr;
    // A non-positive size writes nothing, not even a terminator.
    if (maxLength <= 0) return dest;
    int i = 0;
    // At most maxLength-1 units are copied and the result is always terminated, so with maxLength
    // 4 "hello" becomes "hel".
    for (; i < maxLength - 1 && src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
    return dest;
}

// ANSI bytes are widened through code page 1252, so char strings and char16_t strings sort by the
// same weights.
char16_t Widen(char c) { return Cp1252ToWide(static_cast<unsigned char>(c)); }
char16_t Widen(char16_t c) { return c; }

// The primary weight of a character in the Windows word sort: punctuation and symbols
// (apostrophe and hyphen first) before digits, digits before letters, letters in alphabet
// order without regard to case.
uint32_t SortWeight(char16_t c) {
    // ASCII punctuation and symbols in their sort order.
    static constexpr char16_t kSymbols[] = u"'- !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";
    constexpr uint32_t kSymbolClass = 0x10000, kDigitClass = 0x20000, kLetterClass = 0x30000;
    // Control characters weigh their own code, which is below kSymbolClass, so they come before
    // every other character.
    if (c < 0x20 || c == 0x7F) return c;  // control characters sort first
    // The loop stops one short of the array size to skip the literal's terminating zero; a
    // symbol's weight is its index in kSymbols.
    for (size_t i = 0; i + 1 < sizeof kSymbols / sizeof kSymbols[0]; ++i)
        if (kSymbols[i] == c) return kSymbolClass + static_cast<uint32_t>(i);
    if (c >= u'0' && c <= u'9') return kDigitClass + (c - u'0');
    // Case is dropped from the primary weight, so 'a' and 'A' both weigh kLetterClass + 0x41.
    if (IsAlpha(c)) return kLetterClass + ToUpper(c);
    return kSymbolClass + 0x100 + c;  // other symbols after the ASCII ones, in code order
}

// Primary weights over the whole string first; for strings equal but for case, the first
// difference of case decides, a lower-case letter before the upper-case one. Lengths are
// in characters; a shorter string that is the start of the other sorts first.
template <class Ch>
int Compare(const Ch* a, size_t na, const Ch* b, size_t nb, bool ignoreCase) {
    int tie = 0;
    for (size_t i = 0;; ++i) {
        // Running out of either string ends the loop. Equal lengths fall through to the tie;
        // otherwise the shorter string is less, so "ab" sorts before "abc".
        if (i == na || i == nb) {
            if (na == nb) break;
            return i == na ? -1 : 1;
        }
        char16_t ca = Widen(a[i]), cb = Widen(b[i]);
        uint32_t wa = SortWeight(ca), wb = SortWeight(cb);
        if (wa != wb) return wa < wb ? -1 : 1;
        // Only the first case difference is kept: "abc" against "ABC" sets tie to -1 at index 0,
        // so lstrcmp returns -1 and lstrcmpi returns 0.
        if (!tie && ca != cb) tie = (ca == ToLower(ca)) ? -1 : 1;
    }
    return ignoreCase ? 0 : tie;
}

template <class Ch>
int Compare(const Ch* a, const Ch* b, bool ignoreCase) {
    // A null string sorts before any non-null one, and two nulls compare equal.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    return Compare(a, static_cast<size_t>(Length(a)), b, static_cast<size_t>(Length(b)), ignoreCase);
}

}  // namespace

extern "C" {

int WINAPI lstrlenW(LPCWSTR text) { return Length(text); }
int WINAPI lstrlenA(LPCSTR text) { return Length(text); }

LPWSTR WINAPI lstrcpyW(LPWSTR dest, LPCWSTR src) {
    if (!dest || !src) return nullptr;
    int n = Length(src);
    // n+1 units are copied so the terminator comes along; memmove keeps overlapping source and
    // destination working.
    std::memmove(dest, src, (n + 1) * sizeof(WCHAR));
    return dest;
}
LPSTR WINAPI lstrcpyA(LPSTR dest, LPCSTR src) {
    if (!dest || !src) return nullptr;
    std::memmove(dest, src, std::strlen(src) + 1);
    return dest;
}
LPWSTR WINAPI lstrcpynW(LPWSTR dest, LPCWSTR src, int maxLength) { return CopyN(dest, src, maxLength); }
LPSTR WINAPI lstrcpynA(LPSTR dest, LPCSTR src, int maxLength) { return CopyN(dest, src, maxLength); }
LPWSTR WINAPI lstrcatW(LPWSTR dest, LPCWSTR src) {
    if (!dest || !src) return nullptr;
    // The copy starts at dest's terminator, so dest must have room for both strings plus one
    // terminator.
    lstrcpyW(dest + Length(dest), src);
    return dest;
}
LPSTR WINAPI lstrcatA(LPSTR dest, LPCSTR src) {
    if (!dest || !src) return nullptr;
    lstrcpyA(dest + std::strlen(dest), src);
    return dest;
}
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, false); }
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) { return Compare(a, b, false); }
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, true); }
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) { return Compare(a, b, true); }

int WINAPI CompareStringW(LCID, DWORD flags, LPCWSTR a, int na, LPCWSTR b, int nb) {
    // Kana-type, width and string-sort flags are accepted, but only NORM_IGNORECASE changes the
    // result, and the locale argument is never read.
    constexpr DWORD kKnown = NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;
    if (flags & ~kKnown) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length means the string runs up to its terminator.
    size_t la = na < 0 ? static_cast<size_t>(Length(a)) : static_cast<size_t>(na);
    size_t lb = nb < 0 ? static_cast<size_t>(Length(b)) : static_cast<size_t>(nb);
    // Compare yields -1, 0 or 1, so adding CSTR_EQUAL gives CSTR_LESS_THAN, CSTR_EQUAL or
    // CSTR_GREATER_THAN.
    return CSTR_EQUAL + Compare(a, la, b, lb, (flags & NORM_IGNORECASE) != 0);
}

UINT WINAPI GetACP() { return 1252; }
UINT WINAPI GetOEMCP() { return 1252; }
// Only these two values pass, although PageOf also accepts the CP_ACP-style aliases.
BOOL WINAPI IsValidCodePage(UINT codePage) { return codePage == 1252 || codePage == CP_UTF8; }

}  // extern "C"

namespace {

enum class Page { Cp1252, Utf8, Invalid };

// The ANSI, OEM, thread and Mac aliases all resolve to 1252, which matches what GetACP and
// GetOEMCP return.
Page PageOf(UINT codePage) {
    switch (codePage) {
        case CP_ACP: case CP_OEMCP: case CP_THREAD_ACP: case CP_MACCP: case 1252: return Page::Cp1252;
        case CP_UTF8: return Page::Utf8;
        default: return Page::Invalid;
    }
}

// UTF-8 of the text; lone surrogates become U+FFFD and set `bad`.
std::string EncodeUtf8(std::u16string_view text, bool& bad) {
    // This scan only sets bad. A high surrogate followed by a low one is skipped as a pair, and
    // the first unpaired surrogate ends the scan. The whole text is then encoded either way.
    bad = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            bad = true;
            break;
        }
    }
    return platform::ToUtf8(text);
}

template <class Out>
int Deliver(const Out& result, typename Out::value_type* dest, int capacity) {
    // A capacity of 0 is a size query: the needed length is returned and dest is never touched, so
    // dest may be null.
    if (capacity == 0) return static_cast<int>(result.size());
    // A buffer that is too small fails without any partial write. Lengths count value_type units:
    // bytes for std::string, code units for std::u16string.
    if (result.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dest, result.data(), result.size() * sizeof(typename Out::value_type));
    return static_cast<int>(result.size());
}

}  // namespace

extern "C" int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                                          LPWSTR wideChar, int cchWideChar) {
    Page page = PageOf(codePage);
    // A capacity above zero needs a buffer separate from the input. cbMultiByte of -1 means the
    // input is terminated, and any other negative value is rejected.
    if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !wideChar) ||
        (cchWideChar > 0 && static_cast<const void*>(multiByte) == static_cast<const void*>(wideChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page == Page::Invalid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD allowed = page == Page::Utf8 ? MB_ERR_INVALID_CHARS
                                             : (MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS);
    // MB_PRECOMPOSED and MB_COMPOSITE exclude each other. The other code page 1252 flags are
    // accepted but do not change the conversion.
    if ((flags & ~allowed) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminator is converted as well and counted in the result, so "ab" gives 3.
    size_t length = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    std::string_view input(multiByte, length);
    std::u16string result;
    if (page == Page::Utf8) {
        bool bad = false;
        result = platform::ToUtf16(input, bad);
        if (bad && (flags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        result = AnsiToWide(input);
    }
    return Deliver(result, wideChar, cchWideChar);
}

extern "C" int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                                          LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                                          LPBOOL usedDefaultChar) {
    Page page = PageOf(codePage);
    if (!wideChar || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !multiByte) ||
        (cbMultiByte > 0 && static_cast<const void*>(multiByte) == static_cast<const void*>(wideChar)) ||
        page == Page::Invalid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cchWideChar == -1 ? platform::core::WideLength(wideChar) + 1 : static_cast<size_t>(cchWideChar);
    std::u16string_view input(wideChar, length);
    std::string result;
    if (page == Page::Utf8) {
        // Default-character arguments are refused for UTF-8, which has no unmappable units to
        // replace.
        if (defaultChar || usedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        bool bad = false;
        result = EncodeUtf8(input, bad);
        if (bad && (flags & WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        const DWORD allowed = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
        if (flags & ~allowed) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // The fallback is the first byte of defaultChar, or '?' when none is given; a surrogate
        // pair costs two fallback bytes.
        char fallback = defaultChar ? *defaultChar : '?';
        bool used = false;
        result.reserve(input.size());
        for (char16_t c : input) {
            int b = WideToCp1252(c);
            if (b < 0) {
                used = true;
                result += fallback;
            } else {
                result += static_cast<char>(b);
            }
        }
        // This is written only on the code page 1252 path; on the UTF-8 path the pointer must be
        // null.
        if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    }
    return Deliver(result, multiByte, cbMultiByte);
}

namespace {
// A pointer value below 0x10000 is taken as a single character packed into the pointer, not as an
// address.
bool IsSingleChar(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
}  // namespace

extern "C" {

LPWSTR WINAPI CharUpperW(LPWSTR text) {
    // The case-mapped character comes back in the pointer's low bits. A null pointer passes this
    // test as character 0, so null is returned.
    if (IsSingleChar(text))
        return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(ToUpper(static_cast<char16_t>(reinterpret_cast<uintptr_t>(text)))));
    for (WCHAR* p = text; *p; ++p) *p = ToUpper(*p);
    return text;
}

LPWSTR WINAPI CharLowerW(LPWSTR text) {
    if (IsSingleChar(text))
        return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(ToLower(static_cast<char16_t>(reinterpret_cast<uintptr_t>(text)))));
    for (WCHAR* p = text; *p; ++p) *p = ToLower(*p);
    return text;
}

// The byte is mapped to its wide form, cased, and mapped back. When the cased form has no byte in
// code page 1252, the original byte is kept: 0xB5 uppercases to 0x39C, which has no byte.
static char CaseAnsi(char c, bool upper) {
    char16_t w = Cp1252ToWide(static_cast<unsigned char>(c));
    int b = WideToCp1252(upper ? ToUpper(w) : ToLower(w));
    return b < 0 ? c : static_cast<char>(b);
}

LPSTR WINAPI CharUpperA(LPSTR text) {
    if (IsSingleChar(text))
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(CaseAnsi(static_cast<char>(reinterpret_cast<uintptr_t>(text)), true))));
    for (char* p = text; *p; ++p) *p = CaseAnsi(*p, true);
    return text;
}

LPSTR WINAPI CharLowerA(LPSTR text) {
    if (IsSingleChar(text))
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(CaseAnsi(static_cast<char>(reinterpret_cast<uintptr_t>(text)), false))));
    for (char* p = text; *p; ++p) *p = CaseAnsi(*p, false);
    return text;
}

DWORD WINAPI CharUpperBuffW(LPWSTR text, DWORD length) {
    if (!text) return 0;
    // Exactly length units are converted, zeros included, and length is returned.
    for (DWORD i = 0; i < length; ++i) text[i] = ToUpper(text[i]);
    return length;
}

DWORD WINAPI CharLowerBuffW(LPWSTR text, DWORD length) {
    if (!text) return 0;
    for (DWORD i = 0; i < length; ++i) text[i] = ToLower(text[i]);
    return length;
}

BOOL WINAPI IsCharAlphaW(WCHAR c) { return IsAlpha(c); }
BOOL WINAPI IsCharAlphaNumericW(WCHAR c) { return IsAlpha(c) || (c >= u'0' && c <= u'9'); }
// A unit counts as upper case when it has a different lower-case form, so caseless characters are
// neither upper nor lower.
BOOL WINAPI IsCharUpperW(WCHAR c) { return ToLower(c) != c; }
BOOL WINAPI IsCharLowerW(WCHAR c) { return ToUpper(c) != c; }

LPWSTR WINAPI CharNextW(LPCWSTR text) {
    if (!text) return nullptr;
    // At the terminator the pointer stays put instead of stepping past it.
    return const_cast<LPWSTR>(*text ? text + 1 : text);
}

LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR current) {
    if (!start || !current) return nullptr;
    // The result never steps back before start.
    return const_cast<LPWSTR>(current > start ? current - 1 : start);
}

}  // extern "C"
