// The printer information dialog and the main page's button that opens it.
#include "printer_info_dialog.h"

#include "common/printer_access.h"
#include "common/status_link.h"
#include "main_page.h"
#include "page_mechanics.h"

namespace ui {

namespace {

// Byte offsets that OptionU16 reads in each row option: the row kind at 20 and a shown flag at 22,
// where 0 means the row is skipped.
#define INFO_ROW_KIND_OFFSET 20
#define INFO_ROW_SHOWN_OFFSET 22
// This is the capacity of every label, value and format buffer, and the most that CopyBounded
// keeps of a formatted value: 127 characters and the zero.
#define INFO_TEXT_CHARS 128
#define INFO_NAME_CHARS 32
#define INFO_FORMAT_OUTPUT_CHARS 1024  // what wsprintfW may write
#define STATUS_OFFLINE 256

// Row kinds count from 1, so kind - 1 indexes kRowStrings. Any kind outside 1..6 gives a row with
// an empty label and value.
enum RowKind : WORD { ROW_MEDIA = 1, ROW_STATUS, ROW_RIBBON, ROW_FIRMWARE, ROW_PRINTS, ROW_HEAD_PRINTS };

// Label and value format strings of each row kind (index kind - 1).
struct RowStrings {
    UINT label;
    UINT format;
};
// String ids in RowKind order, label first and format second. Kind 3 reads entry 2.
constexpr RowStrings kRowStrings[] = {{1139, 1167}, {1141, 1169}, {1140, 1168}, {1142, 1170}, {1143, 1171}, {1144, 1172}};

struct StatusText {
    DWORD first;
    DWORD last;
    UINT id;
};
// Inclusive status ranges, each mapped to one string id and searched in order. 260 and 261 share
// one text, as do 273 and 274.
constexpr StatusText kStatusTexts[] = {
    {0, 0, 1120},     {1, 1, 1121},     {2, 2, 1199},     {256, 256, 1122}, {257, 257, 1123}, {258, 258, 1124},
    {259, 259, 1125}, {260, 261, 1126}, {262, 262, 1127}, {263, 263, 1128}, {264, 264, 1129}, {265, 265, 1130},
    {266, 266, 1131}, {267, 267, 1132}, {268, 268, 1133}, {269, 269, 1134}, {270, 270, 1135}, {271, 271, 1136},
    {272, 272, 1137}, {273, 274, 1138}, {275, 275, 5221}, {276, 276, 5222}, {277, 277, 5223}, {278, 278, 5224},
};

// Copies at most chars - 1 characters and always ends with a zero. A 200-character text with chars
// 128 keeps 127 characters, so chars must be at least 1.
void CopyBounded(LPWSTR out, int chars, LPCWSTR text) {
    int i = 0;
    for (; i < chars - 1 && text[i]; ++i) out[i] = text[i];
    out[i] = 0;
}

// The value of one row: its printer data read and put into the row's format. False when
// the value cannot be read (the row then stays empty).
bool RowValue(const UiContext* context, WORD kind, DWORD status, LPCWSTR format, LPWSTR value) {
    // The value is formatted here first and cut to INFO_TEXT_CHARS only when it is copied into
    // value.
    WCHAR out[INFO_FORMAT_OUTPUT_CHARS];
    switch (kind) {
        case ROW_MEDIA: {
            WCHAR name[INFO_NAME_CHARS];
            // Without a mounted paper the row shows the no-media string instead of failing.
            const PaperOption* paper = FindMountedPaper(context);
            LoadResourceText(context, paper ? static_cast<UINT>(static_cast<SHORT>(paper->mediaNameId)) : IDS_NO_MEDIA, name,
                     INFO_NAME_CHARS);
            wsprintfW(out, format, name);
            break;
        }
        case ROW_STATUS: {
            WCHAR text[INFO_TEXT_CHARS];
            // The status comes from the caller, read once when the dialog starts, and is not read
            // from the printer again here.
            LoadResourceText(context, PrinterStatusTextId(status), text, INFO_TEXT_CHARS);
            wsprintfW(out, format, text);
            break;
        }
        case ROW_RIBBON: {
            WORD ribbon = 0;
            // An unreadable value makes the whole row empty, its label included.
            if (!ReadPrinterData(context->printer, u"RIBBON REMAIN", &ribbon, sizeof ribbon)) return false;
            wsprintfW(out, format, static_cast<UINT>(ribbon));
            break;
        }
        case ROW_FIRMWARE: {
            WORD firmware = 0;
            if (!ReadPrinterData(context->printer, u"FIRMWARE VERSION", &firmware, sizeof firmware)) return false;
            // The high byte and the low byte go in as two numbers: 0x0203 gives 2, then 3.
            wsprintfW(out, format, static_cast<UINT>(HIBYTE(firmware)), static_cast<UINT>(LOBYTE(firmware)));
            break;
        }
        case ROW_PRINTS:
        case ROW_HEAD_PRINTS: {
            DWORD prints = 0;
            // Both counters are 32-bit, and only the printer data name differs between them.
            if (!ReadPrinterData(context->printer, kind == ROW_PRINTS ? u"TOTAL PRINT" : u"TOTAL PRINT HEAD", &prints,
                                 sizeof prints))
                return false;
            wsprintfW(out, format, prints);
            break;
        }
        default:
            return false;
    }
    CopyBounded(value, INFO_TEXT_CHARS, out);
    return true;
}

// The rows of the model's description, then the unused rows hidden and the dialog made
// shorter by their height.
void FillRows(HWND dialog, const UiContext* context, DWORD status) {
    // Counts the filled rows. It never exceeds PRINTER_INFO_ROWS, because the loop stops there
    // however many rows the description lists.
    int row = 0;
    for (const OptionNode* o = GetFirstOption(context->model, FEATURE_PRINTER_INFO_ROWS); o && row < PRINTER_INFO_ROWS;
         o = NextOption(o)) {
        // Rows whose shown flag is 0 take no slot, so the next shown row moves up into it.
        if (OptionU16(o, INFO_ROW_SHOWN_OFFSET) == 0) continue;
        const WORD kind = OptionU16(o, INFO_ROW_KIND_OFFSET);
        WCHAR label[INFO_TEXT_CHARS] = {}, value[INFO_TEXT_CHARS] = {};
        // A kind outside the table still takes a slot and is shown with an empty label and value.
        if (kind >= ROW_MEDIA && kind <= ROW_HEAD_PRINTS) {
            WCHAR format[INFO_TEXT_CHARS];
            LoadResourceText(context, kRowStrings[kind - 1].format, format, INFO_TEXT_CHARS);
            // The label is loaded only when the value succeeded, so a failed row shows neither.
            if (RowValue(context, kind, status, format, value))
                LoadResourceText(context, kRowStrings[kind - 1].label, label, INFO_TEXT_CHARS);
            else
                value[0] = 0;
        }
        SetDlgItemTextW(dialog, IDC_INFO_FIRST_LABEL + row, label);
        SetDlgItemTextW(dialog, IDC_INFO_FIRST_VALUE + row, value);
        ++row;
    }
    // Controls left over are hidden, and a control that does not exist is skipped.
    for (int r = row; r < PRINTER_INFO_ROWS; ++r) {
        if (HWND label = GetDlgItem(dialog, IDC_INFO_FIRST_LABEL + r)) ShowWindow(label, SW_HIDE);
        if (HWND value = GetDlgItem(dialog, IDC_INFO_FIRST_VALUE + r)) ShowWindow(value, SW_HIDE);
    }
    // Zero or negative. With 4 rows filled, (4 - 6) * 18 = -36, so OK moves up 36 pixels and the
    // dialog loses 36 pixels of height.
    const int shift = (row - PRINTER_INFO_ROWS) * PRINTER_INFO_ROW_PIXELS;
    if (HWND ok = GetDlgItem(dialog, IDOK)) {
        RECT r{};
        GetWindowRect(ok, &r);
        // Turns the screen rectangle into dialog client coordinates, which are the ones
        // SetWindowPos takes for a child.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(ok, nullptr, r.left, r.top + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT frame{};
    GetWindowRect(dialog, &frame);
    // Keeps the dialog where it is and changes only its height, by shift.
    SetWindowPos(dialog, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top + shift,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

UINT PrinterStatusTextId(DWORD status) {
    // A status that falls in no range is returned as the string id itself, so 300 gives 300.
    for (const StatusText& s : kStatusTexts)
        if (status >= s.first && status <= s.last) return s.id;
    return static_cast<UINT>(status);
}

INT_PTR CALLBACK PrinterInfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Ties the dialog to the context that DialogBoxParamW passed, with no page slot.
        InitPageContext(dialog, lParam, PAGE_SLOT_NONE, FALSE);
        const UiContext* context = GetUiContext(dialog);
        DWORD status = 0;
        // When the status cannot be read, no row is filled, hidden or resized, and the template's
        // controls stay as they are.
        if (context && ReadPrinterData(context->printer, u"PRINTER STATUS", &status, sizeof status))
            FillRows(dialog, context, status);
        ClearUpdating(dialog);
        return FALSE;
    }
    // OK and Cancel both close the dialog with result 1, since the dialog saves nothing.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

void ShowPrinterInformation(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return;
    SetFocus(GetDlgItem(page, IDC_MAIN_PRINTER_INFO));
    // Starts as off line, so a refresh that fails shows the off line message without reading the
    // status.
    DWORD status = STATUS_OFFLINE;
    if (RequestStatusRefresh(context->printer) &&
        !ReadPrinterData(context->printer, u"PRINTER STATUS", &status, sizeof status))
        status = 0;  // unreadable after an answered refresh: the dialog shows what it can
    // A status of 256 read from the printer leads to the same message as a failed refresh.
    if (status == STATUS_OFFLINE) {
        WCHAR text[INFO_TEXT_CHARS], caption[64];
        LoadResourceText(context, IDS_PRINTER_OFFLINE, text, INFO_TEXT_CHARS);
        LoadResourceText(context, IDS_PRINTER_OFFLINE_CAPTION, caption, 64);
        MessageBoxW(page, text, caption, MB_ICONERROR | MB_OK);
        return;
    }
    // The dialog is modal and reads the status again in WM_INITDIALOG. This call returns when the
    // dialog ends.
    DialogBoxParamW(context->resourceLibrary, MAKEINTRESOURCEW(PRINTER_INFO_TEMPLATE), page, PrinterInfoDialogProc,
                    reinterpret_cast<LPARAM>(context));
}

}  // namespace ui
