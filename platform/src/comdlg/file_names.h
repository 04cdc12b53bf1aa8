// What the file dialogs read from the caller's record and how they judge a chosen name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/commdlg.h"

namespace platform::comdlg {

struct FilterPair {
    std::u16string description;
    std::u16string pattern;
};

// Reads a double-zero filter list, never past kMaxFilterChars characters; false for a list
// not closed within them or a description without its pattern. NULL is an empty list.
bool ReadFilterList(LPCWSTR filter, std::vector<FilterPair>& pairs);

// Reads a string of at most `size` characters, its zero included; false when no zero comes.
bool ReadBounded(LPCWSTR text, DWORD size, std::u16string& out);

bool HasWildcards(std::u16string_view name);
// Whether a path (with its drive) holds only characters a file name may hold.
bool ValidPathCharacters(std::u16string_view path, bool allowWildcards);

// The name's extension position (after its dot) within the path: npos when the name has
// no dot; path.size() when it ends with one.
size_t ExtensionOffset(std::u16string_view path);

}  // namespace platform::comdlg
