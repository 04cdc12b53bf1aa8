// The drawing entry points that GDI calls for the band surface, and the inked-extent records.
#pragma once

#include "graphics/pdev.h"
#include "windows.h"

namespace graphics {

// Handed to GDI when a stretch comes without a colour adjustment.
extern const COLORADJUSTMENT DEFAULT_COLOR_ADJUSTMENT;

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
               ROP4 rop4);
BOOL DrvCopyBits(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* destinationRect,
                 POINTL* sourcePoint);
BOOL DrvStretchBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                   COLORADJUSTMENT* colourAdjustment, POINTL* halftoneOrigin, RECTL* destinationRect,
                   RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL DrvStretchBltROP(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                      COLORADJUSTMENT* colourAdjustment, POINTL* halftoneOrigin, RECTL* destinationRect,
                      RECTL* sourceRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, DWORD rop4);
BOOL DrvAlphaBlend(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                   RECTL* destinationRect, RECTL* sourceRect, BLENDOBJ* blend);
BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix);
BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                 FLONG options);
BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* line, MIX mix);
BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* stroke,
                          LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options);
ULONG DrvDitherColor(DHPDEV device, ULONG mode, ULONG rgb, ULONG* result);
BOOL DrvQueryDeviceSupport(SURFOBJ* surface, XLATEOBJ* translation, XFORMOBJ* transform, ULONG type, ULONG inSize,
                           PVOID in, ULONG outSize, PVOID out);

// Adds the part of `rectangle` (ordered, cut to the clip's bounds and the band) to the band's
// inked extent; TRUE when some of it lies in the band.
BOOL RecordInkedExtent(GraphicsPdev* device, const RECTL* rectangle, CLIPOBJ* clip);
// Bounds of a clip region; FALSE for a missing or trivial clip.
BOOL ClipBounds(CLIPOBJ* clip, RECTL* bounds);
// Pixel bounds of a path (28.4 fixed point rounded outward); FALSE for a missing path.
BOOL PathBounds(PATHOBJ* path, RECTL* bounds);
// Recognises a path that is one closed axis-aligned rectangle starting with a horizontal edge.
BOOL PathAsRectangle(PATHOBJ* path, RECTL* rectangle);
// Whether the own engine draws this alpha blend: source-over, per-pixel alpha only from 32-bit.
BOOL CanBlendOwn(const BLENDOBJ* blend, ULONG sourceFormat);
// Pixels a stroke of these line attributes reaches beyond its path.
LONG StrokeReach(const LINEATTRS* line);

// The band erase, put off from the band's start to its first drawing (band_erase.cpp).
// Marks the device's band surface to be erased to white.
void MarkBandForErase(GraphicsPdev* device);
// Before a drawing on `surface`: a pending erase of the band is done now, or dropped when
// `coversBand` (the drawing writes every pixel of the band).
void SettleBandErase(GraphicsPdev* device, SURFOBJ* surface, bool coversBand);
// Before the band is read: a pending erase is done.
void FinishBandErase(GraphicsPdev* device, SURFOBJ* band);
// Whether an opaque source copy (no mask, no blend, no raster operation but SRCCOPY) from
// `sourceRect` to `destinationRect` under `clip` writes every pixel of the device's band.
bool CopyCoversBand(const GraphicsPdev* device, const SURFOBJ* source, const RECTL* destinationRect,
                    const RECTL* sourceRect, CLIPOBJ* clip);

}  // namespace graphics
