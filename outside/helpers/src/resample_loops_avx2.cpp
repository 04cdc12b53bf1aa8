// The resampling's row loops with eight lanes (AVX2; this file is compiled for it and used
// only where the processor runs it): rows eight values a step, and across a row two
// destination pixels a step, each pixel's three channels in three lanes of its half.
#include <immintrin.h>

#include "resample_loops.h"

namespace helpers::resample {
namespace {

// The source floats of tap k of a pair: four at the first pixel's source, four at the second's.
inline __m256 PairSamples(const float* p0, const float* p1, int32_t k) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p0 + 3 * k)), _mm_loadu_ps(p1 + 3 * k), 1);
}

inline void StorePair(float* out, int32_t pair, __m256 a) {
    float* o = out + 6 * static_cast<ptrdiff_t>(pair);
    _mm_storeu_ps(o, _mm256_castps256_ps128(a));
    _mm_storeu_ps(o + 3, _mm256_extractf128_ps(a, 1));
}

// As the four-lane loop, two pixels (a pair) in one register and two pairs at a time. A pixel
// with fewer taps than the others of its step gets weights 0 for the taps it does not read
// (which read the zeros after the row, or samples).
void FilterRow(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    const int32_t taps = t.taps;
    const int32_t pairs = (destWidth + 1) / 2;
    const int32_t* first = t.first.data();
    int32_t pair = 0;
    for (; pair + 1 < pairs; pair += 2) {
        const float* w0 = &t.weights[static_cast<size_t>(pair) * taps * 8];
        const float* w1 = w0 + static_cast<size_t>(taps) * 8;
        const float* p00 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair]);
        const float* p01 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair + 1]);
        const float* p10 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair + 2]);
        const float* p11 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair + 3]);
        const int32_t n = t.span[pair] > t.span[pair + 1] ? t.span[pair] : t.span[pair + 1];
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
        for (int32_t k = 0; k < n; ++k) {
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(w0 + 8 * k), PairSamples(p00, p01, k)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(w1 + 8 * k), PairSamples(p10, p11, k)));
        }
        StorePair(out, pair, a0);
        StorePair(out, pair + 1, a1);
    }
    if (pair < pairs) {
        const float* w = &t.weights[static_cast<size_t>(pair) * taps * 8];
        const float* p0 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair]);
        const float* p1 = in + 3 * static_cast<ptrdiff_t>(first[2 * pair + 1]);
        __m256 a = _mm256_setzero_ps();
        for (int32_t k = 0; k < t.span[pair]; ++k)
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(w + 8 * k), PairSamples(p0, p1, k)));
        StorePair(out, pair, a);
    }
}

// ToByte of eight values: + 0.5, held to 0..255, truncated.
inline __m256i Bytes8(__m256 v) {
    v = _mm256_add_ps(v, _mm256_set1_ps(0.5f));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(v);
}

void ToBytes(const float* in, size_t count, uint8_t* out) {
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        // The packs work within 128-bit lanes: the words come out as 0-3 8-11 4-7 12-15 (and
        // the same for the second half); the bytes as 0-3 8-11 16-19 24-27 4-7 ... which one
        // dword permutation puts in order.
        const __m256i lo = _mm256_packs_epi32(Bytes8(_mm256_loadu_ps(in + i)), Bytes8(_mm256_loadu_ps(in + i + 8)));
        const __m256i hi = _mm256_packs_epi32(Bytes8(_mm256_loadu_ps(in + i + 16)), Bytes8(_mm256_loadu_ps(in + i + 24)));
        const __m256i bytes = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    plain::ToBytes(in + i, count - i, out + i);
}

}  // namespace

const RowLoops kAvx2Loops{plain::Widen, plain::SumByteRows, plain::BlendRows, ToBytes, FilterRow};

}  // namespace helpers::resample
