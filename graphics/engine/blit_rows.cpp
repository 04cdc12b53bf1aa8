// The row stages of the software blit engine: the general converter, the fast row converters
// and their table, and the conversion of triples to grey and to bits.
#include "blit_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <tmmintrin.h>
#endif

#include "graphics/brush.h"

namespace graphics {
namespace {

std::atomic<bool> g_vectorPaths{true};
std::atomic<bool> g_fastPaths{true};
std::atomic<BlitIsa> g_widestIsa{BlitIsa::Avx512Vbmi};

}  // namespace

void UseVectorBlitPaths(bool use) { g_vectorPaths = use; }
void UseFastBlitPaths(bool use) { g_fastPaths = use; }
void LimitVectorBlitPaths(BlitIsa widest) { g_widestIsa = widest; }

namespace blit {
namespace {

// ---- Fast row converters ----

// Copies `pixels` 3-byte pixels exchanging their first and third bytes.
void SwapFirstAndThirdPortable(const BYTE* p, BYTE* out, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        out[3 * i] = p[3 * i + 2];
        out[3 * i + 1] = p[3 * i + 1];
        out[3 * i + 2] = p[3 * i];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Byte shuffles that turn three 16-byte input blocks (16 pixels) into three output blocks:
// m[v][w] picks from input block w the bytes of output block v (0x80: none).
struct SwapMasks {
    alignas(16) BYTE m[3][3][16];
    SwapMasks() {
        for (int v = 0; v < 3; ++v)
            for (int w = 0; w < 3; ++w)
                for (int j = 0; j < 16; ++j) {
                    const int out = 16 * v + j, pixel = out / 3, byte = out % 3;
                    const int from = 3 * pixel + 2 - byte;
                    m[v][w][j] = BYTE(from / 16 == w ? from % 16 : 0x80);
                }
    }
};
const SwapMasks kSwapMasks;

// Sixteen pixels per step. With `stream` the output blocks bypass the cache (for pictures far
// larger than it), as a large memcpy does; FinishStreaming fences after the transfer.
__attribute__((target("ssse3"))) void SwapFirstAndThirdSsse3(const BYTE* p, BYTE* out, size_t pixels, bool stream) {
    size_t i = 0;
    if (stream) {
        while (i < pixels && (reinterpret_cast<uintptr_t>(out + 3 * i) & 15) != 0) ++i;
        SwapFirstAndThirdPortable(p, out, i);
    }
    const auto* m = reinterpret_cast<const __m128i*>(&kSwapMasks.m[0][0][0]);
    for (; i + 16 <= pixels; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i + 32));
        const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, m[0]), _mm_shuffle_epi8(b, m[1]));
        const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[3]), _mm_shuffle_epi8(b, m[4])),
                                        _mm_shuffle_epi8(c, m[5]));
        const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(b, m[7]), _mm_shuffle_epi8(c, m[8]));
        auto* d = reinterpret_cast<__m128i*>(out + 3 * i);
        if (stream) {
            _mm_stream_si128(d, o0);
            _mm_stream_si128(d + 1, o1);
            _mm_stream_si128(d + 2, o2);
        } else {
            _mm_storeu_si128(d, o0);
            _mm_storeu_si128(d + 1, o1);
            _mm_storeu_si128(d + 2, o2);
        }
    }
    SwapFirstAndThirdPortable(p + 3 * i, out + 3 * i, pixels - i);
}

// Asked when first needed rather than at load: the library is loaded again for every
// printer context, and asking the processor is slow under a hypervisor.
bool HaveSsse3() {
    static const bool have = IsProcessorFeaturePresent(PF_SSSE3_INSTRUCTIONS_AVAILABLE) != FALSE;
    return have;
}
bool HaveAvx2() {
    static const bool have = IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) != FALSE;
    return have;
}
// VBMI and BW have no feature number of their own: the processor is asked (cpuid leaf 7)
// once the system is known to run AVX-512 code.
bool HaveAvx512Vbmi() {
    static const bool have = [] {
        if (!IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE)) return false;
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & (1u << 30)) != 0 && (c & (1u << 1)) != 0;
    }();
    return have;
}

void SwapRow24Ssse3(const RowSpan& span, const BYTE* row, BYTE* out) {
    SwapFirstAndThirdSsse3(row + 3 * span.columns[0], out, span.count, span.stream);
}
#endif

void CopyRow24(const RowSpan& span, const BYTE* row, BYTE* out) {
    std::memcpy(out, row + 3 * span.columns[0], span.count * 3);
}

void SwapRow24(const RowSpan& span, const BYTE* row, BYTE* out) {
    SwapFirstAndThirdPortable(row + 3 * span.columns[0], out, span.count);
}

// Sampled columns, in order or with the first and third bytes exchanged.
template <bool kSwap>
void GatherRow24(const RowSpan& span, const BYTE* row, BYTE* out) {
    // Held in locals: stores through `out` could otherwise alias the span and force reloads.
    const size_t count = span.count;
    const int64_t* columns = span.columns;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* p = row + 3 * columns[i];
        out[3 * i] = p[kSwap ? 2 : 0];
        out[3 * i + 1] = p[1];
        out[3 * i + 2] = p[kSwap ? 0 : 2];
    }
}

constexpr WORD kOrderFlags = IMGF_RGB | IMGF_XLATE;

// First match wins: the vector entries stand before the plain ones they replace.
const FastPath kFastPaths[] = {
    {"24-bit in order, 1:1", 24, IMGF_RGB, IMGF_XLATE, true, false, &CopyRow24},
#if defined(__x86_64__) || defined(__i386__)
    {"24-bit exchanged, 1:1, AVX-512", 24, 0, kOrderFlags, true, true, &SwapRow24Avx512, BlitIsa::Avx512Vbmi},
    {"24-bit exchanged, 1:1, AVX2", 24, 0, kOrderFlags, true, true, &SwapRow24Avx2, BlitIsa::Avx2},
    {"24-bit exchanged, 1:1, SSSE3", 24, 0, kOrderFlags, true, true, &SwapRow24Ssse3},
#endif
    {"24-bit exchanged, 1:1", 24, 0, kOrderFlags, true, false, &SwapRow24},
#if defined(__x86_64__) || defined(__i386__)
    {"24-bit in order, sampled, AVX-512", 24, IMGF_RGB, IMGF_XLATE, false, true, &ShuffleGather24Avx512,
     BlitIsa::Avx512Vbmi, 64},
    {"24-bit exchanged, sampled, AVX-512", 24, 0, kOrderFlags, false, true, &ShuffleGather24Avx512,
     BlitIsa::Avx512Vbmi, 64},
    {"24-bit in order, sampled, SSSE3", 24, IMGF_RGB, IMGF_XLATE, false, true, &ShuffleGather24Ssse3, BlitIsa::Ssse3,
     16},
    {"24-bit exchanged, sampled, SSSE3", 24, 0, kOrderFlags, false, true, &ShuffleGather24Ssse3, BlitIsa::Ssse3, 16},
#endif
    {"24-bit in order, sampled", 24, IMGF_RGB, IMGF_XLATE, false, false, &GatherRow24<false>},
    {"24-bit exchanged, sampled", 24, 0, kOrderFlags, false, false, &GatherRow24<true>},
};

bool VectorAvailable(const FastPath& path) {
#if defined(__x86_64__) || defined(__i386__)
    if (!g_vectorPaths || path.isa > g_widestIsa.load()) return false;
    switch (path.isa) {
        case BlitIsa::Avx512Vbmi: return HaveAvx512Vbmi();
        case BlitIsa::Avx2: return HaveAvx2();
        case BlitIsa::Ssse3: return HaveSsse3();
    }
    return false;
#else
    (void)path;
    return false;
#endif
}

}  // namespace

const FastPath* ChooseFastPath(int depth, WORD flags, bool contiguous) {
    if (!g_fastPaths) return nullptr;
    for (const FastPath& path : kFastPaths) {
        if (path.depth != depth || (flags & path.flagsSet) != path.flagsSet || (flags & path.flagsClear) != 0) continue;
        if (path.needsContiguous && !contiguous) continue;
        if (path.vector && !VectorAvailable(path)) continue;
        return &path;
    }
    return nullptr;
}

// ---- The general converter ----

inline Triple FromTranslated(DWORD v) { return Triple{BYTE(v & 0xFF), BYTE((v >> 8) & 0xFF), BYTE((v >> 16) & 0xFF)}; }

DWORD Converter::Translate(DWORD value) {
    if (!haveLast || value != lastIn) {
        lastIn = value;
        lastOut = XLATEOBJ_iXlate(translation, value);
        haveLast = true;
    }
    return lastOut;
}

template <class Fetch>
void Converter::Each(BYTE* out, Fetch fetch) {
    const size_t count = span.count;
    const int64_t* columns = span.columns;
    int64_t previous = -1;
    Triple t{0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const int64_t x = columns[i];
        if (x != previous) {
            t = fetch(x);
            previous = x;
        }
        out[3 * i] = t.c0;
        out[3 * i + 1] = t.c1;
        out[3 * i + 2] = t.c2;
    }
}

void Converter::Convert(const BYTE* row, BYTE* out) {
    if (fast != nullptr) {
        fast->convert(span, row, out);
        return;
    }
    const bool translate = (flags & IMGF_XLATE) != 0, keep = (flags & IMGF_RGB) != 0;
    // 24- and 32-bit pixels: b0, b1, b2 in the destination's order, or first and third exchanged.
    auto direct = [keep](const BYTE* p) { return keep ? Triple{p[0], p[1], p[2]} : Triple{p[2], p[1], p[0]}; };
    switch (depth) {
        case 1:
            Each(out, [&](int64_t x) { return palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; });
            break;
        case 4:
            Each(out, [&](int64_t x) { return palette[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)]; });
            break;
        case 8:
            Each(out, [&](int64_t x) { return palette[row[x]]; });
            break;
        case 16:
            Each(out, [&](int64_t x) {
                const DWORD v = DWORD(row[2 * x]) | (DWORD(row[2 * x + 1]) << 8);
                if (translate) return FromTranslated(Translate(v));
                const BYTE c2 = BYTE((v & 0x1F) << 3);
                if (flags & IMGF_565) return Triple{BYTE((v >> 8) & 0xF8), BYTE((v >> 3) & 0xFC), c2};
                return Triple{BYTE((v >> 7) & 0xF8), BYTE((v >> 2) & 0xF8), c2};
            });
            break;
        case 24:
            Each(out, [&](int64_t x) {
                const BYTE* p = row + 3 * x;
                if (translate) return FromTranslated(Translate(DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16)));
                return direct(p);
            });
            break;
        case 32:
            if (alpha != nullptr) {
                for (size_t i = 0; i < span.count; ++i) alpha[i] = row[4 * span.columns[i] + 3];
            }
            Each(out, [&](int64_t x) {
                const BYTE* p = row + 4 * x;
                if (translate)
                    return FromTranslated(
                        Translate(DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24)));
                return direct(p);
            });
            break;
        default:
            std::memset(out, 0, span.count * 3);
            break;
    }
}

// ---- After conversion ----

BYTE Lighten(BYTE c, int percent) {
    const int64_t num = static_cast<int64_t>(255 - c) * (100 - percent);
    const int64_t delta = num >= 0 ? (num + 50) / 100 : -((-num + 50) / 100);
    return static_cast<BYTE>(std::clamp<int64_t>(c + delta, 0, 255));
}

void TriplesToGrey(const BYTE* triples, BYTE* grey, size_t count) {
    for (size_t i = 0; i < count; ++i) grey[i] = GreyOf(triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]);
}

void TriplesToBits(const BYTE* triples, BYTE* bits, size_t count, unsigned bitOffset) {
    std::memset(bits, 0, (bitOffset + count + 7) / 8);
    for (size_t i = 0; i < count; ++i) {
        if (triples[3 * i] == 255 && triples[3 * i + 1] == 255 && triples[3 * i + 2] == 255) {
            const size_t p = bitOffset + i;
            bits[p >> 3] |= BYTE(0x80 >> (p & 7));
        }
    }
}

void FinishStreaming() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence();
#endif
}

}  // namespace blit

const char* BlitFastPathName(WORD sourceBitsPerPixel, WORD sourceFlags, bool oneToOne) {
    const blit::FastPath* path = blit::ChooseFastPath(sourceBitsPerPixel, sourceFlags, oneToOne);
    return path ? path->name : nullptr;
}

}  // namespace graphics
