// A deliberately naive model of the blit engine and the pattern fill: one pixel at a time,
// straight from the rules, with no fast paths, used to check the engine's results.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image_buffer.h"
#include "windows.h"

namespace refmodel {

// A picture with its own storage.
struct Picture {
    graphics::ImageBuffer image;
    std::vector<BYTE> bytes;

    Picture() = default;
    Picture(DWORD width, DWORD height, WORD bpp, WORD flags = 0);
    Picture(const Picture& other) : image(other.image), bytes(other.bytes) { image.bits = bytes.data(); }
    Picture& operator=(const Picture& other) {
        image = other.image;
        bytes = other.bytes;
        image.bits = bytes.data();
        return *this;
    }
    BYTE* Row(DWORD storedRow) { return bytes.data() + size_t(storedRow) * image.stride; }
    void Randomise(unsigned seed, int whiteEveryN = 0);
};

// Pattern pixels: `width` x `height` pixels of `bytesPerPixel` bytes, rows `stride` apart.
struct Pattern {
    const BYTE* pixels = nullptr;
    LONG width = 0, height = 0, stride = 0;
    LONG originX = 0, originY = 0;
};

struct Triple {
    BYTE c0, c1, c2;
};

// Source pixel (x, stored row) as the three destination-order bytes.
Triple ReadSource(const graphics::ImageBuffer& source, const std::vector<DWORD>& palette, int64_t x, int64_t row);

// The whole transfer; `palette` uses the engine's table entry layout. Pixels whose sampled
// source lies outside the source picture are left alone.
void Blit(Picture& destination, const graphics::ImageBuffer& source, const std::vector<DWORD>& palette, RECT dest,
          RECT src, BYTE rop3, const RECT* clip, const Pattern* pattern);

}  // namespace refmodel
