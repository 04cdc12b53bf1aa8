// The row loops of the filtered resampling, for the vector kinds of loop (resample.cpp keeps
// the scalar ones, which work one pixel at a time).
//
// Every loop computes each value with exactly the operations of the scalar loops, in the same
// order: a sum of weighted samples starts with the first tap's product and adds the others
// one by one, and nothing is fused into a multiply-add. So every kind of loop gives the same
// bytes. Taps that a vector step reads beyond a pixel's own carry the weight 0 and read zeros
// (or finite samples), which adds nothing to the sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace helpers::resample {

// Filter taps of one axis: for every destination index the first source index read, how
// many it reads and their weights (`taps` slots each, zero after the last it reads).
struct AxisTaps {
    int32_t taps = 0;
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<float> weights;
};

// The horizontal taps laid out for the vector loops, destination pixels taken in pairs: for
// pair p and tap k, eight floats at (p x taps + k) x 8: the first pixel's weight four times,
// then the second's four times (0 past the taps a pixel reads). An odd last pixel is paired
// with a copy of itself whose weights are all 0.
struct PairTaps {
    int32_t taps = 0;  // the most taps a pixel reads
    int32_t pairs = 0;
    std::vector<int32_t> first;   // per pixel, 2 x pairs
    std::vector<int32_t> count;   // per pixel, 2 x pairs
    std::vector<int32_t> span;    // per pair: the larger count of its two pixels
    std::vector<float> weights;
};

// Floats a horizontally filtered row reads beyond its last pixel (zeros), and writes beyond
// its last destination pixel.
constexpr size_t InputPadding(const PairTaps& t) { return 3 * static_cast<size_t>(t.taps) + 4; }
constexpr size_t kOutputPadding = 8;

struct RowLoops {
    // out[i] = float(in[i]).
    void (*widen)(const uint8_t* in, size_t count, float* out);
    // out[i] = w[0] x rows[0][i] + w[1] x rows[1][i] + ... (n >= 1 byte rows).
    void (*sumByteRows)(const uint8_t* const* rows, const float* w, int32_t n, size_t count, float* out);
    // out[i] = the byte of w[0] x rows[0][i] + ... (n >= 1 float rows).
    void (*blendRows)(const float* const* rows, const float* w, int32_t n, size_t count, uint8_t* out);
    // out[i] = the byte of in[i].
    void (*toBytes)(const float* in, size_t count, uint8_t* out);
    // Filters a row of interleaved three-channel floats horizontally: `in` holds the source
    // pixels and InputPadding zeros after them, `out` takes 3 x destWidth floats and may be
    // written up to kOutputPadding floats beyond.
    void (*filterRow)(const float* in, const PairTaps& taps, int32_t destWidth, float* out);
};

// Four lanes (SSE2, every x86-64 processor has it).
extern const RowLoops kSse2Loops;
// Eight lanes (AVX2); only where the processor runs it.
extern const RowLoops kAvx2Loops;

// The functions below are compiled into each file that includes this and kept to that file;
// a file that defines wider loops sets RESAMPLE_LOOPS_TARGET to its instruction set first, so
// that only these functions (not the standard library's, which files share) use it.
#ifndef RESAMPLE_LOOPS_TARGET
#define RESAMPLE_LOOPS_TARGET
#endif

namespace {

// A filtered value rounded to the nearest byte value, held to 0..255.
inline uint8_t ToByte(float v) {
    v += 0.5f;
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return static_cast<uint8_t>(v);
}

// The loops that vectorise by themselves, the same source for every kind of loop.
namespace plain {

RESAMPLE_LOOPS_TARGET inline void Widen(const uint8_t* __restrict in, size_t count, float* __restrict out) {
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
}

RESAMPLE_LOOPS_TARGET inline void ToBytes(const float* __restrict in, size_t count, uint8_t* __restrict out) {
    for (size_t i = 0; i < count; ++i) out[i] = ToByte(in[i]);
}

// out[i] = w[0] x rows[0][i] + ... + w[N - 1] x rows[N - 1][i]: as a float, or as its byte
// when the output is bytes.
template <int N, class In, class Out>
RESAMPLE_LOOPS_TARGET void WeightRowsN(const In* const* rows, const float* w, size_t count, Out* __restrict out) {
    const In* __restrict r[N];
    float wk[N];
    for (int k = 0; k < N; ++k) {
        r[k] = rows[k];
        wk[k] = w[k];
    }
    for (size_t i = 0; i < count; ++i) {
        float a = wk[0] * r[0][i];
        for (int k = 1; k < N; ++k) a += wk[k] * r[k][i];
        if constexpr (std::is_same_v<Out, uint8_t>) {
            out[i] = ToByte(a);
        } else {
            out[i] = a;
        }
    }
}

template <int N>
constexpr auto SumByteRowsN = WeightRowsN<N, uint8_t, float>;
template <int N>
constexpr auto BlendRowsN = WeightRowsN<N, float, uint8_t>;

RESAMPLE_LOOPS_TARGET inline void SumByteRows(const uint8_t* const* rows, const float* w, int32_t n, size_t count, float* out) {
    using Loop = void (*)(const uint8_t* const*, const float*, size_t, float*);
    static constexpr Loop kLoops[] = {SumByteRowsN<1>, SumByteRowsN<2>, SumByteRowsN<3>, SumByteRowsN<4>,
                                      SumByteRowsN<5>, SumByteRowsN<6>, SumByteRowsN<7>, SumByteRowsN<8>};
    if (n <= 8) return kLoops[n - 1](rows, w, count, out);
    // Many rows (strong shrinking): eight at a time, adding to what the earlier ones left.
    SumByteRowsN<8>(rows, w, count, out);
    for (int32_t k = 8; k < n; ++k) {
        const uint8_t* __restrict in = rows[k];
        const float wk = w[k];
        for (size_t i = 0; i < count; ++i) out[i] += wk * in[i];
    }
}

RESAMPLE_LOOPS_TARGET inline void BlendRows(const float* const* rows, const float* w, int32_t n, size_t count, uint8_t* out) {
    using Loop = void (*)(const float* const*, const float*, size_t, uint8_t*);
    static constexpr Loop kLoops[] = {BlendRowsN<1>, BlendRowsN<2>, BlendRowsN<3>,
                                      BlendRowsN<4>, BlendRowsN<5>, BlendRowsN<6>};
    if (n <= 6) return kLoops[n - 1](rows, w, count, out);
    // Many rows: sums of a piece of the row at a time in a small block.
    constexpr size_t kPiece = 512;
    float acc[kPiece];
    for (size_t at = 0; at < count; at += kPiece) {
        const size_t m = count - at < kPiece ? count - at : kPiece;
        const float* __restrict in0 = rows[0] + at;
        for (size_t i = 0; i < m; ++i) acc[i] = w[0] * in0[i];
        for (int32_t k = 1; k < n; ++k) {
            const float* __restrict in = rows[k] + at;
            const float wk = w[k];
            for (size_t i = 0; i < m; ++i) acc[i] += wk * in[i];
        }
        for (size_t i = 0; i < m; ++i) out[at + i] = ToByte(acc[i]);
    }
}

}  // namespace plain

}  // namespace

}  // namespace helpers::resample
