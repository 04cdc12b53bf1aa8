// GetDIBits and SetDIBits: a bitmap's pixels copied out to, and in from, an uncompressed
// 24- or 32-bit device-independent bitmap, through the bitmap's own colours.
#include <algorithm>
#include <cstring>

#include "dc_internal.h"
#include "win/gdi_dib.h"

namespace platform::gdi::api {
namespace {

// The geometry of one request, filled by Prepare and shared by GetDIBits and SetDIBits. Rows are
// DIB rows in the half-open range [first, end). `width` is the smaller of the DIB and bitmap
// widths, so columns past either edge are never read or written.
struct DibRows {
    SURFOBJ* so = nullptr;
    const ColorSpace* space = nullptr;
    LONG width = 0;      // pixels copied per row
    LONG dibHeight = 0;  // rows of the DIB
    bool topDown = false;
    size_t stride = 0;
    int bytesPerPixel = 0;
    UINT first = 0;
    UINT end = 0;  // one past the last DIB row copied
};

// The bitmap and the rows of the request; false (with the last error) when it cannot be met.
bool Prepare(HBITMAP bitmap, UINT start, UINT lines, const BITMAPINFO* info, UINT usage, DibRows& out) {
    auto object = LookupAs<BitmapObj>(bitmap, ObjType::Bitmap);
    SURFOBJ* so = object && object->surface ? object->surface->Obj() : nullptr;
    if (!so) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Only DIB_RGB_COLORS is accepted; there is no palette-index form.
    if (!info || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only uncompressed 24- or 32-bit DIBs are accepted, with a positive width and a nonzero
    // height, each at most kMaxDibSide. A negative height marks a top-down DIB.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB ||
        (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight == 0 ||
        h.biHeight < -kMaxDibSide || h.biHeight > kMaxDibSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out.so = so;
    Surface* surface = SurfaceFromObj(so);
    static const ColorSpace kBgr = ColorSpace::Bgr();
    // Objects that are not engine surfaces are read and written as plain BGR.
    out.space = surface ? &surface->space : &kBgr;
    out.width = std::min<LONG>(h.biWidth, so->sizlBitmap.cx);
    out.topDown = h.biHeight < 0;
    out.dibHeight = out.topDown ? -h.biHeight : h.biHeight;
    out.bytesPerPixel = h.biBitCount / 8;
    // Rows are padded to whole 32-bit words, e.g. width 5 at 24 bits: 120 bits, (120 + 31) / 32 =
    // 4 words, 16 bytes.
    out.stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    out.first = std::min<UINT>(start, static_cast<UINT>(out.dibHeight));
    out.end = static_cast<UINT>(std::min<uint64_t>(uint64_t{out.first} + lines, static_cast<uint64_t>(out.dibHeight)));
    return true;
}

// The bitmap row that DIB row `row` shows, or -1 when the bitmap has no such row.
LONG BitmapRow(const DibRows& d, UINT row) {
    // A bottom-up DIB shows its last bitmap row first: with dibHeight 10, DIB row 0 is bitmap row
    // 9, which gives -1 if the bitmap is only 5 rows tall.
    const LONG y = d.topDown ? static_cast<LONG>(row) : d.dibHeight - 1 - static_cast<LONG>(row);
    return y < d.so->sizlBitmap.cy ? y : -1;
}

}  // namespace
}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

INT WINAPI GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
    // Null bits with a zero bit count is a format query. It reports the bitmap as an uncompressed
    // bottom-up 24-bit DIB of the bitmap's size and returns 1.
    if (!bits && info && info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER) && info->bmiHeader.biBitCount == 0) {
        auto object = LookupAs<BitmapObj>(bitmap, ObjType::Bitmap);
        SURFOBJ* so = object && object->surface ? object->surface->Obj() : nullptr;
        if (!so) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        BITMAPINFOHEADER& h = info->bmiHeader;
        h.biWidth = so->sizlBitmap.cx;
        h.biHeight = so->sizlBitmap.cy;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        // The image size uses the same word-padded stride as Prepare, times the row count.
        h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(h.biWidth) * 24 + 31) / 32) * 4 * h.biHeight);
        return 1;
    }
    DibRows d;
    if (!Prepare(bitmap, start, lines, info, usage, d)) return 0;
    // With a real format but no buffer, the count of rows the request covers is returned and
    // nothing is copied.
    if (!bits) return static_cast<INT>(d.end - d.first);
    INT copied = 0;
    for (UINT row = d.first; row < d.end; ++row) {
        // Buffer row 0 holds DIB row `first`, so the buffer needs only (end - first) rows.
        BYTE* out = static_cast<BYTE*>(bits) + (row - d.first) * d.stride;
        const LONG y = BitmapRow(d, row);
        // DIB rows with no bitmap row are left untouched in the buffer and are not counted.
        if (y < 0) continue;
        for (LONG x = 0; x < d.width; ++x) {
            // Each pixel goes through the bitmap's colour space. Its three low bytes are stored
            // lowest first, and a 32-bit pixel gets a zero fourth byte.
            const ULONG rgb = d.space->ToRgb(ReadPixel(d.so, x, y));
            BYTE* p = out + static_cast<size_t>(x) * d.bytesPerPixel;
            p[0] = static_cast<BYTE>(rgb);
            p[1] = static_cast<BYTE>(rgb >> 8);
            p[2] = static_cast<BYTE>(rgb >> 16);
            if (d.bytesPerPixel == 4) p[3] = 0;
        }
        ++copied;
    }
    return copied;
}

INT WINAPI SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const VOID* bits, const BITMAPINFO* info,
                     UINT usage) {
    DibRows d;
    // Unlike GetDIBits, a null buffer has no query meaning here and is rejected.
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!Prepare(bitmap, start, lines, info, usage, d)) return 0;
    INT written = 0;
    for (UINT row = d.first; row < d.end; ++row) {
        const BYTE* in = static_cast<const BYTE*>(bits) + (row - d.first) * d.stride;
        const LONG y = BitmapRow(d, row);
        if (y < 0) continue;
        for (LONG x = 0; x < d.width; ++x) {
            const BYTE* p = in + static_cast<size_t>(x) * d.bytesPerPixel;
            // The colour is read back in the same byte order GetDIBits writes it; the fourth byte
            // of a 32-bit pixel is ignored.
            const ULONG rgb = (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[1]) << 8) | p[0];
            WritePixel(d.so, x, y, d.space->FromRgb(rgb));
        }
        ++written;
    }
    // Rows that fall below the bitmap are skipped and not counted.
    return written;
}

}  // extern "C"
