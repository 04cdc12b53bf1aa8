// Progress bars: range, position, steps; nothing reaches the parent.
#include "comctl_fixture.h"

using comctl_test::CommonControlTest;

namespace {

using ProgressBarTest = CommonControlTest;

TEST_F(ProgressBarTest, WhatEachMessageAnswers) {
    HWND bar = Make(PROGRESS_CLASSW, 0, 400, 102, 12);
    // Both fields start equal to a value neither check expects, so the checks after the table show
    // that PBM_GETRANGE wrote low and high.
    PBRANGE range{0x5EED, 0x5EED};
    // Trace: 0 → 40 → 40+15 = 55 → 500 clamps to 100 → range 10..60 pulls it to 60. The step was
    // 10, so 60+20 = 80 passes 60 and the bar starts over at 30. The 32-bit range answers the old
    // range packed as MAKELONG(10, 60), and -200000 clamps to -100000.
    const comctl_test::MessageCase cases[] = {
        {"default position", PBM_GETPOS, 0, 0, 0},
        {"set position answers the previous", PBM_SETPOS, 40, 0, 0},
        {"delta answers the previous", PBM_DELTAPOS, 15, 0, 40},
        {"position", PBM_GETPOS, 0, 0, 55},
        {"above the range clamps", PBM_SETPOS, 500, 0, 55},
        {"clamped", PBM_GETPOS, 0, 0, 100},
        {"set range answers the previous range", PBM_SETRANGE, 0, MAKELPARAM(10, 60), MAKELONG(0, 100)},
        {"the position follows the range", PBM_GETPOS, 0, 0, 60},
        {"range low", PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range), 10},
        {"range high", PBM_GETRANGE, FALSE, 0, 60},
        {"set step answers the previous", PBM_SETSTEP, 20, 0, 10},
        {"step answers the previous position", PBM_STEPIT, 0, 0, 60},
        {"past the end starts over", PBM_GETPOS, 0, 0, 30},
        {"32-bit range", PBM_SETRANGE32, static_cast<WPARAM>(-100000), 100000, MAKELONG(10, 60)},
        {"below the range clamps", PBM_SETPOS, static_cast<WPARAM>(-200000), 0, 30},
        {"clamped to the minimum", PBM_GETPOS, 0, 0, -100000},
    };
    comctl_test::ExpectAnswers(bar, cases);
    EXPECT_EQ(range.iLow, 10);
    EXPECT_EQ(range.iHigh, 60);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(bar, PBM_SETPOS, 50, 0);
    UpdateWindow(bar);
    HDC dc = GetDC(bar);
    // Width 102 at position 50 of 0..100: x = 20 lies in the filled part and x = 80 beyond it,
    // both at half of the 12-pixel height.
    EXPECT_EQ(GetPixel(dc, 20, 6), GetSysColor(COLOR_HIGHLIGHT)) << "filled up to the position";
    EXPECT_EQ(GetPixel(dc, 80, 6), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(bar, dc);
    EXPECT_TRUE(told.empty());
}

// A step that lands exactly on the maximum stays there; only one past it starts over.
TEST_F(ProgressBarTest, AStepToTheMaximumStaysThere) {
    // 50 + 25 = 75; 75 + 25 = 100 lands on the maximum and stays; 100 + 25 = 125 passes it and the
    // position becomes 25.
    HWND bar = Make(PROGRESS_CLASSW, 0, 401, 102, 12);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETSTEP, 25, 0);
    SendMessageW(bar, PBM_SETPOS, 50, 0);
    const comctl_test::MessageCase cases[] = {
        {"a step inside", PBM_STEPIT, 0, 0, 50},
        {"at 75", PBM_GETPOS, 0, 0, 75},
        {"a step onto the maximum", PBM_STEPIT, 0, 0, 75},
        {"stays at it", PBM_GETPOS, 0, 0, 100},
        {"a step past it", PBM_STEPIT, 0, 0, 100},
        {"starts over", PBM_GETPOS, 0, 0, 25},
    };
    comctl_test::ExpectAnswers(bar, cases);
    EXPECT_TRUE(told.empty());
}

}  // namespace
