// The graphics library's in-memory picture, shared by the page output engine and the
// software blit engine.
#pragma once

#include "windows.h"

namespace graphics {

// Picture flags. The page output engine sets BOTTOM_UP, 565, RGB and ADJUST; the blit
// dispatcher sets the mirror, translation and alpha bits on a source for one transfer.
enum : WORD {
    IMGF_BOTTOM_UP = 0x0001,  // the first stored row is the bottom row of the picture
    IMGF_MIRROR_X = 0x0002,   // mirror horizontally (destination given right to left)
    IMGF_MIRROR_Y = 0x0004,   // mirror vertically (destination given bottom to top)
    IMGF_XLATE = 0x0010,      // pass 16-, 24- and 32-bit pixels through the colour translation
    IMGF_565 = 0x0020,        // untranslated 16-bit pixels are 5-6-5, else 5-5-5
    IMGF_RGB = 0x0040,        // 24/32-bit pixels are already in the destination's byte order
    IMGF_LIGHTEN = 0x0080,    // lighten every converted colour toward white
    IMGF_MULTIPLY = 0x0100,   // raster operation 0x88 multiplies instead of AND
    IMGF_MULTIPLY2 = 0x0200,  // same as IMGF_MULTIPLY
    IMGF_ALPHA = 0x0400,      // blend the converted row into the destination
    IMGF_ADJUST = 0x1000,     // every converted 24-bit row passes through the image-adjust library
};

// Compression values of the BMP format.
enum : DWORD {
    IMG_COMPRESSION_NONE = 0,
    IMG_COMPRESSION_RLE8 = 1,
    IMG_COMPRESSION_RLE4 = 2,
};

struct ImageBuffer {
    DWORD width = 0;         // pixels per row
    DWORD height = 0;        // rows, always positive; the row order is a flag
    WORD bitsPerPixel = 0;   // 1, 4, 8, 16, 24 or 32
    WORD reserved = 0;
    DWORD compression = 0;   // IMG_COMPRESSION_*
    BYTE* bits = nullptr;    // the pixel block
    DWORD size = 0;          // bytes in the pixel block
    DWORD stride = 0;        // bytes per row
    WORD flags = 0;          // IMGF_*
};

// Bytes per row of a picture whose rows are padded to 32 bits: (bpp x width + 31) / 32 x 4,
// computed without overflow.
constexpr uint64_t DwordAlignedStride(uint64_t width, uint64_t bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

}  // namespace graphics
