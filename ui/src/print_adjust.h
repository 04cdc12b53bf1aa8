// The print-adjust child of the image adjustment page and its controls on the page: a
// print-adjust job's pattern, colour and step, and the hue, saturation, value and intensity
// corrections of six colours.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

#define PRINT_ADJUST_TEMPLATE 15

#define IDC_PA_PATTERN 360
#define IDC_PA_DETAIL 362
#define IDC_PA_TWO_PATTERNS 367
#define IDC_PA_ALL_PATTERNS 368
#define IDC_PA_INTENSITY_COLOUR 400
#define IDC_PA_SATURATION_COLOUR 401
#define IDC_PA_VALUE_COLOUR 402
#define IDC_PA_HUE_COLOUR 403
#define IDC_PA_STRIP 399

#define PRINT_ADJUST_PATTERNS 4

// {value, string id} pairs ended by value -1.
struct ValueString {
    int value;
    int stringId;
};
extern const ValueString kPrintAdjustPatternList[];
extern const ValueString kIntensityColourList[];
extern const ValueString kColourList[];

bool PrintAdjustOffered(const UiContext* context);
void PreparePrintAdjust(UiContext* context);
void ShowPrintAdjustValues(UiContext* context);
void ReadPrintAdjustValues(UiContext* context);
void PrintAdjustEnables(UiContext* context);
void FillPatternList(HWND child, BOOL allPatterns);
void FillColourList(HWND dialog, int comboId, const ValueString* list);
void ShowPrintAdjustPattern(HWND child);
// The child's and the page's print-adjust commands and moves; TRUE when handled.
BOOL PrintAdjustCommand(HWND child, int id, UINT code);
BOOL PrintAdjustScroll(HWND child, HWND scrollWindow, BOOL isUpDown);
BOOL PrintAdjustPageCommand(HWND page, int id, UINT code);

}  // namespace ui
