// The bounded printf-style formatters with the Microsoft conventions.
#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "codepage.h"
#include "win/strings.h"

using platform::core::AnsiToWide;
using platform::core::Cp1252ToWide;
using platform::core::WideToAnsi;
using platform::core::WideToCp1252;

namespace {

// Wsprintf leaves floating-point fields as their bare letter; Crt formats them through snprintf.
enum class Dialect { Wsprintf, Crt };
// The length modifier parsed for one field; Long also marks a wide %s/%c argument and LongLong a
// 64-bit integer.
enum SizeKind { None, Short, Char, Long, LongLong, PtrSize };

// Formats into `out` in one pass over the format: Run parses each field's flags, width, precision
// and size, and Integer, Field or Floating append the result. Ch is char or a 16-bit character,
// and kWide tells which.
template <class Ch>
struct Formatter {
    Dialect dialect;
    std::basic_string<Ch> out;

    // The function's own string width: %s/%c without a modifier reads arguments of this width.
    static constexpr bool kWide = sizeof(Ch) == 2;

    void Pad(size_t count, Ch c) { out.append(count, c); }

    // Appends `body` justified in `width`.
    void Field(const std::basic_string<Ch>& body, int width, bool left) {
        // A negative or zero width means no padding.
        size_t w = width > 0 ? static_cast<size_t>(width) : 0;
        if (!left && body.size() < w) Pad(w - body.size(), Ch(' '));
        out += body;
        if (left && body.size() < w) Pad(w - body.size(), Ch(' '));
    }

    // For char output the bytes pass through unchanged; only wide output converts them.
    static std::basic_string<Ch> FromNarrow(std::string_view s) {
        if constexpr (kWide) return AnsiToWide(s);
        else return std::string(s);
    }
    static std::basic_string<Ch> FromWide(std::u16string_view s) {
        if constexpr (kWide) return std::u16string(s);
        else return WideToAnsi(s);
    }

    // Arguments are read with va_arg in field order, so a '*' width and precision are taken before
    // the field's value. A null format leaves `out` empty.
    void Run(const Ch* format, va_list args) {
        if (!format) return;
        for (const Ch* p = format; *p;) {
            if (*p != Ch('%')) {
                out += *p++;
                continue;
            }
            // `start` is kept so that a field cut off by the end of the format can be copied as
            // written.
            const Ch* start = p++;
            bool left = false, zero = false, plus = false, space = false, alt = false;
            // Flags may repeat and come in any order; the loop stops at the first other character.
            for (;; ++p) {
                if (*p == Ch('-')) left = true;
                else if (*p == Ch('0')) zero = true;
                else if (*p == Ch('+')) plus = true;
                else if (*p == Ch(' ')) space = true;
                else if (*p == Ch('#')) alt = true;
                else break;
            }
            int width = 0;
            if (*p == Ch('*')) {
                width = va_arg(args, int);
                if (width < 0) {
                    left = true;
                    // Negating INT32_MIN would overflow, so that width becomes 0 while `left`
                    // stays set.
                    width = width == INT32_MIN ? 0 : -width;
                }
                ++p;
            } else {
                while (*p >= Ch('0') && *p <= Ch('9')) {
                    // Digits stop counting once width reaches 100000 but are still consumed:
                    // "%9999999d" gives width 999999 and no overflow.
                    if (width < 100000) width = width * 10 + (*p - Ch('0'));
                    ++p;
                }
            }
            int precision = -1;
            if (*p == Ch('.')) {
                ++p;
                // A bare '.' means precision 0, so "%.d" of 0 prints no digits.
                precision = 0;
                if (*p == Ch('*')) {
                    precision = va_arg(args, int);
                    // A negative '*' precision counts as if no precision were given.
                    if (precision < 0) precision = -1;
                    ++p;
                } else {
                    while (*p >= Ch('0') && *p <= Ch('9')) {
                        if (precision < 100000) precision = precision * 10 + (*p - Ch('0'));
                        ++p;
                    }
                }
            }
            // Size: 'h' short/narrow, 'hh' char, 'l'/'w' long/wide, 'll'/'I64' 64-bit,
            // 'I32' 32-bit, 'I'/'z'/'t'/'j' pointer-sized (j: 64-bit).
            SizeKind size = None;
            if (*p == Ch('h')) {
                ++p;
                size = Short;
                if (*p == Ch('h')) { ++p; size = Char; }
            } else if (*p == Ch('l')) {
                ++p;
                size = Long;
                if (*p == Ch('l')) { ++p; size = LongLong; }
            } else if (*p == Ch('w')) {
                ++p;
                size = Long;
            } else if (*p == Ch('L')) {
                ++p;
                size = LongLong;
            } else if (*p == Ch('I')) {
                // "I64" and "I32" need both digits; a lone "I", as in "%Id", is pointer-sized.
                // p[2] is read only after p[1] matched, so a NUL right after 'I' is never passed.
                if (p[1] == Ch('6') && p[2] == Ch('4')) { p += 3; size = LongLong; }
                else if (p[1] == Ch('3') && p[2] == Ch('2')) { p += 3; size = Long; }
                else { ++p; size = PtrSize; }
            } else if (*p == Ch('z') || *p == Ch('t')) {
                ++p;
                size = PtrSize;
            } else if (*p == Ch('j')) {
                ++p;
                size = LongLong;
            }
            Ch type = *p;
            // For example, "abc%5" yields "abc%5": the partial field "%5" is copied and formatting
            // stops.
            if (!type) {  // a format that ends inside a field: copy what there is
                out.append(start, p);
                break;
            }
            ++p;
            switch (type) {
                case Ch('%'):
                    out += Ch('%');
                    break;
                case Ch('d'): case Ch('i'): {
                    int64_t v;
                    // Narrower values arrive as int because variadic arguments are promoted.
                    if (size == LongLong) v = va_arg(args, int64_t);
                    else if (size == PtrSize) v = va_arg(args, intptr_t);
                    else {
                        v = va_arg(args, int);
                        // 'h' keeps the low 16 bits sign-extended, so %hd of 65535 prints -1; 'hh'
                        // keeps the low 8 bits.
                        if (size == Short) v = static_cast<int16_t>(v);
                        else if (size == Char) v = static_cast<signed char>(v);
                    }
                    // The magnitude is taken by unsigned negation, so INT64_MIN does not overflow;
                    // -5 becomes negative=true, magnitude 5.
                    Integer(v < 0, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 10, false,
                            width, precision, left, zero, plus, space, false);
                    break;
                }
                case Ch('u'): case Ch('x'): case Ch('X'): case Ch('o'): {
                    uint64_t v;
                    if (size == LongLong) v = va_arg(args, uint64_t);
                    else if (size == PtrSize) v = va_arg(args, uintptr_t);
                    else {
                        v = va_arg(args, unsigned int);
                        if (size == Short) v = static_cast<uint16_t>(v);
                        else if (size == Char) v = static_cast<unsigned char>(v);
                    }
                    // 'X' selects uppercase digits and a "0X" prefix.
                    int base = type == Ch('u') ? 10 : type == Ch('o') ? 8 : 16;
                    Integer(false, v, base, type == Ch('X'), width, precision, left, zero, false, false, alt);
                    break;
                }
                case Ch('p'): {
                    // %p prints uppercase hex zero-filled through precision to 2*sizeof(void*)
                    // digits, 16 on a 64-bit build; the '0', '+', ' ' and '#' flags are ignored.
                    auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
                    Integer(false, v, 16, true, width, static_cast<int>(2 * sizeof(void*)), left, false, false,
                            false, false);
                    break;
                }
                case Ch('c'): case Ch('C'): {
                    // The character arrives promoted to int; only its low 8 or 16 bits are used.
                    int v = va_arg(args, int);
                    // %C in the narrow function, for instance, reads a 16-bit character and
                    // converts it.
                    bool wideArg = WideArgument(type == Ch('C'), size);
                    std::basic_string<Ch> body;
                    if (wideArg) body = FromWide(std::u16string(1, static_cast<char16_t>(v)));
                    else body = FromNarrow(std::string(1, static_cast<char>(v)));
                    Field(body, width, left);
                    break;
                }
                case Ch('s'): case Ch('S'): {
                    bool wideArg = WideArgument(type == Ch('S'), size);
                    std::basic_string<Ch> body;
                    if (wideArg) {
                        const char16_t* s = va_arg(args, const char16_t*);
                        // A null string prints "(null)", which precision also cuts.
                        if (!s) s = u"(null)";
                        size_t n = 0;
                        while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n]) ++n;
                        body = FromWide(std::u16string_view(s, n));
                    } else {
                        const char* s = va_arg(args, const char*);
                        if (!s) s = "(null)";
                        size_t n = 0;
                        while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n]) ++n;
                        body = FromNarrow(std::string_view(s, n));
                    }
                    Field(body, width, left);
                    break;
                }
                case Ch('e'): case Ch('E'): case Ch('f'): case Ch('F'): case Ch('g'): case Ch('G'):
                case Ch('a'): case Ch('A'):
                    // The value is always read as a double: float arguments are promoted, and the
                    // size modifier is not used here.
                    if (dialect == Dialect::Crt) {
                        double v = va_arg(args, double);
                        Floating(static_cast<char>(type), v, width, precision, left, zero, plus, space, alt);
                    } else {
                        out += type;  // wsprintf has no floating point: the letter stands as it is
                    }
                    break;
                default:
                    out += type;  // an unknown field letter is copied
                    break;
            }
        }
    }

    // Which width a %s/%c argument has: the function's own unless 'h' (8-bit),
    // 'l'/'w' (wide) or the capital letter (the other width) says otherwise.
    static bool WideArgument(bool capital, SizeKind size) {
        // 'h' forces narrow and 'l'/'w' force wide; 'hh' and 'll' fall back to the default rule.
        if (size == Short) return false;
        if (size == Long) return true;
        return capital ? !kWide : kWide;
    }

    void Integer(bool negative, uint64_t magnitude, int base, bool upper, int width, int precision, bool left,
                 bool zero, bool plus, bool space, bool alt) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string body;
        // Precision 0 with value 0 gives no digits: "%.0d" of 0 is empty but still padded to the
        // width.
        if (!(precision == 0 && magnitude == 0)) {
            do {
                body.insert(body.begin(), digits[magnitude % base]);
                magnitude /= base;
            } while (magnitude);
        }
        // Precision pads with leading zeros: "%.3d" of 7 gives "007".
        if (precision > 0 && body.size() < static_cast<size_t>(precision))
            body.insert(0, static_cast<size_t>(precision) - body.size(), '0');
        std::string prefix;
        if (negative) prefix = "-";
        else if (plus) prefix = "+";
        else if (space) prefix = " ";
        // A zero value gets no alternate prefix. Octal adds a leading 0 only when there is none:
        // "%#o" of 8 gives "010".
        if (alt && !body.empty() && body != "0") {
            if (base == 16) prefix += upper ? "0X" : "0x";
            else if (base == 8 && body[0] != '0') body.insert(body.begin(), '0');
        }
        size_t total = prefix.size() + body.size();
        // Zero fill goes between the prefix and the digits, and only without '-' or a precision:
        // "%05d" of -42 has total 3 and gives "-0042", and "%#06x" of 255 gives "0x00ff".
        if (zero && !left && precision < 0 && width > 0 && total < static_cast<size_t>(width))
            body.insert(0, static_cast<size_t>(width) - total, '0');
        // The prefix and digits are ASCII, so they are built narrow and converted once.
        Field(FromNarrow(prefix + body), width, left);
    }

    void Floating(char type, double v, int width, int precision, bool left, bool zero, bool plus, bool space,
                  bool alt) {
        // Rebuilds a C conversion from the parsed flags, width and precision and lets snprintf do
        // the formatting.
        std::string conversion = "%";
        if (left) conversion += '-';
        if (zero) conversion += '0';
        if (plus) conversion += '+';
        if (space) conversion += ' ';
        if (alt) conversion += '#';
        conversion += std::to_string(width);
        if (precision >= 0) conversion += "." + std::to_string(precision);
        conversion += type;
        char buffer[512];
        // snprintf returns the full length, so longer text is cut to the 511 characters the buffer
        // holds; on an error nothing is appended.
        int n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), v);
        if (n < 0) return;
        std::string text(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
        out += FromNarrow(text);
    }
};

template <class Ch>
std::basic_string<Ch> Format(Dialect dialect, const Ch* format, va_list args) {
    // `out` starts empty, and each Format call uses a fresh Formatter.
    Formatter<Ch> f{dialect, {}};
    f.Run(format, args);
    return std::move(f.out);
}

// The wsprintf output limit in characters, counting the terminating NUL.
constexpr size_t kWsprintfLimit = 1024;

template <class Ch>
int WsprintfInto(Ch* out, const Ch* format, va_list args) {
    // A null destination returns 0 before formatting, so no arguments are read.
    if (!out) return 0;
    auto text = Format(Dialect::Wsprintf, format, args);
    // Text is cut to 1023 characters so that it fits 1024 with its NUL; the return value excludes
    // the NUL.
    if (text.size() > kWsprintfLimit - 1) text.resize(kWsprintfLimit - 1);
    std::memcpy(out, text.data(), text.size() * sizeof(Ch));
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}

// Microsoft _snprintf: at most `count` characters; exactly `count` leaves no NUL; more
// returns -1.
template <class Ch>
int SnprintfInto(Ch* buffer, size_t count, const Ch* format, va_list args) {
    auto text = Format(Dialect::Crt, format, args);
    // A null buffer with count 0 asks only for the length; with any other count it is an error.
    if (!buffer) return count == 0 ? static_cast<int>(text.size()) : -1;
    // For the text "hello": count 8 gives "hello" with a NUL and returns 5; count 5 gives five
    // characters, no NUL, and returns 5; count 3 gives "hel" and returns -1.
    size_t n = std::min(text.size(), count);
    std::memcpy(buffer, text.data(), n * sizeof(Ch));
    if (text.size() < count) buffer[text.size()] = 0;
    return text.size() <= count ? static_cast<int>(text.size()) : -1;
}

// The _s forms: always terminated; `count` limits the characters (or _TRUNCATE cuts to the
// buffer). Output that does not fit without truncation leaves an empty string.
template <class Ch>
int SecureInto(Ch* buffer, size_t size, size_t count, const Ch* format, va_list args) {
    // Checked before formatting, so on failure no arguments are read.
    if (!buffer || size == 0 || !format) {
        errno = EINVAL;
        return -1;
    }
    auto text = Format(Dialect::Crt, format, args);
    // An explicit count shortens the text first, which can make it fit.
    if (count != _TRUNCATE && text.size() > count) text.resize(count);
    // Example with size 4 and the text "hello": _TRUNCATE stores "hel" and returns -1; count 3
    // stores "hel" and returns 3; count 10 leaves an empty string and sets ERANGE.
    if (text.size() + 1 > size) {
        if (count == _TRUNCATE) {
            // The truncating path returns -1 without setting errno.
            std::memcpy(buffer, text.data(), (size - 1) * sizeof(Ch));
            buffer[size - 1] = 0;
            return -1;
        }
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(Ch));
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
}

}  // namespace

extern "C" {

// Each variadic entry point brackets a single formatting call with va_start and va_end; the v
// forms pass the caller's list straight on.
int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = WsprintfInto(out, format, args);
    va_end(args);
    return n;
}

int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) { return WsprintfInto(out, format, args); }

int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = WsprintfInto(out, format, args);
    va_end(args);
    return n;
}

int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args) { return WsprintfInto(out, format, args); }

// The _snprintf family uses the Crt dialect, so floating-point fields are formatted.
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int n = SnprintfInto(buffer, count, format, args);
    va_end(args);
    return n;
}

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
    return SnprintfInto(buffer, count, format, args);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = SnprintfInto(buffer, count, format, args);
    va_end(args);
    return n;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    return SnprintfInto(buffer, count, format, args);
}

int swprintf_s(WCHAR* buffer, size_t sizeInWords, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    // A count no text can exceed, so only sizeInWords limits the output.
    int n = SecureInto(buffer, sizeInWords, static_cast<size_t>(-2), format, args);
    va_end(args);
    return n;
}

int vswprintf_s(WCHAR* buffer, size_t sizeInWords, const WCHAR* format, va_list args) {
    return SecureInto(buffer, sizeInWords, static_cast<size_t>(-2), format, args);
}

int _snwprintf_s(WCHAR* buffer, size_t sizeInWords, size_t count, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int n = SecureInto(buffer, sizeInWords, count, format, args);
    va_end(args);
    return n;
}

int _vsnwprintf_s(WCHAR* buffer, size_t sizeInWords, size_t count, const WCHAR* format, va_list args) {
    return SecureInto(buffer, sizeInWords, count, format, args);
}

int _snprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = SecureInto(buffer, sizeInBytes, count, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
