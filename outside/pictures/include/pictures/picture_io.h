// Reading JPEG, PNG and BMP pictures into 24-bit device-independent bitmaps, and writing
// PNG and JPEG files.
//
// A decoded picture is a DIB ready for StretchDIBits: a 40-byte header laid out as
// BITMAPINFOHEADER (24 bits, BI_RGB, positive height) and pixel bits in B,G,R byte order,
// rows bottom-up, each row padded to a multiple of 4 bytes. Every failure is reported as a
// message that names the file and says what is wrong; nothing aborts the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pictures {

// The BITMAPINFOHEADER layout, byte for byte.
struct DibHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;        // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;  // BI_RGB
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(DibHeader) == 40);

// Largest picture accepted: each side and the whole pixel count.
inline constexpr uint32_t kMaxPictureSide = 65535;
inline constexpr uint64_t kMaxPicturePixels = 100'000'000;

// A 24-bit bottom-up B,G,R picture.
struct Picture {
    DibHeader header;
    std::vector<uint8_t> bits;

    uint32_t width() const { return static_cast<uint32_t>(header.biWidth); }
    uint32_t height() const { return static_cast<uint32_t>(header.biHeight); }
    size_t stride() const { return RowStride(width()); }
    // Pixel (x, y) with y counted from the top row.
    const uint8_t* pixel(uint32_t x, uint32_t y) const {
        return bits.data() + (height() - 1 - y) * stride() + 3 * static_cast<size_t>(x);
    }

    // Bytes per row of a 24-bit DIB: 3 x width rounded up to a multiple of 4.
    static size_t RowStride(uint32_t width) { return (3 * static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3); }
};

// Makes a white picture of the given size; false (with `error`) for a size outside the
// limits above or when memory cannot be had.
bool MakePicture(uint32_t width, uint32_t height, Picture& picture, std::string& error);

// Reads a JPEG, PNG or BMP file, told apart by its first bytes (not its name).
// Grey, palette and 16-bit pictures become 24-bit; transparent pixels are laid on white.
bool ReadPicture(const std::filesystem::path& file, Picture& picture, std::string& error);

// The same for a file already in memory; `name` is the file name the messages give.
bool DecodePicture(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
                   std::string& error);

// Pixel layouts the writers take.
enum class PixelFormat { Grey8, Rgb24, Bgr24 };

// A picture in memory as the writers see it: the top row's address and the signed step
// from one row to the row below it (negative for bottom-up pictures).
struct ImageView {
    const uint8_t* top_row = nullptr;
    ptrdiff_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    PixelFormat format = PixelFormat::Rgb24;
};

// The view of a decoded picture (B,G,R, bottom-up).
ImageView ViewOf(const Picture& picture);

// Writes an 8-bit grey or 24-bit colour PNG file.
bool WritePng(const std::filesystem::path& file, const ImageView& image, std::string& error);

// Writes a 24-bit colour (or 8-bit grey) baseline JPEG file; quality 1..100.
bool WriteJpeg(const std::filesystem::path& file, const ImageView& image, int quality,
               std::string& error);

}  // namespace pictures
