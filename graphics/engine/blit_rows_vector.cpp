// The vector row converters of the blit engine's fast-path table: the 24-bit byte exchange of
// 1:1 rows (8 pixels per step with AVX2, 21 with AVX-512) and the shuffle-table gather of sampled
// 24-bit rows (stretched or mirrored; 16 bytes per step with SSSE3, 64 with AVX-512), with the
// table each transfer builds for the latter.
#include "blit_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace graphics::blit {

// ---- The shuffle table of a sampled 24-bit span ----

namespace {

// Byte o of the converted span: byte (o mod 3) of span pixel o / 3, taken from the source
// pixel's byte in the same place, or the opposite one when the first and third are exchanged.
int64_t SourceByte(const int64_t* columns, size_t o, bool swap) {
    const size_t b = o % 3;
    return 3 * columns[o / 3] + int64_t(swap ? 2 - b : b);
}

void GatherBytes(const RowSpan& span, const BYTE* row, BYTE* out, size_t from, size_t to) {
    for (size_t o = from; o < to; ++o) out[o] = row[SourceByte(span.columns, o, span.shuffleSwap)];
}

}  // namespace

bool ShuffleTable::Build(const int64_t* columns, size_t count, bool swap, size_t blockBytes) {
    blocks = 0;
    if (columns == nullptr || count == 0 || blockBytes == 0) return true;
    const int64_t width = int64_t(blockBytes);
    int64_t maxColumn = 0;
    for (size_t i = 0; i < count; ++i) maxColumn = std::max(maxColumn, columns[i]);
    // Loads stay inside the pixels of the row: [0, 3 x (highest column + 1)).
    const int64_t limit = 3 * (maxColumn + 1);
    if (limit > int64_t(std::numeric_limits<uint32_t>::max())) return true;  // the plain gather serves
    const size_t n = count * 3 / blockBytes;
    offsets.reset(new (std::nothrow) uint32_t[n]);
    masks.reset(new (std::nothrow) BYTE[n * blockBytes]);
    if (n != 0 && (!offsets || !masks)) return false;
    for (size_t k = 0; k < n; ++k) {
        const size_t first = blockBytes * k;
        int64_t lo = std::numeric_limits<int64_t>::max(), hi = -1;
        for (size_t j = 0; j < blockBytes; ++j) {
            const int64_t s = SourceByte(columns, first + j, swap);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        // The loaded bytes start at the lowest byte needed, or earlier at the row's end.
        const int64_t base = limit >= width ? std::min(lo, limit - width) : -1;
        if (base < 0 || hi >= base + width) {
            offsets[k] = kScalarBlock;
            continue;
        }
        offsets[k] = uint32_t(base);
        for (size_t j = 0; j < blockBytes; ++j) masks[first + j] = BYTE(SourceByte(columns, first + j, swap) - base);
    }
    blocks = n;
    return true;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Makes the output of `blocks` consecutive table entries, none of them marked.
using TableRun = void (*)(const BYTE* row, const uint32_t* offsets, const BYTE* masks, BYTE* out, size_t blocks);

// Walks the span's table: runs of entries go to `run`, marked entries and the bytes after the
// last entry are gathered byte by byte.
void GatherThroughTable(const RowSpan& span, const BYTE* row, BYTE* out, size_t blockBytes, TableRun run) {
    const size_t blocks = span.shuffleBlocks;
    const uint32_t* offsets = span.shuffleOffsets;
    size_t k = 0;
    while (k < blocks) {
        if (offsets[k] == ShuffleTable::kScalarBlock) {
            GatherBytes(span, row, out, blockBytes * k, blockBytes * (k + 1));
            ++k;
            continue;
        }
        size_t end = k + 1;
        while (end < blocks && offsets[end] != ShuffleTable::kScalarBlock) ++end;
        run(row, offsets + k, span.shuffleMasks + blockBytes * k, out + blockBytes * k, end - k);
        k = end;
    }
    GatherBytes(span, row, out, blockBytes * blocks, span.count * 3);
}

// Sixteen output bytes an entry: one load at the entry's offset, one byte shuffle.
__attribute__((target("ssse3"))) void ShuffleRun16(const BYTE* row, const uint32_t* offsets, const BYTE* masks,
                                                   BYTE* out, size_t blocks) {
    for (size_t k = 0; k < blocks; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + offsets[k]));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 16 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_shuffle_epi8(v, m));
    }
}

// Sixty-four output bytes an entry: one load, one byte permutation across the register.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ShuffleRun64(const BYTE* row, const uint32_t* offsets,
                                                                          const BYTE* masks, BYTE* out,
                                                                          size_t blocks) {
    for (size_t k = 0; k < blocks; ++k) {
        const __m512i v = _mm512_loadu_si512(row + offsets[k]);
        const __m512i m = _mm512_loadu_si512(masks + 64 * k);
        _mm512_storeu_si512(out + 64 * k, _mm512_maskz_permutexvar_epi8(~__mmask64(0), m, v));
    }
}

}  // namespace

void ShuffleGather24Ssse3(const RowSpan& span, const BYTE* row, BYTE* out) {
    GatherThroughTable(span, row, out, 16, &ShuffleRun16);
}

void ShuffleGather24Avx512(const RowSpan& span, const BYTE* row, BYTE* out) {
    GatherThroughTable(span, row, out, 64, &ShuffleRun64);
}

namespace {

__attribute__((target("avx2"))) void SwapFirstAndThirdAvx2(const BYTE* p, BYTE* out, size_t pixels) {
    const __m256i shuffle = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1,  //
                                             2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
    const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    size_t i = 0;
    // Eight pixels a step: 24 bytes out, stored as 32 whose last 8 the next step rewrites; the
    // second load reads 4 bytes past the eight pixels.
    const size_t bytes = 3 * pixels;
    for (; 3 * i + 28 <= bytes; i += 8) {
        const BYTE* s = p + 3 * i;
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, shuffle), pack);
        if (3 * i + 32 <= bytes) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * i), packed);
        } else {
            // The last step: exactly the 24 bytes.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * i + 16), _mm256_extracti128_si256(packed, 1));
        }
    }
    for (; i < pixels; ++i) {
        out[3 * i] = p[3 * i + 2];
        out[3 * i + 1] = p[3 * i + 1];
        out[3 * i + 2] = p[3 * i];
    }
}

// Twenty-one pixels (63 bytes) per step: one masked load, one byte permutation across the
// whole register, one masked store; the masks keep the last step inside the span.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void SwapFirstAndThirdAvx512(const BYTE* p, BYTE* out,
                                                                                     size_t pixels) {
    alignas(64) static const BYTE kIndex[64] = {
        2,  1,  0,  5,  4,  3,  8,  7,  6,  11, 10, 9,  14, 13, 12, 17, 16, 15, 20, 19, 18, 23,
        22, 21, 26, 25, 24, 29, 28, 27, 32, 31, 30, 35, 34, 33, 38, 37, 36, 41, 40, 39, 44, 43,
        42, 47, 46, 45, 50, 49, 48, 53, 52, 51, 56, 55, 54, 59, 58, 57, 62, 61, 60, 63};
    const __m512i index = _mm512_load_si512(kIndex);
    constexpr size_t kStep = 21;
    const __mmask64 full = (__mmask64(1) << 63) - 1;
    size_t i = 0;
    for (; i + kStep <= pixels; i += kStep) {
        const __m512i v = _mm512_maskz_loadu_epi8(full, p + 3 * i);
        _mm512_mask_storeu_epi8(out + 3 * i, full, _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, v));
    }
    if (i < pixels) {
        const __mmask64 rest = (__mmask64(1) << (3 * (pixels - i))) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(rest, p + 3 * i);
        _mm512_mask_storeu_epi8(out + 3 * i, rest, _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, v));
    }
}

}  // namespace

void SwapRow24Avx512(const RowSpan& span, const BYTE* row, BYTE* out) {
    SwapFirstAndThirdAvx512(row + 3 * span.columns[0], out, span.count);
}

void SwapRow24Avx2(const RowSpan& span, const BYTE* row, BYTE* out) {
    SwapFirstAndThirdAvx2(row + 3 * span.columns[0], out, span.count);
}

#endif

}  // namespace graphics::blit
