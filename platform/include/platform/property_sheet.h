// The property sheet's names for tests and the scripted user, and its live-object counters.
//
//   user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) {
//       user.Click(platform::user::ScriptedUser::Control(sheet, IDC_COLOR));  // on the current page
//   }, IDOK);
#pragma once

#include <cstddef>

#include "win/types.h"

namespace platform::comctl {

// The template number a modal property sheet carries, as a dialog from resources would.
constexpr WORD kPropertySheetTemplateId = 1006;

namespace testing {

// Pages made by CreatePropertySheetPageW and not destroyed yet.
size_t LivePropertySheetPages();

}  // namespace testing
}  // namespace platform::comctl

namespace platform::compstui::testing {

// Groups and pages of common property sheets that are still alive.
size_t LiveSheetNodes();

}  // namespace platform::compstui::testing
