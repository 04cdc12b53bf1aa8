// The raster-operation routines, generated per code so that each one folds to its own
// bitwise expression and runs eight bytes at a time.
#include "graphics/raster_ops.h"

#include <cstdint>
#include <cstring>

namespace graphics {
namespace {

// Sum of the minterms the code selects; with C known at compile time the unused ones vanish.
template <unsigned C, class T>
inline T Combine(T p, T s, T d) {
    // Bit i of C selects the minterm whose p, s, d bits form i = 4p + 2s + d. For example, 0xCC
    // sets bits 2, 3, 6 and 7, which reduces to s; 0xF0 gives p and 0xAA gives d.
    T r = 0;
    if constexpr ((C & 0x01) != 0) r |= static_cast<T>(~p & ~s & ~d);
    if constexpr ((C & 0x02) != 0) r |= static_cast<T>(~p & ~s & d);
    if constexpr ((C & 0x04) != 0) r |= static_cast<T>(~p & s & ~d);
    if constexpr ((C & 0x08) != 0) r |= static_cast<T>(~p & s & d);
    if constexpr ((C & 0x10) != 0) r |= static_cast<T>(p & ~s & ~d);
    if constexpr ((C & 0x20) != 0) r |= static_cast<T>(p & ~s & d);
    if constexpr ((C & 0x40) != 0) r |= static_cast<T>(p & s & ~d);
    if constexpr ((C & 0x80) != 0) r |= static_cast<T>(p & s & d);
    return r;
}

// memcpy lets eight bytes load from any alignment.
inline uint64_t Load64(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store64(BYTE* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// A pattern of length 1, 2, 4 or 8 repeated over eight bytes.
inline uint64_t RepeatPattern(const BYTE* pattern, size_t length) {
    BYTE bytes[8];
    // j & (length - 1) repeats only for lengths that are powers of two; for example, length 2 "ab"
    // gives "abababab".
    for (size_t j = 0; j < 8; ++j) bytes[j] = pattern[j & (length - 1)];
    return Load64(bytes);
}

template <unsigned C>
void Rop3Impl(BYTE* d, size_t capacity, const BYTE* s, const BYTE* p, size_t plen, size_t n) {
    constexpr bool usesS = RopUsesSource(C);
    constexpr bool usesP = RopUsesPattern(C);
    constexpr bool usesD = RopUsesDestination(C);
    if (n == 0) return;
    if constexpr (C == 0xCC) {
        // memmove allows the source and destination to overlap.
        std::memmove(d, s, n < capacity ? n : capacity);
        return;
    } else if constexpr (!usesS && !usesP && !usesD) {
        // Only codes 0x00 and 0xFF use no operand, so the fill is all zeros or all ones.
        std::memset(d, C == 0 ? 0x00 : 0xFF, n);
        return;
    } else {
        if constexpr (usesP) {
            if (p == nullptr || plen == 0) return;
        }
        size_t i = 0;
        if (n >= 8) {
            uint64_t pw = 0;
            const bool shortPattern = plen <= 8;
            if constexpr (usesP) {
                if (shortPattern) pw = RepeatPattern(p, plen);
            }
            for (; i + 8 <= n; i += 8) {
                const uint64_t dv = usesD ? Load64(d + i) : 0;
                const uint64_t sv = usesS ? Load64(s + i) : 0;
                uint64_t pv = 0;
                // A pattern longer than eight bytes is read at offset i & (plen - 1), which wraps
                // only when plen is a power of two.
                if constexpr (usesP) pv = shortPattern ? pw : Load64(p + (i & (plen - 1)));
                Store64(d + i, Combine<C, uint64_t>(pv, sv, dv));
            }
        }
        // Bytes left after the last whole eight-byte word are done one at a time.
        for (; i < n; ++i) {
            const BYTE dv = usesD ? d[i] : 0;
            const BYTE sv = usesS ? s[i] : 0;
            const BYTE pv = usesP ? p[i & (plen - 1)] : 0;
            d[i] = Combine<C, BYTE>(pv, sv, dv);
        }
    }
}

// Compile-time copy of Rop3OfRop2 for the templates: index K is the rop2 code minus one, and each
// value uses only pattern and destination.
constexpr BYTE kRop3OfRop2[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                  0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

template <unsigned K>
void Rop2PatternImpl(BYTE* d, const BYTE* p, size_t n) {
    constexpr unsigned C = kRop3OfRop2[K];
    constexpr bool usesP = RopUsesPattern(C);
    constexpr bool usesD = RopUsesDestination(C);
    if (n == 0) return;
    // 0xAA keeps the destination, so nothing is written.
    if constexpr (C == 0xAA) {
        return;
    } else if constexpr (C == 0xF0) {
        // 0xF0 is the pattern alone, so it is copied directly.
        std::memmove(d, p, n);
    } else if constexpr (!usesP && !usesD) {
        std::memset(d, C == 0 ? 0x00 : 0xFF, n);
    } else {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const uint64_t dv = usesD ? Load64(d + i) : 0;
            const uint64_t pv = usesP ? Load64(p + i) : 0;
            Store64(d + i, Combine<C, uint64_t>(pv, 0, dv));
        }
        for (; i < n; ++i) d[i] = Combine<C, BYTE>(usesP ? p[i] : 0, 0, usesD ? d[i] : 0);
    }
}

template <unsigned K>
void Rop2SolidImpl(BYTE* d, BYTE pen, size_t n) {
    constexpr unsigned C = kRop3OfRop2[K];
    constexpr bool usesD = RopUsesDestination(C);
    if (n == 0) return;
    if constexpr (C == 0xAA) {
        return;
    } else if constexpr (!usesD) {
        // Black, white, the pen or its inverse: a plain fill.
        std::memset(d, Combine<C, BYTE>(pen, 0, 0), n);
    } else {
        // The pen is repeated into all eight bytes: pen 0x3C gives 0x3C3C3C3C3C3C3C3C.
        const uint64_t pw = 0x0101010101010101ull * pen;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) Store64(d + i, Combine<C, uint64_t>(pw, 0, Load64(d + i)));
        for (; i < n; ++i) d[i] = Combine<C, BYTE>(pen, 0, d[i]);
    }
}

}  // namespace

// Indexed by the rop3 code; each entry is Rop3Impl built for that code.
const Rop3Routine Rop3Table[256] = {
#define RT_R3(n) &Rop3Impl<(n)>
#define RT_R3x16(h)                                                                                              \
    RT_R3(h + 0), RT_R3(h + 1), RT_R3(h + 2), RT_R3(h + 3), RT_R3(h + 4), RT_R3(h + 5), RT_R3(h + 6), RT_R3(h + 7), \
        RT_R3(h + 8), RT_R3(h + 9), RT_R3(h + 10), RT_R3(h + 11), RT_R3(h + 12), RT_R3(h + 13), RT_R3(h + 14),      \
        RT_R3(h + 15)
    RT_R3x16(0x00), RT_R3x16(0x10), RT_R3x16(0x20), RT_R3x16(0x30), RT_R3x16(0x40), RT_R3x16(0x50),
    RT_R3x16(0x60), RT_R3x16(0x70), RT_R3x16(0x80), RT_R3x16(0x90), RT_R3x16(0xA0), RT_R3x16(0xB0),
    RT_R3x16(0xC0), RT_R3x16(0xD0), RT_R3x16(0xE0), RT_R3x16(0xF0),
#undef RT_R3x16
#undef RT_R3
};

const Rop2PatternRoutine Rop2PatternTable[16] = {
    &Rop2PatternImpl<0>, &Rop2PatternImpl<1>, &Rop2PatternImpl<2>,  &Rop2PatternImpl<3>,
    &Rop2PatternImpl<4>, &Rop2PatternImpl<5>, &Rop2PatternImpl<6>,  &Rop2PatternImpl<7>,
    &Rop2PatternImpl<8>, &Rop2PatternImpl<9>, &Rop2PatternImpl<10>, &Rop2PatternImpl<11>,
    &Rop2PatternImpl<12>, &Rop2PatternImpl<13>, &Rop2PatternImpl<14>, &Rop2PatternImpl<15>,
};

const Rop2SolidRoutine Rop2SolidTable[16] = {
    &Rop2SolidImpl<0>, &Rop2SolidImpl<1>, &Rop2SolidImpl<2>,  &Rop2SolidImpl<3>,
    &Rop2SolidImpl<4>, &Rop2SolidImpl<5>, &Rop2SolidImpl<6>,  &Rop2SolidImpl<7>,
    &Rop2SolidImpl<8>, &Rop2SolidImpl<9>, &Rop2SolidImpl<10>, &Rop2SolidImpl<11>,
    &Rop2SolidImpl<12>, &Rop2SolidImpl<13>, &Rop2SolidImpl<14>, &Rop2SolidImpl<15>,
};

const BYTE Rop3OfRop2[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                             0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

// Returns the rop2 code, which is the table index plus one: 0xF0 at index 12 gives 13. Codes that
// are not in the table fall back to ROP2_COPYPEN.
DWORD Rop2FromRop3(BYTE rop3) {
    for (DWORD k = 0; k < 16; ++k) {
        if (Rop3OfRop2[k] == rop3) return k + 1;
    }
    return ROP2_COPYPEN;
}

void MultiplyRop(BYTE* d, size_t capacity, const BYTE* s, const BYTE*, size_t, size_t n) {
    // Multiplies source by destination on a 0-255 scale, rounded: s = 128 and d = 200 give (25600
    // + 127) / 255 = 100.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<BYTE>((static_cast<unsigned>(s[i]) * d[i] + 127) / 255);
}

}  // namespace graphics
