// Byte-level raster operations: the 256 ternary operations (ROP3) over destination, source and
// pattern bytes, and the 16 two-operand operations (ROP2) over destination and pen/pattern bytes.
// The routines know nothing of pixels: a 24-bit pixel is three bytes, eight 1-bit pixels one byte.
#pragma once

#include <cstddef>

#include "windows.h"

namespace graphics {

// destination[i] := F(pattern[i & (patternLength - 1)], source[i], destination[i]) for i < count,
// F applying the ROP3 code bit by bit (result bit = bit (4P + 2S + D) of the code).
// patternLength must be a power of two when the code uses the pattern; pointers the code does
// not use may be null. Code 0xCC copies at most `capacity` bytes.
using Rop3Routine = void (*)(BYTE* destination, size_t capacity, const BYTE* source, const BYTE* pattern,
                             size_t patternLength, size_t count);
// destination[i] := G(pattern[i], destination[i]).
using Rop2PatternRoutine = void (*)(BYTE* destination, const BYTE* pattern, size_t count);
// destination[i] := G(pen, destination[i]).
using Rop2SolidRoutine = void (*)(BYTE* destination, BYTE pen, size_t count);

extern const Rop3Routine Rop3Table[256];
// Entry k - 1 serves the ROP2 code k (R2_BLACK 1 .. R2_WHITE 16).
extern const Rop2PatternRoutine Rop2PatternTable[16];
extern const Rop2SolidRoutine Rop2SolidTable[16];
// The ROP3 code equivalent to each ROP2 code 1..16, in order.
extern const BYTE Rop3OfRop2[16];

// The GDI two-operand codes.
enum : DWORD {
    ROP2_BLACK = 1,
    ROP2_NOTMERGEPEN = 2,
    ROP2_MASKNOTPEN = 3,
    ROP2_NOTCOPYPEN = 4,
    ROP2_MASKPENNOT = 5,
    ROP2_NOT = 6,
    ROP2_XORPEN = 7,
    ROP2_NOTMASKPEN = 8,
    ROP2_MASKPEN = 9,
    ROP2_NOTXORPEN = 10,
    ROP2_NOP = 11,
    ROP2_MERGENOTPEN = 12,
    ROP2_COPYPEN = 13,
    ROP2_MERGEPENNOT = 14,
    ROP2_MERGEPEN = 15,
    ROP2_WHITE = 16,
};

// The value of F for one byte of each operand (the reference definition of every routine).
constexpr BYTE Rop3Byte(BYTE code, BYTE p, BYTE s, BYTE d) {
    BYTE result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int index = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        result |= static_cast<BYTE>(((code >> index) & 1) << bit);
    }
    return result;
}

constexpr bool RopUsesSource(DWORD rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
constexpr bool RopUsesPattern(DWORD rop3) { return (rop3 & 0x0F) != ((rop3 >> 4) & 0x0F); }
constexpr bool RopUsesDestination(DWORD rop3) { return (((rop3 >> 1) ^ rop3) & 0x55) != 0; }

// ROP2 code for a ROP3 code that uses no source: 1 + its position in Rop3OfRop2, or
// R2_COPYPEN when it is not there.
DWORD Rop2FromRop3(BYTE rop3);

constexpr DWORD MakeMix(DWORD background, DWORD foreground) { return (background << 8) | foreground; }
constexpr DWORD MixForeground(DWORD mix) { return mix & 0xFF; }
constexpr DWORD MixBackground(DWORD mix) { return (mix >> 8) & 0xFF; }

// destination[i] := MulDiv(source[i], destination[i], 255), rounded to nearest.
void MultiplyRop(BYTE* destination, size_t capacity, const BYTE* source, const BYTE* pattern, size_t patternLength,
                 size_t count);

}  // namespace graphics
