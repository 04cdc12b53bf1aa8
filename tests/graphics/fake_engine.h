// Recording stand-ins for GDI's engine services, linked into the hooks test program in place of
// the platform's: clip objects with a rectangle list, paths with fixed bounds, brushes, scratch
// surfaces in plain memory, and counters of the engine drawing calls.
#pragma once

#include <memory>
#include <vector>

#include "windows.h"

namespace fake {

struct Clip {
    CLIPOBJ co{};
    std::vector<RECTL> rects;
    size_t next = 0;
    int enumCalls = 0;
};

struct Path {
    PATHOBJ po{};
    std::vector<POINTFIX> points;
    bool closed = true;
    size_t enumerated = 0;
};

struct Brush {
    BRUSHOBJ bo{};
    std::unique_ptr<BYTE[]> realization;
    ULONG allocated = 0;
};

struct Calls {
    int bitBlt = 0, copyBits = 0, stretchBlt = 0, stretchBltRop = 0, alphaBlend = 0, textOut = 0;
    int fillPath = 0, strokePath = 0, strokeAndFillPath = 0;
    int eraseSurface = 0;  // EngEraseSurface calls (24-bit surfaces are filled for real)
    ULONG lastStretchMode = 0;
    const COLORADJUSTMENT* lastAdjustment = nullptr;
    int liveSurfaces = 0, liveClips = 0;
    bool failCreateBitmap = false, failCreateClip = false;
};

extern Calls calls;

// Translation flags of the fake XLATEOBJ_iXlate beyond the table: exchange red and blue, or
// halve every channel.
inline constexpr FLONG kSwapRedBlue = 0x10000;
inline constexpr FLONG kDarken = 0x20000;
void Reset();

// A complex clip of the given rectangles; bounds are their union.
void MakeComplexClip(Clip& clip, std::vector<RECTL> rects);
// A path through the given pixel points (turned into 28.4 fixed point).
void MakePath(Path& path, std::vector<POINT> pixels);

}  // namespace fake
