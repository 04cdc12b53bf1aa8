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
// still adds its taps in order. Every pair takes N taps, the most any pixel reads (a pixel that
// reads fewer gets weights 0 for the others), so that the taps unroll; or, where N is 0, as
// many as the pair's pixels read.
template <int N>
void FilterRowN(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    int32_t x = 0;
    for (; x + 1 < destWidth; x += 2) {
        const float* w = &t.weights[(static_cast<size_t>(x >> 1) * t.taps) * 8];
        const float* p0 = in + 3 * static_cast<ptrdiff_t>(t.first[x]);
        const float* p1 = in + 3 * static_cast<ptrdiff_t>(t.first[x + 1]);
        const int32_t n = N > 0 ? N : t.span[x >> 1];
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

void FilterRow(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    using Loop = void (*)(const float*, const PairTaps&, int32_t, float*);
    static constexpr Loop kLoops[] = {FilterRowN<1>, FilterRowN<2>, FilterRowN<3>, FilterRowN<4>,
                                      FilterRowN<5>, FilterRowN<6>, FilterRowN<7>, FilterRowN<8>};
    if (t.taps <= 8) return kLoops[t.taps - 1](in, t, destWidth, out);
    FilterRowN<0>(in, t, destWidth, out);
}

// ToByte of four values before the hold to 0..255: + 0.5, truncated. The packs of
// StoreBytes16 saturate to 0..255, which holds them as ToByte does; values are weighted sums
// of bytes with weights that sum to one, never near the range of an int32 where the
// truncation would fail.
inline __m128i Bytes4(__m128 v) { return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f))); }

// The bytes of 16 values, stored (the packs saturate: signed to words, then unsigned to bytes).
inline void StoreBytes16(uint8_t* out, __m128 v0, __m128 v1, __m128 v2, __m128 v3) {
    const __m128i lo = _mm_packs_epi32(Bytes4(v0), Bytes4(v1));
    const __m128i hi = _mm_packs_epi32(Bytes4(v2), Bytes4(v3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
}

void ToBytes(const float* in, size_t count, uint8_t* out) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
        StoreBytes16(out + i, _mm_loadu_ps(in + i), _mm_loadu_ps(in + i + 4), _mm_loadu_ps(in + i + 8), _mm_loadu_ps(in + i + 12));
    plain::ToBytes(in + i, count - i, out + i);
}

// The weighted sum of N float rows as bytes, 16 values a step: each value w[0] x rows[0][i] +
// w[1] x rows[1][i] + ... in that order, as in the plain loop that takes the rest.
template <int N>
void BlendRowsN(const float* const* rows, const float* w, size_t count, uint8_t* out) {
    const float* r[N];
    __m128 wk[N];
    for (int k = 0; k < N; ++k) {
        r[k] = rows[k];
        wk[k] = _mm_set1_ps(w[k]);
    }
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128 v[4];
        for (int j = 0; j < 4; ++j) {
            v[j] = _mm_mul_ps(wk[0], _mm_loadu_ps(r[0] + i + 4 * j));
            for (int k = 1; k < N; ++k) v[j] = _mm_add_ps(v[j], _mm_mul_ps(wk[k], _mm_loadu_ps(r[k] + i + 4 * j)));
        }
        StoreBytes16(out + i, v[0], v[1], v[2], v[3]);
    }
    for (int k = 0; k < N; ++k) r[k] += i;
    plain::WeightRowsN<N, float, uint8_t>(r, w, count - i, out + i);
}

void BlendRows(const float* const* rows, const float* w, int32_t n, size_t count, uint8_t* out) {
    using Loop = void (*)(const float* const*, const float*, size_t, uint8_t*);
    static constexpr Loop kLoops[] = {BlendRowsN<1>, BlendRowsN<2>, BlendRowsN<3>,
                                      BlendRowsN<4>, BlendRowsN<5>, BlendRowsN<6>};
    if (n <= 6) return kLoops[n - 1](rows, w, count, out);
    plain::BlendRows(rows, w, n, count, out);
}

}  // namespace

const RowLoops kSse2Loops{plain::Widen, plain::SumByteRows, BlendRows, ToBytes, FilterRow};

}  // namespace helpers::resample
