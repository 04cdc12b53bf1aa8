// The sheet layout preview (owner-drawn control 510) of the pages that carry the split-screen
// choices: the sheet in its shape, its tiles, the order in which pictures fill them, the
// tiles already filled by waiting pages and the tile to be filled next.
#pragma once

#include "windows.h"

namespace ui {

#define IDC_LAYOUT_PREVIEW 510
#define IDC_LAYOUT_TILE_SIZE 509
#define LAYOUT_FILLED_TILE_COLOR RGB(204, 255, 204)

// Draws the control from the page's working device mode and the split pages waiting, and
// writes the tile size into label 509 of the page when it has one. Answers 0.
LRESULT DrawLayoutPreview(HWND page, const DRAWITEMSTRUCT* item);

}  // namespace ui
