#include "platform/text.h"

#include <algorithm>

#include "codepage.h"

namespace platform {

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// The range the byte after a lead byte must fall in (Unicode's table of well-formed UTF-8
// byte sequences), and how many continuation bytes the lead byte takes; 0 for a byte that
// starts no sequence (80..C1, F5..FF). The narrowed second-byte ranges leave out overlong
// forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
struct Lead {
    size_t extra;
    unsigned char low, high;
};

Lead LeadOf(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

void AppendUtf16(std::u16string& out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

}  // namespace

std::u16string ToUtf16(std::string_view text, bool& malformed) {
    std::u16string out;
    out.reserve(text.size());
    malformed = false;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        const Lead lead = LeadOf(b);
        uint32_t c = b & (0x3F >> lead.extra);
        size_t taken = 1;  // bytes of the sequence that were well formed so far
        for (; lead.extra > 0 && taken <= lead.extra && i + taken < text.size(); ++taken) {
            auto n = static_cast<unsigned char>(text[i + taken]);
            unsigned char low = taken == 1 ? lead.low : 0x80, high = taken == 1 ? lead.high : 0xBF;
            if (n < low || n > high) break;
            c = (c << 6) | (n & 0x3F);
        }
        if (lead.extra == 0 || taken <= lead.extra) {
            // The longest start of a well-formed sequence (at least one byte) is one U+FFFD.
            out += u'\xFFFD';
            malformed = true;
            i += taken;
            continue;
        }
        AppendUtf16(out, c);
        i += taken;
    }
    return out;
}

std::u16string ToUtf16(std::string_view text) {
    bool malformed = false;
    return ToUtf16(text, malformed);
}

std::optional<std::u16string> StrictUtf16(std::string_view text) {
    bool malformed = false;
    std::u16string out = ToUtf16(text, malformed);
    if (malformed) return std::nullopt;
    return out;
}

size_t WideLength(const WCHAR* text) {
    if (!text) return 0;
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Upper-case folding as the Windows string functions use it (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic).
char16_t FoldCase(char16_t c) { return core::ToUpper(c); }

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // ASCII bytes are their own UTF-16 units: two ASCII texts are compared as they stand.
    const auto ascii = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return FoldCase(static_cast<char16_t>(x)) == FoldCase(static_cast<char16_t>(y));
               });
    }
    return EqualsIgnoreCase(std::u16string_view(ToUtf16(a)), std::u16string_view(ToUtf16(b)));
}

}  // namespace platform
