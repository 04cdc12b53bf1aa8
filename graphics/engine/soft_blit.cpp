// The software blit engine.
#include "graphics/soft_blit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "graphics/raster_ops.h"
#include "rect_ops.h"

namespace graphics {
namespace {

enum class DestMode { Rgb24, Grey8, Mono1 };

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
// kSwapMasks[v][w] picks from input block w the bytes of output block v (0x80: none).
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
// larger than it), as a large memcpy does; the caller fences after the transfer.
__attribute__((target("ssse3"))) void SwapFirstAndThirdSsse3(const BYTE* p, BYTE* out, size_t pixels, bool stream) {
    size_t i = 0;
    if (stream) {
        while (i < pixels && (reinterpret_cast<uintptr_t>(out + 3 * i) & 15) != 0) ++i;
        i = std::min(i, pixels);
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

const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif

void SwapFirstAndThird(const BYTE* p, BYTE* out, size_t pixels, bool stream) {
#if defined(__x86_64__) || defined(__i386__)
    if (kHaveSsse3) {
        SwapFirstAndThirdSsse3(p, out, pixels, stream);
        return;
    }
#endif
    SwapFirstAndThirdPortable(p, out, pixels);
}

// Destinations this large are written past the cache.
constexpr size_t kStreamingBytes = size_t(8) << 20;

template <class T>
std::unique_ptr<T[]> TryAllocate(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

size_t NextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

inline BYTE Lighten(BYTE c, int percent) {
    // c + MulDiv(255 - c, 100 - percent, 100), rounded half away from zero, kept in 0..255.
    const int64_t num = static_cast<int64_t>(255 - c) * (100 - percent);
    const int64_t delta = num >= 0 ? (num + 50) / 100 : -((-num + 50) / 100);
    return static_cast<BYTE>(std::clamp<int64_t>(c + delta, 0, 255));
}

// Finds, within [first, last), the sub-range of destination offsets whose sampled source
// index lies in [0, sourceSize). The sampling is monotonic, so the valid offsets form one range.
bool ClipAxis(int64_t first, int64_t last, int64_t destStart, int64_t dw, int64_t sourceStart, int64_t sw,
              bool mirror, int64_t sourceSize, int64_t* outFirst, int64_t* outLast, int64_t* sourceMin,
              int64_t* sourceMax) {
    auto sourceOf = [&](int64_t x) {
        const int64_t s = CentreSample(x - destStart, dw, sw);
        return mirror ? sourceStart + sw - 1 - s : sourceStart + s;
    };
    auto valid = [&](int64_t x) {
        const int64_t s = sourceOf(x);
        return s >= 0 && s < sourceSize;
    };
    int64_t a = first;
    while (a < last && !valid(a)) ++a;
    if (a >= last) return false;
    int64_t b = last - 1;
    while (b > a && !valid(b)) --b;
    *outFirst = a;
    *outLast = b + 1;
    const int64_t sa = sourceOf(a), sb = sourceOf(b);
    *sourceMin = std::min(sa, sb);
    *sourceMax = std::max(sa, sb) + 1;
    return true;
}

struct Span {
    int64_t left, top, right, bottom;
};

bool ClipToPictureAndClip(Span* span, LONG destinationWidth, LONG destinationHeight, const RECT* clip) {
    span->left = std::max<int64_t>(span->left, 0);
    span->top = std::max<int64_t>(span->top, 0);
    span->right = std::min<int64_t>(span->right, destinationWidth);
    span->bottom = std::min<int64_t>(span->bottom, destinationHeight);
    if (clip != nullptr) {
        span->left = std::max<int64_t>(span->left, clip->left);
        span->top = std::max<int64_t>(span->top, clip->top);
        span->right = std::min<int64_t>(span->right, clip->right);
        span->bottom = std::min<int64_t>(span->bottom, clip->bottom);
    }
    return span->left < span->right && span->top < span->bottom;
}

bool ClipSampledRect(RECT* destinationOut, RECT* sourceOut, int64_t dx, int64_t dy, int64_t dw, int64_t dh,
                     LONG destinationWidth, LONG destinationHeight, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                     LONG sourceWidth, LONG sourceHeight, const RECT* clip, bool mirrorX, bool mirrorY) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    Span span{dx, dy, dx + dw, dy + dh};
    if (!ClipToPictureAndClip(&span, destinationWidth, destinationHeight, clip)) return false;
    int64_t l, r, t, b, sl, sr, st, sb;
    if (!ClipAxis(span.left, span.right, dx, dw, sx, sw, mirrorX, sourceWidth, &l, &r, &sl, &sr)) return false;
    if (!ClipAxis(span.top, span.bottom, dy, dh, sy, sh, mirrorY, sourceHeight, &t, &b, &st, &sb)) return false;
    if (destinationOut) *destinationOut = RECT{LONG(l), LONG(t), LONG(r), LONG(b)};
    if (sourceOut) *sourceOut = RECT{LONG(sl), LONG(st), LONG(sr), LONG(sb)};
    return true;
}

// One converted colour as the three bytes a 24-bit destination receives.
struct Triple {
    BYTE c0, c1, c2;
};

inline Triple FromTableEntry(DWORD e) {
    return Triple{BYTE((e >> 16) & 0xFF), BYTE((e >> 8) & 0xFF), BYTE(e & 0xFF)};
}
inline Triple FromTranslated(DWORD v) { return Triple{BYTE(v & 0xFF), BYTE((v >> 8) & 0xFF), BYTE((v >> 16) & 0xFF)}; }

// Everything one transfer needs to turn a source row span into destination-order triples.
struct Converter {
    int depth = 0;
    WORD flags = 0;
    XLATEOBJ* translation = nullptr;
    Triple palette[256] = {};
    const int64_t* columns = nullptr;  // source column per span pixel
    size_t count = 0;
    bool contiguous = false;  // columns[i] == columns[0] + i
    bool stream = false;      // write direct output past the cache
    BYTE* alpha = nullptr;     // per-pixel alpha out (32-bit sources with IMGF_ALPHA)

    DWORD lastIn = 0, lastOut = 0;
    bool haveLast = false;

    DWORD Translate(DWORD value) {
        if (!haveLast || value != lastIn) {
            lastIn = value;
            lastOut = XLATEOBJ_iXlate(translation, value);
            haveLast = true;
        }
        return lastOut;
    }

    void Convert(const BYTE* row, BYTE* out) {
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
                if (flags & IMGF_XLATE) return FromTranslated(Translate(v));
                const BYTE c2 = BYTE((v & 0x1F) << 3);
                if (flags & IMGF_565) return Triple{BYTE((v >> 8) & 0xF8), BYTE((v >> 3) & 0xFC), c2};
                return Triple{BYTE((v >> 7) & 0xF8), BYTE((v >> 2) & 0xF8), c2};
            });
            break;
        case 24:
            Convert24(row, out);
            break;
        case 32:
            Convert32(row, out);
            break;
        default:
            std::memset(out, 0, count * 3);
            break;
        }
    }

    template <class Fetch>
    void Each(BYTE* out, Fetch fetch) {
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

    void Convert24(const BYTE* row, BYTE* out) {
        if (flags & IMGF_XLATE) {
            Each(out, [&](int64_t x) {
                const BYTE* p = row + 3 * x;
                return FromTranslated(Translate(DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16)));
            });
            return;
        }
        const bool keep = (flags & IMGF_RGB) != 0;
        if (contiguous) {
            const BYTE* p = row + 3 * columns[0];
            if (keep) {
                std::memcpy(out, p, count * 3);
            } else {
                SwapFirstAndThird(p, out, count, stream);
            }
            return;
        }
        if (keep) {
            for (size_t i = 0; i < count; ++i) {
                const BYTE* p = row + 3 * columns[i];
                out[3 * i] = p[0];
                out[3 * i + 1] = p[1];
                out[3 * i + 2] = p[2];
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                const BYTE* p = row + 3 * columns[i];
                out[3 * i] = p[2];
                out[3 * i + 1] = p[1];
                out[3 * i + 2] = p[0];
            }
        }
    }

    void Convert32(const BYTE* row, BYTE* out) {
        if (alpha != nullptr) {
            for (size_t i = 0; i < count; ++i) alpha[i] = row[4 * columns[i] + 3];
        }
        if (flags & IMGF_XLATE) {
            Each(out, [&](int64_t x) {
                const BYTE* p = row + 4 * x;
                return FromTranslated(
                    Translate(DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24)));
            });
            return;
        }
        const bool keep = (flags & IMGF_RGB) != 0;
        for (size_t i = 0; i < count; ++i) {
            const BYTE* p = row + 4 * columns[i];
            out[3 * i] = keep ? p[0] : p[2];
            out[3 * i + 1] = p[1];
            out[3 * i + 2] = keep ? p[2] : p[0];
        }
    }
};

void TriplesToGrey(const BYTE* triples, BYTE* grey, size_t count) {
    for (size_t i = 0; i < count; ++i) grey[i] = GreyOf(triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]);
}

// Pixel i of the span lands at bit (bitOffset + i), counted from the most significant bit.
void TriplesToBits(const BYTE* triples, BYTE* bits, size_t count, unsigned bitOffset) {
    std::memset(bits, 0, (bitOffset + count + 7) / 8);
    for (size_t i = 0; i < count; ++i) {
        if (triples[3 * i] == 255 && triples[3 * i + 1] == 255 && triples[3 * i + 2] == 255) {
            const size_t p = bitOffset + i;
            bits[p >> 3] |= BYTE(0x80 >> (p & 7));
        }
    }
}

}  // namespace

int64_t CentreSample(int64_t d, int64_t dw, int64_t sw) {
    if (dw == sw) return d;
    const __int128 numerator = static_cast<__int128>(4 * static_cast<__int128>(d) + 2) * sw;
    return static_cast<int64_t>((numerator / (2 * static_cast<__int128>(dw))) / 2);
}

BOOL ClipSameSize(RECT* destinationOut, RECT* sourceOut, LONG dx, LONG dy, LONG sx, LONG sy, LONG width, LONG height,
                  LONG destinationWidth, LONG destinationHeight, LONG sourceWidth, LONG sourceHeight, const RECT* clip,
                  BOOL mirrorX, BOOL mirrorY) {
    return ClipSampledRect(destinationOut, sourceOut, dx, dy, width, height, destinationWidth, destinationHeight, sx, sy,
                           width, height, sourceWidth, sourceHeight, clip, mirrorX, mirrorY)
               ? TRUE
               : FALSE;
}

BOOL ClipStretched(RECT* destinationOut, RECT* sourceOut, LONG dx, LONG dy, LONG dw, LONG dh, LONG destinationWidth,
                   LONG destinationHeight, LONG sx, LONG sy, LONG sw, LONG sh, LONG sourceWidth, LONG sourceHeight,
                   const RECT* clip, BOOL mirrorX, BOOL mirrorY) {
    return ClipSampledRect(destinationOut, sourceOut, dx, dy, dw, dh, destinationWidth, destinationHeight, sx, sy, sw,
                           sh, sourceWidth, sourceHeight, clip, mirrorX, mirrorY)
               ? TRUE
               : FALSE;
}

BOOL AlphaBlendRow(const BLENDOBJ* blend, BYTE* d, const BYTE* s, const BYTE* alpha, size_t count,
                   DWORD bytesPerPixel) {
    if (blend == nullptr) return FALSE;
    const unsigned ca = blend->BlendFunction.SourceConstantAlpha;
    // trunc(x / 255 + 0.5) for x >= 0; x / 255 never lies exactly half-way.
    auto div255 = [](unsigned x) { return (2 * x + 255) / 510; };
    const size_t n = count * bytesPerPixel;
    if (blend->BlendFunction.AlphaFormat != AC_SRC_ALPHA || alpha == nullptr) {
        if (blend->BlendFunction.AlphaFormat == AC_SRC_ALPHA) return FALSE;
        for (size_t i = 0; i < n; ++i) d[i] = BYTE(std::min(255u, div255(d[i] * (255 - ca) + s[i] * ca)));
        return TRUE;
    }
    for (size_t p = 0; p < count; ++p) {
        unsigned a = alpha[p];
        for (DWORD k = 0; k < bytesPerPixel; ++k) {
            const size_t i = p * bytesPerPixel + k;
            unsigned value;
            if (ca == 255) {
                value = div255((255 - a) * d[i]) + s[i];
            } else {
                const unsigned a2 = div255(a * ca), s2 = div255(s[i] * ca);
                value = div255(d[i] * (255 - a2)) + s2;
            }
            d[i] = BYTE(std::min(255u, value));
        }
    }
    return TRUE;
}

BOOL DecodeRle(const ImageBuffer* source, BYTE* output, size_t outputStride) {
    if (source == nullptr || output == nullptr || source->bits == nullptr) return TRUE;
    const bool rle4 = source->compression == IMG_COMPRESSION_RLE4;
    const BYTE* in = source->bits;
    const size_t size = source->size;
    const uint64_t width = source->width, height = source->height;
    size_t pos = 0;
    uint64_t x = 0, y = 0;
    auto put = [&](BYTE value) {
        if (y < height && x < width) {
            BYTE* row = output + y * outputStride;
            if (rle4) {
                BYTE& b = row[x >> 1];
                b = (x & 1) ? BYTE((b & 0xF0) | (value & 0x0F)) : BYTE((b & 0x0F) | (value << 4));
            } else {
                row[x] = value;
            }
        }
        ++x;
    };
    while (pos + 2 <= size && y < height) {
        const BYTE n = in[pos], v = in[pos + 1];
        pos += 2;
        if (n > 0) {
            for (unsigned i = 0; i < n; ++i) put(rle4 ? BYTE((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) {
            ++y;
            x = 0;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (pos + 2 > size) break;
            x += in[pos];
            y += in[pos + 1];
            pos += 2;
        } else {
            const size_t dataBytes = rle4 ? (v + 1u) / 2u : v;
            const size_t padded = (dataBytes + 1) & ~size_t(1);
            const size_t available = std::min(dataBytes, size - pos);
            for (unsigned i = 0; i < v; ++i) {
                const size_t byteIndex = rle4 ? i / 2 : i;
                if (byteIndex >= available) break;
                const BYTE b = in[pos + byteIndex];
                put(rle4 ? BYTE((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            pos += std::min(padded, size - pos);
        }
    }
    return TRUE;
}

int SoftBlit(const BlitContext* context, ImageBuffer* destination, const ImageBuffer* source,
             const RECT* destinationRect, const RECT* sourceRect, const SourceColourTable* colours,
             RealizedBrush* brush, DWORD rop, const RECT* clip, XLATEOBJ* translation, BLENDOBJ* blend,
             const ImageAdjustBinding* adjust) {
    const BYTE rop3 = BYTE((rop >> 16) & 0xFF);
    const bool usesSource = RopUsesSource(rop3);
    if (destination == nullptr || destinationRect == nullptr) return -1;
    const WORD flags = source ? source->flags : 0;
    const bool alphaBlend = (flags & IMGF_ALPHA) != 0;
    // An alpha blend replaces the raster operation, so its code reads no pattern.
    const bool usesPattern = RopUsesPattern(rop3) && !alphaBlend;

    // Destination.
    DestMode mode;
    switch (destination->bitsPerPixel) {
    case 24: mode = DestMode::Rgb24; break;
    case 8: mode = DestMode::Grey8; break;
    case 1: mode = DestMode::Mono1; break;
    default: return -1;
    }
    if (!PictureHoldsRows(*destination)) return -1;
    const bool direct = rop3 == 0xCC && mode != DestMode::Mono1 && !alphaBlend;
    if ((flags & IMGF_ADJUST) && (adjust == nullptr || adjust->entry == nullptr)) return -1;
    // One bit a pixel holds neither brush pixels nor blended values.
    if (mode == DestMode::Mono1 && (usesPattern || alphaBlend)) return -1;
    if (alphaBlend && blend == nullptr) return -1;

    // Brush: a raster operation that reads the pattern needs one that fits the destination.
    if (usesPattern) {
        if (brush == nullptr || brush->width <= 0 || brush->height <= 0 ||
            brush->bitsPerPixel != destination->bitsPerPixel ||
            int64_t(brush->stride) < int64_t(brush->width) * (brush->bitsPerPixel / 8)) {
            return -1;
        }
    }

    Rop3Routine routine = Rop3Table[rop3];
    if (rop3 == 0x88 && (flags & (IMGF_MULTIPLY | IMGF_MULTIPLY2))) routine = &MultiplyRop;

    const RECT d = *destinationRect;
    const LONG destW = PictureRect(*destination).right, destH = PictureRect(*destination).bottom;
    Span span{d.left, d.top, d.right, d.bottom};

    int depth = 0;
    bool rle = false;
    int64_t sw = 0, sh = 0;
    if (usesSource) {
        if (source == nullptr || sourceRect == nullptr) return -1;
        depth = source->bitsPerPixel;
        if (source->compression == IMG_COMPRESSION_RLE4) {
            depth = 4;
            rle = true;
        } else if (source->compression == IMG_COMPRESSION_RLE8) {
            depth = 8;
            rle = true;
        } else if (source->compression != IMG_COMPRESSION_NONE) {
            return -1;
        }
        if (alphaBlend && blend->BlendFunction.AlphaFormat == AC_SRC_ALPHA && depth != 32) return -1;
        const int64_t dw = int64_t(d.right) - d.left, dh = int64_t(d.bottom) - d.top;
        sw = int64_t(sourceRect->right) - sourceRect->left;
        sh = int64_t(sourceRect->bottom) - sourceRect->top;
        RECT clipped;
        if (!ClipSampledRect(&clipped, nullptr, d.left, d.top, dw, dh, destW, destH, sourceRect->left,
                             sourceRect->top, sw, sh, PictureRect(*source).right, PictureRect(*source).bottom, clip,
                             (flags & IMGF_MIRROR_X) != 0, (flags & IMGF_MIRROR_Y) != 0)) {
            return 0;
        }
        span = Span{clipped.left, clipped.top, clipped.right, clipped.bottom};
    } else if (!ClipToPictureAndClip(&span, destW, destH, clip)) {
        return 0;
    }

    const size_t count = size_t(span.right - span.left);
    const size_t destBytesPerPixel = mode == DestMode::Rgb24 ? 3 : 1;
    const size_t destStride = destination->stride;
    auto destRow = [&](int64_t y) { return destination->bits + size_t(y) * destStride; };
    const size_t firstByte = mode == DestMode::Mono1 ? size_t(span.left) / 8 : size_t(span.left) * destBytesPerPixel;
    const size_t spanBytes = mode == DestMode::Mono1 ? (size_t(span.right - 1) / 8 - size_t(span.left) / 8 + 1)
                                                     : count * destBytesPerPixel;

    // Source pixels: the picture itself, its decoded RLE data, or a private copy when it shares
    // memory with the destination (so that overlapping copies read the original pixels).
    std::unique_ptr<BYTE[]> sourceCopy;
    const BYTE* sourceBits = nullptr;
    size_t sourceStride = 0;
    Converter conv;
    std::unique_ptr<int64_t[]> columns;
    if (usesSource) {
        if (rle) {
            sourceStride = std::max<size_t>(source->stride, size_t(DwordAlignedStride(source->width, depth)));
            const uint64_t bytes = uint64_t(sourceStride) * source->height;
            if (bytes > (uint64_t(1) << 40)) return -1;
            sourceCopy = TryAllocate<BYTE>(size_t(bytes));
            if (!sourceCopy) return -1;
            std::memset(sourceCopy.get(), 0, size_t(bytes));
            ImageBuffer encoded = *source;
            encoded.compression = depth == 4 ? IMG_COMPRESSION_RLE4 : IMG_COMPRESSION_RLE8;
            DecodeRle(&encoded, sourceCopy.get(), sourceStride);
            sourceBits = sourceCopy.get();
        } else {
            if (!PictureHoldsRows(*source)) return -1;
            sourceStride = source->stride;
            sourceBits = source->bits;
            const BYTE* db = destination->bits;
            if (sourceBits < db + destination->size && db < sourceBits + source->size) {
                sourceCopy = TryAllocate<BYTE>(source->size);
                if (!sourceCopy) return -1;
                std::memcpy(sourceCopy.get(), sourceBits, source->size);
                sourceBits = sourceCopy.get();
            }
        }

        conv.depth = depth;
        conv.flags = flags;
        conv.translation = translation;
        if ((flags & IMGF_XLATE) && translation == nullptr && (depth == 16 || depth == 24 || depth == 32)) return -1;
        if (depth <= 8) {
            const DWORD entries = 1u << depth;
            if (depth == 1 && (colours == nullptr || colours->entries == nullptr)) {
                conv.palette[0] = Triple{0, 0, 0};
                conv.palette[1] = Triple{255, 255, 255};
            } else if (colours != nullptr && colours->entries != nullptr) {
                const DWORD n = std::min(colours->count, entries);
                for (DWORD i = 0; i < n; ++i) conv.palette[i] = FromTableEntry(colours->entries[i]);
            }
        }

        // Column map.
        columns = TryAllocate<int64_t>(count);
        if (!columns) return -1;
        const int64_t dw = int64_t(d.right) - d.left;
        const bool mirrorX = (flags & IMGF_MIRROR_X) != 0;
        for (size_t i = 0; i < count; ++i) {
            const int64_t s = CentreSample(span.left + int64_t(i) - d.left, dw, sw);
            columns[i] = mirrorX ? int64_t(sourceRect->right) - 1 - s : int64_t(sourceRect->left) + s;
        }
        conv.columns = columns.get();
        conv.count = count;
        conv.contiguous = !mirrorX && dw == sw;
        conv.stream = direct && mode == DestMode::Rgb24 && destination->size >= kStreamingBytes;
    }

    // Row buffers: converted triples, the destination-format row, alpha.
    const bool needTriplesBuffer = usesSource && !(direct && mode == DestMode::Rgb24);
    std::unique_ptr<BYTE[]> triples, converted, alphaRow, patternRows;
    if (needTriplesBuffer) {
        triples = TryAllocate<BYTE>(count * 3);
        if (!triples) return -1;
    }
    if (usesSource && mode != DestMode::Rgb24 && !direct) {
        converted = TryAllocate<BYTE>(spanBytes + 1);
        if (!converted) return -1;
    }
    if (alphaBlend && depth == 32) {
        alphaRow = TryAllocate<BYTE>(count);
        if (!alphaRow) return -1;
        conv.alpha = alphaRow.get();
    }

    // Pattern rows spelled out over the span, one per brush row: pixel x of row y uses
    // pattern[(y - origin y) mod height][(x - origin x) mod width].
    size_t patternLength = 0;
    if (usesPattern) {
        const size_t bpp = brush->bitsPerPixel / 8;
        const size_t rows = size_t(brush->height);
        patternRows = TryAllocate<BYTE>(rows * spanBytes);
        if (!patternRows) return -1;
        for (size_t r = 0; r < rows; ++r) {
            const BYTE* from = brush->pattern + r * size_t(brush->stride);
            BYTE* to = patternRows.get() + r * spanBytes;
            int64_t c = (span.left - brush->originX) % brush->width;
            if (c < 0) c += brush->width;
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(to + i * bpp, from + size_t(c) * bpp, bpp);
                if (++c == brush->width) c = 0;
            }
        }
        patternLength = NextPowerOfTwo(spanBytes);
    }

    const int64_t dh = int64_t(d.bottom) - d.top;
    const bool mirrorY = (flags & IMGF_MIRROR_Y) != 0;
    const bool bottomUp = (flags & IMGF_BOTTOM_UP) != 0;
    const unsigned bitOffset = unsigned(span.left & 7);
    int64_t previousStored = -1;
    int rowsDone = 0;

    for (int64_t y = span.top; y < span.bottom; ++y, ++rowsDone) {
        BYTE* dst = destRow(y) + firstByte;
        const BYTE* sourceRow = nullptr;
        bool fresh = false;
        if (usesSource) {
            const int64_t s = CentreSample(y - d.top, dh, sh);
            const int64_t logical = mirrorY ? int64_t(sourceRect->bottom) - 1 - s : int64_t(sourceRect->top) + s;
            const int64_t stored = bottomUp ? int64_t(source->height) - 1 - logical : logical;
            if (stored == previousStored) {
                if (direct) {
                    std::memcpy(dst, destRow(y - 1) + firstByte, spanBytes);
                    continue;
                }
            } else {
                fresh = true;
                previousStored = stored;
                sourceRow = sourceBits + size_t(stored) * sourceStride;
                if (conv.stream) {
                    // Rows may run downward in memory, where the hardware does not look ahead:
                    // ask for the start of the neighbouring rows early.
                    const int64_t step = bottomUp != mirrorY ? -1 : 1;
                    const int64_t next = stored + step;
                    if (next >= 0 && next < int64_t(source->height)) {
                        const BYTE* ahead = sourceBits + size_t(next) * sourceStride;
                        for (size_t line = 0; line < 2048 && line < sourceStride; line += 64) __builtin_prefetch(ahead + line);
                    }
                }
                BYTE* out = needTriplesBuffer ? triples.get() : dst;
                conv.Convert(sourceRow, out);
                if (flags & IMGF_LIGHTEN) {
                    const int k = context ? context->lightenPercent : 100;
                    for (size_t i = 0; i < count * 3; ++i) out[i] = Lighten(out[i], k);
                }
                if ((flags & IMGF_ADJUST) && mode == DestMode::Rgb24) {
                    adjust->entry(out, INT(count), 1, 0, 0, INT(count), 1, const_cast<LONG*>(adjust->parameters), 1);
                }
                if (mode == DestMode::Grey8) {
                    TriplesToGrey(triples.get(), direct ? dst : converted.get(), count);
                } else if (mode == DestMode::Mono1) {
                    TriplesToBits(triples.get(), converted.get(), count, bitOffset);
                }
                if (direct) continue;
            }
        }
        (void)fresh;
        const BYTE* sourceBytes = !usesSource ? nullptr : (mode == DestMode::Rgb24 ? triples.get() : converted.get());
        const BYTE* patternRow = nullptr;
        if (usesPattern) {
            int64_t r = (y - brush->originY) % brush->height;
            if (r < 0) r += brush->height;
            patternRow = patternRows.get() + size_t(r) * spanBytes;
        }
        if (alphaBlend) {
            AlphaBlendRow(blend, dst, sourceBytes, alphaRow.get(), count, DWORD(destBytesPerPixel));
        } else if (mode == DestMode::Mono1) {
            const BYTE leftMask = BYTE((0xFF00 >> bitOffset) & 0xFF);
            const BYTE rightMask = BYTE(0x7F >> ((span.right - 1) & 7));
            const BYTE firstSaved = dst[0], lastSaved = dst[spanBytes - 1];
            routine(dst, spanBytes, sourceBytes, patternRow, patternLength, spanBytes);
            dst[0] = BYTE((dst[0] & ~leftMask) | (firstSaved & leftMask));
            dst[spanBytes - 1] = BYTE((dst[spanBytes - 1] & ~rightMask) | (lastSaved & rightMask));
        } else {
            routine(dst, spanBytes, sourceBytes, patternRow, patternLength, spanBytes);
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    if (conv.stream) _mm_sfence();
#endif
    return rowsDone;
}

}  // namespace graphics
