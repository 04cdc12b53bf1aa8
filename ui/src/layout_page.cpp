// The layout page: lists filled from the description, the working device mode shown in the
// controls and read back from them, the enable rules, restore defaults and the preview.
#include "layout_page.h"

#include "layout_preview.h"
#include "main_page.h"
#include "page_controls.h"
#include "page_mechanics.h"
#include "split_state.h"

namespace ui {

namespace {

// Fields of the choice options.
#define SPLIT_LABEL_OFFSET 22
#define SPLIT_COUNT_OFFSET 24
#define SPLIT_GAP_OFFSET 26
#define ORDER_ROWS 1

// The settings the page reads back, each from one control.
enum Field { F_ENLARGE, F_MARGINS, F_INTERPOLATION, F_SPLIT, F_ORDER, F_PRINT_NOW, F_COUNT };
constexpr int kFieldControl[F_COUNT] = {IDC_LAYOUT_ENLARGE, IDC_LAYOUT_MARGINS, IDC_LAYOUT_INTERPOLATION,
                                        IDC_LAYOUT_SPLIT,   IDC_LAYOUT_ORDER,   IDC_LAYOUT_PRINT_NOW};

// What the page last showed: each control's state and the device mode's value behind it.
// Another page of the sheet may change the same field later (the main page carries some of
// these controls too); a control the user left as it was shown then does not write its
// older value over that change.
struct ShownState {
    HWND page = nullptr;
    LRESULT control[F_COUNT] = {};
    DWORD value[F_COUNT] = {};
};
ShownState g_shown;
BOOL g_defaultsWithSplit = FALSE;
// Restored defaults count as the user's change: what the page showed before stays the
// comparison, so that they are read back over another page's older controls.
BOOL g_restoringDefaults = FALSE;

bool HasSplitList(HWND dialog) { return GetDlgItem(dialog, IDC_LAYOUT_SPLIT) != nullptr; }

LRESULT ControlState(HWND dialog, Field f) {
    const int id = kFieldControl[f];
    HWND item = GetDlgItem(dialog, id);
    if (!item) return -1;
    if (f == F_INTERPOLATION || f == F_SPLIT || f == F_ORDER) return SendMessageW(item, CB_GETCURSEL, 0, 0);
    return IsDlgButtonChecked(dialog, id);
}

DWORD FieldValue(const DevModePrivate& p, Field f) {
    switch (f) {
        case F_ENLARGE: return p.main_enlarge;
        case F_MARGINS: return p.use_margins;
        case F_INTERPOLATION: return p.main_interpolation;
        case F_SPLIT: return static_cast<DWORD>(p.main_splitscreen) | (static_cast<DWORD>(p.split_gap) << 16);
        case F_ORDER: return p.main_screenorder;
        case F_PRINT_NOW: return p.flags & DMPF_PRINT_NOW;
        default: return 0;
    }
}

void RememberShown(HWND dialog, const DevModePrivate& p) {
    g_shown.page = dialog;
    for (int f = 0; f < F_COUNT; ++f) {
        g_shown.control[f] = ControlState(dialog, static_cast<Field>(f));
        g_shown.value[f] = FieldValue(p, static_cast<Field>(f));
    }
}

// False when the control still shows what the page showed while the field has changed since.
bool Takes(HWND dialog, const DevModePrivate& p, Field f) {
    if (g_shown.page != dialog) return true;
    return !(ControlState(dialog, f) == g_shown.control[f] && FieldValue(p, f) != g_shown.value[f]);
}

// After a field was read: what its control holds is stored, so that only a change made
// on this page after this read counts as the user's, and another page's later change of
// the field stands against the control as it is.
void RememberRead(HWND dialog, const DevModePrivate& p, Field f) {
    if (g_shown.page != dialog) return;
    g_shown.control[f] = ControlState(dialog, f);
    g_shown.value[f] = FieldValue(p, f);
}

void SplitFromSelection(HWND dialog, DevModePrivate& p) {
    auto* option = reinterpret_cast<const OptionNode*>(ComboGetSelData(dialog, IDC_LAYOUT_SPLIT, 0));
    if (!option) return;
    p.main_splitscreen = OptionU16(option, SPLIT_COUNT_OFFSET);
    p.split_gap = OptionU16(option, SPLIT_GAP_OFFSET);
}

int SplitIndex(const PrinterDescription* model, const DevModePrivate& p) {
    int index = 0;
    for (const OptionNode* o = GetFirstOption(model, FEATURE_SPLIT_SCREEN); o; o = NextOption(o), ++index)
        if (OptionU16(o, SPLIT_COUNT_OFFSET) == p.main_splitscreen && OptionU16(o, SPLIT_GAP_OFFSET) == p.split_gap)
            return index;
    return 0;
}

void TakeLayoutDefaults(DriverDevMode* working, const DriverDevMode* defaults) {
    DevModePrivate& w = working->priv;
    const DevModePrivate& d = defaults->priv;
    w.main_enlarge = d.main_enlarge;
    w.main_interpolation = d.main_interpolation;
    w.use_margins = d.use_margins;
    if (g_defaultsWithSplit) {
        w.main_splitscreen = d.main_splitscreen;
        w.split_gap = d.split_gap;
        w.main_screenorder = d.main_screenorder;
        w.flags = (w.flags & ~DMPF_PRINT_NOW) | (d.flags & DMPF_PRINT_NOW);
    }
}

void FillLists(HWND dialog, UiContext* context) {
    if (HasSplitList(dialog)) {
        FillFeatureCombo(dialog, context, IDC_LAYOUT_SPLIT, FEATURE_SPLIT_SCREEN, SPLIT_LABEL_OFFSET, true);
        FillFeatureCombo(dialog, context, IDC_LAYOUT_ORDER, FEATURE_SCREEN_ORDER, OPT_CHOICE_LABEL, false);
        context->pageFlags |= UIPF_SPLIT_LIST;
    }
    FillFeatureCombo(dialog, context, IDC_LAYOUT_INTERPOLATION, FEATURE_INTERPOLATION, OPT_CHOICE_LABEL, false);
}

void OnLayoutCommand(HWND dialog, int id, UINT code) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    DevModePrivate& p = context->devMode.priv;
    switch (id) {
        case IDC_RESTORE_DEFAULTS:
            if (code != BN_CLICKED) return;
            g_defaultsWithSplit = HasSplitList(dialog);
            g_restoringDefaults = TRUE;
            RestorePageDefaults(dialog, TakeLayoutDefaults, RefreshLayoutPage);
            g_restoringDefaults = FALSE;
            return;
        case IDC_LAYOUT_ENLARGE:
        case IDC_LAYOUT_MARGINS:
            if (code != BN_CLICKED) return;
            MarkPageChanged(dialog);
            EnableLayoutPage(dialog);
            return;
        case IDC_LAYOUT_INTERPOLATION:
            if (code == CBN_SELCHANGE) MarkPageChanged(dialog);
            return;
        case IDC_LAYOUT_SPLIT:
            if (code != CBN_SELCHANGE) return;
            SplitFromSelection(dialog, p);
            RedrawPageControl(dialog, IDC_LAYOUT_PREVIEW);
            EnableLayoutPage(dialog);
            MarkPageChanged(dialog);
            return;
        case IDC_LAYOUT_ORDER:
            if (code != CBN_SELCHANGE) return;
            p.main_screenorder = static_cast<WORD>(ComboGetSelData(dialog, IDC_LAYOUT_ORDER, ORDER_ROWS));
            RedrawPageControl(dialog, IDC_LAYOUT_PREVIEW);
            MarkPageChanged(dialog);
            return;
    }
}

}  // namespace

void RefreshLayoutPage(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    RefreshSplitState(context);
    const DevModePrivate& p = context->devMode.priv;
    if (HasSplitList(dialog)) {
        ComboSelectIndex(dialog, IDC_LAYOUT_SPLIT, SplitIndex(context->model, p));
        ComboSelectByData(dialog, IDC_LAYOUT_ORDER, p.main_screenorder);
        CheckPageControl(dialog, IDC_LAYOUT_PRINT_NOW, (p.flags & DMPF_PRINT_NOW) != 0);
    }
    CheckPageControl(dialog, IDC_LAYOUT_ENLARGE, p.main_enlarge != 0);
    ComboSelectByData(dialog, IDC_LAYOUT_INTERPOLATION, p.main_interpolation);
    CheckPageControl(dialog, IDC_LAYOUT_MARGINS, p.use_margins != 0);
    EnableLayoutPage(dialog);
    RedrawPageControl(dialog, IDC_LAYOUT_PREVIEW);
    if (!g_restoringDefaults) RememberShown(dialog, p);
}

void EnableLayoutPage(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    const DevModePrivate& p = context->devMode.priv;
    const bool pending = SplitPagesPending() != FALSE;
    const SHORT split = static_cast<SHORT>(p.main_splitscreen);
    const bool splitFree = !pending && p.print_adjust == 0 && p.adjust_chart == 0;
    EnablePageControl(dialog, IDC_LAYOUT_SPLIT_LABEL, splitFree);
    EnablePageControl(dialog, IDC_LAYOUT_SPLIT, splitFree);
    const bool printerEnlarge = (p.stg_mask & STG_ENLARGE) != 0;
    ShowPageControl(dialog, IDC_LAYOUT_ENLARGE, !printerEnlarge);
    EnablePageControl(dialog, IDC_LAYOUT_ENLARGE, !printerEnlarge);
    const bool resampled = (IsPageControlChecked(dialog, IDC_LAYOUT_ENLARGE) || split > 1) && !pending;
    EnablePageControl(dialog, IDC_LAYOUT_INTERPOLATION_LABEL, resampled);
    EnablePageControl(dialog, IDC_LAYOUT_INTERPOLATION, resampled);
    const bool orderFree = split == 4 && !pending;
    EnablePageControl(dialog, IDC_LAYOUT_ORDER_LABEL, orderFree);
    EnablePageControl(dialog, IDC_LAYOUT_ORDER, orderFree);
    EnablePageControl(dialog, IDC_LAYOUT_PRINT_NOW, split >= 2);
    EnablePageControl(dialog, IDC_LAYOUT_MARGINS, !pending);
}

void ReadLayoutPage(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context || IsUpdating(dialog)) return;
    DevModePrivate& p = context->devMode.priv;
    // A field is read when its control changed since the page showed it, or when the field
    // did not change elsewhere since; a field read is remembered as read. A field left
    // unread keeps its comparison, so that a later read (Apply, then OK) leaves it too.
    const auto read = [&](Field f, const auto& take) {
        if (!Takes(dialog, p, f)) return;
        take();
        RememberRead(dialog, p, f);
    };
    // Only the split-screen controls this page carries are read: another page of the sheet
    // may hold the split-screen choices instead.
    if (HasSplitList(dialog)) {
        read(F_SPLIT, [&] { SplitFromSelection(dialog, p); });
        read(F_ORDER, [&] {
            p.main_screenorder = static_cast<WORD>(ComboGetSelData(dialog, IDC_LAYOUT_ORDER, ORDER_ROWS));
        });
        if (GetDlgItem(dialog, IDC_LAYOUT_PRINT_NOW))
            read(F_PRINT_NOW, [&] {
                if (IsPageControlChecked(dialog, IDC_LAYOUT_PRINT_NOW))
                    p.flags |= DMPF_PRINT_NOW;
                else
                    p.flags &= ~DMPF_PRINT_NOW;
            });
    }
    if (GetDlgItem(dialog, IDC_LAYOUT_ENLARGE))
        read(F_ENLARGE, [&] { p.main_enlarge = IsPageControlChecked(dialog, IDC_LAYOUT_ENLARGE) ? 1 : 0; });
    read(F_INTERPOLATION, [&] {
        p.main_interpolation =
            static_cast<WORD>(ComboGetSelData(dialog, IDC_LAYOUT_INTERPOLATION, p.main_interpolation));
    });
    if (GetDlgItem(dialog, IDC_LAYOUT_MARGINS))
        read(F_MARGINS, [&] { p.use_margins = IsPageControlChecked(dialog, IDC_LAYOUT_MARGINS) ? 1 : 0; });
}

INT_PTR CALLBACK LayoutPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitPageContext(dialog, lParam, PAGE_SLOT_LAYOUT, TRUE);
            UiContext* context = GetUiContext(dialog);
            if (!context) return FALSE;
            FillLists(dialog, context);
            RefreshLayoutPage(dialog);
            ClearUpdating(dialog);
            SetPageAlive(PAGE_SLOT_LAYOUT, TRUE);
            return FALSE;
        }
        case WM_DESTROY:
            SetPageAlive(PAGE_SLOT_LAYOUT, FALSE);
            if (g_shown.page == dialog) g_shown = ShownState{};
            return FALSE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (wParam != IDC_LAYOUT_PREVIEW || !item || item->itemAction != ODA_DRAWENTIRE) return FALSE;
            DrawLayoutPreview(dialog, item);
            return TRUE;
        }
        case WM_VSCROLL:
            return StepCopiesScroll(dialog, wParam, reinterpret_cast<HWND>(lParam), TRUE);
        case WM_NOTIFY:
            switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    RefreshLayoutPage(dialog);
                    break;
                case PSN_KILLACTIVE:
                    ReadLayoutPage(dialog);
                    break;
                case PSN_APPLY:
                    ReadLayoutPage(dialog);
                    SetSheetResultOk(dialog);
                    MarkPageChanged(dialog);
                    break;
            }
            return FALSE;
        case WM_COMMAND:
            OnLayoutCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
    }
    return FALSE;
}

}  // namespace ui
