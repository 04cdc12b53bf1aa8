// The print-adjust help dialog and the information dialogs.
#include "image_help_dialogs.h"

#include "image_page.h"
#include "page_mechanics.h"
#include "win/commctrl.h"

namespace ui {

namespace {

// Tab names and help texts both load into a buffer of this size plus one for the terminator.
#define HELP_TEXT_CHARS 1000

// The tab index is added to the first text string. For example, tab 2 shows string
// IDS_HELP_FIRST_TEXT + 2.
void ShowHelpText(HWND dialog, const UiContext* context, int tab) {
    WCHAR text[HELP_TEXT_CHARS + 1];
    LoadResourceText(context, static_cast<UINT>(IDS_HELP_FIRST_TEXT + tab), text, HELP_TEXT_CHARS + 1);
    SetDlgItemTextW(dialog, IDC_HELP_TEXT, text);
}

}  // namespace

INT_PTR CALLBACK PrintAdjustHelpProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // The context comes from lParam; the dialog takes no page slot.
            InitPageContext(dialog, lParam, PAGE_SLOT_NONE, FALSE);
            UiContext* context = GetUiContext(dialog);
            if (context) {
                WCHAR text[HELP_TEXT_CHARS + 1];
                // The tabs are named by consecutive strings from IDS_HELP_FIRST_TAB. One buffer
                // serves all of them, because the tab control copies the text as each item is
                // inserted.
                for (int i = 0; i < HELP_TABS; ++i) {
                    LoadResourceText(context, static_cast<UINT>(IDS_HELP_FIRST_TAB + i), text, HELP_TEXT_CHARS + 1);
                    TCITEMW item{};
                    item.mask = TCIF_TEXT;
                    item.pszText = text;
                    SendDlgItemMessageW(dialog, IDC_HELP_TABS, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                                        reinterpret_cast<LPARAM>(&item));
                }
                SendDlgItemMessageW(dialog, IDC_HELP_TABS, TCM_SETCURSEL, 0, 0);
                ShowHelpText(dialog, context, 0);
            }
            ClearUpdating(dialog);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->code != TCN_SELCHANGE) return FALSE;
            // TCM_GETCURSEL gives -1 when no tab is selected, so the index is checked before a
            // text is loaded.
            const LRESULT tab = SendDlgItemMessageW(dialog, IDC_HELP_TABS, TCM_GETCURSEL, 0, 0);
            UiContext* context = GetUiContext(dialog);
            if (context && tab >= 0 && tab < HELP_TABS) ShowHelpText(dialog, context, static_cast<int>(tab));
            // In a dialog procedure, a notification's result goes in DWLP_MSGRESULT.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        case WM_COMMAND:
            if (wParam == IDOK || wParam == IDCANCEL) {
                // OK and Cancel both end the dialog with 1, so the caller cannot tell them apart.
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

// Only closes on OK or Cancel. Every other message, WM_INITDIALOG included, gets FALSE.
INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

}  // namespace ui
