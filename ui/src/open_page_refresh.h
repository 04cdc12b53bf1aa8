// Refreshing another page of the same sheet after its fields changed in the working device
// mode: through the sheet's page windows, only while a page of that slot is alive in the
// process and its window belongs to this sheet.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

// Shows the working device mode again on the page of `slot` when that page is open in the
// context's sheet; FALSE (nothing done) otherwise.
BOOL RefreshOpenPage(UiContext* context, int slot);

}  // namespace ui
