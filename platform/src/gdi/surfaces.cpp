// Engine surfaces: bitmap surfaces and their table, pixel access, run-length decoding, and
// the surface services (create, delete, lock, mark for banding, erase).
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "engine.h"

namespace platform::gdi {

namespace {

// Stamped into each Surface that EngCreateBitmap builds and cleared by DestroySurface, so
// SurfaceFromObj can refuse a SURFOBJ whose Surface was torn down even if the registry test alone
// would match.
constexpr uint32_t kSurfaceMagic = 0x53524647;  // "GFRS"

// Never destroyed: surfaces may outlive static destruction.
std::mutex& g_surfacesMutex = *new std::mutex;
// Holds the address of every live Surface and is guarded by g_surfacesMutex. EngCreateBitmap
// inserts an address only once the Surface is fully built, and DestroySurface erases it before
// freeing. Handle and SURFOBJ lookups therefore succeed only between those two points.
std::unordered_set<const void*>& g_surfaces = *new std::unordered_set<const void*>;

}  // namespace

// ---- Surfaces ------------------------------------------------------------------------------

int BitsPerPixel(ULONG format) {
    // RLE formats report the depth of the pixels they decode to. A result of 0 marks an unknown
    // format, which EngCreateBitmap and EngEraseSurface reject.
    switch (format) {
        case BMF_1BPP: return 1;
        case BMF_4BPP: case BMF_4RLE: return 4;
        case BMF_8BPP: case BMF_8RLE: return 8;
        case BMF_16BPP: return 16;
        case BMF_24BPP: return 24;
        case BMF_32BPP: return 32;
        default: return 0;
    }
}

bool IsRleFormat(ULONG format) { return format == BMF_4RLE || format == BMF_8RLE; }

uint64_t StrideFor(ULONG format, LONG width) {
    // Rows are padded to whole 32-bit words. For example, width 10 at 4 bpp is 40 bits, (40+31)/32
    // = 2 words, so 8 bytes. The width is widened to 64 bits first so the product cannot overflow.
    return ((static_cast<uint64_t>(width) * BitsPerPixel(format) + 31) / 32) * 4;
}

ULONG PixelMask(ULONG format) {
    int bpp = BitsPerPixel(format);
    // A 32-bit 1 shifted by 32 is undefined, so 32 bpp takes the full mask directly. 24 bpp gives
    // 0xFFFFFF, and an unknown format (bpp 0) gives 0.
    return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1);
}

// The handle value is the Surface's own address, because EngCreateBitmap hands out the raw
// pointer. A null, stale or foreign handle is refused by the registry test instead of being cast.
// No magic check is made here.
Surface* SurfaceFromHandle(HSURF handle) {
    std::lock_guard lock(g_surfacesMutex);
    if (!handle || !g_surfaces.count(handle)) return nullptr;
    return reinterpret_cast<Surface*>(handle);
}

Surface* SurfaceFromObj(SURFOBJ* so) {
    if (!so) return nullptr;
    // The lookup matches only when the SURFOBJ lies at the Surface's own address. The magic test
    // then refuses an address that is registered but no longer stamped.
    auto* surface = reinterpret_cast<Surface*>(so);
    std::lock_guard lock(g_surfacesMutex);
    if (!g_surfaces.count(surface) || surface->magic != kSurfaceMagic) return nullptr;
    return surface;
}

namespace {

// The Surface is unregistered under the lock before its magic is cleared and it is freed. This
// keeps any lookup from returning the address during or after deletion.
void DestroySurface(Surface* surface) {
    {
        std::lock_guard lock(g_surfacesMutex);
        g_surfaces.erase(surface);
    }
    surface->magic = 0;
    delete surface;
    CountDown(Counter::Surface);
}

}  // namespace

ULONG ReadPixel(const SURFOBJ* so, LONG x, LONG y) {
    // The row is found through pvScan0 and lDelta, so top-down and bottom-up layouts read alike. x
    // and y are not range-checked, so callers keep them inside sizlBitmap.
    const uint8_t* row = static_cast<const uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    switch (so->iBitmapFormat) {
        // The leftmost pixel sits in the high bit. For example, x = 10 reads byte 1 shifted right
        // by 7 - 2 = 5.
        case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        // At 4 bpp an even x takes the high nibble: x = 5 reads the low nibble of byte 2.
        case BMF_4BPP: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case BMF_8BPP: return row[x];
        // Multi-byte pixels are stored little-endian.
        case BMF_16BPP: return row[2 * x] | (row[2 * x + 1] << 8);
        case BMF_24BPP: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<ULONG>(row[3 * x + 2]) << 16);
        case BMF_32BPP: {
            ULONG v;
            std::memcpy(&v, row + 4 * x, 4);
            return v;
        }
        // RLE formats land here and read as 0; they have no rows and their lDelta is 0.
        default: return 0;
    }
}

// Addressing mirrors ReadPixel, and the value is truncated to the format's depth. Sub-byte formats
// do a read-modify-write so neighbouring pixels in the same byte keep their values.
void WritePixel(SURFOBJ* so, LONG x, LONG y, ULONG value) {
    uint8_t* row = static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    switch (so->iBitmapFormat) {
        case BMF_1BPP: {
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
            break;
        }
        case BMF_4BPP:
            if (x & 1) row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (value & 0x0F));
            else row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
            break;
        case BMF_8BPP: row[x] = static_cast<uint8_t>(value); break;
        case BMF_16BPP:
            row[2 * x] = static_cast<uint8_t>(value);
            row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
            break;
        case BMF_24BPP:
            row[3 * x] = static_cast<uint8_t>(value);
            row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
            break;
        case BMF_32BPP: std::memcpy(row + 4 * x, &value, 4); break;
        default: break;
    }
}

// Expands a 4- or 8-bit RLE surface into a new top-down plain surface of the same size, copying
// the colour space when the SURFOBJ belongs to a registered Surface. Non-RLE input or a failed
// allocation yields an empty pointer. On success the deleter destroys the new surface, so the
// caller owns it.
std::unique_ptr<Surface, void (*)(Surface*)> DecodeRle(SURFOBJ* so) {
    // The deleter is a plain function pointer, so both lambdas must be captureless.
    std::unique_ptr<Surface, void (*)(Surface*)> none(nullptr, [](Surface*) {});
    if (!so || !IsRleFormat(so->iBitmapFormat)) return none;
    ULONG plain = so->iBitmapFormat == BMF_4RLE ? BMF_4BPP : BMF_8BPP;
    HBITMAP bitmap = EngCreateBitmap(so->sizlBitmap, 0, plain, BMF_TOPDOWN, nullptr);
    if (!bitmap) return none;
    Surface* out = SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap));
    if (Surface* in = SurfaceFromObj(so)) out->space = in->space;
    const LONG width = so->sizlBitmap.cx;
    const LONG height = so->sizlBitmap.cy;
    // Lines are counted from the start of the data. For a bottom-up source, the first decoded line
    // lands on the last output row.
    const bool topDown = (so->fjBitmap & BMF_TOPDOWN) != 0;
    const uint8_t* p = static_cast<const uint8_t*>(so->pvBits);
    const uint8_t* end = p ? p + so->cjBits : p;
    const bool four = plain == BMF_4BPP;
    LONG x = 0;
    LONG line = 0;  // lines from the start of the data
    // Pixels past the width or height are dropped but still advance x, so an overlong run or delta
    // writes nothing outside the bitmap.
    auto put = [&](ULONG value) {
        if (x < width && line < height) WritePixel(&out->so, x, topDown ? line : height - 1 - line, value);
        ++x;
    };
    // Decoding stops at the end of the data, after the last line, or on an end-of-bitmap escape.
    while (p && p + 1 < end + 1 && p < end && line < height) {
        if (end - p < 2) break;
        // Each record is two bytes: a nonzero count repeats value, and a zero count turns value
        // into an escape code.
        uint8_t count = p[0];
        uint8_t value = p[1];
        p += 2;
        if (count > 0) {
            // In 4-bit mode value holds two pixels that alternate, high nibble first: count 5 with
            // 0xAB gives A B A B A.
            for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++line;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            // A delta moves right by p[0] pixels and down by p[1] lines. If its two bytes are
            // missing, decoding ends.
            if (end - p < 2) break;
            x += p[0];
            line += p[1];
            p += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            // A 4-bit run of 5 pixels takes 3 bytes, padded to 4; an 8-bit run of 4 takes 4 bytes
            // with no pad.
            size_t bytes = four ? (value + 1) / 2 : value;
            size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
            // A run longer than the remaining data ends decoding. The padding skip is clamped so p
            // never passes end.
            if (static_cast<size_t>(end - p) < bytes) break;
            for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
            p += std::min(padded, static_cast<size_t>(end - p));
        }
    }
    return std::unique_ptr<Surface, void (*)(Surface*)>(out, [](Surface* s) { DestroySurface(s); });
}
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// For plain formats lWidth is the row stride in bytes, and 0 picks the 32-bit-padded stride. For
// RLE formats lWidth is the total data size.
HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    int bpp = BitsPerPixel(iFormat);
    if (bpp == 0 || sizl.cx <= 0 || sizl.cy <= 0 || lWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool rle = IsRleFormat(iFormat);
    // This is the fewest bytes a row can hold: 10 pixels at 4 bpp need (40+7)/8 = 5, so an
    // explicit stride below 5 is refused.
    uint64_t minimum = rle ? 0 : (static_cast<uint64_t>(sizl.cx) * bpp + 7) / 8;
    uint64_t stride = rle ? 0 : (lWidth == 0 ? StrideFor(iFormat, sizl.cx) : static_cast<uint64_t>(lWidth));
    if (!rle && stride < minimum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RLE data has no rows: its size is lWidth bytes and the caller provides it.
    uint64_t size = rle ? static_cast<uint64_t>(lWidth) : stride * static_cast<uint64_t>(sizl.cy);
    // The size cap keeps cjBits and the stride, which is never larger, within LONG range for
    // lDelta. RLE data cannot be produced here, so the caller must pass it.
    if (size > 0x7FFFFFFFull || (rle && !pvBits)) {
        SetLastError(rle ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A hit here is reported as out of memory, the same as a failed allocation.
    if (ShouldFail(FailPoint::CreateBitmap)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto surface = std::make_unique<Surface>();
    surface->magic = kSurfaceMagic;
    uint8_t* bits = static_cast<uint8_t*>(pvBits);
    if (!bits) {
        // nothrow new turns allocation failure into a null check. Because the unique_ptr still
        // owns the Surface, the early return frees it. Caller-supplied bits are used as they are
        // and are not owned.
        surface->owned.reset(new (std::nothrow) uint8_t[size ? size : 1]);
        if (!surface->owned) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Only memory allocated here is cleared, and BMF_NOZEROINIT skips even that.
        if (!(fl & BMF_NOZEROINIT)) std::memset(surface->owned.get(), 0, size);
        bits = surface->owned.get();
    }
    SURFOBJ& so = surface->so;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(size);
    so.pvBits = bits;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    // Only the listed flags are kept; any others in fl are dropped.
    so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM | BMF_KMSECTION |
                                            BMF_NOTSYSMEM | BMF_WINDOW_BLT | BMF_UMPDMEM));
    so.iUniq = NextUniq();
    if (rle) {
        so.pvScan0 = bits;
        so.lDelta = 0;
    } else if (fl & BMF_TOPDOWN) {
        so.pvScan0 = bits;
        so.lDelta = static_cast<LONG>(stride);
    } else {
        // Bottom-up: pvScan0 points at the last row in memory, which is scanline 0, and lDelta is
        // negative. For example, height 4 and stride 8 put row 0 at bits+24 and row 1 at bits+16.
        so.pvScan0 = bits + stride * static_cast<uint64_t>(sizl.cy - 1);
        so.lDelta = -static_cast<LONG>(stride);
    }
    surface->space = DefaultSpaceFor(iFormat);
    // The release happens after every failure path. The raw pointer then becomes both the handle
    // and its own hsurf, and it is registered last so no lookup sees a half-built surface.
    Surface* raw = surface.release();
    raw->so.hsurf = reinterpret_cast<HSURF>(raw);
    {
        std::lock_guard lock(g_surfacesMutex);
        g_surfaces.insert(raw);
    }
    CountUp(Counter::Surface);
    return reinterpret_cast<HBITMAP>(raw);
}

BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
    // Any address outside the registry is refused, so a second delete of the same handle fails
    // with ERROR_INVALID_HANDLE.
    Surface* surface = SurfaceFromHandle(hsurf);
    if (!surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DestroySurface(surface);
    return TRUE;
}

SURFOBJ* WINAPI EngLockSurface(HSURF hsurf) {
    Surface* surface = SurfaceFromHandle(hsurf);
    if (!surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Each lock is meant to pair with EngUnlockSurface, which never takes the count below zero.
    ++surface->locks;
    return &surface->so;
}

VOID WINAPI EngUnlockSurface(SURFOBJ* pso) {
    // An unregistered or unstamped SURFOBJ is ignored silently.
    if (Surface* surface = SurfaceFromObj(pso)) {
        if (surface->locks > 0) --surface->locks;
    }
}

BOOL WINAPI EngMarkBandingSurface(HSURF hsurf) {
    Surface* surface = SurfaceFromHandle(hsurf);
    if (!surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    surface->banding = true;
    return TRUE;
}

BOOL WINAPI EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    // RLE and unknown formats are refused because they have no addressable rows.
    if (!pso || !prcl || !pso->pvScan0 || IsRleFormat(pso->iBitmapFormat) || BitsPerPixel(pso->iBitmapFormat) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL area;
    // The rectangle is clipped to the bitmap; an empty intersection succeeds without touching any
    // pixel.
    if (!Intersect(area, *prcl, RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy})) return TRUE;
    int bpp = BitsPerPixel(pso->iBitmapFormat);
    for (LONG y = area.top; y < area.bottom; ++y) {
        // Whole rows are filled with memset when every byte of a pixel is the same: any 8 bpp
        // colour, or a 24 bpp colour such as 0x7F7F7F. Other colours go pixel by pixel.
        if (bpp == 8 || (bpp == 24 && ((iColor & 0xFF) == ((iColor >> 8) & 0xFF)) &&
                         ((iColor & 0xFF) == ((iColor >> 16) & 0xFF)))) {
            uint8_t* row = static_cast<uint8_t*>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
            // The start byte is left times the bytes per pixel; for example, left 3 at 24 bpp
            // starts at byte 9 of the row.
            std::memset(row + area.left * (bpp / 8), static_cast<int>(iColor & 0xFF),
                        static_cast<size_t>(area.right - area.left) * (bpp / 8));
            continue;
        }
        for (LONG x = area.left; x < area.right; ++x) WritePixel(pso, x, y, iColor);
    }
    return TRUE;
}

}  // extern "C"
