// The test chart print of the grey-balance child: a one-page job of the chart picture beside
// the driver, with the grey-balance correction neutral.
#pragma once

#include "windows.h"

namespace ui {

// Prints the chart for the sheet of `child`; 1 when it ended normally or when no device
// context was made, 0 when the document or page could not be started.
BOOL PrintTestChart(HWND child);

}  // namespace ui
