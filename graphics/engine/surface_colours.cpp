// Surfaces as pictures, source colour preparation and the resize-library call.
#include <algorithm>
#include <new>

#include "graphics/soft_blit.h"
#include "rect_ops.h"

namespace graphics {

// Describes a surface as a picture with the surface's bits, size and absolute row step. Negative
// dimensions and unlisted formats are refused, and flags start at zero, so row direction is left
// to the caller.
BOOL DescribeSurface(ImageBuffer* picture, const SURFOBJ* surface) {
    if (picture == nullptr || surface == nullptr) return FALSE;
    WORD bpp = 0;
    DWORD compression = IMG_COMPRESSION_NONE;
    switch (surface->iBitmapFormat) {
    case BMF_1BPP: bpp = 1; break;
    case BMF_4BPP: bpp = 4; break;
    case BMF_8BPP: bpp = 8; break;
    case BMF_16BPP: bpp = 16; break;
    case BMF_24BPP: bpp = 24; break;
    case BMF_32BPP: bpp = 32; break;
    case BMF_4RLE: bpp = 4; compression = IMG_COMPRESSION_RLE4; break;
    case BMF_8RLE: bpp = 8; compression = IMG_COMPRESSION_RLE8; break;
    default: return FALSE;
    }
    if (surface->sizlBitmap.cx < 0 || surface->sizlBitmap.cy < 0) return FALSE;
    *picture = ImageBuffer{};
    picture->width = DWORD(surface->sizlBitmap.cx);
    picture->height = DWORD(surface->sizlBitmap.cy);
    picture->bitsPerPixel = bpp;
    picture->compression = compression;
    picture->bits = static_cast<BYTE*>(surface->pvBits);
    picture->size = surface->cjBits;
    // The sign of lDelta is dropped; a negative step still gives a positive stride.
    picture->stride = DWORD(surface->lDelta < 0 ? -int64_t(surface->lDelta) : int64_t(surface->lDelta));
    picture->flags = 0;
    return TRUE;
}

// Clearing the fields after freeing makes a repeated call harmless.
void FreeSourceColourTable(SourceColourTable* table) {
    if (table == nullptr) return;
    delete[] table->entries;
    table->entries = nullptr;
    table->count = 0;
}

// Resets the table and then marks the source or fills the table. Without a translation, only
// 24-bit sources are accepted, and they are marked RGB.
BOOL TranslateSourceColours(ImageBuffer* source, SourceColourTable* table, const SURFOBJ*, XLATEOBJ* translation) {
    if (source == nullptr || table == nullptr) return FALSE;
    table->count = 0;
    table->entries = nullptr;
    const WORD bpp = source->bitsPerPixel;
    if (translation == nullptr) {
        if (bpp != 24) return FALSE;
        source->flags |= IMGF_RGB;
        return TRUE;
    }
    if (bpp <= 8) {
        const DWORD count = 1u << bpp;
        // The array is zero-filled, so a shorter XO_TABLE array leaves the remaining entries 0.
        // The table owns the array until FreeSourceColourTable.
        DWORD* entries = new (std::nothrow) DWORD[count]();
        if (entries == nullptr) return FALSE;
        if ((translation->flXlate & XO_TABLE) != 0) {
            const DWORD n = translation->pulXlate ? std::min<DWORD>(translation->cEntries, count) : 0;
            for (DWORD i = 0; i < n; ++i) entries[i] = translation->pulXlate[i];
        } else {
            for (DWORD i = 0; i < count; ++i) entries[i] = XLATEOBJ_iXlate(translation, i);
        }
        for (DWORD i = 0; i < count; ++i) {
            const DWORD e = entries[i];
            // Exchanges bytes 0 and 2 of each entry: 0x00112233 becomes 0x00332211.
            entries[i] = (e & 0xFF00FF00u) | ((e & 0xFF) << 16) | ((e >> 16) & 0xFF);
        }
        table->count = count;
        table->entries = entries;
        return TRUE;
    }
    if (bpp == 24 || bpp == 32) {
        // Probes the translation with one primary in each byte position to classify it.
        const DWORD r = XLATEOBJ_iXlate(translation, 0x0000FF);
        const DWORD g = XLATEOBJ_iXlate(translation, 0x00FF00);
        const DWORD b = XLATEOBJ_iXlate(translation, 0xFF0000);
        // A trivial translation or an identity probe marks the source RGB. An exact exchange of
        // bytes 0 and 2 needs no flag; any other mapping falls back to per-pixel translation.
        if ((translation->flXlate & XO_TRIVIAL) != 0 || (r == 0x0000FF && g == 0x00FF00 && b == 0xFF0000)) {
            source->flags |= IMGF_RGB;
        } else if (r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF) {
            // The engine exchanges the first and third bytes itself.
        } else {
            source->flags |= IMGF_XLATE;
        }
        return TRUE;
    }
    // Other direct depths, such as 16 bits, are translated per pixel.
    source->flags |= IMGF_XLATE;
    return TRUE;
}

// Hands a stretch of two 24-bit uncompressed pictures to the bound resize entry. Each rectangle
// must be non-empty and lie wholly inside its picture.
BOOL ResizeBlit(const BlitContext*, ImageBuffer* output, const ImageBuffer* input, const RECT* outputRect,
                const RECT* inputRect, DWORD mode, const ResizeBinding* binding) {
    if (binding == nullptr || binding->module == nullptr || binding->entry == nullptr) return FALSE;
    if (output == nullptr || input == nullptr || outputRect == nullptr || inputRect == nullptr) return FALSE;
    if (output->bitsPerPixel != 24 || input->bitsPerPixel != 24 || output->compression || input->compression) {
        return FALSE;
    }
    if (!PictureHoldsRows(*output) || !PictureHoldsRows(*input)) return FALSE;
    auto inside = [](const RECT& r, const ImageBuffer& p) {
        RECT within;
        return !RectEmpty(r) && IntersectRects(&within, r, PictureRect(p)) && within.left == r.left &&
               within.top == r.top && within.right == r.right && within.bottom == r.bottom;
    };
    if (!inside(*outputRect, *output) || !inside(*inputRect, *input)) return FALSE;
    // A bottom-up picture is given as its last stored row with a negative stride, so rows advance
    // top-down. Height 100 and stride 300 give bits + 29700 and stride -300.
    auto firstRow = [](const ImageBuffer& p, INT* stride) {
        if (p.flags & IMGF_BOTTOM_UP) {
            *stride = -INT(p.stride);
            return p.bits + size_t(p.height - 1) * p.stride;
        }
        *stride = INT(p.stride);
        return p.bits;
    };
    INT inStride = 0, outStride = 0;
    const BYTE* in = firstRow(*input, &inStride);
    BYTE* out = firstRow(*output, &outStride);
    // The output pointer moves to the rectangle's top-left at 3 bytes a pixel. The input keeps its
    // origin and passes the rectangle as coordinates.
    out += ptrdiff_t(3) * outputRect->left + ptrdiff_t(outputRect->top) * outStride;
    return binding->entry(in, INT(input->width), INT(input->height), inputRect->left, inputRect->top,
                          inputRect->right - inputRect->left, inputRect->bottom - inputRect->top, inStride, out,
                          outputRect->right - outputRect->left, outputRect->bottom - outputRect->top, outStride,
                          INT(mode)) != 0
               ? TRUE
               : FALSE;
}

}  // namespace graphics
