// Small control operations of the layout and message pages: showing, enabling and checking
// controls that a template may lack, and choice lists filled from the description.
#pragma once

#include "common/description.h"
#include "ui_context.h"
#include "windows.h"

namespace ui {

// Each does nothing when the dialog has no control `id`.
void ShowPageControl(HWND dialog, int id, bool shown);
void EnablePageControl(HWND dialog, int id, bool enabled);
void CheckPageControl(HWND dialog, int id, bool checked);
bool IsPageControlChecked(HWND dialog, int id);
// Invalidates the control with erasing, so that it repaints.
void RedrawPageControl(HWND dialog, int id);

// Empties combo box `id`, then adds one item per option of `feature` in list order: its text
// the resource string whose id is at `labelOffset` of the option (the option's name when the
// library has no such string), its item data the option's value at 20, or the option
// itself when `optionAsData`.
void FillFeatureCombo(HWND dialog, const UiContext* context, int id, FeatureId feature, size_t labelOffset,
                      bool optionAsData);

}  // namespace ui
