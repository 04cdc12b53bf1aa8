// The sheet layout preview.
#include "layout_preview.h"

#include "main_page.h"
#include "page_mechanics.h"

namespace ui {

namespace {

#define TILE_INSET 4
#define ORDER_PEN_WIDTH 3
#define ARROW_HALF 4
#define NEXT_MARK_HALF 6
#define COLUMN_ORDER 2
#define MAX_TILES 4

struct Layout {
    RECT sheet;
    RECT tiles[MAX_TILES];
    int count;
    bool stackedPair;  // two tiles one above the other
};

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void Outline(HDC dc, const RECT& r) {
    const POINT path[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1},
                          {r.left, r.top}};
    Polyline(dc, path, 5);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void Triangle(HDC dc, POINT a, POINT b, POINT c) {
    const POINT points[] = {a, b, c};
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, points, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// The sheet inside the item's rectangle and its tiles in fill order.
Layout PlanLayout(const RECT& item, int pictures, int gap, bool portraitDocument, bool columnOrder) {
    Layout l{};
    l.sheet = item;
    const bool landscapeSheet = (!portraitDocument) != (pictures == 2);
    if (landscapeSheet) {
        const LONG cut = (item.bottom - item.top) / 8;
        l.sheet.top += cut;
        l.sheet.bottom -= cut;
    } else {
        const LONG cut = (item.right - item.left) / 8;
        l.sheet.left += cut;
        l.sheet.right -= cut;
    }
    const RECT& P = l.sheet;
    const LONG i = gap >= 1 ? TILE_INSET : 0;
    const LONG mx = (P.left + P.right) / 2, my = (P.top + P.bottom) / 2;
    if (pictures == 2 && portraitDocument) {
        l.tiles[0] = {P.left + i, P.top + i, mx - i, P.bottom - i};
        l.tiles[1] = {mx + i, P.top + i, P.right - i, P.bottom - i};
        l.count = 2;
    } else if (pictures == 2) {
        l.tiles[0] = {P.left + i, P.top + i, P.right - i, my - i};
        l.tiles[1] = {P.left + i, my + i, P.right - i, P.bottom - i};
        l.count = 2;
        l.stackedPair = true;
    } else if (pictures == 4) {
        const RECT topRight = {mx + i, P.top + i, P.right - i, my - i};
        const RECT bottomLeft = {P.left + i, my + i, mx - i, P.bottom - i};
        l.tiles[0] = {P.left + i, P.top + i, mx - i, my - i};
        l.tiles[1] = columnOrder ? bottomLeft : topRight;
        l.tiles[2] = columnOrder ? topRight : bottomLeft;
        l.tiles[3] = {mx + i, my + i, P.right - i, P.bottom - i};
        l.count = 4;
    }
    return l;
}

// The pixel size of the paper the sheet shows: the description's for the chosen paper, as
// the main page changes it. The device mode's pixel size is set from the paper only when the
// printer takes the device mode, so while the sheet is open it is still the paper the sheet
// opened with. A free size paper is no exception: its pixel size is the largest sheet it
// prints on, which the printed split sheet divides into its tiles as it does any other
// paper's (the free size only trims the printed sheet to its pictures afterwards). Only a
// paper the description does not have, or one without a pixel size, shows the device mode's.
void PaperPixels(const UiContext& context, LONG& w, LONG& h) {
    const DriverDevMode& dm = context.devMode;
    w = static_cast<LONG>(dm.dm.dmPelsWidth), h = static_cast<LONG>(dm.dm.dmPelsHeight);
    const PaperOption* paper =
        context.model ? FindPaperOption(context.model, static_cast<WORD>(dm.dm.dmPaperSize)) : nullptr;
    if (!paper || paper->pixelWidth <= 0 || paper->pixelHeight <= 0) return;
    w = paper->pixelWidth, h = paper->pixelHeight;
}

// The tile size label: the paper's pixel size turned to the sheet's shape and divided
// into the tiles, less the gaps.
void WriteTileSize(HWND page, const UiContext& context, int pictures, int gap, bool landscapeSheet, bool stacked) {
    if (!GetDlgItem(page, IDC_LAYOUT_TILE_SIZE)) return;
    LONG w = 0, h = 0;
    PaperPixels(context, w, h);
    if (w > h) {
        const LONG t = w;
        w = h;
        h = t;
    }
    if (landscapeSheet) {
        const LONG t = w;
        w = h;
        h = t;
    }
    if (pictures == 2) {
        if (stacked) h /= 2;
        else w /= 2;
    } else if (pictures == 4) {
        w /= 2;
        h /= 2;
    }
    if (pictures == 2 || pictures == 4) {
        w -= 2 * gap;
        h -= 2 * gap;
    }
    WCHAR text[32];
    wsprintfW(text, u"%dx%d", w, static_cast<UINT>(static_cast<WORD>(h)));
    SetDlgItemTextW(page, IDC_LAYOUT_TILE_SIZE, text);
}

}  // namespace

LRESULT DrawLayoutPreview(HWND page, const DRAWITEMSTRUCT* item) {
    const UiContext* context = GetUiContext(page);
    if (!context || !item) return 0;
    const DriverDevMode& dm = context->devMode;
    const int pictures = static_cast<SHORT>(dm.priv.main_splitscreen);
    const int gap = static_cast<SHORT>(dm.priv.split_gap);
    const bool portrait = dm.dm.dmOrientation == DMORIENT_PORTRAIT;
    const bool columnOrder = dm.priv.main_screenorder == COLUMN_ORDER;
    const DWORD perSheet = context->jobInfo.tiles_per_sheet;
    const DWORD waiting = SplitPagesWaiting();
    const int filled = waiting != 0 && perSheet != 0 ? static_cast<int>(waiting % perSheet) : 0;

    HDC dc = item->hDC;
    const Layout l = PlanLayout(item->rcItem, pictures, gap, portrait, columnOrder);
    const RECT& P = l.sheet;
    // Beside the sheet the control shows the dialog's face.
    FillRect(dc, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    FillRect(dc, &P, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    HPEN solid = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, solid);
    if (pictures != 1 && l.count > 0) {
        HBRUSH green = CreateSolidBrush(LAYOUT_FILLED_TILE_COLOR);
        for (int k = 0; k < filled && k < l.count; ++k) FillRect(dc, &l.tiles[k], green);
        DeleteObject(green);
        if (gap > 0) {
            HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
            SelectObject(dc, dotted);
            for (int k = 0; k < l.count; ++k) Outline(dc, l.tiles[k]);
            SelectObject(dc, solid);
            DeleteObject(dotted);
        }
    }
    Outline(dc, P);
    if (pictures != 1 && l.count > 0) {
        const LONG mx = (P.left + P.right) / 2, my = (P.top + P.bottom) / 2;
        if (pictures == 4 || l.stackedPair) Line(dc, P.left, my, P.right, my);
        if (pictures == 4 || !l.stackedPair) Line(dc, mx, P.top, mx, P.bottom);

        // The fill order: halfway between each tile's centre and the sheet's.
        const POINT sheetCentre = Centre(P);
        POINT order[MAX_TILES];
        for (int k = 0; k < l.count; ++k) {
            const POINT c = Centre(l.tiles[k]);
            order[k] = {(c.x + sheetCentre.x) / 2, (c.y + sheetCentre.y) / 2};
        }
        HPEN thick = CreatePen(PS_SOLID, ORDER_PEN_WIDTH, RGB(0, 0, 0));
        SelectObject(dc, thick);
        Polyline(dc, order, l.count);
        SelectObject(dc, solid);
        DeleteObject(thick);
        const POINT end = order[l.count - 1];
        const bool downward = l.stackedPair || (pictures == 4 && columnOrder);
        if (downward)
            Triangle(dc, {end.x - ARROW_HALF, end.y - ARROW_HALF}, {end.x + ARROW_HALF, end.y - ARROW_HALF},
                     {end.x, end.y + ARROW_HALF});
        else
            Triangle(dc, {end.x - ARROW_HALF, end.y - ARROW_HALF}, {end.x - ARROW_HALF, end.y + ARROW_HALF},
                     {end.x + ARROW_HALF, end.y});
        if (filled < l.count) {
            const POINT c = Centre(l.tiles[filled]);
            Triangle(dc, {c.x - NEXT_MARK_HALF, c.y - NEXT_MARK_HALF}, {c.x + NEXT_MARK_HALF, c.y - NEXT_MARK_HALF},
                     {c.x, c.y + NEXT_MARK_HALF});
        }
    }
    SelectObject(dc, oldPen);
    DeleteObject(solid);
    const bool landscapeSheet = (!portrait) != (pictures == 2);
    WriteTileSize(page, *context, pictures, gap, landscapeSheet, l.stackedPair);
    return 0;
}

}  // namespace ui
