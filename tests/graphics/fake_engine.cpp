/*
 * Stands in for the display engine's callbacks so that drawing code can run in tests. Drawing
 * entry points mostly just count calls in the shared calls object; the stretch calls also record
 * mode and colour adjustment, and EngEraseSurface really fills 24-bit surfaces. Clip and path
 * objects are cast back to the enclosing fake::Clip and fake::Path, so only objects embedded in
 * those structs may be passed. Bitmaps live in a map keyed by rising handles, and the live surface
 * and clip counters let tests check that everything created was deleted.
 */
#include "fake_engine.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace fake {

// Shared by every fake entry point and read by the tests.
Calls calls;

namespace {

struct Surface {
    SURFOBJ so{};
    std::vector<BYTE> bits;
};

// The map owns each surface and its bits; erasing an entry frees both.
std::map<HSURF, std::unique_ptr<Surface>>& Surfaces() {
    static std::map<HSURF, std::unique_ptr<Surface>> surfaces;
    return surfaces;
}

// Handles rise from 0x1000 and are never reused.
uintptr_t nextHandle = 0x1000;

}  // namespace

// Clears the counters and failure switches only; existing surfaces and the handle counter stay.
void Reset() { calls = Calls{}; }

// Bounds are the union of all rectangles, e.g. {0, 0, 4, 4} and {2, 6, 8, 9} give {0, 0, 8, 9}; an
// empty list gives {0, 0, 0, 0}.
void MakeComplexClip(Clip& clip, std::vector<RECTL> rects) {
    clip.rects = std::move(rects);
    clip.co.iDComplexity = DC_COMPLEX;
    RECTL bounds = clip.rects.empty() ? RECTL{0, 0, 0, 0} : clip.rects[0];
    for (const RECTL& r : clip.rects) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    clip.co.rclBounds = bounds;
}

void MakePath(Path& path, std::vector<POINT> pixels) {
    path.points.clear();
    // Pixel coordinates become 28.4 fixed point, so (3, 5) becomes (48, 80).
    for (const POINT& p : pixels) path.points.push_back(POINTFIX{p.x * 16, p.y * 16});
    path.po.cCurves = ULONG(pixels.size());
}

}  // namespace fake

using fake::calls;

extern "C" {

BOOL WINAPI EngBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                      ROP4) {
    ++calls.bitBlt;
    return TRUE;
}
BOOL WINAPI EngCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    ++calls.copyBits;
    return TRUE;
}
BOOL WINAPI EngStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT* pca, POINTL*, RECTL*,
                          RECTL*, POINTL*, ULONG iMode) {
    ++calls.stretchBlt;
    calls.lastStretchMode = iMode;
    calls.lastAdjustment = pca;
    return TRUE;
}
BOOL WINAPI EngStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT* pca, POINTL*, RECTL*,
                             RECTL*, POINTL*, ULONG iMode, BRUSHOBJ*, DWORD) {
    ++calls.stretchBltRop;
    calls.lastStretchMode = iMode;
    calls.lastAdjustment = pca;
    return TRUE;
}
BOOL WINAPI EngAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
    ++calls.alphaBlend;
    return TRUE;
}
BOOL WINAPI EngTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    ++calls.textOut;
    return TRUE;
}
BOOL WINAPI EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    ++calls.eraseSurface;
    // Other formats or missing arguments are counted and succeed without drawing.
    if (pso == nullptr || prcl == nullptr || pso->iBitmapFormat != BMF_24BPP) return TRUE;
    // The rectangle is clamped to the bitmap on all four sides before writing.
    const LONG right = std::min(prcl->right, pso->sizlBitmap.cx), bottom = std::min(prcl->bottom, pso->sizlBitmap.cy);
    for (LONG y = std::max(prcl->top, LONG{0}); y < bottom; ++y) {
        BYTE* row = static_cast<BYTE*>(pso->pvScan0) + y * pso->lDelta;
        for (LONG x = std::max(prcl->left, LONG{0}); x < right; ++x) {
            // Writes the colour's low byte first in each pixel.
            row[3 * x] = BYTE(iColor), row[3 * x + 1] = BYTE(iColor >> 8), row[3 * x + 2] = BYTE(iColor >> 16);
        }
    }
    return TRUE;
}
BOOL WINAPI EngFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    ++calls.fillPath;
    return TRUE;
}
BOOL WINAPI EngStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
    ++calls.strokePath;
    return TRUE;
}
BOOL WINAPI EngStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*,
                                 MIX, FLONG) {
    ++calls.strokeAndFillPath;
    return TRUE;
}

// Resets the cursor and reports the rectangle count; the other arguments are ignored.
ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG, ULONG, ULONG) {
    auto* clip = reinterpret_cast<fake::Clip*>(pco);
    clip->next = 0;
    return ULONG(clip->rects.size());
}

BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    auto* clip = reinterpret_cast<fake::Clip*>(pco);
    ++clip->enumCalls;
    auto* out = reinterpret_cast<ENUMRECTS*>(pul);
    // The rectangles that fit after the count field: with a 4-byte count and 16-byte RECTL, cj 52
    // holds 3.
    const size_t room = (cj - sizeof(ULONG)) / sizeof(RECTL);
    const size_t n = std::min(room, clip->rects.size() - clip->next);
    for (size_t i = 0; i < n; ++i) out->arcl[i] = clip->rects[clip->next + i];
    out->c = ULONG(n);
    clip->next += n;
    // TRUE means more rectangles remain after this batch.
    return clip->next < clip->rects.size() ? TRUE : FALSE;
}

ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
    // An index past the table's end maps to 0.
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
    // Swaps the low and third bytes: 0x00112233 becomes 0x00332211.
    if (pxlo->flXlate & fake::kSwapRedBlue) return (iColor & 0xFF00FF00u) | ((iColor & 0xFF) << 16) | ((iColor >> 16) & 0xFF);
    // Halves each channel: 0xFF8040 becomes 0x7F4020.
    if (pxlo->flXlate & fake::kDarken) return (iColor >> 1) & 0x7F7F7F;
    return iColor;
}

PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    auto* brush = reinterpret_cast<fake::Brush*>(pbo);
    // A second allocation frees the previous realization; new bytes are zeroed.
    brush->realization.reset(new BYTE[cj]());
    brush->allocated = cj;
    return brush->realization.get();
}

PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) { return pbo ? pbo->pvRbrush : nullptr; }

VOID WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
    auto* path = reinterpret_cast<fake::Path*>(ppo);
    *prectfx = RECTFX{0, 0, 0, 0};
    if (path->points.empty()) return;
    *prectfx = RECTFX{path->points[0].x, path->points[0].y, path->points[0].x, path->points[0].y};
    for (const POINTFIX& p : path->points) {
        prectfx->xLeft = std::min(prectfx->xLeft, p.x);
        prectfx->yTop = std::min(prectfx->yTop, p.y);
        prectfx->xRight = std::max(prectfx->xRight, p.x);
        prectfx->yBottom = std::max(prectfx->yBottom, p.y);
    }
}

VOID WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo) { reinterpret_cast<fake::Path*>(ppo)->enumerated = 0; }

BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    auto* path = reinterpret_cast<fake::Path*>(ppo);
    // The first call returns every point as one subpath; later calls return empty data. Every call
    // returns FALSE, meaning no more data follows.
    if (path->enumerated++ > 0) {
        *ppd = PATHDATA{0, 0, nullptr};
        return FALSE;
    }
    ppd->flags = PD_BEGINSUBPATH | PD_ENDSUBPATH | (path->closed ? PD_CLOSEFIGURE : 0);
    ppd->count = ULONG(path->points.size());
    ppd->pptfx = path->points.data();
    return FALSE;
}

HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID) {
    if (calls.failCreateBitmap) return nullptr;
    auto surface = std::make_unique<fake::Surface>();
    // lWidth is used as the byte stride; the 0xCD fill makes unwritten bytes easy to spot, and
    // pvScan0 is the buffer start whatever the top-down flag says.
    surface->bits.assign(size_t(lWidth) * size_t(sizl.cy), 0xCD);
    SURFOBJ& so = surface->so;
    so.sizlBitmap = sizl;
    so.cjBits = ULONG(surface->bits.size());
    so.pvBits = surface->bits.data();
    so.pvScan0 = surface->bits.data();
    so.lDelta = lWidth;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    // Of the flags only BMF_TOPDOWN is kept.
    so.fjBitmap = USHORT(fl & BMF_TOPDOWN);
    HSURF handle = reinterpret_cast<HSURF>(fake::nextHandle++);
    so.hsurf = handle;
    fake::Surfaces()[handle] = std::move(surface);
    ++calls.liveSurfaces;
    return reinterpret_cast<HBITMAP>(handle);
}

BOOL WINAPI EngAssociateSurface(HSURF, HDEV, FLONG) { return TRUE; }

SURFOBJ* WINAPI EngLockSurface(HSURF hsurf) {
    auto it = fake::Surfaces().find(hsurf);
    return it == fake::Surfaces().end() ? nullptr : &it->second->so;
}

VOID WINAPI EngUnlockSurface(SURFOBJ*) {}

BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
    // An unknown handle returns FALSE and leaves the live count unchanged.
    if (fake::Surfaces().erase(hsurf) == 0) return FALSE;
    --calls.liveSurfaces;
    return TRUE;
}

CLIPOBJ* WINAPI EngCreateClip() {
    if (calls.failCreateClip) return nullptr;
    ++calls.liveClips;
    auto* clip = new fake::Clip;
    return &clip->co;
}

VOID WINAPI EngDeleteClip(CLIPOBJ* pco) {
    // A null clip is ignored without changing the live count.
    if (pco == nullptr) return;
    --calls.liveClips;
    delete reinterpret_cast<fake::Clip*>(pco);
}

}  // extern "C"
