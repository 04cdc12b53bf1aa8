// The message page of the document property sheet: whether the status monitor shows status
// messages for the job, whether it uses the small message window, and whether the window
// goes to a position the user chooses, with its coordinates. A sample button shows a
// message window of the chosen kind at the chosen place.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

#define MESSAGE_PAGE_KIND 7
// Dialog templates of the sample message windows.
#define MESSAGE_SAMPLE_LARGE 8
#define MESSAGE_SAMPLE_SMALL 9

// Controls of the message page's dialog template.
#define IDC_MSG_POSITION 260
#define IDC_MSG_X 261
#define IDC_MSG_Y 262
#define IDC_MSG_X_SPIN 263
#define IDC_MSG_Y_SPIN 264
#define IDC_MSG_SAMPLE 265
#define IDC_MSG_SMALL 266
#define IDC_MSG_X_LABEL 267
#define IDC_MSG_X_UNIT 268
#define IDC_MSG_Y_LABEL 269
#define IDC_MSG_Y_UNIT 270
#define IDC_MSG_SHOW 272
#define IDC_MSG_WINDOW_GROUP 273
#define IDC_MSG_WINDOW_NOTE 274

// Controls of the sample windows: the message text, OK, and the command that brings the
// window back into the work area.
#define IDC_SAMPLE_TEXT 358
#define IDC_SAMPLE_INTO_VIEW 126

// `msg_mode` bits.
#define MSG_MODE_SMALL 0x1u
#define MSG_MODE_POSITION 0x2u

INT_PTR CALLBACK MessagePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MessageSampleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Puts the working device mode into the page's controls (also after a settings file load,
// while the page is alive).
void RefreshMessagePage(HWND dialog);
// Reads the page's controls into the working device mode (nothing while updating).
void ReadMessagePage(HWND dialog);

}  // namespace ui
