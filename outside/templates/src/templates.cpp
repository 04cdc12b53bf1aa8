/*
 * Checks PNG template files against an expected size, lays a template out as a 1-bit lamination
 * bitmap tiled over a sheet, and draws the pattern used for installed templates. CheckTemplate
 * reads the size from the PNG header before decoding anything; BuildLamination takes its byte
 * count and limits from LaminationSize and writes the packed header followed by the bit rows.
 */
#include "templates/templates.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace templates {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Sheets above this pixel count get no data; the cap also keeps sheetWidth + 7 and the byte count
// far from overflow.
constexpr int64_t kMaxSheetPixels = 100'000'000;
constexpr size_t kHeaderChunkLength = 13;

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The pixel size that a PNG's header chunk declares; false when the data does not begin
// with the PNG signature followed by a header chunk.
bool PngHeaderSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    const size_t chunk = sizeof kPngSignature;
    // Needs at least 33 bytes: 8 of signature, the chunk's 4-byte length and 4-byte type, and its
    // 13 bytes of data, which begin with width and height, big-endian.
    if (data == nullptr || size < chunk + 8 + kHeaderChunkLength ||
        std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0 || BigEndian32(data + chunk) != kHeaderChunkLength ||
        std::memcmp(data + chunk + 4, "IHDR", 4) != 0)
        return false;
    width = BigEndian32(data + chunk + 8);
    height = BigEndian32(data + chunk + 12);
    return true;
}

}  // namespace

bool DecodeTemplate(const uint8_t* data, size_t size, pictures::Picture& picture) {
    if (data == nullptr || size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
        return false;
    std::string error;
    return pictures::DecodePicture(data, size, "template", picture, error);
}

int CheckTemplate(const uint8_t* data, size_t size, int width, int height) {
    // The size comes from the header, so that a picture of another size is told apart from
    // one that does not decode, also when it is too large for the decoder.
    uint32_t declaredWidth = 0, declaredHeight = 0;
    if (!PngHeaderSize(data, size, declaredWidth, declaredHeight)) return kFormatError;
    // Compared as 64-bit values so that a declared size above INT_MAX cannot equal a negative
    // expected size.
    if (int64_t(declaredWidth) != width || int64_t(declaredHeight) != height) return kSizeError;
    pictures::Picture picture;
    if (!DecodeTemplate(data, size, picture)) return kFormatError;
    return int64_t(picture.width()) == width && int64_t(picture.height()) == height ? kValid : kSizeError;
}

size_t LaminationSize(int sheetWidth, int sheetHeight, int tileWidth, int tileHeight) {
    if (sheetWidth < 1 || sheetHeight < 1 || tileWidth < 1 || tileHeight < 1) return 0;
    if (int64_t(sheetWidth) * sheetHeight > kMaxSheetPixels) return 0;
    // Rows are whole bytes: a sheet 100 pixels wide and 10 rows high takes 13 bytes a row, 130 in
    // all, plus 32 of header, 162.
    return sizeof(LaminationHeader) + size_t(sheetWidth + 7) / 8 * size_t(sheetHeight);
}

bool BuildLamination(const pictures::Picture& templ, int sheetWidth, int sheetHeight, int tileWidth,
                     int tileHeight, int cutAct, int cutDiv, std::vector<uint8_t>& out) {
    const size_t size = LaminationSize(sheetWidth, sheetHeight, tileWidth, tileHeight);
    if (size == 0 || templ.width() == 0 || templ.height() == 0) return false;
    out.assign(size, 0);
    LaminationHeader header{};
    std::memcpy(header.magic, "LAMI", 4);
    header.version = 1;
    header.headerSize = sizeof header;
    header.width = uint32_t(sheetWidth);
    header.height = uint32_t(sheetHeight);
    header.tileWidth = uint32_t(tileWidth);
    header.tileHeight = uint32_t(tileHeight);
    header.cutAct = uint16_t(cutAct);
    header.cutDiv = uint16_t(cutDiv);
    header.rowBytes = uint32_t(sheetWidth + 7) / 8;
    std::memcpy(out.data(), &header, sizeof header);
    for (int y = 0; y < sheetHeight; ++y) {
        uint8_t* row = out.data() + sizeof header + size_t(y) * header.rowBytes;
        // Nearest template row for this row's place within its tile; the 64-bit product cannot
        // overflow. Columns work alike: with a 50-pixel tile and a 200-pixel template, sheet x 60
        // is 10 into its tile and maps to template column 40.
        const uint32_t ty = uint32_t(int64_t(y % tileHeight) * templ.height() / tileHeight);
        for (int x = 0; x < sheetWidth; ++x) {
            const uint32_t tx = uint32_t(int64_t(x % tileWidth) * templ.width() / tileWidth);
            const uint8_t* px = templ.pixel(tx, ty);  // B, G, R
            const int grey = (px[0] + px[1] + px[2]) / 3;
            // Bit 7 of each byte is the leftmost of its eight pixels; assign zeroed every byte, so
            // only dark pixels end up set.
            if (grey < 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return true;
}

std::vector<uint8_t> MakeTemplatePattern(int width, int height) {
    std::vector<uint8_t> grey(size_t(width) * size_t(height), 255);
    // An 800 x 600 pattern gets a 15-pixel frame and diagonal lines every 75 pixels.
    const int frame = std::max(1, std::min(width, height) / 40);
    const int spacing = std::max(8, std::min(width, height) / 8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool edge = x < frame || y < frame || x >= width - frame || y >= height - frame;
            // Two-pixel-wide lines along both diagonals; adding a multiple of spacing leaves the
            // remainder of x - y unchanged while lifting it above zero as long as y - x stays
            // below spacing * 1000.
            const bool lattice = (x + y) % spacing < 2 || (x - y + spacing * 1000) % spacing < 2;
            if (edge || lattice) grey[size_t(y) * width + x] = 0;
        }
    }
    return grey;
}

}  // namespace templates
