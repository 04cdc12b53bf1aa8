// The resampling's row loops with eight lanes (AVX2; its functions are compiled for it and
// used only where the processor runs it): rows eight values a step, and across a row two
// destination pixels a step, each pixel's three channels in three lanes of its half.
#include <immintrin.h>

#define RESAMPLE_LOOPS_TARGET __attribute__((target("avx2")))
#include "resample_loops.h"

namespace helpers::resample {
namespace {

// The source floats of tap k of a pair: four at the first pixel's source, four at the second's.
RESAMPLE_LOOPS_TARGET inline __m256 PairSamples(const float* p0, const float* p1, int32_t k) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p0 + 3 * k)), _mm_loadu_ps(p1 + 3 * k), 1);
}

RESAMPLE_LOOPS_TARGET inline void StorePair(float* out, int32_t pair, __m256 a) {
    float* o = out + 6 * static_cast<ptrdiff_t>(pair);
    _mm_storeu_ps(o, _mm256_castps256_ps128(a));
    _mm_storeu_ps(o + 3, _mm256_extractf128_ps(a, 1));
}

// Every pair takes N taps, the most any pixel reads; a pixel that reads fewer gets weights 0
// for the others (which read samples, or the zeros after the row). With the count fixed the
// taps unroll and each pair's sum stays in a register; the processor runs the additions of
// several pairs at once, each pixel's sum still adding its taps in order.
template <int N>
RESAMPLE_LOOPS_TARGET void FilterRowN(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    const int32_t pairs = (destWidth + 1) / 2;
    const int32_t* first = t.first.data();
    const float* w = t.weights.data();
    for (int32_t pair = 0; pair < pairs; ++pair, w += 8 * N) {
        const float* p0 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair]);
        const float* p1 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair + 1]);
        __m256 a = _mm256_setzero_ps();
        for (int k = 0; k < N; ++k) a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(w + 8 * k), PairSamples(p0, p1, k)));
        StorePair(out, pair, a);
    }
}

// Pixels that read many taps: two pixels (a pair) in one register and four pairs at a time, so
// that the additions of one pair run while the others' wait (each pixel's sum still adds its
// taps in order). A pixel with fewer taps than the others of its step gets weights 0 for the
// taps it does not read.
RESAMPLE_LOOPS_TARGET void FilterRowMany(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    constexpr int kStep = 4;
    const int32_t pairs = (destWidth + 1) / 2;
    const int32_t* first = t.first.data();
    const int32_t* span = t.span.data();
    const float* weights = t.weights.data();
    const size_t pairWeights = static_cast<size_t>(t.taps) * 8;
    int32_t pair = 0;
    for (; pair < pairs; pair += kStep) {
        const int32_t step = pairs - pair < kStep ? pairs - pair : kStep;
        const float* w[kStep];
        const float* p0[kStep];
        const float* p1[kStep];
        __m256 a[kStep];
        int32_t n = 0;
        for (int i = 0; i < kStep; ++i) {
            const int32_t at = pair + (i < step ? i : 0);  // a short last step repeats its first pair
            w[i] = weights + static_cast<size_t>(at) * pairWeights;
            p0[i] = in + 3 * static_cast<ptrdiff_t>(first[2 * at]);
            p1[i] = in + 3 * static_cast<ptrdiff_t>(first[2 * at + 1]);
            a[i] = _mm256_setzero_ps();
            n = span[at] > n ? span[at] : n;
        }
        for (int32_t k = 0; k < n; ++k)
            for (int i = 0; i < kStep; ++i)
                a[i] = _mm256_add_ps(a[i], _mm256_mul_ps(_mm256_loadu_ps(w[i] + 8 * k), PairSamples(p0[i], p1[i], k)));
        // In order: each pixel's store writes a fourth float over the next pixel's first, which
        // that pixel's own store then puts right.
        for (int i = 0; i < step; ++i) StorePair(out, pair + i, a[i]);
    }
}

RESAMPLE_LOOPS_TARGET void FilterRow(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    using Loop = void (*)(const float*, const PairTaps&, int32_t, float*);
    static constexpr Loop kLoops[] = {FilterRowN<1>, FilterRowN<2>, FilterRowN<3>, FilterRowN<4>,
                                      FilterRowN<5>, FilterRowN<6>, FilterRowN<7>, FilterRowN<8>};
    if (t.taps <= 8) return kLoops[t.taps - 1](in, t, destWidth, out);
    FilterRowMany(in, t, destWidth, out);
}

// Eight bytes as floats.
RESAMPLE_LOOPS_TARGET inline __m256 Floats8(const uint8_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// The weighted sum of N byte rows, 16 values a step: each value w[0] x rows[0][i] + w[1] x
// rows[1][i] + ... in that order, as in the plain loop that takes the rest. Each byte is widened
// straight from memory (the plain loop widens to words first, and then again, which takes
// twice the shuffles).
template <int N>
RESAMPLE_LOOPS_TARGET void SumByteRowsN(const uint8_t* const* rows, const float* w, size_t count, float* out) {
    const uint8_t* r[N];
    __m256 wk[N];
    for (int k = 0; k < N; ++k) {
        r[k] = rows[k];
        wk[k] = _mm256_set1_ps(w[k]);
    }
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256 a0 = _mm256_mul_ps(wk[0], Floats8(r[0] + i));
        __m256 a1 = _mm256_mul_ps(wk[0], Floats8(r[0] + i + 8));
        for (int k = 1; k < N; ++k) {
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(wk[k], Floats8(r[k] + i)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(wk[k], Floats8(r[k] + i + 8)));
        }
        _mm256_storeu_ps(out + i, a0);
        _mm256_storeu_ps(out + i + 8, a1);
    }
    for (int k = 0; k < N; ++k) r[k] += i;
    plain::WeightRowsN<N, uint8_t, float>(r, w, count - i, out + i);
}

RESAMPLE_LOOPS_TARGET void SumByteRows(const uint8_t* const* rows, const float* w, int32_t n, size_t count, float* out) {
    using Loop = void (*)(const uint8_t* const*, const float*, size_t, float*);
    static constexpr Loop kLoops[] = {SumByteRowsN<1>, SumByteRowsN<2>, SumByteRowsN<3>, SumByteRowsN<4>,
                                      SumByteRowsN<5>, SumByteRowsN<6>, SumByteRowsN<7>, SumByteRowsN<8>};
    if (n <= 8) return kLoops[n - 1](rows, w, count, out);
    // Many rows (strong shrinking): eight at a time, adding to what the earlier ones left.
    SumByteRowsN<8>(rows, w, count, out);
    for (int32_t k0 = 8; k0 < n; k0 += 8) {
        const int32_t m = n - k0 < 8 ? n - k0 : 8;
        const uint8_t* const* r = rows + k0;
        __m256 wk[8];
        for (int32_t k = 0; k < m; ++k) wk[k] = _mm256_set1_ps(w[k0 + k]);
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            __m256 a = _mm256_loadu_ps(out + i);
            for (int32_t k = 0; k < m; ++k) a = _mm256_add_ps(a, _mm256_mul_ps(wk[k], Floats8(r[k] + i)));
            _mm256_storeu_ps(out + i, a);
        }
        for (; i < count; ++i)
            for (int32_t k = 0; k < m; ++k) out[i] += w[k0 + k] * r[k][i];
    }
}

// ToByte of eight values before the hold to 0..255: + 0.5, truncated. The packs of
// StoreBytes32 saturate to 0..255, which holds them as ToByte does; values are weighted sums
// of bytes with weights that sum to one, never near the range of an int32 where the
// truncation would fail.
RESAMPLE_LOOPS_TARGET inline __m256i Bytes8(__m256 v) { return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f))); }

// The bytes of 32 values, stored.
RESAMPLE_LOOPS_TARGET inline void StoreBytes32(uint8_t* out, __m256 v0, __m256 v1, __m256 v2, __m256 v3) {
    // The packs saturate (signed to words, then unsigned to bytes) and work within 128-bit
    // lanes: the words come out as 0-3 8-11 4-7 12-15 (and the same for the second half); the
    // bytes as 0-3 8-11 16-19 24-27 4-7 ... which one dword permutation puts in order.
    const __m256i lo = _mm256_packs_epi32(Bytes8(v0), Bytes8(v1));
    const __m256i hi = _mm256_packs_epi32(Bytes8(v2), Bytes8(v3));
    const __m256i bytes = _mm256_packus_epi16(lo, hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

RESAMPLE_LOOPS_TARGET void ToBytes(const float* in, size_t count, uint8_t* out) {
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        StoreBytes32(out + i, _mm256_loadu_ps(in + i), _mm256_loadu_ps(in + i + 8), _mm256_loadu_ps(in + i + 16),
                     _mm256_loadu_ps(in + i + 24));
    }
    plain::ToBytes(in + i, count - i, out + i);
}

// The weighted sum of N float rows as bytes, 32 values a step: each value w[0] x rows[0][i] +
// w[1] x rows[1][i] + ... in that order, as in the plain loop that takes the rest.
template <int N>
RESAMPLE_LOOPS_TARGET void BlendRowsN(const float* const* rows, const float* w, size_t count, uint8_t* out) {
    const float* r[N];
    __m256 wk[N];
    for (int k = 0; k < N; ++k) {
        r[k] = rows[k];
        wk[k] = _mm256_set1_ps(w[k]);
    }
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256 v[4];
        for (int j = 0; j < 4; ++j) {
            v[j] = _mm256_mul_ps(wk[0], _mm256_loadu_ps(r[0] + i + 8 * j));
            for (int k = 1; k < N; ++k) v[j] = _mm256_add_ps(v[j], _mm256_mul_ps(wk[k], _mm256_loadu_ps(r[k] + i + 8 * j)));
        }
        StoreBytes32(out + i, v[0], v[1], v[2], v[3]);
    }
    for (int k = 0; k < N; ++k) r[k] += i;
    plain::WeightRowsN<N, float, uint8_t>(r, w, count - i, out + i);
}

RESAMPLE_LOOPS_TARGET void BlendRows(const float* const* rows, const float* w, int32_t n, size_t count, uint8_t* out) {
    using Loop = void (*)(const float* const*, const float*, size_t, uint8_t*);
    static constexpr Loop kLoops[] = {BlendRowsN<1>, BlendRowsN<2>, BlendRowsN<3>,
                                      BlendRowsN<4>, BlendRowsN<5>, BlendRowsN<6>};
    if (n <= 6) return kLoops[n - 1](rows, w, count, out);
    plain::BlendRows(rows, w, n, count, out);
}

}  // namespace

const RowLoops kAvx2Loops{plain::Widen, SumByteRows, BlendRows, ToBytes, FilterRow};

}  // namespace helpers::resample
