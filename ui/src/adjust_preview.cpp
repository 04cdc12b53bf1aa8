// Placeholder until the adjusted pictures are drawn: the controls stay empty.
#include "adjust_preview.h"

namespace ui {

LRESULT DrawAdjustPreview(HWND, const DRAWITEMSTRUCT*) { return 0; }
LRESULT DrawChartPosition(HWND, const DRAWITEMSTRUCT*) { return 0; }
void InvalidatePreview(HWND, int) {}
void RefreshPreviews(HWND) {}
void RedrawChartPosition(HWND) {}

}  // namespace ui
