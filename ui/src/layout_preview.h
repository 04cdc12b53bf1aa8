// The layout preview: the printed sheet drawn into an owner-drawn control, with its
// split-screen tiles, the order in which pictures fill them, the tiles that pages of earlier
// jobs already fill, and the tile size written into the label beside it.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

// Controls that show the preview, on the layout page and on the main page.
#define IDC_PREVIEW_TILE_SIZE 509
#define IDC_PREVIEW_SHEET 510

// Colour of the tiles that waiting pages fill.
#define PREVIEW_FILLED_COLOR RGB(204, 255, 204)

// Draws the sheet of the page's working device mode into `item` and writes the tile size
// into label 509 of `page`; answers 0.
LRESULT DrawLayoutPreview(HWND page, const DRAWITEMSTRUCT* item);

// The tile size of a sheet of `paperWidth` x `paperHeight` pixels for the device mode's
// split settings and orientation, as label 509 shows it ("%dx%d").
void FormatTileSize(const DriverDevMode& devMode, LONG paperWidth, LONG paperHeight, LPWSTR out, size_t chars);

}  // namespace ui
