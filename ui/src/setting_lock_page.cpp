// The setting lock page: the take-from-printer bits of the working device mode.
#include "setting_lock_page.h"

#include "common/devmode_ops.h"
#include "open_page_refresh.h"
#include "page_mechanics.h"
#include "page_notify.h"

namespace ui {

namespace {

// One check box: its bit, the setting it resets and the pages that show that setting.
struct LockBox {
    // The check box's control id, which FindBox matches against WM_COMMAND ids.
    int id;
    // The stg_mask bit that this box alone sets and reads.
    WORD bit;
    // Copies just this box's setting from the defaults into the working device mode.
    void (*reset)(DriverDevMode* working, const DriverDevMode* defaults);
    int refresh[2];  // page slots, PAGE_SLOT_NONE when unused
};

// Refresh and read go through the boxes in this order, and each box owns one bit.
const LockBox kLockBoxes[] = {
    {IDC_LOCK_COPIES, STG_COPIES,
     [](DriverDevMode* w, const DriverDevMode* d) { w->dm.dmCopies = d->dm.dmCopies; },
     {PAGE_SLOT_MAIN, PAGE_SLOT_NONE}},
    {IDC_LOCK_ENLARGE, STG_ENLARGE,
     [](DriverDevMode* w, const DriverDevMode* d) { w->priv.main_enlarge = d->priv.main_enlarge; },
     {PAGE_SLOT_MAIN, PAGE_SLOT_LAYOUT}},
    {IDC_LOCK_GAMMA, STG_GAMMA,
     [](DriverDevMode* w, const DriverDevMode* d) { w->priv.adj_gamma = d->priv.adj_gamma; },
     {PAGE_SLOT_TONE, PAGE_SLOT_NONE}},
    {IDC_LOCK_TONE, STG_TONE,
     [](DriverDevMode* w, const DriverDevMode* d) { w->priv.adj_tone = d->priv.adj_tone; },
     {PAGE_SLOT_TONE, PAGE_SLOT_NONE}},
    {IDC_LOCK_SHARPNESS, STG_SHARPNESS,
     [](DriverDevMode* w, const DriverDevMode* d) { w->priv.adj_sharpness = d->priv.adj_sharpness; },
     {PAGE_SLOT_TONE, PAGE_SLOT_NONE}},
};

// Answers null for ids that belong to no box.
const LockBox* FindBox(int id) {
    for (const LockBox& box : kLockBoxes)
        if (box.id == id) return &box;
    return nullptr;
}

// Restore defaults resets only stg_mask and leaves the settings themselves untouched.
void TakeLockDefaults(DriverDevMode* working, const DriverDevMode* defaults) {
    working->priv.stg_mask = defaults->priv.stg_mask;
}

// A box switched on or off: the box's setting goes back to the driver's default (either
// way), and the open pages that show it follow.
void LockBoxClicked(HWND dialog, const LockBox& box) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    DriverDevMode defaults{};
    // The defaults are built afresh on each click from the device name, the model and the printer.
    BuildDefaultDevMode(&defaults, context->devMode.dm.dmDeviceName, context->model, context->printer);
    // The page is read first so that the clicked box's new state is in stg_mask before the setting
    // is reset.
    ReadSettingLockPage(dialog);
    MarkPageChanged(dialog);
    box.reset(&context->devMode, &defaults);
    // PAGE_SLOT_NONE marks an unused entry; only enlarge refreshes two pages.
    for (int slot : box.refresh)
        if (slot != PAGE_SLOT_NONE) RefreshOpenPage(context, slot);
}

void OnSettingLockCommand(HWND dialog, int id, UINT code) {
    // Only button clicks are handled.
    if (code != BN_CLICKED) return;
    if (id == IDC_RESTORE_DEFAULTS) {
        RestorePageDefaults(dialog, TakeLockDefaults, RefreshSettingLockPage);
        return;
    }
    if (const LockBox* box = FindBox(id)) LockBoxClicked(dialog, *box);
}

}  // namespace

void RefreshSettingLockPage(HWND dialog) {
    const DevModePrivate* priv = GetPagePrivate(dialog);
    if (!priv) return;
    // Each box is checked exactly when its bit is set.
    for (const LockBox& box : kLockBoxes)
        CheckDlgButton(dialog, box.id, (priv->stg_mask & box.bit) ? BST_CHECKED : BST_UNCHECKED);
}

void ReadSettingLockPage(HWND dialog) {
    DevModePrivate* priv = GetPagePrivate(dialog);
    // Skipped while updating, so checks set by RefreshSettingLockPage are not read back.
    if (!priv || IsUpdating(dialog)) return;
    // The mask is built from zero, so any bit that no box owns ends up cleared.
    WORD mask = 0;
    for (const LockBox& box : kLockBoxes)
        if (IsDlgButtonChecked(dialog, box.id) == BST_CHECKED) mask |= box.bit;
    priv->stg_mask = mask;
}

INT_PTR CALLBACK SettingLockPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitPageContext(dialog, lParam, PAGE_SLOT_SETTING_LOCK, TRUE);
            // Without an attached context the page is not refreshed and is not marked alive.
            if (!GetUiContext(dialog)) return FALSE;
            RefreshSettingLockPage(dialog);
            ClearUpdating(dialog);
            // Marked alive only after the boxes are shown, so other pages refresh it from then on.
            // WM_DESTROY clears the mark.
            SetPageAlive(PAGE_SLOT_SETTING_LOCK, TRUE);
            return FALSE;
        case WM_DESTROY:
            SetPageAlive(PAGE_SLOT_SETTING_LOCK, FALSE);
            return FALSE;
        case WM_NOTIFY:
            // Notifications go to the shared handler, with this page's refresh and read.
            return AnswerPageNotify(dialog, lParam, RefreshSettingLockPage, ReadSettingLockPage);
        case WM_COMMAND:
            OnSettingLockCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
    }
    return FALSE;
}

}  // namespace ui
