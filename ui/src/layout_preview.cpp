// Drawing of the layout preview. Coordinates are the control's client pixels; every
// division by 2 or 8 truncates toward zero.
#include "layout_preview.h"

#include <algorithm>

#include "main_page.h"
#include "page_mechanics.h"

namespace ui {

namespace {

#define MAX_TILES 4
#define TILE_INSET 4
#define ARROW_PEN_WIDTH 3
#define ARROW_HEAD 4
#define NEXT_TILE_MARK 6
#define ORDER_COLUMNS 2
#define TILE_SIZE_CHARS 32

struct Sheet {
    RECT paper{};
    RECT tiles[MAX_TILES]{};
    int count = 0;
    bool pointsDown = false;
};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The outline of a rectangle through its last row and column of pixels.
void Outline(HDC dc, const RECT& r) {
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right - 1, r.top);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    LineTo(dc, r.left, r.top);
}

void Line(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Selects a pen (and a brush) for its lifetime, deleting what it made.
class Tools {
public:
    Tools(HDC dc, int penStyle, int penWidth, HBRUSH brush = nullptr)
        : dc_(dc), pen_(CreatePen(penStyle, penWidth, RGB(0, 0, 0))), brush_(brush) {
        oldPen_ = pen_ ? SelectObject(dc_, pen_) : nullptr;
        oldBrush_ = brush_ ? SelectObject(dc_, brush_) : nullptr;
    }
    ~Tools() {
        if (oldPen_) SelectObject(dc_, oldPen_);
        if (oldBrush_) SelectObject(dc_, oldBrush_);
        if (pen_) DeleteObject(pen_);
        if (brush_) DeleteObject(brush_);
    }
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;

private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldPen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
};

bool LandscapeShaped(const DriverDevMode& dm) {
    const bool landscapeDocument = dm.dm.dmOrientation != DMORIENT_PORTRAIT;
    return landscapeDocument != (static_cast<SHORT>(dm.priv.main_splitscreen) == 2);
}

Sheet PlanSheet(const DriverDevMode& dm, const RECT& item) {
    Sheet s;
    s.paper = item;
    if (LandscapeShaped(dm)) {
        const LONG cut = (item.bottom - item.top) / 8;
        s.paper.top += cut;
        s.paper.bottom -= cut;
    } else {
        const LONG cut = (item.right - item.left) / 8;
        s.paper.left += cut;
        s.paper.right -= cut;
    }
    const SHORT count = static_cast<SHORT>(dm.priv.main_splitscreen);
    const LONG i = static_cast<SHORT>(dm.priv.split_gap) >= 1 ? TILE_INSET : 0;
    const RECT& p = s.paper;
    const LONG mx = (p.left + p.right) / 2, my = (p.top + p.bottom) / 2;
    if (count == 2 && dm.dm.dmOrientation == DMORIENT_PORTRAIT) {
        s.tiles[0] = RECT{p.left + i, p.top + i, mx - i, p.bottom - i};
        s.tiles[1] = RECT{mx + i, p.top + i, p.right - i, p.bottom - i};
        s.count = 2;
    } else if (count == 2) {
        s.tiles[0] = RECT{p.left + i, p.top + i, p.right - i, my - i};
        s.tiles[1] = RECT{p.left + i, my + i, p.right - i, p.bottom - i};
        s.count = 2;
        s.pointsDown = true;
    } else if (count == 4) {
        s.tiles[0] = RECT{p.left + i, p.top + i, mx - i, my - i};
        s.tiles[1] = RECT{mx + i, p.top + i, p.right - i, my - i};
        s.tiles[2] = RECT{p.left + i, my + i, mx - i, p.bottom - i};
        s.tiles[3] = RECT{mx + i, my + i, p.right - i, p.bottom - i};
        s.count = 4;
        if (dm.priv.main_screenorder == ORDER_COLUMNS) {
            std::swap(s.tiles[1], s.tiles[2]);
            s.pointsDown = true;
        }
    }
    return s;
}

void DrawDividers(HDC dc, const DriverDevMode& dm, const RECT& p) {
    const SHORT count = static_cast<SHORT>(dm.priv.main_splitscreen);
    const LONG mx = (p.left + p.right) / 2, my = (p.top + p.bottom) / 2;
    if (count == 2 && dm.dm.dmOrientation == DMORIENT_PORTRAIT) {
        Line(dc, mx, p.top, mx, p.bottom);
    } else if (count == 2) {
        Line(dc, p.left, my, p.right, my);
    } else if (count == 4) {
        Line(dc, p.left, my, p.right, my);
        Line(dc, mx, p.top, mx, p.bottom);
    }
}

// The fill order: a line through points halfway between each tile's centre and the sheet's,
// an arrow head at its end, and a mark on the next tile to be filled.
void DrawOrder(HDC dc, const Sheet& s, int filled) {
    POINT points[MAX_TILES];
    const POINT middle = Centre(s.paper);
    for (int k = 0; k < s.count; ++k) {
        const POINT c = Centre(s.tiles[k]);
        points[k] = POINT{(c.x + middle.x) / 2, (c.y + middle.y) / 2};
    }
    {
        Tools thick(dc, PS_SOLID, ARROW_PEN_WIDTH);
        Polyline(dc, points, s.count);
    }
    Tools solid(dc, PS_SOLID, 1, CreateSolidBrush(RGB(0, 0, 0)));
    const POINT end = points[s.count - 1];
    POINT head[3] = {{end.x - ARROW_HEAD, end.y - ARROW_HEAD}, {}, {}};
    if (s.pointsDown) {
        head[1] = POINT{end.x + ARROW_HEAD, end.y - ARROW_HEAD};
        head[2] = POINT{end.x, end.y + ARROW_HEAD};
    } else {
        head[1] = POINT{end.x - ARROW_HEAD, end.y + ARROW_HEAD};
        head[2] = POINT{end.x + ARROW_HEAD, end.y};
    }
    Polygon(dc, head, 3);
    if (filled < s.count) {
        const POINT c = Centre(s.tiles[filled]);
        const POINT mark[3] = {{c.x - NEXT_TILE_MARK, c.y - NEXT_TILE_MARK},
                               {c.x + NEXT_TILE_MARK, c.y - NEXT_TILE_MARK},
                               {c.x, c.y + NEXT_TILE_MARK}};
        Polygon(dc, mark, 3);
    }
}

int FilledTiles(const UiContext* context) {
    const DWORD waiting = SplitPagesWaiting();
    const DWORD perSheet = context->jobInfo.tiles_per_sheet;
    if (waiting == 0 || perSheet == 0) return 0;
    return static_cast<int>(waiting % perSheet);
}

}  // namespace

void FormatTileSize(const DriverDevMode& dm, LONG paperWidth, LONG paperHeight, LPWSTR out, size_t chars) {
    if (!out || chars == 0) return;
    LONG w = std::min(paperWidth, paperHeight), h = std::max(paperWidth, paperHeight);
    if (LandscapeShaped(dm)) std::swap(w, h);
    const SHORT count = static_cast<SHORT>(dm.priv.main_splitscreen);
    const LONG gap = static_cast<SHORT>(dm.priv.split_gap);
    if (count == 2 && dm.dm.dmOrientation == DMORIENT_PORTRAIT) w /= 2;
    else if (count == 2) h /= 2;
    else if (count == 4) w /= 2, h /= 2;
    if (count == 2 || count == 4) w -= 2 * gap, h -= 2 * gap;
    WCHAR text[TILE_SIZE_CHARS];
    wsprintfW(text, u"%dx%u", static_cast<int>(w), static_cast<unsigned>(static_cast<WORD>(h)));
    size_t i = 0;
    for (; i + 1 < chars && text[i]; ++i) out[i] = text[i];
    out[i] = 0;
}

LRESULT DrawLayoutPreview(HWND page, const DRAWITEMSTRUCT* item) {
    const UiContext* context = GetUiContext(page);
    if (!context || !item || !item->hDC) return 0;
    const DriverDevMode& dm = context->devMode;
    HDC dc = item->hDC;
    const Sheet s = PlanSheet(dm, item->rcItem);
    // Beside the sheet the control shows the dialog's face.
    FillRect(dc, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    FillRect(dc, &s.paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int filled = FilledTiles(context);
    if (s.count > 0) {
        if (HBRUSH green = CreateSolidBrush(PREVIEW_FILLED_COLOR)) {
            for (int k = 0; k < std::min(filled, s.count); ++k) FillRect(dc, &s.tiles[k], green);
            DeleteObject(green);
        }
        if (static_cast<SHORT>(dm.priv.split_gap) > 0) {
            Tools dotted(dc, PS_DOT, 1);
            for (int k = 0; k < s.count; ++k) Outline(dc, s.tiles[k]);
        }
    }
    {
        Tools solid(dc, PS_SOLID, 1);
        Outline(dc, s.paper);
        DrawDividers(dc, dm, s.paper);
    }
    if (s.count > 0) DrawOrder(dc, s, filled);
    WCHAR size[TILE_SIZE_CHARS];
    FormatTileSize(dm, static_cast<LONG>(dm.dm.dmPelsWidth), static_cast<LONG>(dm.dm.dmPelsHeight), size,
                   TILE_SIZE_CHARS);
    SetDlgItemTextW(page, IDC_PREVIEW_TILE_SIZE, size);
    return 0;
}

}  // namespace ui
