// UTF-8 / UTF-16 conversion for the host side of the platform (file names, SQLite text,
// messages). Windows-facing text is UTF-16 (WCHAR); host text is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace platform {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// The platform's one UTF-8 decoder, strict as RFC 3629 is: overlong forms, UTF-16
// surrogates (U+D800..U+DFFF), values above U+10FFFF, the bytes C0, C1 and F5..FF, stray
// continuation bytes and sequences cut short are malformed. What a caller makes of
// malformed text is its own choice, as with MultiByteToWideChar:
// - ToUtf16 replaces each malformed part (the longest start of a well-formed sequence, or
//   else one byte) by one U+FFFD, as MultiByteToWideChar does without MB_ERR_INVALID_CHARS;
//   `malformed` tells whether it did. For text that is shown or stored, never matched
//   against a name: U+FFFD is no separator, dot or letter, so no check sees one.
// - StrictUtf16 refuses malformed text (nothing), as MultiByteToWideChar does with
//   MB_ERR_INVALID_CHARS. For text that names something (an 8-bit path).
std::u16string ToUtf16(std::string_view text);
std::u16string ToUtf16(std::string_view text, bool& malformed);
std::optional<std::u16string> StrictUtf16(std::string_view text);

// Length of a zero-terminated wide string; 0 for nullptr.
size_t WideLength(const WCHAR* text);

// A zero-terminated wide string as a view; empty for nullptr.
inline std::u16string_view WideView(const WCHAR* text) {
    return text ? std::u16string_view(text, WideLength(text)) : std::u16string_view();
}

// Case folding for names compared case-insensitively (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic).
char16_t FoldCase(char16_t c);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform
