// The setting lock page: which of five settings a job takes from the printer instead of
// from the document (copies, automatic enlargement, gamma, tone and sharpness), one bit of
// the working device mode's stg_mask each. Switching a box resets its setting to the
// driver's default and refreshes the open pages that show it.
#pragma once

#include "windows.h"

namespace ui {

#define SETTING_LOCK_PAGE_KIND 26

// Check boxes of the page's dialog template, one per bit of stg_mask.
#define IDC_LOCK_COPIES 560
#define IDC_LOCK_ENLARGE 561
#define IDC_LOCK_GAMMA 562
#define IDC_LOCK_TONE 563
#define IDC_LOCK_SHARPNESS 564

INT_PTR CALLBACK SettingLockPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows stg_mask of the working device mode in the check boxes.
void RefreshSettingLockPage(HWND dialog);
// stg_mask from the check boxes (nothing while the sheet is updating).
void ReadSettingLockPage(HWND dialog);

}  // namespace ui
