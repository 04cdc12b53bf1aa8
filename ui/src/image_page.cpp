// The image adjustment page: its children, the values they show and read back, the
// colour-matching enable rules and restore defaults.
#include "image_page.h"

#include <cstring>

#include "adjust_preview.h"
#include "common/devmode_ops.h"
#include "common/helper_libraries.h"
#include "common/printer_access.h"
#include "control_triples.h"
#include "grey_balance.h"
#include "page_mechanics.h"
#include "print_adjust.h"
#include "win/commctrl.h"
#include "win/prsht.h"

namespace ui {

namespace {

// Children are placed this many pixels from the top of the page: lower when the model shows
// previews, which leaves room for the preview above them.
#define IMAGE_CHILD_TOP_WITH_PREVIEW 149
#define IMAGE_CHILD_TOP 45
#define CHILD_NAME_CHARS 100
#define GAMMA_LABEL_CHARS 32
#define READ_EDIT_CHARS 16
#define LUT_MESSAGE_CHARS 128
// The option offset whose value ReadImagePageValues stores as profile_mask for the chosen profile.
#define PROFILE_MASK_OFFSET 22

// A child's dialog template and its name string. The entries follow the child indexes, because
// InitImagePage looks them up by index.
struct ChildSpec {
    WORD templateId;
    WORD nameId;
};
const ChildSpec kChildren[UI_IMAGE_CHILDREN] = {{4, 1100}, {6, 1101}, {5, 1102}, {327, 1145}, {15, 1114}};

// These are indexes into kAdjustTriples. The colour balance child has three triples and the
// quality child four.
const int kBalanceTriples[] = {0, 1, 2};       // red, green, blue in the first table
const int kQualityTriples[] = {5, 3, 6, 4};    // sharpness, dark, tone, light
// Indexes, within kAdjustTriples, of the two quality triples that a setting lock can take from the
// printer.
#define TRIPLE_SHARPNESS 5
#define TRIPLE_TONE 6

// A value the job takes from the printer (setting lock) is shown but not changed here.
bool TakenFromPrinter(const DevModePrivate& p, int triple) {
    // Only sharpness, under STG_SHARPNESS, and tone, under STG_TONE, can be locked. Dark and light
    // are always editable.
    return (triple == TRIPLE_SHARPNESS && (p.stg_mask & STG_SHARPNESS)) || (triple == TRIPLE_TONE && (p.stg_mask & STG_TONE));
}

// Disables the track bar, edit and up-down of each locked triple. The gamma combo and its label
// are locked by STG_GAMMA, but only when the model has a gamma list, because otherwise
// InitImagePage hides them.
void LockQualityControls(const UiContext* context, HWND quality) {
    const DevModePrivate& p = context->devMode.priv;
    for (int i : {TRIPLE_SHARPNESS, TRIPLE_TONE}) {
        const ControlTriple& t = kAdjustTriples[i];
        for (int id : {t.trackBar, t.edit, t.upDown}) EnableControl(quality, id, !TakenFromPrinter(p, i));
    }
    if (ModelSwitch(context->model, SWITCH_GAMMA_LIST) != 0)
        for (int id : {IDC_QUALITY_GAMMA, IDC_QUALITY_GAMMA_LABEL}) EnableControl(quality, id, !(p.stg_mask & STG_GAMMA));
}

// One combo item per option of the feature: its label string, its value as item data.
void FillFeatureCombo(HWND dialog, const UiContext* context, int id, FeatureId feature) {
    Item(dialog, id, CB_RESETCONTENT);
    WCHAR text[GAMMA_LABEL_CHARS + 1];
    for (const OptionNode* o = GetFirstOption(context->model, feature); o; o = NextOption(o)) {
        // An option whose label string does not load falls back to its own name, cut to 32
        // characters.
        LoadResourceText(context, OptionU16(o, OPT_CHOICE_LABEL), text, GAMMA_LABEL_CHARS + 1);
        if (!text[0]) {
            const WCHAR* name = OptionName(o);
            int i = 0;
            for (; name && name[i] && i < GAMMA_LABEL_CHARS; ++i) text[i] = name[i];
            text[i] = 0;
        }
        const LRESULT index = Item(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (index >= 0) Item(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), OptionU16(o, OPT_CHOICE_VALUE));
    }
}

// The gamma of the list, or the device mode's own when the list has no choice.
WORD GammaChoice(HWND quality, WORD current) {
    // The current value is passed along as the result for a combo that has no selection.
    return static_cast<WORD>(ComboGetSelData(quality, IDC_QUALITY_GAMMA, current));
}

// An edit that holds nothing (or only a minus sign) is read as 0.
void ZeroEmptyEdit(HWND dialog, int id, bool minusToo) {
    WCHAR text[READ_EDIT_CHARS] = {};
    GetDlgItemTextW(dialog, id, text, READ_EDIT_CHARS);
    // For example, "" and "-" both become "0" when minusToo is set. Without it, a lone minus sign
    // is left in place.
    if (text[0] == 0 || (minusToo && text[0] == u'-' && text[1] == 0)) SetDlgItemTextW(dialog, id, u"0");
}

// Tone, dark, light, sharpness and gamma are also set on the tone page: the image quality
// child shows the working device mode's values of them.
void ShowSharedToneValues(UiContext* context) {
    HWND quality = ImageChildOf(context, IMAGE_CHILD_QUALITY);
    if (!quality) return;
    // Updating is held at 1 while the values are written and then put back. A caller that was
    // already updating stays updating.
    const DWORD wasUpdating = context->updating;
    context->updating = 1;
    for (int i : kQualityTriples) ShowControlTriple(quality, context->devMode.priv, kAdjustTriples[i], 0);
    ComboSelectByData(quality, IDC_QUALITY_GAMMA, context->devMode.priv.adj_gamma);
    context->updating = wasUpdating;
}

// A LUT path typed into the edit is taken only when it names a LUT file; the user is told
// otherwise. TRUE when the path may be taken.
BOOL CheckTypedLutFile(UiContext* context) {
    HWND matching = ImageChildOf(context, IMAGE_CHILD_MATCHING);
    if (!matching || ModelSwitch(context->model, SWITCH_LUT) == 0 || !IsChecked(matching, IDC_MATCH_LUT)) return TRUE;
    WCHAR path[DEVMODE_LUTFILE_CHARS] = {};
    GetDlgItemTextW(matching, IDC_MATCH_LUT_PATH, path, DEVMODE_LUTFILE_CHARS);
    // The buffer was zeroed first, so the characters after the typed path are 0. The comparison
    // over the whole buffer then matches only a stored path that is zero past its end too.
    if (path[0] == 0 || std::memcmp(path, context->devMode.priv.lutfile, sizeof path) == 0 || IsValidLutFile(path))
        return TRUE;
    WCHAR title[MAX_PATH] = {}, message[LUT_MESSAGE_CHARS] = {};
    LoadResourceText(context, IDS_LUT_TITLE, title, MAX_PATH);
    LoadResourceText(context, IDS_LUT_INVALID, message, LUT_MESSAGE_CHARS);
    MessageBoxW(ImagePageOf(context), message, title, MB_ICONHAND);
    return FALSE;
}

// Copies from the defaults only the members this page edits. Image_page and stg_mask are left
// alone. Of flags, only the thumbnail bit is taken. For example, a working mode with the bit set
// gets it cleared when the defaults lack it, and its other bits are kept.
void CopyImageDefaults(DriverDevMode* working, const DriverDevMode* defaults) {
    DevModePrivate& w = working->priv;
    const DevModePrivate& d = defaults->priv;
    w.adjustr = d.adjustr;
    w.adjustg = d.adjustg;
    w.adjustb = d.adjustb;
    w.adj_sharpness = d.adj_sharpness;
    w.adj_dark = d.adj_dark;
    w.adj_tone = d.adj_tone;
    w.adj_light = d.adj_light;
    w.adj_gamma = d.adj_gamma;
    w.color_matching = d.color_matching;
    w.profile = d.profile;
    w.profile_mask = d.profile_mask;
    w.lut_enabled = d.lut_enabled;
    std::memcpy(w.lutfile, d.lutfile, sizeof w.lutfile);
    w.graybalance_type = d.graybalance_type;
    w.adjust_chart = d.adjust_chart;
    w.graybalance_x = d.graybalance_x;
    w.graybalance_y = d.graybalance_y;
    w.graybalance_step = d.graybalance_step;
    w.graybalance_a = d.graybalance_a;
    w.graybalance_b = d.graybalance_b;
    w.chart_neutral = d.chart_neutral;
    w.print_adjust = d.print_adjust;
    w.printadjust_pattern = d.printadjust_pattern;
    w.printadjust_color = d.printadjust_color;
    w.printadjust_step = d.printadjust_step;
    w.printadjust_patterns = d.printadjust_patterns;
    std::memcpy(w.hue, d.hue, sizeof w.hue);
    std::memcpy(w.sat, d.sat, sizeof w.sat);
    std::memcpy(w.val, d.val, sizeof w.val);
    std::memcpy(w.intensity, d.intensity, sizeof w.intensity);
    w.flags = (w.flags & ~DMPF_SAVE_THUMBNAIL) | (d.flags & DMPF_SAVE_THUMBNAIL);
}

// Restores through RestorePageDefaults with this page's copier and display. The chart position is
// redrawn when the grey child is the one shown, because its x and y may have changed.
void RestoreImageDefaults(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    RestorePageDefaults(page, CopyImageDefaults, ShowImagePageValues);
    RefreshPreviews(page);
    if (context->devMode.priv.image_page == IMAGE_CHILD_GREY_BALANCE)
        if (HWND grey = ImageChildOf(context, IMAGE_CHILD_GREY_BALANCE)) RedrawChartPosition(grey);
}

// The selection's item data is the child index. Selections outside the range, children that were
// not made, and the child already shown are ignored. Image_page is stored in the device mode, so
// the job remembers which child was last shown.
void SwitchChild(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    const LRESULT chosen = ComboGetSelData(page, IDC_IMAGE_CHILD_CHOICE, 0);
    if (chosen < 0 || chosen >= UI_IMAGE_CHILDREN || !context->imageChildWindow[chosen]) return;
    WORD& current = context->devMode.priv.image_page;
    if (chosen == current) return;
    if (HWND old = ImageChildOf(context, current)) ShowWindow(old, SW_HIDE);
    current = static_cast<WORD>(chosen);
    ShowWindow(context->imageChildWindow[current], SW_SHOW);
    UpdateImagePageEnables(page);
}

// The indexes are clamped before ResetPreviewState reads printadjust_color. They are clamped again
// after InitImagePage, because only then do the child windows exist to check image_page against.
// Only the chosen child is shown; CreateImageChild leaves all of them hidden.
void OnPageInit(HWND page, LPARAM lParam) {
    InitPageContext(page, lParam, PAGE_SLOT_IMAGE, TRUE);
    UiContext* context = GetUiContext(page);
    if (!context) return;
    ClampImageIndexes(context, &context->devMode.priv);
    ResetPreviewState(context->devMode.priv.printadjust_color);
    InitImagePage(page);
    ClampImageIndexes(context, &context->devMode.priv);
    ShowImagePageValues(page);
    // Without the image-adjust library the previews are drawn unadjusted; the page works.
    if (ModelSwitch(context->model, SWITCH_PREVIEWS) == 1)
        LoadImageAdjustLibrary(context->printer, &context->imageAdjustBinding);
    if (HWND child = ImageChildOf(context, context->devMode.priv.image_page)) ShowWindow(child, SW_SHOW);
    // The page is marked alive only after its values are shown and updating is cleared.
    ClearUpdating(page);
    SetPageAlive(PAGE_SLOT_IMAGE, TRUE);
}

// The original procedures of every subclassed edit are put back while the windows still exist. The
// slot is marked dead even without a context.
void OnPageDestroy(HWND page) {
    if (UiContext* context = GetUiContext(page)) {
        for (int i : {IMAGE_CHILD_COLOUR_BALANCE, IMAGE_CHILD_QUALITY})
            if (HWND child = ImageChildOf(context, i)) RestoreTripleProcs(child, kAdjustTriples);
        if (HWND child = ImageChildOf(context, IMAGE_CHILD_PRINT_ADJUST)) RestoreTripleProcs(child, kColourTriples);
        if (HWND child = ImageChildOf(context, IMAGE_CHILD_GREY_BALANCE))
            for (int id : {IDC_GREY_X, IDC_GREY_Y, IDC_GREY_STEP, IDC_GREY_A, IDC_GREY_B}) RestoreWindowProc(child, id);
        FreeImageAdjustLibrary(&context->imageAdjustBinding);
    }
    SetPageAlive(PAGE_SLOT_IMAGE, FALSE);
}

// On activation, the page takes up tone values another page may have changed. On leaving, the
// values are read without apply. A failed read (an invalid LUT file) sets TRUE in DWLP_MSGRESULT,
// which keeps the page. On apply, a failed read returns PSNRET_INVALID_NOCHANGEPAGE.
INT_PTR OnNotify(HWND page, const NMHDR* header) {
    UiContext* context = GetUiContext(page);
    if (!context || !header) return FALSE;
    switch (header->code) {
        case PSN_SETACTIVE:
            ShowSharedToneValues(context);
            UpdateImagePageEnables(page);
            return FALSE;
        case PSN_KILLACTIVE:
            if (!ReadImagePageValues(page, FALSE)) {
                SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case PSN_APPLY:
            // Another page may have changed the shared tone values since this one was left.
            if (!IsCurrentPage(page)) ShowSharedToneValues(context);
            if (!ReadImagePageValues(page, TRUE)) {
                SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
                return TRUE;
            }
            SetSheetResultOk(page);
            MarkPageChanged(page);
            return FALSE;
    }
    return FALSE;
}

void OnPageCommand(HWND page, int id, UINT code) {
    UiContext* context = GetUiContext(page);
    // Ids outside IDC_RESTORE_DEFAULTS to IDC_IMAGE_SAVE_THUMBNAIL are ignored. Ids inside that
    // range with no case here go to PrintAdjustPageCommand.
    if (!context || id < IDC_RESTORE_DEFAULTS || id > IDC_IMAGE_SAVE_THUMBNAIL) return;
    switch (id) {
        case IDC_RESTORE_DEFAULTS:
            if (code == BN_CLICKED) RestoreImageDefaults(page);
            return;
        case IDC_IMAGE_CHILD_CHOICE:
            if (code == CBN_SELCHANGE) SwitchChild(page);
            return;
        case IDC_IMAGE_SAVE_THUMBNAIL:
            if (code != BN_CLICKED) return;
            // The thumbnail flag is stored at once, so the previews follow it.
            if (IsChecked(page, IDC_IMAGE_SAVE_THUMBNAIL))
                context->devMode.priv.flags |= DMPF_SAVE_THUMBNAIL;
            else
                context->devMode.priv.flags &= ~DMPF_SAVE_THUMBNAIL;
            RefreshPreviews(page);
            return;
        default:
            PrintAdjustPageCommand(page, id, code);
            return;
    }
}

// The LUT file choice of the colour matching child.
void ChooseLutFile(HWND matching) {
    UiContext* context = GetUiContext(matching);
    if (!context) return;
    WCHAR title[MAX_PATH] = {}, filterName[MAX_PATH] = {};
    LoadResourceText(context, IDS_LUT_TITLE, title, MAX_PATH);
    LoadResourceText(context, IDS_LUT_FILTER, filterName, MAX_PATH);
    // "<name> (*.LUT)", its pattern, and the closing empty entry.
    WCHAR filter[MAX_PATH + 32] = {};
    size_t n = 0;
    auto put = [&](const char16_t* s) {
        // Copying stops at MAX_PATH + 28 characters. The two separators and the final terminator
        // then land at most at MAX_PATH + 30, inside the buffer of MAX_PATH + 32, however long the
        // loaded name is.
        for (; *s && n < MAX_PATH + 28; ++s) filter[n++] = *s;
    };
    put(filterName);
    put(u" (*.LUT)");
    filter[n++] = 0;
    put(u"*.LUT");
    filter[n++] = 0;
    filter[n] = 0;
    // The name box opens showing the pattern. nMaxFile matches the 256-character buffer.
    WCHAR file[256] = u"*.LUT";
    WCHAR fileTitle[256] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = matching;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 256;
    ofn.lpstrFileTitle = fileTitle;
    ofn.nMaxFileTitle = 256;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = u"LUT";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetOpenFileNameW(&ofn)) return;
    // A valid file only fills the edit. The device mode takes it when the page's values are read.
    if (IsValidLutFile(file)) {
        SetDlgItemTextW(matching, IDC_MATCH_LUT_PATH, file);
        return;
    }
    WCHAR message[LUT_MESSAGE_CHARS] = {};
    LoadResourceText(context, IDS_LUT_INVALID, message, LUT_MESSAGE_CHARS);
    MessageBoxW(matching, message, title, MB_ICONHAND);
}

// Marks the sheet changed, and refreshes the previews when asked.
void ChildChanged(HWND child, bool refresh) {
    HWND page = GetParent(child);
    MarkPageChanged(page);
    if (refresh) RefreshPreviews(page);
}

// Ids 213 to 215 and 244 to 247 are the triple edits that ReadImagePageValues also zeroes. On
// leaving one, its value is held to the model's range, and only a held change marks the sheet
// changed and refreshes the previews.
void OnChildCommand(HWND child, int id, UINT code) {
    UiContext* context = GetUiContext(child);
    if (!context) return;
    switch (id) {
        case IDOK:
        case IDCANCEL:
            EndDialog(child, id == IDOK ? 1 : 2);
            return;
        case 213: case 214: case 215: case 244: case 245: case 246: case 247:
            if (code == EN_KILLFOCUS && ClampControlTripleEdit(child, context->model, id, kAdjustTriples, TRUE))
                ChildChanged(child, true);
            return;
        case IDC_MATCH_LUT_BROWSE:
            ChooseLutFile(child);
            return;
        case IDC_MATCH_PROFILE:
            // A new profile marks the sheet changed but does not refresh the previews.
            if (code == CBN_SELCHANGE) ChildChanged(child, false);
            return;
        case IDC_MATCH_LUT:
            if (code != BN_CLICKED) return;
            // The LUT check box changes which of the path, browse and profile controls are
            // enabled.
            UpdateImagePageEnables(ImagePageOf(context));
            ChildChanged(child, false);
            return;
        case IDC_MATCH_NONE: case IDC_MATCH_SYSTEM: case IDC_MATCH_DRIVER:
            if (code != BN_CLICKED) return;
            UpdateImagePageEnables(ImagePageOf(context));
            ChildChanged(child, true);
            return;
        case IDC_QUALITY_GAMMA:
            if (code != CBN_SELCHANGE) return;
            MarkPageChanged(GetParent(child));
            // Gamma is stored before the refresh, so the previews are drawn with the new value.
            context->devMode.priv.adj_gamma = GammaChoice(child, context->devMode.priv.adj_gamma);
            RefreshPreviews(GetParent(child));
            return;
    }
    // Other ids go to the grey-balance child first, and to the print-adjust child when that one
    // declines them.
    if (!GreyBalanceCommand(child, id, code)) PrintAdjustCommand(child, id, code);
}

// Track bars arrive as horizontal scrolls and up-downs as vertical ones. A triple move invalidates
// the page preview, and the print-adjust strip too while that child is shown. Up-downs the triples
// do not take go to the grey-balance child, then to print adjust.
void OnChildScroll(HWND child, HWND bar, BOOL isUpDown) {
    UiContext* context = GetUiContext(child);
    if (!context) return;
    if (ScrollControlTriple(child, context->model, bar, kAdjustTriples, isUpDown)) {
        HWND page = GetParent(child);
        MarkPageChanged(page);
        InvalidatePreview(page, IDC_IMAGE_PREVIEW);
        if (context->devMode.priv.image_page == IMAGE_CHILD_PRINT_ADJUST)
            if (HWND pa = ImageChildOf(context, IMAGE_CHILD_PRINT_ADJUST)) InvalidatePreview(pa, IDC_PA_STRIP);
        return;
    }
    if (isUpDown && GreyBalanceScroll(child, bar)) return;
    PrintAdjustScroll(child, bar, isUpDown);
}

}  // namespace

UiContext* ImageContext(HWND dialog) { return GetUiContext(dialog); }

// Null without a context.
HWND ImagePageOf(const UiContext* context) { return context ? context->pageWindow[PAGE_SLOT_IMAGE] : nullptr; }

// Null for a null context or an index outside the children, so a bad image_page never indexes past
// the array.
HWND ImageChildOf(const UiContext* context, int index) {
    return context && index >= 0 && index < UI_IMAGE_CHILDREN ? context->imageChildWindow[index] : nullptr;
}

// Reads the value at the offset in the first option of the model's UI switches. A model without
// that feature reads every switch as 0.
WORD ModelSwitch(const PrinterDescription* model, size_t offset) {
    const OptionNode* o = GetFirstOption(model, FEATURE_UI_SWITCHES);
    return o ? OptionU16(o, offset) : 0;
}

// Reads the value at the offset in the first option of FEATURE_DEVICE, or 0 when the model has
// none.
WORD DeviceOption(const PrinterDescription* model, size_t offset) {
    const OptionNode* o = GetFirstOption(model, FEATURE_DEVICE);
    return o ? OptionU16(o, offset) : 0;
}

// Sets the enabled state, then the visibility. Ids the dialog lacks are skipped.
void ShowControl(HWND dialog, int id, bool shown, bool enabled) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return;
    EnableWindow(item, enabled ? TRUE : FALSE);
    ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

void EnableControl(HWND dialog, int id, bool enabled) {
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

// False for a null dialog.
bool IsChecked(HWND dialog, int id) { return dialog && IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The text is left empty when the string is missing or fails to load, so callers can test text[0].
void LoadResourceText(const UiContext* context, UINT id, WCHAR* text, int chars) {
    text[0] = 0;
    if (LoadStringW(context->resourceLibrary, id, text, chars) <= 0) text[0] = 0;
}

// Before the children are made, every window is null, so only the upper bound on image_page
// applies. Afterwards, an index whose child was not made goes back as well; for example,
// image_page 3 with no such child becomes the colour balance child. Out-of-range pattern and
// colour indexes become 0.
void ClampImageIndexes(const UiContext* context, DevModePrivate* priv) {
    // A child the model does not make shows as the first one.
    if (priv->image_page >= UI_IMAGE_CHILDREN ||
        (context->imageChildWindow[IMAGE_CHILD_COLOUR_BALANCE] && !context->imageChildWindow[priv->image_page]))
        priv->image_page = IMAGE_CHILD_COLOUR_BALANCE;
    if (priv->printadjust_pattern >= PRINT_ADJUST_PATTERNS) priv->printadjust_pattern = 0;
    if (priv->printadjust_color >= COLOUR_COUNT) priv->printadjust_color = 0;
}

// Makes a hidden modeless child with the context as its parameter, places it and parents it to the
// page. Its name is added to the page's choice combo with the child index as item data, which is
// how SwitchChild finds it. A child that fails gets no combo entry.
HWND CreateImageChild(HWND page, UiContext* context, WORD templateId, WORD nameStringId, int index) {
    HWND child = CreateDialogParamW(context->resourceLibrary, MAKEINTRESOURCEW(templateId), page,
                                    ImageAdjustChildProc, reinterpret_cast<LPARAM>(context));
    if (!child) return nullptr;
    const int top = ModelSwitch(context->model, SWITCH_PREVIEWS) != 0 ? IMAGE_CHILD_TOP_WITH_PREVIEW : IMAGE_CHILD_TOP;
    SetWindowPos(child, nullptr, 0, top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    ShowWindow(child, SW_HIDE);
    SetParent(child, page);
    WCHAR name[CHILD_NAME_CHARS + 1];
    LoadResourceText(context, nameStringId, name, CHILD_NAME_CHARS + 1);
    const LRESULT item = Item(page, IDC_IMAGE_CHILD_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (item >= 0) Item(page, IDC_IMAGE_CHILD_CHOICE, CB_SETITEMDATA, static_cast<WPARAM>(item), index);
    return child;
}

// Colour balance, quality and matching are always attempted. Grey balance is made only for a
// non-zero kind, and prepared only when it was made. Print adjust is made when offered; otherwise
// its page controls are hidden and disabled. The thumbnail box stays only when the switch is
// exactly 1.
void InitImagePage(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    const PrinterDescription* model = context->model;
    auto make = [&](int index) {
        context->imageChildWindow[index] =
            CreateImageChild(page, context, kChildren[index].templateId, kChildren[index].nameId, index);
        return context->imageChildWindow[index];
    };
    if (HWND balance = make(IMAGE_CHILD_COLOUR_BALANCE))
        for (int i : kBalanceTriples) SetupControlTriple(balance, model, kAdjustTriples[i]);
    if (HWND quality = make(IMAGE_CHILD_QUALITY)) {
        for (int i : kQualityTriples) SetupControlTriple(quality, model, kAdjustTriples[i]);
        if (ModelSwitch(model, SWITCH_GAMMA_LIST) != 0) {
            FillFeatureCombo(quality, context, IDC_QUALITY_GAMMA, FEATURE_GAMMA);
        } else {
            ShowControl(quality, IDC_QUALITY_GAMMA, false, false);
            ShowControl(quality, IDC_QUALITY_GAMMA_LABEL, false, false);
        }
    }
    if (HWND matching = make(IMAGE_CHILD_MATCHING))
        FillFeatureCombo(matching, context, IDC_MATCH_PROFILE, FEATURE_COLOR_PROFILE);
    if (DeviceOption(model, DEVICE_GREY_BALANCE_KIND) != 0 && make(IMAGE_CHILD_GREY_BALANCE))
        PrepareGreyBalanceChild(context);
    if (PrintAdjustOffered(context) && make(IMAGE_CHILD_PRINT_ADJUST)) {
        PreparePrintAdjust(context);
    } else {
        for (int id : {IDC_IMAGE_PRINT_ADJUST, IDC_IMAGE_PA_HELP, IDC_IMAGE_PA_STEP_LABEL, IDC_IMAGE_PA_STEP,
                       IDC_IMAGE_PA_STEP_SPIN})
            ShowControl(page, id, false, false);
    }
    if (ModelSwitch(model, SWITCH_THUMBNAIL) != 1) ShowControl(page, IDC_IMAGE_SAVE_THUMBNAIL, false, false);
}

// Clamps first, because image_page selects the child combo entry. A color_matching of 1 checks
// driver, 2 checks system, and any other value checks none. The grey-balance kind and the enables
// come last, because they depend on the check boxes and combo selections just set.
void ShowImagePageValues(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    DevModePrivate& p = context->devMode.priv;
    ClampImageIndexes(context, &p);
    if (HWND balance = ImageChildOf(context, IMAGE_CHILD_COLOUR_BALANCE))
        for (int i : kBalanceTriples) ShowControlTriple(balance, p, kAdjustTriples[i], 0);
    if (HWND matching = ImageChildOf(context, IMAGE_CHILD_MATCHING)) {
        const int radio = p.color_matching == 1 ? IDC_MATCH_DRIVER : p.color_matching == 2 ? IDC_MATCH_SYSTEM : IDC_MATCH_NONE;
        for (int id : {IDC_MATCH_NONE, IDC_MATCH_SYSTEM, IDC_MATCH_DRIVER})
            CheckDlgButton(matching, id, id == radio ? BST_CHECKED : BST_UNCHECKED);
        ComboSelectByData(matching, IDC_MATCH_PROFILE, p.profile);
        if (ModelSwitch(context->model, SWITCH_LUT) != 0) {
            CheckDlgButton(matching, IDC_MATCH_LUT, p.lut_enabled ? BST_CHECKED : BST_UNCHECKED);
            // The stored path is copied and terminated here, so the edit never reads past the
            // field.
            WCHAR path[DEVMODE_LUTFILE_CHARS];
            std::memcpy(path, p.lutfile, sizeof path);
            path[DEVMODE_LUTFILE_CHARS - 1] = 0;
            SetDlgItemTextW(matching, IDC_MATCH_LUT_PATH, path);
        }
    }
    if (HWND quality = ImageChildOf(context, IMAGE_CHILD_QUALITY)) {
        for (int i : kQualityTriples) ShowControlTriple(quality, p, kAdjustTriples[i], 0);
        ComboSelectByData(quality, IDC_QUALITY_GAMMA, p.adj_gamma);
    }
    ShowGreyBalanceValues(context);
    if (ModelSwitch(context->model, SWITCH_THUMBNAIL) == 1)
        CheckDlgButton(page, IDC_IMAGE_SAVE_THUMBNAIL, (p.flags & DMPF_SAVE_THUMBNAIL) ? BST_CHECKED : BST_UNCHECKED);
    ComboSelectByData(page, IDC_IMAGE_CHILD_CHOICE, p.image_page);
    ShowPrintAdjustValues(context);
    ShowGrayBalanceKind(page);
    UpdateImagePageEnables(page);
}

// Returns TRUE without reading while the page is being updated. FALSE comes only from the LUT
// check. The model's defaults are built first for the grey-balance reset. Empty edits are set to 0
// before they are read; edit 244 keeps a lone minus sign.
BOOL ReadImagePageValues(HWND page, BOOL apply) {
    UiContext* context = GetUiContext(page);
    if (!context || IsUpdating(page)) return TRUE;
    if (!CheckTypedLutFile(context)) return FALSE;
    const PrinterDescription* model = context->model;
    DriverDevMode defaults{};
    BuildDefaultDevMode(&defaults, context->devMode.dm.dmDeviceName, model, context->printer);
    HWND balance = ImageChildOf(context, IMAGE_CHILD_COLOUR_BALANCE);
    HWND quality = ImageChildOf(context, IMAGE_CHILD_QUALITY);
    HWND matching = ImageChildOf(context, IMAGE_CHILD_MATCHING);
    for (int id : {213, 214, 215}) ZeroEmptyEdit(balance, id, true);
    for (int id : {245, 246, 247}) ZeroEmptyEdit(quality, id, true);
    ZeroEmptyEdit(quality, 244, false);
    NormaliseGreyBalanceEdits(context);
    SetUpdating(page);
    DriverDevMode& dm = context->devMode;
    DevModePrivate& p = dm.priv;
    if (balance)
        for (int i : kBalanceTriples) StoreControlTriple(balance, model, &p, kAdjustTriples[i], 0);
    if (matching) {
        if (IsChecked(matching, IDC_MATCH_NONE))
            p.color_matching = 0;
        else if (IsChecked(matching, IDC_MATCH_SYSTEM))
            p.color_matching = 2;
        else if (IsChecked(matching, IDC_MATCH_DRIVER))
            p.color_matching = 1;
    }
    // The ICM fields are always marked. Only system matching gives the system method; driver
    // matching and none both give none.
    dm.dm.dmFields |= DM_ICMMETHOD | DM_ICMINTENT;
    dm.dm.dmICMMethod = p.color_matching == 2 ? DMICMMETHOD_SYSTEM : DMICMMETHOD_NONE;
    if (matching) {
        // The mask is that of the option whose value matches the chosen profile, and 0 when none
        // matches.
        p.profile = static_cast<WORD>(ComboGetSelData(matching, IDC_MATCH_PROFILE, 0));
        p.profile_mask = 0;
        for (const OptionNode* o = GetFirstOption(model, FEATURE_COLOR_PROFILE); o; o = NextOption(o))
            if (OptionU16(o, OPT_CHOICE_VALUE) == p.profile) {
                p.profile_mask = OptionU16(o, PROFILE_MASK_OFFSET);
                break;
            }
        if (ModelSwitch(model, SWITCH_LUT) != 0) {
            p.lut_enabled = IsChecked(matching, IDC_MATCH_LUT) ? 1 : 0;
            WCHAR path[DEVMODE_LUTFILE_CHARS] = {};
            GetDlgItemTextW(matching, IDC_MATCH_LUT_PATH, path, DEVMODE_LUTFILE_CHARS);
            // The whole zeroed buffer is copied, so the stored path is zero past its end.
            std::memcpy(p.lutfile, path, sizeof p.lutfile);
        }
    }
    if (quality) {
        for (int i : kQualityTriples)
            if (!TakenFromPrinter(p, i)) StoreControlTriple(quality, model, &p, kAdjustTriples[i], 0);
        if (!(p.stg_mask & STG_GAMMA)) p.adj_gamma = GammaChoice(quality, p.adj_gamma);
    }
    ReadGreyBalanceValues(context, defaults, apply);
    ReadPrintAdjustValues(context);
    ClearUpdating(page);
    return TRUE;
}

// Radio index 0 is the first of IDC_MATCH_NONE to IDC_MATCH_DRIVER. The profile controls are
// enabled only with no matching, and, on LUT models, only with the LUT unchecked. For example,
// none with the LUT checked enables the path and browse controls and disables the profile.
void UpdateImagePageEnables(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    if (HWND matching = ImageChildOf(context, IMAGE_CHILD_MATCHING)) {
        const bool none = GetCheckedRadioIndex(matching, IDC_MATCH_NONE, IDC_MATCH_DRIVER) == 0;
        bool profile = none;
        if (ModelSwitch(context->model, SWITCH_LUT) != 0) {
            const bool lut = IsChecked(matching, IDC_MATCH_LUT);
            EnableControl(matching, IDC_MATCH_LUT, none);
            EnableControl(matching, IDC_MATCH_LUT_PATH, none && lut);
            EnableControl(matching, IDC_MATCH_LUT_BROWSE, none && lut);
            profile = none && !lut;
        }
        EnableControl(matching, IDC_MATCH_PROFILE, profile);
        EnableControl(matching, IDC_MATCH_PROFILE_LABEL, profile);
    }
    if (HWND quality = ImageChildOf(context, IMAGE_CHILD_QUALITY)) LockQualityControls(context, quality);
    GreyBalanceEnables(context);
    PrintAdjustEnables(context);
}

// WM_INITDIALOG returns FALSE, so the dialog sets no default focus. The preview is drawn only on a
// full redraw. Vertical scrolls of the page go to StepCopiesScroll, whose result is returned.
INT_PTR CALLBACK ImageAdjustPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnPageInit(page, lParam);
            return FALSE;
        case WM_DESTROY:
            OnPageDestroy(page);
            return FALSE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item && item->CtlID == IDC_IMAGE_PREVIEW && (item->itemAction & ODA_DRAWENTIRE))
                DrawAdjustPreview(page, item);
            return TRUE;
        }
        case WM_NOTIFY:
            return OnNotify(page, reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND:
            OnPageCommand(page, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
        case WM_VSCROLL:
            return StepCopiesScroll(page, wParam, reinterpret_cast<HWND>(lParam), TRUE);
    }
    return FALSE;
}

// Children share one procedure. The chart position and the print-adjust strip are drawn only on a
// full redraw, and draw messages always return TRUE.
INT_PTR CALLBACK ImageAdjustChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitPageContext(child, lParam, PAGE_SLOT_NONE, FALSE);
            return FALSE;
        case WM_COMMAND:
            OnChildCommand(child, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
        case WM_HSCROLL:
            OnChildScroll(child, reinterpret_cast<HWND>(lParam), FALSE);
            return FALSE;
        case WM_VSCROLL:
            OnChildScroll(child, reinterpret_cast<HWND>(lParam), TRUE);
            return FALSE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!item || !(item->itemAction & ODA_DRAWENTIRE)) return TRUE;
            if (item->CtlID == IDC_GREY_POSITION) DrawChartPosition(child, item);
            if (item->CtlID == IDC_PA_STRIP) DrawAdjustPreview(child, item);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace ui
