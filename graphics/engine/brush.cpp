// Realized brush records, pattern alignment and pattern fills.
#include "graphics/brush.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/raster_ops.h"
#include "rect_ops.h"

namespace graphics {
namespace {

// C++ `%` keeps the sign of `value`, so a negative remainder is moved up into 0..modulus-1; for
// example, -3 with modulus 8 gives r = -3 and then 5. The modulus must be positive; callers check
// width or height first.
LONG PositiveModulo(int64_t value, LONG modulus) {
    const int64_t r = value % modulus;
    return static_cast<LONG>(r < 0 ? r + modulus : r);
}

// A brush can be used only if it has a positive size, 8 or 24 bits per pixel, and a stride that
// holds one row of pixels. For example, width 3 at 24 bits needs a stride of at least 9 bytes.
bool BrushUsable(const RealizedBrush* brush) {
    if (brush == nullptr || brush->width <= 0 || brush->height <= 0) return false;
    if (brush->bitsPerPixel != 8 && brush->bitsPerPixel != 24) return false;
    return static_cast<int64_t>(brush->stride) >= static_cast<int64_t>(brush->width) * (brush->bitsPerPixel / 8);
}

// Wraps y into the pattern's height, negative y included: with height 8, y = -1 picks row 7.
const BYTE* PatternRow(const RealizedBrush* brush, const BYTE* rows, int64_t y) {
    return rows + static_cast<size_t>(PositiveModulo(y, brush->height)) * static_cast<size_t>(brush->stride);
}

}  // namespace

// The header bytes before `pattern`, plus the pattern's rows at their aligned stride, with the
// pattern raised to at least kBrushMinPatternBytes.
size_t RealizedBrushBytes(LONG width, LONG height, DWORD bitsPerPixel) {
    const size_t stride = static_cast<size_t>(DwordAlignedStride(static_cast<uint64_t>(width), bitsPerPixel));
    const size_t patternBytes = std::max(stride * static_cast<size_t>(height), kBrushMinPatternBytes);
    return offsetof(RealizedBrush, pattern) + patternBytes;
}

// The colour's low byte goes to pixel[0]. A 24-bit pixel takes the three bytes low first; any
// other depth takes one GreyOf byte.
void StoreBrushPixel(BYTE* pixel, DWORD colour, DWORD bitsPerPixel) {
    const DWORD c0 = colour & 0xFF, c1 = (colour >> 8) & 0xFF, c2 = (colour >> 16) & 0xFF;
    if (bitsPerPixel == 24) {
        pixel[0] = static_cast<BYTE>(c0);
        pixel[1] = static_cast<BYTE>(c1);
        pixel[2] = static_cast<BYTE>(c2);
    } else {
        pixel[0] = GreyOf(c0, c1, c2);
    }
}

// Builds a 1x1 pattern with a 4-byte stride. The memset zeroes the whole padded row first, so an
// 8-bit brush leaves three zero bytes after its grey. `aligned` points at `pattern`, so there is
// nothing to release.
BOOL BuildSolidBrushForDepth(RealizedBrush* brush, DWORD colour, DWORD bitsPerPixel) {
    if (brush == nullptr || (bitsPerPixel != 8 && bitsPerPixel != 24)) return FALSE;
    brush->solidColour = colour;
    brush->hatch = kHatchSolid;
    brush->originX = 0;
    brush->originY = 0;
    brush->width = 1;
    brush->height = 1;
    brush->stride = 4;
    brush->bitsPerPixel = bitsPerPixel;
    std::memset(brush->pattern, 0, 4);
    StoreBrushPixel(brush->pattern, colour, bitsPerPixel);
    brush->aligned = brush->pattern;
    return TRUE;
}

// Builds an 8x8 pattern from one byte per row, with bit 7 as column 0. A set bit becomes 0xFF in
// every byte of the pixel, a clear bit 0x00. The colour is only recorded in solidColour, not drawn
// into the pattern.
BOOL BuildHatchBrush(RealizedBrush* brush, DWORD colour, DWORD bitsPerPixel, DWORD hatch) {
    static constexpr BYTE kHatches[6][8] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},  // horizontal
        {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},  // vertical
        {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // forward diagonal
        {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // backward diagonal
        {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7},  // cross
        {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // diagonal cross
    };
    if (brush == nullptr || hatch >= 6 || (bitsPerPixel != 8 && bitsPerPixel != 24)) return FALSE;
    const DWORD bytesPerPixel = bitsPerPixel / 8;
    brush->solidColour = colour;
    brush->hatch = hatch;
    brush->originX = 0;
    brush->originY = 0;
    brush->width = 8;
    brush->height = 8;
    brush->stride = static_cast<LONG>(DwordAlignedStride(8, bitsPerPixel));
    brush->bitsPerPixel = bitsPerPixel;
    for (int y = 0; y < 8; ++y) {
        BYTE* row = brush->pattern + y * brush->stride;
        for (int x = 0; x < 8; ++x) {
            const BYTE value = ((kHatches[hatch][y] >> (7 - x)) & 1) ? 0xFF : 0x00;
            std::memset(row + x * bytesPerPixel, value, bytesPerPixel);
        }
    }
    brush->aligned = brush->pattern;
    return TRUE;
}

// Makes aligned pixel (c, r) equal pattern pixel ((c + sx) mod width, (r + sy) mod height). For
// example, shiftX -3 with width 8 gives sx 5, so aligned column 0 is pattern column 5. A zero
// shift reuses `pattern`. Otherwise a new copy is stored in `aligned`, which ReleaseAlignedPattern
// frees. On allocation failure it returns FALSE with `aligned` left at `pattern`.
BOOL AlignBrushPattern(RealizedBrush* brush, LONG shiftX, LONG shiftY) {
    if (!BrushUsable(brush)) return FALSE;
    const LONG sx = PositiveModulo(shiftX, brush->width);
    const LONG sy = PositiveModulo(shiftY, brush->height);
    brush->aligned = brush->pattern;
    if (sx == 0 && sy == 0) return TRUE;
    const size_t stride = static_cast<size_t>(brush->stride);
    BYTE* copy = new (std::nothrow) BYTE[stride * static_cast<size_t>(brush->height)];
    if (copy == nullptr) return FALSE;
    const size_t bpp = brush->bitsPerPixel / 8;
    for (LONG r = 0; r < brush->height; ++r) {
        const BYTE* from = brush->pattern + static_cast<size_t>((r + sy) % brush->height) * stride;
        BYTE* to = copy + static_cast<size_t>(r) * stride;
        for (LONG c = 0; c < brush->width; ++c) {
            std::memcpy(to + c * bpp, from + static_cast<size_t>((c + sx) % brush->width) * bpp, bpp);
        }
    }
    brush->aligned = copy;
    return TRUE;
}

// Frees `aligned` only when it is a separate copy and then points it back at `pattern`, so a
// second call does nothing.
void ReleaseAlignedPattern(RealizedBrush* brush) {
    if (brush == nullptr) return;
    if (brush->aligned != nullptr && brush->aligned != brush->pattern) delete[] brush->aligned;
    brush->aligned = brush->pattern;
}

namespace {

// One row of a pattern fill whose pattern is shifted by `phase` columns: pixel x uses pattern
// pixel (x + phase) mod patternWidth.
void FillPatternRow(BYTE* row, LONG left, LONG right, const BYTE* patternRow, LONG patternWidth, LONG phase,
                    DWORD bytesPerPixel, bool transparent, DWORD foreground) {
    // `foreground` is a 1-based ROP2 code that indexes the 16-entry routine tables. A code outside
    // 1..16 or an empty span writes nothing.
    if (foreground < 1 || foreground > 16 || right <= left || patternWidth <= 0 || bytesPerPixel == 0) return;
    const Rop2PatternRoutine routine = Rop2PatternTable[foreground - 1];
    const size_t bpp = bytesPerPixel;
    auto patternPixel = [&](LONG x) {
        return patternRow + static_cast<size_t>(PositiveModulo(int64_t(x) + phase, patternWidth)) * bpp;
    };
    // In a transparent fill, a pattern pixel whose bytes are all 0xFF is skipped; every other
    // pixel is combined through the routine.
    if (transparent) {
        for (LONG x = left; x < right; ++x) {
            const BYTE* p = patternPixel(x);
            bool white = true;
            for (size_t k = 0; k < bpp; ++k) white = white && p[k] == 0xFF;
            if (!white) routine(row + static_cast<size_t>(x) * bpp, p, bpp);
        }
        return;
    }
    // A one-pixel pattern whose bytes are all equal becomes one solid-run call with a single byte.
    // A 24-bit grey (0x80, 0x80, 0x80) passes this test; (0x10, 0x20, 0x30) does not and goes
    // pixel by pixel.
    bool allEqual = patternWidth == 1;
    for (size_t k = 1; allEqual && k < bpp; ++k) allEqual = patternRow[k] == patternRow[0];
    if (allEqual) {
        Rop2SolidTable[foreground - 1](row + static_cast<size_t>(left) * bpp, patternRow[0],
                                       static_cast<size_t>(right - left) * bpp);
        return;
    }
    for (LONG x = left; x < right; ++x) routine(row + static_cast<size_t>(x) * bpp, patternPixel(x), bpp);
}

}  // namespace

// Fills with phase 0, so pixel x uses pattern column x mod width. `context` is ignored.
void PatternRowFill(const void*, BYTE* row, LONG left, LONG right, const BYTE* patternRow, LONG patternWidth,
                    DWORD bytesPerPixel, BOOL transparent, DWORD foreground) {
    FillPatternRow(row, left, right, patternRow, patternWidth, 0, bytesPerPixel, transparent != FALSE, foreground);
}

// Returns 0 when the input can't be used: a null pointer, an unusable brush, a depth mismatch, a
// mix outside 1..16, or a picture whose rows aren't held. It returns 1 once the fill is done,
// including when clipping leaves nothing.
int PatternFill(const void* context, ImageBuffer* picture, const RECT* rectangle, const RealizedBrush* brush,
                DWORD mix, const RECT* clip) {
    if (picture == nullptr || rectangle == nullptr || picture->bits == nullptr) return 0;
    if (!BrushUsable(brush) || brush->bitsPerPixel != picture->bitsPerPixel) return 0;
    const DWORD foreground = MixForeground(mix), background = MixBackground(mix);
    if (foreground < 1 || foreground > 16) return 0;
    RECT r = OrderedRect(*rectangle);
    if (clip != nullptr && !IntersectRects(&r, r, *clip)) return 1;
    if (!IntersectRects(&r, r, PictureRect(*picture))) return 1;
    if (!PictureHoldsRows(*picture)) return 0;

    const size_t bpp = picture->bitsPerPixel / 8;
    const size_t stride = picture->stride;
    const size_t spanBytes = static_cast<size_t>(r.right - r.left) * bpp;
    auto rowAt = [&](LONG y) { return picture->bits + static_cast<size_t>(y) * stride; };
    // solidColour 0xFFFFFFFF marks a brush that is not solid. Only such a brush, with a background
    // mix of ROP2_NOP, skips white pattern pixels.
    const bool solid = brush->solidColour != 0xFFFFFFFF;
    const bool transparent = !solid && background == ROP2_NOP;
    // The pattern is laid from the brush origin: pixel (x, y) takes pattern pixel
    // ((y - origin y) mod height, (x - origin x) mod width), so that a fill split over bands or
    // clip pieces joins up seamlessly.
    const LONG phase = PositiveModulo(-int64_t(brush->originX), brush->width);
    auto patternRowAt = [&](LONG y) { return PatternRow(brush, brush->pattern, int64_t(y) - brush->originY); };

    // For a solid copy/copy fill, only the top row is filled; every other row is a memcpy of it.
    if (solid && foreground == ROP2_COPYPEN && background == ROP2_COPYPEN) {
        PatternRowFill(context, rowAt(r.top), r.left, r.right, brush->pattern, brush->width,
                       static_cast<DWORD>(bpp), FALSE, foreground);
        const BYTE* first = rowAt(r.top) + static_cast<size_t>(r.left) * bpp;
        for (LONG y = r.top + 1; y < r.bottom; ++y) std::memcpy(rowAt(y) + static_cast<size_t>(r.left) * bpp, first, spanBytes);
        return 1;
    }

    // A single pixel of equal bytes with height 1 makes each row a single solid-run call inside
    // FillPatternRow.
    bool runFill = brush->width == 1;
    for (size_t k = 1; runFill && k < bpp; ++k) runFill = brush->pattern[k] == brush->pattern[0];
    if (transparent || (runFill && brush->height == 1)) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            FillPatternRow(rowAt(y), r.left, r.right, patternRowAt(y), brush->width, phase, static_cast<DWORD>(bpp),
                           transparent, foreground);
        }
        return 1;
    }

    // Opaque pattern: spell each pattern row out over the span once, then one routine call per row.
    const size_t patternRows = static_cast<size_t>(std::min<int64_t>(brush->height, r.bottom - r.top));
    std::vector<BYTE> expanded;
    try {
        expanded.resize(patternRows * spanBytes);
    } catch (const std::bad_alloc&) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            FillPatternRow(rowAt(y), r.left, r.right, patternRowAt(y), brush->width, phase, static_cast<DWORD>(bpp),
                           false, foreground);
        }
        return 1;
    }
    for (size_t i = 0; i < patternRows; ++i) {
        const BYTE* source = patternRowAt(r.top + static_cast<LONG>(i));
        BYTE* to = expanded.data() + i * spanBytes;
        // The column starts at (left + phase) mod width and then steps with a wrap, with no modulo
        // per pixel.
        LONG column = PositiveModulo(int64_t(r.left) + phase, brush->width);
        for (LONG x = r.left; x < r.right; ++x) {
            std::memcpy(to, source + static_cast<size_t>(column) * bpp, bpp);
            to += bpp;
            if (++column == brush->width) column = 0;
        }
    }
    const Rop2PatternRoutine routine = Rop2PatternTable[foreground - 1];
    for (LONG y = r.top; y < r.bottom; ++y) {
        const size_t i = static_cast<size_t>(y - r.top) % patternRows;
        routine(rowAt(y) + static_cast<size_t>(r.left) * bpp, expanded.data() + i * spanBytes, spanBytes);
    }
    return 1;
}

// Accepts only 8- or 24-bit pictures and ROP2 codes 1..16 whose ROP3 uses no pattern. Each clipped
// row goes to the solid routine with value 0. Return values follow PatternFill: 0 for unusable
// input, 1 when done or when fully clipped.
int PenlessFill(ImageBuffer* picture, const RECT* rectangle, DWORD rop2, const RECT* clip) {
    if (picture == nullptr || rectangle == nullptr || picture->bits == nullptr) return 0;
    if (picture->bitsPerPixel != 8 && picture->bitsPerPixel != 24) return 0;
    if (rop2 < 1 || rop2 > 16 || RopUsesPattern(Rop3OfRop2[rop2 - 1])) return 0;
    RECT r = OrderedRect(*rectangle);
    if (clip != nullptr && !IntersectRects(&r, r, *clip)) return 1;
    if (!IntersectRects(&r, r, PictureRect(*picture))) return 1;
    if (!PictureHoldsRows(*picture)) return 0;
    const size_t bpp = picture->bitsPerPixel / 8;
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* row = picture->bits + static_cast<size_t>(y) * picture->stride + static_cast<size_t>(r.left) * bpp;
        Rop2SolidTable[rop2 - 1](row, 0, static_cast<size_t>(r.right - r.left) * bpp);
    }
    return 1;
}

}  // namespace graphics
