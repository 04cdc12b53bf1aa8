// Inside the software blit engine: the row stages a transfer runs for each source row (convert
// the span to destination-order triples, then to the destination's format), the table of fast
// row converters chosen by source format and column layout, and the clipping helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/image_buffer.h"
#include "graphics/soft_blit.h"
#include "windows.h"

namespace graphics::blit {

enum class DestMode { Rgb24, Grey8, Mono1 };

// One converted colour as the three bytes a 24-bit destination receives.
struct Triple {
    BYTE c0, c1, c2;
};

inline Triple FromTableEntry(DWORD e) {
    return Triple{BYTE((e >> 16) & 0xFF), BYTE((e >> 8) & 0xFF), BYTE(e & 0xFF)};
}

// Everything one transfer needs to turn a source row span into destination-order triples.
struct RowSpan {
    const int64_t* columns = nullptr;  // source column per span pixel
    size_t count = 0;
    bool contiguous = false;  // columns[i] == columns[0] + i
    bool stream = false;      // write the output past the cache
    // The shuffle table of a sampled 24-bit span (see ShuffleTable), for the converters that
    // use one: entry k makes output bytes Bk .. Bk + B - 1 (B: the table's block bytes).
    const uint32_t* shuffleOffsets = nullptr;
    const BYTE* shuffleMasks = nullptr;
    size_t shuffleBlocks = 0;
    bool shuffleSwap = false;  // the first and third bytes exchanged
};

// A fast row converter: the span of `row` as `span.count` triples at `out`.
using FastRowFn = void (*)(const RowSpan& span, const BYTE* row, BYTE* out);

// For every B bytes of a sampled 24-bit span's output (B = 16 or 64, the converter's register
// width): the source row offset of B bytes that hold them all and the byte shuffle that picks
// them (the column map is the same for every row, so the table is built once per transfer).
// An entry whose bytes lie further apart, or whose load would pass the row's pixels, is marked
// kScalarBlock and gathered byte by byte.
struct ShuffleTable {
    static constexpr uint32_t kScalarBlock = 0xFFFFFFFFu;
    std::unique_ptr<uint32_t[]> offsets;
    std::unique_ptr<BYTE[]> masks;
    size_t blocks = 0;
    // False when out of memory.
    bool Build(const int64_t* columns, size_t count, bool swap, size_t blockBytes);
};

#if defined(__x86_64__) || defined(__i386__)
// The vector converters of blit_rows_vector.cpp.
void ShuffleGather24Ssse3(const RowSpan& span, const BYTE* row, BYTE* out);   // with a 16-byte shuffle table
void ShuffleGather24Avx512(const RowSpan& span, const BYTE* row, BYTE* out);  // with a 64-byte one
void SwapRow24Avx2(const RowSpan& span, const BYTE* row, BYTE* out);        // 1:1, first and third exchanged
void SwapRow24Avx512(const RowSpan& span, const BYTE* row, BYTE* out);      // the same with AVX-512 VBMI
#endif

// One entry of the fast-path table: the source format and column layout it serves.
struct FastPath {
    const char* name;
    int depth;            // source bits per pixel (after run-length decoding)
    WORD flagsSet;        // source flags that must be set
    WORD flagsClear;      // source flags that must be clear
    bool needsContiguous; // columns must run 1:1, unmirrored
    bool vector;          // uses vector instructions (see UseVectorBlitPaths)
    FastRowFn convert;
    BlitIsa isa = BlitIsa::Ssse3;  // the instructions a vector entry needs
    size_t shuffleBlock = 0;        // bytes per entry of the span's shuffle table it needs; 0: none
};

// The first fast path of the table that serves a source of `depth` and `flags` with the given
// column layout, under the current switches; null: the general converter.
const FastPath* ChooseFastPath(int depth, WORD flags, bool contiguous);

// The general converter: every source depth, translation, and any column map, one pixel at a
// time (repeated columns fetched once).
struct Converter {
    RowSpan span;
    int depth = 0;
    WORD flags = 0;
    XLATEOBJ* translation = nullptr;
    Triple palette[256] = {};
    BYTE* alpha = nullptr;  // per-pixel alpha out (32-bit sources with IMGF_ALPHA)
    const FastPath* fast = nullptr;

    void Convert(const BYTE* row, BYTE* out);

private:
    DWORD lastIn = 0, lastOut = 0;
    bool haveLast = false;
    DWORD Translate(DWORD value);
    template <class Fetch>
    void Each(BYTE* out, Fetch fetch);
};

// c + MulDiv(255 - c, 100 - percent, 100), rounded half away from zero, kept in 0..255.
BYTE Lighten(BYTE c, int percent);
void TriplesToGrey(const BYTE* triples, BYTE* grey, size_t count);
// Pixel i of the span lands at bit (bitOffset + i), counted from the most significant bit; a
// bit is set for pure white only.
void TriplesToBits(const BYTE* triples, BYTE* bits, size_t count, unsigned bitOffset);
// Orders the processor's streamed stores after a transfer that wrote past the cache.
void FinishStreaming();

// ---- Clipping ----

struct Span {
    int64_t left, top, right, bottom;
};

// The span limited to the destination picture and the clip; false when nothing is left.
bool ClipToPictureAndClip(Span* span, LONG destinationWidth, LONG destinationHeight, const RECT* clip);

// The destination rectangle limited to its picture, the clip and the pixels whose sampled
// source lies in the source picture; the sampled source edges out. False when nothing is left.
bool ClipSampledRect(RECT* destinationOut, RECT* sourceOut, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                     LONG destinationWidth, LONG destinationHeight, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                     LONG sourceWidth, LONG sourceHeight, const RECT* clip, bool mirrorX, bool mirrorY);

}  // namespace graphics::blit
