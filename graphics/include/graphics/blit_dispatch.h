// The dispatcher behind the bitmap hooks: brush fills for raster operations without a source,
// the software blit engine for the rest, clip regions walked rectangle by rectangle and cut to
// the current band; and the resize-library detour for smoother stretching.
#pragma once

#include "graphics/pdev.h"
#include "windows.h"

namespace graphics {

enum : DWORD {
    BLITOP_COPY = 1,
    BLITOP_BITBLT = 2,
    BLITOP_STRETCH = 3,
    BLITOP_ALPHA = 4,
    BLITOP_STRETCHROP = 6,
};

inline constexpr ULONG kClipEnumBatch = 17;

// One clip enumeration, kept on the caller's stack.
struct ClipEnum {
    CLIPOBJ* clip = nullptr;
    ULONG next = 0;  // next buffered rectangle to hand out
    ULONG end = 0;   // one past the last buffered rectangle
    int more = 0;    // 1 while CLIPOBJ_bEnum may deliver more
    struct {
        ULONG c;
        RECTL arcl[kClipEnumBatch];
    } buffer{};
    RECTL own{};
};

// Starts an enumeration over the clip object, or over `rectangle` when the clip is trivial or
// missing. Non-zero when there is something to enumerate.
BOOL ClipEnumStart(ClipEnum* enumeration, CLIPOBJ* clip, const RECTL* rectangle);
// The next rectangle, or null when all have been handed out.
const RECTL* ClipEnumNext(ClipEnum* enumeration);
void ClipEnumEnd(ClipEnum* enumeration);

const PageGeometry* GeometryReference(const GraphicsPdev* device);

BOOL DrvCommonBitBlt(DWORD operation, SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                     XLATEOBJ* translation, const RECTL* destinationRect, const RECTL* sourceRect,
                     const POINTL* maskOrigin, BRUSHOBJ* brush, const POINTL* brushOrigin, BYTE rop,
                     const COLORADJUSTMENT* colourAdjustment, ULONG stretchMode, BLENDOBJ* blend);

BOOL ResizeStretch(DWORD operation, SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, const RECTL* destinationRect, const RECTL* sourceRect,
                   const POINTL* maskOrigin, BRUSHOBJ* brush, const POINTL* brushOrigin, BYTE rop,
                   const COLORADJUSTMENT* colourAdjustment, ULONG stretchMode, BLENDOBJ* blend);

// Fills a rectangle with a brush under a GDI mix; black and white need no brush.
BOOL FillWithMix(GraphicsPdev* device, SURFOBJ* surface, const RECTL* rectangle, BRUSHOBJ* brush,
                 const POINTL* brushOrigin, CLIPOBJ* clip, MIX mix);

}  // namespace graphics
