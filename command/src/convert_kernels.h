// The inner loops of the band conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windows.h"

namespace cmnd {

enum class GreyKernel { Copy, RGB, BGR };

// Grey of one 24-bit pixel: (30 R + 59 G + 11 B) / 100, the quotient truncated.
inline BYTE GreyRGB(const BYTE* p) { return static_cast<BYTE>((30u * p[0] + 59u * p[1] + 11u * p[2]) / 100u); }
inline BYTE GreyBGR(const BYTE* p) { return static_cast<BYTE>((11u * p[0] + 59u * p[1] + 30u * p[2]) / 100u); }

// out[i] = grey of the pixel at start + i * step, for i < count.
void ConvertRun(GreyKernel kernel, const BYTE* start, int64_t step, BYTE* out, DWORD count);
// tile[k * rowPixels + i] = grey of the pixel at start + i * stepI + k * stepR, k < rows.
void ConvertTile(GreyKernel kernel, const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile,
                 DWORD rowPixels, LONG rows);
// b = 255 - b for each byte.
void InvertBytes(BYTE* bytes, size_t count);

}  // namespace cmnd
