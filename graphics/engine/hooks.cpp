// Drawing hooks: bitmap transfers go to the own engine (or to GDI's for compressed sources),
// text and paths to GDI's engine; every hook records how much of the band it inks.
#include "graphics/hooks.h"

#include <algorithm>
#include <cmath>

#include "graphics/blit_dispatch.h"
#include "rect_ops.h"

namespace graphics {

// Fields in COLORADJUSTMENT order: size 24, no flags, illuminant 0, red, green and blue gamma of
// 10000, reference black 0, reference white 10000, and zero contrast, brightness, colourfulness
// and tint. The stretch hooks use it when the caller passes none.
const COLORADJUSTMENT DEFAULT_COLOR_ADJUSTMENT = {
    24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0,
};

namespace {

// Fail makes a hook return FALSE and Done makes it return TRUE without drawing; Own and Gdi pick
// the engine that draws.
enum class Route { Fail, Done, Own, Gdi };

// Formats numbered BMF_1BPP through BMF_8RLE go to the own engine; any format numbered after them
// goes to GDI's.
bool OwnEngineFormat(ULONG format) { return format >= BMF_1BPP && format <= BMF_8RLE; }

// The entry checks shared by the five bitmap hooks. `opaqueFrom`: the source rectangle when
// the transfer is an opaque copy (SRCCOPY, no mask, no blend) that the own engine draws.
Route BlitEntry(SURFOBJ* destination, SURFOBJ* source, const RECTL* destinationRect, CLIPOBJ* clip,
                const RECTL* opaqueFrom) {
    GraphicsPdev* device = PdevOfSurface(destination);
    if (destination == nullptr || !IsValidPdev(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Route::Fail;
    }
    // A device surface as the source is refused and the error is set.
    if (source != nullptr && source->iType == STYPE_DEVICE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Route::Fail;
    }
    // A destination that is not a plain bitmap is refused without setting an error.
    if (destination->iType != STYPE_BITMAP) return Route::Fail;
    const bool own = source == nullptr || OwnEngineFormat(source->iBitmapFormat);
    // After the job has failed, drawing is skipped but success is reported.
    if (device->jobFlags & JOBF_FAILED) return Route::Done;
    if (destinationRect == nullptr) return Route::Done;
    // A transfer that inks nothing inside the band is skipped; recording it also grows the band's
    // inked extent.
    if (!RecordInkedExtent(device, destinationRect, clip)) return Route::Done;
    // The erase is settled before drawing. Passing true is allowed only for an own-engine opaque
    // copy that CopyCoversBand reports as covering the band; every other case passes false.
    SettleBandErase(device, destination,
                    own && opaqueFrom != nullptr && CopyCoversBand(device, source, destinationRect, opaqueFrom, clip));
    return own ? Route::Own : Route::Gdi;
}

// The source rectangle of a same-size transfer from `sourcePoint`.
RECTL SameSizeSource(const RECTL* destinationRect, const POINTL* sourcePoint) {
    // For example, destination (10,20)-(110,70) with source point (0,5) gives source
    // (0,5)-(100,55).
    return RECTL{sourcePoint->x, sourcePoint->y, sourcePoint->x + (destinationRect->right - destinationRect->left),
                 sourcePoint->y + (destinationRect->bottom - destinationRect->top)};
}

BOOL RouteResult(Route route) { return route == Route::Fail ? FALSE : TRUE; }

// Reads the interpolation from the device mode's private part; it picks the stretch engine.
DWORD Interpolation(const GraphicsPdev* device) { return device->devmode.priv.main_interpolation; }

}  // namespace

// Gives the clip's bounds: rclBounds for a single rectangle, and the union of all enumerated
// rectangles for a complex clip. Any other complexity returns FALSE, and callers then do not clip.
BOOL ClipBounds(CLIPOBJ* clip, RECTL* bounds) {
    if (clip == nullptr || bounds == nullptr) return FALSE;
    if (clip->iDComplexity == DC_RECT) {
        *bounds = clip->rclBounds;
        return TRUE;
    }
    if (clip->iDComplexity != DC_COMPLEX) return FALSE;
    CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
    struct {
        ULONG c;
        RECTL arcl[1];
    } one{};
    RECT all{0, 0, 0, 0};
    BOOL more;
    do {
        one.c = 0;
        // The buffer holds one rectangle, so each call yields at most one and the loop runs until
        // the enumeration reports no more.
        more = CLIPOBJ_bEnum(clip, sizeof one, reinterpret_cast<ULONG*>(&one));
        if (one.c > 0) all = UnionRects(all, one.arcl[0]);
    } while (more);
    *bounds = all;
    return TRUE;
}

// Path bounds are 28.4 fixed point, so >> 4 takes the whole pixel. The +1 makes right and bottom
// exclusive and covers a partial last pixel: xRight 0x35 gives 3 + 1 = 4.
BOOL PathBounds(PATHOBJ* path, RECTL* bounds) {
    if (path == nullptr || bounds == nullptr) return FALSE;
    RECTFX fx{};
    PATHOBJ_vGetBounds(path, &fx);
    bounds->left = fx.xLeft >> 4;
    bounds->top = fx.yTop >> 4;
    bounds->right = (fx.xRight >> 4) + 1;
    bounds->bottom = (fx.yBottom >> 4) + 1;
    return TRUE;
}

// Computes how far a stroke can reach past the path: half the width times the join or cap factor,
// rounded up, plus one. A geometric width of 10 with a miter limit of 4 gives ceil(5 * 4) + 1 =
// 21, and with only square caps ceil(7.5) + 1 = 9. No line attributes gives 1. The limits of 1e6
// and 1e3 keep the result under 5e8 + 1, which fits a LONG.
LONG StrokeReach(const LINEATTRS* line) {
    if (line == nullptr) return 1;
    const bool geometric = (line->fl & LA_GEOMETRIC) != 0;
    double width = geometric ? double(line->elWidth.e) : double(line->elWidth.l);
    // A NaN fails the comparison, so it becomes 0 too.
    if (!(width >= 0)) width = 0;  // also NaN
    width = std::min(width, 1.0e6);
    double factor = 1.0;
    if (geometric && line->iJoin == JOIN_MITER) factor = std::max<double>(factor, std::min<double>(line->eMiterLimit, 1.0e3));
    if (geometric && line->iEndCap == ENDCAP_SQUARE) factor = std::max(factor, 1.5);
    return LONG(std::ceil(width / 2 * factor)) + 1;
}

// Accepts only a single closed subpath of exactly four straight points whose edges alternate
// horizontal and vertical starting from p0-p1. The rectangle spans p1 to (p0.x, p2.y) in whole
// pixels, and OrderedRect makes the direction of travel irrelevant.
BOOL PathAsRectangle(PATHOBJ* path, RECTL* rectangle) {
    if (path == nullptr || rectangle == nullptr) return FALSE;
    POINTFIX points[4];
    ULONG count = 0;
    int subpaths = 0;
    bool closed = false;
    PATHOBJ_vEnumStart(path);
    BOOL more;
    do {
        PATHDATA data{};
        more = PATHOBJ_bEnum(path, &data);
        if (data.flags & PD_BEGINSUBPATH) ++subpaths;
        if (data.flags & PD_CLOSEFIGURE) closed = true;
        if (data.flags & PD_BEZIERS) return FALSE;
        for (ULONG i = 0; i < data.count; ++i) {
            // A fifth point ends the search at once.
            if (count >= 4) return FALSE;
            points[count++] = data.pptfx[i];
        }
    } while (more);
    if (subpaths != 1 || !closed || count != 4) return FALSE;
    const POINTFIX &p0 = points[0], &p1 = points[1], &p2 = points[2], &p3 = points[3];
    if (p0.y != p1.y || p1.x != p2.x || p2.y != p3.y || p3.x != p0.x) return FALSE;
    *rectangle = OrderedRect(RECT{p1.x >> 4, p1.y >> 4, p0.x >> 4, p2.y >> 4});
    return TRUE;
}

// The own engine blends only source-over, and per-pixel alpha only from a 32-bit source; a missing
// blend object is refused.
BOOL CanBlendOwn(const BLENDOBJ* blend, ULONG sourceFormat) {
    if (blend == nullptr) return FALSE;
    if (blend->BlendFunction.BlendOp != AC_SRC_OVER) return FALSE;
    if (blend->BlendFunction.AlphaFormat == AC_SRC_ALPHA && sourceFormat != BMF_32BPP) return FALSE;
    return TRUE;
}

// The rectangle is ordered, cut to the clip's bounds when it has any, and then to the band;
// whatever remains is added to bandInk. The return value tells whether any of the rectangle lies
// in the band.
BOOL RecordInkedExtent(GraphicsPdev* device, const RECTL* rectangle, CLIPOBJ* clip) {
    if (device == nullptr || rectangle == nullptr) return FALSE;
    RECT r = OrderedRect(*rectangle);
    RECTL bounds;
    if (clip != nullptr && ClipBounds(clip, &bounds)) IntersectRects(&r, r, bounds);
    RECT inBand;
    const bool inked = IntersectRects(&inBand, r, device->bandLocal);
    if (inked) device->bandInk = UnionRects(device->bandInk, inBand);
    return inked ? TRUE : FALSE;
}

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
               ROP4 rop4) {
    RECTL from{};
    // A transfer is opaque only when it copies the source in both halves of rop4 (0xCCCC) with no
    // mask.
    const bool opaque = source != nullptr && sourcePoint != nullptr && targetRect != nullptr && mask == nullptr &&
                        (rop4 & 0xFFFF) == 0xCCCC;
    if (opaque) from = SameSizeSource(targetRect, sourcePoint);
    const Route route = BlitEntry(target, source, targetRect, clip, opaque ? &from : nullptr);
    if (route == Route::Gdi) {
        return EngBitBlt(target, source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush,
                         brushOrigin, rop4);
    }
    // Fail becomes FALSE and Done becomes TRUE.
    if (route != Route::Own) return RouteResult(route);
    RECTL sourceRect{};
    const bool haveSource = source != nullptr && sourcePoint != nullptr;
    if (haveSource) sourceRect = SameSizeSource(targetRect, sourcePoint);
    // Only the low byte of rop4 reaches the own engine.
    return DrvCommonBitBlt(BLITOP_BITBLT, target, source, mask, clip, translation, targetRect,
                           haveSource ? &sourceRect : nullptr, maskPoint, brush, brushOrigin, BYTE(rop4 & 0xFF),
                           nullptr, COLORONCOLOR, nullptr);
}

BOOL DrvCopyBits(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* destinationRect,
                 POINTL* sourcePoint) {
    RECTL sourceRect{};
    // CopyBits always copies, so any transfer with a source, point and rectangle counts as opaque.
    const bool haveSource = source != nullptr && sourcePoint != nullptr && destinationRect != nullptr;
    if (haveSource) sourceRect = SameSizeSource(destinationRect, sourcePoint);
    const Route route = BlitEntry(destination, source, destinationRect, clip, haveSource ? &sourceRect : nullptr);
    if (route == Route::Gdi) return EngCopyBits(destination, source, clip, translation, destinationRect, sourcePoint);
    if (route != Route::Own) return RouteResult(route);
    return DrvCommonBitBlt(BLITOP_COPY, destination, source, nullptr, clip, translation, destinationRect,
                           haveSource ? &sourceRect : nullptr, nullptr, nullptr, nullptr, 0xCC, nullptr,
                           COLORONCOLOR, nullptr);
}

BOOL DrvStretchBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                   COLORADJUSTMENT* colourAdjustment, POINTL* halftoneOrigin, RECTL* destinationRect,
                   RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
    // The const_cast only adapts the default to the Eng call's parameter type.
    COLORADJUSTMENT* adjustment =
        colourAdjustment ? colourAdjustment : const_cast<COLORADJUSTMENT*>(&DEFAULT_COLOR_ADJUSTMENT);
    // The resize library's stretch is not counted on to cover the band.
    const GraphicsPdev* device = PdevOfSurface(destination);
    // The source rectangle may let the band erase be skipped only without a mask and when
    // DrvCommonBitBlt, not the resize library, does the stretch.
    const bool opaque = mask == nullptr && IsValidPdev(device) && !UsesResizeForStretch(Interpolation(device));
    const Route route = BlitEntry(destination, source, destinationRect, clip, opaque ? sourceRect : nullptr);
    if (route == Route::Gdi) {
        return EngStretchBlt(destination, source, mask, clip, translation, adjustment, halftoneOrigin,
                             destinationRect, sourceRect, maskPoint, COLORONCOLOR);
    }
    if (route != Route::Own) return RouteResult(route);
    // The engine gets 0xAA with a mask and 0xCC without one.
    const DWORD rop4 = mask != nullptr ? 0xCCAA : 0xCCCC;
    // Both engines share one signature; the interpolation picks ResizeStretch unless
    // UsesResizeForStretch says no.
    const auto engine = UsesResizeForStretch(Interpolation(PdevOfSurface(destination))) ? &ResizeStretch
                                                                                         : &DrvCommonBitBlt;
    return engine(BLITOP_STRETCH, destination, source, mask, clip, translation, destinationRect, sourceRect, maskPoint,
                  nullptr, nullptr, BYTE(rop4 & 0xFF), adjustment, mode, nullptr);
}

BOOL DrvStretchBltROP(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                      COLORADJUSTMENT* colourAdjustment, POINTL* halftoneOrigin, RECTL* destinationRect,
                      RECTL* sourceRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD rop4) {
    COLORADJUSTMENT* adjustment =
        colourAdjustment ? colourAdjustment : const_cast<COLORADJUSTMENT*>(&DEFAULT_COLOR_ADJUSTMENT);
    // No source rectangle is passed, so this hook never lets the band erase be skipped.
    const Route route = BlitEntry(destination, source, destinationRect, clip, nullptr);
    if (route == Route::Gdi) {
        return EngStretchBltROP(destination, source, mask, clip, translation, adjustment, halftoneOrigin,
                                destinationRect, sourceRect, maskPoint, mode, brush, rop4);
    }
    if (route != Route::Own) return RouteResult(route);
    // The own engine gets a brush origin of (0, 0), whatever halftone origin came in.
    const POINTL brushOrigin{0, 0};
    const auto engine = UsesResizeForStretch(Interpolation(PdevOfSurface(destination))) ? &ResizeStretch
                                                                                         : &DrvCommonBitBlt;
    return engine(BLITOP_STRETCHROP, destination, source, mask, clip, translation, destinationRect, sourceRect,
                  maskPoint, brush, &brushOrigin, BYTE(rop4 & 0xFF), adjustment, mode, nullptr);
}

BOOL DrvAlphaBlend(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                   RECTL* destinationRect, RECTL* sourceRect, BLENDOBJ* blend) {
    const Route route = BlitEntry(destination, source, destinationRect, clip, nullptr);
    if (route == Route::Gdi) {
        return EngAlphaBlend(destination, source, clip, translation, destinationRect, sourceRect, blend);
    }
    if (route != Route::Own) return RouteResult(route);
    // Blends the own engine cannot do fail here; they are not handed to GDI's engine.
    if (source == nullptr || !CanBlendOwn(blend, source->iBitmapFormat)) return FALSE;
    return DrvCommonBitBlt(BLITOP_ALPHA, destination, source, nullptr, clip, translation, destinationRect, sourceRect,
                           nullptr, nullptr, nullptr, 0xCA, nullptr, COLORONCOLOR, blend);
}

// All text is drawn by GDI's engine. Before that, the hook records the inked extent of the opaque
// rectangle, the extra rectangles and the glyph background.
BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix) {
    GraphicsPdev* device = PdevOfSurface(surface);
    if (surface == nullptr || !IsValidPdev(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (device->jobFlags & JOBF_FAILED) return TRUE;
    if (opaque != nullptr) RecordInkedExtent(device, opaque, clip);
    if (extra != nullptr) {
        RECT all{0, 0, 0, 0};
        // `extra` is an array that ends at its first empty rectangle.
        for (const RECTL* r = extra; !RectEmpty(*r); ++r) all = UnionRects(all, *r);
        if (!RectEmpty(all)) RecordInkedExtent(device, &all, clip);
    }
    if (string != nullptr) {
        // A lone space glyph with no opaque or extra rectangles still records its background. It
        // then returns before settling the erase or calling EngTextOut.
        const bool loneSpace = string->cGlyphs == 1 && string->pgp != nullptr && opaque == nullptr &&
                               extra == nullptr && string->pwszOrg != nullptr && string->pwszOrg[0] == u' ';
        RecordInkedExtent(device, &string->rclBkGround, clip);
        if (loneSpace) return TRUE;
    }
    // Text never lets the erase be skipped, so false is passed before GDI draws.
    SettleBandErase(device, surface, false);
    return EngTextOut(surface, string, font, clip, extra, opaque, foreground, opaqueBrush, origin, mix);
}

namespace {

// The part of a path hook before the drawing: FALSE = refuse, TRUE with *draw = whether to draw.
BOOL PathEntry(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, LONG reach, bool setError, bool* draw) {
    *draw = false;
    GraphicsPdev* device = PdevOfSurface(surface);
    if (surface == nullptr || !IsValidPdev(device)) {
        if (setError) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A failed job or a missing path gives TRUE with *draw false, so the hooks report success
    // without drawing.
    if ((device->jobFlags & JOBF_FAILED) || path == nullptr) return TRUE;
    RECTL bounds;
    PathBounds(path, &bounds);
    // The bounds are widened by the stroke reach on every side, so ink outside the outline is
    // counted.
    bounds = RECTL{bounds.left - reach, bounds.top - reach, bounds.right + reach, bounds.bottom + reach};
    *draw = RecordInkedExtent(device, &bounds, clip) != FALSE;
    if (*draw) SettleBandErase(device, surface, false);
    return TRUE;
}

}  // namespace

BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                 FLONG options) {
    bool draw;
    // A fill reaches 0 past its outline; only the stroke hook sets the last error on an invalid
    // surface.
    if (!PathEntry(surface, path, clip, 0, false, &draw)) return FALSE;
    if (!draw) return TRUE;
    return EngFillPath(surface, path, clip, brush, brushOrigin, mix, options);
}

BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
    bool draw;
    if (!PathEntry(surface, path, clip, StrokeReach(line), true, &draw)) return FALSE;
    if (!draw) return TRUE;
    return EngStrokePath(surface, path, clip, transform, brush, brushOrigin, line, mix);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* stroke,
                          LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options) {
    bool draw;
    if (!PathEntry(surface, path, clip, StrokeReach(line), false, &draw)) return FALSE;
    if (!draw) return TRUE;
    return EngStrokeAndFillPath(surface, path, clip, transform, stroke, line, fill, brushOrigin, mix, options);
}

// Every colour is reported as solid, so no dither pattern is asked for.
ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_SOLID; }

// Always answers FALSE; ERROR_NOT_SUPPORTED is set for a valid surface unless the query is the
// JPEG or PNG format check.
BOOL DrvQueryDeviceSupport(SURFOBJ* surface, XLATEOBJ*, XFORMOBJ*, ULONG type, ULONG, PVOID, ULONG, PVOID) {
    if (surface != nullptr && IsValidPdev(PdevOfSurface(surface)) && type != QDS_CHECKJPEGFORMAT &&
        type != QDS_CHECKPNGFORMAT) {
        SetLastError(ERROR_NOT_SUPPORTED);
    }
    return FALSE;
}

}  // namespace graphics
