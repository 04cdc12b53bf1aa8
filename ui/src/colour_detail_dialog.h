// The colour detail dialog of the print-adjust child: the intensity, saturation, value and
// hue of each of six colours at once, with the adjusted previews; Apply moves its undo point
// forward, Cancel undoes what was changed since.
#pragma once

#include "windows.h"

namespace ui {

#define COLOUR_DETAIL_TEMPLATE 16
#define IDC_DETAIL_FIRST_COLOUR 391
#define IDC_DETAIL_LAST_COLOUR 396
#define IDC_DETAIL_APPLY 365
#define IDC_DETAIL_FIRST_INFO 330
#define IDC_DETAIL_LAST_INFO 333
#define IDC_DETAIL_PREVIEW 340
#define IDC_DETAIL_WHEEL 341
#define IDC_DETAIL_STRIP 415
#define INFO_DIALOG_FIRST_TEMPLATE 17

INT_PTR CALLBACK ColourDetailDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void StoreColourDetailValues(HWND dialog);
void ShowColourDetailValues(HWND dialog);
void RestoreColourDetailDefaults(HWND dialog);

}  // namespace ui
