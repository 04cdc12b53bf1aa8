// Engine objects: the live-object counters, failure injection and tracking, clip regions,
// brushes, raster operations, paths and strings, with their public services. Surfaces are in
// surfaces.cpp, colour spaces, palettes and colour translation in colour.cpp.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "engine.h"

namespace platform::gdi {

namespace {

constexpr uint32_t kClipMagic = 0x50494C43;
constexpr uint32_t kBrushMagic = 0x48535242;
constexpr uint32_t kPathMagic = 0x48544150;
constexpr uint32_t kStrMagic = 0x52545353;

// One live count per Counter value, indexed by its position in the enum; the seven entries match
// its seven members.
std::array<std::atomic<size_t>, 7> g_counts{};

// Starts at 1, so the first iUniq handed out is 1.
std::atomic<ULONG> g_uniq{1};

std::mutex g_failMutex;
struct PendingFailure {
    FailPoint point;
    int skip;
};
// Pending failures in the order they were armed; ShouldFail consumes them.
std::vector<PendingFailure> g_failures;

// Process-wide registries, never destroyed: objects may outlive static destruction.
std::shared_mutex& g_trackedMutex = *new std::shared_mutex;
// Addresses of live engine objects; a pointer is read as an engine object only after it is found
// here.
std::unordered_set<const void*>& g_tracked = *new std::unordered_set<const void*>;

}  // namespace

// Post-increment: each call gets a distinct value until the counter wraps.
ULONG NextUniq() { return g_uniq++; }

void Track(const void* object) {
    std::unique_lock lock(g_trackedMutex);
    g_tracked.insert(object);
}

void Untrack(const void* object) {
    std::unique_lock lock(g_trackedMutex);
    g_tracked.erase(object);
}

bool IsTracked(const void* object) {
    if (!object) return false;
    // Checks take a shared lock so they don't block one another; Track and Untrack take it
    // exclusively.
    std::shared_lock lock(g_trackedMutex);
    return g_tracked.count(object) != 0;
}

void CountUp(Counter counter) { g_counts[static_cast<size_t>(counter)]++; }
void CountDown(Counter counter) { g_counts[static_cast<size_t>(counter)]--; }

// Each counter is loaded on its own, so the snapshot is not atomic across counters.
LiveObjects CountLiveObjects() {
    LiveObjects live;
    live.surfaces = g_counts[static_cast<size_t>(Counter::Surface)];
    live.palettes = g_counts[static_cast<size_t>(Counter::Palette)];
    live.clips = g_counts[static_cast<size_t>(Counter::Clip)];
    live.rbrushes = g_counts[static_cast<size_t>(Counter::Rbrush)];
    live.dcs = g_counts[static_cast<size_t>(Counter::Dc)];
    live.objects = g_counts[static_cast<size_t>(Counter::Object)];
    live.drivers = g_counts[static_cast<size_t>(Counter::Driver)];
    return live;
}

// Example: FailAt(p, 2) lets the next two ShouldFail(p) calls pass and makes the third fail.
void FailAt(FailPoint point, int skip) {
    std::lock_guard lock(g_failMutex);
    g_failures.push_back({point, skip});
}

void ClearFailures() {
    std::lock_guard lock(g_failMutex);
    g_failures.clear();
}

// Only the earliest pending entry for the point is consulted; while it is still skipping, later
// entries for the same point are not reached.
bool ShouldFail(FailPoint point) {
    std::lock_guard lock(g_failMutex);
    for (auto it = g_failures.begin(); it != g_failures.end(); ++it) {
        if (it->point != point) continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        // Returning right after the erase keeps the invalidated iterator from being used.
        g_failures.erase(it);
        return true;
    }
    return false;
}

// ---- Clips --------------------------------------------------------------------------------

Clip* ClipFromObj(CLIPOBJ* co) {
    // Tracking is checked before the magic is read, so memory that never was an engine clip is not
    // read as one.
    if (!IsTracked(co)) return nullptr;
    auto* clip = reinterpret_cast<Clip*>(co);
    return clip->magic == kClipMagic ? clip : nullptr;
}

// The deleter goes through EngDeleteClip so tracking, magic and the live count are undone as for
// any other clip.
std::unique_ptr<Clip, void (*)(Clip*)> NewClip() {
    return std::unique_ptr<Clip, void (*)(Clip*)>(reinterpret_cast<Clip*>(EngCreateClip()),
                                                  [](Clip* c) { EngDeleteClip(reinterpret_cast<CLIPOBJ*>(c)); });
}

bool Intersect(RECTL& out, const RECTL& a, const RECTL& b) {
    out.left = std::max(a.left, b.left);
    out.top = std::max(a.top, b.top);
    out.right = std::min(a.right, b.right);
    out.bottom = std::min(a.bottom, b.bottom);
    // Touching or inverted rectangles give false; out still holds the clamped edges.
    return out.left < out.right && out.top < out.bottom;
}

std::vector<RECTL> VisibleRects(CLIPOBJ* co, const RECTL& area) {
    std::vector<RECTL> out;
    RECTL piece;
    // No clip or a trivial one keeps the whole area, dropping it only when it is empty.
    if (!co || co->iDComplexity == DC_TRIVIAL) {
        if (area.left < area.right && area.top < area.bottom) out.push_back(area);
        return out;
    }
    Clip* clip = ClipFromObj(co);
    // A rectangular clip, a CLIPOBJ that is not an engine clip, or a complex clip without
    // rectangles falls back to the bounds rectangle.
    if (co->iDComplexity == DC_RECT || !clip || clip->rects.empty()) {
        if (Intersect(piece, area, co->rclBounds)) out.push_back(piece);
        return out;
    }
    // Each region rectangle is intersected on its own; the pieces are not merged.
    for (const RECTL& r : clip->rects)
        if (Intersect(piece, area, r)) out.push_back(piece);
    return out;
}

// ---- Brushes -------------------------------------------------------------------------------

Brush::Brush() {
    magic = kBrushMagic;
    bo.iSolidColor = 0;
    // Tracking starts in the constructor so BrushFromObj recognises the brush as soon as it
    // exists.
    Track(this);
}

Brush::~Brush() {
    Untrack(this);
    // Balances the single CountUp made when the brush first received a realization block.
    if (rbrush) CountDown(Counter::Rbrush);
    magic = 0;
}

Brush* BrushFromObj(BRUSHOBJ* bo) {
    if (!IsTracked(bo)) return nullptr;
    auto* brush = reinterpret_cast<Brush*>(bo);
    return brush->magic == kBrushMagic ? brush : nullptr;
}

BrushSampler::BrushSampler(BRUSHOBJ* bo, const POINTL* origin) {
    if (!bo) return;
    solid_ = bo->iSolidColor;
    const Brush* brush = BrushFromObj(bo);
    // The pattern is used only when both sizes are positive and it holds at least pw × ph entries;
    // otherwise At returns iSolidColor.
    if (brush && !brush->pattern.empty() && brush->pw > 0 && brush->ph > 0 &&
        brush->pattern.size() >= static_cast<size_t>(brush->pw) * brush->ph)
        brush_ = brush;
    if (origin) {
        ox_ = origin->x;
        oy_ = origin->y;
    }
}

ULONG BrushSampler::At(LONG x, LONG y) const {
    if (!brush_) return solid_;
    // The double modulo wraps negative offsets into the tile: x = -1, origin 0, pw = 8 gives (-1 %
    // 8 + 8) % 8 = 7.
    int64_t px = ((static_cast<int64_t>(x) - ox_) % brush_->pw + brush_->pw) % brush_->pw;
    int64_t py = ((static_cast<int64_t>(y) - oy_) % brush_->ph + brush_->ph) % brush_->ph;
    return brush_->pattern[static_cast<size_t>(py) * brush_->pw + static_cast<size_t>(px)];
}

// ---- Raster operations ---------------------------------------------------------------------

ULONG Rop3(ULONG rop3, ULONG p, ULONG s, ULONG d) {
    // Common codes are answered directly; the rest build the result as a sum of minterms.
    switch (rop3 & 0xFF) {
        case 0x00: return 0;
        case 0xFF: return 0xFFFFFFFFu;
        case 0xCC: return s;
        case 0xF0: return p;
        case 0xAA: return d;
        case 0x33: return ~s;
        case 0x0F: return ~p;
        case 0x55: return ~d;
        default: break;
    }
    ULONG out = 0;
    for (int k = 0; k < 8; ++k) {
        // Bit k of the code selects the minterm where pattern is bit 2 of k, source bit 1 and
        // destination bit 0; 0x88 sets bits 3 and 7, so (~p & s & d) | (p & s & d) = s & d.
        if (!((rop3 >> k) & 1)) continue;
        ULONG term = ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
        out |= term;
    }
    return out;
}

ULONG Rop2(ULONG rop2, ULONG p, ULONG d) {
    // R2 codes start at 1; subtracting one gives the four-bit truth table over pattern (bit 1) and
    // destination (bit 0). R2_COPYPEN, 13, gives 12, bits 2 and 3: (p & ~d) | (p & d) = p.
    ULONG n = (rop2 - 1) & 0x0F;
    ULONG out = 0;
    for (int k = 0; k < 4; ++k) {
        if (!((n >> k) & 1)) continue;
        out |= ((k & 2) ? p : ~p) & ((k & 1) ? d : ~d);
    }
    return out;
}

// Compares each truth-table bit with source clear against the bit with source set; any difference
// means the source matters. 0xCC gives 0x33 (uses source), 0xF0 gives 0.
bool RopUsesSource(ULONG rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
// The same test on the pattern bit: 0xF0 gives 0x0F, 0xCC gives 0.
bool RopUsesPattern(ULONG rop3) { return (((rop3 >> 4) ^ rop3) & 0x0F) != 0; }

// ---- Paths ---------------------------------------------------------------------------------

Path::Path() {
    magic = kPathMagic;
    Track(this);
}

Path::~Path() {
    Untrack(this);
    magic = 0;
}

Path* PathFromObj(PATHOBJ* po) {
    if (!IsTracked(po)) return nullptr;
    auto* path = reinterpret_cast<Path*>(po);
    return path->magic == kPathMagic ? path : nullptr;
}

void FinishPath(Path& path) {
    ULONG curves = 0;
    bool integers = true;
    for (const SubPath& sub : path.subpaths) {
        // A subpath of n points has n - 1 segments plus one when closed: a closed triangle counts
        // 3, a lone point none.
        if (sub.points.size() > 1) curves += static_cast<ULONG>(sub.points.size() - 1) + (sub.closed ? 1 : 0);
        // POINTFIX keeps 4 fraction bits, so a point lies on whole pixels only when both low
        // nibbles are zero.
        for (const POINTFIX& pt : sub.points) integers = integers && (pt.x & 15) == 0 && (pt.y & 15) == 0;
    }
    path.po.cCurves = curves;
    path.po.fl = integers ? PO_ALL_INTEGERS : 0;
}

// ---- Strings -------------------------------------------------------------------------------

Str::Str() {
    magic = kStrMagic;
    Track(this);
}

Str::~Str() {
    Untrack(this);
    magic = 0;
}

Str* StrFromObj(STROBJ* so) {
    if (!IsTracked(so)) return nullptr;
    auto* str = reinterpret_cast<Str*>(so);
    return str->magic == kStrMagic ? str : nullptr;
}

BRUSHOBJ* CreateBrushObject(unsigned int solidColor, RealizeBrushFn realize, SURFOBJ* target, SURFOBJ* pattern,
                            XLATEOBJ* translation, unsigned int hatch) {
    // The brush is heap-allocated and handed out by its embedded BRUSHOBJ; DeleteBrushObject frees
    // it only while it is tracked.
    auto* brush = new Brush;
    brush->bo.iSolidColor = solidColor;
    brush->realize = realize;
    brush->target = target;
    brush->patternSurface = pattern;
    brush->patternXlate = translation;
    brush->hatch = hatch;
    return &brush->bo;
}

void DeleteBrushObject(BRUSHOBJ* bo) { delete BrushFromObj(bo); }

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

CLIPOBJ* WINAPI EngCreateClip() {
    if (ShouldFail(FailPoint::CreateClip)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Magic and tracking are set before the clip is handed out, so ClipFromObj accepts it at once.
    auto* clip = new Clip;
    clip->magic = kClipMagic;
    Track(clip);
    clip->co.iUniq = NextUniq();
    // A new clip starts trivial, which VisibleRects treats as no clipping.
    clip->co.iDComplexity = DC_TRIVIAL;
    clip->co.iFComplexity = FC_RECT;
    clip->co.iMode = TC_RECTANGLES;
    CountUp(Counter::Clip);
    return &clip->co;
}

VOID WINAPI EngDeleteClip(CLIPOBJ* pco) {
    Clip* clip = ClipFromObj(pco);
    if (!clip) return;
    // Untracking first makes ClipFromObj refuse any leftover pointer to this clip from here on.
    Untrack(clip);
    clip->magic = 0;
    delete clip;
    CountDown(Counter::Clip);
}

PVOID WINAPI EngAllocMem(ULONG fl, ULONG cj, ULONG) {
    // A zero-byte request still allocates one byte so that a non-null pointer can come back.
    void* p = std::malloc(cj ? cj : 1);
    if (p && (fl & FL_ZERO_MEMORY)) std::memset(p, 0, cj);
    return p;
}

VOID WINAPI EngFreeMem(PVOID pv) { std::free(pv); }

ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
    Clip* clip = ClipFromObj(pco);
    if (!clip || iType != CT_RECTANGLES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return DD_ERROR;
    }
    (void)bAll;  // the region is kept as rectangles already
    clip->order.clear();
    // A complex clip with rectangles enumerates them; any other clip yields its bounds, or nothing
    // when the bounds are empty.
    if (pco->iDComplexity == DC_COMPLEX && !clip->rects.empty()) clip->order = clip->rects;
    else if (pco->rclBounds.left < pco->rclBounds.right && pco->rclBounds.top < pco->rclBounds.bottom)
        clip->order.push_back(pco->rclBounds);
    // CD_ANY is served top-to-bottom, left-to-right; the sort orders by top edge, then left edge,
    // each reversed by the upward or leftward flag.
    ULONG direction = iDirection == CD_ANY ? CD_RIGHTDOWN : iDirection;
    const bool left = (direction & CD_LEFTWARDS) != 0;
    const bool up = (direction & CD_UPWARDS) != 0;
    std::stable_sort(clip->order.begin(), clip->order.end(), [&](const RECTL& a, const RECTL& b) {
        if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
        return left ? a.left > b.left : a.left < b.left;
    });
    clip->next = 0;
    ULONG count = static_cast<ULONG>(clip->order.size());
    // Exceeding a non-zero cLimit returns DD_ERROR, yet the order is already built and
    // CLIPOBJ_bEnum can still walk it.
    return (cLimit != 0 && count > cLimit) ? DD_ERROR : count;
}

BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    Clip* clip = ClipFromObj(pco);
    auto* out = reinterpret_cast<ENUMRECTS*>(pul);
    if (!clip || !out || cj < sizeof(ULONG)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A buffer with room for two RECTLs after the count takes at most two per call; the caller
    // repeats while TRUE comes back, meaning rectangles remain after this batch.
    size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    size_t remaining = clip->order.size() - std::min(clip->next, clip->order.size());
    size_t count = std::min(room, remaining);
    for (size_t i = 0; i < count; ++i) out->arcl[i] = clip->order[clip->next + i];
    out->c = static_cast<ULONG>(count);
    clip->next += count;
    return clip->next < clip->order.size() ? TRUE : FALSE;
}

PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    Brush* brush = BrushFromObj(pbo);
    if (!brush || cj == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (ShouldFail(FailPoint::AllocRbrush)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The block is zero-filled, and a failed allocation gives null instead of throwing.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[cj]());
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The live count rises only for a brush's first block; a later allocation replaces and frees
    // the old block without counting again.
    if (!brush->rbrush) CountUp(Counter::Rbrush);
    brush->rbrush = std::move(block);
    return brush->rbrush.get();
}

PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    if (!pbo) return nullptr;
    // A realization already on the BRUSHOBJ is returned without asking the driver.
    if (pbo->pvRbrush) return pbo->pvRbrush;
    Brush* brush = BrushFromObj(pbo);
    if (!brush || brush->realizeTried || !brush->realize) return nullptr;
    brush->realizeTried = true;  // the driver is asked once per brush
    if (!brush->realize(pbo, brush->target, brush->patternSurface, nullptr, brush->patternXlate, brush->hatch))
        return nullptr;
    // If the driver succeeded without setting pvRbrush itself, the block it got from
    // BRUSHOBJ_pvAllocRbrush becomes the realization; a failed realization leaves every later call
    // returning null.
    if (!pbo->pvRbrush && brush->rbrush) pbo->pvRbrush = brush->rbrush.get();
    return pbo->pvRbrush;
}

// A null brush reports all bits set.
ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) { return pbo ? pbo->iSolidColor : 0xFFFFFFFFu; }

VOID WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
    if (!prectfx) return;
    *prectfx = RECTFX{0, 0, 0, 0};
    Path* path = PathFromObj(ppo);
    if (!path) return;
    // The first point seeds the box so the bounds are not stretched toward the origin; a path with
    // no points reports all zeros.
    bool first = true;
    for (const SubPath& sub : path->subpaths) {
        for (const POINTFIX& pt : sub.points) {
            if (first) {
                *prectfx = RECTFX{pt.x, pt.y, pt.x, pt.y};
                first = false;
                continue;
            }
            prectfx->xLeft = std::min(prectfx->xLeft, pt.x);
            prectfx->yTop = std::min(prectfx->yTop, pt.y);
            prectfx->xRight = std::max(prectfx->xRight, pt.x);
            prectfx->yBottom = std::max(prectfx->yBottom, pt.y);
        }
    }
}

VOID WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    if (Path* path = PathFromObj(ppo)) path->next = 0;
}

BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    Path* path = PathFromObj(ppo);
    if (!path || !ppd) return FALSE;
    // Past the last subpath the caller gets an empty PATHDATA and FALSE.
    if (path->next >= path->subpaths.size()) {
        *ppd = PATHDATA{0, 0, nullptr};
        return FALSE;
    }
    SubPath& sub = path->subpaths[path->next++];
    // Each call hands out one whole subpath, so both the begin and end flags are set.
    ppd->flags = PD_BEGINSUBPATH | PD_ENDSUBPATH | (sub.closed ? PD_CLOSEFIGURE : 0);
    ppd->count = static_cast<ULONG>(sub.points.size());
    // pptfx points into the path's own vector and stays valid only while that subpath is
    // unchanged.
    ppd->pptfx = sub.points.data();
    // FALSE comes with the last subpath's data, so callers use the data before testing the result.
    return path->next < path->subpaths.size() ? TRUE : FALSE;
}

VOID WINAPI STROBJ_vEnumStart(STROBJ* pstro) {
    if (Str* str = StrFromObj(pstro)) str->enumerated = false;
}

BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
    Str* str = StrFromObj(pstro);
    if (!str || !pc || !ppgpos) return FALSE;
    // After the single batch, further calls report no glyphs until STROBJ_vEnumStart clears the
    // flag.
    if (str->enumerated) {
        *pc = 0;
        *ppgpos = nullptr;
        return FALSE;
    }
    str->enumerated = true;
    *pc = static_cast<ULONG>(str->positions.size());
    *ppgpos = str->positions.data();
    return FALSE;  // every glyph comes in the one batch
}

}  // extern "C"
