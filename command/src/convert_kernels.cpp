/*
 * Turns runs and tiles of 24-bit or 8-bit source pixels into grey bytes for the band conversion,
 * and can complement the source in place as it reads. ConvertRun fills one output row whose pixels
 * lie a fixed step apart in the source. ConvertTile fills several output rows at once, with row k
 * of the tile at offset k times rowPixels. The 24-bit kernels take an AVX2 path only when the
 * processor has AVX2, UseVectorKernels has not turned it off and the pixels are adjacent (a step
 * of 3 or -3); otherwise the byte-by-byte loops give the same greys. InvertBytes complements a
 * span of bytes and makes the same choice of path.
 */
#include "convert_kernels.h"

#include <immintrin.h>

#include <cstring>

namespace cmnd {

namespace {

// Cleared by UseVectorKernels(false) to force the plain loops even on an AVX2 processor; read on
// every call through Vector().
bool g_vectorAllowed = true;

bool Vector() {
    // Asked when first needed, not at load: the library is loaded for every job.
    static const bool avx2 = IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) != FALSE;
    return avx2 && g_vectorAllowed;
}

// v / 100 for 0 <= v <= 25500, as a multiply and shift.
inline uint32_t Div100(uint32_t v) { return (v * 41944u) >> 22; }

// Each kernel's weights sum to 100, so the sum never passes Div100's range of 25500. Example: red
// 255 alone under 30, 59, 11 gives 7650, and 7650 * 41944 >> 22 is 76, the floor of 76.5.
template <uint32_t W0, uint32_t W1, uint32_t W2>
inline BYTE Grey(const BYTE* p) {
    return static_cast<BYTE>(Div100(W0 * p[0] + W1 * p[1] + W2 * p[2]));
}

// With invert set, each source pixel is complemented and written back before its grey is taken, so
// the caller's band keeps the negative. step may be negative, which walks a row backwards.
template <uint32_t W0, uint32_t W1, uint32_t W2>
void PlainRun(BYTE* s, int64_t step, BYTE* out, DWORD count, bool invert) {
    for (DWORD i = 0; i < count; ++i, s += step) {
        if (invert) {
            s[0] = static_cast<BYTE>(~s[0]);
            s[1] = static_cast<BYTE>(~s[1]);
            s[2] = static_cast<BYTE>(~s[2]);
        }
        out[i] = Grey<W0, W1, W2>(s);
    }
}

// Never inverts, because the band conversion complements the whole band before it reads any tile.
// Output pixel i of tile row k is read at start + i*stepI + k*stepR.
template <uint32_t W0, uint32_t W1, uint32_t W2>
void PlainTile(const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels, LONG rows) {
    for (DWORD i = 0; i < rowPixels; ++i) {
        const BYTE* p = start + static_cast<int64_t>(i) * stepI;
        BYTE* o = tile + i;
        for (LONG k = 0; k < rows; ++k, p += stepR, o += rowPixels) *o = Grey<W0, W1, W2>(p);
    }
}

// ---- vector versions (AVX2) ----

#define RT_AVX2 __attribute__((target("avx2")))

// Sixteen 3-byte pixels of one 128-bit lane, split into their three byte channels.
struct Lanes {
    __m256i c0, c1, c2;
};

// Pair fills each lane of a, b and c with 16 consecutive bytes of a 48-byte group of sixteen
// pixels. Shuffle entries of -1 yield zero bytes, so the three shuffles for each channel can be
// ORed together.
RT_AVX2 inline Lanes Split(__m256i a, __m256i b, __m256i c) {
    const __m256i a0 = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i b0 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m256i c0 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m256i a1 = _mm256_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i b1 = _mm256_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m256i c1 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m256i a2 = _mm256_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i b2 = _mm256_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m256i c2 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    Lanes l;
    l.c0 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, a0), _mm256_shuffle_epi8(b, b0)), _mm256_shuffle_epi8(c, c0));
    l.c1 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, a1), _mm256_shuffle_epi8(b, b1)), _mm256_shuffle_epi8(c, c1));
    l.c2 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, a2), _mm256_shuffle_epi8(b, b2)), _mm256_shuffle_epi8(c, c2));
    return l;
}

// Grey bytes of the channels: (w0 c0 + w1 c1 + w2 c2) / 100, sixteen per lane, in order.
RT_AVX2 inline __m256i GreyOf(const Lanes& l, __m256i w01, __m256i w2z) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i magic = _mm256_set1_epi16(static_cast<short>(41944));
    // maddubs multiplies unsigned channel bytes by signed weight bytes and adds each pair: c0*W0 +
    // c1*W1 through w01, and c2*W2 + 0 through w2z. The weights are below 128, so they fit a
    // signed byte, and the sums reach at most 25500, below the 32767 at which maddubs saturates.
    __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(l.c0, l.c1), w01),
                                  _mm256_maddubs_epi16(_mm256_unpacklo_epi8(l.c2, zero), w2z));
    __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(l.c0, l.c1), w01),
                                  _mm256_maddubs_epi16(_mm256_unpackhi_epi8(l.c2, zero), w2z));
    // mulhi gives v*41944 >> 16, and the further shift by 6 makes this the same >> 22 as Div100,
    // so the vector and plain paths agree byte for byte.
    lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, magic), 6);
    hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, magic), 6);
    // packus works within each lane and puts the 8 words from the low unpack before the 8 from the
    // high unpack, which restores pixel order 0..15 in each lane. Every value is at most 255, so
    // nothing is clamped.
    return _mm256_packus_epi16(lo, hi);
}

// Unaligned loads: 16 bytes from low go to lane 0 and 16 bytes from high go to lane 1.
RT_AVX2 inline __m256i Pair(const BYTE* low, const BYTE* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

RT_AVX2 inline void StorePair(BYTE* low, BYTE* high, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}

// Forward run of 24-bit pixels, 32 at a time; returns the pixels done.
RT_AVX2 DWORD VectorRun(BYTE* s, BYTE* out, DWORD count, bool invert, __m256i w01, __m256i w2z, const BYTE* next) {
    const __m256i ones = _mm256_set1_epi8(-1);
    DWORD i = 0;
    // Only whole blocks of 32 pixels (96 bytes) are read, so no load passes s + 3*count. With
    // count 40, one block runs and 32 is returned, which leaves 8 pixels to the caller's plain
    // loop.
    for (; i + 32 <= count; i += 32, s += 96) {
        if (next) {
            // next is the following source row, and the same offset in it is fetched ahead for the
            // next call.
            _mm_prefetch(reinterpret_cast<const char*>(next + 3 * i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next + 3 * i + 64), _MM_HINT_T0);
        }
        __m256i a = Pair(s, s + 48), b = Pair(s + 16, s + 64), c = Pair(s + 32, s + 80);
        if (invert) {
            a = _mm256_xor_si256(a, ones);
            b = _mm256_xor_si256(b, ones);
            c = _mm256_xor_si256(c, ones);
            // The complemented bytes go back to the source, as PlainRun does, so the band ends up
            // negative whichever path runs.
            StorePair(s, s + 48, a);
            StorePair(s + 16, s + 64, b);
            StorePair(s + 32, s + 80, c);
        }
        // Lane 0 holds pixels 0..15, lane 1 pixels 16..31: the packed bytes come out in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), GreyOf(Split(a, b, c), w01, w2z));
    }
    return i;
}

// Sets out[i] = in[count-1-i]. With count 40, the block in[8..39] fills out[0..31], and the tail
// loop copies in[7..0] into out[32..39].
RT_AVX2 void ReverseBytes(const BYTE* in, BYTE* out, DWORD count) {
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    DWORD i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + count - 32 - i));
        // The shuffle reverses each 16-byte lane and 0x4E swaps the two lanes, which together give
        // a full 32-byte reversal.
        v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    for (; i < count; ++i) out[i] = in[count - 1 - i];
}

// 16 x 16 bytes: rows in[0..15] (stride inStride) become columns of out (stride outStride).
RT_AVX2 inline void Transpose16(const BYTE* in, size_t inStride, BYTE* out, size_t outStride) {
    __m128i r[16], a[16], b[16], c[16];
    for (int j = 0; j < 16; ++j) r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j * inStride));
    // Interleaves at 8, 16, 32 and then 64 bits, the four stages of a 16 x 16 byte transpose.
    for (int p = 0; p < 8; ++p) {
        a[2 * p] = _mm_unpacklo_epi8(r[2 * p], r[2 * p + 1]);
        a[2 * p + 1] = _mm_unpackhi_epi8(r[2 * p], r[2 * p + 1]);
    }
    for (int j = 0; j < 4; ++j) {
        b[4 * j + 0] = _mm_unpacklo_epi16(a[4 * j], a[4 * j + 2]);
        b[4 * j + 1] = _mm_unpackhi_epi16(a[4 * j], a[4 * j + 2]);
        b[4 * j + 2] = _mm_unpacklo_epi16(a[4 * j + 1], a[4 * j + 3]);
        b[4 * j + 3] = _mm_unpackhi_epi16(a[4 * j + 1], a[4 * j + 3]);
    }
    for (int g = 0; g < 2; ++g)
        for (int q = 0; q < 4; ++q) {
            c[8 * g + 2 * q] = _mm_unpacklo_epi32(b[8 * g + q], b[8 * g + 4 + q]);
            c[8 * g + 2 * q + 1] = _mm_unpackhi_epi32(b[8 * g + q], b[8 * g + 4 + q]);
        }
    for (int m = 0; m < 8; ++m) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * m) * outStride), _mm_unpacklo_epi64(c[m], c[8 + m]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * m + 1) * outStride), _mm_unpackhi_epi64(c[m], c[8 + m]));
    }
}

// A full tile of 32 output rows whose pixels lie side by side in the source (stepR = +-3):
// each run of 32 source pixels becomes one column of the tile. Wide tiles keep the number
// of passes over the band's rows (each in a page of its own) low.
template <uint32_t W0, uint32_t W1, uint32_t W2>
RT_AVX2 void VectorTile(const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels, BYTE* scratch) {
    constexpr int kRows = 32;
    const __m256i w01 = _mm256_set1_epi16(static_cast<short>(W0 | (W1 << 8)));
    const __m256i w2z = _mm256_set1_epi16(static_cast<short>(W2));
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // With stepR = -3, the run's first pixel lies highest in memory. p steps back 31 pixels (93
    // bytes) so the 32 pixels can be read forward, and the greys are then reversed so that byte k
    // still belongs to tile row k.
    const int64_t lead = stepR < 0 ? (kRows - 1) * stepR : 0;  // the run's lowest address
    for (DWORD i = 0; i < rowPixels; ++i) {
        const BYTE* p = start + static_cast<int64_t>(i) * stepI + lead;
        if (i + 4 < rowPixels) {
            // Source rows further on lie in other pages: fetch them ahead.
            const BYTE* ahead = p + 4 * stepI;
            _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(ahead + 48), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(ahead + 95), _MM_HINT_T0);
        }
        // Lane 0 holds pixels 0..15 of the run, lane 1 pixels 16..31.
        __m256i g = GreyOf(Split(Pair(p, p + 48), Pair(p + 16, p + 64), Pair(p + 32, p + 80)), w01, w2z);
        if (stepR < 0) g = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(g, reverse), 0x4E);
        // scratch holds one group of 32 greys for each output pixel i, with tile row k at byte k
        // of the group, so it needs rowPixels * 32 bytes.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(scratch + static_cast<size_t>(i) * kRows), g);
    }
    DWORD j = 0;
    // Each block of 16 pixels takes two 16 x 16 transposes, one for tile rows 0..15 and one for
    // rows 16..31. The last rowPixels mod 16 pixels are copied one by one.
    for (; j + 16 <= rowPixels; j += 16)
        for (int half = 0; half < 2; ++half)
            Transpose16(scratch + static_cast<size_t>(j) * kRows + half * 16, kRows,
                        tile + static_cast<size_t>(half * 16) * rowPixels + j, rowPixels);
    for (; j < rowPixels; ++j)
        for (int k = 0; k < kRows; ++k)
            tile[static_cast<size_t>(k) * rowPixels + j] = scratch[static_cast<size_t>(j) * kRows + k];
}

RT_AVX2 void VectorInvert(BYTE* bytes, size_t count) {
    const __m256i ones = _mm256_set1_epi8(-1);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm256_xor_si256(v, ones));
    }
    for (; i < count; ++i) bytes[i] = static_cast<BYTE>(~bytes[i]);
}

// Any step other than 3 or -3, or a processor without AVX2, sends the whole row through PlainRun.
template <uint32_t W0, uint32_t W1, uint32_t W2>
RT_AVX2 void Run24(BYTE* start, int64_t step, BYTE* out, DWORD count, bool invert, BYTE* scratch, const BYTE* next) {
    if (Vector() && (step == 3 || step == -3)) {
        const __m256i w01 = _mm256_set1_epi16(static_cast<short>(W0 | (W1 << 8)));
        const __m256i w2z = _mm256_set1_epi16(static_cast<short>(W2));
        if (step == 3) {
            DWORD done = VectorRun(start, out, count, invert, w01, w2z, next);
            PlainRun<W0, W1, W2>(start + 3 * static_cast<int64_t>(done), 3, out + done, count - done, invert);
        } else {
            // The row read backwards: convert it forwards, then reverse.
            BYTE* low = start - 3 * (static_cast<int64_t>(count) - 1);
            // scratch takes count bytes here, and the reversed copy then goes to out.
            DWORD done = VectorRun(low, scratch, count, invert, w01, w2z, next);
            PlainRun<W0, W1, W2>(low + 3 * static_cast<int64_t>(done), 3, scratch + done, count - done, invert);
            ReverseBytes(scratch, out, count);
        }
        return;
    }
    PlainRun<W0, W1, W2>(start, step, out, count, invert);
}

template <uint32_t W0, uint32_t W1, uint32_t W2>
RT_AVX2 void Tile24(const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels, LONG rows,
                    BYTE* scratch) {
    // Only a full tile (rows equal to kConvertTileRows) whose rows run along adjacent source
    // pixels takes the vector path; a short last tile goes through the plain loop.
    if (Vector() && rows == kConvertTileRows && (stepR == 3 || stepR == -3)) {
        VectorTile<W0, W1, W2>(start, stepI, stepR, tile, rowPixels, scratch);
        return;
    }
    PlainTile<W0, W1, W2>(start, stepI, stepR, tile, rowPixels, rows);
}

// 8-bit tiles copy bytes unchanged and never invert, as PlainTile does.
void Tile8(const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels, LONG rows) {
    for (DWORD i = 0; i < rowPixels; ++i) {
        const BYTE* p = start + static_cast<int64_t>(i) * stepI;
        BYTE* o = tile + i;
        for (LONG k = 0; k < rows; ++k, p += stepR, o += rowPixels) *o = *p;
    }
}

}  // namespace

// Takes effect on the next kernel call, and AVX2 must still be present for the vector path.
void UseVectorKernels(bool use) { g_vectorAllowed = use; }

// step is the signed byte distance in the source between neighbouring output pixels. For Copy it
// is used as is, and invert complements each byte in place before the byte is copied.
void ConvertRun(GreyKernel kernel, BYTE* start, int64_t step, BYTE* out, DWORD count, bool invert, BYTE* scratch,
                const BYTE* next) {
    switch (kernel) {
    case GreyKernel::RGB: Run24<30, 59, 11>(start, step, out, count, invert, scratch, next); return;
    // BGR swaps the outer weights, so 30 still falls on red, which sits in byte 2 of a BGR pixel.
    case GreyKernel::BGR: Run24<11, 59, 30>(start, step, out, count, invert, scratch, next); return;
    case GreyKernel::Copy:
        for (DWORD i = 0; i < count; ++i, start += step) {
            if (invert) *start = static_cast<BYTE>(~*start);
            out[i] = *start;
        }
        return;
    }
}

void ConvertTile(GreyKernel kernel, const BYTE* start, int64_t stepI, int64_t stepR, BYTE* tile, DWORD rowPixels,
                 LONG rows, BYTE* scratch) {
    switch (kernel) {
    case GreyKernel::RGB: Tile24<30, 59, 11>(start, stepI, stepR, tile, rowPixels, rows, scratch); return;
    case GreyKernel::BGR: Tile24<11, 59, 30>(start, stepI, stepR, tile, rowPixels, rows, scratch); return;
    case GreyKernel::Copy: Tile8(start, stepI, stepR, tile, rowPixels, rows); return;
    }
}

// The band conversion calls this for source rows it does not convert, so the negative still covers
// the whole band.
void InvertBytes(BYTE* bytes, size_t count) {
    if (Vector()) {
        VectorInvert(bytes, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(~bytes[i]);
}

}  // namespace cmnd
