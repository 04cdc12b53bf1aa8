// The template check: for every paper of the model, whether a folder holds its watermark
// template image as the template library judges it, as one text for the check dialog.
#pragma once

#include <cstddef>

#include "common/description.h"
#include "common/helper_libraries.h"
#include "windows.h"

namespace ui {

#define TEMPLATE_CHECK_DIALOG 24
// The check dialog's result text.
#define IDC_TEMPLATE_CHECK_TEXT 534
// The check text's size, its closing zero included.
#define TEMPLATE_CHECK_TEXT_CHARS 1000

// The heading, then one line per paper: the template's file name and the library's answer.
// A line that would not fit `chars` characters (with the zero) is left out, and the text
// ends with a line "..." instead. Without the library's check only the heading is given.
void BuildTemplateCheckText(const PrinterDescription* model, const TemplateLibrary* binding, LPCWSTR folder,
                            LPWSTR text, size_t chars);

// Dialog procedure of the check dialog; its creation data is the sheet's context.
INT_PTR CALLBACK TemplateCheckDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
