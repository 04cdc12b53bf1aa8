// The grey-balance adjustment chart.
#include "graphics_job/adjustment_chart.h"

#include <algorithm>
#include <string>

#include "common/helper_libraries.h"
#include "graphics/soft_blit.h"
#include "graphics_job/text_label.h"

namespace graphics_job {

namespace {

// Each coordinate of a grey pair is clamped to plus or minus this limit, however large the step or
// base.
constexpr LONG kPairLimit = 50;
// These are the two slots of the adjustment parameters that carry a cell's pair; the chart sets no
// other slot.
constexpr int kGreyX = 7, kGreyY = 8;

// Builds the ASCII label "(x,y)" and widens it byte by byte, which works because it holds only
// digits, signs, commas and brackets; x = -10, y = 5 gives "(-10,5)".
std::u16string PairText(LONG x, LONG y) {
    const std::string text = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return std::u16string(text.begin(), text.end());
}

}  // namespace

// The grid covers `percent` of the page and is centred on it. Each cell is one column by one row
// of that area and holds the preview, scaled by the smaller per-mille ratio of cell width and of
// cell height less the label strip. For example, a 1200-wide cell over an 800-wide preview gives a
// width ratio of 1500. Only the horizontal padding centres the picture; vertically it sits at the
// cell's top.
BOOL PlanAdjustmentChart(LONG pageWidth, LONG pageHeight, const RECT& preview, DWORD percent, DWORD columns,
                         DWORD rows, ChartPlan* plan) {
    if (plan == nullptr || columns == 0 || rows == 0 || columns > CHART_MAX_GRID || rows > CHART_MAX_GRID) return FALSE;
    const LONG sw = preview.right - preview.left, sh = preview.bottom - preview.top;
    if (sw <= 0 || sh <= 0 || pageWidth <= 0 || pageHeight <= 0) return FALSE;
    const LONG aw = MulDiv(pageWidth, LONG(percent), 100), ah = MulDiv(pageHeight, LONG(percent), 100);
    const LONG cw = aw / LONG(columns), ch = ah / LONG(rows);
    // The label strip must leave room for a picture.
    if (cw <= 0 || ch <= CHART_LABEL_HEIGHT) return FALSE;
    const LONG scale = std::min(MulDiv(cw, 1000, sw), MulDiv(ch - CHART_LABEL_HEIGHT, 1000, sh));
    const LONG pw = MulDiv(sw, scale, 1000), ph = MulDiv(sh, scale, 1000);
    if (pw <= 0 || ph <= 0) return FALSE;
    plan->cellWidth = cw;
    plan->cellHeight = ch;
    plan->pictureWidth = pw;
    plan->pictureHeight = ph;
    plan->marginX = (pageWidth - aw) / 2;
    plan->marginY = (pageHeight - ah) / 2;
    plan->paddingX = (cw - pw) / 2;
    return TRUE;
}

void ChartPair(DWORD column, DWORD row, DWORD columns, DWORD rows, LONG step, LONG baseX, LONG baseY, LONG* x,
               LONG* y) {
    // Columns count up from -n/2 steps, and rows count down from the top. For 5 rows, row 0 gets
    // +2 steps and row 4 gets -2; for 4 rows, +1 down to -2.
    const LONG i = LONG(column), j = LONG(row), n = LONG(columns), m = LONG(rows);
    *x = std::clamp((i - n / 2) * step + baseX, -kPairLimit, kPairLimit);
    *y = std::clamp((m - m / 2 - j - 1) * step + baseY, -kPairLimit, kPairLimit);
}

BOOL DrawAdjustmentChart(JobState* state, graphics::ImageBuffer* destination, graphics::ImageBuffer* source) {
    if (state == nullptr || destination == nullptr || source == nullptr || state->devmode == nullptr) return FALSE;
    ChartPlan plan;
    if (!PlanAdjustmentChart(state->pageWidth, state->pageHeight, state->previewRect, state->chartPercent,
                             state->chartColumns, state->chartRows, &plan)) {
        return FALSE;
    }
    ImageAdjustLibrary library;
    if (!LoadImageAdjustLibrary(state->printer, &library)) return FALSE;
    graphics::ImageAdjustBinding adjust;
    adjust.module = library.module;
    adjust.entry = reinterpret_cast<graphics::ImageAdjustEntry>(library.entry);
    const DevModePrivate& p = state->devmode->priv;
    // The adjust flag is set on the caller's source only for these blits, and the old flags are
    // put back before returning, after a failure too.
    const WORD previousFlags = source->flags;
    source->flags |= graphics::IMGF_ADJUST;
    graphics::BlitContext context;
    BOOL result = TRUE;
    for (DWORD j = 0; j < state->chartRows && result; ++j) {
        for (DWORD i = 0; i < state->chartColumns && result; ++i) {
            const LONG left = plan.marginX + plan.paddingX + LONG(i) * plan.cellWidth;
            const LONG top = plan.marginY + LONG(j) * plan.cellHeight;
            const RECT picture{left, top, left + plan.pictureWidth, top + plan.pictureHeight};
            LONG x = 0, y = 0;
            ChartPair(i, j, state->chartColumns, state->chartRows, p.graybalance_step, p.graybalance_x,
                      p.graybalance_y, &x, &y);
            adjust.parameters[kGreyX] = x;
            adjust.parameters[kGreyY] = y;
            // A plain copy (SRCCOPY) of the whole preview into the cell, with that cell's pair.
            // The first failing blit ends the chart, and the cells already drawn stay.
            if (graphics::SoftBlit(&context, destination, source, &picture, &state->previewRect, nullptr, nullptr,
                                   0xCC0000, nullptr, nullptr, nullptr, &adjust) < 0) {
                result = FALSE;
                break;
            }
            const RECT label{picture.left, picture.bottom, picture.right, top + plan.cellHeight};
            // The label strip is as wide as the picture and reaches the cell's bottom; a label
            // that cannot be drawn leaves the strip as it was and does not fail the chart.
            RenderTextLabel(state, destination, PairText(x, y).c_str(), &label);
        }
    }
    source->flags = previousFlags;
    FreeImageAdjustLibrary(&library);
    return result;
}

}  // namespace graphics_job
