// Code page 1252 and character case, shared by the core's string, format and profile code.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace platform::core {

char16_t Cp1252ToWide(unsigned char byte);
// The 1252 byte of a character, or -1 when the code page has none.
int WideToCp1252(char16_t c);
std::u16string AnsiToWide(std::string_view text);
// Characters without a 1252 byte become '?'.
std::string WideToAnsi(std::u16string_view text);

char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
bool IsAlpha(char16_t c);

inline size_t WideLength(const char16_t* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

}  // namespace platform::core
