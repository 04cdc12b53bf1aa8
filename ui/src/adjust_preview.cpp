// The adjusted pictures: each paint loads its picture, passes every pixel row through the
// image-adjust library with the adjustments as the controls show them, and copies the result
// into the control; the colour strips get a mark around the chosen colour, the grey-balance
// chart a dot at the chart's base point.
#include "adjust_preview.h"

#include <cstring>

#include "common/description.h"
#include "common/printer_access.h"
#include "page_mechanics.h"

namespace ui {

namespace {

// Field of the UI-switches option read as the preview switch: when it is 0 (or the option is
// absent) nothing is drawn at all, and the invalidating functions act only when it is exactly 1.
#define SWITCH_PREVIEWS 28
// Field of the device option that chooses the grey-balance kind in GrayKindInUse: 1 chart, 2 a/b,
// 3 chosen by the grey-balance child's combo, any other value neither.
#define DEVICE_GRAY_BALANCE_KIND 24
// Controls of the image page's children that the adjustments are read from.
#define EDIT_BALANCE_RED 213
#define EDIT_BALANCE_GREEN 214
#define EDIT_BALANCE_BLUE 215
#define EDIT_SHARPNESS 244
#define EDIT_DARK 245
#define EDIT_TONE 246
#define EDIT_LIGHT 247
#define EDIT_GRAY_X 343
#define EDIT_GRAY_Y 345
#define EDIT_GRAY_STEP 347
#define EDIT_GRAY_A 349
#define EDIT_GRAY_B 351
#define COMBO_GRAY_KIND 398
#define CHILD_BALANCE 0
#define CHILD_QUALITY 1
#define CHILD_GRAY_BALANCE 3
#define CHILD_PRINT_ADJUST 4
// Pixels the red colour mark reaches above and below the strip.
#define MARK_OUTSIDE 7
// The dot is drawn in a square of twice this side, 10 pixels across, centred on the chart
// position.
#define DOT_RADIUS 5

// File of the page preview picture. ResetPreviewState empties it, and LoadPicture then chooses it
// again at the next paint.
WCHAR g_previewPath[MAX_PATH] = {};
// The last choice PreviewPicturePath made, compared against the next choice to tell whether the
// picture changed.
WCHAR g_lastPreviewPath[MAX_PATH] = {};
// Cached colour wheel file. InvalidatePreview for the wheel empties it and forms it again.
WCHAR g_wheelPath[MAX_PATH] = {};
// Colour the print-adjust strip was last marked with. While the detail dialog is open, that strip
// keeps this mark instead of the working colour, which the dialog changes as its radios are
// chosen.
WORD g_lastColourMark = 0;
// Colour the detail dialog's strip was last marked with. ResetDetailColourMark sets it back to 0
// when the dialog opens.
WORD g_lastDetailColourMark = 0;

WORD PreviewSwitch(const UiContext* context) {
    const OptionNode* o = GetFirstOption(context->model, FEATURE_UI_SWITCHES);
    return o ? OptionU16(o, SWITCH_PREVIEWS) : 0;
}

// The colour detail dialog sets this flag in its WM_INITDIALOG and clears it at WM_DESTROY, so the
// flag is true exactly while that dialog exists.
bool DetailDialogOpen(const UiContext* context) { return (context->pageFlags & UIPF_IMAGE_PAGE) != 0; }

HWND Child(const UiContext* context, int index) { return context->imageChildWindow[index]; }

// A child page that has not been created yet yields 0, so its adjustments count as zero in the
// preview.
LONG ChildInt(const UiContext* context, int child, int id, BOOL isSigned) {
    HWND window = Child(context, child);
    return window ? GetDlgInt(window, id, 0, isSigned) : 0;
}

// Chart kind, a/b kind, or neither, as the grey-balance child is set now.
enum class GrayKind { None, Chart, AB };

// With kind 3, the combo's item data picks the kind. A missing grey-balance child falls to a/b,
// not chart.
GrayKind GrayKindInUse(const UiContext* context) {
    const OptionNode* device = GetFirstOption(context->model, FEATURE_DEVICE);
    switch (device ? OptionU16(device, DEVICE_GRAY_BALANCE_KIND) : 0) {
        case 1: return GrayKind::Chart;
        case 2: return GrayKind::AB;
        case 3: {
            HWND child = Child(context, CHILD_GRAY_BALANCE);
            return child && ComboGetSelData(child, COMBO_GRAY_KIND, 0) != 0 ? GrayKind::Chart : GrayKind::AB;
        }
        default: return GrayKind::None;
    }
}

// Exact, case-sensitive comparison. It stops at the first difference or at the end of `a`, and is
// equal only if both texts end there. For "ab" and "abc", i stops at 2 with 0 against 'c', so the
// texts differ.
bool SameText(LPCWSTR a, LPCWSTR b) {
    size_t i = 0;
    for (; a[i] && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

void CopyPath(LPWSTR to, LPCWSTR from) { CopyWideBounded(to, from, MAX_PATH); }

// The colour wheel's file, formed once until the page starts again.
LPCWSTR WheelPath(const UiContext* context) {
    // Formed only while empty. A failed attempt leaves it empty again, so every later call
    // retries.
    if (!g_wheelPath[0] && !PathFromDriverStem(context->printer, nullptr, g_wheelPath, MAX_PATH, SUFFIX_HSV_BITMAP))
        g_wheelPath[0] = 0;
    return g_wheelPath;
}

HBITMAP LoadPicture(const UiContext* context, int control) {
    // Both strips come from the resource library's bitmap, so they never depend on the preview
    // paths.
    if (control == PREVIEW_COLOUR_STRIP || control == PREVIEW_DETAIL_STRIP)
        return static_cast<HBITMAP>(
            LoadImageW(context->resourceLibrary, MAKEINTRESOURCEW(PREVIEW_STRIP_BITMAP), IMAGE_BITMAP, 0, 0, 0));
    LPCWSTR path;
    if (control == PREVIEW_COLOUR_WHEEL) {
        path = WheelPath(context);
    } else {
        // Chosen lazily on the first paint after a reset. This call also records the choice in
        // g_lastPreviewPath.
        if (!g_previewPath[0]) PreviewPicturePath(context, g_previewPath);
        path = g_previewPath;
    }
    // No file to load: the caller then leaves the cleared area empty.
    if (!path[0]) return nullptr;
    return static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

// Top-left corner that centres a w x h picture in the item's rectangle.
POINT Centred(const RECT& r, LONG w, LONG h) {
    // For a rectangle 200 wide and a picture 150 wide, the left edge moves in by 25. A picture
    // larger than the rectangle gets a negative offset and is clipped on both sides.
    return POINT{r.left + (r.right - r.left - w) / 2, r.top + (r.bottom - r.top - h) / 2};
}

void ClearItem(const DRAWITEMSTRUCT* item) { FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE)); }

// The picture's rows through the image-adjust library; false when its pixels cannot be had.
bool AdjustPicture(const UiContext* context, HDC memory, HBITMAP picture, LONG w, LONG h) {
    // 24-bit rows padded to whole 4-byte words. For w = 5: 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes, of which 15 carry pixels.
    const size_t stride = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
    BYTE* pixels = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, stride * static_cast<size_t>(h)));
    if (!pixels) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A positive height asks for a bottom-up layout. Rows are adjusted one by one and
    // independently, so their order does not matter here.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    bool ok = GetDIBits(memory, picture, 0, static_cast<UINT>(h), pixels, &info, DIB_RGB_COLORS) != 0;
    if (ok) {
        INT params[IMAGE_ADJUST_PARAMS];
        FillPreviewAdjustments(context, params);
        // Without a bound entry point the pixels go back unchanged and `ok` stays true, so the
        // picture is drawn unadjusted.
        if (ImageAdjustEntry entry = context->imageAdjustBinding.entry)
            for (LONG row = 0; row < h; ++row) entry(pixels + stride * static_cast<size_t>(row), w, 1, 0, 0, w, 1, params, 0);
        SetDIBits(memory, picture, 0, static_cast<UINT>(h), pixels, &info, DIB_RGB_COLORS);
    }
    GlobalFree(pixels);
    return ok;
}

}  // namespace

// All three paths are emptied, so the preview picture and the wheel are formed again at their next
// use.
void ResetPreviewState(WORD colourMark) {
    g_previewPath[0] = g_lastPreviewPath[0] = g_wheelPath[0] = 0;
    g_lastColourMark = colourMark;
}

void ResetDetailColourMark() { g_lastDetailColourMark = 0; }

// Layout of params: 0-2 colour balance, 3 sharpness, 4 tone, 5 dark, 6 light, 7-9 chart x/y/step,
// 10-11 a and b, and then four groups of six per-colour values from 12 to 35. Slots of the
// grey-balance kind not in use stay 0 from the memset.
void FillPreviewAdjustments(const UiContext* context, INT params[IMAGE_ADJUST_PARAMS]) {
    std::memset(params, 0, sizeof(INT) * IMAGE_ADJUST_PARAMS);
    params[0] = ChildInt(context, CHILD_BALANCE, EDIT_BALANCE_RED, TRUE);
    params[1] = ChildInt(context, CHILD_BALANCE, EDIT_BALANCE_GREEN, TRUE);
    params[2] = ChildInt(context, CHILD_BALANCE, EDIT_BALANCE_BLUE, TRUE);
    params[3] = ChildInt(context, CHILD_QUALITY, EDIT_SHARPNESS, TRUE);
    params[4] = ChildInt(context, CHILD_QUALITY, EDIT_TONE, TRUE);
    params[5] = ChildInt(context, CHILD_QUALITY, EDIT_DARK, TRUE);
    params[6] = ChildInt(context, CHILD_QUALITY, EDIT_LIGHT, TRUE);
    const GrayKind kind = GrayKindInUse(context);
    if (kind == GrayKind::Chart) {
        params[7] = ChildInt(context, CHILD_GRAY_BALANCE, EDIT_GRAY_X, TRUE);
        params[8] = ChildInt(context, CHILD_GRAY_BALANCE, EDIT_GRAY_Y, TRUE);
        params[9] = ChildInt(context, CHILD_GRAY_BALANCE, EDIT_GRAY_STEP, FALSE);
    } else if (kind == GrayKind::AB) {
        // The model's range of a and b may reach below 0; the page reads them signed too.
        params[10] = ChildInt(context, CHILD_GRAY_BALANCE, EDIT_GRAY_A, TRUE);
        params[11] = ChildInt(context, CHILD_GRAY_BALANCE, EDIT_GRAY_B, TRUE);
    }
    const DevModePrivate& p = context->devMode.priv;
    // The per-colour corrections come from the working device mode, not the controls, so values
    // the detail dialog has stored show up even while its page is not open.
    for (int c = 0; c < 6; ++c) {
        params[12 + c] = p.hue[c];
        params[18 + c] = p.sat[c];
        params[24 + c] = p.val[c];
        params[30 + c] = p.intensity[c];
    }
}

// The thumbnail is accepted only if it can be opened for reading with no sharing. A missing or
// locked file falls back to the sample picture beside the driver.
BOOL PreviewPicturePath(const UiContext* context, LPWSTR path) {
    path[0] = 0;
    if (context->devMode.priv.flags & DMPF_SAVE_THUMBNAIL) {
        if (ThumbnailFilePath(context->printer, path)) {
            HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
            else
                path[0] = 0;
        } else {
            path[0] = 0;
        }
    }
    if (!path[0] && !PathFromDriverStem(context->printer, nullptr, path, MAX_PATH, SUFFIX_PREVIEW_BITMAP)) path[0] = 0;
    // Two empty choices count as the same, so repeated failures report no change.
    if (SameText(path, g_lastPreviewPath)) return 0;
    // Recorded here, so the next call reports a change only against this choice.
    CopyPath(g_lastPreviewPath, path);
    return 1;
}

// The strip is split into six columns of width u, and a mark frames two columns. Colour 3 wraps
// around the ends: its right half frames x+5u..x+6u and its left half x..x+u. For width 120, u =
// 20, so colour 1 frames x+60..x+100. Values outside 0-5 frame the same columns as colour 0.
void DrawColourMark(HDC dc, int x, int y, int width, int height, int colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    // Integer division: a width that is not a multiple of 6 leaves its remainder at the right
    // unframed. For 125, u = 20, and 5 pixels are left over.
    const int u = width / 6, top = y - MARK_OUTSIDE, bottom = y + height + MARK_OUTSIDE;
    if (colour == 3) {
        const POINT right[] = {{x + 6 * u, top}, {x + 5 * u, top}, {x + 5 * u, bottom}, {x + 6 * u, bottom}};
        const POINT left[] = {{x, top}, {x + u, top}, {x + u, bottom}, {x, bottom}};
        Polyline(dc, right, 4);
        Polyline(dc, left, 4);
    } else {
        int x0 = x + 2 * u;
        switch (colour) {
            case 0: x0 = x + 2 * u; break;
            case 1: x0 = x + 3 * u; break;
            case 2: x0 = x + 4 * u; break;
            case 4: x0 = x; break;
            case 5: x0 = x + u; break;
        }
        const POINT frame[] = {{x0, top}, {x0 + 2 * u, top}, {x0 + 2 * u, bottom}, {x0, bottom}, {x0, top}};
        Polyline(dc, frame, 5);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Any nonzero switch value draws here, even though the invalidating functions only act when it is
// 1.
LRESULT DrawAdjustPreview(HWND dialog, const DRAWITEMSTRUCT* item) {
    const UiContext* context = GetUiContext(dialog);
    if (!context || !item || PreviewSwitch(context) == 0) return 0;
    // The owner draws the whole control: what an earlier paint left (a larger picture, the
    // mark of another colour) goes, and a picture that cannot be had leaves the area empty.
    ClearItem(item);
    const int control = static_cast<int>(item->CtlID);
    HBITMAP picture = LoadPicture(context, control);
    HDC memory = CreateCompatibleDC(item->hDC);
    BITMAP size{};
    // A picture that failed to load, or one with no size, leaves only the cleared area.
    if (picture && memory && GetObjectW(picture, sizeof size, &size) && size.bmWidth > 0 && size.bmHeight > 0) {
        const LONG w = size.bmWidth, h = size.bmHeight;
        // The bitmap stays selected while AdjustPicture writes the adjusted rows back and BitBlt
        // copies them out. It is deselected before the DC and the bitmap are deleted.
        HGDIOBJ old = SelectObject(memory, picture);
        if (AdjustPicture(context, memory, picture, w, h)) {
            const POINT at = Centred(item->rcItem, w, h);
            BitBlt(item->hDC, at.x, at.y, w, h, memory, 0, 0, SRCCOPY);
            if (control == PREVIEW_COLOUR_STRIP || control == PREVIEW_DETAIL_STRIP) {
                WORD colour = context->devMode.priv.printadjust_color;
                // While the detail dialog is open, the page strip keeps its last mark, because the
                // dialog resets and changes printadjust_color for its own strip.
                if (control == PREVIEW_COLOUR_STRIP && DetailDialogOpen(context)) colour = g_lastColourMark;
                DrawColourMark(item->hDC, at.x, at.y, w, h, colour);
            }
        }
        SelectObject(memory, old);
    }
    if (memory) DeleteDC(memory);
    if (picture) DeleteObject(picture);
    return 0;
}

// The chart is not adjusted. Each paint loads a fresh copy of the bitmap, so the dot drawn into it
// never builds up from earlier paints.
LRESULT DrawChartPosition(HWND dialog, const DRAWITEMSTRUCT* item) {
    const UiContext* context = GetUiContext(dialog);
    if (!context || !item) return 0;
    ClearItem(item);
    HBITMAP chart = static_cast<HBITMAP>(
        LoadImageW(context->resourceLibrary, MAKEINTRESOURCEW(PREVIEW_CHART_BITMAP), IMAGE_BITMAP, 0, 0, 0));
    HDC memory = CreateCompatibleDC(item->hDC);
    BITMAP size{};
    if (chart && memory && GetObjectW(chart, sizeof size, &size) && size.bmWidth > 0 && size.bmHeight > 0) {
        const LONG w = size.bmWidth, h = size.bmHeight;
        HGDIOBJ oldBitmap = SelectObject(memory, chart);
        // X counts to the right and Y upward from the chart's centre, read from `dialog` itself,
        // the grey-balance child. For a 200 x 160 chart with X = 10 and Y = 20, the dot sits at
        // (110, 60).
        const LONG cx = w / 2 + GetDlgInt(dialog, EDIT_GRAY_X, 0, TRUE);
        const LONG cy = h / 2 - GetDlgInt(dialog, EDIT_GRAY_Y, 0, TRUE);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HBRUSH brush = CreateSolidBrush(RGB(255, 255, 0));
        HGDIOBJ oldPen = SelectObject(memory, pen);
        HGDIOBJ oldBrush = SelectObject(memory, brush);
        Ellipse(memory, cx - DOT_RADIUS, cy - DOT_RADIUS, cx + DOT_RADIUS, cy + DOT_RADIUS);
        SelectObject(memory, oldBrush);
        SelectObject(memory, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
        const POINT at = Centred(item->rcItem, w, h);
        BitBlt(item->hDC, at.x, at.y, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldBitmap);
    }
    if (memory) DeleteDC(memory);
    if (chart) DeleteObject(chart);
    return 0;
}

// Acts only when the preview switch is exactly 1. The erase flag is set only when what the control
// shows has changed: a new mark colour or a new preview file.
void InvalidatePreview(HWND dialog, int control) {
    UiContext* context = dialog ? GetUiContext(dialog) : nullptr;
    if (!context || PreviewSwitch(context) != 1) return;
    const WORD colour = context->devMode.priv.printadjust_color;
    BOOL erase = FALSE;
    switch (control) {
        case PREVIEW_COLOUR_STRIP:
            // While the detail dialog is open, the page strip is repainted without erase and keeps
            // g_lastColourMark, which is not updated here.
            if (!DetailDialogOpen(context) && colour != g_lastColourMark) {
                erase = TRUE;
                g_lastColourMark = colour;
            }
            break;
        case PREVIEW_DETAIL_STRIP:
            if (colour != g_lastDetailColourMark) {
                erase = TRUE;
                g_lastDetailColourMark = colour;
            }
            break;
        case PREVIEW_PAGE_PICTURE:
            // Erases only when PreviewPicturePath reports a file other than the last one.
            erase = PreviewPicturePath(context, g_previewPath);
            break;
        case PREVIEW_COLOUR_WHEEL:
            // Emptied so that the wheel's file is formed again from the driver stem before the
            // repaint.
            g_wheelPath[0] = 0;
            WheelPath(context);
            break;
        default:
            // Any other control is left alone.
            return;
    }
    if (HWND item = GetDlgItem(dialog, control)) InvalidateRect(item, nullptr, erase);
}

void RefreshPreviews(HWND page) {
    UiContext* context = page ? GetUiContext(page) : nullptr;
    if (!context || PreviewSwitch(context) != 1) return;
    // Chooses the page picture again, erasing only when the file changed.
    const BOOL erase = PreviewPicturePath(context, g_previewPath);
    if (HWND item = GetDlgItem(page, PREVIEW_PAGE_PICTURE)) InvalidateRect(item, nullptr, erase);
    // The print-adjust child's strip is refreshed only when that child is the chosen image page.
    if (context->devMode.priv.image_page == CHILD_PRINT_ADJUST)
        InvalidatePreview(Child(context, CHILD_PRINT_ADJUST), PREVIEW_COLOUR_STRIP);
}

void RedrawChartPosition(HWND child) {
    UiContext* context = child ? GetUiContext(child) : nullptr;
    if (!context || PreviewSwitch(context) != 1) return;
    // No erase is needed, because DrawChartPosition clears the whole item itself.
    if (HWND item = GetDlgItem(child, PREVIEW_CHART_POSITION)) InvalidateRect(item, nullptr, FALSE);
}

}  // namespace ui
