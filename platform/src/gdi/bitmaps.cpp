// Bitmaps and device-independent bitmaps: bitmap objects and their bits, loading a DIB into an
// engine surface, and the block transfers (StretchDIBits, SetDIBitsToDevice, PatBlt,
// StretchBlt, BitBlt).
#include <algorithm>
#include <cstring>

#include "dc_internal.h"

namespace platform::gdi::api {

namespace {

// The rectangle of a transfer from its origin and signed size. A negative size mirrors the
// picture over the pixels from x + size + 1 to x (the rectangle is then given inverted).
RECTL TransferRect(LONG x, LONG y, LONG w, LONG h) {
    // With x = 10 and w = -4 the rectangle is left 11, right 7: inverted, and covering columns 7
    // to 10. A positive size is used unchanged, so x = 10, w = 4 gives 10 to 14.
    RECTL r{x, y, x + w, y + h};
    if (w < 0) {
        r.left += 1;
        r.right += 1;
    }
    if (h < 0) {
        r.top += 1;
        r.bottom += 1;
    }
    return r;
}

// ---- Device-independent bitmaps ------------------------------------------------------------------

const ULONG kDefaultPalette[20] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// LoadDib's result. source bundles the surface with the colour translation that DrawBlt reads.
// file is the same pixel file that source.file holds, and the one a recording page keeps in its
// list.
struct Dib {
    Source source;
    LONG width = 0;
    LONG height = 0;  // rows held by the surface
    bool topDown = false;
    std::shared_ptr<const PixelFile> file;  // where the surface's bits are kept, if not in memory
};

// Reads a DIB's header, colours and `rows` rows of bits (all rows when 0) into a surface.
// `recorded`: the DIB is kept for a page replayed later, so a large one goes to a pixel file.
bool LoadDib(const BITMAPINFO* info, const void* bits, UINT usage, const ColorSpace& target, LONG rows, bool recorded,
             Dib& out) {
    // A missing header or bits, or any usage other than the two colour-table kinds, fails before
    // anything is allocated.
    if (!info || !bits || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // biSize is where the colour table starts, not only the header's length, so it is bounded here
    // before it is used as an offset.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096 || h.biPlanes != 1) return false;
    // Width must be positive. Height may be negative, which marks a top-down DIB, but not zero.
    // Both magnitudes are capped at kMaxDibSide, which keeps the stride-times-rows product below
    // small.
    if (h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight == 0 || h.biHeight < -kMaxDibSide ||
        h.biHeight > kMaxDibSide)
        return false;
    ULONG format;
    switch (h.biBitCount) {
        case 1: format = BMF_1BPP; break;
        // An RLE compression value selects the compressed format only at its own bit depth. A
        // mismatched value falls to the plain format here and is rejected by compressionFits
        // below.
        case 4: format = h.biCompression == BI_RLE4 ? BMF_4RLE : BMF_4BPP; break;
        case 8: format = h.biCompression == BI_RLE8 ? BMF_8RLE : BMF_8BPP; break;
        case 16: format = BMF_16BPP; break;
        case 24: format = BMF_24BPP; break;
        case 32: format = BMF_32BPP; break;
        default: return false;
    }
    // BITFIELDS is valid only at 16 or 32 bits, RLE8 only at 8 and RLE4 only at 4. Any other
    // compression value fails.
    bool compressionFits = h.biCompression == BI_RGB ||
                           (h.biCompression == BI_RLE8 && h.biBitCount == 8) ||
                           (h.biCompression == BI_RLE4 && h.biBitCount == 4) ||
                           (h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32));
    if (!compressionFits) return false;
    const bool rle = IsRleFormat(format);
    out.topDown = h.biHeight < 0;
    if (rle && out.topDown) return false;  // compressed bitmaps are bottom-up only
    out.width = h.biWidth;
    LONG fullHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // rows only shortens the surface. A header height of -300 with rows 50 holds 50 rows; rows 0,
    // or rows 400, holds all 300.
    out.height = rows > 0 ? std::min(rows, fullHeight) : fullHeight;

    // The colour table, or the three bitfield masks, begin biSize bytes after the header's start,
    // so a larger header moves them.
    const BYTE* colours = reinterpret_cast<const BYTE*>(info) + h.biSize;
    ColorSpace space;
    if (h.biBitCount <= 8) {
        // At 4 bits there are 16 slots. biClrUsed 5 reads 5 entries and leaves 11 black. biClrUsed
        // 0, or any value above 16, reads all 16.
        size_t slots = size_t{1} << h.biBitCount;
        size_t given = h.biClrUsed ? std::min<size_t>(h.biClrUsed, slots) : slots;
        std::vector<ULONG> table(slots, 0);  // entries beyond the given ones are black
        for (size_t i = 0; i < given; ++i) {
            // DIB_PAL_COLORS entries are 16-bit indices, copied with memcpy because the table need
            // not be aligned. They resolve against kDefaultPalette, and any index of 20 or more
            // gives black.
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, colours + 2 * i, 2);
                table[i] = index < 20 ? kDefaultPalette[index] : 0;
            } else {
                RGBQUAD q;
                std::memcpy(&q, colours + 4 * i, 4);
                // RGBQUAD stores blue, green, red and a reserved byte. Here it is packed as
                // 0xRRGGBB and the reserved byte is dropped.
                table[i] = (static_cast<ULONG>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
            }
        }
        space = ColorSpace::Indexed(std::move(table));
    } else if (h.biCompression == BI_BITFIELDS) {
        ULONG masks[3];
        std::memcpy(masks, colours, sizeof(masks));
        // A zero mask would leave a channel with no bits, so such a header fails.
        if (!masks[0] || !masks[1] || !masks[2]) return false;
        space = ColorSpace::Bitfields(masks[0], masks[1], masks[2]);
    } else if (h.biBitCount == 16) {
        space = ColorSpace::Bitfields(0x7C00, 0x03E0, 0x001F);
    }

    HBITMAP bitmap = nullptr;
    if (rle) {
        // Compressed bits have no fixed stride, so biSizeImage is their only length. It must be
        // non-zero and fit in the LONG passed to EngCreateBitmap.
        if (h.biSizeImage == 0 || h.biSizeImage > 0x7FFFFFFF) return false;
        // nothrow turns an allocation failure into a false return instead of an exception.
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[h.biSizeImage]);
        if (!data) return false;
        std::memcpy(data.get(), bits, h.biSizeImage);
        bitmap = EngCreateBitmap(SIZEL{out.width, out.height}, static_cast<LONG>(h.biSizeImage), format, 0, data.get());
        if (!bitmap) return false;
        // The surface is given the copied bits, so it no longer depends on the caller's buffer
        // once LoadDib returns.
        SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap))->owned = std::move(data);
    } else {
        // The product is computed in 64 bits so an overflow past 0x7FFFFFFF is caught before the
        // cast to size_t and LONG.
        uint64_t stride = StrideFor(format, out.width);
        if (stride * static_cast<uint64_t>(out.height) > 0x7FFFFFFF) return false;
        const size_t size = static_cast<size_t>(stride * out.height);
        // A pixel file is used only for a recorded DIB of at least kPixelFileMinimum bytes.
        // Otherwise kept stays null, the engine allocates the memory, and the bits are copied in
        // below.
        if (recorded && size >= kPixelFileMinimum) out.file = PixelFile::Make(bits, size);
        // A pixel file's view is only read from: the surface is a transfer's source.
        void* kept = out.file ? const_cast<uint8_t*>(out.file->data()) : nullptr;
        bitmap = EngCreateBitmap(SIZEL{out.width, out.height}, static_cast<LONG>(stride), format,
                                 (out.topDown ? BMF_TOPDOWN : 0) | BMF_NOZEROINIT, kept);
        if (!bitmap) return false;
        Surface* surface = SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap));
        // The surface keeps its own reference to the pixel file, so the file lives as long as the
        // surface reads from it.
        if (out.file) surface->kept = out.file;
        else std::memcpy(surface->so.pvBits, bits, size);
    }
    // The Source that DrawBlt reads translates from the DIB's colour space into the context's
    // target space.
    out.source.surface = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(bitmap));
    // The colour space is recorded on the surface itself as well as in the translation.
    SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap))->space = space;
    out.source.xlate = MakeXlate(space, target);
    out.source.file = out.file;
    return true;
}

// True when the context records its drawings for a page replayed later.
bool Recording(const Dc& dc) { return dc.kind == DcKind::Printer && dc.inPage; }

// A recorded DIB whose bits are in a pixel file: the page lets its resident rows go after
// each band.
void KeepPagePixels(Dc& dc, const Dib& dib) {
    // Only DIBs whose bits went to a pixel file are listed. In-memory DIBs need nothing from the
    // page.
    if (dib.file && Recording(dc)) dc.pagePixels.push_back(dib.file);
}

std::shared_ptr<BitmapObj> NewBitmap(LONG cx, LONG cy, ULONG format) {
    // A stride of 0 and null bits leave the stride and allocation to the engine. Top-down makes
    // pvScan0 row 0.
    HBITMAP surface = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    if (!surface) return nullptr;
    auto bitmap = MakeObject<BitmapObj>();
    bitmap->surface = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(surface));
    // Only 24- and 32-bit bitmaps are given the B,G,R space. Other formats keep whatever space the
    // new surface has.
    if (format == BMF_32BPP || format == BMF_24BPP)
        SurfaceFromHandle(reinterpret_cast<HSURF>(surface))->space = ColorSpace::Bgr();
    return bitmap;
}

}  // namespace
}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

INT WINAPI StretchDIBits(HDC hdc, INT xDest, INT yDest, INT destWidth, INT destHeight, INT xSrc, INT ySrc,
                         INT srcWidth, INT srcHeight, const VOID* bits, const BITMAPINFO* info, UINT usage,
                         DWORD rop) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0;
    auto dib = std::make_shared<Dib>();
    // All of the header's rows are loaded, and on a recording printer page a large DIB goes to a
    // pixel file.
    if (!LoadDib(info, bits, usage, TargetSpace(*dc), 0, Recording(*dc), *dib)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A bottom-up DIB counts its rows from the bottom.
    RECTL source = TransferRect(xSrc, ySrc, srcWidth, srcHeight);
    // Example: a bottom-up DIB 100 rows high, with ySrc 10 and srcHeight 20, gives rows 10 to 30,
    // which become surface rows 70 to 90.
    if (!dib->topDown) source = RECTL{source.left, dib->height - source.bottom, source.right, dib->height - source.top};
    RECTL destination = TransferRect(xDest, yDest, destWidth, destHeight);
    // The ternary raster operation is bits 16 to 23 of the rop value.
    ULONG rop3 = (rop >> 16) & 0xFF;
    // A brush is realised only when the operation reads the pattern and a brush is selected.
    std::shared_ptr<BrushBundle> brush = RopUsesPattern(rop3) && dc->brush ? MakeBrush(*dc, *dc->brush) : nullptr;
    // Any stretch mode other than HALFTONE is drawn as COLORONCOLOR.
    ULONG mode = dc->stretchMode == HALFTONE ? HALFTONE : COLORONCOLOR;
    // The lambda holds dib by shared pointer, which keeps the surface and any pixel file alive for
    // as long as the lambda exists.
    BOOL ok = Submit(*dc, [dib, destination, source, brush, rop3, mode](Target& t) {
        return DrawBlt(t, &dib->source, destination, source, brush ? brush->Obj() : nullptr, POINTL{0, 0}, rop3, mode);
    });
    // The pixel file joins the page's list only when the drawing was accepted.
    if (ok) KeepPagePixels(*dc, *dib);
    // On success the result is the source height's magnitude, so a mirrored height of -20 reports
    // 20.
    return ok ? std::abs(srcHeight) : 0;
}

INT WINAPI SetDIBitsToDevice(HDC hdc, INT xDest, INT yDest, DWORD width, DWORD height, INT xSrc, INT ySrc,
                             UINT startScan, UINT scanLines, const VOID* bits, const BITMAPINFO* info, UINT usage) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return 0;
    // These limits apply before loading. They reject zero scan lines and keep the LONG casts below
    // from wrapping.
    if (!info || scanLines == 0 || scanLines > static_cast<UINT>(kMaxDibSide) || width > static_cast<DWORD>(kMaxDibSide) ||
        height > static_cast<DWORD>(kMaxDibSide) || startScan > static_cast<UINT>(kMaxDibSide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The bits hold scanLines rows from startScan; the header's height may be larger.
    auto dib = std::make_shared<Dib>();
    // Only scanLines rows are read from bits. LoadDib further caps them at the header's height.
    if (!LoadDib(info, bits, usage, TargetSpace(*dc), static_cast<LONG>(scanLines), Recording(*dc), *dib)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG rows = dib->height;
    LONG first, last;  // rows of the held band, in the DIB's own row numbering
    if (dib->topDown) {
        // In a top-down DIB, surface row 0 is scan startScan. With ySrc 30, startScan 20 and
        // height 10, the band is rows 10 to 20.
        first = ySrc - static_cast<LONG>(startScan);
        last = first + static_cast<LONG>(height);
    } else {
        // scan s (from the bottom) sits at surface row rows - 1 - (s - startScan)
        LONG bottomScan = ySrc, topScan = ySrc + static_cast<LONG>(height) - 1;
        // Example: 50 held rows, startScan 100, ySrc 110, height 10. topScan is 119, so first = 50
        // - 1 - 19 = 30 and last = 50 - 10 = 40.
        first = rows - 1 - (topScan - static_cast<LONG>(startScan));
        last = rows - (bottomScan - static_cast<LONG>(startScan));
    }
    LONG yOffset = 0;
    // When the band starts above the held rows, those rows are skipped and the destination moves
    // down by the same count. This keeps the remaining rows in place.
    if (first < 0) {
        yOffset = -first;
        first = 0;
    }
    last = std::min(last, rows);
    // If none of the requested rows are held, nothing is drawn, yet the call still reports
    // scanLines as if it succeeded.
    if (first >= last) return static_cast<INT>(scanLines);
    RECTL source{xSrc, first, xSrc + static_cast<LONG>(width), last};
    // The destination is the same size as the clipped source, so this call never stretches.
    RECTL destination{xDest, yDest + yOffset, xDest + static_cast<LONG>(width), yDest + yOffset + (last - first)};
    BOOL ok = Submit(*dc, [dib, destination, source](Target& t) {
        // 0xCC is the ternary code for copying the source unchanged, so no brush is needed.
        return DrawBlt(t, &dib->source, destination, source, nullptr, POINTL{0, 0}, 0xCC, COLORONCOLOR);
    });
    if (ok) KeepPagePixels(*dc, *dib);
    return ok ? static_cast<INT>(scanLines) : 0;
}

BOOL WINAPI PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return FALSE;
    // PatBlt has no source surface, so an operation that reads one fails.
    ULONG rop3 = (rop >> 16) & 0xFF;
    if (RopUsesSource(rop3)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<BrushBundle> brush = dc->brush ? MakeBrush(*dc, *dc->brush) : nullptr;
    // A pattern operation with the null brush succeeds without drawing. Operations that ignore the
    // pattern still draw with no brush.
    if (RopUsesPattern(rop3) && !brush) return TRUE;  // the null brush paints nothing
    RECTL destination{x, y, x + w, y + h};
    return Submit(*dc, [brush, destination, rop3](Target& t) {
        // The destination rectangle is passed as both rectangles because there is no source.
        return DrawBlt(t, nullptr, destination, destination, brush ? brush->Obj() : nullptr, POINTL{0, 0}, rop3,
                       COLORONCOLOR);
    });
}

BOOL WINAPI StretchBlt(HDC hdcDest, INT xDest, INT yDest, INT wDest, INT hDest, HDC hdcSrc, INT xSrc, INT ySrc,
                       INT wSrc, INT hSrc, DWORD rop) {
    Dc* dc = DcFromHandle(hdcDest);
    if (!dc) return FALSE;
    ULONG rop3 = (rop >> 16) & 0xFF;
    // Operations that read no source are handed to PatBlt, and the source context is never looked
    // up.
    if (!RopUsesSource(rop3)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    Dc* src = DcFromHandle(hdcSrc);
    // Only a context with a memory surface can be the source. Any other context fails with
    // ERROR_INVALID_PARAMETER.
    SURFOBJ* so = src ? MemorySurface(*src) : nullptr;
    if (!so) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The source pixels are taken now: the application may draw on its bitmap again.
    RECTL from = TransferRect(xSrc, ySrc, wSrc, hSrc);
    // area orders a possibly mirrored source rectangle and is then clipped to the source bitmap.
    // If Intersect reports no overlap, the call succeeds without drawing.
    RECTL area{std::min(from.left, from.right), std::min(from.top, from.bottom), std::max(from.left, from.right),
               std::max(from.top, from.bottom)};
    if (!Intersect(area, area, RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy})) return TRUE;
    // Only the clipped area is copied, in the source's format, top-down.
    HBITMAP copy = EngCreateBitmap(SIZEL{area.right - area.left, area.bottom - area.top}, 0, so->iBitmapFormat,
                                   BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    if (!copy) return FALSE;
    auto source = std::make_shared<Source>();
    source->surface = std::make_shared<SurfaceRef>(reinterpret_cast<HSURF>(copy));
    SURFOBJ* held = source->surface->Obj();
    // Pixels are copied one at a time through ReadPixel and WritePixel, which work in whatever
    // format the two surfaces share.
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x) WritePixel(held, x - area.left, y - area.top, ReadPixel(so, x, y));
    // The copy takes the source surface's colour space, or the format's default space when the
    // SURFOBJ has no Surface behind it.
    const ColorSpace& srcSpace = SurfaceFromObj(so) ? SurfaceFromObj(so)->space : DefaultSpaceFor(so->iBitmapFormat);
    SurfaceFromObj(held)->space = srcSpace;
    source->xlate = MakeXlate(srcSpace, TargetSpace(*dc));
    // The source rectangle is shifted into the copy's coordinates but keeps its signed size. For
    // example, xSrc 50 with area.left 40 becomes 10, so mirroring and the stretch ratio are kept.
    RECTL sourceRect = TransferRect(xSrc - area.left, ySrc - area.top, wSrc, hSrc);
    RECTL destination = TransferRect(xDest, yDest, wDest, hDest);
    std::shared_ptr<BrushBundle> brush = RopUsesPattern(rop3) && dc->brush ? MakeBrush(*dc, *dc->brush) : nullptr;
    ULONG mode = dc->stretchMode == HALFTONE ? HALFTONE : COLORONCOLOR;
    return Submit(*dc, [source, destination, sourceRect, brush, rop3, mode](Target& t) {
        return DrawBlt(t, source.get(), destination, sourceRect, brush ? brush->Obj() : nullptr, POINTL{0, 0}, rop3,
                       mode);
    });
}

BOOL WINAPI BitBlt(HDC hdc, INT x, INT y, INT cx, INT cy, HDC hdcSrc, INT x1, INT y1, DWORD rop) {
    // The source is given the destination's size, so StretchBlt copies without scaling.
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, INT cx, INT cy) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return nullptr;
    // A zero width or height is allowed and handled below. Negative or oversized sides fail.
    if (cx < 0 || cy < 0 || cx > kMaxDibSide || cy > kMaxDibSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ULONG format = BMF_32BPP;
    // A memory context copies its selected surface's format, or 1 bpp if none is selected. A
    // device of 1 bit per pixel gets 1 bpp, other devices get 24. Anything else keeps 32.
    if (dc->kind == DcKind::Memory) format = MemorySurface(*dc) ? MemorySurface(*dc)->iBitmapFormat : BMF_1BPP;
    else if (dc->device) format = dc->device->gdi.cBitsPixel == 1 ? BMF_1BPP : BMF_24BPP;
    if (cx == 0 || cy == 0) {
        // An empty request yields a 1 by 1 one-bit bitmap instead of failing.
        cx = cy = 1;
        format = BMF_1BPP;
    }
    auto bitmap = NewBitmap(cx, cy, format);
    return bitmap ? reinterpret_cast<HBITMAP>(Register(bitmap)) : nullptr;
}

HBITMAP WINAPI CreateBitmap(INT cx, INT cy, UINT planes, UINT bitsPerPixel, const VOID* bits) {
    ULONG format;
    switch (bitsPerPixel) {
        case 1: format = BMF_1BPP; break;
        case 4: format = BMF_4BPP; break;
        case 8: format = BMF_8BPP; break;
        case 16: format = BMF_16BPP; break;
        case 24: format = BMF_24BPP; break;
        case 32: format = BMF_32BPP; break;
        default: format = 0; break;
    }
    // The depth is checked together with the other arguments, so any unsupported depth fails with
    // ERROR_INVALID_PARAMETER.
    if (planes != 1 || format == 0 || cx <= 0 || cy <= 0 || cx > kMaxDibSide || cy > kMaxDibSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = NewBitmap(cx, cy, format);
    if (!bitmap) return nullptr;
    if (bits) {
        SURFOBJ* so = bitmap->surface->Obj();
        // Example: cx 10 at 24 bpp is 240 bits. (240 + 15) / 16 gives 15 words, which is 30 bytes
        // per row.
        size_t rowBytes = ((static_cast<size_t>(cx) * bitsPerPixel + 15) / 16) * 2;  // rows are WORD aligned
        for (LONG y = 0; y < cy; ++y)
            std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                        static_cast<const BYTE*>(bits) + rowBytes * y,
                        std::min<size_t>(rowBytes, static_cast<size_t>(so->lDelta)));
    }
    return reinterpret_cast<HBITMAP>(Register(bitmap));
}

LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG cb, LPVOID bits) {
    auto object = LookupAs<BitmapObj>(bitmap, ObjType::Bitmap);
    SURFOBJ* so = object && object->surface ? object->surface->Obj() : nullptr;
    // A negative cb is reported the same way as a bad handle.
    if (!so || cb < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // This uses the same word-aligned row size as CreateBitmap, so bits read here can be passed
    // back to it.
    size_t rowBytes = ((static_cast<size_t>(so->sizlBitmap.cx) * BitsPerPixel(so->iBitmapFormat) + 15) / 16) * 2;
    size_t total = rowBytes * static_cast<size_t>(so->sizlBitmap.cy);
    // A null buffer asks for the size. A 10 by 4 one-bit bitmap gives rowBytes 2 and 8 in total.
    if (!bits) return static_cast<LONG>(total);
    size_t want = std::min<size_t>(total, static_cast<size_t>(cb));
    size_t done = 0;
    // Whole rows are copied until cb runs out, so the last row may be partial. The result is the
    // number of bytes written.
    for (LONG y = 0; y < so->sizlBitmap.cy && done < want; ++y) {
        size_t n = std::min(rowBytes, want - done);
        std::memcpy(static_cast<BYTE*>(bits) + done,
                    static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta, n);
        done += n;
    }
    return static_cast<LONG>(done);
}

}  // extern "C"
