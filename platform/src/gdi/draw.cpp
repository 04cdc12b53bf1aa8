// The engine's drawing fallbacks on bitmap surfaces: block transfers with raster operations,
// stretching (nearest pixel or area-averaged halftone), alpha blending, path filling and
// stroking through a scanline rasteriser, and text from glyph bitmaps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"

namespace platform::gdi {

namespace {

RECTL SurfaceBounds(const SURFOBJ* so) { return RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy}; }

// A surface can be drawn on or read only when it has pixel memory, is not run-length encoded, and
// has a format with a known pixel size. Run decodes RLE sources before this check.
bool Drawable(const SURFOBJ* so) {
    return so && so->pvScan0 && !IsRleFormat(so->iBitmapFormat) && BitsPerPixel(so->iBitmapFormat) != 0;
}

// Surfaces that are not engine surfaces are treated as BGR, through one shared static colour
// space.
const ColorSpace& SpaceOf(SURFOBJ* so) {
    static const ColorSpace bgr = ColorSpace::Bgr();
    Surface* surface = SurfaceFromObj(so);
    return surface ? surface->space : bgr;
}

// The default deleter does nothing, so an empty holder is harmless. Assigning the result of
// DecodeRle or Snapshot brings in their deleter, which frees the surface when Run returns.
struct SurfaceHolder {
    std::unique_ptr<Surface, void (*)(Surface*)> owned{nullptr, [](Surface*) {}};
};

// A copy of `area` of `so` in a surface of its own (for copies within one surface).
std::unique_ptr<Surface, void (*)(Surface*)> Snapshot(SURFOBJ* so, const RECTL& area) {
    HBITMAP copy = EngCreateBitmap(SIZEL{area.right - area.left, area.bottom - area.top}, 0, so->iBitmapFormat,
                                   BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    std::unique_ptr<Surface, void (*)(Surface*)> out(nullptr, [](Surface* s) {
        EngDeleteSurface(reinterpret_cast<HSURF>(s));
    });
    if (!copy) return out;
    out.reset(SurfaceFromHandle(reinterpret_cast<HSURF>(copy)));
    out->space = SpaceOf(so);
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            WritePixel(&out->so, x - area.left, y - area.top, ReadPixel(so, x, y));
    return out;
}

enum class BlitKind { Copy, Stretch, Alpha };

// The parameters of one transfer. In `rop4` the low byte is the raster operation where the mask
// bit is set (or everywhere without a mask), and the high byte is the one where it is clear.
struct Blit {
    SURFOBJ* dst = nullptr;
    SURFOBJ* src = nullptr;
    SURFOBJ* mask = nullptr;
    CLIPOBJ* clip = nullptr;
    XLATEOBJ* xlo = nullptr;
    RECTL dstRect{};
    RECTL srcRect{};
    POINTL maskOrg{0, 0};
    BRUSHOBJ* brush = nullptr;
    POINTL* brushOrg = nullptr;
    ULONG rop4 = 0xCCCC;
    ULONG mode = COLORONCOLOR;
    BLENDOBJ* blend = nullptr;
    BlitKind kind = BlitKind::Copy;
};

// Run checks which inputs the raster operations need and resolves the source (RLE decoding, a
// snapshot when source and destination share pixels). It then visits each visible destination
// pixel and maps it back to the source by pixel centres. The pixel is then blended, averaged or
// combined by ROP depending on the kind.
BOOL Run(Blit b) {
    if (!Drawable(b.dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONG fore = b.rop4 & 0xFF;
    const ULONG back = (b.rop4 >> 8) & 0xFF;
    // A mask is only consulted when the two raster operations differ, since otherwise it could not
    // change the result. It must also be a drawable 1-bit surface.
    const bool useMask = b.mask && fore != back && b.mask->iBitmapFormat == BMF_1BPP && Drawable(b.mask);
    // Alpha blending always reads the source and never a pattern, whatever `rop4` holds.
    const bool needSource = b.kind == BlitKind::Alpha || RopUsesSource(fore) || (useMask && RopUsesSource(back));
    const bool needPattern = b.kind != BlitKind::Alpha && (RopUsesPattern(fore) || (useMask && RopUsesPattern(back)));
    if ((needSource && !b.src) || (needPattern && !b.brush)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An iSolidColor of 0xFFFFFFFF marks a patterned brush, which needs a realised brush the
    // engine can sample.
    if (needPattern && b.brush->iSolidColor == 0xFFFFFFFFu && !BrushFromObj(b.brush)) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a pattern the engine cannot read
        return FALSE;
    }
    SurfaceHolder decoded;
    SurfaceHolder snapshot;
    RECTL srcRect = b.srcRect;
    if (needSource) {
        decoded.owned = DecodeRle(b.src);
        if (decoded.owned) b.src = &decoded.owned->so;
        if (!Drawable(b.src)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        RECTL within;
        // A source rectangle wholly outside the source surface draws nothing and still succeeds.
        if (!Intersect(within, Ordered(srcRect), SurfaceBounds(b.src))) return TRUE;
        // When source and destination share pixels, the source area is copied first, so reads see
        // the pixels as they were before any writes. The source rectangle is then shifted into the
        // copy's coordinates, keeping its orientation.
        if (b.src == b.dst || b.src->pvBits == b.dst->pvBits) {
            RECTL area = Ordered(srcRect);
            Intersect(area, area, SurfaceBounds(b.src));
            snapshot.owned = Snapshot(b.src, area);
            if (!snapshot.owned) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return FALSE;
            }
            b.src = &snapshot.owned->so;
            srcRect.left -= area.left;
            srcRect.right -= area.left;
            srcRect.top -= area.top;
            srcRect.bottom -= area.top;
        }
    }
    const RECTL dst = Ordered(b.dstRect);
    const RECTL src = Ordered(srcRect);
    const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const int64_t sw = src.right - src.left, sh = src.bottom - src.top;
    // Empty destination or source rectangles succeed without drawing.
    if (dw == 0 || dh == 0 || (needSource && (sw == 0 || sh == 0))) return TRUE;
    // The image is mirrored when exactly one of the two rectangles is inverted on an axis; two
    // inversions cancel.
    const bool mirrorX = (b.dstRect.left > b.dstRect.right) != (srcRect.left > srcRect.right);
    const bool mirrorY = (b.dstRect.top > b.dstRect.bottom) != (srcRect.top > srcRect.bottom);
    const ULONG dstMask = PixelMask(b.dst->iBitmapFormat);
    const ColorSpace& dstSpace = SpaceOf(b.dst);
    // Averaging is only used when shrinking along at least one axis; enlarging takes the nearest
    // pixel.
    const bool halftone = b.kind == BlitKind::Stretch && b.mode == HALFTONE && (sw > dw || sh > dh);
    const LONG srcW = needSource ? b.src->sizlBitmap.cx : 0;
    const LONG srcH = needSource ? b.src->sizlBitmap.cy : 0;

    // Maps by pixel centres. E.g. dw 4, sw 2, src.left 0: columns 0,1,2,3 map to (2i+1)*2/8 =
    // 0,0,1,1. When mirrored, column 0 maps to source column 1.
    auto mapX = [&](LONG x) -> LONG {  // destination column to source column (pixel centres)
        int64_t i = x - dst.left;
        if (mirrorX) i = dw - 1 - i;
        return static_cast<LONG>(src.left + (2 * i + 1) * sw / (2 * dw));
    };
    auto mapY = [&](LONG y) -> LONG {
        int64_t i = y - dst.top;
        if (mirrorY) i = dh - 1 - i;
        return static_cast<LONG>(src.top + (2 * i + 1) * sh / (2 * dh));
    };
    const Translator translate(b.xlo);
    const BrushSampler pattern(b.brush, b.brushOrg);
    // A source pixel is translated into the destination's format, cut to its bits, and then
    // converted to RGB.
    auto sourceRgbAt = [&](LONG sx, LONG sy) { return dstSpace.ToRgb(translate(ReadPixel(b.src, sx, sy)) & dstMask); };

    // Without a blend object (every kind but Alpha), the constant alpha is 255.
    BYTE constantAlpha = b.blend ? b.blend->BlendFunction.SourceConstantAlpha : 255;
    // Per-pixel alpha is taken from the top byte of the raw pixel, and only from 32-bit sources
    // flagged AC_SRC_ALPHA.
    bool perPixelAlpha = b.blend && (b.blend->BlendFunction.AlphaFormat & AC_SRC_ALPHA) &&
                         b.src && b.src->iBitmapFormat == BMF_32BPP;

    // The destination rectangle is cut to the surface, then split into the clip object's visible
    // pieces.
    for (const RECTL& r : VisibleRects(b.clip, [&] {
             RECTL area;
             Intersect(area, dst, SurfaceBounds(b.dst));
             return area;
         }())) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            // Clamping keeps rounding at the rectangle edges from reading outside the source.
            LONG sy = needSource ? std::clamp(mapY(y), LONG{0}, srcH - 1) : 0;
            for (LONG x = r.left; x < r.right; ++x) {
                ULONG d = ReadPixel(b.dst, x, y);
                ULONG s = 0;
                LONG sx = needSource ? std::clamp(mapX(x), LONG{0}, srcW - 1) : 0;
                if (b.kind == BlitKind::Alpha) {
                    ULONG raw = ReadPixel(b.src, sx, sy);
                    ULONG sc = sourceRgbAt(sx, sy);
                    ULONG dc = dstSpace.ToRgb(d);
                    ULONG out = 0;
                    if (perPixelAlpha) {
                        // The source is treated as premultiplied: its channels are scaled by the
                        // constant alpha and the destination by 255 minus the effective alpha,
                        // capped at 255. E.g. pixel alpha 128, constant 255, source 100,
                        // destination 200: a = 128, dv = (200*127+127)/255 = 100, so the result is
                        // 200.
                        ULONG a = ((raw >> 24) * constantAlpha + 127) / 255;
                        for (int shift = 0; shift <= 16; shift += 8) {
                            ULONG sv = (((sc >> shift) & 0xFF) * constantAlpha + 127) / 255;
                            ULONG dv = (((dc >> shift) & 0xFF) * (255 - a) + 127) / 255;
                            out |= std::min<ULONG>(sv + dv, 255) << shift;
                        }
                    } else {
                        // A plain weighted mix, rounded: constant 128, source 0, destination 255
                        // gives (255*127 + 127)/255 = 127.
                        for (int shift = 0; shift <= 16; shift += 8) {
                            ULONG v = (((sc >> shift) & 0xFF) * constantAlpha +
                                       ((dc >> shift) & 0xFF) * (255 - constantAlpha) + 127) /
                                      255;
                            out |= v << shift;
                        }
                    }
                    // Blended pixels ignore raster operations and masks.
                    WritePixel(b.dst, x, y, dstSpace.FromRgb(out) & dstMask);
                    continue;
                }
                if (needSource) {
                    if (halftone) {
                        // Average the source box that this destination pixel covers.
                        int64_t ix = mirrorX ? dw - 1 - (x - dst.left) : x - dst.left;
                        int64_t iy = mirrorY ? dh - 1 - (y - dst.top) : y - dst.top;
                        LONG x0 = static_cast<LONG>(src.left + ix * sw / dw);
                        LONG x1 = std::max<LONG>(x0 + 1, static_cast<LONG>(src.left + (ix + 1) * sw / dw));
                        LONG y0 = static_cast<LONG>(src.top + iy * sh / dh);
                        LONG y1 = std::max<LONG>(y0 + 1, static_cast<LONG>(src.top + (iy + 1) * sh / dh));
                        x0 = std::clamp(x0, LONG{0}, srcW - 1);
                        y0 = std::clamp(y0, LONG{0}, srcH - 1);
                        x1 = std::clamp(x1, x0 + 1, srcW);
                        y1 = std::clamp(y1, y0 + 1, srcH);
                        uint64_t sum[3] = {0, 0, 0};
                        uint64_t n = 0;
                        for (LONG yy = y0; yy < y1; ++yy)
                            for (LONG xx = x0; xx < x1; ++xx) {
                                ULONG c = sourceRgbAt(xx, yy);
                                sum[0] += (c >> 16) & 0xFF;
                                sum[1] += (c >> 8) & 0xFF;
                                sum[2] += c & 0xFF;
                                ++n;
                            }
                        // Each channel is averaged with rounding to nearest.
                        ULONG avg = static_cast<ULONG>(((sum[0] + n / 2) / n) << 16 | ((sum[1] + n / 2) / n) << 8 |
                                                       ((sum[2] + n / 2) / n));
                        s = dstSpace.FromRgb(avg);
                    } else {
                        // Nearest-pixel sampling translates the source pixel into the
                        // destination's format.
                        s = translate(ReadPixel(b.src, sx, sy));
                    }
                }
                ULONG p = needPattern ? pattern.At(x, y) : 0;
                ULONG rop = fore;
                if (useMask) {
                    // The mask is aligned with the destination rectangle's corner at maskOrg. Mask
                    // pixels outside its bitmap count as clear, so the high-byte operation applies
                    // there.
                    LONG mx = b.maskOrg.x + (x - dst.left), my = b.maskOrg.y + (y - dst.top);
                    bool on = mx >= 0 && my >= 0 && mx < b.mask->sizlBitmap.cx && my < b.mask->sizlBitmap.cy &&
                              ReadPixel(b.mask, mx, my);
                    rop = on ? fore : back;
                }
                // The raster operation combines pattern, source and destination, and the result is
                // cut to the destination's pixel size.
                WritePixel(b.dst, x, y, Rop3(rop, p, s, d) & dstMask);
            }
        }
    }
    return TRUE;
}

// The rasteriser reports half-open spans [x0, x1) per row. Each span is cut against every visible
// rectangle, and each pixel is combined with the brush by `rop2`.
void FillSpans(SURFOBJ* pso, CLIPOBJ* pco, const std::vector<std::vector<POINTFIX>>& polygons, bool winding,
               BRUSHOBJ* pbo, POINTL* brushOrg, ULONG rop2) {
    const std::vector<RECTL> visible = VisibleRects(pco, SurfaceBounds(pso));
    const ULONG mask = PixelMask(pso->iBitmapFormat);
    const BrushSampler brush(pbo, brushOrg);
    RasterizePolygons(polygons, winding, [&](LONG y, LONG x0, LONG x1) {
        for (const RECTL& r : visible) {
            if (y < r.top || y >= r.bottom) continue;
            for (LONG x = std::max(x0, r.left); x < std::min(x1, r.right); ++x)
                WritePixel(pso, x, y, Rop2(rop2, brush.At(x, y), ReadPixel(pso, x, y)) & mask);
        }
    });
}

// Subpaths with fewer than two points are dropped; the rasteriser closes every polygon itself.
std::vector<std::vector<POINTFIX>> PolygonsOf(const Path& path) {
    std::vector<std::vector<POINTFIX>> polygons;
    for (const SubPath& sub : path.subpaths)
        if (sub.points.size() >= 2) polygons.push_back(sub.points);
    return polygons;
}

// Geometric lines wider than one pixel are widened into polygons and filled with the winding rule,
// so overlapping pieces fill each pixel once. Other lines are drawn one pixel wide.
BOOL Stroke(SURFOBJ* pso, Path& path, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, LINEATTRS* la, MIX mix) {
    ULONG rop2 = mix & 0xFF;
    // A mix whose low byte is outside the binary raster operations 1..16 draws as a plain copy.
    if (rop2 < 1 || rop2 > 16) rop2 = R2_COPYPEN;
    if (la && (la->fl & LA_GEOMETRIC) && la->elWidth.e > 1.0f) {
        FillSpans(pso, pco, WidenPath(path, la->elWidth.e), true, pbo, brushOrg, rop2);
        return TRUE;
    }
    const std::vector<RECTL> visible = VisibleRects(pco, SurfaceBounds(pso));
    const ULONG mask = PixelMask(pso->iBitmapFormat);
    const BrushSampler brush(pbo, brushOrg);
    // Returning after the first matching rectangle applies the operation once per pixel, even if
    // clip rectangles overlap.
    auto plot = [&](LONG x, LONG y) {
        for (const RECTL& r : visible) {
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                WritePixel(pso, x, y, Rop2(rop2, brush.At(x, y), ReadPixel(pso, x, y)) & mask);
                return;
            }
        }
    };
    for (const SubPath& sub : path.subpaths) {
        const auto& pts = sub.points;
        // A one-point subpath draws a single pixel. Each segment omits its end pixel, which the
        // next segment starts with, so shared corners are drawn once.
        if (pts.size() == 1) RasterizeLine(pts[0], pts[0], true, plot);
        for (size_t i = 1; i < pts.size(); ++i) RasterizeLine(pts[i - 1], pts[i], false, plot);
        // The closing segment is added only for closed subpaths with more than two points.
        if (sub.closed && pts.size() > 2) RasterizeLine(pts.back(), pts.front(), false, plot);
    }
    return TRUE;
}

}  // namespace

// ---- Rasteriser ------------------------------------------------------------------------------

namespace {
// Rounds toward negative infinity: FloorDiv(-3, 16) = -1, and CeilDiv(17, 16) = -FloorDiv(-17, 16)
// = 2.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }
}  // namespace

// Coordinates are 28.4 fixed point, 16 units per pixel. Every edge is stored running downwards,
// with dir +1 or -1 for its original direction. Horizontal edges are dropped, and each polygon
// closes through the wrap from its last point to its first.
void RasterizePolygons(const std::vector<std::vector<POINTFIX>>& polygons, bool winding, const SpanFn& span) {
    struct Edge {
        int64_t x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const auto& poly : polygons) {
        for (size_t i = 0; i < poly.size(); ++i) {
            const POINTFIX& a = poly[i];
            const POINTFIX& c = poly[(i + 1) % poly.size()];
            if (a.y == c.y) continue;
            if (a.y < c.y) edges.push_back({a.x, a.y, c.x, c.y, 1});
            else edges.push_back({c.x, c.y, a.x, a.y, -1});
            top = std::min<int64_t>(top, std::min(a.y, c.y));
            bottom = std::max<int64_t>(bottom, std::max(a.y, c.y));
        }
    }
    if (edges.empty()) return;
    // Pixel (x, y) is inside when the point (x, y) is: left and top edges included.
    struct Crossing {
        int64_t x;
        int dir;
    };
    std::vector<Crossing> crossings;
    // Each row is sampled at its whole-pixel line y*16. Edges are half-open in y, [y0, y1), so a
    // vertex shared by two edges is counted once.
    for (int64_t y = CeilDiv(top, 16); y * 16 < bottom; ++y) {
        const int64_t yc = y * 16;
        crossings.clear();
        for (const Edge& e : edges) {
            if (yc < e.y0 || yc >= e.y1) continue;
            // The crossing's x is interpolated along the edge and floored.
            int64_t x = e.x0 + FloorDiv((yc - e.y0) * (e.x1 - e.x0), (e.y1 - e.y0));
            crossings.push_back({x, e.dir});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int count = 0;
        // The winding rule sums edge directions; even-odd counts crossings. A span is drawn
        // between neighbouring crossings when inside. E.g. crossings at 8 and 40 (0.5 and 2.5
        // pixels) give x0 = 1, x1 = 3: pixels 1 and 2.
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            count += winding ? crossings[i].dir : 1;
            bool inside = winding ? count != 0 : (count & 1) != 0;
            if (!inside) continue;
            int64_t x0 = CeilDiv(crossings[i].x, 16);
            int64_t x1 = CeilDiv(crossings[i + 1].x, 16);
            if (x0 < x1) span(static_cast<LONG>(y), static_cast<LONG>(x0), static_cast<LONG>(x1));
        }
    }
}

// Bresenham's line between the endpoints rounded to whole pixels. `dy` is kept negative, so each
// step moves in x, in y, or both. `includeLast` decides whether the end pixel is plotted.
void RasterizeLine(POINTFIX a, POINTFIX b, bool includeLast, const std::function<void(LONG x, LONG y)>& pixel) {
    LONG x0 = FXTOLROUND(a.x), y0 = FXTOLROUND(a.y);
    LONG x1 = FXTOLROUND(b.x), y1 = FXTOLROUND(b.y);
    int64_t dx = std::abs(static_cast<int64_t>(x1) - x0), dy = -std::abs(static_cast<int64_t>(y1) - y0);
    LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    while (true) {
        bool last = x0 == x1 && y0 == y1;
        if (last) {
            if (includeLast) pixel(x0, y0);
            return;
        }
        pixel(x0, y0);
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

namespace {
// Rounds halves upwards, so that shifting a path by whole pixels shifts its outline exactly.
int64_t RoundHalfUp(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }
}  // namespace

// Each segment becomes a quadrilateral offset by half the width along its normal, and each point
// gets a disc. All pieces are turned the same way, so a winding fill unites them. E.g. width 3
// gives a half width of 24 units, 1.5 pixels.
std::vector<std::vector<POINTFIX>> WidenPath(const Path& path, double width) {
    std::vector<std::vector<POINTFIX>> out;
    const double half = width * 8.0;  // half the width in 28.4 units
    auto orient = [](std::vector<POINTFIX>& poly) {
        double area = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const POINTFIX& a = poly[i];
            const POINTFIX& b = poly[(i + 1) % poly.size()];
            area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        // Pieces with negative signed area are reversed so every piece turns the same way. Winding
        // counts then add up where pieces overlap instead of cancelling.
        if (area < 0) std::reverse(poly.begin(), poly.end());
    };
    auto disc = [&](const POINTFIX& c) {
        // The disc's step count grows with the width, within 12..96: width 3 gives 12 steps, width
        // 20 gives 40.
        int steps = std::clamp(static_cast<int>(width * 2), 12, 96);
        std::vector<POINTFIX> poly;
        for (int i = 0; i < steps; ++i) {
            double t = 2 * M_PI * i / steps;
            poly.push_back({static_cast<FIX>(RoundHalfUp(c.x + half * std::cos(t))),
                            static_cast<FIX>(RoundHalfUp(c.y + half * std::sin(t)))});
        }
        orient(poly);
        out.push_back(std::move(poly));
    };
    for (const SubPath& sub : path.subpaths) {
        const auto& pts = sub.points;
        // An open subpath of n points has n - 1 segments; a closed one with more than two points
        // also has the closing segment.
        size_t segments = pts.size() < 2 ? 0 : pts.size() - 1 + (sub.closed && pts.size() > 2 ? 1 : 0);
        for (size_t i = 0; i < segments; ++i) {
            const POINTFIX& a = pts[i];
            const POINTFIX& b = pts[(i + 1) % pts.size()];
            double dx = b.x - a.x, dy = b.y - a.y;
            double len = std::hypot(dx, dy);
            if (len == 0) continue;
            double nx = -dy / len * half, ny = dx / len * half;
            std::vector<POINTFIX> quad = {
                {static_cast<FIX>(RoundHalfUp(a.x + nx)), static_cast<FIX>(RoundHalfUp(a.y + ny))},
                {static_cast<FIX>(RoundHalfUp(b.x + nx)), static_cast<FIX>(RoundHalfUp(b.y + ny))},
                {static_cast<FIX>(RoundHalfUp(b.x - nx)), static_cast<FIX>(RoundHalfUp(b.y - ny))},
                {static_cast<FIX>(RoundHalfUp(a.x - nx)), static_cast<FIX>(RoundHalfUp(a.y - ny))}};
            orient(quad);
            out.push_back(std::move(quad));
        }
        // A disc at every point rounds the joins and the ends.
        for (const POINTFIX& pt : pts) disc(pt);
    }
    return out;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// The destination rectangle is ordered and the source rectangle has the same size at pptlSrc (or
// at 0,0), so there is no mirroring or stretching.
BOOL WINAPI EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                      ROP4 rop4) {
    if (!prclTrg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Blit b;
    b.dst = psoTrg;
    b.src = psoSrc;
    b.mask = psoMask;
    b.clip = pco;
    b.xlo = pxlo;
    b.dstRect = Ordered(*prclTrg);
    POINTL origin = pptlSrc ? *pptlSrc : POINTL{0, 0};
    b.srcRect = RECTL{origin.x, origin.y, origin.x + (b.dstRect.right - b.dstRect.left),
                      origin.y + (b.dstRect.bottom - b.dstRect.top)};
    if (pptlMask) b.maskOrg = *pptlMask;
    b.brush = pbo;
    b.brushOrg = pptlBrush;
    b.rop4 = rop4 & 0xFFFF;
    // Without a mask both halves of `rop4` carry the low byte, so a single operation applies
    // everywhere.
    if (!psoMask) b.rop4 = (b.rop4 & 0xFF) | ((b.rop4 & 0xFF) << 8);
    return Run(b);
}

BOOL WINAPI EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                        POINTL* pptlSrc) {
    if (!psoSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // 0xCCCC copies the source in both halves.
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL WINAPI EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                             ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    if (!prclDest || !prclSrc || !psoSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Blit b;
    b.kind = BlitKind::Stretch;
    b.dst = psoDest;
    b.src = psoSrc;
    b.mask = psoMask;
    b.clip = pco;
    b.xlo = pxlo;
    b.dstRect = *prclDest;
    b.srcRect = *prclSrc;
    if (pptlMask) b.maskOrg = *pptlMask;
    b.mode = iMode;
    b.brush = pbo;
    b.rop4 = rop4 & 0xFFFF;
    if (!psoMask) b.rop4 = (b.rop4 & 0xFF) | ((b.rop4 & 0xFF) << 8);
    return Run(b);
}

BOOL WINAPI EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                          POINTL* pptlMask, ULONG iMode) {
    // A mask keeps the destination where its bits are clear.
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            nullptr, psoMask ? 0xAACC : 0xCCCC);
}

BOOL WINAPI EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          RECTL* prclSrc, BLENDOBJ* pBlendObj) {
    // Only the AC_SRC_OVER blend operation is accepted.
    if (!prclDest || !prclSrc || !psoSrc || !pBlendObj || pBlendObj->BlendFunction.BlendOp != AC_SRC_OVER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Blit b;
    b.kind = BlitKind::Alpha;
    b.dst = psoDest;
    b.src = psoSrc;
    b.clip = pco;
    b.xlo = pxlo;
    b.dstRect = *prclDest;
    b.srcRect = *prclSrc;
    b.blend = pBlendObj;
    return Run(b);
}

BOOL WINAPI EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                        FLONG flOptions) {
    Path* path = PathFromObj(ppo);
    if (!Drawable(pso) || !path || !pbo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONG rop2 = mix & 0xFF;
    if (rop2 < 1 || rop2 > 16) rop2 = R2_COPYPEN;
    // FP_WINDINGMODE selects the nonzero winding rule; otherwise even-odd is used.
    FillSpans(pso, pco, PolygonsOf(*path), (flOptions & FP_WINDINGMODE) != 0, pbo, pptlBrushOrg, rop2);
    return TRUE;
}

BOOL WINAPI EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                          LINEATTRS* plineattrs, MIX mix) {
    Path* path = PathFromObj(ppo);
    if (!Drawable(pso) || !path || !pbo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Stroke(pso, *path, pco, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                 LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                 FLONG flOptions) {
    // The fill is drawn first, so the outline lies on top; a failed fill stops before stroking.
    // The stroke uses the fill's mix.
    if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
    return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

BOOL WINAPI EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ*, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                       BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL*, MIX mix) {
    if (!Drawable(pso) || !pstro) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONG mask = PixelMask(pso->iBitmapFormat);
    const std::vector<RECTL> visible = VisibleRects(pco, SurfaceBounds(pso));
    ULONG rop2 = mix & 0xFF;
    if (rop2 < 1 || rop2 > 16) rop2 = R2_COPYPEN;
    // Rectangles are filled with the brush directly, ignoring the mix.
    auto fillRect = [&](const RECTL& rect, const BrushSampler& brush) {
        RECTL piece;
        for (const RECTL& r : visible) {
            if (!Intersect(piece, Ordered(rect), r)) continue;
            for (LONG y = piece.top; y < piece.bottom; ++y)
                for (LONG x = piece.left; x < piece.right; ++x) WritePixel(pso, x, y, brush.At(x, y) & mask);
        }
    };
    // The opaque rectangle goes down before the glyphs so they are drawn over it.
    if (prclOpaque && pboOpaque) fillRect(*prclOpaque, BrushSampler(pboOpaque, nullptr));
    if (!pboFore) return TRUE;
    const BrushSampler fore(pboFore, nullptr);
    STROBJ_vEnumStart(pstro);
    bool more = true;
    while (more) {
        ULONG count = 0;
        GLYPHPOS* glyphs = nullptr;
        more = STROBJ_bEnum(pstro, &count, &glyphs) != FALSE;
        // When enumeration yields no glyphs but the string holds a glyph array, that whole array
        // is drawn once and the loop ends.
        if (!glyphs && !pstro->pgp) break;
        if (!glyphs) {
            glyphs = pstro->pgp;
            count = pstro->cGlyphs;
            more = false;
        }
        for (ULONG i = 0; i < count; ++i) {
            const GLYPHPOS& gp = glyphs[i];
            if (!gp.pgdf || !gp.pgdf->pgb) continue;
            const GLYPHBITS* gb = gp.pgdf->pgb;
            // The glyph bitmap's top-left corner is the glyph position plus the bitmap's origin
            // offset.
            LONG left = gp.ptl.x + gb->ptlOrigin.x, top = gp.ptl.y + gb->ptlOrigin.y;
            // Glyph rows are 1 bit per pixel, padded to whole bytes, with the leftmost pixel in
            // the top bit. E.g. width 10 takes 2 bytes per row, and column 9 is byte 1, bit 6.
            LONG rowBytes = (gb->sizlBitmap.cx + 7) / 8;
            RECTL box{left, top, left + gb->sizlBitmap.cx, top + gb->sizlBitmap.cy};
            RECTL piece;
            for (const RECTL& r : visible) {
                if (!Intersect(piece, box, r)) continue;
                for (LONG y = piece.top; y < piece.bottom; ++y) {
                    const BYTE* row = gb->aj + static_cast<size_t>(y - top) * rowBytes;
                    for (LONG x = piece.left; x < piece.right; ++x) {
                        LONG gx = x - left;
                        if (!((row[gx >> 3] >> (7 - (gx & 7))) & 1)) continue;
                        WritePixel(pso, x, y,
                                   Rop2(rop2, fore.At(x, y), ReadPixel(pso, x, y)) & mask);
                    }
                }
            }
        }
    }
    if (prclExtra) {
        // The extra-rectangle list ends at an all-zero rectangle; each one is filled with the
        // foreground brush.
        for (const RECTL* r = prclExtra; r->left || r->top || r->right || r->bottom; ++r) fillRect(*r, fore);
    }
    return TRUE;
}

}  // extern "C"
