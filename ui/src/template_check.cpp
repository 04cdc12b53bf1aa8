// The template check text and its dialog.
#include "template_check.h"

#include "bounded_text.h"
#include "common/printer_access.h"
#include "page_mechanics.h"
#include "template_page.h"

namespace ui {

namespace {

#define TEMPLATE_PATH_CHARS MAX_PATH
#define CHECK_BITS 8
#define CHECK_MODE 1

const WCHAR kHeading[] = u"Template File Name : Status\r\n";
const WCHAR kLineBreak[] = u"\r\n";
// Ends a text that could not hold every paper.
const WCHAR kCutMark[] = u"\r\n...";

LPCWSTR StatusText(INT result) {
    switch (result) {
        case 0: return u" : OK";
        case 1: return u" : Not Found";
        case 2: return u" : Format Error";
        case 3: return u" : Size Error";
    }
    return u" : Other Error";
}

// The folder, a backslash (also after one that ends the folder) and the name; false when
// the path would not fit.
bool TemplatePath(LPCWSTR folder, LPCWSTR name, LPWSTR path) {
    size_t used = 0;
    path[0] = 0;
    return AppendBounded(path, used, TEMPLATE_PATH_CHARS, folder) &&
           AppendBounded(path, used, TEMPLATE_PATH_CHARS, u"\\") && AppendBounded(path, used, TEMPLATE_PATH_CHARS, name);
}

INT CheckPaper(const TemplateLibrary* binding, LPCWSTR folder, LPCWSTR name, const PaperOption* paper) {
    WCHAR path[TEMPLATE_PATH_CHARS];
    // A path longer than the system's paths names no file that can be opened.
    if (!name[0] || !TemplatePath(folder, name, path)) return 1;
    return binding->ZizaIsValidFile(path, paper->pixelWidth, paper->pixelHeight, CHECK_BITS, CHECK_MODE);
}

}  // namespace

void BuildTemplateCheckText(const PrinterDescription* model, const TemplateLibrary* binding, LPCWSTR folder,
                            LPWSTR text, size_t chars) {
    if (!text || chars == 0) return;
    text[0] = 0;
    size_t used = 0;
    if (!AppendBounded(text, used, chars, kHeading)) return;
    if (!binding || !binding->ZizaIsValidFile || !model) return;
    const size_t markChars = sizeof kCutMark / sizeof kCutMark[0] - 1;
    for (const OptionNode* o = GetFirstOption(model, FEATURE_PAPER); o; o = NextOption(o)) {
        const PaperOption* paper = AsPaper(o);
        WCHAR name[MAX_PATH];
        if (!WatermarkFileName(paper->paperId, u".png", name)) name[0] = 0;
        WCHAR line[MAX_PATH + 32];
        size_t lineUsed = 0;
        line[0] = 0;
        AppendBounded(line, lineUsed, sizeof line / sizeof line[0], kLineBreak);
        AppendBounded(line, lineUsed, sizeof line / sizeof line[0], name);
        AppendBounded(line, lineUsed, sizeof line / sizeof line[0],
                      StatusText(CheckPaper(binding, folder ? folder : u"", name, paper)));
        // A line that leaves no room for the cut mark fits only as the last one.
        const size_t room = NextOption(o) ? markChars : 0;
        if (used + lineUsed + room + 1 > chars) {
            AppendBounded(text, used, chars, kCutMark);
            return;
        }
        AppendBounded(text, used, chars, line);
    }
}

INT_PTR CALLBACK TemplateCheckDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitPageContext(dialog, lParam, PAGE_SLOT_NONE, FALSE);
            UiContext* context = GetUiContext(dialog);
            if (!context) return TRUE;
            // The folder as the page shows it, applied or not.
            WCHAR folder[DEVMODE_TEMPLATE_CHARS] = {};
            if (HWND page = context->pageWindow[PAGE_SLOT_TEMPLATE])
                GetDlgItemTextW(page, IDC_TEMPLATE_FOLDER, folder, DEVMODE_TEMPLATE_CHARS);
            WCHAR text[TEMPLATE_CHECK_TEXT_CHARS];
            BuildTemplateCheckText(context->model, &context->templateBinding, folder, text, TEMPLATE_CHECK_TEXT_CHARS);
            SetDlgItemTextW(dialog, IDC_TEMPLATE_CHECK_TEXT, text);
            ClearUpdating(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            if ((LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) && HIWORD(wParam) == BN_CLICKED) {
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace ui
