// The main page: its lists filled from the description, the working device mode shown in
// its controls and read back from them, the enable rules, and restore defaults.
#include "main_page.h"

#include <cstring>
#include <initializer_list>

#include "common/job_info.h"
#include "common/printer_access.h"
#include "common/status_link.h"
#include "layout_preview.h"
#include "page_mechanics.h"
#include "printer_info_dialog.h"
#include "settings_file_commands.h"
#include "split_state.h"
#include "win/commctrl.h"

namespace ui {

namespace {

// Fields of the first FEATURE_UI_SWITCHES option: 0 hides, 1 shows and enables, any other
// value shows disabled.
#define SWITCH_COPIES 20
#define SWITCH_SCALING 22
#define SWITCH_LAMINATE 24
#define SWITCH_CUT 26
#define SWITCH_HANDLE_MODE 30
// Fields of the FEATURE_DEVICE option.
#define DEVICE_PAPER_FIXED 28  // 0: the paper follows the mounted media
#define DEVICE_PAPER_ORIENTS 36  // non-zero: the orientation follows the paper
// Fields of the choice lists.
#define PAPER_LABEL_OFFSET 22
#define SPLIT_LABEL_OFFSET 22
#define SPLIT_COUNT_OFFSET 24
#define SPLIT_GAP_OFFSET 26
#define CUT_COUNT_OFFSET 22
#define NO_MOUNTED_MEDIA 255

// The last paper id the paper commands acted on. A selection change to this same id is ignored. It
// is set from the combo when the page opens and from the default device mode when defaults are
// restored. It is module-wide, not per dialog.
WORD g_lastPaperId = 0;
// Split state set only through SetSplitState. It is read by MainPageEnable to lock the split,
// order and interpolation controls, and by the preview through SplitPagesWaiting, where the
// waiting count modulo the job's tiles per sheet gives the tiles already filled.
BOOL g_splitPending = FALSE;
DWORD g_splitWaiting = 0;
// Set by MainPageDefaults just before RestorePageDefaults and read by the TakeMainDefaults
// callback. This is how the callback, which receives only the two device modes, learns whether the
// page carries the split fields.
BOOL g_copySplitDefaults = FALSE;

// A control the template lacks is skipped, so the same rules serve templates with and without it.
// Enabling is applied even to a hidden control.
void ShowItem(HWND dialog, int id, bool shown, bool enabled) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return;
    ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
    EnableWindow(item, enabled ? TRUE : FALSE);
}

// Changes only the enabled state and leaves visibility as it is.
void EnableItem(HWND dialog, int id, bool enabled) {
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

// Invalidates with erase, so an owner-drawn control such as the preview is sent WM_DRAWITEM again.
void Redraw(HWND dialog, int id) {
    if (HWND item = GetDlgItem(dialog, id)) InvalidateRect(item, nullptr, TRUE);
}

// With no FEATURE_UI_SWITCHES option every switch reads 1, so each governed control is shown and
// enabled.
WORD Switch(const PrinterDescription* model, size_t offset) {
    const OptionNode* o = GetFirstOption(model, FEATURE_UI_SWITCHES);
    return o ? OptionU16(o, offset) : 1;
}

// The fallback is the caller's choice. For example, DEVICE_PAPER_FIXED falls back to 1, so a
// description without a device option never looks for mounted paper.
WORD DeviceField(const PrinterDescription* model, size_t offset, WORD fallback) {
    const OptionNode* o = GetFirstOption(model, FEATURE_DEVICE);
    return o ? OptionU16(o, offset) : fallback;
}

// Signed 16-bit bounds taken from an option's range fields.
struct Range {
    SHORT min;
    SHORT max;
};

// The bounds come from the feature's first option; a description without the feature gives the
// caller's pair.
Range FeatureRange(const PrinterDescription* model, FeatureId id, SHORT min, SHORT max) {
    const OptionNode* o = GetFirstOption(model, id);
    return o ? Range{OptionI16(o, OPT_RANGE_MIN), OptionI16(o, OPT_RANGE_MAX)} : Range{min, max};
}

// A string of the resource library, or `fallback` when it has none.
void ResourceText(const UiContext* context, WORD id, WCHAR* text, int chars, const WCHAR* fallback) {
    // Cleared first, so a missing string with no fallback still leaves an empty, terminated
    // buffer. An id of 0 means the option names no resource string. The fallback copy stops at
    // chars minus 1 and terminates; with chars 50, at most 49 characters are kept.
    text[0] = 0;
    if (id == 0 || LoadStringW(context->resourceLibrary, id, text, chars) <= 0) {
        if (!fallback) return;
        int i = 0;
        for (; i < chars - 1 && fallback[i]; ++i) text[i] = fallback[i];
        text[i] = 0;
    }
}

// Item data is attached only when the string was added. Otherwise nothing is set, and selection by
// data simply finds no match for that value.
void AddComboItem(HWND dialog, int id, const WCHAR* text, LPARAM data) {
    const LRESULT index = Item(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index != CB_ERR && index != CB_ERRSPACE) Item(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

// One item per option of the feature: its label string at `labelOffset`, its value at 20
// (or the option itself) as item data.
void FillChoices(HWND dialog, const UiContext* context, int id, FeatureId feature, size_t labelOffset, int chars,
                 bool optionAsData) {
    // The list is emptied first, so refilling never duplicates items.
    Item(dialog, id, CB_RESETCONTENT);
    WCHAR text[128];
    for (const OptionNode* o = GetFirstOption(context->model, feature); o; o = NextOption(o)) {
        // The buffer size passed is chars plus 1. Callers pass 31 or 127, which stays within the
        // 128-character buffer.
        ResourceText(context, OptionU16(o, labelOffset), text, chars + 1, OptionName(o));
        AddComboItem(dialog, id, text,
                     optionAsData ? reinterpret_cast<LPARAM>(o) : static_cast<LPARAM>(OptionU16(o, OPT_CHOICE_VALUE)));
    }
}

// The cut list holds the choices of the paper's cut feature.
void FillCutList(HWND dialog, const UiContext* context, const PaperOption* paper) {
    // The list is emptied before the no-cut check, so a paper without a cut slot never shows the
    // previous paper's cut choices.
    Item(dialog, IDC_MAIN_CUT, CB_RESETCONTENT);
    if (!paper || paper->cutSlot <= 0) return;
    const OptionNode* o = GetCutFirstOption(context->model, paper->cutSlot);
    WCHAR text[128];
    // The cut options are a run of GetCutOptionCount nodes from the slot's first option. The loop
    // stops at that count or at the end of the chain, whichever comes first.
    for (WORD n = GetCutOptionCount(context->model, paper->cutSlot); o && n > 0; o = NextOption(o), --n) {
        ResourceText(context, OptionU16(o, OPT_CHOICE_LABEL), text, 128, OptionName(o));
        AddComboItem(dialog, IDC_MAIN_CUT, text, OptionU16(o, OPT_CHOICE_VALUE));
    }
}

// Labels are only shown or hidden; their controls are also enabled by the switch.
void ApplySwitch(HWND dialog, WORD value, std::initializer_list<int> labels, std::initializer_list<int> enabled) {
    // A switch value of 0 hides, 1 shows enabled, and any other value shows disabled. Labels only
    // follow the visibility part.
    for (int id : labels)
        if (HWND item = GetDlgItem(dialog, id)) ShowWindow(item, value != 0 ? SW_SHOW : SW_HIDE);
    for (int id : enabled) ShowItem(dialog, id, value != 0, value == 1);
}

void SetupRange(HWND dialog, FeatureId feature, int edit, int spin, int label, WORD switchValue) {
    // A description without the feature limits the spin and edit to exactly 1.
    const Range range = FeatureRange(GetPageModel(dialog), feature, 1, 1);
    Item(dialog, spin, UDM_SETRANGE32, static_cast<WPARAM>(range.min), static_cast<LPARAM>(range.max));
    EditLimitForMax(dialog, edit, range.max);
    SubclassNumericEdit(dialog, edit, range.min);
    ApplySwitch(dialog, switchValue, {label}, {spin, edit});
}

// The split list's item data is the option node itself, because it is filled with optionAsData, so
// count and gap come from the same option. With no selection the fallback 0 gives null and the
// device mode is left unchanged.
void SplitFromSelection(HWND dialog, DevModePrivate* priv) {
    auto* option = reinterpret_cast<const OptionNode*>(ComboGetSelData(dialog, IDC_MAIN_SPLIT, 0));
    if (!option) return;
    priv->main_splitscreen = OptionU16(option, SPLIT_COUNT_OFFSET);
    priv->split_gap = OptionU16(option, SPLIT_GAP_OFFSET);
}

// freeBorderless packs two decimal digits: the ones digit sets borderless and the tens digit sets
// free size. For example, 11 sets both, 10 sets only free size, and 1 sets only borderless.
void BorderlessFromPaper(DevModePrivate* priv, const PaperOption* paper) {
    priv->borderless = (paper->freeBorderless % 10) != 0;
    priv->paper_freesize = (paper->freeBorderless / 10) != 0;
}

// Copies at most CCHFORMNAME minus 1 characters and zero-fills the rest, so no tail of a longer
// earlier name remains. A null name yields an empty form name.
void CopyFormName(DriverDevMode* devMode, const WCHAR* name) {
    int i = 0;
    for (; i < CCHFORMNAME - 1 && name && name[i]; ++i) devMode->dm.dmFormName[i] = name[i];
    for (; i < CCHFORMNAME; ++i) devMode->dm.dmFormName[i] = 0;
}

// Restore defaults: the page's own fields from the fresh default device mode.
void TakeMainDefaults(DriverDevMode* working, const DriverDevMode* d) {
    // Only the fields this page owns are copied, so restoring defaults here leaves other pages'
    // settings in the working device mode untouched.
    std::memcpy(working->dm.dmFormName, d->dm.dmFormName, sizeof working->dm.dmFormName);
    working->dm.dmPaperSize = d->dm.dmPaperSize;
    // Keeps the ignore-same-paper check in step with the restored paper.
    g_lastPaperId = static_cast<WORD>(d->dm.dmPaperSize);
    working->dm.dmPaperWidth = d->dm.dmPaperWidth;
    working->dm.dmPaperLength = d->dm.dmPaperLength;
    working->dm.dmPelsWidth = d->dm.dmPelsWidth;
    working->dm.dmPelsHeight = d->dm.dmPelsHeight;
    working->dm.dmOrientation = d->dm.dmOrientation;
    working->dm.dmCopies = d->dm.dmCopies;
    DevModePrivate& w = working->priv;
    const DevModePrivate& p = d->priv;
    w.main_scaling = p.main_scaling;
    w.borderless = p.borderless;
    w.laminate = p.laminate;
    w.cut_choice = p.cut_choice;
    w.cutcount_div = p.cutcount_div;
    w.handlemode = p.handlemode;
    w.main_enlarge = p.main_enlarge;
    w.main_interpolation = p.main_interpolation;
    // The split fields are restored only when this page carries the split list; otherwise the
    // layout page owns them.
    if (g_copySplitDefaults) {
        w.main_splitscreen = p.main_splitscreen;
        w.split_gap = p.split_gap;
        w.main_screenorder = p.main_screenorder;
        // Only the print-now bit is taken from the defaults; every other flag bit of the working
        // device mode is kept.
        w.flags = (w.flags & ~DMPF_PRINT_NOW) | (p.flags & DMPF_PRINT_NOW);
    }
}

// The mounted paper replaces the default paper, then the page shows the result.
void ShowDefaults(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    const PaperOption* paper =
        DeviceField(context->model, DEVICE_PAPER_FIXED, 1) == 0 ? FindMountedPaper(context) : nullptr;
    if (paper) {
        DriverDevMode& dm = context->devMode;
        dm.dm.dmPaperSize = static_cast<SHORT>(paper->paperId);
        SetPaperSizeFromOption(&dm, paper);
        // The pixel size is placed by long and short side. For example, with pixels 1800 by 1200
        // and across true, the width is 1800 and the height 1200; otherwise they are 1200 by 1800.
        // Across needs both the registration direction and the landscape paper flag equal to 1.
        const LONG big = paper->pixelWidth > paper->pixelHeight ? paper->pixelWidth : paper->pixelHeight;
        const LONG small = paper->pixelWidth > paper->pixelHeight ? paper->pixelHeight : paper->pixelWidth;
        const bool across = dm.priv.adv_papreg_direction == 1 && dm.priv.paper_landscape == 1;
        dm.dm.dmPelsWidth = static_cast<DWORD>(across ? big : small);
        dm.dm.dmPelsHeight = static_cast<DWORD>(across ? small : big);
        CopyFormName(&dm, OptionName(reinterpret_cast<const OptionNode*>(paper)));
        BorderlessFromPaper(&dm.priv, paper);
        // A paper without a cut slot clears both cut fields. A paper with one takes the slot's
        // selected cut option, and when there is none the cut fields keep their values.
        if (paper->cutSlot == 0) {
            dm.priv.cut_choice = dm.priv.cutcount_div = 0;
        } else if (const OptionNode* cut = GetSelectedCutOption(context->model, paper->cutSlot)) {
            dm.priv.cut_choice = OptionU16(cut, OPT_CHOICE_VALUE);
            dm.priv.cutcount_div = OptionU16(cut, CUT_COUNT_OFFSET);
        }
    }
    // Refreshing with mounted paper allowed re-reads it, but the page-ready flag is already set,
    // so the refresh does not rewrite the paper size again.
    MainPageRefresh(dialog);
}

// Dispatches by control id and notification code; unhandled ids and codes do nothing.
void OnMainCommand(HWND dialog, int id, UINT code) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    switch (id) {
        case IDC_MAIN_PAPER_LIST:
        case IDC_MAIN_PAPER: {
            // The list box's selection change notification has the same code value as the combo
            // box's, so one test serves both controls.
            if (code != CBN_SELCHANGE) return;
            const LRESULT data = id == IDC_MAIN_PAPER ? ComboGetSelData(dialog, id, 0) : ListGetSelData(dialog, id, 0);
            // Re-selecting the paper already in effect neither refills the cut list nor marks the
            // page changed.
            if (static_cast<WORD>(data) == g_lastPaperId) return;
            g_lastPaperId = static_cast<WORD>(data);
            PaperSelectionChanged(dialog);
            Redraw(dialog, IDC_MAIN_PREVIEW);
            MarkPageChanged(dialog);
            return;
        }
        case IDC_MAIN_COPIES:
        case IDC_MAIN_SCALING:
            // Typing marks the page changed, but values written during a refresh (while updating)
            // do not. Leaving the edit clamps its text into the feature's range, 1 to 1 when the
            // description lacks the feature.
            if (code == EN_CHANGE && !IsUpdating(dialog)) MarkPageChanged(dialog);
            if (code == EN_KILLFOCUS) {
                const Range r = FeatureRange(context->model, id == IDC_MAIN_COPIES ? FEATURE_COPIES : FEATURE_SCALING,
                                             1, 1);
                EditClampInt(dialog, id, r.min, r.max);
            }
            return;
        case IDC_MAIN_PORTRAIT:
        case IDC_MAIN_LANDSCAPE:
            if (code != BN_CLICKED) return;
            // Written into the working device mode at once, because the preview reads the
            // orientation from there rather than from the buttons.
            context->devMode.dm.dmOrientation = IsChecked(dialog, IDC_MAIN_PORTRAIT) ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
            Redraw(dialog, IDC_MAIN_PREVIEW);
            MarkPageChanged(dialog);
            return;
        // The buttons act on a click only; focus and other notifications do nothing.
        case IDC_MAIN_SAVE_SETTINGS:
            if (code != BN_CLICKED) return;
            // Moving focus to the button first makes an edit being typed in lose focus and clamp
            // its value. The apply then writes every control into the working device mode, so the
            // file holds what the page shows.
            SetFocus(GetDlgItem(dialog, IDC_MAIN_SAVE_SETTINGS));
            MainPageApply(dialog);
            SaveSettingsFile(dialog);
            return;
        case IDC_MAIN_LOAD_SETTINGS:
            if (code != BN_CLICKED) return;
            SetFocus(GetDlgItem(dialog, IDC_MAIN_LOAD_SETTINGS));
            LoadSettingsFile(dialog);
            Redraw(dialog, IDC_MAIN_PREVIEW);
            return;
        case IDC_MAIN_PRINTER_INFO:
            if (code == BN_CLICKED) ShowPrinterInformation(dialog);
            return;
        case IDC_MAIN_ABOUT:
            if (code != BN_CLICKED) return;
            SetFocus(GetDlgItem(dialog, IDC_MAIN_ABOUT));
            DialogBoxParamW(context->resourceLibrary, MAKEINTRESOURCEW(ABOUT_DIALOG_TEMPLATE), dialog, AboutDialogProc,
                            reinterpret_cast<LPARAM>(context));
            return;
        // These lists are read only when the page is applied, so a change only marks the page.
        case IDC_MAIN_SPARE_LIST:
        case IDC_MAIN_LAMINATE:
        case IDC_MAIN_CUT:
        case IDC_MAIN_INTERPOLATION:
            if (code == CBN_SELCHANGE) MarkPageChanged(dialog);
            return;
        case IDC_RESTORE_DEFAULTS:
            if (code != BN_CLICKED) return;
            MainPageDefaults(dialog);  // marks the page changed and focuses the button
            Redraw(dialog, IDC_MAIN_PREVIEW);
            return;
        case IDC_MAIN_HANDLE_MODE:
            if (code == BN_CLICKED) MarkPageChanged(dialog);
            return;
        case IDC_MAIN_ENLARGE:
            if (code != BN_CLICKED) return;
            MarkPageChanged(dialog);
            // Runs the page's enable rules again after the click.
            MainPageEnable(dialog);
            return;
        case IDC_MAIN_SPLIT:
            if (code != CBN_SELCHANGE) return;
            // The working device mode takes the new count and gap before the redraw and the enable
            // rules, because both read them from there: the order list is enabled only for 4
            // pictures, and print-now for 2 or more.
            SplitFromSelection(dialog, &context->devMode.priv);
            Redraw(dialog, IDC_MAIN_PREVIEW);
            MainPageEnable(dialog);
            MarkPageChanged(dialog);
            return;
        case IDC_MAIN_ORDER:
            if (code != CBN_SELCHANGE) return;
            // With no selection the order becomes 1. The value 2 is the column order the preview
            // draws.
            context->devMode.priv.main_screenorder = static_cast<WORD>(ComboGetSelData(dialog, IDC_MAIN_ORDER, 1));
            Redraw(dialog, IDC_MAIN_PREVIEW);
            MarkPageChanged(dialog);
            return;
    }
}

}  // namespace

BOOL SplitPagesPending() { return g_splitPending; }
DWORD SplitPagesWaiting() { return g_splitWaiting; }
void SetSplitState(BOOL pending, DWORD waiting) {
    g_splitPending = pending;
    g_splitWaiting = waiting;
}

// One byte is read from the printer data. A failed read or 255 means nothing is mounted. Otherwise
// the first paper option whose printer paper id equals that byte is returned, or null when none
// matches.
const PaperOption* FindMountedPaper(const UiContext* context) {
    BYTE media = NO_MOUNTED_MEDIA;
    if (!ReadPrinterData(context->printer, u"MOUNTED MEDIA ID", &media, 1) || media == NO_MOUNTED_MEDIA) return nullptr;
    for (const OptionNode* o = GetFirstOption(context->model, FEATURE_PAPER); o; o = NextOption(o))
        if (AsPaper(o)->printerPaperId == media) return AsPaper(o);
    return nullptr;
}

// Without the feature both bounds are the fallback, so the result is always the fallback. With a
// range of 1 to 99, a typed 150 gives 99 and a typed 0 gives 1.
LONG ReadClampedEdit(HWND dialog, int edit, LONG fallback, FeatureId feature) {
    const Range range = FeatureRange(GetPageModel(dialog), feature, static_cast<SHORT>(fallback), static_cast<SHORT>(fallback));
    LONG value = GetDlgInt(dialog, edit, fallback, FALSE);
    if (static_cast<SHORT>(value) > range.max) value = range.max;
    if (static_cast<SHORT>(value) < range.min) value = range.min;
    return value;
}

// Same long and short side rule as the pixels in ShowDefaults. For example, a 1520 by 1020 paper
// gives width 1020 and length 1520 unless both across conditions are 1.
void SetPaperSizeFromOption(DriverDevMode* devMode, const PaperOption* paper) {
    const LONG a = paper->width, b = paper->height;
    const LONG big = a > b ? a : b, small = a > b ? b : a;
    const bool across = devMode->priv.adv_papreg_direction == 1 && devMode->priv.paper_landscape == 1;
    devMode->dm.dmPaperWidth = static_cast<SHORT>(across ? big : small);
    devMode->dm.dmPaperLength = static_cast<SHORT>(across ? small : big);
}

void MainPageSetup(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    const PrinterDescription* model = context->model;
    // Paper item data is the paper id, which ShowMainPageValues selects by and MainPageApply reads
    // back.
    Item(dialog, IDC_MAIN_PAPER, CB_RESETCONTENT);
    WCHAR text[50];
    for (const OptionNode* o = GetFirstOption(model, FEATURE_PAPER); o; o = NextOption(o)) {
        ResourceText(context, OptionU16(o, PAPER_LABEL_OFFSET), text, 50, OptionName(o));
        AddComboItem(dialog, IDC_MAIN_PAPER, text, AsPaper(o)->paperId);
    }
    SetupRange(dialog, FEATURE_COPIES, IDC_MAIN_COPIES, IDC_MAIN_COPIES_SPIN, IDC_MAIN_COPIES_LABEL,
               Switch(model, SWITCH_COPIES));
    SetupRange(dialog, FEATURE_SCALING, IDC_MAIN_SCALING, IDC_MAIN_SCALING_SPIN, IDC_MAIN_SCALING_LABEL,
               Switch(model, SWITCH_SCALING));
    const WORD laminate = Switch(model, SWITCH_LAMINATE);
    if (laminate != 0 && FindFeatureNode(model, FEATURE_LAMINATE)) {
        FillChoices(dialog, context, IDC_MAIN_LAMINATE, FEATURE_LAMINATE, OPT_CHOICE_LABEL, 31, false);
        ApplySwitch(dialog, laminate, {IDC_MAIN_LAMINATE_LABEL}, {IDC_MAIN_LAMINATE});
    } else {
        ApplySwitch(dialog, 0, {IDC_MAIN_LAMINATE_LABEL}, {IDC_MAIN_LAMINATE});
    }
    ApplySwitch(dialog, Switch(model, SWITCH_CUT), {IDC_MAIN_CUT_LABEL}, {IDC_MAIN_CUT});
    ApplySwitch(dialog, Switch(model, SWITCH_HANDLE_MODE), {}, {IDC_MAIN_HANDLE_MODE});
    RequestStatusRefresh(context->printer);
    DWORD usb = 0;
    // A failed read counts as not USB, and then the printer information button is disabled.
    if (!ReadPrinterData(context->printer, u"IS USB PORT", &usb, sizeof usb)) usb = 0;
    if (usb == 0) EnableItem(dialog, IDC_MAIN_PRINTER_INFO, false);
    // The split and order lists are filled only when the template has the split combo. The flag
    // set here then gates every later show, read and default of the split fields on this page.
    if (GetDlgItem(dialog, IDC_MAIN_SPLIT)) {
        FillChoices(dialog, context, IDC_MAIN_SPLIT, FEATURE_SPLIT_SCREEN, SPLIT_LABEL_OFFSET, 127, true);
        FillChoices(dialog, context, IDC_MAIN_ORDER, FEATURE_SCREEN_ORDER, OPT_CHOICE_LABEL, 127, false);
        context->pageFlags |= UIPF_SPLIT_LIST;
    }
    FillChoices(dialog, context, IDC_MAIN_INTERPOLATION, FEATURE_INTERPOLATION, OPT_CHOICE_LABEL, 127, false);
}

void MainPageRefresh(HWND dialog) { ShowMainPageValues(dialog, true); }

// mountedPaper is true only for the first show and after restoring defaults; page activation
// passes false so the user's paper choice since opening stands.
void ShowMainPageValues(HWND dialog, bool mountedPaper) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    DriverDevMode& dm = context->devMode;
    const PrinterDescription* model = context->model;
    WORD paperId = static_cast<WORD>(dm.dm.dmPaperSize);
    if (mountedPaper && DeviceField(model, DEVICE_PAPER_FIXED, 1) == 0) {
        if (const PaperOption* mounted = FindMountedPaper(context)) {
            paperId = mounted->paperId;
            // At the page's first initialisation the mounted paper becomes the working
            // device mode's; like every other change it reaches the caller only when the
            // sheet is confirmed.
            if (!(context->pageFlags & UIPF_MAIN_PAGE_READY)) {
                dm.dm.dmPaperSize = static_cast<SHORT>(paperId);
                dm.dm.dmFields |= DM_PAPERSIZE;
            }
        }
    }
    ComboSelectByData(dialog, IDC_MAIN_PAPER, paperId);
    // Orientation 1 (portrait) and 2 (landscape) map to radio indexes 0 and 1.
    CheckRadioByIndex(dialog, IDC_MAIN_PORTRAIT, IDC_MAIN_LANDSCAPE, dm.dm.dmOrientation - 1);
    SetDlgInt(dialog, IDC_MAIN_COPIES, dm.dm.dmCopies, FALSE);
    Item(dialog, IDC_MAIN_COPIES_SPIN, UDM_SETPOS32, 0, dm.dm.dmCopies);
    SetDlgInt(dialog, IDC_MAIN_SCALING, dm.priv.main_scaling, FALSE);
    Item(dialog, IDC_MAIN_SCALING_SPIN, UDM_SETPOS32, 0, dm.priv.main_scaling);
    // Controls hidden by a switch of 0 are not set; MainPageApply skips them the same way.
    if (Switch(model, SWITCH_LAMINATE) != 0) ComboSelectByData(dialog, IDC_MAIN_LAMINATE, dm.priv.laminate);
    if (Switch(model, SWITCH_CUT) != 0) {
        // The cut list is refilled for the paper being shown, which may be the mounted paper
        // rather than the device mode's.
        FillCutList(dialog, context, FindPaperOption(model, paperId));
        ComboSelectByData(dialog, IDC_MAIN_CUT, dm.priv.cut_choice);
    }
    if (Switch(model, SWITCH_HANDLE_MODE) != 0)
        CheckDlgButton(dialog, IDC_MAIN_HANDLE_MODE, dm.priv.handlemode ? BST_CHECKED : BST_UNCHECKED);
    // A job-information record the driver cannot have written leaves nothing pending.
    RefreshSplitState(context);
    // Both count and gap must match an option. When none matches, the first option, index 0, is
    // shown.
    if (context->pageFlags & UIPF_SPLIT_LIST) {
        int index = 0, match = 0;
        for (const OptionNode* o = GetFirstOption(model, FEATURE_SPLIT_SCREEN); o; o = NextOption(o), ++index)
            if (OptionU16(o, SPLIT_COUNT_OFFSET) == dm.priv.main_splitscreen &&
                OptionU16(o, SPLIT_GAP_OFFSET) == dm.priv.split_gap) {
                match = index;
                break;
            }
        ComboSelectIndex(dialog, IDC_MAIN_SPLIT, match);
        ComboSelectByData(dialog, IDC_MAIN_ORDER, dm.priv.main_screenorder);
        CheckDlgButton(dialog, IDC_MAIN_PRINT_NOW, (dm.priv.flags & DMPF_PRINT_NOW) ? BST_CHECKED : BST_UNCHECKED);
    }
    CheckDlgButton(dialog, IDC_MAIN_ENLARGE, dm.priv.main_enlarge ? BST_CHECKED : BST_UNCHECKED);
    ComboSelectByData(dialog, IDC_MAIN_INTERPOLATION, dm.priv.main_interpolation);
    // The enable rules run last because they depend on the split values just shown.
    MainPageEnable(dialog);
}

// Applies the enable and show rules from the working device mode and the split state, not from the
// controls.
void MainPageEnable(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    const DevModePrivate& p = context->devMode.priv;
    // Whether the copies come from the printer decides the copies controls over the
    // model's copies switch.
    const bool printerCopies = (p.stg_mask & STG_COPIES) != 0;
    for (int id : {IDC_MAIN_COPIES_LABEL, IDC_MAIN_COPIES_SPIN, IDC_MAIN_COPIES})
        ShowItem(dialog, id, !printerCopies, !printerCopies);
    ShowItem(dialog, IDC_MAIN_COPIES_PRINTER, printerCopies, printerCopies);
    ShowItem(dialog, IDC_MAIN_COPIES_PRINTER_NOTE, printerCopies, printerCopies);
    // While split pages are pending, or a print adjustment or adjustment chart is set, the split
    // choice is locked.
    const bool splitFree = !g_splitPending && p.print_adjust == 0 && p.adjust_chart == 0;
    EnableItem(dialog, IDC_MAIN_SPLIT_LABEL, splitFree);
    EnableItem(dialog, IDC_MAIN_SPLIT, splitFree);
    const bool orderFree = p.main_splitscreen == 4 && !g_splitPending;
    EnableItem(dialog, IDC_MAIN_ORDER_LABEL, orderFree);
    EnableItem(dialog, IDC_MAIN_ORDER, orderFree);
    EnableItem(dialog, IDC_MAIN_PRINT_NOW, p.main_splitscreen >= 2);
    const bool printerEnlarge = (p.stg_mask & STG_ENLARGE) != 0;
    ShowItem(dialog, IDC_MAIN_ENLARGE, !printerEnlarge, !printerEnlarge);
    ShowItem(dialog, IDC_MAIN_ENLARGE_PRINTER, printerEnlarge, printerEnlarge);
    ShowItem(dialog, IDC_MAIN_ENLARGE_PRINTER_NOTE, printerEnlarge, printerEnlarge);
    EnableItem(dialog, IDC_MAIN_INTERPOLATION_LABEL, !g_splitPending);
    EnableItem(dialog, IDC_MAIN_INTERPOLATION, !g_splitPending);
}

// Skipped while the page is updating, so a refresh in progress never writes partly filled controls
// back into the working device mode.
void MainPageApply(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context || IsUpdating(dialog)) return;
    DriverDevMode& dm = context->devMode;
    const PrinterDescription* model = context->model;
    // The paper comes from the combo, falling back to 0. A paper missing from the description
    // leaves the form name, size and borderless fields as they were, though both field bits are
    // still set.
    dm.dm.dmPaperSize = static_cast<SHORT>(ComboGetSelData(dialog, IDC_MAIN_PAPER, 0));
    const PaperOption* paper = FindPaperOption(model, static_cast<WORD>(dm.dm.dmPaperSize));
    if (paper) {
        CopyFormName(&dm, OptionName(reinterpret_cast<const OptionNode*>(paper)));
        SetPaperSizeFromOption(&dm, paper);
        BorderlessFromPaper(&dm.priv, paper);
    }
    dm.dm.dmFields |= DM_PAPERSIZE | DM_FORMNAME;
    dm.dm.dmOrientation = IsChecked(dialog, IDC_MAIN_PORTRAIT) ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    // Copies fall back to 1 and scaling to 100 when the feature is absent; otherwise the edits are
    // clamped to the feature's range.
    dm.dm.dmCopies = static_cast<SHORT>(ReadClampedEdit(dialog, IDC_MAIN_COPIES, 1, FEATURE_COPIES));
    dm.priv.main_scaling = static_cast<WORD>(ReadClampedEdit(dialog, IDC_MAIN_SCALING, 100, FEATURE_SCALING));
    if (Switch(model, SWITCH_LAMINATE) != 0)
        dm.priv.laminate = static_cast<WORD>(ComboGetSelData(dialog, IDC_MAIN_LAMINATE, 0));
    if (Switch(model, SWITCH_CUT) != 0) {
        dm.priv.cut_choice = static_cast<WORD>(ComboGetSelData(dialog, IDC_MAIN_CUT, 0));
        // cutcount_div follows the chosen cut value's option. When no option of the paper's slot
        // matches, it keeps its previous value.
        if (paper && paper->cutSlot > 0) {
            const OptionNode* o = GetCutFirstOption(model, paper->cutSlot);
            for (WORD n = GetCutOptionCount(model, paper->cutSlot); o && n > 0; o = NextOption(o), --n)
                if (OptionU16(o, OPT_CHOICE_VALUE) == dm.priv.cut_choice) {
                    dm.priv.cutcount_div = OptionU16(o, CUT_COUNT_OFFSET);
                    break;
                }
        }
    }
    if (Switch(model, SWITCH_HANDLE_MODE) != 0) dm.priv.handlemode = IsChecked(dialog, IDC_MAIN_HANDLE_MODE) ? 1 : 0;
    if (context->pageFlags & UIPF_SPLIT_LIST) {
        SplitFromSelection(dialog, &dm.priv);
        dm.priv.main_screenorder = static_cast<WORD>(ComboGetSelData(dialog, IDC_MAIN_ORDER, 1));
        if (IsChecked(dialog, IDC_MAIN_PRINT_NOW))
            dm.priv.flags |= DMPF_PRINT_NOW;
        else
            dm.priv.flags &= ~DMPF_PRINT_NOW;
    }
    dm.priv.main_enlarge = IsChecked(dialog, IDC_MAIN_ENLARGE) ? 1 : 0;
    // Passing the current interpolation as the fallback keeps it when the list has no selection.
    dm.priv.main_interpolation =
        static_cast<WORD>(ComboGetSelData(dialog, IDC_MAIN_INTERPOLATION, dm.priv.main_interpolation));
}

void MainPageDefaults(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    // Must be set before RestorePageDefaults, which calls TakeMainDefaults and then ShowDefaults.
    g_copySplitDefaults = (context->pageFlags & UIPF_SPLIT_LIST) != 0;
    RestorePageDefaults(dialog, TakeMainDefaults, ShowDefaults);
}

void PaperSelectionChanged(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    const PrinterDescription* model = context->model;
    // Falls back to the current paper size when the combo has no selection. A paper the
    // description lacks is replaced by the description's selected paper option, and with neither
    // the change does nothing.
    const WORD id = static_cast<WORD>(ComboGetSelData(dialog, IDC_MAIN_PAPER, context->devMode.dm.dmPaperSize));
    const PaperOption* paper = FindPaperOption(model, id);
    if (!paper) {
        const OptionNode* selected = GetSelectedOption(model, FEATURE_PAPER);
        paper = selected ? AsPaper(selected) : nullptr;
    }
    if (!paper) return;
    if (Switch(model, SWITCH_CUT) != 0) {
        // The new paper's cut choices, with the current choice (or the first) shown.
        FillCutList(dialog, context, paper);
        ComboSelectByData(dialog, IDC_MAIN_CUT, context->devMode.priv.cut_choice);
    }
    // The orientation follows the paper only when the device option says so (0 when the
    // description has none), and only for a paper orientation of exactly portrait or landscape.
    if (DeviceField(model, DEVICE_PAPER_ORIENTS, 0) == 0) return;
    if (paper->orientation == DMORIENT_PORTRAIT || paper->orientation == DMORIENT_LANDSCAPE) {
        CheckRadioByIndex(dialog, IDC_MAIN_PORTRAIT, IDC_MAIN_LANDSCAPE, paper->orientation - 1);
        context->devMode.dm.dmOrientation = static_cast<SHORT>(paper->orientation);
    }
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitPageContext(dialog, lParam, PAGE_SLOT_NONE, FALSE);
        if (const PrinterDescription* model = GetPageModel(dialog)) {
            int id = IDC_ABOUT_FIRST_TEXT;
            // The about-text options fill the text controls in order. Filling stops when either
            // the options or the control ids run out, and an option without a string leaves its
            // control as the template has it.
            for (const OptionNode* o = GetFirstOption(model, FEATURE_ABOUT_TEXT); o && id <= IDC_ABOUT_LAST_TEXT;
                 o = NextOption(o), ++id)
                if (const WCHAR* text = OptionString(o)) SetDlgItemTextW(dialog, id, text);
        }
        ClearUpdating(dialog);
        return TRUE;
    }
    // Both OK and Cancel close the dialog with 1.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK MainPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitPageContext(dialog, lParam, PAGE_SLOT_MAIN, TRUE);
            UiContext* context = GetUiContext(dialog);
            if (!context) return FALSE;
            MainPageSetup(dialog);
            MainPageRefresh(dialog);
            // Taken after the first refresh, so the paper shown at opening is the one a later
            // selection change is compared with.
            g_lastPaperId = static_cast<WORD>(ComboGetSelData(dialog, IDC_MAIN_PAPER, 0));
            ClearUpdating(dialog);
            // Set after the first show, so mounted paper is written into the working device mode
            // only at first initialisation.
            context->pageFlags |= UIPF_MAIN_PAGE_READY;
            SetPageAlive(PAGE_SLOT_MAIN, TRUE);
            return FALSE;
        }
        case WM_DESTROY:
            SetPageAlive(PAGE_SLOT_MAIN, FALSE);
            return FALSE;
        case WM_NOTIFY:
            switch (reinterpret_cast<NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    // Another page may have changed the fields this page shares with it
                    // (enlargement, interpolation, copies): show the working device mode,
                    // so that leaving the page does not write older values back. The
                    // mounted paper was offered when the page opened; the user's paper
                    // choice since then stands.
                    SetUpdating(dialog);
                    ShowMainPageValues(dialog, false);
                    ClearUpdating(dialog);
                    MainPageEnable(dialog);
                    break;
                case PSN_KILLACTIVE:
                    // Leaving the page writes its controls into the working device mode, where the
                    // layout page reads the shared fields.
                    MainPageApply(dialog);
                    break;
                case PSN_APPLY:
                    // A page not shown holds the values of when it was left; the layout page
                    // may have changed the fields they share since.
                    if (!IsCurrentPage(dialog)) {
                        SetUpdating(dialog);
                        ShowMainPageValues(dialog, false);
                        ClearUpdating(dialog);
                    }
                    MainPageApply(dialog);
                    // The sheet result is set to OK before the page is marked changed.
                    SetSheetResultOk(dialog);
                    MarkPageChanged(dialog);
                    break;
            }
            return FALSE;
        case WM_VSCROLL:
            return StepCopiesScroll(dialog, wParam, reinterpret_cast<HWND>(lParam), TRUE);
        case WM_MEASUREITEM:
            // Answered without setting a size.
            return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!item || item->CtlID != IDC_MAIN_PREVIEW) return FALSE;
            // Only full redraws draw the preview; selection and focus actions are answered without
            // drawing.
            if (item->itemAction & ODA_DRAWENTIRE) DrawLayoutPreview(dialog, item);
            return TRUE;
        }
        case WM_COMMAND:
            OnMainCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
    }
    return FALSE;
}

}  // namespace ui
