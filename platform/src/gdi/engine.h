// Private pieces of the graphics engine: the objects behind the public engine structures
// (each public structure is the first member of its engine object), pixel access, colour
// spaces and the rasteriser shared by the drawing fallbacks and the device contexts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi_hooks.h"
#include "win/ddi.h"
#include "win/errors.h"
#include "win/types.h"

namespace platform::gdi {

// ---- Counters and failure injection -------------------------------------------------------
enum class Counter { Surface, Palette, Clip, Rbrush, Dc, Object, Driver };
void CountUp(Counter counter);
void CountDown(Counter counter);
// True when the next call at `point` is to fail (consumes the pending failure).
bool ShouldFail(FailPoint point);

// Engine objects alive in this process. A structure handed in from outside is looked at as
// an engine object only when it is tracked, so foreign structures are never read past.
void Track(const void* object);
void Untrack(const void* object);
bool IsTracked(const void* object);

// A fresh iUniq for an engine object.
ULONG NextUniq();

// ---- Colour spaces ------------------------------------------------------------------------
// How a pixel value maps to a colour. Colours are kept as 0x00RRGGBB ("rgb" below).
struct ColorSpace {
    ULONG mode = PAL_BGR;            // PAL_INDEXED, PAL_BITFIELDS, PAL_BGR or PAL_RGB
    std::vector<ULONG> colors;       // PAL_INDEXED: rgb of each index
    ULONG masks[3] = {0, 0, 0};      // PAL_BITFIELDS: red, green and blue masks

    static ColorSpace Bgr() { return {}; }
    static ColorSpace Indexed(std::vector<ULONG> rgbColors);
    static ColorSpace Bitfields(ULONG red, ULONG green, ULONG blue);

    ULONG ToRgb(ULONG value) const;
    ULONG FromRgb(ULONG rgb) const;  // nearest value that shows this colour
};

// COLORREF (red in the low byte) to rgb and back.
inline ULONG ColorrefToRgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF RgbToColorref(ULONG rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// The colour space a surface's pixels are read in when nothing else is known.
ColorSpace DefaultSpaceFor(ULONG format);

// ---- Surfaces -----------------------------------------------------------------------------
struct Surface {
    SURFOBJ so{};
    uint32_t magic = 0;
    std::unique_ptr<uint8_t[]> owned;
    std::shared_ptr<const void> kept;  // whatever holds bits the surface took from elsewhere
    FLONG hooks = 0;
    bool banding = false;
    int locks = 0;
    ColorSpace space;  // colour space of the pixels, for translating from this surface
};

Surface* SurfaceFromHandle(HSURF handle);
Surface* SurfaceFromObj(SURFOBJ* so);
int BitsPerPixel(ULONG format);
bool IsRleFormat(ULONG format);
// Bytes of one row of `width` pixels, padded to 32 bits.
uint64_t StrideFor(ULONG format, LONG width);

ULONG ReadPixel(const SURFOBJ* so, LONG x, LONG y);
void WritePixel(SURFOBJ* so, LONG x, LONG y, ULONG value);
ULONG PixelMask(ULONG format);

// An RLE surface decoded into a plain 4- or 8-bit surface (the input is bounded by the
// surface size and by cjBits). Returns null for a plain surface (use it as it is).
std::unique_ptr<Surface, void (*)(Surface*)> DecodeRle(SURFOBJ* so);

// ---- Clip regions -------------------------------------------------------------------------
struct Clip {
    CLIPOBJ co{};
    uint32_t magic = 0;
    std::vector<RECTL> rects;  // DC_COMPLEX: the region; otherwise empty
    std::vector<RECTL> order;  // the enumeration in progress
    size_t next = 0;
};
Clip* ClipFromObj(CLIPOBJ* co);
std::unique_ptr<Clip, void (*)(Clip*)> NewClip();
// The visible parts of `area` under a clip (no clip or a trivial one: the area itself).
std::vector<RECTL> VisibleRects(CLIPOBJ* co, const RECTL& area);
bool Intersect(RECTL& out, const RECTL& a, const RECTL& b);
// The rectangle with its edges in order (left <= right, top <= bottom).
inline RECTL Ordered(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// ---- Colour translation -------------------------------------------------------------------
struct Xlate {
    XLATEOBJ xo{};
    uint32_t magic = 0;
    Xlate();
    ~Xlate();
    Xlate(const Xlate&) = delete;
    Xlate& operator=(const Xlate&) = delete;
    std::vector<ULONG> table;
    ColorSpace source;
    ColorSpace target;
};
std::unique_ptr<Xlate> MakeXlate(const ColorSpace& source, const ColorSpace& target);
// Translates pixel values; resolves the translation once for many pixels.
class Translator {
public:
    explicit Translator(XLATEOBJ* xo);
    ULONG operator()(ULONG value) const;

private:
    XLATEOBJ* xo_;
    const Xlate* own_;
};

// ---- Palettes -----------------------------------------------------------------------------
struct Palette {
    uint32_t magic = 0;
    ColorSpace space;
};
Palette* PaletteFromHandle(HPALETTE handle);

// ---- Brushes ------------------------------------------------------------------------------
struct Brush {
    BRUSHOBJ bo{};
    uint32_t magic = 0;
    // The pattern in target pixel values, pw x ph, top row first; empty for a solid brush.
    LONG pw = 0;
    LONG ph = 0;
    std::vector<ULONG> pattern;
    // For realization by the driver
    PFN_DrvRealizeBrush realize = nullptr;
    SURFOBJ* target = nullptr;
    SURFOBJ* patternSurface = nullptr;
    XLATEOBJ* patternXlate = nullptr;
    ULONG hatch = 0;
    bool realizeTried = false;
    std::unique_ptr<uint8_t[]> rbrush;
    Brush();
    ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
};
Brush* BrushFromObj(BRUSHOBJ* bo);
// The brush's pixels on a target, with the brush origin at `origin`; resolved once for a drawing.
class BrushSampler {
public:
    BrushSampler(BRUSHOBJ* bo, const POINTL* origin);
    ULONG At(LONG x, LONG y) const;

private:
    ULONG solid_ = 0;
    const Brush* brush_ = nullptr;
    LONG ox_ = 0;
    LONG oy_ = 0;
};
inline ULONG BrushPixel(BRUSHOBJ* bo, const POINTL* origin, LONG x, LONG y) { return BrushSampler(bo, origin).At(x, y); }

// ---- Raster operations --------------------------------------------------------------------
ULONG Rop3(ULONG rop3, ULONG p, ULONG s, ULONG d);
ULONG Rop2(ULONG rop2, ULONG p, ULONG d);  // rop2 1..16 (R2_*)
bool RopUsesSource(ULONG rop3);
bool RopUsesPattern(ULONG rop3);

// ---- Paths --------------------------------------------------------------------------------
struct SubPath {
    std::vector<POINTFIX> points;
    bool closed = false;
};
struct Path {
    PATHOBJ po{};
    uint32_t magic = 0;
    std::vector<SubPath> subpaths;
    size_t next = 0;
    Path();
    ~Path();
};
Path* PathFromObj(PATHOBJ* po);
void FinishPath(Path& path);  // sets cCurves and fl

// Calls span(y, x0, x1) for the pixels [x0, x1) of row y whose centres lie inside the
// polygons (winding or alternate rule).
using SpanFn = std::function<void(LONG y, LONG x0, LONG x1)>;
void RasterizePolygons(const std::vector<std::vector<POINTFIX>>& polygons, bool winding, const SpanFn& span);
// The pixels of a one-pixel line from a to b (b itself excluded unless includeLast).
void RasterizeLine(POINTFIX a, POINTFIX b, bool includeLast, const std::function<void(LONG x, LONG y)>& pixel);
// Outline polygons of a path stroked with a pen `width` pixels wide (round joins and ends).
std::vector<std::vector<POINTFIX>> WidenPath(const Path& path, double width);

// ---- Text ---------------------------------------------------------------------------------
struct Glyph {
    std::vector<uint8_t> bits;  // GLYPHBITS with its rows
    LONG advance = 0;
};
struct FontFace;  // FreeType face at one size
std::shared_ptr<FontFace> OpenFont(const LOGFONTW& lf);
// Renders the glyphs of `text`; fills positions relative to the origin (baseline).
struct TextRun {
    std::vector<Glyph> glyphs;
    std::vector<POINTL> offsets;  // of each glyph's origin from the start point
    LONG width = 0;
    LONG ascent = 0;
    LONG descent = 0;
};
bool LayoutText(FontFace& face, const std::u16string& text, TextRun& run);
void FontMetrics(FontFace& face, LONG& ascent, LONG& descent, LONG& height, LONG& averageWidth);

struct Str {
    STROBJ so{};
    uint32_t magic = 0;
    std::u16string text;
    std::vector<GLYPHPOS> positions;
    std::vector<GLYPHDEF> defs;
    bool enumerated = false;
    Str();
    ~Str();
};
Str* StrFromObj(STROBJ* so);

}  // namespace platform::gdi
