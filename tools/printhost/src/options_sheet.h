// What printhost options and its pictures read of a document property sheet: window texts
// as a person reads them, and the sheet's pages by their tab titles.
#pragma once

#include <string>
#include <string_view>

#include "windows.h"

namespace printhost {

std::u16string WindowText(HWND window);
std::u16string ClassOf(HWND window);
// Equal, ignoring the case of ASCII letters.
bool SameText(std::u16string_view a, std::u16string_view b);
// A label as a person reads it: without its mnemonic ampersands, its closing colon and
// the blanks around it.
std::u16string Readable(std::u16string text);

// The number of pages of a sheet (1 when it has no tabs).
int PageCount(HWND sheet);
// A page's title as its tab reads.
std::u16string PageTitle(HWND sheet, int index);

// A page whose child dialogs are chosen with its combo box 202 (as the image adjustment
// page's are).
constexpr int kChildChoiceId = 202;
// The page's combo box that chooses its child dialogs, or null when it has none.
HWND ChildChooser(HWND page);

}  // namespace printhost
