// Brush realization for GDI and the brush a fill draws with.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/brush.h"
#include "graphics/pdev.h"

namespace graphics {
namespace {

// Maps the target's format to the depth of the brush pixels; only 8 and 24 bits get a brush, and
// the 0 for every other format makes DrvRealizeBrush refuse.
DWORD BrushDepthOfFormat(ULONG format) {
    switch (format) {
    case BMF_8BPP: return 8;
    case BMF_24BPP: return 24;
    default: return 0;  // 1-bit targets cannot hold the engine's brush pixels
    }
}

// Gives the depth of the source pattern bitmap; 0 for any other format makes DrvRealizeBrush
// refuse the pattern.
int PatternDepthOfFormat(ULONG format) {
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

// Reads pixel x of a row, high bits first for 1 and 4 bits and low byte first for 16 and 24. For
// example, x = 5 at 1 bit reads bit 2 of byte 0, and x = 3 at 4 bits reads the low nibble of byte
// 1. Any depth not listed, which from PatternDepthOfFormat can only be 32, reads four bytes.
DWORD ReadPatternValue(const BYTE* row, LONG x, int depth) {
    switch (depth) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
    case 8: return row[x];
    case 16: return DWORD(row[2 * x]) | (DWORD(row[2 * x + 1]) << 8);
    case 24: return DWORD(row[3 * x]) | (DWORD(row[3 * x + 1]) << 8) | (DWORD(row[3 * x + 2]) << 16);
    default: {
        DWORD v;
        // memcpy reads the four bytes without needing the row to be aligned.
        std::memcpy(&v, row + 4 * size_t(x), 4);
        return v;
    }
    }
}

}  // namespace

// Builds a solid brush at the depth the target's format gives; without a target nothing is built.
BOOL BuildSolidBrush(GraphicsPdev*, RealizedBrush* brush, DWORD colour, const SURFOBJ* target) {
    if (target == nullptr) return FALSE;
    return BuildSolidBrushForDepth(brush, colour, BrushDepthOfFormat(target->iBitmapFormat));
}

BOOL DrvRealizeBrush(BRUSHOBJ* brushObject, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* translation,
                     ULONG hatch) {
    // An invalid target sets the last error, while a missing brush object or unusable format fails
    // without one.
    if (target == nullptr || !IsValidPdev(PdevOfSurface(target))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (brushObject == nullptr) return FALSE;
    const DWORD depth = BrushDepthOfFormat(target->iBitmapFormat);
    if (depth == 0) return FALSE;
    // A solid colour of 0xFFFFFFFF marks a pattern brush; a solid brush keeps the 1 by 1 size.
    const bool solid = brushObject->iSolidColor != 0xFFFFFFFF;
    LONG width = 1, height = 1;
    int patternDepth = 0;
    if (!solid) {
        if (pattern == nullptr || pattern->pvScan0 == nullptr) return FALSE;
        width = pattern->sizlBitmap.cx;
        height = pattern->sizlBitmap.cy;
        patternDepth = PatternDepthOfFormat(pattern->iBitmapFormat);
        // The 4096 limit on each side bounds the size passed to RealizedBrushBytes.
        if (patternDepth == 0 || width <= 0 || height <= 0 || width > 4096 || height > 4096) return FALSE;
        // The row must fit in one scan step: width 10 at 4 bits needs (40 + 7) / 8 = 5 bytes, so
        // |lDelta| must be at least 5. The magnitude is taken because bottom-up bitmaps have a
        // negative lDelta.
        const uint64_t rowBytes = (uint64_t(width) * patternDepth + 7) / 8;
        const uint64_t delta = pattern->lDelta < 0 ? uint64_t(-int64_t(pattern->lDelta)) : uint64_t(pattern->lDelta);
        if (delta < rowBytes) return FALSE;
    }
    // A solid brush is sized as a 1 by 1 pattern at the target depth.
    const size_t bytes = RealizedBrushBytes(width, height, depth);
    auto* brush = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(brushObject, ULONG(bytes)));
    if (brush == nullptr) return FALSE;
    if (solid) {
        BuildSolidBrushForDepth(brush, brushObject->iSolidColor, depth);
        brushObject->pvRbrush = brush;
        return TRUE;
    }

    // Palette patterns read through a copy of the translation table; an index past its end has
    // no colour and reads as black.
    std::unique_ptr<DWORD[]> table;
    DWORD tableCount = 0;
    // A table is copied only when the translation reports XO_TABLE with entries, so each pixel
    // then costs an array read instead of an XLATEOBJ_iXlate call.
    if (translation != nullptr && (translation->flXlate & XO_TABLE) != 0 && translation->cEntries != 0) {
        tableCount = translation->cEntries;
        table.reset(new (std::nothrow) DWORD[tableCount]);
        if (!table) return FALSE;
        for (DWORD i = 0; i < tableCount; ++i) table[i] = XLATEOBJ_iXlate(translation, i);
    }
    // 0xFFFFFFFF here marks the realized brush as a pattern rather than a solid colour.
    brush->solidColour = 0xFFFFFFFF;
    brush->hatch = hatch;
    // The origin starts at zero; GetFillBrush sets it for each drawing.
    brush->originX = 0;
    brush->originY = 0;
    brush->width = width;
    brush->height = height;
    brush->stride = LONG(DwordAlignedStride(uint64_t(width), depth));
    brush->bitsPerPixel = depth;
    // aligned points at the pattern bits stored inline in the same allocation.
    brush->aligned = brush->pattern;
    const size_t bytesPerPixel = depth / 8;
    const BYTE* scan = static_cast<const BYTE*>(pattern->pvScan0);
    for (LONG y = 0; y < height; ++y) {
        // Stepping by the signed lDelta walks upwards through bottom-up bitmaps.
        const BYTE* row = scan + ptrdiff_t(y) * pattern->lDelta;
        BYTE* to = brush->pattern + size_t(y) * size_t(brush->stride);
        for (LONG x = 0; x < width; ++x) {
            DWORD value = ReadPatternValue(row, x, patternDepth);
            // With a table, only depths up to 8 are translated and deeper values are stored as
            // read; without a table, each value goes through XLATEOBJ_iXlate, and with no
            // translation at all the raw value is stored.
            if (table) {
                if (patternDepth <= 8) value = value < tableCount ? table[value] : 0;
            } else if (translation != nullptr) {
                value = XLATEOBJ_iXlate(translation, value);
            }
            StoreBrushPixel(to + size_t(x) * bytesPerPixel, value, depth);
        }
    }
    // The brush is published only after every pixel is filled.
    brushObject->pvRbrush = brush;
    return TRUE;
}

// Returns GDI's realized brush, or builds a solid one into `scratch` when none is realized. It
// gives nullptr for an unrealized pattern brush, a missing scratch or a failed build. The result
// may be `scratch` itself, so it lasts only as long as that buffer does.
RealizedBrush* GetFillBrush(GraphicsPdev* device, RealizedBrush* scratch, BRUSHOBJ* brushObject,
                            const POINTL* brushOrigin, const SURFOBJ* target) {
    if (brushObject == nullptr) return nullptr;
    auto* brush = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brushObject));
    if (brush == nullptr) {
        if (brushObject->iSolidColor == 0xFFFFFFFF || scratch == nullptr) return nullptr;
        if (!BuildSolidBrush(device, scratch, brushObject->iSolidColor, target)) return nullptr;
        brush = scratch;
    }
    // Without an origin of the drawing's own the pattern starts at the page's corner, which
    // lies at minus the band's page position on the band surface.
    brush->originX = brushOrigin ? brushOrigin->x : device ? -device->band.left : 0;
    brush->originY = brushOrigin ? brushOrigin->y : device ? -device->band.top : 0;
    return brush;
}

}  // namespace graphics
