// The image adjustment page: a combo box that chooses one of up to five child dialogs
// (colour balance, image quality, colour matching, grey balance, print adjust), shown one at
// a time under the adjusted preview, and the moving of every colour and image setting of the
// working device mode between the children's controls and the device mode.
#pragma once

#include "page_mechanics.h"
#include "ui_context.h"
#include "windows.h"

namespace ui {

// Dialog templates of the children (index = image_page = position in imageChildWindow).
#define IMAGE_CHILD_COLOUR_BALANCE 0
#define IMAGE_CHILD_QUALITY 1
#define IMAGE_CHILD_MATCHING 2
#define IMAGE_CHILD_GREY_BALANCE 3
#define IMAGE_CHILD_PRINT_ADJUST 4

// Controls of the page.
#define IDC_IMAGE_CHILD_CHOICE 202
#define IDC_IMAGE_PREVIEW 340
#define IDC_IMAGE_SAVE_THUMBNAIL 390
#define IDC_IMAGE_PRINT_ADJUST 359
#define IDC_IMAGE_PA_STEP 369
#define IDC_IMAGE_PA_STEP_SPIN 397
#define IDC_IMAGE_PA_HELP 388
#define IDC_IMAGE_PA_STEP_LABEL 414

// Image quality child.
#define IDC_QUALITY_GAMMA_LABEL 252
#define IDC_QUALITY_GAMMA 253
// Colour matching child.
#define IDC_MATCH_LUT_PATH 230
#define IDC_MATCH_LUT_BROWSE 231
#define IDC_MATCH_PROFILE 232
#define IDC_MATCH_LUT 233
#define IDC_MATCH_NONE 234
#define IDC_MATCH_SYSTEM 235
#define IDC_MATCH_DRIVER 236
#define IDC_MATCH_PROFILE_LABEL 271

// Strings.
#define IDS_LUT_TITLE 1111
#define IDS_LUT_FILTER 1112
#define IDS_LUT_INVALID 1113

// Option fields of the model that the page reads.
#define SWITCH_PREVIEWS 28
#define SWITCH_LUT 32
#define SWITCH_THUMBNAIL 36
#define SWITCH_GAMMA_LIST 38
#define DEVICE_GREY_BALANCE_KIND 24
#define DEVICE_PRINT_ADJUST 34

INT_PTR CALLBACK ImageAdjustPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ImageAdjustChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam);

void InitImagePage(HWND page);
HWND CreateImageChild(HWND page, UiContext* context, WORD templateId, WORD nameStringId, int index);
void ShowImagePageValues(HWND page);
// Reads the controls into the working device mode; FALSE when the page refuses what they
// hold (a LUT file that is not one), after telling the user.
BOOL ReadImagePageValues(HWND page, BOOL apply);
void UpdateImagePageEnables(HWND page);
// Page, pattern and colour indexes of a caller's device mode brought into their ranges.
void ClampImageIndexes(const UiContext* context, DevModePrivate* priv);

// Helpers shared by the page's parts.
UiContext* ImageContext(HWND dialog);
HWND ImagePageOf(const UiContext* context);
HWND ImageChildOf(const UiContext* context, int index);
WORD ModelSwitch(const PrinterDescription* model, size_t offset);
WORD DeviceOption(const PrinterDescription* model, size_t offset);
void ShowControl(HWND dialog, int id, bool shown, bool enabled);
void EnableControl(HWND dialog, int id, bool enabled);

}  // namespace ui
