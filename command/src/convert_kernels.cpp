#include "convert_kernels.h"

namespace cmnd {

namespace {

// v / 100 for 0 <= v <= 25500, as a multiply and shift the compiler can vectorise.
inline uint32_t Div100(uint32_t v) { return (v * 41944u) >> 22; }

template <uint32_t W0, uint32_t W1, uint32_t W2>
void ForwardRun(const BYTE* __restrict s, BYTE* __restrict out, DWORD count) {
    for (DWORD i = 0; i < count; ++i)
        out[i] = static_cast<BYTE>(Div100(W0 * s[3 * i] + W1 * s[3 * i + 1] + W2 * s[3 * i + 2]));
}

// Pixels read from start backwards: pixel i lies at start - 3 i.
template <uint32_t W0, uint32_t W1, uint32_t W2>
void ReverseRun(const BYTE* __restrict start, BYTE* __restrict out, DWORD count) {
    if (count == 0) return;
    const BYTE* s = start - 3 * static_cast<int64_t>(count - 1);
    BYTE* o = out + count - 1;
    for (DWORD i = 0; i < count; ++i)
        o[-static_cast<int64_t>(i)] = static_cast<BYTE>(Div100(W0 * s[3 * i] + W1 * s[3 * i + 1] + W2 * s[3 * i + 2]));
}

template <uint32_t W0, uint32_t W1, uint32_t W2>
void StridedRun(const BYTE* s, int64_t step, BYTE* out, DWORD count) {
    for (DWORD i = 0; i < count; ++i, s += step) out[i] = static_cast<BYTE>(Div100(W0 * s[0] + W1 * s[1] + W2 * s[2]));
}

template <uint32_t W0, uint32_t W1, uint32_t W2>
void Run24(const BYTE* start, int64_t step, BYTE* out, DWORD count) {
    if (step == 3)
        ForwardRun<W0, W1, W2>(start, out, count);
    else if (step == -3)
        ReverseRun<W0, W1, W2>(start, out, count);
    else
        StridedRun<W0, W1, W2>(start, step, out, count);
}

template <uint32_t W0, uint32_t W1, uint32_t W2>
void Tile24(const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels, LONG rows) {
    for (DWORD i = 0; i < rowPixels; ++i) {
        const BYTE* p = start + static_cast<int64_t>(i) * stepI;
        BYTE* o = tile + i;
        for (LONG k = 0; k < rows; ++k, p += stepR, o += rowPixels)
            *o = static_cast<BYTE>(Div100(W0 * p[0] + W1 * p[1] + W2 * p[2]));
    }
}

void Tile8(const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels, LONG rows) {
    for (DWORD i = 0; i < rowPixels; ++i) {
        const BYTE* p = start + static_cast<int64_t>(i) * stepI;
        BYTE* o = tile + i;
        for (LONG k = 0; k < rows; ++k, p += stepR, o += rowPixels) *o = *p;
    }
}

}  // namespace

void ConvertRun(GreyKernel kernel, const BYTE* start, int64_t step, BYTE* out, DWORD count) {
    switch (kernel) {
    case GreyKernel::RGB: Run24<30, 59, 11>(start, step, out, count); return;
    case GreyKernel::BGR: Run24<11, 59, 30>(start, step, out, count); return;
    case GreyKernel::Copy:
        if (step == 1) {
            for (DWORD i = 0; i < count; ++i) out[i] = start[i];
        } else {
            for (DWORD i = 0; i < count; ++i, start += step) out[i] = *start;
        }
        return;
    }
}

void ConvertTile(GreyKernel kernel, const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels,
                 LONG rows) {
    switch (kernel) {
    case GreyKernel::RGB: Tile24<30, 59, 11>(start, stepI, stepR, tile, rowPixels, rows); return;
    case GreyKernel::BGR: Tile24<11, 59, 30>(start, stepI, stepR, tile, rowPixels, rows); return;
    case GreyKernel::Copy: Tile8(start, stepI, stepR, tile, rowPixels, rows); return;
    }
}

void InvertBytes(BYTE* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(~bytes[i]);
}

}  // namespace cmnd
