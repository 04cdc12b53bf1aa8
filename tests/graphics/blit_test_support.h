// Helpers of the blit engine tests: random palettes, pattern brushes, a transfer with the
// destination rectangle given as an application gives it (mirrored when reversed), and the
// switches that choose the engine's row paths.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "graphics/brush.h"
#include "graphics/soft_blit.h"
#include "reference_model.h"

namespace blit_test {

using graphics::ImageBuffer;
using graphics::RealizedBrush;
using refmodel::Picture;

std::vector<DWORD> RandomPalette(size_t n, unsigned seed);

struct OwnedBrush {
    std::unique_ptr<BYTE[]> storage;
    RealizedBrush* brush = nullptr;
};

OwnedBrush PatternBrush(DWORD bpp, LONG w, LONG h, LONG ox, LONG oy);

// The row paths a transfer may take, as the engine's switches select them.
enum class Paths { Fast, FastWithoutVector, GeneralOnly };
inline constexpr Paths kAllPaths[] = {Paths::Fast, Paths::FastWithoutVector, Paths::GeneralOnly};
const char* PathsName(Paths p);

// Selects the row paths for its lifetime; all of them again afterwards.
struct UsePaths {
    explicit UsePaths(Paths p);
    ~UsePaths();
};

// `dest` as given: right < left or bottom < top mirrors.
int BlitImages(ImageBuffer& dst, const ImageBuffer& src, const std::vector<DWORD>& palette, RECT dest, RECT srcRect,
               BYTE rop, const RECT* clip, RealizedBrush* brush = nullptr, WORD extraFlags = 0);
int Blit(Picture& dst, const Picture& src, const std::vector<DWORD>& palette, RECT dest, RECT srcRect, BYTE rop,
         const RECT* clip, RealizedBrush* brush = nullptr, WORD extraFlags = 0);

}  // namespace blit_test
