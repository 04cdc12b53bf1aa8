// The pictures of the image adjustment page and its dialogs that follow the adjustments:
// the page preview, the colour wheel, the colour strip with its mark and the grey-balance
// chart with its dot. All are owner-drawn controls drawn at WM_DRAWITEM.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

// Draws controls 340, 341, 399 and 415 of `dialog`; 0.
LRESULT DrawAdjustPreview(HWND dialog, const DRAWITEMSTRUCT* item);
// Draws control 342 (the grey-balance chart position); 0.
LRESULT DrawChartPosition(HWND dialog, const DRAWITEMSTRUCT* item);
// Invalidates one of the controls 340, 341, 399 or 415 of `dialog`.
void InvalidatePreview(HWND dialog, int control);
// Invalidates the page preview of the image page `page`, and the print-adjust child's colour
// strip when that child is the chosen one.
void RefreshPreviews(HWND page);
// Invalidates control 342 of the grey-balance child.
void RedrawChartPosition(HWND child);

}  // namespace ui
