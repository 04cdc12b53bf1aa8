// The inner loops of the band conversion, with vector versions where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windows.h"

namespace cmnd {

enum class GreyKernel { Copy, RGB, BGR };

// Grey of one 24-bit pixel: (30 R + 59 G + 11 B) / 100, the quotient truncated.
inline BYTE GreyRGB(const BYTE* p) { return static_cast<BYTE>((30u * p[0] + 59u * p[1] + 11u * p[2]) / 100u); }
inline BYTE GreyBGR(const BYTE* p) { return static_cast<BYTE>((11u * p[0] + 59u * p[1] + 30u * p[2]) / 100u); }

// out[i] = grey of the pixel at start + i * step, for i < count. With `invert`, each pixel's
// bytes are first inverted in place (b = 255 - b). `scratch` holds at least count bytes.
// `next`, when not null, is the lowest address of the row read after this one, which is
// fetched ahead (rows read bottom to top are not fetched ahead by the processor itself).
void ConvertRun(GreyKernel kernel, BYTE* start, int64_t step, BYTE* out, DWORD count, bool invert, BYTE* scratch,
                const BYTE* next = nullptr);

// tile[k * rowPixels + i] = grey of the pixel at start + i * stepI + k * stepR, k < rows.
// `scratch` holds at least rowPixels * kConvertTileRows bytes.
inline constexpr LONG kConvertTileRows = 32;
void ConvertTile(GreyKernel kernel, const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels,
                 LONG rows, BYTE* scratch);

// b = 255 - b for each byte.
void InvertBytes(BYTE* bytes, size_t count);

// Tests: false keeps to the plain loops even where vector instructions exist.
void UseVectorKernels(bool use);

}  // namespace cmnd
