// The software blit engine: a transfer is prepared once (destination mode, clipping, column
// map, source pixels, buffers, pattern rows), then each destination row runs the general row
// pipeline: fetch the source row, convert its span (through a fast row converter of the table
// in blit_rows.cpp where one serves the source), lighten and adjust, turn the triples into the
// destination's format, and combine them with the destination (copy, raster operation or blend).
#include "graphics/soft_blit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "blit_rows.h"
#include "graphics/raster_ops.h"
#include "rect_ops.h"

namespace graphics {
namespace {

using blit::DestMode;

// Returns null instead of throwing when memory runs out, and callers test for that null. A count
// of zero still asks for one element, so a successful empty request is never mistaken for a
// failure.
template <class T>
std::unique_ptr<T[]> TryAllocate(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

// Smallest power of two not below n; 0 and 1 both give 1, and 300 gives 512. Only the pattern
// length handed to the raster routine uses it.
size_t NextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Destinations this large are written past the cache.
constexpr size_t kStreamingBytes = size_t(8) << 20;

// One transfer, from its checked arguments to the last row.
struct Transfer {
    // Borrowed from SoftBlit's arguments through aggregate initialization in this order; the
    // Transfer owns none of them.
    const BlitContext* context;
    ImageBuffer* destination;
    const ImageBuffer* source;
    const RECT* sourceRect;
    RealizedBrush* brush;
    BLENDOBJ* blend;
    const ImageAdjustBinding* adjust;

    // The source picture's flags, or zero without a source, set in Check and read by every later
    // step.
    WORD flags = 0;
    // direct marks a plain 0xCC copy into an 8- or 24-bit picture without blending, where
    // conversion output needs no combining step.
    bool usesSource = false, usesPattern = false, alphaBlend = false, direct = false;
    DestMode mode = DestMode::Rgb24;
    Rop3Routine routine = nullptr;
    // Set by SoftBlit after Check. Sampling measures offsets from this unclipped corner, so a
    // clipped span picks the same source pixels the whole rectangle would.
    RECT d{};  // the destination rectangle as given
    // The clipped destination rectangle with exclusive right and bottom, set by Clip.
    blit::Span span{};
    int depth = 0;
    bool rle = false;
    int64_t sw = 0, sh = 0;

    // Set by Clip: count is pixels across the span, and firstByte is its offset within a
    // destination row. spanBytes is the bytes it touches per row, which includes the partly
    // covered end bytes on a 1-bit picture.
    size_t count = 0, firstByte = 0, spanBytes = 0, destBytesPerPixel = 1;
    std::unique_ptr<BYTE[]> sourceCopy, triples, converted, alphaRow, patternRows;
    // One source column per span pixel, built in PrepareSource.
    std::unique_ptr<int64_t[]> columns;
    blit::ShuffleTable shuffle;  // for the converters that gather through one
    const BYTE* sourceBits = nullptr;
    size_t sourceStride = 0, patternLength = 0;
    blit::Converter conv;

    // Rows are stored top-down at the destination stride; y must lie inside the picture, which
    // Clip ensures.
    BYTE* DestRow(int64_t y) const { return destination->bits + size_t(y) * destination->stride; }
    bool Check(DWORD rop);
    // 1 when something is left to draw, 0 when clipping leaves nothing, -1 on failure.
    int Clip(const RECT* clip);
    bool PrepareSource(const SourceColourTable* colours, XLATEOBJ* translation);
    bool PrepareBuffers();
    void RunRows();
    void ConvertRow(const BYTE* sourceRow, BYTE* dst);
    void CombineRow(int64_t y, BYTE* dst);
};

// Takes the ROP3 from bits 16-23 of rop (0x00CC0020 gives 0xCC) and decides whether the source and
// pattern are read. It also picks the destination mode and the row routine, and returns false to
// reject the transfer before any buffer is made.
bool Transfer::Check(DWORD rop) {
    const BYTE rop3 = BYTE((rop >> 16) & 0xFF);
    usesSource = RopUsesSource(rop3);
    flags = source ? source->flags : 0;
    alphaBlend = (flags & IMGF_ALPHA) != 0;
    // An alpha blend replaces the raster operation, so its code reads no pattern.
    usesPattern = RopUsesPattern(rop3) && !alphaBlend;
    switch (destination->bitsPerPixel) {
        case 24: mode = DestMode::Rgb24; break;
        case 8: mode = DestMode::Grey8; break;
        case 1: mode = DestMode::Mono1; break;
        default: return false;
    }
    if (!PictureHoldsRows(*destination)) return false;
    direct = rop3 == 0xCC && mode != DestMode::Mono1 && !alphaBlend;
    // ConvertRow calls the adjustment entry without testing it, so an adjusting source needs one
    // bound here.
    if ((flags & IMGF_ADJUST) && (adjust == nullptr || adjust->entry == nullptr)) return false;
    // One bit a pixel holds neither brush pixels nor blended values.
    if (mode == DestMode::Mono1 && (usesPattern || alphaBlend)) return false;
    // Clip and CombineRow read the blend object's function whenever alphaBlend is set.
    if (alphaBlend && blend == nullptr) return false;
    // A raster operation that reads the pattern needs a brush that fits the destination.
    if (usesPattern && (brush == nullptr || brush->width <= 0 || brush->height <= 0 ||
                        brush->bitsPerPixel != destination->bitsPerPixel ||
                        int64_t(brush->stride) < int64_t(brush->width) * (brush->bitsPerPixel / 8))) {
        return false;
    }
    routine = Rop3Table[rop3];
    // For 0x88, the multiply flags replace the table routine with MultiplyRop.
    if (rop3 == 0x88 && (flags & (IMGF_MULTIPLY | IMGF_MULTIPLY2))) routine = &MultiplyRop;
    return true;
}

// Narrows span from d to the part inside the destination and the clip, accounting for the source
// bounds when the source is read. The same pass fixes the source depth and RLE state and derives
// the byte geometry of the span.
int Transfer::Clip(const RECT* clip) {
    const LONG destW = PictureRect(*destination).right, destH = PictureRect(*destination).bottom;
    span = blit::Span{d.left, d.top, d.right, d.bottom};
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
        // Per-pixel alpha is only read from 32-bit source pixels.
        if (alphaBlend && blend->BlendFunction.AlphaFormat == AC_SRC_ALPHA && depth != 32) return -1;
        const int64_t dw = int64_t(d.right) - d.left, dh = int64_t(d.bottom) - d.top;
        sw = int64_t(sourceRect->right) - sourceRect->left;
        sh = int64_t(sourceRect->bottom) - sourceRect->top;
        RECT clipped;
        // Hands both rectangles, both picture sizes, the clip and the mirror flags to the sampling
        // clip; false means nothing is left to draw.
        if (!blit::ClipSampledRect(&clipped, nullptr, d.left, d.top, dw, dh, destW, destH, sourceRect->left,
                                   sourceRect->top, sw, sh, PictureRect(*source).right, PictureRect(*source).bottom,
                                   clip, (flags & IMGF_MIRROR_X) != 0, (flags & IMGF_MIRROR_Y) != 0)) {
            return 0;
        }
        span = blit::Span{clipped.left, clipped.top, clipped.right, clipped.bottom};
    } else if (!blit::ClipToPictureAndClip(&span, destW, destH, clip)) {
        return 0;
    }
    count = size_t(span.right - span.left);
    destBytesPerPixel = mode == DestMode::Rgb24 ? 3 : 1;
    // For one bit a pixel, this is the byte holding span.left; a left edge of 13 starts at byte 1.
    firstByte = mode == DestMode::Mono1 ? size_t(span.left) / 8 : size_t(span.left) * destBytesPerPixel;
    // With left 13 and right 30 the span covers bytes 1 to 3, so spanBytes is 29/8 - 13/8 + 1 = 3.
    // Ten 24-bit pixels give 30 bytes.
    spanBytes = mode == DestMode::Mono1 ? (size_t(span.right - 1) / 8 - size_t(span.left) / 8 + 1)
                                        : count * destBytesPerPixel;
    return 1;
}

// Source pixels: the picture itself, its decoded RLE data, or a private copy when it shares
// memory with the destination (so that overlapping copies read the original pixels); then the
// colours and the column map, and the row converter that serves them.
bool Transfer::PrepareSource(const SourceColourTable* colours, XLATEOBJ* translation) {
    // An RLE source is decoded whole into a zeroed buffer with at least a DWORD-aligned stride.
    // Pixels the stream skips or never reaches keep index 0.
    if (rle) {
        sourceStride = std::max<size_t>(source->stride, size_t(DwordAlignedStride(source->width, depth)));
        const uint64_t bytes = uint64_t(sourceStride) * source->height;
        // Decoded sizes above 2^40 bytes are refused before allocating.
        if (bytes > (uint64_t(1) << 40)) return false;
        sourceCopy = TryAllocate<BYTE>(size_t(bytes));
        if (!sourceCopy) return false;
        std::memset(sourceCopy.get(), 0, size_t(bytes));
        ImageBuffer encoded = *source;
        encoded.compression = depth == 4 ? IMG_COMPRESSION_RLE4 : IMG_COMPRESSION_RLE8;
        DecodeRle(&encoded, sourceCopy.get(), sourceStride);
        sourceBits = sourceCopy.get();
    } else {
        if (!PictureHoldsRows(*source)) return false;
        sourceStride = source->stride;
        sourceBits = source->bits;
        const BYTE* db = destination->bits;
        // The half-open byte ranges of source and destination overlap, so the rows are read from a
        // copy taken before any destination row is written.
        if (sourceBits < db + destination->size && db < sourceBits + source->size) {
            sourceCopy = TryAllocate<BYTE>(source->size);
            if (!sourceCopy) return false;
            std::memcpy(sourceCopy.get(), sourceBits, source->size);
            sourceBits = sourceCopy.get();
        }
    }

    conv.depth = depth;
    conv.flags = flags;
    conv.translation = translation;
    // Translated 16-, 24- or 32-bit pixels cannot be converted without the translation object.
    if ((flags & IMGF_XLATE) && translation == nullptr && (depth == 16 || depth == 24 || depth == 32)) return false;
    // Indexed depths take their palette from the colour table, using at most 2^depth entries. A
    // 1-bit source without a table falls back to black and white.
    if (depth <= 8) {
        const DWORD entries = 1u << depth;
        if (depth == 1 && (colours == nullptr || colours->entries == nullptr)) {
            conv.palette[0] = blit::Triple{0, 0, 0};
            conv.palette[1] = blit::Triple{255, 255, 255};
        } else if (colours != nullptr && colours->entries != nullptr) {
            const DWORD n = std::min(colours->count, entries);
            for (DWORD i = 0; i < n; ++i) conv.palette[i] = blit::FromTableEntry(colours->entries[i]);
        }
    }

    columns = TryAllocate<int64_t>(count);
    if (!columns) return false;
    const int64_t dw = int64_t(d.right) - d.left;
    const bool mirrorX = (flags & IMGF_MIRROR_X) != 0;
    for (size_t i = 0; i < count; ++i) {
        // Maps pixel i through its offset from the unclipped left edge. Mirrored, a source
        // rectangle from 0 to 10 turns sample 0 into column 9.
        const int64_t s = CentreSample(span.left + int64_t(i) - d.left, dw, sw);
        columns[i] = mirrorX ? int64_t(sourceRect->right) - 1 - s : int64_t(sourceRect->left) + s;
    }
    conv.span.columns = columns.get();
    conv.span.count = count;
    // Only an unmirrored 1:1 copy (dw equal to sw) reads source pixels side by side.
    conv.span.contiguous = !mirrorX && dw == sw;
    // Streaming is used only for direct 24-bit copies into destinations of at least 8 MiB.
    conv.span.stream = direct && mode == DestMode::Rgb24 && destination->size >= kStreamingBytes;
    conv.fast = blit::ChooseFastPath(depth, flags, conv.span.contiguous);
    // Converters that gather through a shuffle need its offsets and masks built from the column
    // map. The bytes are swapped when the source is not marked RGB.
    if (conv.fast != nullptr && conv.fast->shuffleBlock != 0) {
        const bool swap = (flags & IMGF_RGB) == 0;
        if (!shuffle.Build(columns.get(), count, swap, conv.fast->shuffleBlock)) return false;
        conv.span.shuffleOffsets = shuffle.offsets.get();
        conv.span.shuffleMasks = shuffle.masks.get();
        conv.span.shuffleBlocks = shuffle.blocks;
        conv.span.shuffleSwap = swap;
    }
    return true;
}

// Row buffers: converted triples, the destination-format row, alpha, and the pattern rows
// spelled out over the span, one per brush row: pixel x of row y uses
// pattern[(y - origin y) mod height][(x - origin x) mod width].
bool Transfer::PrepareBuffers() {
    // The converter writes triples straight into a direct 24-bit row; every other source-reading
    // case stages them here.
    if (usesSource && !(direct && mode == DestMode::Rgb24)) {
        triples = TryAllocate<BYTE>(count * 3);
        if (!triples) return false;
    }
    // 8- and 1-bit rows that are combined afterwards need the span in destination format; a direct
    // grey copy writes into the destination row itself.
    if (usesSource && mode != DestMode::Rgb24 && !direct) {
        converted = TryAllocate<BYTE>(spanBytes + 1);
        if (!converted) return false;
    }
    // Only 32-bit sources fill a per-pixel alpha row through the converter. With a constant alpha,
    // alphaRow stays null and the blend uses the constant.
    if (alphaBlend && depth == 32) {
        alphaRow = TryAllocate<BYTE>(count);
        if (!alphaRow) return false;
        conv.alpha = alphaRow.get();
    }
    if (usesPattern) {
        const size_t bpp = brush->bitsPerPixel / 8;
        const size_t rows = size_t(brush->height);
        patternRows = TryAllocate<BYTE>(rows * spanBytes);
        if (!patternRows) return false;
        for (size_t r = 0; r < rows; ++r) {
            const BYTE* from = brush->pattern + r * size_t(brush->stride);
            BYTE* to = patternRows.get() + r * spanBytes;
            // Brush width 8 with originX 3 and span.left 1 gives (1 - 3) % 8 = -2, which is lifted
            // to 6, so the first span pixel uses brush column 6.
            int64_t c = (span.left - brush->originX) % brush->width;
            if (c < 0) c += brush->width;
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(to + i * bpp, from + size_t(c) * bpp, bpp);
                if (++c == brush->width) c = 0;
            }
        }
        patternLength = NextPowerOfTwo(spanBytes);
    }
    return true;
}

// Converts the span of one source row: to triples (straight into the destination row for a
// direct 24-bit copy), lightened and adjusted, then to the destination's format.
void Transfer::ConvertRow(const BYTE* sourceRow, BYTE* dst) {
    // Without a triples buffer, a direct 24-bit copy converts straight into the destination row.
    BYTE* out = triples ? triples.get() : dst;
    conv.Convert(sourceRow, out);
    if (flags & IMGF_LIGHTEN) {
        // Without a context, the lighten percentage is 100.
        const int k = context ? context->lightenPercent : 100;
        for (size_t i = 0; i < count * 3; ++i) out[i] = blit::Lighten(out[i], k);
    }
    if ((flags & IMGF_ADJUST) && mode == DestMode::Rgb24) {
        // Adjusts the row as an image one row high and count pixels wide, only when the
        // destination holds triples.
        adjust->entry(out, INT(count), 1, 0, 0, INT(count), 1, const_cast<LONG*>(adjust->parameters), 1);
    }
    if (mode == DestMode::Grey8) {
        blit::TriplesToGrey(triples.get(), direct ? dst : converted.get(), count);
    } else if (mode == DestMode::Mono1) {
        // The bit offset lines the packed bits up with span.left's place in its destination byte.
        blit::TriplesToBits(triples.get(), converted.get(), count, unsigned(span.left & 7));
    }
}

// Combines the converted row (if any) and the pattern with destination row y.
void Transfer::CombineRow(int64_t y, BYTE* dst) {
    // 24-bit destinations combine the triples directly; other depths use the converted row.
    // Without a source nothing is passed.
    const BYTE* sourceBytes = !usesSource ? nullptr : (mode == DestMode::Rgb24 ? triples.get() : converted.get());
    const BYTE* patternRow = nullptr;
    if (usesPattern) {
        // y 2, originY 5 and height 8 give -3, lifted to row 5.
        int64_t r = (y - brush->originY) % brush->height;
        if (r < 0) r += brush->height;
        patternRow = patternRows.get() + size_t(r) * spanBytes;
    }
    if (alphaBlend) {
        // alphaRow is null for a constant-alpha blend.
        AlphaBlendRow(blend, dst, sourceBytes, alphaRow.get(), count, DWORD(destBytesPerPixel));
    } else if (mode == DestMode::Mono1) {
        // The routine works on whole bytes, so the bits outside the span in the first and last
        // bytes are saved before it and restored after it. For left 13, leftMask is 0xF8 (pixels
        // 8-12); for right 30, rightMask is 0x03 (pixels 30-31).
        const unsigned bitOffset = unsigned(span.left & 7);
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

// Maps each destination row to a stored source row through centre sampling, vertical mirroring and
// bottom-up storage. With a bottom-up height of 100, logical row 0 is stored row 99.
// previousStored starts at -1, so the first row always converts and the y - 1 copied later is a
// row this loop wrote.
void Transfer::RunRows() {
    const int64_t dh = int64_t(d.bottom) - d.top;
    const bool mirrorY = (flags & IMGF_MIRROR_Y) != 0;
    const bool bottomUp = (flags & IMGF_BOTTOM_UP) != 0;
    int64_t previousStored = -1;
    for (int64_t y = span.top; y < span.bottom; ++y) {
        BYTE* dst = DestRow(y) + firstByte;
        if (usesSource) {
            const int64_t s = CentreSample(y - d.top, dh, sh);
            const int64_t logical = mirrorY ? int64_t(sourceRect->bottom) - 1 - s : int64_t(sourceRect->top) + s;
            const int64_t stored = bottomUp ? int64_t(source->height) - 1 - logical : logical;
            if (stored == previousStored) {
                // The same source row again: a direct copy repeats the row above, otherwise the
                // converted row is combined once more.
                if (direct) {
                    std::memcpy(dst, DestRow(y - 1) + firstByte, spanBytes);
                    continue;
                }
            } else {
                previousStored = stored;
                if (conv.span.stream) {
                    // Rows may run downward in memory, where the hardware does not look ahead:
                    // ask for the start of the neighbouring rows early.
                    const int64_t step = bottomUp != mirrorY ? -1 : 1;
                    const int64_t next = stored + step;
                    if (next >= 0 && next < int64_t(source->height)) {
                        const BYTE* ahead = sourceBits + size_t(next) * sourceStride;
                        for (size_t line = 0; line < 2048 && line < sourceStride; line += 64)
                            __builtin_prefetch(ahead + line);
                    }
                }
                ConvertRow(sourceBits + size_t(stored) * sourceStride, dst);
                // A direct copy is complete once converted, so there is no combining step.
                if (direct) continue;
            }
        }
        CombineRow(y, dst);
    }
    // Streamed writes are finished once after the last row.
    if (conv.span.stream) blit::FinishStreaming();
}

}  // namespace

// Constant alpha blends d = round((d x (255 - ca) + s x ca) / 255); ca 128, d 0 and s 255 give
// 32640, and div255 gives 128. Per-pixel alpha treats the source as premultiplied, d x (255 - a) /
// 255 + s, first scaling a and s by ca when ca is below 255. Results clamp at 255.
BOOL AlphaBlendRow(const BLENDOBJ* blend, BYTE* d, const BYTE* s, const BYTE* alpha, size_t count,
                   DWORD bytesPerPixel) {
    if (blend == nullptr) return FALSE;
    const unsigned ca = blend->BlendFunction.SourceConstantAlpha;
    // trunc(x / 255 + 0.5) for x >= 0; x / 255 never lies exactly half-way.
    auto div255 = [](unsigned x) { return (2 * x + 255) / 510; };
    const size_t n = count * bytesPerPixel;
    if (blend->BlendFunction.AlphaFormat != AC_SRC_ALPHA || alpha == nullptr) {
        // A source-alpha blend without an alpha row fails instead of falling back to the constant.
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

// Reads (n, v) byte pairs. n > 0 repeats v n times, alternating its high and low nibble for RLE4,
// so 3 and 0xAB give A, B, A. For n = 0, v 0 ends the line, 1 ends the picture, 2 moves by the
// next two bytes, and larger v starts a literal of v pixels padded to an even byte count. put
// drops pixels outside width x height but still advances x. Null arguments write nothing and still
// return TRUE.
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
            // A delta whose two bytes are cut off ends decoding.
            if (pos + 2 > size) break;
            x += in[pos];
            y += in[pos + 1];
            pos += 2;
        } else {
            const size_t dataBytes = rle4 ? (v + 1u) / 2u : v;
            // An RLE4 literal of 5 pixels fills 3 bytes and occupies 4.
            const size_t padded = (dataBytes + 1) & ~size_t(1);
            // A literal running past the end of the data is cut short.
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

// Returns -1 on failure, 0 when clipping leaves nothing, or else the number of destination rows
// drawn. The order matters: Clip needs d, PrepareSource needs count and span, and PrepareBuffers
// needs spanBytes.
int SoftBlit(const BlitContext* context, ImageBuffer* destination, const ImageBuffer* source,
             const RECT* destinationRect, const RECT* sourceRect, const SourceColourTable* colours,
             RealizedBrush* brush, DWORD rop, const RECT* clip, XLATEOBJ* translation, BLENDOBJ* blend,
             const ImageAdjustBinding* adjust) {
    if (destination == nullptr || destinationRect == nullptr) return -1;
    Transfer t{context, destination, source, sourceRect, brush, blend, adjust};
    if (!t.Check(rop)) return -1;
    t.d = *destinationRect;
    const int left = t.Clip(clip);
    if (left <= 0) return left;
    if (t.usesSource && !t.PrepareSource(colours, translation)) return -1;
    if (!t.PrepareBuffers()) return -1;
    t.RunRows();
    return int(t.span.bottom - t.span.top);
}

}  // namespace graphics
