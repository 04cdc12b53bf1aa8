/*
 * A naive per-pixel model of the blit engine that the tests compare against. Picture owns zeroed
 * storage whose rows are padded to four bytes, and Randomise fills that storage with deterministic
 * bytes. Blit visits each destination pixel inside the picture and the optional clip,
 * centre-samples the source rectangle (mirrored if asked), and decodes that source pixel with
 * ReadSource into three bytes. It then combines the pixel with the destination and the pattern
 * through the raster operation at 24, 8 or 1 bits per pixel.
 */
#include "reference_model.h"

#include <algorithm>
#include <cmath>

#include "graphics/raster_ops.h"

namespace refmodel {

Picture::Picture(DWORD width, DWORD height, WORD bpp, WORD flags) {
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bpp;
    // Rows are padded to a multiple of four bytes: width 13 at 24 bits is 312 bits, (312 + 31) /
    // 32 = 10 words, so 40 bytes.
    image.stride = DWORD((uint64_t(width) * bpp + 31) / 32 * 4);
    image.flags = flags;
    bytes.assign(size_t(image.stride) * height, 0);
    image.size = DWORD(bytes.size());
    // bits points into the vector, so anything that reallocates bytes has to set image.bits again,
    // as the copy constructor and assignment do.
    image.bits = bytes.data();
}

void Picture::Randomise(unsigned seed, int whiteEveryN) {
    // The seed is mixed once, then each byte takes the top 8 bits of the next step of a 32-bit
    // linear congruential generator; the same seed always gives the same bytes.
    unsigned x = seed * 747796405u + 2891336453u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = BYTE(x >> 24);
    }
    // Sets the first three bytes of every whiteEveryN-th pixel (columns 0, 3, 6 for 3) to 0xFF,
    // which is pure white at 24 and 32 bits; a 1-bit destination sets its bit only for such
    // pixels.
    if (whiteEveryN > 0 && image.bitsPerPixel >= 24) {
        const size_t bpp = image.bitsPerPixel / 8;
        for (DWORD r = 0; r < image.height; ++r)
            for (DWORD c = 0; c < image.width; c += whiteEveryN) std::fill_n(Row(r) + c * bpp, 3, 0xFF);
    }
}

Triple ReadSource(const graphics::ImageBuffer& s, const std::vector<DWORD>& palette, int64_t x, int64_t row) {
    const BYTE* line = s.bits + size_t(row) * s.stride;
    // Palette entries are 0xRRGGBB-style DWORDs split high byte first into c0. An index past the
    // palette's end gives black, and a 1-bit source without a palette reads 0 as black and 1 as
    // white.
    auto entry = [&](DWORD index) {
        DWORD e = 0;
        if (!palette.empty()) {
            e = index < palette.size() ? palette[index] : 0;
        } else if (s.bitsPerPixel == 1) {
            e = index ? 0xFFFFFF : 0;
        }
        return Triple{BYTE(e >> 16), BYTE(e >> 8), BYTE(e)};
    };
    switch (s.bitsPerPixel) {
    case 1: {
        // The most significant bit is the leftmost pixel: x = 10 reads byte 1, shifted right by 5.
        const int bit = (line[x / 8] >> (7 - int(x % 8))) & 1;
        return entry(DWORD(bit));
    }
    case 4: {
        const BYTE b = line[x / 2];
        // Even pixels are in the high nibble, odd pixels in the low one.
        return entry(x % 2 == 0 ? b >> 4 : b & 15);
    }
    case 8:
        return entry(line[x]);
    case 16: {
        // The two bytes are read little-endian.
        const unsigned v = line[2 * x] + 256u * line[2 * x + 1];
        const unsigned blue5 = v & 31;
        // Each channel is scaled up by multiplying, not by repeating its bits: 0xFFFF in 5-6-5
        // gives 248, 252, 248. In 5-5-5 the top bit is ignored.
        if (s.flags & graphics::IMGF_565) {
            return Triple{BYTE(((v >> 11) & 31) * 8), BYTE(((v >> 5) & 63) * 4), BYTE(blue5 * 8)};
        }
        return Triple{BYTE(((v >> 10) & 31) * 8), BYTE(((v >> 5) & 31) * 8), BYTE(blue5 * 8)};
    }
    case 24:
    case 32: {
        const BYTE* p = line + x * (s.bitsPerPixel / 8);
        // With IMGF_RGB the bytes are kept in memory order; without it they are reversed, so a
        // stored 1, 2, 3 comes out as 3, 2, 1.
        if (s.flags & graphics::IMGF_RGB) return Triple{p[0], p[1], p[2]};
        return Triple{p[2], p[1], p[0]};
    }
    default:
        return Triple{0, 0, 0};
    }
}

namespace {

// For d = 4, dw = 5, sw = 2: 4.5 × 2 / 5 = 1.8, so column 1. long double keeps products near 2^62
// accurate enough for floor.
int64_t Sample(int64_t d, int64_t dw, int64_t sw) {
    // The source pixel whose span holds the destination pixel's centre.
    return int64_t(std::floor((static_cast<long double>(d) + 0.5L) * sw / dw));
}

// The result is always in [0, m) for a positive m, even for a negative a: Mod(-1, 4) = 3.
int64_t Mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

}  // namespace

void Blit(Picture& destination, const graphics::ImageBuffer& source, const std::vector<DWORD>& palette, RECT dest,
          RECT src, BYTE rop3, const RECT* clip, const Pattern* pattern) {
    // A mirrored rectangle is swapped into normal order, and the flags reverse the source index
    // below instead.
    const bool mirrorX = dest.left > dest.right, mirrorY = dest.top > dest.bottom;
    if (mirrorX) std::swap(dest.left, dest.right);
    if (mirrorY) std::swap(dest.top, dest.bottom);
    const int64_t dw = int64_t(dest.right) - dest.left, dh = int64_t(dest.bottom) - dest.top;
    const int64_t sw = int64_t(src.right) - src.left, sh = int64_t(src.bottom) - src.top;
    const WORD dbpp = destination.image.bitsPerPixel;
    // The loop bounds cover only the part of the destination inside the picture; the clip is then
    // tested pixel by pixel.
    const int64_t top = std::max<int64_t>(dest.top, 0), bottom = std::min<int64_t>(dest.bottom, destination.image.height);
    const int64_t left = std::max<int64_t>(dest.left, 0), right = std::min<int64_t>(dest.right, destination.image.width);
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            if (clip && (x < clip->left || x >= clip->right || y < clip->top || y >= clip->bottom)) continue;
            // When the sizes are equal the offset is used as it is, without sampling.
            const int64_t sx = dw == sw ? x - dest.left : Sample(x - dest.left, dw, sw);
            const int64_t sy = dh == sh ? y - dest.top : Sample(y - dest.top, dh, sh);
            // When mirrored, destination offset 0 reads the last source column: src {10, 0, 20, 1}
            // gives column 19.
            const int64_t column = mirrorX ? src.right - 1 - sx : src.left + sx;
            const int64_t row = mirrorY ? src.bottom - 1 - sy : src.top + sy;
            // A sample that falls outside the source picture leaves the destination pixel
            // unchanged.
            if (column < 0 || row < 0 || column >= source.width || row >= source.height) continue;
            // Rows are counted from the top; a bottom-up source stores top row 0 at stored row
            // height − 1.
            const int64_t stored = (source.flags & graphics::IMGF_BOTTOM_UP) ? source.height - 1 - row : row;
            const Triple t = ReadSource(source, palette, column, stored);
            BYTE* line = destination.Row(DWORD(y));
            const BYTE* pat = nullptr;
            if (pattern) {
                // The pattern is tiled from its origin. Mod wraps pixels left of or above the
                // origin, and the step in bytes comes from the destination depth.
                pat = pattern->pixels + Mod(y - pattern->originY, pattern->height) * pattern->stride +
                      Mod(x - pattern->originX, pattern->width) * (dbpp / 8);
            }
            // The raster operation is applied to each byte on its own, with pattern byte 0 when
            // there is no pattern.
            if (dbpp == 24) {
                const BYTE s[3] = {t.c0, t.c1, t.c2};
                for (int k = 0; k < 3; ++k)
                    line[3 * x + k] = graphics::Rop3Byte(rop3, pat ? pat[k] : 0, s[k], line[3 * x + k]);
            } else if (dbpp == 8) {
                // The grey value is (5R + 9G + 2B) / 16: 10, 20, 30 gives 290 / 16, which is 18.
                const BYTE grey = BYTE((5 * t.c0 + 9 * t.c1 + 2 * t.c2) >> 4);
                line[x] = graphics::Rop3Byte(rop3, pat ? pat[0] : 0, grey, line[x]);
            } else {
                // At 1 bit only pure white counts as source 1. The result is bit 2s + d of the low
                // nibble of rop3, where the pattern is 0: 0xCC gives s, so the source is copied.
                const int s = (t.c0 == 255 && t.c1 == 255 && t.c2 == 255) ? 1 : 0;
                const int bit = 7 - int(x % 8);
                const int d = (line[x / 8] >> bit) & 1;
                const int result = (rop3 >> (2 * s + d)) & 1;
                // Only this pixel's bit changes; the other bits of the byte are kept.
                line[x / 8] = BYTE((line[x / 8] & ~(1 << bit)) | (result << bit));
            }
        }
    }
}

}  // namespace refmodel
