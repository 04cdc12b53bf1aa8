// The sheet's notifications as a page answers them: shown again when it becomes active,
// read back when it is left, read back and confirmed when the sheet is applied.
#pragma once

#include "page_mechanics.h"
#include "windows.h"

namespace ui {

// WM_NOTIFY of a page: PSN_SETACTIVE runs `show`; PSN_KILLACTIVE runs `read`; PSN_APPLY
// runs `read`, then SetSheetResultOk and MarkPageChanged. Other notifications are passed
// over. Answers FALSE, as pages answer notifications.
INT_PTR AnswerPageNotify(HWND dialog, LPARAM lParam, RefreshPage show, RefreshPage read);

}  // namespace ui
