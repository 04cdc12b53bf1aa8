// What every page and dialog of the document property sheet shares: finding the sheet's
// context through the dialog, the updating guard, telling the sheet about changes, restoring
// a page's defaults, and the small control operations of the pages.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

// Page slots (indexes of UiContext::pageWindow).
#define PAGE_SLOT_NONE (-1)
#define PAGE_SLOT_MAIN 0
#define PAGE_SLOT_IMAGE 1
#define PAGE_SLOT_MESSAGE 2
#define PAGE_SLOT_LAYOUT 3
#define PAGE_SLOT_TEMPLATE 5
#define PAGE_SLOT_TONE 6
#define PAGE_SLOT_SETTING_LOCK 7

// Controls shared by the pages.
#define IDC_RESTORE_DEFAULTS 200
#define IDC_COPIES_EDIT 103
#define IDC_COPIES_SCROLL 104
#define COPIES_SCROLL_MIN 1
#define COPIES_SCROLL_MAX 50

// Context access.
void InitPageContext(HWND dialog, LPARAM init, int slot, BOOL isPage);
UiContext* GetUiContext(HWND dialog);
DriverDevMode* GetPageDevMode(HWND dialog);
DevModePrivate* GetPagePrivate(HWND dialog);
const PrinterDescription* GetPageModel(HWND dialog);
DWORD IsUpdating(HWND dialog);
void SetUpdating(HWND dialog);
void ClearUpdating(HWND dialog);
void MarkPageChanged(HWND dialog);
void SetSheetResultOk(HWND dialog);

// Whether a page of each slot exists in this process (one flag per slot, not per sheet).
void SetPageAlive(int slot, BOOL alive);
BOOL IsPageAlive(int slot);

// Whether the page is the one its sheet shows. A page that is not shown when the sheet
// applies may hold values from before another page changed the working device mode.
BOOL IsCurrentPage(HWND page);

// Restore defaults (button 200): a fresh default device mode; `copyFields` takes the page's
// own fields from it into the working one, `refresh` shows them. FALSE without a context.
using CopyPageFields = void (*)(DriverDevMode* working, const DriverDevMode* defaults);
using RefreshPage = void (*)(HWND dialog);
BOOL RestorePageDefaults(HWND dialog, CopyPageFields copyFields, RefreshPage refresh);

// Control operations.
LRESULT ComboGetSelData(HWND dialog, int id, LRESULT fallback);
int ComboSelectByData(HWND dialog, int id, LONG value);
int ComboSelectIndex(HWND dialog, int id, int index);
LRESULT ListGetSelData(HWND dialog, int id, LRESULT fallback);
LONG GetDlgInt(HWND dialog, int id, LONG fallback, BOOL isSigned);
void SetDlgInt(HWND dialog, int id, LONG value, BOOL isSigned);
BOOL EditClampInt(HWND dialog, int id, LONG min, LONG max);
void SubclassNumericEdit(HWND dialog, int id, LONG min);
void EditLimitForMax(HWND dialog, int id, LONG max);
void EditLimitForRange(HWND dialog, int id, LONG min, LONG max);
WORD GetCheckedRadioIndex(HWND dialog, int first, int last);
BOOL CheckRadioByIndex(HWND dialog, int first, int last, int index);
LRESULT StepCopiesScroll(HWND dialog, WPARAM code, HWND scrollBar, BOOL isSigned);

LRESULT CALLBACK DigitsEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SignedDigitsEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

// A message to control `id` of the dialog.
inline LRESULT Item(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}
// Whether check box or radio button `id` is checked (false without a dialog or control).
bool IsChecked(HWND dialog, int id);
// A string of the resource library (empty when it has none).
void LoadResourceText(const UiContext* context, UINT id, WCHAR* text, int chars);

}  // namespace ui
