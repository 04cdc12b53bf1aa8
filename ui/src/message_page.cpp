// The message page: the status message settings of the working device mode, the window
// position bounded by the desktop's work area, and the sample message windows.
#include "message_page.h"

#include "page_controls.h"
#include "page_mechanics.h"

namespace ui {

namespace {

// Both position edits take at most four characters, so a typed coordinate is at most 9999.
#define POSITION_DIGITS 4
// Fields of the first FEATURE_SMALL_MESSAGE_LAYOUT option: (x, y, width, height) of the
// window, the message text and the single button.
#define SMALL_WINDOW_WIDTH 28
#define SMALL_WINDOW_HEIGHT 32
// MoveControl reads each rectangle as four 32-bit values at `at`, `at + 4`, `at + 8` and `at +
// 12`, so the text rectangle spans 36 to 48 and the button rectangle starts right after it at 52.
#define SMALL_TEXT_RECT 36
#define SMALL_BUTTON_RECT 52

// One value per process: the last page made wins.
LONG g_messageSuppressChange = 0;
// Filled by TakeWindowMeasures on each page initialisation and read by SetPositionRanges and
// BringIntoView; a template that cannot be measured leaves its rectangle as it was, all zero at
// first.
RECT g_workArea = {};
RECT g_largeWindowRect = {};
RECT g_smallWindowRect = {};

// What the sample window is shown with.
struct SampleRecord {
    // RunSample passes this record's address to a modal dialog, so it lives on RunSample's stack
    // for the sample window's whole life.
    UINT x;
    UINT y;
    UiContext* context;
    BOOL small;
};

// Enabled only while both "show" and "position" are checked; the window controls need only "show".
constexpr int kPositionControls[] = {IDC_MSG_X,       IDC_MSG_Y,      IDC_MSG_X_SPIN, IDC_MSG_Y_SPIN, IDC_MSG_X_LABEL,
                                     IDC_MSG_X_UNIT,  IDC_MSG_Y_LABEL, IDC_MSG_Y_UNIT, IDC_MSG_SAMPLE};
constexpr int kWindowControls[] = {IDC_MSG_WINDOW_GROUP, IDC_MSG_POSITION, IDC_MSG_WINDOW_NOTE, IDC_MSG_SMALL};

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Notices from before the page's initialisation (its up-downs showing their first
// position in the edits) change nothing of the device mode.
void MarkChanged(HWND dialog) {
    if (g_messageSuppressChange != 1 && GetUiContext(dialog)) MarkPageChanged(dialog);
}

// Zero for an empty edit or one whose text is not an unsigned number.
UINT UnsignedIn(HWND dialog, int id) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
    return ok ? value : 0;
}

// A window of the resource library's template made without a parent only to be measured.
INT_PTR CALLBACK MeasureOnlyProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// On failure `out` is left untouched, so the caller's earlier rectangle stays.
bool MeasureTemplate(HMODULE library, WORD templateId, RECT& out) {
    HWND window = CreateDialogParamW(library, MAKEINTRESOURCEW(templateId), nullptr, MeasureOnlyProc, 0);
    if (!window) return false;
    RECT r{};
    const bool measured = GetWindowRect(window, &r) != FALSE;
    DestroyWindow(window);
    if (measured) out = r;
    return measured;
}

// The first option of the feature; null when there is no context or no such option.
const OptionNode* SmallLayout(const UiContext* context) {
    return context ? GetFirstOption(context->model, FEATURE_SMALL_MESSAGE_LAYOUT) : nullptr;
}

void TakeWindowMeasures(const UiContext* context) {
    // When the work area cannot be read, the whole desktop window's rectangle stands in for it.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &g_workArea, 0)) GetWindowRect(GetDesktopWindow(), &g_workArea);
    MeasureTemplate(context->resourceLibrary, MESSAGE_SAMPLE_LARGE, g_largeWindowRect);
    if (const OptionNode* layout = SmallLayout(context)) {
        // Only the size matters here, because SetPositionRanges uses just the width and height, so
        // the rectangle starts at the origin.
        g_smallWindowRect = RECT{0, 0, OptionI32(layout, SMALL_WINDOW_WIDTH), OptionI32(layout, SMALL_WINDOW_HEIGHT)};
    } else {
        // Without a layout record the small window keeps its template's size.
        MeasureTemplate(context->resourceLibrary, MESSAGE_SAMPLE_SMALL, g_smallWindowRect);
    }
}

// The up-downs bound the position so that the chosen window stays inside the work area.
void SetPositionRanges(HWND dialog) {
    // For example, a 1920-wide work area and a 300-wide small window give an X range of 0 to 1620.
    const RECT& window = IsPageControlChecked(dialog, IDC_MSG_SMALL) ? g_smallWindowRect : g_largeWindowRect;
    SHORT maxX = static_cast<SHORT>(Width(g_workArea) - Width(window));
    SHORT maxY = static_cast<SHORT>(Height(g_workArea) - Height(window));
    // A window larger than the work area can only be placed at its corner.
    if (maxX < 0) maxX = 0;
    if (maxY < 0) maxY = 0;
    // UDM_SETRANGE32 takes the low limit in wParam and the high limit in lParam.
    SendDlgItemMessageW(dialog, IDC_MSG_X_SPIN, UDM_SETRANGE32, 0, maxX);
    SendDlgItemMessageW(dialog, IDC_MSG_Y_SPIN, UDM_SETRANGE32, 0, maxY);
}

// Only the upper limit is applied, since the unsigned value is already at least the low limit of
// 0; an X range topping out at 1620 turns 2000 into 1620. Writing the value back also turns an
// empty or non-numeric edit into 0.
void ClampOne(HWND dialog, int edit, int spin) {
    INT low = 0, high = 0;
    SendDlgItemMessageW(dialog, spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    UINT value = UnsignedIn(dialog, edit);
    if (high >= 0 && value > static_cast<UINT>(high)) value = static_cast<UINT>(high);
    SetDlgItemInt(dialog, edit, value, FALSE);
}

void ClampPosition(HWND dialog) {
    ClampOne(dialog, IDC_MSG_X, IDC_MSG_X_SPIN);
    ClampOne(dialog, IDC_MSG_Y, IDC_MSG_Y_SPIN);
}

void EnableMessagePage(HWND dialog) {
    const bool shown = IsPageControlChecked(dialog, IDC_MSG_SHOW);
    const bool placed = shown && IsPageControlChecked(dialog, IDC_MSG_POSITION);
    for (int id : kWindowControls) EnablePageControl(dialog, id, shown);
    for (int id : kPositionControls) EnablePageControl(dialog, id, placed);
}

// Copies only the message fields from the defaults; RestorePageDefaults calls it and then
// RefreshMessagePage shows the result.
void TakeMessageDefaults(DriverDevMode* working, const DriverDevMode* defaults) {
    DevModePrivate& w = working->priv;
    const DevModePrivate& d = defaults->priv;
    w.msg_mode = d.msg_mode;
    w.msg_horizontal = d.msg_horizontal;
    w.msg_vertical = d.msg_vertical;
    w.msg_dispmsg = d.msg_dispmsg;
    w.adv_dispmsg_sel = d.adv_dispmsg_sel;
    w.adv_dispmsg_mask = d.adv_dispmsg_mask;
}

void RunSample(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    SampleRecord record{UnsignedIn(dialog, IDC_MSG_X), UnsignedIn(dialog, IDC_MSG_Y), context,
                        IsPageControlChecked(dialog, IDC_MSG_SMALL) ? TRUE : FALSE};
    // The call is modal and returns after the sample closes, so `&record` stays valid while the
    // sample dialog uses it.
    DialogBoxParamW(context->resourceLibrary,
                    MAKEINTRESOURCEW(record.small ? MESSAGE_SAMPLE_SMALL : MESSAGE_SAMPLE_LARGE), dialog,
                    MessageSampleDialogProc, reinterpret_cast<LPARAM>(&record));
}

void OnMessageCommand(HWND dialog, int id, UINT code) {
    switch (id) {
        case IDC_RESTORE_DEFAULTS:
            if (code != BN_CLICKED) return;
            RestorePageDefaults(dialog, TakeMessageDefaults, RefreshMessagePage);
            return;
        case IDC_MSG_POSITION:
            if (code != BN_CLICKED) return;
            // Turning the position on first brings the current coordinates into range, before the
            // edits are enabled.
            if (IsPageControlChecked(dialog, IDC_MSG_POSITION)) ClampPosition(dialog);
            EnableMessagePage(dialog);
            MarkChanged(dialog);
            return;
        case IDC_MSG_X:
        case IDC_MSG_Y:
            if (code == EN_CHANGE) MarkChanged(dialog);
            // Clamping waits until focus leaves the edit, so the text is not rewritten after each
            // keystroke.
            if (code == EN_KILLFOCUS) ClampPosition(dialog);
            return;
        case IDC_MSG_SAMPLE:
            if (code != BN_CLICKED) return;
            // Moving focus to the button makes an edit that still holds focus send EN_KILLFOCUS,
            // so its clamp runs before RunSample reads the position.
            SetFocus(GetDlgItem(dialog, IDC_MSG_SAMPLE));
            RunSample(dialog);
            return;
        case IDC_MSG_SMALL:
            if (code != BN_CLICKED) return;
            // The small and large windows have different sizes, so the ranges are set again; the
            // edits are clamped only while a position is chosen.
            SetPositionRanges(dialog);
            if (IsPageControlChecked(dialog, IDC_MSG_POSITION)) ClampPosition(dialog);
            MarkChanged(dialog);
            return;
        case IDC_MSG_SHOW:
            if (code != BN_CLICKED) return;
            EnableMessagePage(dialog);
            MarkChanged(dialog);
            return;
    }
}

void Repaint(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    SetForegroundWindow(window);
}

// A control missing from the template is skipped.
void MoveControl(HWND dialog, int id, const OptionNode* layout, size_t at) {
    if (HWND item = GetDlgItem(dialog, id))
        MoveWindow(item, OptionI32(layout, at), OptionI32(layout, at + 4), OptionI32(layout, at + 8),
                   OptionI32(layout, at + 12), TRUE);
}

// Moves the sample back into the work area when it reaches beyond its right or bottom edge.
void BringIntoView(HWND dialog) {
    RECT r{};
    if (!GetWindowRect(dialog, &r)) return;
    // For example, with the work area's right edge at 1920 and the window's right edge at 2000, dx
    // is 80 and the window moves 80 to the left; the left and top edges are not checked.
    const LONG dx = r.right > g_workArea.right ? r.right - g_workArea.right : 0;
    const LONG dy = r.bottom > g_workArea.bottom ? r.bottom - g_workArea.bottom : 0;
    SetWindowPos(dialog, HWND_TOPMOST, r.left - dx, r.top - dy, 0, 0, SWP_NOSIZE);
    Repaint(dialog);
}

}  // namespace

void RefreshMessagePage(HWND dialog) {
    const DriverDevMode* dm = GetPageDevMode(dialog);
    if (!dm) return;
    const DevModePrivate& p = dm->priv;
    // Only a value of exactly 1 checks "show".
    CheckPageControl(dialog, IDC_MSG_SHOW, p.msg_dispmsg == 1);
    // A caller's negative position shows as the corner it stands for.
    SetDlgItemInt(dialog, IDC_MSG_X, p.msg_horizontal < 0 ? 0 : static_cast<UINT>(p.msg_horizontal), FALSE);
    SetDlgItemInt(dialog, IDC_MSG_Y, p.msg_vertical < 0 ? 0 : static_cast<UINT>(p.msg_vertical), FALSE);
    const WORD mode = p.msg_mode;
    // A mode outside 1 to 3, 0 included, leaves both boxes unchecked; mode 2 checks only the
    // position box, and mode 3 checks both.
    const bool known = mode >= 1 && mode <= 3;
    CheckPageControl(dialog, IDC_MSG_POSITION, known && (mode & MSG_MODE_POSITION) != 0);
    CheckPageControl(dialog, IDC_MSG_SMALL, known && (mode & MSG_MODE_SMALL) != 0);
    EnableMessagePage(dialog);
}

void ReadMessagePage(HWND dialog) {
    DriverDevMode* dm = GetPageDevMode(dialog);
    // Nothing is read while the page is still updating, so half-set controls cannot overwrite the
    // device mode.
    if (!dm || IsUpdating(dialog)) return;
    DevModePrivate& p = dm->priv;
    p.msg_dispmsg = IsPageControlChecked(dialog, IDC_MSG_SHOW) ? 1 : 0;
    // Both boxes checked give MSG_MODE_POSITION | MSG_MODE_SMALL, which is 3.
    p.msg_mode = static_cast<WORD>((IsPageControlChecked(dialog, IDC_MSG_POSITION) ? MSG_MODE_POSITION : 0) |
                                   (IsPageControlChecked(dialog, IDC_MSG_SMALL) ? MSG_MODE_SMALL : 0));
    // The four-character edits keep the values within 9999, which fits a SHORT; the checks keep
    // any negative result at 0.
    const SHORT x = static_cast<SHORT>(UnsignedIn(dialog, IDC_MSG_X));
    const SHORT y = static_cast<SHORT>(UnsignedIn(dialog, IDC_MSG_Y));
    p.msg_horizontal = x < 0 ? 0 : x;
    p.msg_vertical = y < 0 ? 0 : y;
}

INT_PTR CALLBACK MessagePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Set before anything touches the controls, so the edit notices caused by
            // initialisation do not mark the page changed.
            g_messageSuppressChange = 1;
            InitPageContext(dialog, lParam, PAGE_SLOT_MESSAGE, TRUE);
            UiContext* context = GetUiContext(dialog);
            if (!context) {
                g_messageSuppressChange = 0;
                return FALSE;
            }
            SendDlgItemMessageW(dialog, IDC_MSG_X, EM_LIMITTEXT, POSITION_DIGITS, 0);
            SendDlgItemMessageW(dialog, IDC_MSG_Y, EM_LIMITTEXT, POSITION_DIGITS, 0);
            // The measures are taken before SetPositionRanges, which reads them.
            RefreshMessagePage(dialog);
            TakeWindowMeasures(context);
            SetPositionRanges(dialog);
            ClearUpdating(dialog);
            g_messageSuppressChange = 0;
            // Marks the slot alive so that RefreshOpenPage may refresh this page after a settings
            // file load.
            SetPageAlive(PAGE_SLOT_MESSAGE, TRUE);
            return FALSE;
        }
        case WM_DESTROY:
            SetPageAlive(PAGE_SLOT_MESSAGE, FALSE);
            return FALSE;
        case WM_NOTIFY:
            switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    // Refreshing rewrites the edits, which sends EN_CHANGE; suppressing it keeps a
                    // mere page switch from marking a change.
                    g_messageSuppressChange = 1;
                    EnableMessagePage(dialog);
                    RefreshMessagePage(dialog);
                    g_messageSuppressChange = 0;
                    break;
                case PSN_KILLACTIVE:
                    // Clamping before reading keeps the stored position inside the current window
                    // range.
                    ClampPosition(dialog);
                    ReadMessagePage(dialog);
                    break;
                case PSN_APPLY:
                    ReadMessagePage(dialog);
                    SetSheetResultOk(dialog);
                    MarkPageChanged(dialog);
                    break;
            }
            return FALSE;
        case WM_COMMAND:
            // Only command identifiers from IDC_RESTORE_DEFAULTS to IDC_MSG_SHOW reach
            // OnMessageCommand.
            if (LOWORD(wParam) >= IDC_RESTORE_DEFAULTS && LOWORD(wParam) <= IDC_MSG_SHOW)
                OnMessageCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK MessageSampleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* record = reinterpret_cast<const SampleRecord*>(lParam);
            // Without a record, the sample stays where its template puts it.
            if (!record) return TRUE;
            const int x = static_cast<int>(record->x), y = static_cast<int>(record->y);
            SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
            // The large window, or a small one whose model has no layout record, keeps its
            // template's size and control places.
            const OptionNode* layout = record->small ? SmallLayout(record->context) : nullptr;
            if (layout) {
                MoveWindow(dialog, x, y, OptionI32(layout, SMALL_WINDOW_WIDTH), OptionI32(layout, SMALL_WINDOW_HEIGHT),
                           TRUE);
                MoveControl(dialog, IDC_SAMPLE_TEXT, layout, SMALL_TEXT_RECT);
                MoveControl(dialog, IDOK, layout, SMALL_BUTTON_RECT);
            }
            ShowWindow(dialog, SW_SHOW);
            Repaint(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            // Only button clicks count; OK and Cancel both close the sample and return their own
            // identifier.
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_SAMPLE_INTO_VIEW) {
                BringIntoView(dialog);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace ui
