// BMP files, work pictures, quarter turns and the aspect-keeping fit.
#include "graphics_job/page_image.h"

#include <cstring>

#include "file_handle.h"

namespace graphics_job {

using graphics::ImageBuffer;
using graphics::IMGF_BOTTOM_UP;
using graphics::IMGF_RGB;

namespace {

// Largest picture side accepted from a file; keeps every size computation within 32 bits.
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFFu;

// Only these depths are accepted from a file, and any other is refused before a size is computed.
bool KnownDepth(WORD bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The record is emptied first, so a failed allocation leaves nothing to free. Rows are padded to
// four bytes, so a width of 101 takes 303 bytes, padded to 304.
BOOL AllocImage(ImageBuffer* image, LONG width, LONG height, WORD flags) {
    if (image == nullptr) return FALSE;
    *image = ImageBuffer{};
    if (width <= 0 || height <= 0) return FALSE;
    const uint64_t stride = graphics::DwordAlignedStride(uint64_t(width), 24);
    const uint64_t size = stride * uint64_t(height);
    if (size > kMaxBlockBytes) return FALSE;
    auto* bits = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, SIZE_T(size)));
    if (bits == nullptr) return FALSE;
    image->width = DWORD(width);
    image->height = DWORD(height);
    image->bitsPerPixel = 24;
    image->bits = bits;
    image->size = DWORD(size);
    image->stride = DWORD(stride);
    image->flags = flags;
    return TRUE;
}

// Display row y (0 = top) of a picture.
BYTE* DisplayRow(const ImageBuffer* image, DWORD y) {
    // A bottom-up picture stores the top display row last: with height 100, display row 0 is
    // stored row 99.
    const DWORD stored = (image->flags & IMGF_BOTTOM_UP) ? image->height - 1 - y : y;
    return image->bits + size_t(stored) * image->stride;
}

}  // namespace

BOOL ReadBmpFile(ImageBuffer* image, LPCWSTR path) {
    if (image == nullptr || path == nullptr) return FALSE;
    *image = ImageBuffer{};
    // The file is opened without sharing, so a file that another handle has open is refused.
    FileHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    BmpHeaders headers;
    if (!ReadBmpHeaders(file.get(), &headers)) return FALSE;
    const uint64_t fileSize = FileSize(file.get());
    const LONG width = headers.info.biWidth;
    const LONG rawHeight = headers.info.biHeight;
    // A height of 0x80000000 has no positive counterpart, so it is refused before the sign is
    // dropped; a negative height marks a top-down file.
    if (width <= 0 || rawHeight == 0 || rawHeight == LONG(0x80000000u) || !KnownDepth(headers.info.biBitCount)) {
        return FALSE;
    }
    const DWORD height = DWORD(rawHeight < 0 ? -rawHeight : rawHeight);
    const uint64_t stride = graphics::DwordAlignedStride(uint64_t(width), headers.info.biBitCount);
    const uint64_t imageSize = headers.info.biSizeImage;
    // The block size comes from biSizeImage, so a file that leaves it 0 is refused, even when
    // uncompressed.
    if (imageSize == 0 || imageSize > kMaxBlockBytes) return FALSE;
    // An uncompressed 101 x 100 picture at 24 bits needs 304 x 100 = 30400 bytes.
    if (headers.info.biCompression == graphics::IMG_COMPRESSION_NONE && imageSize < stride * height) return FALSE;
    if (BMP_HEADERS_SIZE + imageSize > fileSize) return FALSE;
    auto* bits = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, SIZE_T(imageSize)));
    if (bits == nullptr) return FALSE;
    // The pixel block is read straight after the 54 header bytes.
    if (!ReadExact(file.get(), bits, DWORD(imageSize))) {
        GlobalFree(bits);
        return FALSE;
    }
    image->width = DWORD(width);
    image->height = height;
    image->bitsPerPixel = headers.info.biBitCount;
    image->compression = headers.info.biCompression;
    image->bits = bits;
    image->size = DWORD(imageSize);
    image->stride = DWORD(stride);
    // The compression code is kept as read, and only a positive height gives bottom-up.
    image->flags = rawHeight > 0 ? IMGF_BOTTOM_UP : 0;
    return TRUE;
}

BOOL WriteBmpFile(const ImageBuffer* image, LPCWSTR path) {
    // An empty picture (size 0) may have no bits, and it is then written as headers alone.
    if (image == nullptr || path == nullptr || (image->size != 0 && image->bits == nullptr)) return FALSE;
    // CREATE_ALWAYS replaces an existing file, so a write that stops part way leaves a shortened
    // file.
    FileHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    const BmpHeaders headers = MakeBmpHeaders(LONG(image->width), LONG(image->height), image->bitsPerPixel,
                                              image->compression, image->size);
    bool ok = WriteBmpHeaders(file.get(), headers);
    // The pixels are written even when the headers were not, and the result holds only when both
    // writes succeeded.
    ok = WriteExact(file.get(), image->bits, image->size) && ok;
    return ok ? TRUE : FALSE;
}

BOOL AllocImage24(ImageBuffer* image, LONG width, LONG height) {
    return AllocImage(image, width, height, IMGF_BOTTOM_UP);
}

BOOL AllocImage24Rgb(ImageBuffer* image, LONG width, LONG height) { return AllocImage(image, width, height, IMGF_RGB); }

void FreeImage(ImageBuffer* image) {
    if (image == nullptr) return;
    if (image->bits) GlobalFree(image->bits);
    *image = ImageBuffer{};
}

BYTE CanvasColour(const DriverDevMode* devmode) { return devmode->priv.prt_border != 0 ? 0 : 255; }

void FillImage(ImageBuffer* image, BYTE value) {
    // The fill covers the whole block, row padding included.
    if (image && image->bits) std::memset(image->bits, value, image->size);
}

BOOL RotateImage(int angle, ImageBuffer* destination, const ImageBuffer* source) {
    if (destination == nullptr || source == nullptr || source->bits == nullptr || destination->bits == nullptr) {
        return FALSE;
    }
    const DWORD w = source->width, h = source->height;
    // Every angle other than 0 and 180 is a quarter turn, and every angle other than 0, 90 and 180
    // turns as 270.
    const bool quarter = angle != 0 && angle != 180;
    const DWORD dw = quarter ? h : w, dh = quarter ? w : h;
    // The destination must hold the turned picture row for row.
    const uint64_t rowBytes = (uint64_t(source->bitsPerPixel) * dw + 7) / 8;
    if (destination->width < dw || destination->height < dh || destination->bitsPerPixel != source->bitsPerPixel ||
        destination->stride < rowBytes || uint64_t(destination->stride) * destination->height > destination->size ||
        uint64_t(source->stride) * h > source->size) {
        return FALSE;
    }
    if (angle == 0) {
        const size_t bytes = (size_t(source->bitsPerPixel) * w + 7) / 8;
        // Rows are copied by display position, so the two pictures may store rows in opposite
        // orders and still show the same picture.
        for (DWORD y = 0; y < h; ++y) std::memcpy(DisplayRow(destination, y), DisplayRow(source, y), bytes);
        return TRUE;
    }
    const DWORD bpp = source->bitsPerPixel / 8;
    if (bpp == 0) return TRUE;  // pictures below 8 bits are only copied unturned
    for (DWORD y = 0; y < dh; ++y) {
        BYTE* out = DisplayRow(destination, y);
        for (DWORD x = 0; x < dw; ++x) {
            DWORD sx, sy;
            // For a 4 x 3 source, destination pixel (0, 0) takes source (3, 0), the top-right
            // corner, when turned 90 degrees, and source (0, 2), the bottom-left corner, when
            // turned 270.
            if (angle == 90) {
                sx = w - 1 - y;
                sy = x;
            } else if (angle == 180) {
                sx = w - 1 - x;
                sy = h - 1 - y;
            } else {
                sx = y;
                sy = h - 1 - x;
            }
            std::memcpy(out + size_t(x) * bpp, DisplayRow(source, sy) + size_t(sx) * bpp, bpp);
        }
    }
    return TRUE;
}

// The smaller per-mille ratio wins (the width on a tie), and the other side is capped at the box
// against rounding. A 4960 x 7016 page in a 160 x 120 box gives ratios 32 and 17, so height 120,
// width MulDiv(4960, 17, 1000) = 84 and factor 17.
BOOL FitWithAspect(LONG boxWidth, LONG boxHeight, LONG width, LONG height, FitResult* result) {
    if (result == nullptr || boxWidth <= 0 || boxHeight <= 0 || width <= 0 || height <= 0) return FALSE;
    const LONG sx = MulDiv(boxWidth, 1000, width);
    const LONG sy = MulDiv(boxHeight, 1000, height);
    FitResult r;
    if (sx <= sy) {
        r.width = boxWidth;
        const LONG nh = MulDiv(height, sx, 1000);
        r.height = nh < boxHeight ? nh : boxHeight;
        r.factor = sx;
    } else {
        r.height = boxHeight;
        const LONG nw = MulDiv(width, sy, 1000);
        r.width = nw < boxWidth ? nw : boxWidth;
        r.factor = sy;
    }
    *result = r;
    return TRUE;
}

}  // namespace graphics_job
