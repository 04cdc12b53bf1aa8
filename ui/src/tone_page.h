// The tone adjustment page of the document property sheet: the gamma curve choice and the
// tone, dark, light and sharpness sliders of the working device mode, with the resulting
// tone curve and a grey bar drawn from it. Values that the printer supplies (the setting
// lock bits) are shown as taken from the printer instead of their controls.
#pragma once

#include "windows.h"

namespace ui {

#define TONE_PAGE_KIND 25

// Controls of the page's dialog template.
#define IDC_TONE_GAMMA_LABEL 540
#define IDC_TONE_GAMMA 541
#define IDC_TONE_TONE 542
#define IDC_TONE_TONE_VALUE 543
#define IDC_TONE_DARK 544
#define IDC_TONE_DARK_VALUE 545
#define IDC_TONE_LIGHT 546
#define IDC_TONE_LIGHT_VALUE 547
#define IDC_TONE_SHARPNESS 548
#define IDC_TONE_SHARPNESS_VALUE 549
#define IDC_TONE_CURVE 550
#define IDC_TONE_GREY_BAR 551
#define IDC_TONE_GAMMA_PRINTER_LABEL 552
#define IDC_TONE_TONE_PRINTER_VALUE 553
#define IDC_TONE_SHARPNESS_PRINTER_VALUE 554
#define IDC_TONE_TONE_SCALE 565
#define IDC_TONE_SHARPNESS_SCALE 566
#define IDC_TONE_GAMMA_PRINTER 570
#define IDC_TONE_TONE_PRINTER 571
#define IDC_TONE_SHARPNESS_PRINTER 572

#define TONE_CURVE_POINTS 256

INT_PTR CALLBACK AdjustmentPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Fills the gamma list and gives the sliders their ranges.
void InitTonePage(HWND page);
// Clamps the five values of the working device mode into their ranges, shows them, applies
// the take-from-printer states and redraws the curve.
void ShowTonePageValues(HWND page);
// The visible controls into the working device mode (nothing while updating).
void ReadTonePageValues(HWND page);
void ShowTakeFromPrinterStates(HWND page);

// The curve of tone `t`, dark `d` and light `l`: 256 output levels for the input levels.
void ComputeToneCurve(int t, int d, int l, BYTE curve[TONE_CURVE_POINTS]);
// Computes the page's curve and has the curve panel and the grey bar drawn again.
void DrawToneCurve(HWND page, int t, int d, int l);
// Drawing into a control's client area (`area`, client coordinates).
void DrawCurveGrid(HDC dc, const RECT& area);
void PlotToneCurve(HDC dc, const RECT& area, const BYTE curve[TONE_CURVE_POINTS], int colour);
void DrawGreyBar(HDC dc, const RECT& area, const BYTE curve[TONE_CURVE_POINTS]);

}  // namespace ui
