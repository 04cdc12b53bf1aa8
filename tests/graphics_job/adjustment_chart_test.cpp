// The adjustment chart's plan and grey-balance pairs, and the refusals that keep it from
// dividing by zero or scaling to nothing.
#include <gtest/gtest.h>

#include "graphics_job/adjustment_chart.h"

namespace {

using graphics_job::ChartPlan;

// In the 80 per cent case the chart area is 960 x 1440, so cells are 960 / 5 = 192 by 1440 / 5 =
// 288, and the margins are (1200 - 960) / 2 = 120 and (1800 - 1440) / 2 = 180.
TEST(ChartPlan, CellsPicturesAndMargins) {
    const struct {
        const char* name;
        LONG w, h;
        RECT preview;
        DWORD percent, columns, rows;
        ChartPlan expected;
    } cases[] = {
        {"full page, 3 x 3", 1200, 1800, {0, 0, 1200, 1800}, 100, 3, 3, {400, 600, 360, 540, 0, 0, 20}},
        {"80 per cent, 5 x 5", 1200, 1800, {0, 0, 1200, 1800}, 80, 5, 5, {192, 288, 152, 229, 120, 180, 20}},
        {"narrow preview rectangle", 1200, 1800, {100, 0, 400, 1800}, 100, 3, 3, {400, 600, 90, 540, 0, 0, 155}},
        // 1203 x 50% = 601.5 and 500 x 133 / 1000 = 66.5 round up (MulDiv); the margin
        // (1203 - 602) / 2 and the padding (200 - 67) / 2 are halves that truncate.
        {"halves", 1203, 1800, {0, 0, 500, 1800}, 50, 3, 3, {200, 300, 67, 239, 300, 450, 66}},
    };
    // The narrow 300 x 1800 preview shrinks the picture to 90 wide, against 360 for the full-page
    // preview, and the padding (400 - 90) / 2 = 155 centres it in the 400-wide cell.
    for (const auto& c : cases) {
        ChartPlan plan;
        ASSERT_TRUE(graphics_job::PlanAdjustmentChart(c.w, c.h, c.preview, c.percent, c.columns, c.rows, &plan))
            << c.name;
        EXPECT_EQ(plan.cellWidth, c.expected.cellWidth) << c.name;
        EXPECT_EQ(plan.cellHeight, c.expected.cellHeight) << c.name;
        EXPECT_EQ(plan.pictureWidth, c.expected.pictureWidth) << c.name;
        EXPECT_EQ(plan.pictureHeight, c.expected.pictureHeight) << c.name;
        EXPECT_EQ(plan.marginX, c.expected.marginX) << c.name;
        EXPECT_EQ(plan.marginY, c.expected.marginY) << c.name;
        EXPECT_EQ(plan.paddingX, c.expected.paddingX) << c.name;
    }
}

// The 10 per cent case leaves a chart 180 high, so 3 rows give 60-pixel cells, and that height is
// refused. The two preview cases have no width (left equals right) or a bottom above the top.
TEST(ChartPlan, RefusedInsteadOfDividingByZeroOrScalingNegatively) {
    const struct {
        const char* name;
        RECT preview;
        DWORD percent, columns, rows;
    } cases[] = {
        {"grid of 0 columns", {0, 0, 1200, 1800}, 100, 0, 3},
        {"grid of 0 rows", {0, 0, 1200, 1800}, 100, 3, 0},
        {"grid beyond 64", {0, 0, 1200, 1800}, 100, 65, 65},
        {"empty preview rectangle", {10, 10, 10, 500}, 100, 3, 3},
        {"upside-down preview rectangle", {0, 500, 100, 10}, 100, 3, 3},
        {"cells lower than the label strip", {0, 0, 1200, 1800}, 100, 3, 30},
        {"cells exactly the label strip", {0, 0, 1200, 1800}, 10, 1, 3},
        {"chart area of 0 per cent", {0, 0, 1200, 1800}, 0, 3, 3},
    };
    for (const auto& c : cases) {
        ChartPlan plan;
        EXPECT_FALSE(graphics_job::PlanAdjustmentChart(1200, 1800, c.preview, c.percent, c.columns, c.rows, &plan))
            << c.name;
    }
}

// In these cases x is baseX + (column - columns / 2) x step and y is baseY + ((rows - 1) / 2 -
// row) x step, so a 4 x 4 grid runs from -2 to 1 across and from 1 to -2 down. Results clamp to
// -50..50, so 45 + 2 x 10 = 65 gives 50.
TEST(ChartPair, AroundTheBaseInSteps) {
    const struct {
        const char* name;
        DWORD column, row, columns, rows;
        LONG step, baseX, baseY, x, y;
    } cases[] = {
        {"5 x 5 top left", 0, 0, 5, 5, 2, 0, 0, -4, 4},
        {"5 x 5 top right", 4, 0, 5, 5, 2, 0, 0, 4, 4},
        {"5 x 5 bottom left", 0, 4, 5, 5, 2, 0, 0, -4, -4},
        {"5 x 5 middle is the base", 2, 2, 5, 5, 2, 3, -1, 3, -1},
        {"4 x 4 first column and row", 0, 0, 4, 4, 1, 0, 0, -2, 1},
        {"4 x 4 last column and row", 3, 3, 4, 4, 1, 0, 0, 1, -2},
        {"values beyond 50 are 50", 4, 0, 5, 5, 10, 45, 45, 50, 50},
        {"values below -50 are -50", 0, 4, 5, 5, 10, -45, -45, -50, -50},
    };
    for (const auto& c : cases) {
        // The outputs start at 99, so a call that leaves one unwritten fails the checks.
        LONG x = 99, y = 99;
        graphics_job::ChartPair(c.column, c.row, c.columns, c.rows, c.step, c.baseX, c.baseY, &x, &y);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
}

}  // namespace
