// What the shell's sources share: id lists of paths and the special folders.
#pragma once

#include <string>
#include <string_view>

#include "win/shlobj.h"

namespace platform::shell {

// A new id list (task memory) naming a path; the empty path names the desktop.
LPITEMIDLIST MakeItemIdList(std::u16string_view path);
// The path an id list names ("" for the desktop); false for a list this shell did not make.
bool PathOfItemIdList(LPCITEMIDLIST pidl, std::u16string& path);

// The path of a special folder (no flags in the number); false for a number it does not know.
bool SpecialFolderPath(INT csidl, std::u16string& path);

}  // namespace platform::shell
