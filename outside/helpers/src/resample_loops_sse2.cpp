// The resampling's row loops with four lanes (SSE2): rows four values a step, and across a
// row one destination pixel a step, its three channels in three lanes of one register.
#include <emmintrin.h>

#include "resample_loops.h"

namespace helpers::resample {
namespace {

// The sum over a pixel's taps of weight x the four floats at its source pixel (the fourth
// lane, the next pixel's first channel, is overwritten by the next pixel's store).
inline __m128 FilterPixel(const float* in, const PairTaps& t, int32_t x) {
    const float* w = &t.weights[(static_cast<size_t>(x >> 1) * t.taps) * 8 + 4 * (x & 1)];
    const float* p = in + 3 * static_cast<ptrdiff_t>(t.first[x]);
    __m128 a = _mm_setzero_ps();
    for (int32_t k = 0; k < t.count[x]; ++k) a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(w + 8 * k), _mm_loadu_ps(p + 3 * k)));
    return a;
}

// Two pixels at a time, so that one's additions run while the other's wait; each pixel's sum
// still adds its taps in order.
void FilterRow(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    int32_t x = 0;
    for (; x + 1 < destWidth; x += 2) {
        const float* w = &t.weights[(static_cast<size_t>(x >> 1) * t.taps) * 8];
        const float* p0 = in + 3 * static_cast<ptrdiff_t>(t.first[x]);
        const float* p1 = in + 3 * static_cast<ptrdiff_t>(t.first[x + 1]);
        const int32_t n = t.span[x >> 1];
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        for (int32_t k = 0; k < n; ++k) {
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(w + 8 * k), _mm_loadu_ps(p0 + 3 * k)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(w + 8 * k + 4), _mm_loadu_ps(p1 + 3 * k)));
        }
        _mm_storeu_ps(out + 3 * static_cast<ptrdiff_t>(x), a0);
        _mm_storeu_ps(out + 3 * static_cast<ptrdiff_t>(x) + 3, a1);
    }
    if (x < destWidth) _mm_storeu_ps(out + 3 * static_cast<ptrdiff_t>(x), FilterPixel(in, t, x));
}

// ToByte of four values: + 0.5, held to 0..255, truncated.
inline __m128i Bytes4(__m128 v) {
    v = _mm_add_ps(v, _mm_set1_ps(0.5f));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(v);
}

void ToBytes(const float* in, size_t count, uint8_t* out) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i lo = _mm_packs_epi32(Bytes4(_mm_loadu_ps(in + i)), Bytes4(_mm_loadu_ps(in + i + 4)));
        const __m128i hi = _mm_packs_epi32(Bytes4(_mm_loadu_ps(in + i + 8)), Bytes4(_mm_loadu_ps(in + i + 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    plain::ToBytes(in + i, count - i, out + i);
}

}  // namespace

const RowLoops kSse2Loops{plain::Widen, plain::SumByteRows, plain::BlendRows, ToBytes, FilterRow};

}  // namespace helpers::resample
