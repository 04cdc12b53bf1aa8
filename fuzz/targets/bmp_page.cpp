// BMP page images: the reader, quarter turns of what it read into a picture of the same
// depth, and the writer, whose file must read back as the same picture.
#include <cstring>

#include "fuzz_support.h"
#include "graphics_job/page_image.h"

namespace {

constexpr WCHAR kPath[] = u"C:\\Windows\\Temp\\fuzz.bmp";
constexpr WCHAR kCopy[] = u"C:\\Windows\\Temp\\fuzz-copy.bmp";

// A zeroed picture of the given depth and size, rows DWORD-aligned, or none.
bool AllocLike(graphics::ImageBuffer* image, const graphics::ImageBuffer& like, DWORD width, DWORD height) {
    const uint64_t stride = graphics::DwordAlignedStride(width, like.bitsPerPixel);
    const uint64_t bytes = stride * height;
    if (bytes == 0 || bytes > (64u << 20)) return false;
    *image = graphics::ImageBuffer{};
    image->bits = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_T(bytes)));
    if (image->bits == nullptr) return false;
    image->width = width;
    image->height = height;
    image->bitsPerPixel = like.bitsPerPixel;
    image->size = DWORD(bytes);
    image->stride = DWORD(stride);
    image->flags = graphics::IMGF_BOTTOM_UP;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::WriteMachineFile(kPath, data, size)) return 0;
    graphics::ImageBuffer image;
    if (!graphics_job::ReadBmpFile(&image, kPath)) return 0;

    if (image.compression == graphics::IMG_COMPRESSION_NONE) {
        for (int angle : {0, 90, 180, 270}) {
            const bool quarter = angle == 90 || angle == 270;
            graphics::ImageBuffer turned;
            if (!AllocLike(&turned, image, quarter ? image.height : image.width, quarter ? image.width : image.height))
                break;
            graphics_job::RotateImage(angle, &turned, &image);
            graphics_job::FreeImage(&turned);
        }
    }

    if (graphics_job::WriteBmpFile(&image, kCopy)) {
        graphics::ImageBuffer again;
        if (!graphics_job::ReadBmpFile(&again, kCopy)) __builtin_trap();
        if (again.width != image.width || again.height != image.height || again.size != image.size ||
            std::memcmp(again.bits, image.bits, image.size) != 0)
            __builtin_trap();
        graphics_job::FreeImage(&again);
    }
    graphics_job::FreeImage(&image);
    return 0;
}
