// The grey-balance adjustment chart: a grid of copies of the page (or of its preview
// rectangle), each passed through the image-adjust library with its own grey-balance pair
// around the job's base pair and labelled with that pair, e.g. "(2,-4)".
#pragma once

#include "graphics/image_buffer.h"
#include "graphics_job/job_state.h"
#include "windows.h"

namespace graphics_job {

// Every cell keeps a strip of this many pixels under its picture for its label.
inline constexpr LONG CHART_LABEL_HEIGHT = 60;
// Largest chart grid (columns and rows each).
inline constexpr DWORD CHART_MAX_GRID = 64;

// Where the chart's pieces go on a page of W x H.
struct ChartPlan {
    LONG cellWidth = 0, cellHeight = 0;        // the grid's cells
    LONG pictureWidth = 0, pictureHeight = 0;  // each scaled copy
    LONG marginX = 0, marginY = 0;             // the chart area's offset on the page
    LONG paddingX = 0;                         // the picture's offset inside its cell
};

// Plans the chart: the chart area is `percent` of the page, split into columns x rows
// cells; the source area (the preview rectangle) scales to fit a cell above its label strip.
// FALSE for a grid of 0 (or over CHART_MAX_GRID), a preview rectangle without area, a cell
// no taller than the label strip, or pictures that would have no area.
BOOL PlanAdjustmentChart(LONG pageWidth, LONG pageHeight, const RECT& preview, DWORD percent, DWORD columns,
                         DWORD rows, ChartPlan* plan);

// The grey-balance pair of cell (column, row): x grows to the right and y upward around the
// base pair in steps of `step`, each limited to -50..50.
void ChartPair(DWORD column, DWORD row, DWORD columns, DWORD rows, LONG step, LONG baseX, LONG baseY, LONG* x,
               LONG* y);

// Draws the chart from `source` (the spooled page) onto `destination` (a canvas of the
// page's size, R,G,B top-down). FALSE when the chart cannot be planned, the image-adjust
// library is missing, or a copy fails. A label that cannot be drawn leaves its strip as it
// was.
BOOL DrawAdjustmentChart(JobState* state, graphics::ImageBuffer* destination, graphics::ImageBuffer* source);

}  // namespace graphics_job
