// The page machinery of the document property sheet.
#include "page_mechanics.h"

#include <algorithm>

#include "common/devmode_ops.h"
#include "win/prsht.h"

namespace ui {

namespace {

// Character codes that the edit filter compares typed characters against, and the MessageBeep
// argument used when a key is refused.
#define CHAR_BACKSPACE 8
#define CHAR_MINUS 45
#define BEEP_SIMPLE 0xFFFFFFFFu

// One flag per slot for the whole process, written only through SetPageAlive, so two open sheets
// share the same flags.
BOOL g_pageAlive[UI_PAGE_SLOTS] = {};

// Decimal digit count used as an edit's text limit: anything below 10, zero and negatives
// included, gives 1, and anything from 10000 up gives 5 (50 gives 2, 123456 gives 5).
int Digits(LONG value) {
    if (value < 10) return 1;
    if (value < 100) return 2;
    if (value < 1000) return 3;
    if (value < 10000) return 4;
    return 5;
}

LRESULT ItemMessage(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}

// Shared body of both subclass procedures; the edit's previous procedure was stored in
// GWLP_USERDATA by SubclassNumericEdit. A typed character other than a digit or backspace is
// refused with a beep, except a minus in the signed variant when the selection starts at 0. Every
// other message and every accepted character goes on to the previous procedure; without one
// stored, the answer is 0.
LRESULT EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, bool allowMinus) {
    auto kept = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    if (message == WM_CHAR && wParam != CHAR_BACKSPACE && (wParam < u'0' || wParam > u'9')) {
        const bool minusAtStart =
            allowMinus && wParam == CHAR_MINUS && LOWORD(SendMessageW(edit, EM_GETSEL, 0, 0)) == 0;
        if (!minusAtStart) {
            MessageBeep(BEEP_SIMPLE);
            return 0;
        }
    }
    return kept ? CallWindowProcW(kept, edit, message, wParam, lParam) : 0;
}

}  // namespace

// `init` is the WM_INITDIALOG lParam: for a sheet page it is the PROPSHEETPAGEW whose lParam
// carries the context, for a plain dialog the context itself. It is kept under DWLP_USER, where
// GetUiContext finds it. Updating is set to 1 so that notifications raised while controls are
// filled are ignored until ClearUpdating. Only a page with a slot in range records its window.
void InitPageContext(HWND dialog, LPARAM init, int slot, BOOL isPage) {
    if (init) {
        const LPARAM context = isPage ? reinterpret_cast<const PROPSHEETPAGEW*>(init)->lParam : init;
        SetWindowLongPtrW(dialog, DWLP_USER, context);
    }
    if (UiContext* context = GetUiContext(dialog)) {
        context->updating = 1;
        if (isPage && slot >= 0 && slot < UI_PAGE_SLOTS) context->pageWindow[slot] = dialog;
    }
}

// A pointer that fails IsUiContextValid gives null, and every accessor below then answers null or
// its fallback.
UiContext* GetUiContext(HWND dialog) {
    auto* context = reinterpret_cast<UiContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return IsUiContextValid(context) ? context : nullptr;
}

DriverDevMode* GetPageDevMode(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    return context ? &context->devMode : nullptr;
}

DevModePrivate* GetPagePrivate(HWND dialog) {
    DriverDevMode* dm = GetPageDevMode(dialog);
    return dm ? PrivateOf(&dm->dm) : nullptr;
}

const PrinterDescription* GetPageModel(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    return context ? context->model : nullptr;
}

// Without a context this reports 1, so handlers that test it skip their work.
DWORD IsUpdating(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    return context ? context->updating : 1;
}

void SetUpdating(HWND dialog) {
    if (UiContext* context = GetUiContext(dialog)) context->updating = 1;
}

void ClearUpdating(HWND dialog) {
    if (UiContext* context = GetUiContext(dialog)) context->updating = 0;
}

// PSM_CHANGED goes to the owner, or else to the parent (the sheet for a page), with the page's
// handle, which enables the sheet's Apply button.
void MarkPageChanged(HWND dialog) {
    HWND target = GetWindow(dialog, GW_OWNER);
    if (!target) target = GetParent(dialog);
    if (target) SendMessageW(target, PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
}

// Sets CPSUI_OK for the context's lastPage through the common property sheet callback, only when
// one was supplied.
void SetSheetResultOk(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (context && context->pfnComPropSheet)
        context->pfnComPropSheet(context->hComPropSheet, CPSFUNC_SET_RESULT, context->lastPage, CPSUI_OK);
}

void SetPageAlive(int slot, BOOL alive) {
    if (slot >= 0 && slot < UI_PAGE_SLOTS) g_pageAlive[slot] = alive;
}

BOOL IsPageAlive(int slot) { return slot >= 0 && slot < UI_PAGE_SLOTS && g_pageAlive[slot]; }

// The sheet is the page's parent; TRUE only when that sheet reports this window as its current
// page.
BOOL IsCurrentPage(HWND page) {
    HWND sheet = page ? GetParent(page) : nullptr;
    return sheet && PropSheet_GetCurrentPageHwnd(sheet) == page ? TRUE : FALSE;
}

// Defaults are built for the same device name, model and printer. Copy and refresh run under the
// updating guard, so control notifications raised by the refresh do not mark the page; it is
// marked once afterwards, and focus goes back to the restore button.
BOOL RestorePageDefaults(HWND dialog, CopyPageFields copyFields, RefreshPage refresh) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return FALSE;
    DriverDevMode defaults{};
    BuildDefaultDevMode(&defaults, context->devMode.dm.dmDeviceName, context->model, context->printer);
    SetUpdating(dialog);
    if (copyFields) copyFields(&context->devMode, &defaults);
    if (refresh) refresh(dialog);
    ClearUpdating(dialog);
    MarkPageChanged(dialog);
    SetFocus(GetDlgItem(dialog, IDC_RESTORE_DEFAULTS));
    return TRUE;
}

// The fallback is used both when nothing is selected and when the selected item's data cannot be
// read.
LRESULT ComboGetSelData(HWND dialog, int id, LRESULT fallback) {
    const LRESULT index = ItemMessage(dialog, id, CB_GETCURSEL);
    if (index == CB_ERR) return fallback;
    const LRESULT data = ItemMessage(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index));
    return data == CB_ERR ? fallback : data;
}

// Selects the first item whose data equals `value`; with no match or an empty list, index 0 is
// tried. Returns the index actually selected.
int ComboSelectByData(HWND dialog, int id, LONG value) {
    const LRESULT count = ItemMessage(dialog, id, CB_GETCOUNT);
    int found = 0;
    for (LRESULT i = 0; i < count; ++i)
        if (ItemMessage(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i)) == static_cast<LRESULT>(value)) {
            found = static_cast<int>(i);
            break;
        }
    return ComboSelectIndex(dialog, id, found);
}

// CB_SETCURSEL answers CB_ERR for an index out of range; item 0 is then selected and 0 returned.
int ComboSelectIndex(HWND dialog, int id, int index) {
    if (ItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index)) == CB_ERR) {
        ItemMessage(dialog, id, CB_SETCURSEL, 0);
        return 0;
    }
    return index;
}

LRESULT ListGetSelData(HWND dialog, int id, LRESULT fallback) {
    const LRESULT index = ItemMessage(dialog, id, LB_GETCURSEL);
    if (index == LB_ERR) return fallback;
    const LRESULT data = ItemMessage(dialog, id, LB_GETITEMDATA, static_cast<WPARAM>(index));
    return data == LB_ERR ? fallback : data;
}

// Returns the fallback when the text is not a whole number; the UINT is reinterpreted, so a signed
// read of "-5" gives -5.
LONG GetDlgInt(HWND dialog, int id, LONG fallback, BOOL isSigned) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &ok, isSigned);
    return ok ? static_cast<LONG>(value) : fallback;
}

void SetDlgInt(HWND dialog, int id, LONG value, BOOL isSigned) {
    SetDlgItemInt(dialog, id, static_cast<UINT>(value), isSigned);
}

// Text that is not a number first becomes 0; the value is then written back limited to [min, max].
// With min 1 and max 4, "7" gives 4, "0" gives 1 and "3" stays 3. Only an in-range value empties
// the undo buffer. Always TRUE.
BOOL EditClampInt(HWND dialog, int id, LONG min, LONG max) {
    BOOL ok = FALSE;
    LONG value = static_cast<LONG>(GetDlgItemInt(dialog, id, &ok, TRUE));
    if (!ok) {
        value = 0;
        SetDlgInt(dialog, id, 0, TRUE);
    }
    if (value < min) {
        SetDlgInt(dialog, id, min, TRUE);
    } else if (value <= max) {
        SetDlgInt(dialog, id, value, TRUE);
        ItemMessage(dialog, id, EM_EMPTYUNDOBUFFER);
    } else {
        SetDlgInt(dialog, id, max, TRUE);
    }
    return TRUE;
}

// The previous procedure is kept in GWLP_USERDATA, where EditProc finds it; a negative `min` picks
// the filter that admits a leading minus.
void SubclassNumericEdit(HWND dialog, int id, LONG min) {
    HWND edit = GetDlgItem(dialog, id);
    if (!edit) return;
    WNDPROC procedure = min < 0 ? SignedDigitsEditProc : DigitsEditProc;
    const LONG_PTR kept = SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    SetWindowLongPtrW(edit, GWLP_USERDATA, kept);
}

void EditLimitForMax(HWND dialog, int id, LONG max) { ItemMessage(dialog, id, EM_LIMITTEXT, Digits(max)); }

// Room for a minus plus the digits of -min, or for the digits of max, whichever is larger: min
// -100 and max 50 give max(4, 2) = 4.
void EditLimitForRange(HWND dialog, int id, LONG min, LONG max) {
    const int negative = min < 0 ? 1 + Digits(-min) : 0;
    ItemMessage(dialog, id, EM_LIMITTEXT, std::max(negative, Digits(max)));
}

// Counts from `first`; 0 means the first button is checked or none is.
WORD GetCheckedRadioIndex(HWND dialog, int first, int last) {
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return static_cast<WORD>(id - first);
    return 0;
}

BOOL CheckRadioByIndex(HWND dialog, int first, int last, int index) {
    CheckRadioButton(dialog, first, last, first + index);
    return TRUE;
}

// Works only for the copies scroll bar. It starts from the edit's number, or from the device
// mode's copies when the text is unreadable or outside 1..50. A line step moves by 1 and a page
// step by 2, clamped: 49 with SB_PAGEUP gives 50. The thumb position is HIWORD read as signed. It
// answers 1 when handled and 0 for other bars or codes.
LRESULT StepCopiesScroll(HWND dialog, WPARAM code, HWND scrollBar, BOOL isSigned) {
    if (!scrollBar || GetDlgCtrlID(scrollBar) != IDC_COPIES_SCROLL) return 0;
    BOOL ok = FALSE;
    LONG value = static_cast<LONG>(GetDlgItemInt(dialog, IDC_COPIES_EDIT, &ok, isSigned));
    if (!ok || value < COPIES_SCROLL_MIN || value > COPIES_SCROLL_MAX) {
        const DriverDevMode* dm = GetPageDevMode(dialog);
        value = dm ? dm->dm.dmCopies : COPIES_SCROLL_MIN;
    }
    auto within = [](LONG v) { return std::clamp<LONG>(v, COPIES_SCROLL_MIN, COPIES_SCROLL_MAX); };
    switch (LOWORD(code)) {
        case SB_LINEUP: value = within(value + 1); break;
        case SB_LINEDOWN: value = within(value - 1); break;
        case SB_PAGEUP: value = within(value + 2); break;
        case SB_PAGEDOWN: value = within(value - 2); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: value = within(static_cast<SHORT>(HIWORD(code))); break;
        case SB_TOP: value = COPIES_SCROLL_MAX; break;
        case SB_BOTTOM: value = COPIES_SCROLL_MIN; break;
        default: return 0;
    }
    // Thumb and edit both show the new value before the sheet is told of the change.
    SetScrollPos(scrollBar, SB_CTL, value, TRUE);
    SetDlgInt(dialog, IDC_COPIES_EDIT, value, isSigned);
    MarkPageChanged(dialog);
    return 1;
}

LRESULT CALLBACK DigitsEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    return EditProc(edit, message, wParam, lParam, false);
}

LRESULT CALLBACK SignedDigitsEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    return EditProc(edit, message, wParam, lParam, true);
}

}  // namespace ui
