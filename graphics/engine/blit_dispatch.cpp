// Blit dispatch and clip enumeration.
#include "graphics/blit_dispatch.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics/brush.h"
#include "graphics/raster_ops.h"
#include "graphics/soft_blit.h"
#include "rect_ops.h"

namespace graphics {
namespace {

// Pattern path: raster operations that read no source. Whole black and whole white need no brush.
BOOL FillPath(GraphicsPdev* device, SURFOBJ* destination, CLIPOBJ* clip, const RECTL* destinationRect,
              BRUSHOBJ* brushObject, const POINTL* brushOrigin, DWORD mix) {
    // The fill has no area to work from without a rectangle.
    if (destinationRect == nullptr) return FALSE;
    const DWORD foreground = MixForeground(mix);
    // Whole black and whole white paint a constant, so no brush is realized or required for them.
    const bool penless = foreground == ROP2_BLACK || foreground == ROP2_WHITE;
    RealizedBrush scratch{};
    RealizedBrush* brush = nullptr;
    if (!penless) {
        if (brushObject == nullptr) return FALSE;
        // The brush may be realized into the local scratch, so it is valid only for this call.
        brush = GetFillBrush(device, &scratch, brushObject, brushOrigin, destination);
        if (brush == nullptr) return FALSE;
    }
    ImageBuffer picture;
    // Only uncompressed destination pixels can be written.
    if (!DescribeSurface(&picture, destination) || picture.compression != IMG_COMPRESSION_NONE) return FALSE;
    BlitContext context{GeometryReference(device)};
    ClipEnum enumeration;
    // A false start means no rectangles to draw, which counts as success.
    if (!ClipEnumStart(&enumeration, clip, destinationRect)) return TRUE;
    while (const RECTL* piece = ClipEnumNext(&enumeration)) {
        RECT cut;
        // Each clip piece is cut to the band's local rectangle; pieces wholly outside the band
        // draw nothing.
        if (!IntersectRects(&cut, *piece, device->bandLocal)) continue;
        const int done = penless ? PenlessFill(&picture, destinationRect, foreground, &cut)
                                 : PatternFill(&context, &picture, destinationRect, brush, mix, &cut);
        // A result below 1 from either fill fails the whole call.
        if (done < 1) return FALSE;
    }
    ClipEnumEnd(&enumeration);
    return TRUE;
}

BOOL CommonBitBlt(GraphicsPdev* device, DWORD operation, SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip,
                  XLATEOBJ* translation, const RECTL* destinationRect, const RECTL* sourceRect, BRUSHOBJ* brushObject,
                  const POINTL* brushOrigin, BYTE rop, BLENDOBJ* blend) {
    // Once the job is marked failed, every later blit is refused.
    if (device->jobFlags & JOBF_FAILED) return FALSE;
    // An operation that reads no source is reduced to a two-operand mix and drawn as a fill.
    if (!RopUsesSource(rop)) {
        const DWORD mix = MakeMix(ROP2_COPYPEN, Rop2FromRop3(rop));
        return FillPath(device, destination, clip, destinationRect, brushObject, brushOrigin, mix);
    }
    if (source == nullptr || destinationRect == nullptr || sourceRect == nullptr) return FALSE;
    RealizedBrush scratch{};
    RealizedBrush* brush = nullptr;
    // The brush is optional here; a null result is handed on to SoftBlit as no brush.
    if (brushObject != nullptr) brush = GetFillBrush(device, &scratch, brushObject, brushOrigin, destination);
    ImageBuffer sourcePicture, destinationPicture;
    if (!DescribeSurface(&sourcePicture, source)) return FALSE;
    SourceColourTable table;
    // The colour table may allocate; every path from here frees it before returning.
    if (!TranslateSourceColours(&sourcePicture, &table, source, translation)) return FALSE;
    if (!DescribeSurface(&destinationPicture, destination) ||
        destinationPicture.compression != IMG_COMPRESSION_NONE) {
        FreeSourceColourTable(&table);
        return FALSE;
    }
    // A surface without BMF_TOPDOWN stores its last row first.
    if ((source->fjBitmap & BMF_TOPDOWN) == 0) sourcePicture.flags |= IMGF_BOTTOM_UP;
    RECT ordered = *destinationRect;
    // An inverted destination rectangle is ordered and the source flagged as mirrored instead.
    // Example: left 100, right 0 becomes 0..100 drawn reversed in x.
    if (ordered.left > ordered.right) {
        std::swap(ordered.left, ordered.right);
        sourcePicture.flags |= IMGF_MIRROR_X;
    }
    if (ordered.top > ordered.bottom) {
        std::swap(ordered.top, ordered.bottom);
        sourcePicture.flags |= IMGF_MIRROR_Y;
    }
    if (operation == BLITOP_ALPHA) sourcePicture.flags |= IMGF_ALPHA;

    BlitContext context{GeometryReference(device)};
    BOOL result = TRUE;
    ClipEnum enumeration;
    // A start that yields no rectangles leaves result TRUE.
    if (ClipEnumStart(&enumeration, clip, &ordered)) {
        while (const RECTL* piece = ClipEnumNext(&enumeration)) {
            RECT cut;
            if (!IntersectRects(&cut, *piece, device->bandLocal)) continue;
            // The table is passed only when it holds entries, and the three-operand rop is moved
            // into bits 16 to 23. A negative return stops at the first failing piece.
            if (SoftBlit(&context, &destinationPicture, &sourcePicture, &ordered, sourceRect,
                         table.entries ? &table : nullptr, brush, DWORD(rop) << 16, &cut, translation, blend,
                         nullptr) < 0) {
                result = FALSE;
                break;
            }
        }
        ClipEnumEnd(&enumeration);
    }
    FreeSourceColourTable(&table);
    return result;
}

// A 24-bit top-down scratch surface of the device, locked; null on failure.
SURFOBJ* CreateScratch(GraphicsPdev* device, LONG width, LONG height, HSURF* handle) {
    *handle = nullptr;
    // A zero or negative size cannot make a bitmap.
    if (width <= 0 || height <= 0) return nullptr;
    const uint64_t stride = DwordAlignedStride(uint64_t(width), 24);
    // Stride and total bytes are both held to 0x7FFFFFFF so they fit the LONG stride and the
    // engine's size.
    if (stride > 0x7FFFFFFF || stride * uint64_t(height) > 0x7FFFFFFF) return nullptr;
    // BMF_NOZEROINIT leaves the pixels unset; only what a later copy writes is meaningful.
    HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, LONG(stride), BMF_24BPP,
                                     BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM, nullptr);
    if (bitmap == nullptr) return nullptr;
    *handle = reinterpret_cast<HSURF>(bitmap);
    SURFOBJ* surface = nullptr;
    // Either a failed association or a lock with no bits deletes the surface and clears the
    // handle, so the caller has nothing to release.
    if (EngAssociateSurface(*handle, device->hdev, 0)) surface = EngLockSurface(*handle);
    if (surface == nullptr || surface->pvBits == nullptr) {
        if (surface != nullptr) EngUnlockSurface(surface);
        EngDeleteSurface(*handle);
        *handle = nullptr;
        return nullptr;
    }
    return surface;
}

// Both arguments may be null, so callers release unconditionally.
void ReleaseScratch(SURFOBJ* surface, HSURF handle) {
    if (surface != nullptr) EngUnlockSurface(surface);
    if (handle != nullptr) EngDeleteSurface(handle);
}

// The source as the resize library can read it where it is: a 24-bit picture that holds the
// whole source rectangle and whose bytes the plain copy into a scratch surface would leave as
// they are (no colour translation, or one that changes nothing), for any operation but a
// blend. The resize library then reads exactly the bytes it would read from that copy.
bool ReadableInPlace(DWORD operation, SURFOBJ* source, XLATEOBJ* translation, const RECTL& sourceRect,
                     ImageBuffer* picture) {
    // A blend changes bytes on the way, so it always goes through the copy.
    if (operation == BLITOP_ALPHA) return false;
    ImageBuffer described;
    if (!DescribeSurface(&described, source) || described.bitsPerPixel != 24 ||
        described.compression != IMG_COMPRESSION_NONE) {
        return false;
    }
    SourceColourTable table;
    if (!TranslateSourceColours(&described, &table, source, translation)) return false;
    // Unchanged only when no colour table was built and the picture is flagged RGB without
    // translation.
    const bool unchanged = table.entries == nullptr && (described.flags & (IMGF_RGB | IMGF_XLATE)) == IMGF_RGB;
    FreeSourceColourTable(&table);
    // The rectangle must end inside the picture; its left and top are checked non-negative by the
    // caller.
    if (!unchanged || sourceRect.right > LONG(described.width) || sourceRect.bottom > LONG(described.height)) {
        return false;
    }
    // Every other flag is dropped; only the row order is kept for the resize library.
    described.flags = (source->fjBitmap & BMF_TOPDOWN) ? 0 : IMGF_BOTTOM_UP;
    *picture = described;
    return true;
}

}  // namespace

const PageGeometry* GeometryReference(const GraphicsPdev* device) { return device ? &device->geometry : nullptr; }

// Three modes: a DC_RECT clip yields its bounds once; a DC_COMPLEX clip is enumerated in batches,
// empty until the first ClipEnumNext fills it; anything else yields the given rectangle once, or
// fails when it is null.
BOOL ClipEnumStart(ClipEnum* e, CLIPOBJ* clip, const RECTL* rectangle) {
    *e = ClipEnum{};
    e->clip = clip;
    if (clip != nullptr && clip->iDComplexity == DC_RECT) {
        e->own = clip->rclBounds;
        e->buffer.c = 0;
        e->next = 0;
        e->end = 1;
        e->more = 0;
        return TRUE;
    }
    if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
        const ULONG count = CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
        e->more = 1;
        // A count of zero means the clip holds no rectangles.
        return count != 0 ? TRUE : FALSE;
    }
    e->clip = nullptr;
    if (rectangle == nullptr) return FALSE;
    e->own = *rectangle;
    e->next = 0;
    e->end = 1;
    return TRUE;
}

// Returns the next rectangle, or null when all are used.
const RECTL* ClipEnumNext(ClipEnum* e) {
    // A single rectangle (DC_RECT bounds or the given rectangle) is kept in `own`.
    if (e->more == 0 && (e->clip == nullptr || e->clip->iDComplexity == DC_RECT)) {
        if (e->next < e->end) {
            ++e->next;
            return &e->own;
        }
        return nullptr;
    }
    for (;;) {
        if (e->next < e->end) return &e->buffer.arcl[e->next++];
        if (e->more != 1) return nullptr;
        e->buffer.c = 0;
        // Fills the batch buffer; the engine's return says whether more batches follow.
        e->more = CLIPOBJ_bEnum(e->clip, sizeof e->buffer, reinterpret_cast<ULONG*>(&e->buffer)) ? 1 : 0;
        e->next = 0;
        // Capped at the buffer's capacity so the index never runs past arcl.
        e->end = std::min<ULONG>(e->buffer.c, kClipEnumBatch);
        // An empty batch with more to come loops for the next one.
        if (e->end == 0 && e->more == 0) return nullptr;
    }
}

// Nothing is held between batches, so there is nothing to release.
void ClipEnumEnd(ClipEnum*) {}

BOOL DrvCommonBitBlt(DWORD operation, SURFOBJ* destination, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip,
                     XLATEOBJ* translation, const RECTL* destinationRect, const RECTL* sourceRect, const POINTL*,
                     BRUSHOBJ* brush, const POINTL* brushOrigin, BYTE rop, const COLORADJUSTMENT*, ULONG,
                     BLENDOBJ* blend) {
    GraphicsPdev* device = PdevOfSurface(destination);
    // The device comes from the destination surface; an unknown one fails with
    // ERROR_INVALID_PARAMETER.
    if (!IsValidPdev(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CommonBitBlt(device, operation, destination, source, clip, translation, destinationRect, sourceRect, brush,
                        brushOrigin, rop, blend);
}

BOOL ResizeStretch(DWORD operation, SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, const RECTL* destinationRect, const RECTL* sourceRect,
                   const POINTL* maskOrigin, BRUSHOBJ* brush, const POINTL* brushOrigin, BYTE rop,
                   const COLORADJUSTMENT* colourAdjustment, ULONG stretchMode, BLENDOBJ* blend) {
    auto ownSampling = [&]() {
        return DrvCommonBitBlt(operation, destination, source, mask, clip, translation, destinationRect, sourceRect,
                               maskOrigin, brush, brushOrigin, rop, colourAdjustment, stretchMode, blend);
    };
    GraphicsPdev* device = PdevOfSurface(destination);
    // Anything missing or not usable by the resize library falls back to the engine's own
    // sampling.
    if (source == nullptr || destinationRect == nullptr || sourceRect == nullptr || !IsValidPdev(device)) {
        return ownSampling();
    }
    const ResizeBinding& binding = device->jobState.resizeBinding;
    if (binding.module == nullptr || binding.entry == nullptr || sourceRect->left < 0 || sourceRect->top < 0 ||
        sourceRect->right <= sourceRect->left || sourceRect->bottom <= sourceRect->top) {
        return ownSampling();
    }

    // 1-3: the source region, converted to 24 bits, in a scratch surface that keeps its coordinates;
    // a source that needs no conversion is read where it is (a large picture's copy per band
    // would cost as much as the resampling).
    HSURF handleA = nullptr, handleB = nullptr;
    SURFOBJ* a = nullptr;
    ImageBuffer pictureA;
    if (ReadableInPlace(operation, source, translation, *sourceRect, &pictureA)) {
        // The copy is skipped here, so the failed-job check it would make is made directly.
        if (device->jobFlags & JOBF_FAILED) return FALSE;
    } else {
        // Sized to right by bottom so the source rectangle keeps its coordinates; pixels outside
        // it are left unset.
        a = CreateScratch(device, sourceRect->right, sourceRect->bottom, &handleA);
        if (a == nullptr) return ownSampling();
        CLIPOBJ* clipA = EngCreateClip();
        if (clipA == nullptr) {
            ReleaseScratch(a, handleA);
            return ownSampling();
        }
        // The copy is clipped to the source rectangle, and the band is widened to it for the
        // copy's duration, since CommonBitBlt cuts every piece to bandLocal; it is restored right
        // after.
        clipA->iDComplexity = DC_RECT;
        clipA->rclBounds = *sourceRect;
        const RECT savedBand = device->bandLocal;
        device->bandLocal = *sourceRect;
        const BOOL copied = CommonBitBlt(device, operation, a, source, clipA, translation, sourceRect, sourceRect,
                                         brush, brushOrigin, 0xCC, blend);
        device->bandLocal = savedBand;
        EngDeleteClip(clipA);
        if (!copied || !DescribeSurface(&pictureA, a)) {
            ReleaseScratch(a, handleA);
            // A failed copy fails the call; a copy that cannot be described falls back to own
            // sampling.
            return copied ? ownSampling() : FALSE;
        }
    }

    // 4-5: resample onto a second scratch of the destination's size.
    const int64_t w = std::abs(int64_t(destinationRect->right) - destinationRect->left);
    // Widths are taken in 64 bits so the difference of two LONGs cannot overflow.
    const int64_t h = std::abs(int64_t(destinationRect->bottom) - destinationRect->top);
    BOOL result;
    // The size check keeps w + 1 and h + 1 inside a LONG.
    SURFOBJ* b = (w > 0 && h > 0 && w < 0x7FFFFFFF && h < 0x7FFFFFFF)
                     ? CreateScratch(device, LONG(w + 1), LONG(h + 1), &handleB)
                     : nullptr;
    ImageBuffer pictureB;
    const RECT outputRect{0, 0, LONG(w), LONG(h)};
    BlitContext context{GeometryReference(device)};
    if (b != nullptr && DescribeSurface(&pictureB, b) &&
        ResizeBlit(&context, &pictureB, &pictureA, &outputRect, sourceRect,
                   ResizeModeFromInterpolation(device->devmode.priv.main_interpolation), &binding)) {
        // 6: the resized picture onto the destination, mirrored as the destination rectangle asks.
        result = CommonBitBlt(device, operation, destination, b, clip, nullptr, destinationRect, &outputRect, brush,
                              brushOrigin, rop, blend);
    } else {
        // The resize library could not serve: draw with the engine's own sampling instead.
        result = ownSampling();
    }
    // Released in either case; null surfaces and handles are skipped.
    ReleaseScratch(b, handleB);
    ReleaseScratch(a, handleA);
    return result;
}

BOOL FillWithMix(GraphicsPdev* device, SURFOBJ* surface, const RECTL* rectangle, BRUSHOBJ* brush,
                 const POINTL* brushOrigin, CLIPOBJ* clip, MIX mix) {
    // An unknown device fails with ERROR_INVALID_PARAMETER.
    if (!IsValidPdev(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD foreground = MixForeground(mix);
    // Only the whole-black and whole-white mixes can fill without a brush.
    if (brush == nullptr && foreground != ROP2_BLACK && foreground != ROP2_WHITE) return FALSE;
    return FillPath(device, surface, clip, rectangle, brush, brushOrigin, mix);
}

}  // namespace graphics
