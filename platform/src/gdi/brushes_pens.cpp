// Brushes and pens: the application's brush and pen objects and the engine brushes and line
// attributes a drawing is made with.
#include <algorithm>

#include "dc_internal.h"

namespace platform::gdi::api {

namespace {

// Each byte is one row of eight pixels, most significant bit leftmost. The loops below paint a set
// bit in the background colour and a clear bit in the line colour.
const BYTE kHatchRows[6][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},  // HS_HORIZONTAL
    {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},  // HS_VERTICAL
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // HS_FDIAGONAL
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // HS_BDIAGONAL
    {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7},  // HS_CROSS
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // HS_DIAGCROSS
};
}  // namespace

std::shared_ptr<BrushBundle> SolidBrush(const ColorSpace& space, COLORREF color) {
    auto bundle = std::make_shared<BrushBundle>();
    // The solid colour is stored as a value in the target's colour space, not as RGB.
    bundle->brush.bo.iSolidColor = space.FromRgb(ColorrefToRgb(color));
    // The hatch field of a solid brush carries the RB_DITHERCOLOR flag together with the brush's
    // RGB colour.
    bundle->brush.hatch = RB_DITHERCOLOR | (color & 0xFFFFFF);
    return bundle;
}

std::shared_ptr<BrushBundle> MakeBrush(Dc& dc, const BrushObjG& object) {
    const ColorSpace& space = TargetSpace(dc);
    // The null brush yields no bundle, and callers treat that as painting nothing.
    if (object.style == BS_NULL) return nullptr;
    // Solid brushes, and hatched ones with an out-of-range style, both become solid brushes.
    if (object.style != BS_HATCHED || object.hatch >= HS_DDI_MAX) return SolidBrush(space, object.color);
    auto bundle = std::make_shared<BrushBundle>();
    Brush& b = bundle->brush;
    // The all-ones solid colour marks the brush as patterned for the engine.
    b.bo.iSolidColor = 0xFFFFFFFFu;
    b.hatch = object.hatch;
    b.pw = 8;
    b.ph = 8;
    ULONG lineColour = space.FromRgb(ColorrefToRgb(object.color));
    ULONG backColour = space.FromRgb(ColorrefToRgb(dc.bkColor));
    b.pattern.resize(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            b.pattern[y * 8 + x] = ((kHatchRows[object.hatch][y] >> (7 - x)) & 1) ? backColour : lineColour;
    // The same pattern as a one-bit surface for the driver's realization: 0 the line, 1 the back.
    HBITMAP bits = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    if (bits) {
        bundle->pattern = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(bits));
        SURFOBJ* so = bundle->pattern->Obj();
        for (int y = 0; y < 8; ++y) static_cast<BYTE*>(so->pvScan0)[y * so->lDelta] = kHatchRows[object.hatch][y];
        // Index 0 is the line colour and index 1 the background, matching the bit meanings above.
        bundle->xlate = MakeXlate(ColorSpace::Indexed({ColorrefToRgb(object.color), ColorrefToRgb(dc.bkColor)}), space);
        b.patternSurface = so;
        // Both pointers point into the bundle's own members, so they are valid only while the
        // bundle lives. If the surface could not be made, the brush has only its 64-entry pattern.
        b.patternXlate = &bundle->xlate->xo;
    }
    return bundle;
}

std::optional<PenState> PenFor(Dc& dc) {
    if (!dc.pen || dc.pen->style == PS_NULL) return std::nullopt;
    PenState pen;
    pen.brush = SolidBrush(TargetSpace(dc), dc.pen->color);
    // Pens wider than 1 become geometric lines with round joins and caps. Width 1 stays a cosmetic
    // one-pixel line.
    if (dc.pen->width > 1) {
        pen.line.fl = LA_GEOMETRIC;
        pen.line.elWidth.e = static_cast<FLOATL>(dc.pen->width);
        pen.line.iJoin = JOIN_ROUND;
        pen.line.iEndCap = ENDCAP_ROUND;
    } else {
        pen.line.elWidth.l = 1;
    }
    return pen;
}

}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush) {
    // Only solid, null and hatched styles are accepted, and a hatched style must be below
    // HS_DDI_MAX.
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL && brush->lbStyle != BS_HATCHED) ||
        (brush->lbStyle == BS_HATCHED && brush->lbHatch >= HS_DDI_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = MakeObject<BrushObjG>();
    object->style = brush->lbStyle;
    // The top byte of the COLORREF is dropped, so only the RGB part is stored.
    object->color = brush->lbColor & 0xFFFFFF;
    object->hatch = static_cast<ULONG>(brush->lbHatch);
    return reinterpret_cast<HBRUSH>(Register(object));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    LOGBRUSH brush{BS_SOLID, color, 0};
    return CreateBrushIndirect(&brush);
}

HBRUSH WINAPI CreateHatchBrush(INT style, COLORREF color) {
    // A negative style is refused here, before the cast to ULONG_PTR could turn it into a huge
    // value.
    if (style < 0) return nullptr;
    LOGBRUSH brush{BS_HATCHED, color, static_cast<ULONG_PTR>(style)};
    return CreateBrushIndirect(&brush);
}

HPEN WINAPI CreatePen(INT style, INT width, COLORREF color) {
    // Width 0 is allowed and is stored as 1 below.
    if (style < PS_SOLID || style > PS_INSIDEFRAME || width < 0 || width > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = MakeObject<PenObj>();
    object->style = style;
    object->width = std::max(width, 1);
    object->color = color & 0xFFFFFF;
    return reinterpret_cast<HPEN>(Register(object));
}

}  // extern "C"
