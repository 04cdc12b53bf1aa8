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

// What a picture file holds, as a viewer shows it.
struct PictureFacts {
    // The picture's size at full scale, turned as it is read (see ReadOptions::upright).
    uint32_t width = 0;
    uint32_t height = 0;
    // A JPEG's EXIF orientation tag: 1 (rows as stored) to 8; 1 when there is none or it
    // holds another value.
    int orientation = 1;
};

struct ReadOptions {
    // Turns and mirrors a JPEG as its EXIF orientation tag says, as picture viewers show it.
    bool upright = true;
    // When both are set: a JPEG larger than this (a size as the picture is shown) is decoded
    // at the smallest of the decoder's scales 1/8 .. 8/8 that keeps both of its sides at least
    // this large, at a fraction of the full decode's cost. Other pictures are read whole.
    uint32_t coverWidth = 0;
    uint32_t coverHeight = 0;
};

// Reads a JPEG, PNG or BMP file, told apart by its first bytes (not its name).
// Grey, palette and 16-bit pictures become 24-bit; transparent pixels are laid on white.
// `facts`, when given, gets what the file holds (its full size, not the decoded one).
bool ReadPicture(const std::filesystem::path& file, Picture& picture, std::string& error,
                 const ReadOptions& options = {}, PictureFacts* facts = nullptr);

// The same for a file already in memory; `name` is the file name the messages give.
bool DecodePicture(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
                   std::string& error, const ReadOptions& options = {}, PictureFacts* facts = nullptr);

// Checks that a picture file reads whole, as ReadPicture would, without keeping its pixels:
// a JPEG is decoded at 1/8 of its size a few rows at a time (which still reads every byte of
// its coded data), so a check costs a fraction of a decode and next to no memory.
bool CheckPicture(const std::filesystem::path& file, PictureFacts& facts, std::string& error,
                  bool upright = true);

// What a picture file holds, read from its headers alone (its pixel data is not read): the
// facts CheckPicture gives, and the refusals it makes of the headers, with the same
// messages. Damaged pixel data passes; only a check or a read finds it.
bool ReadPictureFacts(const std::filesystem::path& file, PictureFacts& facts, std::string& error,
                      bool upright = true);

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
