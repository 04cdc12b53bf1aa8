// Engine objects: surfaces, palettes, clip regions, colour translations, brushes, paths and
// strings, with their public services, the live-object counters and failure injection.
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

constexpr uint32_t kSurfaceMagic = 0x53524647;  // "GFRS"
constexpr uint32_t kPaletteMagic = 0x4C415047;
constexpr uint32_t kClipMagic = 0x50494C43;
constexpr uint32_t kXlateMagic = 0x54414C58;
constexpr uint32_t kBrushMagic = 0x48535242;
constexpr uint32_t kPathMagic = 0x48544150;
constexpr uint32_t kStrMagic = 0x52545353;

std::array<std::atomic<size_t>, 7> g_counts{};

std::mutex g_failMutex;
struct PendingFailure {
    FailPoint point;
    int skip;
};
std::vector<PendingFailure> g_failures;

// Process-wide registries, never destroyed: objects may outlive static destruction.
std::mutex& g_objectsMutex = *new std::mutex;
std::unordered_set<const void*>& g_surfaces = *new std::unordered_set<const void*>;
std::unordered_set<const void*>& g_palettes = *new std::unordered_set<const void*>;

std::atomic<ULONG> g_uniq{1};

std::shared_mutex& g_trackedMutex = *new std::shared_mutex;
std::unordered_set<const void*>& g_tracked = *new std::unordered_set<const void*>;

}  // namespace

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
    std::shared_lock lock(g_trackedMutex);
    return g_tracked.count(object) != 0;
}

void CountUp(Counter counter) { g_counts[static_cast<size_t>(counter)]++; }
void CountDown(Counter counter) { g_counts[static_cast<size_t>(counter)]--; }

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

void FailAt(FailPoint point, int skip) {
    std::lock_guard lock(g_failMutex);
    g_failures.push_back({point, skip});
}

void ClearFailures() {
    std::lock_guard lock(g_failMutex);
    g_failures.clear();
}

bool ShouldFail(FailPoint point) {
    std::lock_guard lock(g_failMutex);
    for (auto it = g_failures.begin(); it != g_failures.end(); ++it) {
        if (it->point != point) continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        g_failures.erase(it);
        return true;
    }
    return false;
}

// ---- Colour spaces ---------------------------------------------------------------------------

ColorSpace ColorSpace::Indexed(std::vector<ULONG> rgbColors) {
    ColorSpace space;
    space.mode = PAL_INDEXED;
    space.colors = std::move(rgbColors);
    return space;
}

ColorSpace ColorSpace::Bitfields(ULONG red, ULONG green, ULONG blue) {
    ColorSpace space;
    space.mode = PAL_BITFIELDS;
    space.masks[0] = red;
    space.masks[1] = green;
    space.masks[2] = blue;
    return space;
}

namespace {

// Widens the field under `mask` of `value` to 8 bits.
ULONG ExpandField(ULONG value, ULONG mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    ULONG field = (value & mask) >> shift;
    if (bits >= 8) return field >> (bits - 8);
    ULONG out = 0;
    int filled = 0;
    while (filled < 8) {  // repeat the field's bits to fill the byte
        out = (out << bits) | field;
        filled += bits;
    }
    return out >> (filled - 8);
}

ULONG PackField(ULONG byte, ULONG mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    ULONG field = bits >= 8 ? byte << (bits - 8) : byte >> (8 - bits);
    return (field << shift) & mask;
}

}  // namespace

ULONG ColorSpace::ToRgb(ULONG value) const {
    switch (mode) {
        case PAL_INDEXED:
            return value < colors.size() ? colors[value] : 0;
        case PAL_BITFIELDS:
            return (ExpandField(value, masks[0]) << 16) | (ExpandField(value, masks[1]) << 8) |
                   ExpandField(value, masks[2]);
        case PAL_RGB:
            return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
        default:
            return value & 0xFFFFFF;
    }
}

ULONG ColorSpace::FromRgb(ULONG rgb) const {
    switch (mode) {
        case PAL_INDEXED: {
            ULONG best = 0;
            long bestDistance = LONG_MAX;
            for (size_t i = 0; i < colors.size(); ++i) {
                long dr = static_cast<long>((colors[i] >> 16) & 0xFF) - static_cast<long>((rgb >> 16) & 0xFF);
                long dg = static_cast<long>((colors[i] >> 8) & 0xFF) - static_cast<long>((rgb >> 8) & 0xFF);
                long db = static_cast<long>(colors[i] & 0xFF) - static_cast<long>(rgb & 0xFF);
                long distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = static_cast<ULONG>(i);
                }
            }
            return best;
        }
        case PAL_BITFIELDS:
            return PackField((rgb >> 16) & 0xFF, masks[0]) | PackField((rgb >> 8) & 0xFF, masks[1]) |
                   PackField(rgb & 0xFF, masks[2]);
        case PAL_RGB:
            return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        default:
            return rgb & 0xFFFFFF;
    }
}

ColorSpace DefaultSpaceFor(ULONG format) {
    switch (format) {
        case BMF_1BPP:
            return ColorSpace::Indexed({0x000000, 0xFFFFFF});
        case BMF_4BPP:
        case BMF_4RLE:
        case BMF_8BPP:
        case BMF_8RLE: {
            // A grey ramp stands in for a missing colour table.
            int count = (format == BMF_4BPP || format == BMF_4RLE) ? 16 : 256;
            std::vector<ULONG> colors(count);
            for (int i = 0; i < count; ++i) {
                ULONG g = static_cast<ULONG>(i * 255 / (count - 1));
                colors[i] = (g << 16) | (g << 8) | g;
            }
            return ColorSpace::Indexed(std::move(colors));
        }
        case BMF_16BPP:
            return ColorSpace::Bitfields(0x7C00, 0x03E0, 0x001F);
        default:
            return ColorSpace::Bgr();
    }
}

// ---- Surfaces ------------------------------------------------------------------------------

int BitsPerPixel(ULONG format) {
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
    return ((static_cast<uint64_t>(width) * BitsPerPixel(format) + 31) / 32) * 4;
}

ULONG PixelMask(ULONG format) {
    int bpp = BitsPerPixel(format);
    return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1);
}

Surface* SurfaceFromHandle(HSURF handle) {
    std::lock_guard lock(g_objectsMutex);
    if (!handle || !g_surfaces.count(handle)) return nullptr;
    return reinterpret_cast<Surface*>(handle);
}

Surface* SurfaceFromObj(SURFOBJ* so) {
    if (!so) return nullptr;
    auto* surface = reinterpret_cast<Surface*>(so);
    std::lock_guard lock(g_objectsMutex);
    if (!g_surfaces.count(surface) || surface->magic != kSurfaceMagic) return nullptr;
    return surface;
}

namespace {

void DestroySurface(Surface* surface) {
    {
        std::lock_guard lock(g_objectsMutex);
        g_surfaces.erase(surface);
    }
    surface->magic = 0;
    delete surface;
    CountDown(Counter::Surface);
}

}  // namespace

ULONG ReadPixel(const SURFOBJ* so, LONG x, LONG y) {
    const uint8_t* row = static_cast<const uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    switch (so->iBitmapFormat) {
        case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case BMF_4BPP: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case BMF_8BPP: return row[x];
        case BMF_16BPP: return row[2 * x] | (row[2 * x + 1] << 8);
        case BMF_24BPP: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<ULONG>(row[3 * x + 2]) << 16);
        case BMF_32BPP: {
            ULONG v;
            std::memcpy(&v, row + 4 * x, 4);
            return v;
        }
        default: return 0;
    }
}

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

std::unique_ptr<Surface, void (*)(Surface*)> DecodeRle(SURFOBJ* so) {
    std::unique_ptr<Surface, void (*)(Surface*)> none(nullptr, [](Surface*) {});
    if (!so || !IsRleFormat(so->iBitmapFormat)) return none;
    ULONG plain = so->iBitmapFormat == BMF_4RLE ? BMF_4BPP : BMF_8BPP;
    HBITMAP bitmap = EngCreateBitmap(so->sizlBitmap, 0, plain, BMF_TOPDOWN, nullptr);
    if (!bitmap) return none;
    Surface* out = SurfaceFromHandle(reinterpret_cast<HSURF>(bitmap));
    if (Surface* in = SurfaceFromObj(so)) out->space = in->space;
    const LONG width = so->sizlBitmap.cx;
    const LONG height = so->sizlBitmap.cy;
    const bool topDown = (so->fjBitmap & BMF_TOPDOWN) != 0;
    const uint8_t* p = static_cast<const uint8_t*>(so->pvBits);
    const uint8_t* end = p ? p + so->cjBits : p;
    const bool four = plain == BMF_4BPP;
    LONG x = 0;
    LONG line = 0;  // lines from the start of the data
    auto put = [&](ULONG value) {
        if (x < width && line < height) WritePixel(&out->so, x, topDown ? line : height - 1 - line, value);
        ++x;
    };
    while (p && p + 1 < end + 1 && p < end && line < height) {
        if (end - p < 2) break;
        uint8_t count = p[0];
        uint8_t value = p[1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++line;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (end - p < 2) break;
            x += p[0];
            line += p[1];
            p += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            size_t bytes = four ? (value + 1) / 2 : value;
            size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
            if (static_cast<size_t>(end - p) < bytes) break;
            for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
            p += std::min(padded, static_cast<size_t>(end - p));
        }
    }
    return std::unique_ptr<Surface, void (*)(Surface*)>(out, [](Surface* s) { DestroySurface(s); });
}

// ---- Palettes ------------------------------------------------------------------------------

Palette* PaletteFromHandle(HPALETTE handle) {
    std::lock_guard lock(g_objectsMutex);
    if (!handle || !g_palettes.count(handle)) return nullptr;
    auto* palette = reinterpret_cast<Palette*>(handle);
    return palette->magic == kPaletteMagic ? palette : nullptr;
}

// ---- Clips --------------------------------------------------------------------------------

Clip* ClipFromObj(CLIPOBJ* co) {
    if (!IsTracked(co)) return nullptr;
    auto* clip = reinterpret_cast<Clip*>(co);
    return clip->magic == kClipMagic ? clip : nullptr;
}

std::unique_ptr<Clip, void (*)(Clip*)> NewClip() {
    return std::unique_ptr<Clip, void (*)(Clip*)>(reinterpret_cast<Clip*>(EngCreateClip()),
                                                  [](Clip* c) { EngDeleteClip(reinterpret_cast<CLIPOBJ*>(c)); });
}

bool Intersect(RECTL& out, const RECTL& a, const RECTL& b) {
    out.left = std::max(a.left, b.left);
    out.top = std::max(a.top, b.top);
    out.right = std::min(a.right, b.right);
    out.bottom = std::min(a.bottom, b.bottom);
    return out.left < out.right && out.top < out.bottom;
}

std::vector<RECTL> VisibleRects(CLIPOBJ* co, const RECTL& area) {
    std::vector<RECTL> out;
    RECTL piece;
    if (!co || co->iDComplexity == DC_TRIVIAL) {
        if (area.left < area.right && area.top < area.bottom) out.push_back(area);
        return out;
    }
    Clip* clip = ClipFromObj(co);
    if (co->iDComplexity == DC_RECT || !clip || clip->rects.empty()) {
        if (Intersect(piece, area, co->rclBounds)) out.push_back(piece);
        return out;
    }
    for (const RECTL& r : clip->rects)
        if (Intersect(piece, area, r)) out.push_back(piece);
    return out;
}

// ---- Colour translation --------------------------------------------------------------------

std::unique_ptr<Xlate> MakeXlate(const ColorSpace& source, const ColorSpace& target) {
    auto xlate = std::make_unique<Xlate>();
    xlate->source = source;
    xlate->target = target;
    xlate->xo.iUniq = g_uniq++;
    bool sameDirect = source.mode == target.mode && source.mode != PAL_INDEXED &&
                      (source.mode != PAL_BITFIELDS ||
                       std::equal(std::begin(source.masks), std::end(source.masks), std::begin(target.masks)));
    bool sameIndexed = source.mode == PAL_INDEXED && target.mode == PAL_INDEXED && source.colors == target.colors;
    if (sameDirect || sameIndexed) {
        xlate->xo.flXlate = XO_TRIVIAL;
    } else if (source.mode == PAL_INDEXED) {
        xlate->table.resize(source.colors.size());
        for (size_t i = 0; i < source.colors.size(); ++i) xlate->table[i] = target.FromRgb(source.colors[i]);
        xlate->xo.flXlate = XO_TABLE;
        xlate->xo.cEntries = static_cast<ULONG>(xlate->table.size());
        xlate->xo.pulXlate = xlate->table.data();
    }
    if (target.mode == PAL_INDEXED && target.colors.size() == 2) xlate->xo.flXlate |= XO_TO_MONO;
    xlate->xo.iSrcType = static_cast<USHORT>(source.mode);
    xlate->xo.iDstType = static_cast<USHORT>(target.mode);
    return xlate;
}

Xlate::Xlate() {
    magic = kXlateMagic;
    Track(this);
}

Xlate::~Xlate() {
    Untrack(this);
    magic = 0;
}

namespace {

const Xlate* XlateFromObj(XLATEOBJ* xo) {
    if (!IsTracked(xo)) return nullptr;
    auto* xlate = reinterpret_cast<const Xlate*>(xo);
    return xlate->magic == kXlateMagic ? xlate : nullptr;
}

ULONG TranslateWith(XLATEOBJ* xo, const Xlate* own, ULONG value) {
    if (!xo || (xo->flXlate & XO_TRIVIAL)) return value;
    if (xo->flXlate & XO_TABLE) {
        // Values beyond the table have no colour of their own: they show the first entry.
        if (!xo->pulXlate || xo->cEntries == 0) return 0;
        return value < xo->cEntries ? xo->pulXlate[value] : xo->pulXlate[0];
    }
    return own ? own->target.FromRgb(own->source.ToRgb(value)) : value;
}

}  // namespace

Translator::Translator(XLATEOBJ* xo) : xo_(xo), own_(XlateFromObj(xo)) {}

ULONG Translator::operator()(ULONG value) const { return TranslateWith(xo_, own_, value); }

// ---- Brushes -------------------------------------------------------------------------------

Brush::Brush() {
    magic = kBrushMagic;
    bo.iSolidColor = 0;
    Track(this);
}

Brush::~Brush() {
    Untrack(this);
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
    int64_t px = ((static_cast<int64_t>(x) - ox_) % brush_->pw + brush_->pw) % brush_->pw;
    int64_t py = ((static_cast<int64_t>(y) - oy_) % brush_->ph + brush_->ph) % brush_->ph;
    return brush_->pattern[static_cast<size_t>(py) * brush_->pw + static_cast<size_t>(px)];
}

// ---- Raster operations ---------------------------------------------------------------------

ULONG Rop3(ULONG rop3, ULONG p, ULONG s, ULONG d) {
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
        if (!((rop3 >> k) & 1)) continue;
        ULONG term = ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
        out |= term;
    }
    return out;
}

ULONG Rop2(ULONG rop2, ULONG p, ULONG d) {
    ULONG n = (rop2 - 1) & 0x0F;
    ULONG out = 0;
    for (int k = 0; k < 4; ++k) {
        if (!((n >> k) & 1)) continue;
        out |= ((k & 2) ? p : ~p) & ((k & 1) ? d : ~d);
    }
    return out;
}

bool RopUsesSource(ULONG rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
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
        if (sub.points.size() > 1) curves += static_cast<ULONG>(sub.points.size() - 1) + (sub.closed ? 1 : 0);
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

XLATEOBJ* CreateTableXlate(const unsigned int* table, unsigned int count) {
    std::vector<ULONG> colors(table, table + count);
    auto xlate = MakeXlate(ColorSpace::Indexed(colors), ColorSpace::Bgr());
    xlate->table.assign(table, table + count);
    xlate->xo.flXlate = XO_TABLE;
    xlate->xo.cEntries = count;
    xlate->xo.pulXlate = xlate->table.data();
    return &xlate.release()->xo;
}

void DeleteXlate(XLATEOBJ* xo) { delete XlateFromObj(xo); }

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    int bpp = BitsPerPixel(iFormat);
    if (bpp == 0 || sizl.cx <= 0 || sizl.cy <= 0 || lWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool rle = IsRleFormat(iFormat);
    uint64_t minimum = rle ? 0 : (static_cast<uint64_t>(sizl.cx) * bpp + 7) / 8;
    uint64_t stride = rle ? 0 : (lWidth == 0 ? StrideFor(iFormat, sizl.cx) : static_cast<uint64_t>(lWidth));
    if (!rle && stride < minimum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RLE data has no rows: its size is lWidth bytes and the caller provides it.
    uint64_t size = rle ? static_cast<uint64_t>(lWidth) : stride * static_cast<uint64_t>(sizl.cy);
    if (size > 0x7FFFFFFFull || (rle && !pvBits)) {
        SetLastError(rle ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (ShouldFail(FailPoint::CreateBitmap)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto surface = std::make_unique<Surface>();
    surface->magic = kSurfaceMagic;
    uint8_t* bits = static_cast<uint8_t*>(pvBits);
    if (!bits) {
        surface->owned.reset(new (std::nothrow) uint8_t[size ? size : 1]);
        if (!surface->owned) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (!(fl & BMF_NOZEROINIT)) std::memset(surface->owned.get(), 0, size);
        bits = surface->owned.get();
    }
    SURFOBJ& so = surface->so;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(size);
    so.pvBits = bits;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM | BMF_KMSECTION |
                                            BMF_NOTSYSMEM | BMF_WINDOW_BLT | BMF_UMPDMEM));
    so.iUniq = g_uniq++;
    if (rle) {
        so.pvScan0 = bits;
        so.lDelta = 0;
    } else if (fl & BMF_TOPDOWN) {
        so.pvScan0 = bits;
        so.lDelta = static_cast<LONG>(stride);
    } else {
        so.pvScan0 = bits + stride * static_cast<uint64_t>(sizl.cy - 1);
        so.lDelta = -static_cast<LONG>(stride);
    }
    surface->space = DefaultSpaceFor(iFormat);
    Surface* raw = surface.release();
    raw->so.hsurf = reinterpret_cast<HSURF>(raw);
    {
        std::lock_guard lock(g_objectsMutex);
        g_surfaces.insert(raw);
    }
    CountUp(Counter::Surface);
    return reinterpret_cast<HBITMAP>(raw);
}

BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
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
    ++surface->locks;
    return &surface->so;
}

VOID WINAPI EngUnlockSurface(SURFOBJ* pso) {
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
    if (!pso || !prcl || !pso->pvScan0 || IsRleFormat(pso->iBitmapFormat) || BitsPerPixel(pso->iBitmapFormat) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL area;
    if (!Intersect(area, *prcl, RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy})) return TRUE;
    int bpp = BitsPerPixel(pso->iBitmapFormat);
    for (LONG y = area.top; y < area.bottom; ++y) {
        if (bpp == 8 || (bpp == 24 && ((iColor & 0xFF) == ((iColor >> 8) & 0xFF)) &&
                         ((iColor & 0xFF) == ((iColor >> 16) & 0xFF)))) {
            uint8_t* row = static_cast<uint8_t*>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
            std::memset(row + area.left * (bpp / 8), static_cast<int>(iColor & 0xFF),
                        static_cast<size_t>(area.right - area.left) * (bpp / 8));
            continue;
        }
        for (LONG x = area.left; x < area.right; ++x) WritePixel(pso, x, y, iColor);
    }
    return TRUE;
}

HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                 FLONG flBlue) {
    ColorSpace space;
    switch (iMode) {
        case PAL_INDEXED: {
            if (cColors == 0 || cColors > 65536 || !pulColors) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            std::vector<ULONG> colors(cColors);
            // Entries are laid out as PALETTEENTRY: red in the low byte.
            for (ULONG i = 0; i < cColors; ++i) colors[i] = ColorrefToRgb(pulColors[i] & 0xFFFFFF);
            space = ColorSpace::Indexed(std::move(colors));
            break;
        }
        case PAL_BITFIELDS:
            if (!flRed || !flGreen || !flBlue) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            space = ColorSpace::Bitfields(flRed, flGreen, flBlue);
            break;
        case PAL_RGB:
        case PAL_BGR:
            space.mode = iMode;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    if (ShouldFail(FailPoint::CreatePalette)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* palette = new Palette;
    palette->magic = kPaletteMagic;
    palette->space = std::move(space);
    {
        std::lock_guard lock(g_objectsMutex);
        g_palettes.insert(palette);
    }
    CountUp(Counter::Palette);
    return reinterpret_cast<HPALETTE>(palette);
}

BOOL WINAPI EngDeletePalette(HPALETTE hpal) {
    Palette* palette = PaletteFromHandle(hpal);
    if (!palette) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(g_objectsMutex);
        g_palettes.erase(palette);
    }
    palette->magic = 0;
    delete palette;
    CountDown(Counter::Palette);
    return TRUE;
}

CLIPOBJ* WINAPI EngCreateClip() {
    if (ShouldFail(FailPoint::CreateClip)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* clip = new Clip;
    clip->magic = kClipMagic;
    Track(clip);
    clip->co.iUniq = g_uniq++;
    clip->co.iDComplexity = DC_TRIVIAL;
    clip->co.iFComplexity = FC_RECT;
    clip->co.iMode = TC_RECTANGLES;
    CountUp(Counter::Clip);
    return &clip->co;
}

VOID WINAPI EngDeleteClip(CLIPOBJ* pco) {
    Clip* clip = ClipFromObj(pco);
    if (!clip) return;
    Untrack(clip);
    clip->magic = 0;
    delete clip;
    CountDown(Counter::Clip);
}

PVOID WINAPI EngAllocMem(ULONG fl, ULONG cj, ULONG) {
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
    if (pco->iDComplexity == DC_COMPLEX && !clip->rects.empty()) clip->order = clip->rects;
    else if (pco->rclBounds.left < pco->rclBounds.right && pco->rclBounds.top < pco->rclBounds.bottom)
        clip->order.push_back(pco->rclBounds);
    ULONG direction = iDirection == CD_ANY ? CD_RIGHTDOWN : iDirection;
    const bool left = (direction & CD_LEFTWARDS) != 0;
    const bool up = (direction & CD_UPWARDS) != 0;
    std::stable_sort(clip->order.begin(), clip->order.end(), [&](const RECTL& a, const RECTL& b) {
        if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
        return left ? a.left > b.left : a.left < b.left;
    });
    clip->next = 0;
    ULONG count = static_cast<ULONG>(clip->order.size());
    return (cLimit != 0 && count > cLimit) ? DD_ERROR : count;
}

BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    Clip* clip = ClipFromObj(pco);
    auto* out = reinterpret_cast<ENUMRECTS*>(pul);
    if (!clip || !out || cj < sizeof(ULONG)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    size_t remaining = clip->order.size() - std::min(clip->next, clip->order.size());
    size_t count = std::min(room, remaining);
    for (size_t i = 0; i < count; ++i) out->arcl[i] = clip->order[clip->next + i];
    out->c = static_cast<ULONG>(count);
    clip->next += count;
    return clip->next < clip->order.size() ? TRUE : FALSE;
}

ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) { return TranslateWith(pxlo, XlateFromObj(pxlo), iColor); }

ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
    const Xlate* xlate = XlateFromObj(pxlo);
    if (!xlate) return 0;
    const ColorSpace& space = iPal == XO_SRCPALETTE ? xlate->source : xlate->target;
    if (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE) return 0;
    if (space.mode == PAL_INDEXED) {
        if (!pPal) return static_cast<ULONG>(space.colors.size());
        ULONG n = std::min<ULONG>(cPal, static_cast<ULONG>(space.colors.size()));
        for (ULONG i = 0; i < n; ++i) pPal[i] = RgbToColorref(space.colors[i]);
        return n;
    }
    if (space.mode == PAL_BITFIELDS) {
        if (!pPal) return 3;
        ULONG n = std::min<ULONG>(cPal, 3);
        for (ULONG i = 0; i < n; ++i) pPal[i] = space.masks[i];
        return n;
    }
    return 0;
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
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[cj]());
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!brush->rbrush) CountUp(Counter::Rbrush);
    brush->rbrush = std::move(block);
    return brush->rbrush.get();
}

PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    if (!pbo) return nullptr;
    if (pbo->pvRbrush) return pbo->pvRbrush;
    Brush* brush = BrushFromObj(pbo);
    if (!brush || brush->realizeTried || !brush->realize) return nullptr;
    brush->realizeTried = true;  // the driver is asked once per brush
    if (!brush->realize(pbo, brush->target, brush->patternSurface, nullptr, brush->patternXlate, brush->hatch))
        return nullptr;
    if (!pbo->pvRbrush && brush->rbrush) pbo->pvRbrush = brush->rbrush.get();
    return pbo->pvRbrush;
}

ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) { return pbo ? pbo->iSolidColor : 0xFFFFFFFFu; }

VOID WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
    if (!prectfx) return;
    *prectfx = RECTFX{0, 0, 0, 0};
    Path* path = PathFromObj(ppo);
    if (!path) return;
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
    if (path->next >= path->subpaths.size()) {
        *ppd = PATHDATA{0, 0, nullptr};
        return FALSE;
    }
    SubPath& sub = path->subpaths[path->next++];
    ppd->flags = PD_BEGINSUBPATH | PD_ENDSUBPATH | (sub.closed ? PD_CLOSEFIGURE : 0);
    ppd->count = static_cast<ULONG>(sub.points.size());
    ppd->pptfx = sub.points.data();
    return path->next < path->subpaths.size() ? TRUE : FALSE;
}

VOID WINAPI STROBJ_vEnumStart(STROBJ* pstro) {
    if (Str* str = StrFromObj(pstro)) str->enumerated = false;
}

BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
    Str* str = StrFromObj(pstro);
    if (!str || !pc || !ppgpos) return FALSE;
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
