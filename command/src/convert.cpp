// Band conversion to grey rows: rotation, mirroring, free-size trimming, negative, and the
// grey weighting, one output row at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cmnd_internal.h"
#include "convert_kernels.h"

namespace cmnd {

namespace {

struct Traversal {
    LONG rows;        // output rows
    LONG pixels;      // pixels per output row
    // Source coordinates of output pixel i of output row r: x = x0 + xi*i + xr*r, y likewise.
    LONG x0, xi, xr, y0, yi, yr;
};

bool MakeTraversal(WORD angle, LONG mirror, LONG W, LONG H, Traversal& t) {
    if (mirror < 0 || mirror > 3) mirror = 0;
    // Coordinates as (constant, coefficient of i, coefficient of r) for x and for y.
    struct Map { LONG x0, xi, xr, y0, yi, yr; };
    const LONG w1 = W - 1, h1 = H - 1;
    Map m{};
    switch (angle) {
    case 0: {
        const Map table[4] = {{0, 1, 0, 0, 0, 1}, {w1, -1, 0, 0, 0, 1}, {0, 1, 0, h1, 0, -1}, {w1, -1, 0, h1, 0, -1}};
        m = table[mirror];
        break;
    }
    case 180: {
        const Map table[4] = {{w1, -1, 0, h1, 0, -1}, {0, 1, 0, h1, 0, -1}, {w1, -1, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}};
        m = table[mirror];
        break;
    }
    case 90: {
        const Map table[4] = {{w1, 0, -1, 0, 1, 0}, {w1, 0, -1, h1, -1, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 1, h1, -1, 0}};
        m = table[mirror];
        break;
    }
    case 270: {
        const Map table[4] = {{0, 0, 1, h1, -1, 0}, {0, 0, 1, 0, 1, 0}, {w1, 0, -1, h1, -1, 0}, {w1, 0, -1, 0, 1, 0}};
        m = table[mirror];
        break;
    }
    default:
        return false;
    }
    bool columns = angle == 90 || angle == 270;
    t.rows = columns ? W : H;
    t.pixels = columns ? H : W;
    t.x0 = m.x0; t.xi = m.xi; t.xr = m.xr;
    t.y0 = m.y0; t.yi = m.yi; t.yr = m.yr;
    return true;
}

bool IsBitmapMode(const ExtPDEV* job) { return job->mode.writeRow == kBitmapMode.writeRow; }

BOOL EmitRow(ExtPDEV* job, BYTE* grey, DWORD pixels, BYTE* expand) {
    BOOL ok;
    if (IsBitmapMode(job)) {
        for (DWORD i = 0; i < pixels; ++i) expand[3 * i] = expand[3 * i + 1] = expand[3 * i + 2] = grey[i];
        ok = job->mode.writeRow(job, expand, pixels);
    } else {
        ok = WriteRowToSpooler(job, grey, pixels);
    }
    if (!ok) job->status |= EXT_OUTPUT_FAILED;
    return ok;
}

constexpr LONG kTileRows = kConvertTileRows;

}  // namespace

DWORD OutputRowPixels(const ExtPDEV* job, const BandDescriptor* band) {
    LONG W = band->bandRect.right - band->bandRect.left;
    LONG H = band->bandRect.bottom - band->bandRect.top;
    LONG pixels = (job->angle == 90 || job->angle == 270) ? H : W;
    return pixels > 0 ? static_cast<DWORD>(pixels) : 0;
}

DWORD PageRowPixels(const ExtPDEV* job) {
    LONG pixels = job->landscape ? job->pageSize[1] : job->pageSize[0];
    return pixels > 0 ? static_cast<DWORD>(pixels) : 0;
}

// A tile of rows, the same again as scratch for the kernels, and one 24-bit row.
uint64_t LineBufferBytes(DWORD rowPixels) { return uint64_t{rowPixels} * (2 * kTileRows + 3); }

BOOL ConvertBand(ExtPDEV* job, BandDescriptor* band) {
    if (!band->bits) return FALSE;
    DWORD P = band->bitsPerPixel == 24 ? 3 : band->bitsPerPixel == 8 ? 1 : 0;
    if (P == 0) return FALSE;
    DevModeView dm = job->View();
    DWORD flags = dm.Flags();
    bool bitmap = IsBitmapMode(job);
    bool bgr = P == 3 && (((band->bandFlags & CMND_BAND_BGR) != 0) != bitmap);
    bool bottomUp = (band->bandFlags & CMND_BAND_BOTTOM_UP) != 0;

    LONG W = band->bandRect.right - band->bandRect.left;
    LONG H = band->bandRect.bottom - band->bandRect.top;
    if (W <= 0 || H <= 0) return TRUE;
    // The band must lie within the pixels the caller describes.
    if (band->stride <= 0 || W > band->width || H > band->height ||
        static_cast<int64_t>(W) * P > band->stride) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Traversal t{};
    if (!MakeTraversal(job->angle, static_cast<SHORT>(dm.U16(priv::adv_mirror)), W, H, t)) return FALSE;
    DWORD rowPixels = static_cast<DWORD>(t.pixels);
    if (!band->lineBuffer || LineBufferBytes(rowPixels) > band->lineBufferSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // The negative is made in the caller's band, as the printer's driver always has.
    BYTE* bits = const_cast<BYTE*>(band->bits);
    const int64_t stride = band->stride;
    const bool negative = (flags & kFlagNegative) != 0;

    // Source address of pixel (x, y); y counts from the band's top row.
    const int64_t rowStep = bottomUp ? -stride : stride;
    BYTE* const row0 = bottomUp ? bits + (H - 1) * stride : bits;
    auto address = [&](LONG x, LONG y) { return row0 + y * rowStep + static_cast<int64_t>(x) * P; };
    const int64_t stepI = t.xi * static_cast<int64_t>(P) + t.yi * rowStep;
    const int64_t stepR = t.xr * static_cast<int64_t>(P) + t.yr * rowStep;
    const size_t rowBytes = static_cast<size_t>(W) * P;

    // Output rows to produce: all, or in free-size mode those whose source row (angles 0,
    // 180) or column (90, 270) lies in the picture, clipped to the band.
    LONG rBegin = 0, rEnd = t.rows;
    if (dm.U16(priv::adv_freesize) == 1 && dm.U16(priv::paper_freesize) == 1) {
        bool columns = t.xr != 0;
        LONG lo = columns ? band->contentRect.left - band->bandRect.left : band->contentRect.top - band->bandRect.top;
        LONG hi = columns ? band->contentRect.right - band->bandRect.left : band->contentRect.bottom - band->bandRect.top;
        LONG limit = columns ? W : H;
        lo = std::max<LONG>(lo, 0);
        hi = std::min<LONG>(hi, limit);
        if (lo >= hi) {
            // No row goes out, yet the caller's band gets its negative all the same.
            if (negative)
                for (LONG y = 0; y < H; ++y) InvertBytes(address(0, y), rowBytes);
            return TRUE;
        }
        // The source coordinate moves by +1 or -1 per output row.
        LONG c0 = columns ? t.x0 : t.y0, cr = columns ? t.xr : t.yr;
        if (cr > 0) {
            rBegin = lo - c0;
            rEnd = hi - c0;
        } else {
            rBegin = c0 - (hi - 1);
            rEnd = c0 - lo + 1;
        }
    }

    BYTE* tile = band->lineBuffer;
    BYTE* scratch = tile + size_t{rowPixels} * kTileRows;
    BYTE* expand = scratch + size_t{rowPixels} * kTileRows;
    GreyKernel kernel = P == 1 ? GreyKernel::Copy : bgr ? GreyKernel::BGR : GreyKernel::RGB;

    if (t.xr == 0) {
        // Rows of the source (angles 0 and 180): each output row reads one source row, which
        // is inverted on the way when the negative is asked for. Rows that do not go out
        // (free size) are inverted all the same.
        if (negative) {
            for (LONG y = 0; y < H; ++y) {
                LONG r = (y - t.y0) * t.yr;  // yr is +-1
                if (r < rBegin || r >= rEnd) InvertBytes(address(0, y), rowBytes);
            }
        }
        for (LONG r = rBegin; r < rEnd; ++r) {
            BYTE* start = address(t.x0, t.y0) + r * stepR;
            const BYTE* next = r + 1 < rEnd ? address(0, t.y0 + t.yr * (r + 1)) : nullptr;
            ConvertRun(kernel, start, stepI, tile, rowPixels, negative, scratch, next);
            if (!EmitRow(job, tile, rowPixels, expand)) {
                // The rest of the band still gets its negative.
                if (negative)
                    for (LONG rest = r + 1; rest < rEnd; ++rest) InvertBytes(address(0, t.y0 + t.yr * rest), rowBytes);
                return FALSE;
            }
        }
        return TRUE;
    }
    if (negative)
        for (LONG y = 0; y < H; ++y) InvertBytes(address(0, y), rowBytes);
    // Columns of the source (angles 90 and 270): a tile of neighbouring columns is read row
    // by row of the source, so each source row is touched once per tile.
    for (LONG r = rBegin; r < rEnd; r += kTileRows) {
        LONG count = std::min<LONG>(kTileRows, rEnd - r);
        const BYTE* start = address(t.x0, t.y0) + r * stepR;
        ConvertTile(kernel, start, stepI, stepR, tile, rowPixels, count, scratch);
        for (LONG k = 0; k < count; ++k)
            if (!EmitRow(job, tile + static_cast<size_t>(k) * rowPixels, rowPixels, expand)) return FALSE;
    }
    return TRUE;
}

}  // namespace cmnd
