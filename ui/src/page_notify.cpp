// The pages' answers to the sheet's notifications.
#include "page_notify.h"

namespace ui {

// A null lParam is passed over. Because the page is read before SetSheetResultOk, its last edits
// are part of the applied device mode.
INT_PTR AnswerPageNotify(HWND dialog, LPARAM lParam, RefreshPage show, RefreshPage read) {
    if (!lParam) return FALSE;
    switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
            if (show) show(dialog);
            break;
        case PSN_KILLACTIVE:
            if (read) read(dialog);
            break;
        case PSN_APPLY:
            if (read) read(dialog);
            SetSheetResultOk(dialog);
            MarkPageChanged(dialog);
            break;
    }
    return FALSE;
}

}  // namespace ui
