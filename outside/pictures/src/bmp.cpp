// BMP reading: uncompressed 1-, 4-, 8-, 16-, 24- and 32-bit pictures, bottom-up or
// top-down, with the 12-byte core header or a 40-byte or longer info header; 16- and 32-bit
// pictures may give their channels by bit masks.
#include <cstring>

#include "picture_detail.h"

namespace pictures::detail {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;

// Little-endian readers; callers make sure the bytes lie within the data.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One colour channel given by a bit mask: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // A zero mask leaves the channel absent, and it reads as 0. Otherwise shift is the lowest set
    // bit and max is the run's value: 0x03E0 gives shift 5 and max 31.
    bool Set(uint32_t m) {
        mask = m;
        if (m == 0) return true;
        shift = 0;
        while (((m >> shift) & 1) == 0) ++shift;
        const uint32_t bits = m >> shift;
        // Zero only for values of the form 2^n-1: 0x0500 shifts to 5, and 5 & 6 = 4, so it is
        // refused.
        if ((bits & (bits + 1)) != 0) return false;  // not one run of ones
        max = bits;
        return true;
    }
    uint8_t Of(uint32_t value) const {
        if (mask == 0) return 0;
        const uint32_t v = (value & mask) >> shift;
        // Scales 0..max to 0..255 with rounding: max 31 and v 16 gives (4080 + 15) / 31 = 132.
        return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
    }
};

// Where a BMP's pixels are and how to read them, as its headers say.
struct Layout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint32_t bitCount = 0;
    uint32_t compression = kBiRgb;
    Channel red, green, blue;
    uint8_t palette[256][3] = {};  // indices past the file's colour table read as black
    size_t pixelOffset = 0;
    // Bytes per stored row, padding included.
    uint64_t sourceStride = 0;
};

// Reads the headers and the colour table from the file's first `size` bytes (all of them, or
// at least kBmpHeadBytes) and checks that the pixel data of a file of `fileSize` bytes is all
// there.
bool ReadLayout(const uint8_t* data, size_t size, uint64_t fileSize, const std::string& name, Layout& layout,
                std::string& error) {
    auto fail = [&](const std::string& what) {
        error = name + ": " + what;
        return false;
    };
    // The 14-byte file header plus the info header's size field.
    if (size < 18) return fail("truncated BMP file (the headers are incomplete)");
    const uint32_t offBits = U32(data + 10);
    const uint32_t headerSize = U32(data + 14);

    int64_t width = 0;
    int64_t height = 0;
    uint32_t bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t colours = 0;
    size_t entrySize = 4;
    // The colour table starts right after the file header and the info header.
    size_t tableOffset = 14 + static_cast<size_t>(headerSize);
    // Core header: unsigned 16-bit sides, 3-byte table entries, and no fields for compression or
    // colour count.
    if (headerSize == 12) {
        if (size < 26) return fail("truncated BMP file (the headers are incomplete)");
        width = U16(data + 18);
        height = U16(data + 20);
        bitCount = U16(data + 24);
        entrySize = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
               headerSize == 124) {
        // The whole longer header must be present.
        if (size < tableOffset) return fail("truncated BMP file (the headers are incomplete)");
        // Read as signed, so that a negative height marks a top-down picture.
        width = static_cast<int32_t>(U32(data + 18));
        height = static_cast<int32_t>(U32(data + 22));
        bitCount = U16(data + 28);
        compression = U32(data + 30);
        colours = U32(data + 46);
    } else {
        return fail("not a BMP format this program reads (header size " + std::to_string(headerSize) + ")");
    }

    switch (compression) {
    case kBiRgb:
        break;
    case kBiBitfields:
        // Bit masks are accepted only on 16- and 32-bit pictures.
        if (bitCount != 16 && bitCount != 32) return fail("corrupt BMP file (bit masks on a " + std::to_string(bitCount) + "-bit picture)");
        break;
    case kBiRle8:
    case kBiRle4:
        return fail("run-length compressed BMP pictures (RLE" + std::string(compression == kBiRle8 ? "8" : "4") +
                    ") are not supported; save it uncompressed");
    case kBiJpeg:
    case kBiPng:
        return fail("BMP files holding JPEG or PNG data are not supported; use the JPEG or PNG file itself");
    default:
        return fail("BMP compression " + std::to_string(compression) + " is not supported");
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        return fail("BMP pictures of " + std::to_string(bitCount) + " bits a pixel are not supported");
    }
    // A height of -100, for example, means 100 rows stored top row first.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    // A core header's unsigned width can still be 0, so zero sides are refused here.
    if (width <= 0 || height <= 0) {
        return fail("corrupt BMP file (size " + std::to_string(width) + " x " + std::to_string(height) + ")");
    }
    // Size limits are checked before DecodeBmp allocates anything.
    if (!CheckSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), name, error)) return false;

    // Channel masks: after a 40-byte header they follow it; longer headers hold them.
    Channel& red = layout.red;
    Channel& green = layout.green;
    Channel& blue = layout.blue;
    if (compression == kBiBitfields) {
        // The masks sit at bytes 54..65: right after a 40-byte header, or inside the mask fields
        // of longer headers.
        if (size < 66) return fail("truncated BMP file (the bit masks are missing)");
        if (!red.Set(U32(data + 54)) || !green.Set(U32(data + 58)) || !blue.Set(U32(data + 62)) ||
            (red.mask | green.mask | blue.mask) == 0) {
            return fail("corrupt BMP file (unusable bit masks)");
        }
        // Only after a 40-byte header do the masks push the colour table 12 bytes further.
        if (headerSize == 40) tableOffset += 12;
    } else if (bitCount == 16) {
        // 16-bit pictures without masks are 5-5-5.
        red.Set(0x7C00);
        green.Set(0x03E0);
        blue.Set(0x001F);
    }

    // Colour table of palette pictures.
    auto& palette = layout.palette;
    if (bitCount <= 8) {
        const uint32_t most = 1u << bitCount;
        // A colour count of 0, or one above 2^bitCount, means a full table. An 8-bit picture with
        // 16 colours reads 16 entries, and indices 16..255 stay black.
        const uint32_t count = colours == 0 || colours > most ? most : colours;
        if (tableOffset + static_cast<size_t>(count) * entrySize > size) {
            return fail("truncated BMP file (the colour table is incomplete)");
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + tableOffset + i * entrySize;
            palette[i][0] = e[0];
            palette[i][1] = e[1];
            palette[i][2] = e[2];
        }
        // Moves past the table so that a zero pixel offset points just after it.
        tableOffset += static_cast<size_t>(count) * entrySize;
    }

    // Pixel data: where the file header says; a zero offset means right after the table.
    const size_t pixelOffset = offBits == 0 ? tableOffset : offBits;
    // An offset below 14 + headerSize would read header bytes as pixels.
    if (pixelOffset < 14 + static_cast<size_t>(headerSize)) {
        return fail("corrupt BMP file (pixel data offset " + std::to_string(offBits) + " lies inside the headers)");
    }
    // Rows are padded to 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 = 4 words, that is 16
    // bytes.
    const uint64_t sourceStride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    const uint64_t needed = sourceStride * static_cast<uint64_t>(height);
    // An offset at or past the end of the file leaves 0 bytes present.
    const uint64_t present = pixelOffset < fileSize ? fileSize - pixelOffset : 0;
    if (present < needed) {
        return fail("truncated BMP file (" + std::to_string(present) + " of " + std::to_string(needed) +
                    " bytes of pixel data)");
    }

    layout.width = width;
    layout.height = height;
    layout.topDown = topDown;
    layout.bitCount = bitCount;
    layout.compression = compression;
    layout.pixelOffset = pixelOffset;
    layout.sourceStride = sourceStride;
    return true;
}

}  // namespace

// Needs only the head of the file; fileSize still lets the truncation check run. Orientation is
// always 1.
bool ReadBmpFacts(const uint8_t* head, size_t headSize, uint64_t fileSize, const std::string& name,
                  PictureFacts& facts, std::string& error) {
    Layout layout;
    if (!ReadLayout(head, headSize, fileSize, name, layout, error)) return false;
    facts = PictureFacts{static_cast<uint32_t>(layout.width), static_cast<uint32_t>(layout.height), 1};
    return true;
}

bool DecodeBmp(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
               std::string& error) {
    Layout layout;
    // Here the whole file is in memory, so its size serves as both head and file size.
    if (!ReadLayout(data, size, size, name, layout, error)) return false;
    const int64_t width = layout.width, height = layout.height;
    const uint32_t bitCount = layout.bitCount;
    const bool topDown = layout.topDown;
    const size_t pixelOffset = layout.pixelOffset;
    const uint64_t sourceStride = layout.sourceStride;
    const Channel &red = layout.red, &green = layout.green, &blue = layout.blue;
    const auto& palette = layout.palette;
    Picture decoded;
    if (!AllocatePicture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), name, decoded, error)) return false;
    const size_t stride = decoded.stride();
    for (int64_t row = 0; row < height; ++row) {
        // ReadLayout has checked that all height rows of sourceStride bytes lie within the data.
        const uint8_t* in = data + pixelOffset + row * sourceStride;
        // Stored rows of the output are bottom-up, like those of a bottom-up BMP.
        const int64_t outRow = topDown ? height - 1 - row : row;
        uint8_t* out = decoded.bits.data() + outRow * stride;
        for (int64_t x = 0; x < width; ++x, out += 3) {
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const uint32_t bitsAt = static_cast<uint32_t>(x) * bitCount;
                // Indices are packed high bits first: at 4 bits, x 3 gives bitsAt 12, byte 1 and
                // shift 0, the low nibble.
                const uint32_t index = (in[bitsAt / 8] >> (8 - bitCount - bitsAt % 8)) & ((1u << bitCount) - 1);
                // Table entries are stored B,G,R, as the output wants them.
                std::memcpy(out, palette[index], 3);
                break;
            }
            case 16: {
                const uint32_t v = U16(in + 2 * x);
                out[0] = blue.Of(v);
                out[1] = green.Of(v);
                out[2] = red.Of(v);
                break;
            }
            case 24:
                // 24-bit pixels are already stored B,G,R.
                std::memcpy(out, in + 3 * x, 3);
                break;
            case 32:
                if (layout.compression == kBiBitfields) {
                    const uint32_t v = U32(in + 4 * x);
                    out[0] = blue.Of(v);
                    out[1] = green.Of(v);
                    out[2] = red.Of(v);
                } else {
                    // Without masks, the first three bytes are B,G,R and the fourth is ignored.
                    std::memcpy(out, in + 4 * x, 3);
                }
                break;
            }
        }
    }
    // The caller's picture changes only once decoding has succeeded.
    picture = std::move(decoded);
    return true;
}

}  // namespace pictures::detail
