// The library's own bitmap transfer engine: nearest-pixel sampling at pixel centres, mirroring,
// 1/4/8/16/24/32-bit and RLE sources, colour translation, 1/8/24-bit destinations, the 256
// raster operations and alpha blending.
#pragma once

#include <cstddef>
#include <vector>

#include "graphics/brush.h"
#include "graphics/image_buffer.h"
#include "graphics/pdev.h"
#include "windows.h"

namespace graphics {

// What the engine gets from its caller besides the pictures: the page geometry it draws for,
// and the lightening percentage used with IMGF_LIGHTEN.
struct BlitContext {
    const PageGeometry* geometry = nullptr;
    SHORT lightenPercent = 100;
};

// Colours of a palette source: entry i holds the value for byte 0 of a 24-bit destination
// pixel in bits 16-23, byte 1 in bits 8-15 and byte 2 in bits 0-7. Indices at or past `count`
// read as black.
struct SourceColourTable {
    DWORD count = 0;
    DWORD* entries = nullptr;
};

// Copies `sourceRect` of `source` onto `destinationRect` (ordered) of `destination`, limited to
// the destination picture and `clip`; mirroring comes with the source's IMGF_MIRROR_* flags.
// `rop` carries the ROP3 code in bits 16-23. Returns the destination rows processed, 0 when
// nothing is left after clipping, -1 on failure (nothing drawn).
int SoftBlit(const BlitContext* context, ImageBuffer* destination, const ImageBuffer* source,
             const RECT* destinationRect, const RECT* sourceRect, const SourceColourTable* colours,
             RealizedBrush* brush, DWORD rop, const RECT* clip, XLATEOBJ* translation, BLENDOBJ* blend,
             const ImageAdjustBinding* adjust);

// The engine converts each source row through the general row pipeline or, where the source's
// format and column layout allow, through a fast row converter of its table (some with vector
// instructions). Both switches hold for the whole process and exist for tests and benchmarks:
// false keeps to the plain loops even where vector instructions exist / sends every row through
// the general converter.
void UseVectorBlitPaths(bool use);
void UseFastBlitPaths(bool use);
// The vector instruction sets of the fast row converters, narrowest first. A third switch, for
// tests and benchmarks as well, keeps to converters no wider than `widest` (all by default).
enum class BlitIsa { Ssse3, Avx2, Avx512Vbmi };
void LimitVectorBlitPaths(BlitIsa widest);
// The name of the fast row converter a source of this depth and these flags takes under the
// current switches (`oneToOne`: its columns run 1:1, unmirrored); null for the general one.
const char* BlitFastPathName(WORD sourceBitsPerPixel, WORD sourceFlags, bool oneToOne);

// Nearest-pixel centre sampling: offset d of a destination span of size dw into a source span
// of size sw (d itself when the sizes are equal).
int64_t CentreSample(int64_t d, int64_t dw, int64_t sw);

// Same-size and stretched clipping. The destination rectangle (dx, dy, +w/dw, +h/dh) is limited
// to the destination picture and the clip; then to the columns and rows whose sampled source
// pixel (mirrored as asked) lies inside the source picture. The source rectangle out holds the
// sampled source edges. FALSE when nothing is left.
BOOL ClipSameSize(RECT* destinationOut, RECT* sourceOut, LONG dx, LONG dy, LONG sx, LONG sy, LONG width,
                  LONG height, LONG destinationWidth, LONG destinationHeight, LONG sourceWidth, LONG sourceHeight,
                  const RECT* clip, BOOL mirrorX = FALSE, BOOL mirrorY = FALSE);
BOOL ClipStretched(RECT* destinationOut, RECT* sourceOut, LONG dx, LONG dy, LONG dw, LONG dh,
                   LONG destinationWidth, LONG destinationHeight, LONG sx, LONG sy, LONG sw, LONG sh,
                   LONG sourceWidth, LONG sourceHeight, const RECT* clip, BOOL mirrorX = FALSE,
                   BOOL mirrorY = FALSE);

// Decodes the RLE8/RLE4 data of `source` (its `size` bytes at `bits`) into `output`, rows
// `outputStride` bytes apart starting with the first output row. Writes stay inside the
// picture's width and height and reads inside the data. TRUE.
BOOL DecodeRle(const ImageBuffer* source, BYTE* output, size_t outputStride);

// Blends `count` pixels of `bytesPerPixel` bytes from `source` into `destination` by the blend
// function (constant alpha, or per-pixel premultiplied alpha from `alpha`).
BOOL AlphaBlendRow(const BLENDOBJ* blend, BYTE* destination, const BYTE* source, const BYTE* alpha, size_t count,
                   DWORD bytesPerPixel);

// Describes a GDI bitmap surface as a picture; FALSE for formats other than BMF_1BPP..BMF_8RLE.
BOOL DescribeSurface(ImageBuffer* picture, const SURFOBJ* surface);

// Prepares the colours of a source for a transfer: a colour table for palette sources, or the
// IMGF_RGB / IMGF_XLATE flag for direct-colour sources. The table has 2^bpp entries: the first
// min(cEntries, 2^bpp) from the translation, the rest black.
BOOL TranslateSourceColours(ImageBuffer* source, SourceColourTable* table, const SURFOBJ* surface,
                            XLATEOBJ* translation);
void FreeSourceColourTable(SourceColourTable* table);

// Resamples `inputRect` of a 24-bit input onto `outputRect` of a 24-bit output through the
// outside resize library. The library's result (non-zero = done); FALSE when not bound or the
// rectangles do not lie in their pictures.
BOOL ResizeBlit(const BlitContext* context, ImageBuffer* output, const ImageBuffer* input, const RECT* outputRect,
                const RECT* inputRect, DWORD mode, const ResizeBinding* binding);

}  // namespace graphics
