// What the property sheet's parts share: the pages behind HPROPSHEETPAGE, how a page's
// window is made from its template, and the sheet's own template.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "user/dialog_template.h"
#include "win/commctrl.h"
#include "win/prsht.h"

namespace platform::comctl {

// A page made by CreatePropertySheetPageW: the caller's description, copied (dwSize bytes,
// zero-filled up to the full structure), with its strings copied too.
struct PropertySheetPage {
    std::vector<std::byte> bytes;
    std::u16string templateName;
    std::u16string title;

    PROPSHEETPAGEW* Description() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

// The live page behind a handle, or null (the last error set) for a handle that is none.
PropertySheetPage* PageOf(HPROPSHEETPAGE handle);

// The page's dialog template, read; false (the last error set) when it cannot be found or
// is malformed.
bool ReadPageTemplate(PropertySheetPage& page, platform::user::DialogTemplate& out);

// The title its tab shows: PSP_USETITLE's title, else the template's caption.
std::u16string PageTitle(PropertySheetPage& page, const platform::user::DialogTemplate& pageTemplate);

// Makes the page's window as a hidden child of the sheet: PSPCB_CREATE first (a zero answer
// refuses), then the dialog from the page's template with its style made a child's; the
// dialog procedure receives the page's description at WM_INITDIALOG. Null on failure.
HWND CreatePageWindow(PropertySheetPage& page, HWND sheet);

// A template in the DLGTEMPLATEEX layout.
std::vector<BYTE> WriteDialogTemplate(const platform::user::DialogTemplate& t);

}  // namespace platform::comctl
