// The pictures of the image adjustment page and its dialogs that follow the adjustments:
// the page preview, the colour wheel, the colour strip with its mark and the grey-balance
// chart with its dot. All are owner-drawn controls drawn at WM_DRAWITEM.
#pragma once

#include "common/helper_libraries.h"
#include "ui_context.h"
#include "windows.h"

namespace ui {

// The owner-drawn pictures.
#define PREVIEW_PAGE_PICTURE 340   // image page and colour detail dialog
#define PREVIEW_COLOUR_WHEEL 341   // colour detail dialog
#define PREVIEW_CHART_POSITION 342 // grey-balance child
#define PREVIEW_COLOUR_STRIP 399   // print-adjust child
#define PREVIEW_DETAIL_STRIP 415   // colour detail dialog
// Bitmaps of the resource library.
#define PREVIEW_CHART_BITMAP 806
#define PREVIEW_STRIP_BITMAP 807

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

// The image page starts: the picture paths are chosen again at their next use, and the
// print-adjust child's strip counts `colourMark` as the colour it marks.
void ResetPreviewState(WORD colourMark);
// The colour detail dialog opens: its strip counts colour 0 as the one it marks.
void ResetDetailColourMark();

// Chooses the page preview picture into `path` (MAX_PATH characters): the thumbnail of the
// last page printed while thumbnails are saved and it exists, else the sample picture
// beside the driver. 1 when the choice differs from the last one, else 0.
BOOL PreviewPicturePath(const UiContext* context, LPWSTR path);
// The red frame around colour `colour` of a strip drawn at (x, y, width, height).
void DrawColourMark(HDC dc, int x, int y, int width, int height, int colour);
// The adjustments the pictures are passed through: the children's edits as they stand and
// the working device mode's colour corrections.
void FillPreviewAdjustments(const UiContext* context, INT params[IMAGE_ADJUST_PARAMS]);

}  // namespace ui
