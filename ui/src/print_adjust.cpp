// The print-adjust child and its controls on the image adjustment page.
#include "print_adjust.h"

#include <algorithm>

#include "adjust_preview.h"
#include "colour_detail_dialog.h"
#include "control_triples.h"
#include "grey_balance.h"
#include "image_help_dialogs.h"
#include "image_page.h"
#include "page_mechanics.h"
#include "win/commctrl.h"

namespace ui {

// Values become the combos' item data; pattern values 2 and 3 are left out of the list when only
// two patterns are offered.
const ValueString kPrintAdjustPatternList[] = {{0, 1154}, {1, 1152}, {2, 1153}, {3, 1151}, {-1, 0}};
const ValueString kIntensityColourList[] = {{0, 1155}, {1, 1156}, {2, 1157}, {3, 1158}, {4, 1159}, {5, 1160}, {-1, 0}};
const ValueString kColourList[] = {{0, 1161}, {1, 1162}, {2, 1163}, {3, 1164}, {4, 1165}, {5, 1166}, {-1, 0}};

namespace {

// The item-text buffer is one longer for the terminator; the step range 1..4 feeds the spin, the
// clamps and a one-character edit limit.
#define LIST_TEXT_CHARS 260
#define STEP_MIN 1
#define STEP_MAX 4
#define PRINT_ADJUST_STEP_EDIT_LIMIT 1

// Null when the image page has no print-adjust child.
HWND PrintAdjustChild(const UiContext* context) { return ImageChildOf(context, IMAGE_CHILD_PRINT_ADJUST); }

// The colour combo of a pattern: 400 intensity, 401 saturation, 402 value, 403 hue.
int ColourComboOf(int pattern) {
    // Out-of-range patterns fall back to the intensity combo; pattern 2 gives 402.
    return IDC_PA_INTENSITY_COLOUR + (pattern >= 0 && pattern < PRINT_ADJUST_PATTERNS ? pattern : 0);
}

// Stored values out of range read as 0, so they always index the combos and kColourTriples safely
// within bounds.
int ColourOf(const DevModePrivate& p) { return p.printadjust_color < COLOUR_COUNT ? p.printadjust_color : 0; }
int PatternOf(const DevModePrivate& p) { return p.printadjust_pattern < PRINT_ADJUST_PATTERNS ? p.printadjust_pattern : 0; }

// Item data is set only when the combo actually added the item, that is, when the returned index
// is not negative.
void AddItem(HWND dialog, int combo, const UiContext* context, const ValueString& entry) {
    WCHAR text[LIST_TEXT_CHARS + 1];
    LoadResourceText(context, static_cast<UINT>(entry.stringId), text, LIST_TEXT_CHARS + 1);
    const LRESULT item = SendDlgItemMessageW(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (item >= 0) SendDlgItemMessageW(dialog, combo, CB_SETITEMDATA, static_cast<WPARAM>(item), entry.value);
}

void StripRule(HWND child) { InvalidatePreview(child, IDC_PA_STRIP); }

void ShowAllColourTriples(HWND child, const DevModePrivate& p) {
    for (int i = 0; i < COLOUR_TRIPLE_COUNT; ++i) ShowControlTriple(child, p, kColourTriples[i], ColourOf(p));
}

// The dialog may change printadjust_color, so the colour is saved and put back afterwards. Only a
// result of 1 redisplays the pattern, refreshes the previews and marks the page changed.
void RunColourDetail(HWND child, UiContext* context) {
    DevModePrivate& p = context->devMode.priv;
    const WORD colour = p.printadjust_color;
    const INT_PTR result = DialogBoxParamW(context->resourceLibrary, MAKEINTRESOURCEW(COLOUR_DETAIL_TEMPLATE), child,
                                           ColourDetailDialogProc, reinterpret_cast<LPARAM>(context));
    p.printadjust_color = colour;
    if (result == 1) {
        ShowPrintAdjustPattern(child);
        RefreshPreviews(GetParent(child));
        MarkPageChanged(GetParent(child));
    }
}

// `n` is 0 for two patterns and 1 for all. Nothing happens when it is unchanged. Going to two
// patterns while pattern 2 or 3 is chosen resets pattern and colour to 0, since the shorter list
// lacks those patterns. The list is then refilled and the strip redrawn.
void PatternCountChanged(HWND child, UiContext* context) {
    DevModePrivate& p = context->devMode.priv;
    const WORD n = GetCheckedRadioIndex(child, IDC_PA_TWO_PATTERNS, IDC_PA_ALL_PATTERNS);
    if (n == p.printadjust_patterns) return;
    if (n == 0 && (p.printadjust_pattern == 2 || p.printadjust_pattern == 3)) {
        p.printadjust_pattern = 0;
        p.printadjust_color = 0;
    }
    p.printadjust_patterns = n;
    FillPatternList(child, n);
    ShowPrintAdjustPattern(child);
    StripRule(child);
}

}  // namespace

// A null context, or a model whose DEVICE_PRINT_ADJUST option is not 1, gives false.
bool PrintAdjustOffered(const UiContext* context) {
    return context && DeviceOption(context->model, DEVICE_PRINT_ADJUST) == 1;
}

void FillColourList(HWND dialog, int comboId, const ValueString* list) {
    const UiContext* context = GetUiContext(dialog);
    if (!context) return;
    SendDlgItemMessageW(dialog, comboId, CB_RESETCONTENT, 0, 0);
    for (const ValueString* e = list; e->value != -1; ++e) AddItem(dialog, comboId, context, *e);
}

// After refilling, the stored pattern is selected again; if the shorter list lacks it, item 0 is
// selected and its data, 0, replaces the pattern. Pattern 3 in the two-pattern list thus becomes
// 0.
void FillPatternList(HWND child, BOOL allPatterns) {
    UiContext* context = GetUiContext(child);
    if (!context) return;
    SendDlgItemMessageW(child, IDC_PA_PATTERN, CB_RESETCONTENT, 0, 0);
    for (const ValueString* e = kPrintAdjustPatternList; e->value != -1; ++e)
        if (allPatterns || (e->value != 2 && e->value != 3)) AddItem(child, IDC_PA_PATTERN, context, *e);
    DevModePrivate& p = context->devMode.priv;
    ComboSelectByData(child, IDC_PA_PATTERN, p.printadjust_pattern);
    p.printadjust_pattern = static_cast<WORD>(ComboGetSelData(child, IDC_PA_PATTERN, 0));
}

// The pattern comes from the combo's selection, and anything outside 1..3, no selection included,
// shows pattern 0. Only that pattern's colour combo and triple stay visible; every colour combo
// then selects the stored colour.
void ShowPrintAdjustPattern(HWND child) {
    UiContext* context = GetUiContext(child);
    if (!context) return;
    LRESULT pattern = ComboGetSelData(child, IDC_PA_PATTERN, 0);
    if (pattern < 1 || pattern > 3) pattern = 0;
    for (int i = 0; i < PRINT_ADJUST_PATTERNS; ++i) {
        const bool shown = i == pattern;
        const ControlTriple& t = kColourTriples[i];
        for (int id : {ColourComboOf(i), t.trackBar, t.edit, t.upDown}) ShowControl(child, id, shown, shown);
    }
    const DevModePrivate& p = context->devMode.priv;
    for (int i = 0; i < PRINT_ADJUST_PATTERNS; ++i) ComboSelectByData(child, ColourComboOf(i), ColourOf(p));
    ShowAllColourTriples(child, p);
}

// The page's check is enabled only while adjust_chart is 0. The intensity combo has its own list
// while the other three share kColourList. UDM_SETRANGE takes the upper limit in the low word, so
// the spin runs 1..4.
void PreparePrintAdjust(UiContext* context) {
    HWND child = PrintAdjustChild(context);
    HWND page = ImagePageOf(context);
    if (!child) return;
    EnableControl(page, IDC_IMAGE_PRINT_ADJUST, context->devMode.priv.adjust_chart == 0);
    FillColourList(child, IDC_PA_INTENSITY_COLOUR, kIntensityColourList);
    for (int id : {IDC_PA_SATURATION_COLOUR, IDC_PA_VALUE_COLOUR, IDC_PA_HUE_COLOUR}) FillColourList(child, id, kColourList);
    SendDlgItemMessageW(page, IDC_IMAGE_PA_STEP_SPIN, UDM_SETRANGE, 0, MAKELPARAM(STEP_MAX, STEP_MIN));
    SendDlgItemMessageW(page, IDC_IMAGE_PA_STEP, EM_LIMITTEXT, PRINT_ADJUST_STEP_EDIT_LIMIT, 0);
    for (int i = 0; i < COLOUR_TRIPLE_COUNT; ++i) SetupControlTriple(child, context->model, kColourTriples[i]);
}

// The order matters: radio, pattern, colours and triples are shown first. FillPatternList then
// refills the list for the pattern count and may reset the pattern to 0, and
// ShowPrintAdjustPattern shows that pattern's controls.
void ShowPrintAdjustValues(UiContext* context) {
    HWND child = PrintAdjustChild(context);
    HWND page = ImagePageOf(context);
    if (!PrintAdjustOffered(context) || !child) return;
    const DevModePrivate& p = context->devMode.priv;
    CheckDlgButton(page, IDC_IMAGE_PRINT_ADJUST, p.print_adjust ? BST_CHECKED : BST_UNCHECKED);
    SetDlgInt(page, IDC_IMAGE_PA_STEP, p.printadjust_step, FALSE);
    SendDlgItemMessageW(page, IDC_IMAGE_PA_STEP_SPIN, UDM_SETPOS, 0, MAKELPARAM(p.printadjust_step, 0));
    CheckRadioByIndex(child, IDC_PA_TWO_PATTERNS, IDC_PA_ALL_PATTERNS, p.printadjust_patterns ? 1 : 0);
    ComboSelectByData(child, IDC_PA_PATTERN, p.printadjust_pattern);
    for (int i = 0; i < PRINT_ADJUST_PATTERNS; ++i) ComboSelectByData(child, ColourComboOf(i), ColourOf(p));
    ShowAllColourTriples(child, p);
    FillPatternList(child, p.printadjust_patterns);
    ShowPrintAdjustPattern(child);
}

// An unreadable step keeps the stored one, then it is clamped: 9 gives 4. Pattern and colour come
// from the combos and are passed through PatternOf and ColourOf, so out-of-range values become 0.
// The colour is read from the chosen pattern's combo, then that pattern's triple is stored for
// that colour.
void ReadPrintAdjustValues(UiContext* context) {
    HWND child = PrintAdjustChild(context);
    HWND page = ImagePageOf(context);
    if (!PrintAdjustOffered(context) || !child) return;
    DevModePrivate& p = context->devMode.priv;
    p.print_adjust = IsChecked(page, IDC_IMAGE_PRINT_ADJUST) ? 1 : 0;
    const LONG step = GetDlgInt(page, IDC_IMAGE_PA_STEP, p.printadjust_step, FALSE);
    p.printadjust_step = static_cast<WORD>(std::clamp<LONG>(step, STEP_MIN, STEP_MAX));
    p.printadjust_patterns = GetCheckedRadioIndex(child, IDC_PA_TWO_PATTERNS, IDC_PA_ALL_PATTERNS);
    p.printadjust_pattern = static_cast<WORD>(ComboGetSelData(child, IDC_PA_PATTERN, p.printadjust_pattern));
    p.printadjust_pattern = static_cast<WORD>(PatternOf(p));
    p.printadjust_color = static_cast<WORD>(ComboGetSelData(child, ColourComboOf(p.printadjust_pattern), p.printadjust_color));
    p.printadjust_color = static_cast<WORD>(ColourOf(p));
    StoreControlTriple(child, context->model, &p, kColourTriples[p.printadjust_pattern], p.printadjust_color);
}

// The grey chart is enabled only while print adjust is unchecked and main_splitscreen is at most
// 1. The print-adjust check is enabled only while the chart is unchecked and splitscreen is below
// 2, so the two exclude each other. The step controls and the check appear only while the
// print-adjust child is shown, and a hidden check is also disabled.
void PrintAdjustEnables(UiContext* context) {
    HWND page = ImagePageOf(context);
    if (!PrintAdjustOffered(context) || !page) return;
    const DevModePrivate& p = context->devMode.priv;
    HWND grey = ImageChildOf(context, IMAGE_CHILD_GREY_BALANCE);
    const bool printAdjust = IsChecked(page, IDC_IMAGE_PRINT_ADJUST);
    EnableControl(grey, IDC_GREY_CHART, !printAdjust && p.main_splitscreen <= 1);
    const bool chart = IsChecked(grey, IDC_GREY_CHART);
    EnableControl(page, IDC_IMAGE_PRINT_ADJUST, !chart && p.main_splitscreen < 2);
    const bool shown = p.image_page == IMAGE_CHILD_PRINT_ADJUST;
    for (int id : {IDC_IMAGE_PA_HELP, IDC_IMAGE_PA_STEP_LABEL, IDC_IMAGE_PA_STEP, IDC_IMAGE_PA_STEP_SPIN})
        ShowControl(page, id, shown, shown);
    if (HWND check = GetDlgItem(page, IDC_IMAGE_PRINT_ADJUST)) {
        ShowWindow(check, shown ? SW_SHOW : SW_HIDE);
        if (!shown) EnableWindow(check, FALSE);
    }
}

// Handles only this context's print-adjust child. It answers TRUE for the child's own ids even
// when nothing changed, and FALSE for ids that are not its own.
BOOL PrintAdjustCommand(HWND child, int id, UINT code) {
    UiContext* context = GetUiContext(child);
    if (!context || child != PrintAdjustChild(context)) return FALSE;
    DevModePrivate& p = context->devMode.priv;
    HWND page = GetParent(child);
    switch (id) {
        case IDC_PA_PATTERN: {
            if (code != CBN_SELCHANGE) break;
            const LRESULT pattern = ComboGetSelData(child, IDC_PA_PATTERN, p.printadjust_pattern);
            // An unchanged or out-of-range pattern is ignored; a new pattern starts at colour 0.
            if (pattern == p.printadjust_pattern || pattern < 0 || pattern >= PRINT_ADJUST_PATTERNS) break;
            p.printadjust_pattern = static_cast<WORD>(pattern);
            p.printadjust_color = 0;
            ShowPrintAdjustPattern(child);
            StripRule(child);
            break;
        }
        case IDC_PA_DETAIL:
            if (code == BN_CLICKED) RunColourDetail(child, context);
            break;
        case IDC_PA_TWO_PATTERNS:
        case IDC_PA_ALL_PATTERNS:
            if (code == BN_CLICKED) PatternCountChanged(child, context);
            break;
        case IDC_PA_INTENSITY_COLOUR:
        case IDC_PA_SATURATION_COLOUR:
        case IDC_PA_VALUE_COLOUR:
        case IDC_PA_HUE_COLOUR: {
            if (code != CBN_SELCHANGE) break;
            // The colour combos are consecutive ids 400..403, so id minus 400 is the pattern
            // indexing kColourTriples.
            const LRESULT colour = ComboGetSelData(child, id, p.printadjust_color);
            if (colour < 0 || colour >= COLOUR_COUNT) break;
            ShowControlTriple(child, p, kColourTriples[id - IDC_PA_INTENSITY_COLOUR], static_cast<int>(colour));
            p.printadjust_color = static_cast<WORD>(colour);
            StripRule(child);
            break;
        }
        // Only a triple's edit is handled here. On focus loss the edit is clamped under the
        // updating guard, so the rewrite's own notifications are ignored; when
        // ClampControlTripleEdit answers TRUE, the values are stored and the previews redrawn. An
        // EN_CHANGE only marks the page when the clamp answers TRUE.
        default: {
            const ControlTriple* entry = FindTriple(kColourTriples, id);
            if (!entry || entry->edit != id) return FALSE;
            if (IsUpdating(child)) break;
            if (code == EN_KILLFOCUS) {
                SetUpdating(child);
                if (ClampControlTripleEdit(child, context->model, id, kColourTriples, TRUE)) {
                    StoreControlTriple(child, context->model, &p, *entry, ColourOf(p));
                    RefreshPreviews(page);
                    MarkPageChanged(page);
                }
                ClearUpdating(child);
            } else if (code == EN_CHANGE && ClampControlTripleEdit(child, context->model, id, kColourTriples, FALSE)) {
                MarkPageChanged(page);
            }
            break;
        }
    }
    return TRUE;
}

// ScrollControlTriple finds the triple the moved control belongs to; none gives FALSE. The strip
// is redrawn only while the print-adjust child is the one shown, and values are stored for the
// stored colour.
BOOL PrintAdjustScroll(HWND child, HWND scrollWindow, BOOL isUpDown) {
    UiContext* context = GetUiContext(child);
    if (!context || child != PrintAdjustChild(context)) return FALSE;
    DevModePrivate& p = context->devMode.priv;
    const ControlTriple* entry = ScrollControlTriple(child, context->model, scrollWindow, kColourTriples, isUpDown);
    if (!entry) return FALSE;
    HWND page = GetParent(child);
    MarkPageChanged(page);
    InvalidatePreview(page, IDC_IMAGE_PREVIEW);
    if (p.image_page == IMAGE_CHILD_PRINT_ADJUST) StripRule(child);
    StoreControlTriple(child, context->model, &p, *entry, ColourOf(p));
    return TRUE;
}

// Acts only when print adjust is offered. Clicking the check updates the page's enables. The step
// edit is clamped to 1..4 on focus loss, and its EN_CHANGE marks the page unless updating. Help
// opens a modal dialog with the context. Other codes answer FALSE.
BOOL PrintAdjustPageCommand(HWND page, int id, UINT code) {
    UiContext* context = GetUiContext(page);
    if (!PrintAdjustOffered(context)) return FALSE;
    switch (id) {
        case IDC_IMAGE_PRINT_ADJUST:
            if (code != BN_CLICKED) return FALSE;
            UpdateImagePageEnables(page);
            MarkPageChanged(page);
            return TRUE;
        case IDC_IMAGE_PA_STEP:
            if (code == EN_KILLFOCUS) EditClampInt(page, id, STEP_MIN, STEP_MAX);
            if (code == EN_CHANGE && !IsUpdating(page)) MarkPageChanged(page);
            return TRUE;
        case IDC_IMAGE_PA_HELP:
            if (code != BN_CLICKED) return FALSE;
            DialogBoxParamW(context->resourceLibrary, MAKEINTRESOURCEW(PRINT_ADJUST_HELP_TEMPLATE), page,
                            PrintAdjustHelpProc, reinterpret_cast<LPARAM>(context));
            return TRUE;
    }
    return FALSE;
}

}  // namespace ui
