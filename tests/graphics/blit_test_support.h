// Helpers of the blit engine tests: random palettes, pattern brushes, a transfer with the
// destination rectangle given as an application gives it (mirrored when reversed), and the
// switches that choose the engine's row paths.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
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

// Selects the row paths for its lifetime (vector converters no wider than `widest`); all of
// them again afterwards.
struct UsePaths {
    explicit UsePaths(Paths p, graphics::BlitIsa widest = graphics::BlitIsa::Avx512Vbmi);
    ~UsePaths();
};

// `dest` as given: right < left or bottom < top mirrors.
int BlitImages(ImageBuffer& dst, const ImageBuffer& src, const std::vector<DWORD>& palette, RECT dest, RECT srcRect,
               BYTE rop, const RECT* clip, RealizedBrush* brush = nullptr, WORD extraFlags = 0);
int Blit(Picture& dst, const Picture& src, const std::vector<DWORD>& palette, RECT dest, RECT srcRect, BYTE rop,
         const RECT* clip, RealizedBrush* brush = nullptr, WORD extraFlags = 0);

// A picture whose pixel block ends exactly where an unreadable, unwritable page begins, so that
// any access past its last byte stops the test.
class GuardedPicture {
public:
    GuardedPicture(DWORD width, DWORD height, WORD bpp, WORD flags, DWORD stride) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t bytes = size_t(stride) * height;
        mapped_ = (bytes + page - 1) / page * page + page;
        base_ = static_cast<BYTE*>(mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) {
            base_ = nullptr;
            return;
        }
        BYTE* guard = base_ + mapped_ - page;
        mprotect(guard, page, PROT_NONE);
        image.width = width;
        image.height = height;
        image.bitsPerPixel = bpp;
        image.flags = flags;
        image.stride = stride;
        image.size = DWORD(bytes);
        image.bits = guard - bytes;
    }
    ~GuardedPicture() {
        if (base_) munmap(base_, mapped_);
    }
    GuardedPicture(const GuardedPicture&) = delete;
    GuardedPicture& operator=(const GuardedPicture&) = delete;

    // A copy with storage of its own and the same layout, for the model.
    Picture Copy() const {
        Picture p;
        p.image = image;
        p.bytes.assign(image.bits, image.bits + image.size);
        p.image.bits = p.bytes.data();
        return p;
    }
    void Fill(const Picture& from) { std::memcpy(image.bits, from.bytes.data(), image.size); }

    ImageBuffer image;

private:
    BYTE* base_ = nullptr;
    size_t mapped_ = 0;
};

}  // namespace blit_test
