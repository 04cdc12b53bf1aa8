// The tone adjustment page: the gamma list and four sliders over the working device mode,
// the take-from-printer states of the setting lock, and the tone curve with its grey bar.
#include "tone_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/description.h"
#include "common/devmode.h"
#include "page_mechanics.h"
#include "win/commctrl.h"

namespace ui {

namespace {

// Room for a gamma label of 32 characters; the label buffer adds one more for the terminating
// zero.
#define GAMMA_LABEL_CHARS 32
#define SWITCH_GAMMA_LIST 38
// Pixels left free on each side of the curve panel; the drawing code also writes 6 for the two
// margins together.
#define CURVE_MARGIN 3

// One slider: its track bar and value text, its field, the description's range record and
// the range used when the description has none (the image page's ranges for these fields).
struct ToneSlider {
    int track;
    int text;
    // Pointer to the DevModePrivate member that this slider reads and writes, used as p->*field.
    SHORT DevModePrivate::*field;
    // The description's feature whose first option holds the slider's range; when the model has no
    // such option, fallbackMin and fallbackMax are used.
    FeatureId range;
    SHORT fallbackMin;
    SHORT fallbackMax;
    // Passed to TBM_SETTICFREQ, so the tone slider gets a tick every 2 positions and sharpness one
    // every position.
    int tickFrequency;
};

// Each handler finds its entry by matching the track bar's control ID, so the order of the entries
// does not matter.
const ToneSlider kSliders[] = {
    {IDC_TONE_TONE, IDC_TONE_TONE_VALUE, &DevModePrivate::adj_tone, FEATURE_TONE, -32, 32, 2},
    {IDC_TONE_DARK, IDC_TONE_DARK_VALUE, &DevModePrivate::adj_dark, FEATURE_DARK, -32, 32, 4},
    {IDC_TONE_LIGHT, IDC_TONE_LIGHT_VALUE, &DevModePrivate::adj_light, FEATURE_LIGHT, -32, 32, 4},
    {IDC_TONE_SHARPNESS, IDC_TONE_SHARPNESS_VALUE, &DevModePrivate::adj_sharpness, FEATURE_SHARPNESS, -3, 3, 1},
};

// The controls a take-from-printer bit swaps: the page's own, then their stand-ins.
struct PrinterSwap {
    WORD bit;
    // Zero marks an unused slot; the gamma entry has only two own controls, and the loop skips the
    // zero.
    int own[3];
    int standIn[2];
};

// Dark and light have no entry here, so no setting lock bit ever hides their sliders.
const PrinterSwap kSwaps[] = {
    {STG_GAMMA, {IDC_TONE_GAMMA, IDC_TONE_GAMMA_LABEL, 0}, {IDC_TONE_GAMMA_PRINTER, IDC_TONE_GAMMA_PRINTER_LABEL}},
    {STG_TONE, {IDC_TONE_TONE, IDC_TONE_TONE_VALUE, IDC_TONE_TONE_SCALE},
     {IDC_TONE_TONE_PRINTER, IDC_TONE_TONE_PRINTER_VALUE}},
    {STG_SHARPNESS, {IDC_TONE_SHARPNESS, IDC_TONE_SHARPNESS_VALUE, IDC_TONE_SHARPNESS_SCALE},
     {IDC_TONE_SHARPNESS_PRINTER, IDC_TONE_SHARPNESS_PRINTER_VALUE}},
};

// One curve shared by the page's painting: DrawToneCurve and every WM_DRAWITEM recompute it from
// the working values before it is drawn.
BYTE g_toneCurve[TONE_CURVE_POINTS] = {};

struct Range {
    SHORT min;
    SHORT max;
};

// A description range given with min above max is swapped. A range of {5, -5}, for example,
// becomes -5..5.
Range SliderRange(const PrinterDescription* model, const ToneSlider& s) {
    const OptionNode* o = GetFirstOption(model, s.range);
    if (!o) return {s.fallbackMin, s.fallbackMax};
    Range r{OptionI16(o, OPT_RANGE_MIN), OptionI16(o, OPT_RANGE_MAX)};
    // Keeps min <= max, which std::clamp in ShowTonePageValues requires.
    if (r.min > r.max) std::swap(r.min, r.max);
    return r;
}

// A hidden control is also disabled and a shown one enabled, so a hidden control takes no keyboard
// input.
void ShowControl(HWND page, int id, bool shown) {
    HWND item = GetDlgItem(page, id);
    if (!item) return;
    EnableWindow(item, shown ? TRUE : FALSE);
    ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

// Visibility decides whether ReadTonePageValues takes a control's value; hidden take-from-printer
// controls leave their fields untouched.
bool IsShown(HWND page, int id) {
    HWND item = GetDlgItem(page, id);
    return item && IsWindowVisible(item);
}

// The position comes back in the low word. Casting it to SHORT restores negative values: -5
// arrives as 0xFFFB and becomes -5 again.
SHORT TrackPosition(HWND page, int id) { return static_cast<SHORT>(LOWORD(Item(page, id, TBM_GETPOS))); }

// A string of the resource library, or the option's own name when the library has none.
void GammaLabel(const UiContext* context, const OptionNode* option, WCHAR* text, int chars) {
    // The text starts empty, so a missing name with no library string gives an empty label. A
    // copied name is cut at chars - 1 characters.
    text[0] = 0;
    const WORD id = OptionU16(option, OPT_CHOICE_LABEL);
    if (id != 0 && LoadStringW(context->resourceLibrary, id, text, chars) > 0) return;
    const WCHAR* name = OptionName(option);
    int i = 0;
    for (; name && i < chars - 1 && name[i]; ++i) text[i] = name[i];
    text[i] = 0;
}

// Whether the model offers the gamma list (UI switch at offset 38; a model without the
// switches record offers none, as on the image page).
bool GammaListOffered(const PrinterDescription* model) {
    const OptionNode* switches = GetFirstOption(model, FEATURE_UI_SWITCHES);
    return switches && OptionU16(switches, SWITCH_GAMMA_LIST) != 0;
}

// True when any gamma option of the model carries this value; ShowTonePageValues uses it to decide
// whether to keep the working gamma.
bool IsGammaChoice(const PrinterDescription* model, WORD value) {
    for (const OptionNode* o = GetFirstOption(model, FEATURE_GAMMA); o; o = NextOption(o))
        if (OptionU16(o, OPT_CHOICE_VALUE) == value) return true;
    return false;
}

// Copies exactly the five fields that this page shows, leaving every other field of the working
// device mode as it was.
void TakeToneDefaults(DriverDevMode* working, const DriverDevMode* defaults) {
    working->priv.adj_gamma = defaults->priv.adj_gamma;
    working->priv.adj_tone = defaults->priv.adj_tone;
    working->priv.adj_dark = defaults->priv.adj_dark;
    working->priv.adj_light = defaults->priv.adj_light;
    working->priv.adj_sharpness = defaults->priv.adj_sharpness;
}

void RedrawWorkingCurve(HWND page) {
    if (const DevModePrivate* p = GetPagePrivate(page)) DrawToneCurve(page, p->adj_tone, p->adj_dark, p->adj_light);
}

// A slider moved by the user: the field takes its position at once.
void OnSliderMoved(HWND page, HWND bar) {
    DevModePrivate* p = GetPagePrivate(page);
    if (!p || !bar) return;
    const int id = GetDlgCtrlID(bar);
    for (const ToneSlider& s : kSliders) {
        if (s.track != id) continue;
        const SHORT position = TrackPosition(page, id);
        // A move that ends on the stored value changes nothing, so the page is not marked changed.
        if (position == p->*s.field) return;
        p->*s.field = position;
        SetDlgInt(page, s.text, position, TRUE);
        // Sharpness has no part in the tone curve, so only the other three sliders redraw it.
        if (id != IDC_TONE_SHARPNESS) RedrawWorkingCurve(page);
        MarkPageChanged(page);
        return;
    }
}

void FillWhite(HDC dc, const RECT& area) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &area, white);
    DeleteObject(white);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Paints one of the owner-drawn controls from the working values.
void DrawToneItem(HWND page, const DRAWITEMSTRUCT* item) {
    // The curve is recomputed on every paint because the shared buffer is not known to match the
    // current values.
    const DevModePrivate* p = GetPagePrivate(page);
    if (!p || !item) return;
    ComputeToneCurve(p->adj_tone, p->adj_dark, p->adj_light, g_toneCurve);
    if (item->CtlID == IDC_TONE_CURVE) {
        FillWhite(item->hDC, item->rcItem);
        DrawCurveGrid(item->hDC, item->rcItem);
        PlotToneCurve(item->hDC, item->rcItem, g_toneCurve, 1);
    } else if (item->CtlID == IDC_TONE_GREY_BAR) {
        DrawGreyBar(item->hDC, item->rcItem, g_toneCurve);
    }
}

void OnNotify(HWND page, const NMHDR* header) {
    switch (header->code) {
        case PSN_SETACTIVE:
            // Another page may have changed these fields since this page last showed them.
            ShowTakeFromPrinterStates(page);
            ShowTonePageValues(page);
            break;
        case PSN_KILLACTIVE:
            ReadTonePageValues(page);
            break;
        case PSN_APPLY:
            // Every change made here reached the working device mode when it was made or
            // when the page was left; a page that is not shown holds older values of the
            // fields it shares with the image page, which the device mode may have since.
            if (!IsCurrentPage(page)) ShowTonePageValues(page);
            ReadTonePageValues(page);
            SetSheetResultOk(page);
            MarkPageChanged(page);
            break;
    }
}

void OnToneCommand(HWND page, int id, UINT code) {
    DevModePrivate* p = GetPagePrivate(page);
    if (!p) return;
    if (id == IDC_RESTORE_DEFAULTS && code == BN_CLICKED) {
        // Shows the defaults with the curve drawn again, marks the page changed and keeps
        // the focus on the button.
        RestorePageDefaults(page, TakeToneDefaults, ShowTonePageValues);
    } else if (id == IDC_TONE_GAMMA && code == CBN_SELCHANGE) {
        // A new gamma choice goes into the working device mode at once, like a slider move.
        p->adj_gamma = static_cast<WORD>(ComboGetSelData(page, IDC_TONE_GAMMA, p->adj_gamma));
        MarkPageChanged(page);
    }
}

}  // namespace

// The mapping is the identity when t, d and l are 0: f = 16·b and y = 16·b·255/16 = 255·b, so
// input 128 gives output 128.
void ComputeToneCurve(int t, int d, int l, BYTE curve[TONE_CURVE_POINTS]) {
    for (int i = 0; i < TONE_CURVE_POINTS; ++i) {
        const double b = i / 255.0;
        // For t >= 0 the curve mixes in b², bending it down. With t = 16 and b = 0.5, f = 16·0.25
        // = 4. For t < 0 it mixes in √b, bending it up. With t = -16 and b = 0.25, f = 16·0.5 = 8.
        const double f = t >= 0 ? t * std::pow(b, 2.0) + (16 - t) * b : (t + 16) * b - t * std::pow(b, 0.5);
        // f runs from 0 to 16 and is scaled by 1/16. Dark moves the whole curve by -2d, while dark
        // and light together widen the span. With d = 32 and l = 0, input 0 gives -64, which is
        // clamped to 0, and input 255 gives 319 - 64 = 255.
        double y = f * (2.0 * l + 255 + 2.0 * d) * 0.0625 - 2.0 * d;
        y = std::clamp(y, 0.0, 255.0);
        // Values are clamped first and then truncated. With t = 16 and b = 0.5, for example, 63.75
        // becomes 63.
        curve[i] = static_cast<BYTE>(y);
    }
}

// Invalidating without erase leaves each owner-drawn control to paint its whole area itself
// through WM_DRAWITEM.
void DrawToneCurve(HWND page, int t, int d, int l) {
    ComputeToneCurve(t, d, l, g_toneCurve);
    for (int id : {IDC_TONE_CURVE, IDC_TONE_GREY_BAR})
        if (HWND item = GetDlgItem(page, id)) InvalidateRect(item, nullptr, FALSE);
}

void DrawCurveGrid(HDC dc, const RECT& area) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    for (int i = 1; i <= 3; ++i) {
        // Dotted lines are drawn only when the area is more than 5 pixels in that direction. They
        // mark the quarters of the inner area: for a 106-pixel height, the y offsets are 28, 53
        // and 78 from the top.
        if (w - 2 > 3) {
            const int y = area.top + i * (h - 6) / 4 + CURVE_MARGIN;
            for (int x = CURVE_MARGIN; x < w - 2; x += 2) Line(dc, area.left + x, y, area.left + x + 1, y);
        }
        if (h - 2 > 3) {
            const int x = area.left + i * (w - 6) / 4 + CURVE_MARGIN;
            for (int y = CURVE_MARGIN; y < h - 2; y += 2) Line(dc, x, area.top + y, x, area.top + y + 1);
        }
    }
    // The frame is drawn 3 pixels inside the area on each side.
    const int l = area.left, t = area.top;
    Line(dc, l + 3, t + h - 3, l + w - 3, t + h - 3);
    Line(dc, l + 3, t + 3, l + w - 3, t + 3);
    Line(dc, l + 3, t + 3, l + 3, t + h - 3);
    Line(dc, l + w - 3, t + 3, l + w - 3, t + h - 2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void PlotToneCurve(HDC dc, const RECT& area, const BYTE curve[TONE_CURVE_POINTS], int colour) {
    // Colour 1 draws in black; any other value draws in white.
    HPEN pen = CreatePen(PS_DOT, 1, colour == 1 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    const int wp = area.right - area.left - 6, hp = area.bottom - area.top - 6;
    // Input level j runs across the inner width and output curve[j] runs up from the bottom
    // margin. Integer division truncates: for wp = 100, level 128 lands 50 pixels in.
    auto x = [&](int j) { return area.left + CURVE_MARGIN + j * wp / 255; };
    auto y = [&](int j) { return area.bottom - CURVE_MARGIN - curve[j] * hp / 255; };
    MoveToEx(dc, x(0), y(0), nullptr);
    for (int j = 1; j < TONE_CURVE_POINTS; ++j) LineTo(dc, x(j), y(j));
    LineTo(dc, area.left + CURVE_MARGIN + wp, y(TONE_CURVE_POINTS - 1));
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawGreyBar(HDC dc, const RECT& area, const BYTE curve[TONE_CURVE_POINTS]) {
    const int span = area.right - area.left - 2;
    for (int j = 0; j < TONE_CURVE_POINTS; ++j) {
        // Levels 0 and 1 share the first column, and level 1, drawn later, covers it. Each column
        // after that is placed by (j-1)·span/255.
        const int x = area.left + 1 + (j == 0 ? 0 : (j - 1) * span / 255);
        // A pen is created and deleted for each of the 256 levels, so no GDI object outlives the
        // call.
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(curve[j], curve[j], curve[j]));
        HGDIOBJ old = SelectObject(dc, pen);
        Line(dc, x, area.top + 1, x, area.bottom - 1);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void InitTonePage(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    const PrinterDescription* model = context->model;
    // Without the gamma list, both the list and its label are hidden and disabled.
    if (GammaListOffered(model)) {
        Item(page, IDC_TONE_GAMMA, CB_RESETCONTENT);
        WCHAR text[GAMMA_LABEL_CHARS + 1];
        for (const OptionNode* o = GetFirstOption(model, FEATURE_GAMMA); o; o = NextOption(o)) {
            GammaLabel(context, o, text, GAMMA_LABEL_CHARS + 1);
            const LRESULT index = Item(page, IDC_TONE_GAMMA, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            // Each entry's item data holds its option's choice value; an entry that could not be
            // added gets none.
            if (index >= 0)
                Item(page, IDC_TONE_GAMMA, CB_SETITEMDATA, static_cast<WPARAM>(index), OptionU16(o, OPT_CHOICE_VALUE));
        }
    } else {
        ShowControl(page, IDC_TONE_GAMMA, false);
        ShowControl(page, IDC_TONE_GAMMA_LABEL, false);
    }
    const DevModePrivate& p = context->devMode.priv;
    for (const ToneSlider& s : kSliders) {
        SetDlgInt(page, s.text, p.*s.field, TRUE);
        const Range r = SliderRange(model, s);
        // Negative limits go in as their 16-bit patterns inside the LPARAM.
        Item(page, s.track, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(r.min), static_cast<WORD>(r.max)));
        Item(page, s.track, TBM_SETTICFREQ, static_cast<WPARAM>(s.tickFrequency));
    }
}

void ShowTonePageValues(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    // Showing values moves controls; nothing of it is to be read back as a change.
    const DWORD wasUpdating = context->updating;
    context->updating = 1;
    const PrinterDescription* model = context->model;
    DevModePrivate& p = context->devMode.priv;
    // The gamma falls back to the description's selected option, or 0 when there is none. The
    // working value is kept only when it is one of the model's choices, and the result is written
    // back to the device mode.
    WORD gamma = 0;
    if (const OptionNode* selected = GetSelectedOption(model, FEATURE_GAMMA)) gamma = OptionU16(selected, OPT_CHOICE_VALUE);
    if (IsGammaChoice(model, p.adj_gamma)) gamma = p.adj_gamma;
    p.adj_gamma = gamma;
    ComboSelectByData(page, IDC_TONE_GAMMA, gamma);
    for (const ToneSlider& s : kSliders) {
        const Range r = SliderRange(model, s);
        // Values outside the slider's range are clamped and stored. A tone of 40 with the fallback
        // range, for example, becomes 32 in the device mode.
        const SHORT value = std::clamp<SHORT>(p.*s.field, r.min, r.max);
        p.*s.field = value;
        Item(page, s.track, TBM_SETPOS, TRUE, value);
        SetDlgInt(page, s.text, value, TRUE);
    }
    ShowTakeFromPrinterStates(page);
    DrawToneCurve(page, p.adj_tone, p.adj_dark, p.adj_light);
    context->updating = wasUpdating;
}

void ReadTonePageValues(HWND page) {
    DevModePrivate* p = GetPagePrivate(page);
    if (!p || IsUpdating(page)) return;
    if (IsShown(page, IDC_TONE_GAMMA))
        p->adj_gamma = static_cast<WORD>(ComboGetSelData(page, IDC_TONE_GAMMA, p->adj_gamma));
    if (IsShown(page, IDC_TONE_TONE)) p->adj_tone = TrackPosition(page, IDC_TONE_TONE);
    // Dark and light have no take-from-printer state, so their positions are always read.
    p->adj_dark = TrackPosition(page, IDC_TONE_DARK);
    p->adj_light = TrackPosition(page, IDC_TONE_LIGHT);
    if (IsShown(page, IDC_TONE_SHARPNESS)) p->adj_sharpness = TrackPosition(page, IDC_TONE_SHARPNESS);
}

void ShowTakeFromPrinterStates(HWND page) {
    const DevModePrivate* p = GetPagePrivate(page);
    if (!p) return;
    // A model without the gamma list keeps its list hidden whatever the printer does.
    const bool gammaOffered = GammaListOffered(GetPageModel(page));
    for (const PrinterSwap& swap : kSwaps) {
        const bool fromPrinter = (p->stg_mask & swap.bit) != 0;
        const bool ownShown = !fromPrinter && (swap.bit != STG_GAMMA || gammaOffered);
        for (int id : swap.own)
            if (id) ShowControl(page, id, ownShown);
        for (int id : swap.standIn) ShowControl(page, id, fromPrinter);
    }
}

INT_PTR CALLBACK AdjustmentPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // Returning FALSE without a context leaves the page uninitialised.
            InitPageContext(page, lParam, PAGE_SLOT_TONE, TRUE);
            if (!GetUiContext(page)) return FALSE;
            InitTonePage(page);
            ShowTonePageValues(page);
            // The updating flag stays set until the first values are shown, so their controls'
            // notifications are not read as user changes.
            ClearUpdating(page);
            SetPageAlive(PAGE_SLOT_TONE, TRUE);
            return FALSE;
        case WM_DESTROY:
            SetPageAlive(PAGE_SLOT_TONE, FALSE);
            return FALSE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Only owner-drawn buttons are painted here; any other kind goes back to the default
            // handling.
            if (!item || item->CtlType != ODT_BUTTON) return FALSE;
            DrawToneItem(page, item);
            return TRUE;
        }
        case WM_NOTIFY:
            if (lParam) OnNotify(page, reinterpret_cast<const NMHDR*>(lParam));
            return FALSE;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The lParam of a track bar's scroll message is the bar's window handle.
            OnSliderMoved(page, reinterpret_cast<HWND>(lParam));
            return FALSE;
        case WM_COMMAND:
            OnToneCommand(page, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
    }
    return FALSE;
}

}  // namespace ui
