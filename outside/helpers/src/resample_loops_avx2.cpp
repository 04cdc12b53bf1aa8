// The resampling's row loops with eight lanes (AVX2; this file is compiled for it and used
// only where the processor runs it): rows eight values a step, and across a row two
// destination pixels a step, each pixel's three channels in three lanes of its half.
#include <immintrin.h>

#include <algorithm>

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

// The sum over a pair's taps, up to tap n (a pixel with fewer taps gets weights 0 for the taps
// it does not read, which read the zeros after the row, or samples).
struct PairSum {
    const float* w;
    const float* p0;
    const float* p1;
    __m256 a = _mm256_setzero_ps();
    PairSum(const float* in, const PairTaps& t, int32_t pair)
        : w(&t.weights[static_cast<size_t>(pair) * t.taps * 8]),
          p0(in + 3 * static_cast<ptrdiff_t>(t.first[2 * pair])),
          p1(in + 3 * static_cast<ptrdiff_t>(t.first[2 * pair + 1])) {}
    void Add(int32_t k) { a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(w + 8 * k), PairSamples(p0, p1, k))); }
};

// As the four-lane loop, two pixels (a pair) in one register and four pairs at a time, so that
// the additions of one pair run while the others' wait (each pixel's sum still adds its taps in
// order).
void FilterRow(const float* in, const PairTaps& t, int32_t destWidth, float* out) {
    const int32_t pairs = (destWidth + 1) / 2;
    const int32_t* span = t.span.data();
    int32_t pair = 0;
    for (; pair + 3 < pairs; pair += 4) {
        PairSum s0(in, t, pair), s1(in, t, pair + 1), s2(in, t, pair + 2), s3(in, t, pair + 3);
        const int32_t n = std::max(std::max(span[pair], span[pair + 1]), std::max(span[pair + 2], span[pair + 3]));
        for (int32_t k = 0; k < n; ++k) {
            s0.Add(k);
            s1.Add(k);
            s2.Add(k);
            s3.Add(k);
        }
        StorePair(out, pair, s0.a);
        StorePair(out, pair + 1, s1.a);
        StorePair(out, pair + 2, s2.a);
        StorePair(out, pair + 3, s3.a);
    }
    for (; pair < pairs; ++pair) {
        PairSum s(in, t, pair);
        for (int32_t k = 0; k < span[pair]; ++k) s.Add(k);
        StorePair(out, pair, s.a);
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
