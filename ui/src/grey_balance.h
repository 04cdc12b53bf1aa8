// The grey-balance child of the image adjustment page: either an adjustment chart around a
// base point (chart kind) or two correction values a and b (a/b kind), chosen by the model
// or, when it offers both, by a combo box; and the test chart print.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

#define GREY_BALANCE_TEMPLATE 327

#define IDC_GREY_CHART 341
#define IDC_GREY_POSITION 342
#define IDC_GREY_X_LABEL 408
#define IDC_GREY_X 343
#define IDC_GREY_X_SPIN 344
#define IDC_GREY_Y_LABEL 409
#define IDC_GREY_Y 345
#define IDC_GREY_Y_SPIN 346
#define IDC_GREY_STEP_LABEL 410
#define IDC_GREY_STEP 347
#define IDC_GREY_STEP_SPIN 348
#define IDC_GREY_A_LABEL 411
#define IDC_GREY_A 349
#define IDC_GREY_A_SPIN 350
#define IDC_GREY_B_LABEL 412
#define IDC_GREY_B 351
#define IDC_GREY_B_SPIN 352
#define IDC_GREY_TEST_CHART 353
#define IDC_GREY_KIND 398
#define IDC_GREY_KIND_LABEL 413

#define IDS_GREY_KIND_AB 1115
#define IDS_GREY_KIND_CHART 1116

// The model's grey-balance kind: 0 none, 1 chart, 2 a/b, 3 both.
WORD GreyBalanceKind(const UiContext* context);
// Whether the a/b kind is the one in use (the combo decides for kind 3).
bool GreyBalanceUsesAB(const UiContext* context);

void PrepareGreyBalanceChild(UiContext* context);
void ShowGreyBalanceValues(UiContext* context);
void ReadGreyBalanceValues(UiContext* context, const DriverDevMode& defaults, BOOL apply);
// Empty x, y edits (or a lone minus sign) read as 0.
void NormaliseGreyBalanceEdits(UiContext* context);
void GreyBalanceEnables(UiContext* context);
void ShowGrayBalanceKind(HWND page);
// The child's commands and up-down moves; TRUE when handled.
BOOL GreyBalanceCommand(HWND child, int id, UINT code);
BOOL GreyBalanceScroll(HWND child, HWND scrollWindow);

}  // namespace ui
