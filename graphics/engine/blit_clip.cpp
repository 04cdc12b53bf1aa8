// Clipping for the software blit engine: centre sampling, and the destination rectangle cut to
// its picture, the clip and the pixels whose sampled source lies inside the source picture.
#include <algorithm>

#include "blit_rows.h"

namespace graphics {
namespace blit {
namespace {

// Finds, within [first, last), the sub-range of destination offsets whose sampled source
// index lies in [0, sourceSize). The sampling is monotonic, so the valid offsets form one range.
bool ClipAxis(int64_t first, int64_t last, int64_t destStart, int64_t dw, int64_t sourceStart, int64_t sw,
              bool mirror, int64_t sourceSize, int64_t* outFirst, int64_t* outLast, int64_t* sourceMin,
              int64_t* sourceMax) {
    // Maps a destination coordinate to its sampled source index; mirrored, offset 0 lands on the
    // last source index, sourceStart + sw - 1. Example: dw 4, sw 2, sourceStart 10, mirrored:
    // CentreSample(0, 4, 2) is 0, so x = destStart reads source 11.
    auto sourceOf = [&](int64_t x) {
        const int64_t s = CentreSample(x - destStart, dw, sw);
        return mirror ? sourceStart + sw - 1 - s : sourceStart + s;
    };
    auto valid = [&](int64_t x) {
        const int64_t s = sourceOf(x);
        return s >= 0 && s < sourceSize;
    };
    // Scanning inward from both ends is enough because the valid offsets are one unbroken range;
    // the cost grows with the number of invalid offsets at either end.
    int64_t a = first;
    while (a < last && !valid(a)) ++a;
    // No offset in the span reads inside the source, so the axis, and the whole blit, is empty.
    if (a >= last) return false;
    int64_t b = last - 1;
    while (b > a && !valid(b)) --b;
    *outFirst = a;
    *outLast = b + 1;
    // The source range comes from the two end offsets only; mirrored, sa is above sb, hence min
    // and max, and the +1 makes it half-open like the destination range.
    const int64_t sa = sourceOf(a), sb = sourceOf(b);
    *sourceMin = std::min(sa, sb);
    *sourceMax = std::max(sa, sb) + 1;
    return true;
}

}  // namespace

// Cuts the span to [0, width) by [0, height) and then to the clip, both half-open; false when
// nothing is left.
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
    // Empty or inverted sizes are rejected here, and this also keeps dw from being a zero divisor
    // in CentreSample.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    // Kept in 64 bits so dx + dw cannot overflow a LONG.
    Span span{dx, dy, dx + dw, dy + dh};
    if (!ClipToPictureAndClip(&span, destinationWidth, destinationHeight, clip)) return false;
    int64_t l, r, t, b, sl, sr, st, sb;
    if (!ClipAxis(span.left, span.right, dx, dw, sx, sw, mirrorX, sourceWidth, &l, &r, &sl, &sr)) return false;
    if (!ClipAxis(span.top, span.bottom, dy, dh, sy, sh, mirrorY, sourceHeight, &t, &b, &st, &sb)) return false;
    // Both outputs are optional. The casts hold because every value now lies within a picture
    // dimension that is itself a LONG.
    if (destinationOut) *destinationOut = RECT{LONG(l), LONG(t), LONG(r), LONG(b)};
    if (sourceOut) *sourceOut = RECT{LONG(sl), LONG(st), LONG(sr), LONG(sb)};
    return true;
}

}  // namespace blit

using blit::ClipSampledRect;

// Samples at pixel centres: floor((d + 0.5) * sw / dw), done as ((4d + 2) * sw / 2dw) / 2 in 128
// bits so no product overflows. Example: d 1, dw 3, sw 2: 12 / 6 = 2, halved gives source 1. Equal
// sizes return d unchanged.
int64_t CentreSample(int64_t d, int64_t dw, int64_t sw) {
    if (dw == sw) return d;
    const __int128 numerator = static_cast<__int128>(4 * static_cast<__int128>(d) + 2) * sw;
    return static_cast<int64_t>((numerator / (2 * static_cast<__int128>(dw))) / 2);
}

// Passes the same width and height for both sides, so CentreSample takes its identity branch.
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

}  // namespace graphics
