/*
 * Supplies the helpers declared for the blit tests: a seeded random palette, a pattern brush with
 * predictable bytes, a guard object that sets the engine's row-path switches and restores them,
 * and a transfer wrapper. BlitImages turns a reversed destination rectangle into mirror flags on a
 * copy of the source description, then calls SoftBlit with a fresh BlitContext. Blit just forwards
 * Picture images to BlitImages.
 */
#include "blit_test_support.h"

#include <utility>

namespace blit_test {

using namespace graphics;

std::vector<DWORD> RandomPalette(size_t n, unsigned seed) {
    std::vector<DWORD> p(n);
    std::mt19937 gen(seed);
    for (auto& e : p) e = gen() & 0xFFFFFF;
    if (n > 1) p[1] = 0xFFFFFF;  // one white entry so that 1-bit destinations see both values
    return p;
}

OwnedBrush PatternBrush(DWORD bpp, LONG w, LONG h, LONG ox, LONG oy) {
    OwnedBrush b;
    // The buffer is value-initialised to zero and sized by RealizedBrushBytes, so the
    // RealizedBrush header sits at its start with the pattern bytes after it.
    b.storage.reset(new BYTE[RealizedBrushBytes(w, h, bpp)]());
    b.brush = reinterpret_cast<RealizedBrush*>(b.storage.get());
    *b.brush = RealizedBrush{0xFFFFFFFF, 0, ox, oy, w, h, LONG(DwordAlignedStride(w, bpp)), bpp, nullptr, {}};
    // aligned starts out as the pattern itself, with no shifted copy.
    b.brush->aligned = b.brush->pattern;
    // Only the w * bpp / 8 pixel bytes of each row are written (y * 37 + i * 11 + 5, wrapped to a
    // byte); any padding up to the dword stride stays zero.
    for (LONG y = 0; y < h; ++y)
        for (LONG i = 0; i < LONG(w * bpp / 8); ++i) b.brush->pattern[y * b.brush->stride + i] = BYTE(y * 37 + i * 11 + 5);
    return b;
}

const char* PathsName(Paths p) {
    return p == Paths::Fast ? "fast paths" : p == Paths::FastWithoutVector ? "fast paths without vector" : "general only";
}

// Fast turns on vector and plain converters, FastWithoutVector only the plain ones, GeneralOnly
// neither; the widest instruction set is applied in every case.
UsePaths::UsePaths(Paths p, graphics::BlitIsa widest) {
    UseVectorBlitPaths(p == Paths::Fast);
    UseFastBlitPaths(p != Paths::GeneralOnly);
    LimitVectorBlitPaths(widest);
}

// Restores the full defaults, not the selection in force before, so a nested UsePaths leaves
// everything on when it ends.
UsePaths::~UsePaths() {
    UseVectorBlitPaths(true);
    UseFastBlitPaths(true);
    LimitVectorBlitPaths(graphics::BlitIsa::Avx512Vbmi);
}

int BlitImages(ImageBuffer& dst, const ImageBuffer& src, const std::vector<DWORD>& palette, RECT dest, RECT srcRect,
               BYTE rop, const RECT* clip, RealizedBrush* brush, WORD extraFlags) {
    // The flags are changed on a copy, so the caller's image description keeps its own flags.
    ImageBuffer source = src;
    source.flags |= extraFlags;
    RECT ordered = dest;
    // For example dest {10, 0, 2, 5} becomes {2, 0, 10, 5} with IMGF_MIRROR_X set.
    if (ordered.left > ordered.right) {
        std::swap(ordered.left, ordered.right);
        source.flags |= IMGF_MIRROR_X;
    }
    if (ordered.top > ordered.bottom) {
        std::swap(ordered.top, ordered.bottom);
        source.flags |= IMGF_MIRROR_Y;
    }
    std::vector<DWORD> entries = palette;
    SourceColourTable table{DWORD(entries.size()), entries.data()};
    BlitContext context;
    // An empty palette passes no colour table; the ROP byte goes to bits 16–23, so 0xCC becomes
    // 0xCC0000.
    return SoftBlit(&context, &dst, &source, &ordered, &srcRect, entries.empty() ? nullptr : &table, brush,
                    DWORD(rop) << 16, clip, nullptr, nullptr, nullptr);
}

int Blit(Picture& dst, const Picture& src, const std::vector<DWORD>& palette, RECT dest, RECT srcRect, BYTE rop,
         const RECT* clip, RealizedBrush* brush, WORD extraFlags) {
    return BlitImages(dst.image, src.image, palette, dest, srcRect, rop, clip, brush, extraFlags);
}


}  // namespace blit_test
