// The grey-balance child: its controls prepared from the model's ranges, the values shown
// and read back, which kind's controls show, and its commands.
#include "grey_balance.h"

#include <algorithm>

#include "adjust_preview.h"
#include "image_page.h"
#include "page_mechanics.h"
#include "print_adjust.h"
#include "test_chart.h"
#include "win/commctrl.h"

namespace ui {

namespace {

// Grey-balance kinds as DeviceOption reports them for DEVICE_GREY_BALANCE_KIND. A job's
// graybalance_type uses the same values: 0 none, 1 chart, 2 a/b. Kind 3 is never stored, because
// ReadGreyBalanceValues turns it into 1 or 2 from the combo.
#define KIND_NONE 0
#define KIND_CHART 1
#define KIND_AB 2
#define KIND_BOTH 3
// Combo labels are loaded into a buffer one character longer than this, for the terminator.
#define KIND_LABEL_CHARS 32
// The step edit takes at most two characters, which is enough for the fallback range of 1 to 10.
#define GREY_STEP_EDIT_LIMIT 2

// Ties one edit and its up-down to three things: the model feature whose first option gives its
// range, the range to use when the model has no such option, and the member of the private device
// mode that holds the value. Through the member pointer, ShowField and ReadField serve all five
// fields.
struct GreyField {
    int edit;
    int spin;
    FeatureId record;
    LONG fallbackMin;
    LONG fallbackMax;
    SHORT DevModePrivate::*field;
};
// Fallback ranges: x and y run from -50 to 50, step from 1 to 10, and a and b from 0 to 88.
const GreyField kX{IDC_GREY_X, IDC_GREY_X_SPIN, FEATURE_GRAYBALANCE_X, -50, 50, &DevModePrivate::graybalance_x};
const GreyField kY{IDC_GREY_Y, IDC_GREY_Y_SPIN, FEATURE_GRAYBALANCE_Y, -50, 50, &DevModePrivate::graybalance_y};
const GreyField kStep{IDC_GREY_STEP, IDC_GREY_STEP_SPIN, FEATURE_GRAYBALANCE_STEP, 1, 10,
                      &DevModePrivate::graybalance_step};
const GreyField kA{IDC_GREY_A, IDC_GREY_A_SPIN, FEATURE_GRAYBALANCE_A, 0, 88, &DevModePrivate::graybalance_a};
const GreyField kB{IDC_GREY_B, IDC_GREY_B_SPIN, FEATURE_GRAYBALANCE_B, 0, 88, &DevModePrivate::graybalance_b};
// PrepareGreyBalanceChild walks all five fields. The show and read functions take the chart set
// (x, y, step) or the a/b set on their own.
const GreyField* const kFields[] = {&kX, &kY, &kStep, &kA, &kB};

struct Limits {
    LONG min;
    LONG max;
};

// The model's range comes from the first option of the field's feature, as 16-bit values at
// OPT_RANGE_MIN and OPT_RANGE_MAX. For example, a model with no FEATURE_GRAYBALANCE_A option gets
// 0 to 88 for a.
Limits RangeOf(const UiContext* context, const GreyField& f) {
    if (const OptionNode* o = GetFirstOption(context->model, f.record))
        return {OptionI16(o, OPT_RANGE_MIN), OptionI16(o, OPT_RANGE_MAX)};
    return {f.fallbackMin, f.fallbackMax};
}

// Values of a range that reaches below 0 are signed in the edit; the others are not.
BOOL SignedIn(Limits range) { return range.min < 0 ? TRUE : FALSE; }

// X and y are always shown signed, even when the model's range starts at 0. The other fields are
// shown signed only when their range reaches below 0. Otherwise they are cast to WORD, so a stored
// -1 would show as 65535. The up-down's position is set from the same value.
void ShowField(HWND child, const UiContext* context, const GreyField& f) {
    const SHORT value = context->devMode.priv.*f.field;
    const BOOL isSigned = SignedIn(RangeOf(context, f)) || f.edit == IDC_GREY_X || f.edit == IDC_GREY_Y;
    SetDlgInt(child, f.edit, isSigned ? value : static_cast<WORD>(value), isSigned);
    SendDlgItemMessageW(child, f.spin, UDM_SETPOS, 0, MAKELPARAM(value, 0));
}

// The edit is read as 0 when it holds no number, then held to the range. For example, 70 in x with
// -50..50 stores 50. Using std::max(min, max) as the upper bound keeps std::clamp valid when a
// model gives an inverted range. With 10..5, every value stores 10.
void ReadField(HWND child, UiContext* context, const GreyField& f) {
    const Limits range = RangeOf(context, f);
    const BOOL isSigned = SignedIn(range) || f.edit == IDC_GREY_X || f.edit == IDC_GREY_Y;
    const LONG value = GetDlgInt(child, f.edit, 0, isSigned);
    context->devMode.priv.*f.field = static_cast<SHORT>(std::clamp(value, range.min, std::max(range.min, range.max)));
}

// Item data 1 marks the chart entry and 0 the a/b entry, as PrepareGreyBalanceChild adds them.
bool ChartChosen(HWND child) { return ComboGetSelData(child, IDC_GREY_KIND, 0) != 0; }

// Null when there is no context or the grey child was not made.
HWND GreyChild(const UiContext* context) { return ImageChildOf(context, IMAGE_CHILD_GREY_BALANCE); }

// A null or missing child's context gives KIND_NONE, because GreyBalanceKind returns KIND_NONE for
// a null context.
void Changed(HWND child, bool redrawChart) {
    HWND page = GetParent(child);
    MarkPageChanged(page);
    RefreshPreviews(page);
    if (redrawChart) RedrawChartPosition(child);
}

}  // namespace

// Without a context, the kind reads as none.
WORD GreyBalanceKind(const UiContext* context) {
    return context ? DeviceOption(context->model, DEVICE_GREY_BALANCE_KIND) : KIND_NONE;
}

// Kind 2 always uses a/b. Kind 3 uses a/b only when the child exists and its combo is on the a/b
// entry. Kind 3 without a child counts as chart.
bool GreyBalanceUsesAB(const UiContext* context) {
    const WORD k = GreyBalanceKind(context);
    HWND child = GreyChild(context);
    return k == KIND_AB || (k == KIND_BOTH && child && !ChartChosen(child));
}

// Prepares the child's controls. Each up-down gets the field's range, and each edit is subclassed
// for numbers and limited in length. The kind combo is refilled with the a/b and chart entries,
// and is shown and enabled, with its label, only for kind 3.
void PrepareGreyBalanceChild(UiContext* context) {
    HWND child = GreyChild(context);
    if (!child) return;
    for (const GreyField* f : kFields) {
        const Limits range = RangeOf(context, *f);
        // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so the
        // up arrow raises the value. Both ends are cut to SHORT.
        SendDlgItemMessageW(child, f->spin, UDM_SETRANGE, 0,
                            MAKELPARAM(static_cast<SHORT>(range.max), static_cast<SHORT>(range.min)));
        SubclassNumericEdit(child, f->edit, range.min);
        // The step edit gets the fixed two-character limit. The others get a length derived from
        // their range.
        if (f == &kStep)
            SendDlgItemMessageW(child, f->edit, EM_LIMITTEXT, GREY_STEP_EDIT_LIMIT, 0);
        else
            EditLimitForRange(child, f->edit, range.min, range.max);
    }
    // The combo is emptied first, so preparing again does not repeat the entries.
    SendDlgItemMessageW(child, IDC_GREY_KIND, CB_RESETCONTENT, 0, 0);
    WCHAR text[KIND_LABEL_CHARS + 1];
    // Data 0 is the a/b entry and data 1 the chart entry. ChartChosen tests for non-zero.
    for (int data : {0, 1}) {
        LoadResourceText(context, data == 0 ? IDS_GREY_KIND_AB : IDS_GREY_KIND_CHART, text, KIND_LABEL_CHARS + 1);
        const LRESULT item = SendDlgItemMessageW(child, IDC_GREY_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // CB_ADDSTRING returns a negative value on failure. Such an entry gets no item data.
        if (item >= 0) SendDlgItemMessageW(child, IDC_GREY_KIND, CB_SETITEMDATA, static_cast<WPARAM>(item), data);
    }
    const bool both = GreyBalanceKind(context) == KIND_BOTH;
    ShowControl(child, IDC_GREY_KIND, both, both);
    ShowControl(child, IDC_GREY_KIND_LABEL, both, both);
}

// Kinds 1 and 3 show the chart check box with x, y and step. Kinds 2 and 3 show a and b. For kind
// 3, a graybalance_type of 2 selects the a/b entry, and any other type, 0 included, selects the
// chart entry.
void ShowGreyBalanceValues(UiContext* context) {
    HWND child = GreyChild(context);
    if (!child) return;
    const WORD k = GreyBalanceKind(context);
    const DevModePrivate& p = context->devMode.priv;
    if (k == KIND_CHART || k == KIND_BOTH) {
        CheckDlgButton(child, IDC_GREY_CHART, p.adjust_chart ? BST_CHECKED : BST_UNCHECKED);
        for (const GreyField* f : {&kX, &kY, &kStep}) ShowField(child, context, *f);
    }
    if (k == KIND_AB || k == KIND_BOTH) {
        for (const GreyField* f : {&kA, &kB}) ShowField(child, context, *f);
        if (k == KIND_BOTH) ComboSelectByData(child, IDC_GREY_KIND, p.graybalance_type != 2 ? 1 : 0);
    }
}

// Runs only for kind 1. For kind 3 the x and y edits are read as they stand. For example, an x
// edit holding just "-" becomes "0" before it is read.
void NormaliseGreyBalanceEdits(UiContext* context) {
    HWND child = GreyChild(context);
    if (!child || GreyBalanceKind(context) != KIND_CHART) return;
    for (int id : {IDC_GREY_X, IDC_GREY_Y}) {
        WCHAR text[16] = {};
        GetDlgItemTextW(child, id, text, 16);
        if (text[0] == 0 || (text[0] == u'-' && text[1] == 0)) SetDlgItemTextW(child, id, u"0");
    }
}

// Sets graybalance_type from the kind. Kind 3 takes 1 or 2 from the combo; for example, the chart
// entry gives 1. Other kinds take the kind itself, so kind 0 stays 0 and reads nothing. Only the
// set in use is read. With apply, the other set is reset to the model's defaults and shown again,
// so an applied job carries values for one kind only.
void ReadGreyBalanceValues(UiContext* context, const DriverDevMode& defaults, BOOL apply) {
    HWND child = GreyChild(context);
    const WORD k = GreyBalanceKind(context);
    DevModePrivate& p = context->devMode.priv;
    // A model without grey balance adjusts none: the job says so whatever the caller sent.
    if (k == KIND_NONE) p.graybalance_type = 0;
    if (!child) return;
    const DevModePrivate& d = defaults.priv;
    p.graybalance_type = k == KIND_BOTH ? (ChartChosen(child) ? 1 : 2) : k;
    if (p.graybalance_type == KIND_CHART) {
        p.adjust_chart = IsChecked(child, IDC_GREY_CHART) ? 1 : 0;
        for (const GreyField* f : {&kX, &kY, &kStep}) ReadField(child, context, *f);
        if (apply) {
            p.graybalance_a = d.graybalance_a;
            p.graybalance_b = d.graybalance_b;
            for (const GreyField* f : {&kA, &kB}) ShowField(child, context, *f);
        }
    } else if (p.graybalance_type == KIND_AB) {
        for (const GreyField* f : {&kA, &kB}) ReadField(child, context, *f);
        if (apply) {
            p.adjust_chart = d.adjust_chart;
            p.graybalance_x = d.graybalance_x;
            p.graybalance_y = d.graybalance_y;
            p.graybalance_step = d.graybalance_step;
            CheckDlgButton(child, IDC_GREY_CHART, p.adjust_chart ? BST_CHECKED : BST_UNCHECKED);
            for (const GreyField* f : {&kX, &kY, &kStep}) ShowField(child, context, *f);
        }
    }
}

// Only the chart kind changes enables. There, the step label, edit and up-down are enabled just
// while the chart check box is checked. The a/b kind leaves them as they are.
void GreyBalanceEnables(UiContext* context) {
    HWND child = GreyChild(context);
    if (!child) return;
    const WORD k = GreyBalanceKind(context);
    if (k == KIND_CHART || (k == KIND_BOTH && ChartChosen(child))) {
        const bool chart = IsChecked(child, IDC_GREY_CHART);
        for (int id : {IDC_GREY_STEP_LABEL, IDC_GREY_STEP, IDC_GREY_STEP_SPIN}) EnableControl(child, id, chart);
    }
}

// The a/b controls and the test chart button show only for the a/b kind. The check box, position
// drawing, x and y show otherwise. The step controls show with the chart set but are enabled only
// while the check box is checked.
void ShowGrayBalanceKind(HWND page) {
    UiContext* context = GetUiContext(page);
    HWND child = GreyChild(context);
    if (!child || GreyBalanceKind(context) == KIND_NONE) return;
    const bool ab = GreyBalanceUsesAB(context);
    const bool chart = !ab && IsChecked(child, IDC_GREY_CHART);
    for (int id : {IDC_GREY_A_LABEL, IDC_GREY_A, IDC_GREY_A_SPIN, IDC_GREY_B_LABEL, IDC_GREY_B, IDC_GREY_B_SPIN,
                   IDC_GREY_TEST_CHART})
        ShowControl(child, id, ab, ab);
    for (int id : {IDC_GREY_CHART, IDC_GREY_POSITION, IDC_GREY_X_LABEL, IDC_GREY_X, IDC_GREY_X_SPIN, IDC_GREY_Y_LABEL,
                   IDC_GREY_Y, IDC_GREY_Y_SPIN})
        ShowControl(child, id, !ab, !ab);
    for (int id : {IDC_GREY_STEP_LABEL, IDC_GREY_STEP, IDC_GREY_STEP_SPIN}) ShowControl(child, id, !ab, chart);
}

// Handles commands only for the context's grey child. Returns FALSE for ids it does not handle, so
// OnChildCommand passes them on to PrintAdjustCommand.
BOOL GreyBalanceCommand(HWND child, int id, UINT code) {
    UiContext* context = GetUiContext(child);
    if (!context || child != GreyChild(context)) return FALSE;
    HWND page = GetParent(child);
    switch (id) {
        case IDC_GREY_CHART:
            if (code != BN_CLICKED) break;
            // The check box is stored at once and the page's enables rerun, which enables or
            // disables the step controls.
            context->devMode.priv.adjust_chart = IsChecked(child, IDC_GREY_CHART) ? 1 : 0;
            UpdateImagePageEnables(page);
            MarkPageChanged(page);
            break;
        case IDC_GREY_X:
        case IDC_GREY_Y:
        case IDC_GREY_STEP: {
            // Text set by the code while updating is not a user change. A step change redraws the
            // chart position. X and y only mark the sheet changed.
            if (code == EN_CHANGE && !IsUpdating(child)) {
                if (id == IDC_GREY_STEP)
                    Changed(child, true);
                else
                    MarkPageChanged(page);
            } else if (code == EN_KILLFOCUS) {
                // Leaving the edit shows the value held to its range; only a change of the
                // text marks the sheet changed.
                const Limits r = RangeOf(context, id == IDC_GREY_X ? kX : id == IDC_GREY_Y ? kY : kStep);
                EditClampInt(child, id, r.min, r.max);
                RefreshPreviews(page);
                RedrawChartPosition(child);
            }
            break;
        }
        case IDC_GREY_A:
        case IDC_GREY_B:
            if (code == EN_CHANGE && !IsUpdating(child)) {
                MarkPageChanged(page);
            } else if (code == EN_KILLFOCUS) {
                const Limits r = RangeOf(context, id == IDC_GREY_A ? kA : kB);
                EditClampInt(child, id, r.min, r.max);
                RefreshPreviews(page);
            }
            break;
        // The test chart prints on any notification from the button.
        case IDC_GREY_TEST_CHART:
            PrintTestChart(child);
            break;
        // A new kind swaps which set of controls shows, and the previews follow it.
        case IDC_GREY_KIND:
            if (code != CBN_SELCHANGE) break;
            ShowGrayBalanceKind(page);
            RefreshPreviews(page);
            MarkPageChanged(page);
            break;
        default:
            return FALSE;
    }
    return TRUE;
}

// Handles up-down moves of the grey child only. X, y and step also redraw the chart position; a
// and b only mark the sheet changed and refresh the previews. Returns FALSE for any other control,
// so the caller passes it to PrintAdjustScroll.
BOOL GreyBalanceScroll(HWND child, HWND scrollWindow) {
    UiContext* context = GetUiContext(child);
    if (!context || child != GreyChild(context) || !scrollWindow) return FALSE;
    switch (GetDlgCtrlID(scrollWindow)) {
        case IDC_GREY_X_SPIN:
        case IDC_GREY_Y_SPIN:
        case IDC_GREY_STEP_SPIN:
            Changed(child, true);
            return TRUE;
        case IDC_GREY_A_SPIN:
        case IDC_GREY_B_SPIN:
            Changed(child, false);
            return TRUE;
    }
    return FALSE;
}

}  // namespace ui
