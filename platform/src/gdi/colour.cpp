// Colour: colour spaces (indexed, bit fields, B,G,R), engine palettes, and colour translation
// objects with their public services.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "engine.h"

namespace platform::gdi {

namespace {

// These values are compared before a handle or XLATEOBJ is treated as this module's object.
constexpr uint32_t kPaletteMagic = 0x4C415047;
constexpr uint32_t kXlateMagic = 0x54414C58;

// Never destroyed: palettes may outlive static destruction.
std::mutex& g_palettesMutex = *new std::mutex;
// The addresses of live palettes. A handle is looked up here before it is dereferenced.
std::unordered_set<const void*>& g_palettes = *new std::unordered_set<const void*>;

}  // namespace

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
    // Example: mask 0x7C00 is 5 bits. A field of 31 repeats to 1023 over 10 bits, and shifting
    // right by 2 gives 255. A field of 16 gives 528 >> 2 = 132.
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    ULONG field = (value & mask) >> shift;
    // A field of 8 bits or more keeps only its top 8 bits.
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
    // Only the top bits of the byte are kept. For example, 255 packed into mask 0x03E0 becomes 31
    // and then 0x3E0.
    ULONG field = bits >= 8 ? byte << (bits - 8) : byte >> (8 - bits);
    return (field << shift) & mask;
}

}  // namespace

ULONG ColorSpace::ToRgb(ULONG value) const {
    switch (mode) {
        case PAL_INDEXED:
            // An index past the table's end reads as black.
            return value < colors.size() ? colors[value] : 0;
        case PAL_BITFIELDS:
            return (ExpandField(value, masks[0]) << 16) | (ExpandField(value, masks[1]) << 8) |
                   ExpandField(value, masks[2]);
        case PAL_RGB:
            // PAL_RGB swaps the low and high bytes of the 0xRRGGBB form, both here and in FromRgb.
            return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
        default:
            return value & 0xFFFFFF;
    }
}

ULONG ColorSpace::FromRgb(ULONG rgb) const {
    switch (mode) {
        case PAL_INDEXED: {
            // The nearest entry is chosen by squared RGB distance, and ties go to the lowest
            // index. An empty table gives 0.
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
                // With 16 entries, i * 255 / 15 gives the greys 0, 17, 34 and so on up to 255.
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

// ---- Palettes ------------------------------------------------------------------------------

Palette* PaletteFromHandle(HPALETTE handle) {
    std::lock_guard lock(g_palettesMutex);
    // The registry is checked before the magic is read, so a handle that was never registered is
    // not dereferenced.
    if (!handle || !g_palettes.count(handle)) return nullptr;
    auto* palette = reinterpret_cast<Palette*>(handle);
    return palette->magic == kPaletteMagic ? palette : nullptr;
}

// ---- Colour translation --------------------------------------------------------------------

std::unique_ptr<Xlate> MakeXlate(const ColorSpace& source, const ColorSpace& target) {
    auto xlate = std::make_unique<Xlate>();
    xlate->source = source;
    xlate->target = target;
    xlate->xo.iUniq = NextUniq();
    // Direct spaces are trivially the same only when their modes match and, for bitfields, all
    // three masks match. PAL_RGB and PAL_BGR are not the same.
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
    // The to-mono flag is added on top of any other flag whenever the target has exactly two
    // entries.
    if (target.mode == PAL_INDEXED && target.colors.size() == 2) xlate->xo.flXlate |= XO_TO_MONO;
    xlate->xo.iSrcType = static_cast<USHORT>(source.mode);
    xlate->xo.iDstType = static_cast<USHORT>(target.mode);
    return xlate;
}

Xlate::Xlate() {
    magic = kXlateMagic;
    // Tracking the address lets XlateFromObj accept an XLATEOBJ pointer. Its cast relies on xo
    // sharing the Xlate's own address.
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
    // A null or trivial translation returns the value unchanged.
    if (!xo || (xo->flXlate & XO_TRIVIAL)) return value;
    if (xo->flXlate & XO_TABLE) {
        // Values beyond the table have no colour of their own: they show the first entry.
        if (!xo->pulXlate || xo->cEntries == 0) return 0;
        return value < xo->cEntries ? xo->pulXlate[value] : xo->pulXlate[0];
    }
    // A translation with neither flag converts through RGB using its own spaces. An XLATEOBJ not
    // made here passes values through unchanged.
    return own ? own->target.FromRgb(own->source.ToRgb(value)) : value;
}

}  // namespace

// The owning Xlate is looked up once, when the Translator is built, not on each call.
Translator::Translator(XLATEOBJ* xo) : xo_(xo), own_(XlateFromObj(xo)) {}

ULONG Translator::operator()(ULONG value) const { return TranslateWith(xo_, own_, value); }

XLATEOBJ* CreateTableXlate(const unsigned int* table, unsigned int count) {
    std::vector<ULONG> colors(table, table + count);
    auto xlate = MakeXlate(ColorSpace::Indexed(colors), ColorSpace::Bgr());
    // The table keeps the caller's raw values as given. A count of 0 leaves it empty, so
    // TranslateWith then returns 0.
    xlate->table.assign(table, table + count);
    xlate->xo.flXlate = XO_TABLE;
    xlate->xo.cEntries = count;
    xlate->xo.pulXlate = xlate->table.data();
    // Ownership passes to the caller, who frees it with DeleteXlate.
    return &xlate.release()->xo;
}

// A pointer that is not tracked resolves to null, and deleting null does nothing.
void DeleteXlate(XLATEOBJ* xo) { delete XlateFromObj(xo); }

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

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
            // RGB and BGR spaces need only their mode.
            space.mode = iMode;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    // The injected failure point is checked before anything is allocated, so a failure leaks
    // nothing.
    if (ShouldFail(FailPoint::CreatePalette)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* palette = new Palette;
    palette->magic = kPaletteMagic;
    palette->space = std::move(space);
    {
        std::lock_guard lock(g_palettesMutex);
        // The palette is registered before its handle is returned, so PaletteFromHandle accepts it
        // from then on.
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
        std::lock_guard lock(g_palettesMutex);
        g_palettes.erase(palette);
    }
    // The magic is cleared before the memory is freed.
    palette->magic = 0;
    delete palette;
    CountDown(Counter::Palette);
    return TRUE;
}

ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) { return TranslateWith(pxlo, XlateFromObj(pxlo), iColor); }

ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
    const Xlate* xlate = XlateFromObj(pxlo);
    if (!xlate) return 0;
    const ColorSpace& space = iPal == XO_SRCPALETTE ? xlate->source : xlate->target;
    // Any palette selector other than source or destination returns 0.
    if (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE) return 0;
    if (space.mode == PAL_INDEXED) {
        // A null buffer asks for the count: the table's size for indexed spaces, 3 for bitfields.
        if (!pPal) return static_cast<ULONG>(space.colors.size());
        ULONG n = std::min<ULONG>(cPal, static_cast<ULONG>(space.colors.size()));
        // Indexed entries are returned in COLORREF form.
        for (ULONG i = 0; i < n; ++i) pPal[i] = RgbToColorref(space.colors[i]);
        return n;
    }
    if (space.mode == PAL_BITFIELDS) {
        if (!pPal) return 3;
        ULONG n = std::min<ULONG>(cPal, 3);
        for (ULONG i = 0; i < n; ++i) pPal[i] = space.masks[i];
        return n;
    }
    // RGB and BGR spaces have no palette to return, so they report 0.
    return 0;
}

}  // extern "C"
