// Lines and shapes: rectangles, ellipses, polygons and polylines, the current position and
// LineTo, each made into an engine path filled with the brush and outlined with the pen.
#include <algorithm>
#include <cmath>

#include "dc_internal.h"

namespace platform::gdi::api {

namespace {

// Converts pixel coordinates to the path's fixed-point units by multiplying by sixteen, so the
// point (3, 5) becomes (48, 80).
POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// The fill is used only when it is asked for and the DC has a brush, and the outline only when
// PenFor gives a pen. The mix mode and fill mode are copied into the command now, so changing them
// on the DC later does not alter this shape.
BOOL SubmitPath(Dc& dc, std::shared_ptr<Path> path, bool fill, bool stroke) {
    FinishPath(*path);
    std::shared_ptr<BrushBundle> fillBrush = fill && dc.brush ? MakeBrush(dc, *dc.brush) : nullptr;
    std::optional<PenState> pen = stroke ? PenFor(dc) : std::nullopt;
    // With neither a brush nor a pen there is nothing to draw, so the call succeeds without
    // submitting anything.
    if (!fillBrush && !pen) return TRUE;
    ULONG rop2 = static_cast<ULONG>(dc.rop2);
    // Any fill mode other than WINDING fills with the even-odd rule.
    bool winding = dc.fillMode == WINDING;
    return Submit(dc, [path, fillBrush, pen, rop2, winding](Target& t) {
        return DrawPath(t, *path, fillBrush ? fillBrush->Obj() : nullptr, pen ? pen->brush->Obj() : nullptr,
                        pen ? &pen->line : nullptr, rop2, winding);
    });
}

// A polygon (closed, filled and outlined) or a polyline (open, outlined) through `points`.
BOOL SubmitPoints(HDC hdc, const POINT* points, INT count, bool closed) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    // A shape needs at least two points. Fewer, or no array at all, fails before any path is
    // built.
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto path = std::make_shared<Path>();
    SubPath sub;
    sub.closed = closed;
    for (INT i = 0; i < count; ++i) sub.points.push_back(Fix(points[i].x, points[i].y));
    path->subpaths.push_back(std::move(sub));
    // Only closed shapes are filled. A polyline is outlined only.
    return SubmitPath(*dc, path, closed, true);
}

}  // namespace
}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

BOOL WINAPI Rectangle(HDC hdc, INT left, INT top, INT right, INT bottom) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    // The corners are ordered so that swapped edges still work: (10, 5, 2, 1) gives l=2, r=10,
    // t=1, b=5.
    LONG l = std::min(left, right), r = std::max(left, right), t = std::min(top, bottom), b = std::max(top, bottom);
    if (r - l < 1 || b - t < 1) return TRUE;
    auto path = std::make_shared<Path>();
    // The right and bottom edges are exclusive. With l=2 and r=10, the outline runs from x=2 to
    // x=9.
    path->subpaths.push_back({{Fix(l, t), Fix(r - 1, t), Fix(r - 1, b - 1), Fix(l, b - 1)}, true});
    return SubmitPath(*dc, path, true, true);
}

BOOL WINAPI Ellipse(HDC hdc, INT left, INT top, INT right, INT bottom) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    // The right and bottom edges are made inclusive: left 0 and right 11 give l=0 and r=10.
    double l = std::min(left, right), r = std::max(left, right) - 1, t = std::min(top, bottom),
           b = std::max(top, bottom) - 1;
    if (r < l || b < t) return TRUE;
    // With l=0 and r=10, this gives cx=80 and rx=80, in sixteenths of a pixel.
    double cx = (l + r) / 2 * 16, cy = (t + b) / 2 * 16, rx = (r - l) / 2 * 16, ry = (b - t) / 2 * 16;
    // The point count is about twice the sum of the radii in pixels, clamped to between 16 and
    // 1440. With rx=ry=80, this gives 20.
    int steps = std::clamp(static_cast<int>((rx + ry) / 16 * 2), 16, 1440);
    SubPath sub;
    sub.closed = true;
    for (int i = 0; i < steps; ++i) {
        double a = 2 * M_PI * i / steps;
        sub.points.push_back({static_cast<FIX>(std::lround(cx + rx * std::cos(a))),
                              static_cast<FIX>(std::lround(cy + ry * std::sin(a)))});
    }
    auto path = std::make_shared<Path>();
    path->subpaths.push_back(std::move(sub));
    return SubmitPath(*dc, path, true, true);
}

BOOL WINAPI Polygon(HDC hdc, const POINT* points, INT count) { return SubmitPoints(hdc, points, count, true); }

BOOL WINAPI Polyline(HDC hdc, const POINT* points, INT count) { return SubmitPoints(hdc, points, count, false); }

BOOL WINAPI MoveToEx(HDC hdc, INT x, INT y, LPPOINT previous) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, INT x, INT y) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    auto path = std::make_shared<Path>();
    path->subpaths.push_back({{Fix(dc->position.x, dc->position.y), Fix(x, y)}, false});
    // The position moves before the segment is submitted, so it advances whether or not the draw
    // succeeds.
    dc->position = POINT{x, y};
    return SubmitPath(*dc, path, false, true);
}

}  // extern "C"
