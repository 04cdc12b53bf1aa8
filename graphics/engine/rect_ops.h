// Rectangle arithmetic and picture bounds checks shared by the engine's sources.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/image_buffer.h"
#include "windows.h"

namespace graphics {

inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

inline RECT OrderedRect(RECT r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

// out := a ∩ b; true when not empty (out is then the intersection, else all zero).
inline bool IntersectRects(RECT* out, const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (RectEmpty(r)) {
        *out = RECT{0, 0, 0, 0};
        return false;
    }
    *out = r;
    return true;
}

// a ∪ b, an empty operand counting as nothing.
inline RECT UnionRects(const RECT& a, const RECT& b) {
    if (RectEmpty(a)) return RectEmpty(b) ? RECT{0, 0, 0, 0} : b;
    if (RectEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

inline RECT PictureRect(const ImageBuffer& picture) {
    const auto clampLong = [](DWORD v) { return static_cast<LONG>(std::min<DWORD>(v, 0x7FFFFFFF)); };
    return RECT{0, 0, clampLong(picture.width), clampLong(picture.height)};
}

// Row bytes for `width` pixels of this depth.
inline uint64_t RowBytes(uint64_t width, uint64_t bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

// True when the pixel block holds every row the record claims (uncompressed pictures).
inline bool PictureHoldsRows(const ImageBuffer& picture) {
    if (picture.bits == nullptr || picture.height == 0 || picture.width == 0) return false;
    if (picture.stride < RowBytes(picture.width, picture.bitsPerPixel)) return false;
    return static_cast<uint64_t>(picture.stride) * picture.height <= picture.size;
}

}  // namespace graphics
