// UTF-8 / UTF-16 conversion for the host side of the platform (file names, SQLite text,
// messages). Windows-facing text is UTF-16 (WCHAR); host text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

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
