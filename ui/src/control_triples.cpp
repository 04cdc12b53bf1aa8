// The track-bar settings shared by the image adjustment page's children and the colour
// detail dialog.
#include "control_triples.h"

#include <algorithm>

#include "page_mechanics.h"
#include "win/commctrl.h"

namespace ui {

// Each row is track bar id, edit id, up-down id, field, fallback minimum and maximum, page size,
// tick frequency and range record. The all-zero row must stay last, because FindTriple and
// RestoreTripleProcs stop at the first row whose track bar id is 0.
const ControlTriple kAdjustTriples[] = {
    {210, 213, 216, TripleField::AdjustR, -32, 32, 2, 2, FEATURE_ADJUST_R},
    {211, 214, 217, TripleField::AdjustG, -32, 32, 2, 2, FEATURE_ADJUST_G},
    {212, 215, 218, TripleField::AdjustB, -32, 32, 2, 2, FEATURE_ADJUST_B},
    {241, 245, 249, TripleField::Dark, -32, 32, 2, 2, FEATURE_DARK},
    {243, 247, 251, TripleField::Light, -32, 32, 2, 2, FEATURE_LIGHT},
    {240, 244, 248, TripleField::Sharpness, -3, 3, 1, 1, FEATURE_SHARPNESS},
    {242, 246, 250, TripleField::Tone, -32, 32, 2, 2, FEATURE_TONE},
    {0, 0, 0, TripleField::AdjustR, 0, 0, 0, 0, FeatureId{}},
};

// These rows apply to one colour at a time: the caller's index picks the element of the six-colour
// arrays that each row's field addresses.
const ControlTriple kColourTriples[] = {
    {376, 377, 378, TripleField::Intensity, -32, 32, 2, 2, FEATURE_HSV_INTENSITY},
    {379, 380, 381, TripleField::Saturation, -32, 32, 2, 2, FEATURE_HSV_SATURATION},
    {382, 383, 384, TripleField::Value, -32, 32, 2, 2, FEATURE_HSV_VALUE},
    {385, 386, 387, TripleField::Hue, -32, 32, 2, 2, FEATURE_HSV_HUE},
    {0, 0, 0, TripleField::AdjustR, 0, 0, 0, 0, FeatureId{}},
};

namespace {

// Single fields ignore `index`. The four colour fields return nullptr for an index outside
// 0..COLOUR_COUNT-1. For example, Hue with index 6 gives nullptr, so TripleValue reads 0 and
// SetTripleValue writes nothing.
SHORT* FieldOf(DevModePrivate* priv, TripleField field, int index) {
    const bool colour = index >= 0 && index < COLOUR_COUNT;
    switch (field) {
        case TripleField::AdjustR: return &priv->adjustr;
        case TripleField::AdjustG: return &priv->adjustg;
        case TripleField::AdjustB: return &priv->adjustb;
        case TripleField::Dark: return &priv->adj_dark;
        case TripleField::Light: return &priv->adj_light;
        case TripleField::Sharpness: return &priv->adj_sharpness;
        case TripleField::Tone: return &priv->adj_tone;
        case TripleField::Intensity: return colour ? &priv->intensity[index] : nullptr;
        case TripleField::Saturation: return colour ? &priv->sat[index] : nullptr;
        case TripleField::Value: return colour ? &priv->val[index] : nullptr;
        case TripleField::Hue: return colour ? &priv->hue[index] : nullptr;
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

// std::clamp requires low <= high, so a reversed range has its upper bound raised to its minimum.
// A range of {5, 2} therefore clamps every value to 5.
LONG Clamp(LONG value, TripleRange range) { return std::clamp(value, range.min, std::max(range.min, range.max)); }

void ShowPosition(HWND dialog, const ControlTriple& entry, LONG value) {
    SetDlgInt(dialog, entry.edit, value, TRUE);
    // The up-down position goes in the low word as a SHORT so that negative values keep their
    // sign.
    Item(dialog, entry.upDown, UDM_SETPOS, 0, MAKELPARAM(static_cast<SHORT>(value), 0));
    Item(dialog, entry.trackBar, TBM_SETPOS, TRUE, value);
}

}  // namespace

// Linear search up to the terminator. A match on any of the three ids returns the row, so callers
// check which id actually matched.
const ControlTriple* FindTriple(const ControlTriple* table, int id) {
    if (id == 0) return nullptr;
    for (const ControlTriple* e = table; e->trackBar != 0; ++e)
        if (e->trackBar == id || e->edit == id || e->upDown == id) return e;
    return nullptr;
}

// The model's first range option, read as signed 16-bit minimum and maximum, wins over the table's
// fixed fallback.
TripleRange ControlTripleRange(const PrinterDescription* model, const ControlTriple& entry) {
    if (const OptionNode* o = GetFirstOption(model, entry.rangeRecord))
        return {OptionI16(o, OPT_RANGE_MIN), OptionI16(o, OPT_RANGE_MAX)};
    return {entry.fallbackMin, entry.fallbackMax};
}

// The const_cast only lets this share FieldOf; the field is only read.
SHORT TripleValue(const DevModePrivate& priv, TripleField field, int index) {
    const SHORT* value = FieldOf(const_cast<DevModePrivate*>(&priv), field, index);
    return value ? *value : 0;
}

void SetTripleValue(DevModePrivate* priv, TripleField field, int index, SHORT value) {
    if (SHORT* target = FieldOf(priv, field, index)) *target = value;
}

// UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, while
// TBM_SETRANGE takes them the other way round. The track bar's previous procedure is parked in
// GWLP_USERDATA, where TrackBarKeyProc calls it and RestoreWindowProc puts it back.
void SetupControlTriple(HWND dialog, const PrinterDescription* model, const ControlTriple& entry) {
    const TripleRange range = ControlTripleRange(model, entry);
    Item(dialog, entry.upDown, UDM_SETRANGE, 0, MAKELPARAM(static_cast<SHORT>(range.max), static_cast<SHORT>(range.min)));
    Item(dialog, entry.trackBar, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<SHORT>(range.min), static_cast<SHORT>(range.max)));
    Item(dialog, entry.trackBar, TBM_SETPAGESIZE, 0, entry.pageSize);
    Item(dialog, entry.trackBar, TBM_SETTICFREQ, static_cast<WPARAM>(entry.tickFrequency), 0);
    SubclassNumericEdit(dialog, entry.edit, range.min);
    EditLimitForRange(dialog, entry.edit, range.min, range.max);
    if (HWND bar = GetDlgItem(dialog, entry.trackBar)) {
        const LONG_PTR kept = SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TrackBarKeyProc));
        SetWindowLongPtrW(bar, GWLP_USERDATA, kept);
    }
}

void ShowControlTriple(HWND dialog, const DevModePrivate& priv, const ControlTriple& entry, int index) {
    ShowPosition(dialog, entry, TripleValue(priv, entry.field, index));
}

void StoreControlTriple(HWND dialog, const PrinterDescription* model, DevModePrivate* priv,
                        const ControlTriple& entry, int index) {
    // The edit is read as signed and clamped before narrowing. The range comes from 16-bit values
    // or small fallbacks, so the result fits a SHORT.
    const LONG value = Clamp(GetDlgInt(dialog, entry.edit, 0, TRUE), ControlTripleRange(model, entry));
    SetTripleValue(priv, entry.field, index, static_cast<SHORT>(value));
}

// A row found through its track bar or up-down id is rejected: only edits are handled. With range
// -32..32, "40" shows 32 and returns TRUE, while "abc" shows 0 and returns FALSE.
BOOL ClampControlTripleEdit(HWND dialog, const PrinterDescription* model, int editId, const ControlTriple* table,
                            BOOL apply) {
    const ControlTriple* entry = FindTriple(table, editId);
    if (!entry || entry->edit != editId) return FALSE;
    const TripleRange range = ControlTripleRange(model, *entry);
    BOOL number = FALSE;
    const LONG value = static_cast<LONG>(GetDlgItemInt(dialog, editId, &number, TRUE));
    if (!apply) return number && value >= range.min && value <= range.max;
    ShowPosition(dialog, *entry, Clamp(number ? value : 0, range));
    return number;
}

// The window must be the row's up-down when `isUpDown` is set, otherwise its track bar.
const ControlTriple* ScrollControlTriple(HWND dialog, const PrinterDescription* model, HWND scrollWindow,
                                         const ControlTriple* table, BOOL isUpDown) {
    if (!scrollWindow) return nullptr;
    const int id = GetDlgCtrlID(scrollWindow);
    const ControlTriple* entry = FindTriple(table, id);
    if (!entry || id != (isUpDown ? entry->upDown : entry->trackBar)) return nullptr;
    const LRESULT position = SendMessageW(scrollWindow, isUpDown ? UDM_GETPOS : TBM_GETPOS, 0, 0);
    // Only the low word holds the position, read back as a SHORT to restore the sign: 0xFFFB
    // becomes -5.
    ShowPosition(dialog, *entry, Clamp(static_cast<SHORT>(LOWORD(position)), ControlTripleRange(model, *entry)));
    return entry;
}

// A zero USERDATA means the control was never subclassed or was already restored. Clearing it
// makes a second call a no-op.
void RestoreWindowProc(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return;
    const LONG_PTR kept = GetWindowLongPtrW(control, GWLP_USERDATA);
    if (!kept) return;
    SetWindowLongPtrW(control, GWLP_WNDPROC, kept);
    SetWindowLongPtrW(control, GWLP_USERDATA, 0);
}

void RestoreTripleProcs(HWND dialog, const ControlTriple* table) {
    // Up-downs are not subclassed, so only the track bar and the edit are restored.
    for (const ControlTriple* e = table; e->trackBar != 0; ++e) {
        RestoreWindowProc(dialog, e->trackBar);
        RestoreWindowProc(dialog, e->edit);
    }
}

// Only the four paging and arrow keys swap direction; every other message reaches the kept
// procedure unchanged. Without a kept procedure the message is dropped and 0 returned.
LRESULT CALLBACK TrackBarKeyProc(HWND trackBar, UINT message, WPARAM wParam, LPARAM lParam) {
    auto kept = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(trackBar, GWLP_USERDATA));
    if (message == WM_KEYDOWN) {
        // Up and Page Up move towards the maximum.
        switch (wParam) {
            case VK_PRIOR: wParam = VK_NEXT; break;
            case VK_NEXT: wParam = VK_PRIOR; break;
            case VK_UP: wParam = VK_DOWN; break;
            case VK_DOWN: wParam = VK_UP; break;
        }
    }
    return kept ? CallWindowProcW(kept, trackBar, message, wParam, lParam) : 0;
}

}  // namespace ui
