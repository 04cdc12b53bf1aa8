// The colour detail dialog. It edits the working device mode directly; Cancel puts back the
// device mode as it was when the dialog opened or at its last Apply. Its values reach the
// caller, like every other page value, only when the sheet is confirmed.
#include "colour_detail_dialog.h"

#include "adjust_preview.h"
#include "common/devmode_ops.h"
#include "control_triples.h"
#include "image_help_dialogs.h"
#include "page_mechanics.h"
#include "win/commctrl.h"

namespace ui {

namespace {

// Colour whose values the controls show now. Storing always goes to this colour.
int g_currentColour = 0;
// Set by Apply, so that Cancel afterwards still returns 1: the applied values stand.
BOOL g_detailApplied = FALSE;
// Working device mode as it was at open or at the last Apply. Cancel copies it back whole.
DriverDevMode g_detailBackup{};

void InvalidatePictures(HWND dialog) {
    for (int id : {IDC_DETAIL_PREVIEW, IDC_DETAIL_WHEEL, IDC_DETAIL_STRIP}) InvalidatePreview(dialog, id);
}

// Writes every colour triple's control value for `colour` into the working device mode.
void StoreAll(HWND dialog, UiContext* context, int colour) {
    for (int i = 0; i < COLOUR_TRIPLE_COUNT; ++i)
        StoreControlTriple(dialog, context->model, &context->devMode.priv, kColourTriples[i], colour);
}

void ShowAll(HWND dialog, const UiContext* context, int colour) {
    for (int i = 0; i < COLOUR_TRIPLE_COUNT; ++i) ShowControlTriple(dialog, context->devMode.priv, kColourTriples[i], colour);
}

void OnInit(HWND dialog, LPARAM lParam) {
    InitPageContext(dialog, lParam, PAGE_SLOT_NONE, FALSE);
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    // This flag makes the image page's strip keep its old mark while the dialog changes the
    // working colour.
    context->pageFlags |= UIPF_IMAGE_PAGE;
    context->devMode.priv.printadjust_color = 0;
    g_currentColour = 0;
    ResetDetailColourMark();
    g_detailApplied = FALSE;
    for (int i = 0; i < COLOUR_TRIPLE_COUNT; ++i) SetupControlTriple(dialog, context->model, kColourTriples[i]);
    ShowColourDetailValues(dialog);
    // The backup is taken after printadjust_color was set to 0, so Cancel leaves colour 0
    // selected, not the colour from before the dialog opened.
    g_detailBackup = context->devMode;
    EnableWindow(GetDlgItem(dialog, IDC_DETAIL_APPLY), FALSE);
    // Edit notifications are handled from here on, and the values shown by setup do not enable
    // Apply.
    ClearUpdating(dialog);
}

void OnColourChosen(HWND dialog, UiContext* context) {
    const int n = GetCheckedRadioIndex(dialog, IDC_DETAIL_FIRST_COLOUR, IDC_DETAIL_LAST_COLOUR);
    context->devMode.priv.printadjust_color = static_cast<WORD>(n);
    if (n != g_currentColour) {
        // The controls still hold the old colour's values. They are stored under that colour
        // before the new colour's values overwrite them, or the edits would be lost.
        StoreAll(dialog, context, g_currentColour);
        ShowAll(dialog, context, n);
        g_currentColour = n;
    }
    // The strip is erased and marked again only when the colour differs from the last one it
    // marked.
    InvalidatePreview(dialog, IDC_DETAIL_STRIP);
}

void OnColourDetailCommand(HWND dialog, int id, UINT code) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    switch (id) {
        case IDOK:
            StoreColourDetailValues(dialog);
            // 1 tells the caller the values changed; they reach the caller only when the sheet is
            // confirmed.
            EndDialog(dialog, 1);
            return;
        case IDCANCEL:
            context->devMode = g_detailBackup;
            // 1 when an earlier Apply left changes standing, else 2.
            EndDialog(dialog, g_detailApplied ? 1 : 2);
            return;
        case IDC_RESTORE_DEFAULTS:
            if (code != BN_CLICKED) return;
            SetFocus(GetDlgItem(dialog, IDC_RESTORE_DEFAULTS));
            RestoreColourDetailDefaults(dialog);
            InvalidatePictures(dialog);
            EnableWindow(GetDlgItem(dialog, IDC_DETAIL_APPLY), TRUE);
            return;
        case IDC_DETAIL_APPLY: {
            StoreColourDetailValues(dialog);
            // The applied state becomes the new point that Cancel returns to.
            g_detailBackup = context->devMode;
            g_detailApplied = TRUE;
            EnableWindow(GetDlgItem(dialog, IDC_DETAIL_APPLY), FALSE);
            const int checked = GetCheckedRadioIndex(dialog, IDC_DETAIL_FIRST_COLOUR, IDC_DETAIL_LAST_COLOUR);
            // Focus moves to the checked colour radio because the Apply button, which had it, has
            // just been disabled.
            SetFocus(GetDlgItem(dialog, IDC_DETAIL_FIRST_COLOUR + checked));
            return;
        }
    }
    // Info buttons map in order onto consecutive dialog templates: the third button opens
    // INFO_DIALOG_FIRST_TEMPLATE + 2.
    if (id >= IDC_DETAIL_FIRST_INFO && id <= IDC_DETAIL_LAST_INFO) {
        if (code == BN_CLICKED)
            DialogBoxParamW(context->resourceLibrary,
                            MAKEINTRESOURCEW(INFO_DIALOG_FIRST_TEMPLATE + id - IDC_DETAIL_FIRST_INFO), dialog,
                            InfoDialogProc, reinterpret_cast<LPARAM>(context));
        return;
    }
    if (id >= IDC_DETAIL_FIRST_COLOUR && id <= IDC_DETAIL_LAST_COLOUR) {
        if (code == BN_CLICKED) OnColourChosen(dialog, context);
        return;
    }
    const ControlTriple* entry = FindTriple(kColourTriples, id);
    // Only the edit part of a triple is handled here. Notifications raised while the dialog is
    // updating its own controls are ignored.
    if (!entry || entry->edit != id || IsUpdating(dialog)) return;
    if (code == EN_KILLFOCUS) {
        // The updating mark makes the EN_CHANGE raised by the clamp's own text change return early
        // at the check above.
        SetUpdating(dialog);
        if (ClampControlTripleEdit(dialog, context->model, id, kColourTriples, TRUE)) {
            StoreControlTriple(dialog, context->model, &context->devMode.priv, *entry, g_currentColour);
            InvalidatePictures(dialog);
        }
        ClearUpdating(dialog);
    } else if (code == EN_CHANGE && ClampControlTripleEdit(dialog, context->model, id, kColourTriples, FALSE)) {
        EnableWindow(GetDlgItem(dialog, IDC_DETAIL_APPLY), TRUE);
    }
}

void OnScroll(HWND dialog, HWND bar, BOOL isUpDown) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    // No triple is returned for a bar outside the colour triples, and such scrolls are ignored.
    const ControlTriple* entry = ScrollControlTriple(dialog, context->model, bar, kColourTriples, isUpDown);
    if (!entry) return;
    InvalidatePictures(dialog);
    // The scrolled value is stored under the colour now shown.
    StoreControlTriple(dialog, context->model, &context->devMode.priv, *entry, g_currentColour);
}

}  // namespace

void StoreColourDetailValues(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    // Skipped while the controls are being updated, because their values may be part-way through a
    // change.
    if (context && !IsUpdating(dialog)) StoreAll(dialog, context, g_currentColour);
}

void ShowColourDetailValues(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    // The radios are consecutive ids, so the current colour's radio is the first id plus its
    // index.
    CheckRadioButton(dialog, IDC_DETAIL_FIRST_COLOUR, IDC_DETAIL_LAST_COLOUR, IDC_DETAIL_FIRST_COLOUR + g_currentColour);
    ShowAll(dialog, context, g_currentColour);
}

void RestoreColourDetailDefaults(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    DriverDevMode defaults{};
    // A whole default device mode is built, but only the four per-colour arrays are taken from it,
    // for every colour at once, not just the one shown.
    BuildDefaultDevMode(&defaults, context->devMode.dm.dmDeviceName, context->model, context->printer);
    DevModePrivate& p = context->devMode.priv;
    for (int i = 0; i < COLOUR_COUNT; ++i) {
        p.hue[i] = defaults.priv.hue[i];
        p.sat[i] = defaults.priv.sat[i];
        p.val[i] = defaults.priv.val[i];
        p.intensity[i] = defaults.priv.intensity[i];
    }
    ShowColourDetailValues(dialog);
}

INT_PTR CALLBACK ColourDetailDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInit(dialog, lParam);
            return TRUE;
        case WM_DESTROY:
            RestoreTripleProcs(dialog, kColourTriples);
            // Clearing the flag lets the image page's strip follow the working colour again.
            if (UiContext* context = GetUiContext(dialog)) context->pageFlags &= ~UIPF_IMAGE_PAGE;
            return FALSE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Only full draws of the dialog's three pictures are painted. The message is reported
            // as handled either way.
            if (item && (item->itemAction & ODA_DRAWENTIRE) &&
                (item->CtlID == IDC_DETAIL_PREVIEW || item->CtlID == IDC_DETAIL_WHEEL || item->CtlID == IDC_DETAIL_STRIP))
                DrawAdjustPreview(dialog, item);
            return TRUE;
        }
        case WM_COMMAND:
            OnColourDetailCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_HSCROLL:
            OnScroll(dialog, reinterpret_cast<HWND>(lParam), FALSE);
            return TRUE;
        case WM_VSCROLL:
            OnScroll(dialog, reinterpret_cast<HWND>(lParam), TRUE);
            return TRUE;
    }
    return FALSE;
}

}  // namespace ui
