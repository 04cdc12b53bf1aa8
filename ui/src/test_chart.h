// The test chart print of the grey-balance child: a one-page job of the chart picture beside
// the driver, with the grey-balance correction neutral.
#pragma once

#include <cstddef>

#include "common/devmode.h"
#include "windows.h"

namespace ui {

#define TEST_CHART_DOCUMENT u"print the Chart"

// Prints the chart for the sheet of `child`: 1 when the job ended normally (a missing chart
// picture gives an empty page), 0 when nothing could be printed: no context, no printer
// information or device context, a chart picture whose headers do not fit its file, or a
// document or page that could not be started.
BOOL PrintTestChart(HWND child);

// The layout of a BMP file image read whole into memory, found only when every header
// field keeps the reading inside the file.
struct ChartPicture {
    const BYTE* header;  // the BITMAPINFO as the file holds it (not aligned)
    size_t headerBytes;  // its header and colour table
    const BYTE* pixels;
    LONG width;
    LONG height;  // rows, whatever their order
};
bool ParseChartPicture(const BYTE* file, size_t size, ChartPicture* out);

// The job's device mode made from a copy of the working one: the grey balance neutral (a/b
// kind, all values 0), the test chart mark, the colour adjustments neutral when the chart
// asks for it, and plain lamination in place of the template's pattern.
void PrepareChartDevMode(DriverDevMode* dm);

// Where the chart picture goes on a page of the printable size: scaled by one whole
// percentage (rounded) in both directions, as large as the page takes, centred (halves
// truncated) in the other direction.
RECT PlaceChart(int pageWidth, int pageHeight, LONG pictureWidth, LONG pictureHeight);

}  // namespace ui
