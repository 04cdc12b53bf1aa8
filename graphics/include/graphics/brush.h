// Realized brushes and pattern fills.
#pragma once

#include <cstddef>

#include "graphics/image_buffer.h"
#include "windows.h"

namespace graphics {

struct GraphicsPdev;

inline constexpr size_t kBrushMinPatternBytes = 192;
inline constexpr DWORD kHatchSolid = 6;

// The driver's form of a brush. Allocated by GDI (BRUSHOBJ_pvAllocRbrush) with room for
// max(height x stride, 192) pattern bytes, or built in a caller's scratch record.
struct RealizedBrush {
    DWORD solidColour;   // the BRUSHOBJ's iSolidColor, 0xFFFFFFFF for a pattern brush
    DWORD hatch;         // iHatch given at realization; 6 for a solid brush built here
    LONG originX;        // brush origin of the drawing using the brush
    LONG originY;
    LONG width;          // pattern size in pixels
    LONG height;
    LONG stride;         // bytes per pattern row
    DWORD bitsPerPixel;  // of the target: 8 or 24
    BYTE* aligned;       // the rows the blit engine reads: `pattern` or a shifted copy
    BYTE pattern[kBrushMinPatternBytes];  // height rows of stride bytes, top row first (may run on)
};

// Bytes a realized brush of this pattern size needs.
size_t RealizedBrushBytes(LONG width, LONG height, DWORD bitsPerPixel);

// Grey of a colour by the engine's weights: (5 x byte0 + 9 x byte1 + 2 x byte2) >> 4.
constexpr BYTE GreyOf(DWORD c0, DWORD c1, DWORD c2) { return static_cast<BYTE>((5 * c0 + 9 * c1 + 2 * c2) >> 4); }

// Stores a colour (bits 0-7, 8-15, 16-23 as the pixel's bytes 0, 1, 2) as one pattern pixel.
void StoreBrushPixel(BYTE* pixel, DWORD colour, DWORD bitsPerPixel);

// A 1 x 1 brush of one colour for an 8- or 24-bit target; FALSE for any other depth.
BOOL BuildSolidBrushForDepth(RealizedBrush* brush, DWORD colour, DWORD bitsPerPixel);

// An 8 x 8 brush of one of the six standard hatch patterns (HS_HORIZONTAL .. HS_DIAGCROSS);
// set bits are white, clear bits the colour. The brush needs room for 8 rows of its stride.
BOOL BuildHatchBrush(RealizedBrush* brush, DWORD colour, DWORD bitsPerPixel, DWORD hatch);

// Points `aligned` at pattern rows such that aligned[r][c] = pattern[(r + shiftY) mod height]
// [(c + shiftX) mod width]. FALSE when no copy could be made (the pattern is used unshifted).
BOOL AlignBrushPattern(RealizedBrush* brush, LONG shiftX, LONG shiftY);
void ReleaseAlignedPattern(RealizedBrush* brush);

// Fills `rectangle` ∩ `clip` of an 8- or 24-bit picture (rows top-down) with the brush under
// the mix's ROP2 codes; pixel (x, y) uses pattern[(y - origin y) mod height][(x - origin x) mod
// width] with the origin stored in the brush, so the pattern stays put across bands. A pattern brush
// whose mix background is R2_NOP leaves the destination alone where the pattern is white.
// 1 when done (also when nothing is left to fill), 0 when the picture or brush cannot serve.
int PatternFill(const void* context, ImageBuffer* picture, const RECT* rectangle, const RealizedBrush* brush,
                DWORD mix, const RECT* clip);

// A fill without a brush for the ROP2 codes that need none (black, white, invert, no-op) on an
// 8- or 24-bit picture. 1 when done, 0 when the picture cannot serve or the code needs a pen.
int PenlessFill(ImageBuffer* picture, const RECT* rectangle, DWORD rop2, const RECT* clip);

// One row of a pattern fill: bytes [left, right) x bytesPerPixel of `row` against the pattern row
// (pixel x uses pattern pixel x mod patternWidth).
void PatternRowFill(const void* context, BYTE* row, LONG left, LONG right, const BYTE* patternRow,
                    LONG patternWidth, DWORD bytesPerPixel, BOOL transparent, DWORD foreground);

// GDI's brush realization (8- or 24-bit targets; 1-bit targets are refused).
BOOL DrvRealizeBrush(BRUSHOBJ* brushObject, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* translation, ULONG hatch);

// BuildSolidBrushForDepth for the target surface's format.
BOOL BuildSolidBrush(GraphicsPdev* device, RealizedBrush* brush, DWORD colour, const SURFOBJ* target);

// The brush a drawing fills with: GDI's realization, or a solid brush built into `scratch` when
// GDI has none; none for a missing brush object or an unrealizable brush. The brush origin
// is stored in the brush; without one, the page's corner in band coordinates.
RealizedBrush* GetFillBrush(GraphicsPdev* device, RealizedBrush* scratch, BRUSHOBJ* brushObject,
                            const POINTL* brushOrigin, const SURFOBJ* target);

}  // namespace graphics
