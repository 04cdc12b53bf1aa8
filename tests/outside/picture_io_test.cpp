// Picture reading and writing: hand-made BMP, PNG and JPEG files, good and damaged.
#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "exif_orientation.h"
#include "helpers/resample.h"
#include "pictures/picture_io.h"

namespace fs = std::filesystem;

namespace {

using Bgr = std::array<uint8_t, 3>;

// A folder of its own for each test.
class PictureFiles : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the string's own
    // buffer is passed. Each test gets a fresh folder, so fixed names such as picture.bmp never
    // meet a file left by another test.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rt310-pictures-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // The error-code form of remove_all keeps a folder that cannot be removed from throwing during
    // teardown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete on disk when its path is returned.
    fs::path Write(const std::string& name, const std::string& bytes) {
        fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// The facts read from a file's headers alone are those the check gives; what the check
// refuses there, the facts read refuses with the same message.
void ExpectFactsAsChecked(const fs::path& file, bool upright = true) {
    pictures::PictureFacts checked, read;
    std::string checkError, readError;
    const bool checkedOk = pictures::CheckPicture(file, checked, checkError, upright);
    const bool readOk = pictures::ReadPictureFacts(file, read, readError, upright);
    // ASSERT stops the helper when only one of the two calls accepts the file, because the field
    // comparisons below would mean nothing then. It returns from this helper only, not from the
    // calling test.
    ASSERT_EQ(readOk, checkedOk) << "facts read: " << readError << "; check: " << checkError;
    // When both calls refuse the file, their messages must match word for word.
    if (!readOk) {
        EXPECT_EQ(readError, checkError);
        return;
    }
    EXPECT_EQ(read.width, checked.width);
    EXPECT_EQ(read.height, checked.height);
    EXPECT_EQ(read.orientation, checked.orientation);
}

// Copies the three bytes of pixel (x, y), which pictures hold as B,G,R.
Bgr PixelOf(const pictures::Picture& p, uint32_t x, uint32_t y) {
    const uint8_t* q = p.pixel(x, y);
    return {q[0], q[1], q[2]};
}

// Checks that the picture carries a plain 40-byte info header for 24-bit uncompressed rows, each
// padded to a multiple of 4 bytes, and that the buffer holds exactly stride times height bytes.
// For width 11, the 33 bytes of a row pad to a stride of 36.
void CheckDibHeader(const pictures::Picture& p, uint32_t width, uint32_t height) {
    EXPECT_EQ(p.header.biSize, 40u);
    EXPECT_EQ(p.header.biWidth, static_cast<int32_t>(width));
    EXPECT_EQ(p.header.biHeight, static_cast<int32_t>(height));  // positive: bottom-up
    EXPECT_EQ(p.header.biPlanes, 1);
    EXPECT_EQ(p.header.biBitCount, 24);
    EXPECT_EQ(p.header.biCompression, 0u);
    EXPECT_EQ(p.stride() % 4, 0u);
    EXPECT_EQ(p.header.biSizeImage, p.stride() * height);
    EXPECT_EQ(p.bits.size(), p.stride() * height);
}

// Writes v low byte first into two bytes the string already has; the string must reach at + 1.
void Put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
// Writes v as Put16 does, but over four bytes, low byte first.
void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// ---------------------------------------------------------------------------------------
// BMP

const Bgr kColours[] = {{10, 20, 30}, {200, 100, 50}, {0, 0, 0}, {255, 255, 255}, {33, 66, 99}, {250, 5, 128}};
constexpr uint32_t kBmpWidth = 11;  // odd, so rows need padding and bit rows cross bytes
constexpr uint32_t kBmpHeight = 3;

// The header size picks the header kind: 12 is the core header with 16-bit sizes, 40 the info
// header, and 108 and 124 the longer headers. Compression 3 means bit masks.
struct BmpLayout {
    const char* name;
    uint32_t headerSize;
    uint16_t bits;
    uint32_t compression;
    bool topDown;
    uint32_t colourCount;  // colours used by the picture
};

// Gives the palette index of pixel (x, y), cycling through colourCount colours. With 6 colours,
// pixel (2, 1) takes (6 + 5) % 6 = 5; with 2 colours only indices 0 and 1 appear.
uint32_t IndexAt(const BmpLayout& l, uint32_t x, uint32_t y) { return (x * 3 + y * 5) % l.colourCount; }

// Scales a value of 0..max to 0..255, rounding to the nearest level. For example, Expand(25, 31)
// is (6375 + 15) / 31 = 206.
uint8_t Expand(uint32_t v, uint32_t max) { return static_cast<uint8_t>((v * 255 + max / 2) / max); }

// The colour a reader must give for pixel (x, y), after the format's own quantising.
Bgr Expected(const BmpLayout& l, uint32_t x, uint32_t y) {
    const Bgr c = kColours[IndexAt(l, x, y)];
    // Without masks a 16-bit pixel keeps the top 5 bits of each channel, so 200 becomes 25 and
    // reads back as 206.
    if (l.bits == 16 && l.compression == 0) return {Expand(c[0] >> 3, 31), Expand(c[1] >> 3, 31), Expand(c[2] >> 3, 31)};
    // With masks the layout is 5-6-5, so green keeps 6 bits: 100 >> 2 is 25, which reads back as
    // Expand(25, 63) = 101.
    if (l.bits == 16) return {Expand(c[0] >> 3, 31), Expand(c[1] >> 2, 63), Expand(c[2] >> 3, 31)};
    // Every other depth gives the colour exactly; the palette depths look it up in the table
    // written from kColours.
    return c;
}

// Builds a whole BMP file for the layout. It holds the 14-byte file header and the info header,
// then the 12 mask bytes when a 40-byte header uses masks, then the colour table. The rows follow,
// bottom-up or top-down, each padded to 4 bytes.
std::string MakeBmp(const BmpLayout& l) {
    const bool core = l.headerSize == 12;
    // Core headers hold 3-byte table entries; the others hold 4-byte entries whose fourth byte is
    // left zero.
    const uint32_t entry = core ? 3 : 4;
    const uint32_t tableCount = l.bits <= 8 ? (1u << l.bits) : 0;
    const bool masks = l.compression == 3;
    // Only a 40-byte header is followed by separate mask words. In the 108- and 124-byte headers,
    // file offsets 54 to 65 lie inside the header, so the mask writes below land in its own mask
    // fields either way.
    const uint32_t masksAfterHeader = masks && l.headerSize == 40 ? 12 : 0;
    // For an 8-bit info header this gives 14 + 40 + 0 + 256 * 4 = 1078.
    const uint32_t offBits = 14 + l.headerSize + masksAfterHeader + tableCount * entry;
    // Bits per row are rounded up to whole 32-bit words: 11 pixels of 24 bits give 36 bytes, and
    // 11 pixels of 1 bit give 4.
    const uint32_t stride = ((kBmpWidth * l.bits + 31) / 32) * 4;
    // The file starts zero-filled, so padding and unwritten header fields stay zero and packed
    // indices can be ORed in.
    std::string s(offBits + stride * kBmpHeight, '\0');
    s[0] = 'B';
    s[1] = 'M';
    // The file size goes at offset 2 and the pixel offset at 10, as the BMP file header lays them
    // out.
    Put32(s, 2, static_cast<uint32_t>(s.size()));
    Put32(s, 10, offBits);
    Put32(s, 14, l.headerSize);
    if (core) {
        Put16(s, 18, kBmpWidth);
        Put16(s, 20, kBmpHeight);
        Put16(s, 22, 1);
        Put16(s, 24, l.bits);
    } else {
        Put32(s, 18, kBmpWidth);
        // A top-down file stores its height negated, written here as its two's-complement bits.
        Put32(s, 22, l.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(kBmpHeight)) : kBmpHeight);
        Put16(s, 26, 1);
        Put16(s, 28, l.bits);
        Put32(s, 30, l.compression);
        // The image size field holds the padded pixel bytes.
        Put32(s, 34, stride * kBmpHeight);
    }
    if (masks) {
        if (l.bits == 16) {
            // These are the 5-6-5 masks for red, green and blue.
            Put32(s, 54, 0xF800);
            Put32(s, 58, 0x07E0);
            Put32(s, 62, 0x001F);
        } else {
            // For 32 bits, red lies in the top byte, then green, then blue; the low byte lies
            // outside every mask.
            Put32(s, 54, 0xFF000000);
            Put32(s, 58, 0x00FF0000);
            Put32(s, 62, 0x0000FF00);
        }
    }
    const uint32_t table = 14 + l.headerSize + masksAfterHeader;
    for (uint32_t i = 0; i < tableCount; ++i) {
        // Entries past the six test colours get a filler colour that no pixel index reaches, since
        // colourCount is at most 6.
        const Bgr c = i < 6 ? kColours[i] : Bgr{1, 2, 3};
        std::memcpy(&s[table + i * entry], c.data(), 3);
    }
    for (uint32_t y = 0; y < kBmpHeight; ++y) {
        // Bottom-up files store the top row last, so picture row y goes to file row height - 1 -
        // y.
        const uint32_t row = l.topDown ? y : kBmpHeight - 1 - y;
        char* out = &s[offBits + row * stride];
        for (uint32_t x = 0; x < kBmpWidth; ++x) {
            const uint32_t index = IndexAt(l, x, y);
            const Bgr c = kColours[index];
            switch (l.bits) {
            case 1:
            case 4:
            case 8: {
                // Indices pack from the high bits of each byte. With 4 bits, pixel 3 starts at bit
                // 12, so it goes into byte 1 with a shift of 8 - 4 - 4 = 0, the low nibble.
                const uint32_t bit = x * l.bits;
                out[bit / 8] = static_cast<char>(out[bit / 8] | (index << (8 - l.bits - bit % 8)));
                break;
            }
            case 16: {
                // With masks the word is 5-6-5; without them it is 5-5-5 with the top bit zero.
                // Here c[2] is red and c[0] is blue.
                const uint32_t v = l.compression == 3 ? ((c[2] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[0] >> 3)
                                                      : ((c[2] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[0] >> 3);
                // The 16-bit word is stored low byte first.
                out[2 * x] = static_cast<char>(v & 0xFF);
                out[2 * x + 1] = static_cast<char>(v >> 8);
                break;
            }
            case 24:
                std::memcpy(out + 3 * x, c.data(), 3);
                break;
            case 32: {
                if (l.compression == 3) {
                    // Red, green and blue fill the top three bytes under the masks. The value 0x11
                    // goes in the low byte, which no mask covers, so a reader must ignore it.
                    const uint32_t v = (uint32_t{c[2]} << 24) | (uint32_t{c[1]} << 16) | (uint32_t{c[0]} << 8) | 0x11;
                    for (int i = 0; i < 4; ++i) out[4 * x + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
                } else {
                    // Without masks each pixel is B,G,R followed by one byte that the reader must
                    // ignore.
                    std::memcpy(out + 4 * x, c.data(), 3);
                    out[4 * x + 3] = 0x5A;  // unused byte
                }
                break;
            }
            }
        }
    }
    return s;
}

// Lets googletest print a layout parameter by its name instead of its raw bytes.
void PrintTo(const BmpLayout& l, std::ostream* os) { *os << l.name; }

// Each row gives the name, header size, bits per pixel, compression, whether rows are top-down,
// and colours used.
const BmpLayout kBmpLayouts[] = {
    {"one_bit", 40, 1, 0, false, 2},
    {"four_bit", 40, 4, 0, false, 6},
    {"eight_bit", 40, 8, 0, false, 6},
    {"eight_bit_top_down", 40, 8, 0, true, 6},
    {"sixteen_bit_555", 40, 16, 0, false, 6},
    {"sixteen_bit_565_masks", 40, 16, 3, false, 6},
    {"twenty_four_bit", 40, 24, 0, false, 6},
    {"twenty_four_bit_top_down", 40, 24, 0, true, 6},
    {"thirty_two_bit", 40, 32, 0, false, 6},
    {"thirty_two_bit_masks", 40, 32, 3, true, 6},
    {"masks_in_v4_header", 108, 32, 3, false, 6},
    {"v5_header", 124, 24, 0, false, 6},
    {"core_header_eight_bit", 12, 8, 0, false, 6},
    {"core_header_twenty_four_bit", 12, 24, 0, false, 6},
};

class BmpLayouts : public PictureFiles, public ::testing::WithParamInterface<BmpLayout> {};

TEST_P(BmpLayouts, DecodesEveryPixel) {
    const BmpLayout& l = GetParam();
    const fs::path file = Write("picture.bmp", MakeBmp(l));
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::ReadPicture(file, picture, error)) << error;
    CheckDibHeader(picture, kBmpWidth, kBmpHeight);
    // The headers-only facts read must agree with the full check for every layout as well.
    ExpectFactsAsChecked(file);
    for (uint32_t y = 0; y < kBmpHeight; ++y)
        for (uint32_t x = 0; x < kBmpWidth; ++x) EXPECT_EQ(PixelOf(picture, x, y), Expected(l, x, y)) << x << "," << y;
}

// Names each instance after its layout, so a failure reads as
// Table/BmpLayouts.DecodesEveryPixel/four_bit.
INSTANTIATE_TEST_SUITE_P(Table, BmpLayouts, ::testing::ValuesIn(kBmpLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Palette indices past a short colour table read as black.
TEST_F(PictureFiles, BmpIndexPastAShortColourTableIsBlack) {
    // The file keeps its full 256-entry table, and the pixel offset still points past it; only the
    // header's colour count is cut to 2.
    BmpLayout l{"", 40, 8, 0, false, 6};
    std::string s = MakeBmp(l);
    Put32(s, 46, 2);  // biClrUsed: only colours 0 and 1 are defined
    // The pixels stay where the file header says, after the full table.
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::ReadPicture(Write("short.bmp", s), picture, error)) << error;
    for (uint32_t y = 0; y < kBmpHeight; ++y)
        for (uint32_t x = 0; x < kBmpWidth; ++x) {
            const uint32_t index = IndexAt(l, x, y);
            // Indices 2 to 5 fall past the two declared colours.
            EXPECT_EQ(PixelOf(picture, x, y), (index < 2 ? kColours[index] : Bgr{0, 0, 0}));
        }
}

// Each case gives a layout to build, a change that spoils its bytes, and text the refusal must
// contain.
struct Damage {
    const char* name;
    BmpLayout layout;
    void (*apply)(std::string&);
    const char* says;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Worked sizes for the table: 24-bit pixels make 3 rows of 36 bytes, the 108 bytes named when the
// pixel offset lies far past the end. An 8-bit table needs 1024 bytes after byte 54, so a file cut
// at 154 ends inside it. The 32-bit masks occupy bytes 54 to 65, so a cut at 60 lacks them. The
// value 0xFFFFFFF0, read as a signed width, is -16.
const Damage kBmpDamage[] = {
    {"cut_in_file_header", {"", 40, 24, 0, false, 6}, [](std::string& s) { s.resize(10); }, "headers are incomplete"},
    {"cut_in_info_header", {"", 40, 24, 0, false, 6}, [](std::string& s) { s.resize(40); }, "headers are incomplete"},
    {"cut_in_colour_table", {"", 40, 8, 0, false, 6}, [](std::string& s) { s.resize(54 + 100); }, "colour table is incomplete"},
    {"cut_in_pixels", {"", 40, 24, 0, false, 6}, [](std::string& s) { s.pop_back(); }, "bytes of pixel data"},
    {"cut_in_masks", {"", 40, 32, 3, false, 6}, [](std::string& s) { s.resize(60); }, "bit masks are missing"},
    {"rle8", {"", 40, 8, 0, false, 6}, [](std::string& s) { Put32(s, 30, 1); }, "RLE8"},
    {"rle4", {"", 40, 4, 0, false, 6}, [](std::string& s) { Put32(s, 30, 2); }, "RLE4"},
    {"embedded_png", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 30, 5); }, "JPEG or PNG data"},
    {"unknown_compression", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 30, 9); }, "compression 9"},
    {"masks_on_24_bits", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 30, 3); }, "bit masks on a 24-bit"},
    {"scattered_mask", {"", 40, 32, 3, false, 6}, [](std::string& s) { Put32(s, 54, 0x00F0F000); }, "unusable bit masks"},
    {"two_bits", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put16(s, 28, 2); }, "2 bits a pixel"},
    {"zero_width", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 18, 0); }, "corrupt BMP file (size 0"},
    {"negative_width", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 18, 0xFFFFFFF0); }, "corrupt BMP file (size -16"},
    {"wide_beyond_limit", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 18, 70000); }, "too large"},
    {"too_many_pixels", {"", 40, 24, 0, false, 6},
     [](std::string& s) { Put32(s, 18, 20000); Put32(s, 22, 20000); }, "too large"},
    {"most_negative_height", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 22, 0x80000000); }, "too large"},
    {"os2_v2_header", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 14, 64); }, "header size 64"},
    {"pixels_inside_headers", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 10, 20); }, "inside the headers"},
    {"pixels_past_the_end", {"", 40, 24, 0, false, 6}, [](std::string& s) { Put32(s, 10, 0x7FFFFFFF); }, "0 of 108 bytes"},
};

class BmpDamage : public PictureFiles, public ::testing::WithParamInterface<Damage> {};

TEST_P(BmpDamage, RefusedWithAMessageNamingFileAndFault) {
    const Damage& d = GetParam();
    std::string bytes = MakeBmp(d.layout);
    d.apply(bytes);
    const fs::path file = Write("damaged.bmp", bytes);
    pictures::Picture picture;
    std::string error;
    // The picture already holds a 2 x 2 image, so the test can see that a refused read leaves it
    // untouched.
    ASSERT_TRUE(pictures::MakePicture(2, 2, picture, error));  // a picture the failure must not touch
    const std::vector<uint8_t> before = picture.bits;
    EXPECT_FALSE(pictures::ReadPicture(file, picture, error));
    // The message must name the file as well as the fault.
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(d.says), std::string::npos) << error;
    EXPECT_EQ(picture.bits, before);
    EXPECT_EQ(picture.header.biWidth, 2);
    // Every fault here lies in the headers or the file's length: the facts read refuses it too.
    ExpectFactsAsChecked(file);
}

INSTANTIATE_TEST_SUITE_P(Table, BmpDamage, ::testing::ValuesIn(kBmpDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// PNG

// Encodes a PNG with libpng directly, for the colour types our writer does not make.
std::string EncodePng(uint32_t width, uint32_t height, int colourType, int depth, int interlace,
                      const std::vector<std::vector<uint8_t>>& rows, const std::vector<png_color>& palette = {},
                      const std::vector<uint8_t>& alphas = {}) {
    // libpng writes through the callback below, which appends each block of bytes to out; a string
    // needs no flush callback.
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette and its per-entry alphas are written only when given, so the same helper makes
    // grey and RGB files too.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    std::vector<png_bytep> pointers;
    for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
    // The rows are written as given, with no transform, so each must already be packed at the
    // chosen depth and colour type.
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Blends channel c at alpha a over white, rounding to the nearest level. For example, OnWhite(30,
// 128) is (3840 + 32385 + 127) / 255 = 142. Alpha 0 gives 255 and alpha 255 gives c itself.
uint8_t OnWhite(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

// The expected pixels are in B,G,R order, after blending onto white.
struct PngVariant {
    const char* name;
    std::string (*encode)();
    std::vector<Bgr> expected;  // 3 x 2 pixels, top row first
};

void PrintTo(const PngVariant& v, std::ostream* os) { *os << v.name; }

const PngVariant kPngVariants[] = {
    {"palette_with_transparency",
     [] {
         // Entry 0 is opaque red, entry 1 is fully transparent and entry 2 has alpha 128. So index
         // 0 reads as B,G,R 0,0,255, index 1 as white and index 2 as the half blend over white.
         return EncodePng(3, 2, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, {{0, 1, 2}, {2, 1, 0}},
                          {{255, 0, 0}, {0, 128, 255}, {10, 20, 30}}, {255, 0, 128});
     },
     {{0, 0, 255}, {255, 255, 255}, {OnWhite(30, 128), OnWhite(20, 128), OnWhite(10, 128)},
      {OnWhite(30, 128), OnWhite(20, 128), OnWhite(10, 128)}, {255, 255, 255}, {0, 0, 255}}},
    {"grey_one_bit",
     [] { return EncodePng(3, 2, PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, {{0xA0}, {0x40}}); },
     {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}}},
    {"grey_with_alpha",
     [] { return EncodePng(3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, {{0, 255, 100, 0, 0, 0}, {7, 255, 200, 255, 50, 51}}); },
     {{0, 0, 0}, {OnWhite(100, 0), OnWhite(100, 0), OnWhite(100, 0)}, {255, 255, 255},
      {7, 7, 7}, {200, 200, 200}, {OnWhite(50, 51), OnWhite(50, 51), OnWhite(50, 51)}}},
    {"rgba_sixteen_bit",
     [] {
         // Each 16-bit channel is two bytes, high byte first, and the reader keeps the high byte.
         // The first pixel's red 0x1234, green 0x5678 and blue 0x9ABC give B,G,R 0x9A, 0x56, 0x12.
         // The second pixel has colour zero at full alpha and reads black.
         return EncodePng(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE,
                          {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                           std::vector<uint8_t>(24, 0xFF)});
     },
     {{0x9A, 0x56, 0x12}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
    {"interlaced_rgb",
     [] {
         // Adam7 stores the pixels in passes; the reader must put each pixel back in place and
         // turn R,G,B into B,G,R.
         return EncodePng(3, 2, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7,
                          {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
     },
     {{3, 2, 1}, {6, 5, 4}, {9, 8, 7}, {12, 11, 10}, {15, 14, 13}, {18, 17, 16}}},
    {"interlaced_rgba",
     [] {
         // The second pixel has alpha 0 and so reads as white; the others are opaque.
         return EncodePng(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7,
                          {{1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255}, {10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}});
     },
     {{3, 2, 1}, {255, 255, 255}, {9, 8, 7}, {12, 11, 10}, {15, 14, 13}, {18, 17, 16}}},
};

class PngVariants : public PictureFiles, public ::testing::WithParamInterface<PngVariant> {};

TEST_P(PngVariants, DecodesToBgrOnWhite) {
    const PngVariant& v = GetParam();
    const fs::path file = Write("picture.png", v.encode());
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::ReadPicture(file, picture, error)) << error;
    CheckDibHeader(picture, 3, 2);
    ExpectFactsAsChecked(file);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(picture, x, y), v.expected[y * 3 + x]) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Table, PngVariants, ::testing::ValuesIn(kPngVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// A smooth test picture with distinct pixels (at least 2 x 2).
pictures::Picture SamplePicture(uint32_t width = 5, uint32_t height = 4) {
    pictures::Picture p;
    std::string error;
    EXPECT_TRUE(pictures::MakePicture(width, height, p, error));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // pixel gives a const pointer, and the cast lets the test fill the picture it has just
            // made.
            uint8_t* q = const_cast<uint8_t*>(p.pixel(x, y));
            // Blue rises from 0 to 255 across and green from 0 to 255 down, while red falls from
            // 200 as x + y grows. The divisions by width - 1 and height - 1 are why both sides
            // must be at least 2.
            q[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            q[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            q[2] = static_cast<uint8_t>(200 - (x + y) * 100 / (width + height));
        }
    return p;
}

// PNG is lossless, so the bits come back exactly, row padding included. For width 5, each 15-byte
// row pads to 16.
TEST_F(PictureFiles, PngWriterRoundTripsColourExactly) {
    const pictures::Picture source = SamplePicture();
    const fs::path file = dir_ / "colour.png";
    std::string error;
    ASSERT_TRUE(pictures::WritePng(file, pictures::ViewOf(source), error)) << error;
    pictures::Picture back;
    ASSERT_TRUE(pictures::ReadPicture(file, back, error)) << error;
    CheckDibHeader(back, 5, 4);
    EXPECT_EQ(back.bits, source.bits);
}

TEST_F(PictureFiles, PngWriterTakesRgbTopDownAndGrey) {
    // R,G,B top-down rows with padding; and the same rows' first bytes as grey.
    const uint8_t rgb[2][8] = {{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}, {7, 8, 9, 10, 11, 12, 0xEE, 0xEE}};
    // The view is given here as its first row, a stride of 8 (the two 0xEE bytes pad each row),
    // width 2, height 2, and R,G,B top-down.
    pictures::ImageView view{&rgb[0][0], 8, 2, 2, pictures::PixelFormat::Rgb24};
    std::string error;
    ASSERT_TRUE(pictures::WritePng(dir_ / "rgb.png", view, error)) << error;
    pictures::Picture back;
    ASSERT_TRUE(pictures::ReadPicture(dir_ / "rgb.png", back, error)) << error;
    // Pixel (0, 0) was R,G,B 1,2,3 and reads back as B,G,R 3,2,1; the padding bytes must never
    // show up as pixels.
    EXPECT_EQ(PixelOf(back, 0, 0), (Bgr{3, 2, 1}));
    EXPECT_EQ(PixelOf(back, 1, 1), (Bgr{12, 11, 10}));

    const uint8_t grey[3][2] = {{0, 255}, {17, 34}, {51, 68}};
    // The view starts at the last array row with stride -2, so the picture's top row is {51, 68}
    // and its bottom row is {0, 255}. That is why pixel (1, 2) reads 255.
    pictures::ImageView greyView{&grey[2][0], -2, 2, 3, pictures::PixelFormat::Grey8};  // bottom-up
    ASSERT_TRUE(pictures::WritePng(dir_ / "grey.png", greyView, error)) << error;
    const std::string bytes = Read(dir_ / "grey.png");
    ASSERT_GT(bytes.size(), 26u);
    // After the 8-byte signature come the IHDR length and type, then the width, height and depth,
    // so the colour type sits at byte 25.
    EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_GRAY);  // colour type byte of IHDR
    ASSERT_TRUE(pictures::ReadPicture(dir_ / "grey.png", back, error)) << error;
    EXPECT_EQ(PixelOf(back, 0, 0), (Bgr{51, 51, 51}));
    EXPECT_EQ(PixelOf(back, 1, 2), (Bgr{255, 255, 255}));
}

TEST_F(PictureFiles, WritersReplaceAFileWholeOrLeaveItAlone) {
    const pictures::Picture source = SamplePicture();
    const fs::path file = Write("out.png", "earlier contents");
    std::string error;
    ASSERT_TRUE(pictures::WritePng(file, pictures::ViewOf(source), error)) << error;
    // Bytes 1 to 3 of the PNG signature spell PNG, so the earlier text was replaced.
    EXPECT_EQ(Read(file).substr(1, 3), "PNG");
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "out.jpg", pictures::ViewOf(source), 90, error)) << error;

    // Nothing to write: the earlier file stays as it was.
    const std::string before = Read(file);
    // An empty view is refused, and the message names the file.
    EXPECT_FALSE(pictures::WritePng(file, pictures::ImageView{}, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    // Quality 0 is refused; the PNG written earlier must stay byte for byte as it was.
    EXPECT_FALSE(pictures::WriteJpeg(dir_ / "out.jpg", pictures::ViewOf(source), 0, error));
    EXPECT_NE(error.find("quality"), std::string::npos) << error;
    EXPECT_EQ(Read(file), before);

    // A folder that does not exist: a clear error and no stray file.
    const fs::path missing = dir_ / "no-such-folder" / "out.png";
    // Writing into a folder that does not exist fails with a message naming the path.
    EXPECT_FALSE(pictures::WritePng(missing, pictures::ViewOf(source), error));
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be created"), std::string::npos) << error;

    // Only out.png and out.jpg may remain, and no name containing .partial may be left behind by
    // any of the writes above, whether they failed or not.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

// PNG chunks are length, type, data, CRC; IHDR starts at byte 8.
void RewriteIhdr(std::string& s, uint32_t width, uint32_t height) {
    // Stores v big-endian, as PNG stores its numbers.
    auto be = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // The width at 16 and the height at 20 are IHDR data bytes 0 to 7.
    be(16, width);
    be(20, height);
    // The CRC covers the chunk type and its 13 data bytes, the 17 bytes from offset 12, and sits
    // right after them at 29. So the changed header still passes its checksum, and only the size
    // is at fault.
    be(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(&s[12]), 17)));
}

// Each case gives a change to a good file's bytes and the text its refusal must contain.
struct FileDamage {
    const char* name;
    void (*apply)(std::string&);
    const char* says;
};

void PrintTo(const FileDamage& d, std::ostream* os) { *os << d.name; }

// The 8-byte signature and the 25-byte IHDR chunk end at byte 33, so a cut there leaves no image
// data. Byte 29 is the IHDR CRC, and byte 45 lies past the header in the chunks that follow it.
const FileDamage kPngDamage[] = {
    {"cut_after_signature", [](std::string& s) { s.resize(8); }, "corrupt or truncated PNG data"},
    {"cut_after_header", [](std::string& s) { s.resize(33); }, "corrupt or truncated PNG data"},
    {"cut_in_image_data", [](std::string& s) { s.resize(s.size() / 2); }, "corrupt or truncated PNG data"},
    {"cut_before_end", [](std::string& s) { s.resize(s.size() - 12); }, "corrupt or truncated PNG data"},
    {"bad_header_crc", [](std::string& s) { s[29] = static_cast<char>(s[29] ^ 0x55); }, "corrupt or truncated PNG data"},
    {"bad_image_data", [](std::string& s) { s[45] = static_cast<char>(s[45] ^ 0xFF); }, "corrupt or truncated PNG data"},
    {"wide_beyond_limit", [](std::string& s) { RewriteIhdr(s, 70000, 4); }, "too large"},
    {"too_many_pixels", [](std::string& s) { RewriteIhdr(s, 20000, 20000); }, "too large"},
    {"zero_width", [](std::string& s) { RewriteIhdr(s, 0, 4); }, "corrupt or truncated PNG data"},
};

class PngDamage : public PictureFiles, public ::testing::WithParamInterface<FileDamage> {};

TEST_P(PngDamage, RefusedWithAMessageNamingFileAndFault) {
    const pictures::Picture source = SamplePicture(40, 30);
    std::string error;
    ASSERT_TRUE(pictures::WritePng(dir_ / "good.png", pictures::ViewOf(source), error)) << error;
    std::string bytes = Read(dir_ / "good.png");
    GetParam().apply(bytes);
    const fs::path file = Write("damaged.png", bytes);
    pictures::Picture picture;
    EXPECT_FALSE(pictures::ReadPicture(file, picture, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    // A refused read must leave the picture's bits empty.
    EXPECT_TRUE(picture.bits.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PngDamage, ::testing::ValuesIn(kPngDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// JPEG

TEST_F(PictureFiles, JpegRoundTripKeepsSizeAndColours) {
    // The odd sizes 33 x 17 leave partial 8 x 8 blocks at the right and bottom edges.
    const pictures::Picture source = SamplePicture(33, 17);
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "colour.jpg", pictures::ViewOf(source), 98, error)) << error;
    pictures::Picture back;
    ASSERT_TRUE(pictures::ReadPicture(dir_ / "colour.jpg", back, error)) << error;
    CheckDibHeader(back, 33, 17);
    int worst = 0;
    for (uint32_t y = 0; y < 17; ++y)
        for (uint32_t x = 0; x < 33; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(back.pixel(x, y)[c] - source.pixel(x, y)[c]));
    EXPECT_LE(worst, 24);  // lossy, but the picture and its byte order must survive
    // Byte order: the blue channel of the source rises to the right.
    EXPECT_LT(back.pixel(0, 0)[0] + 100, back.pixel(32, 0)[0]);
}

TEST_F(PictureFiles, GreyJpegBecomesEqualChannels) {
    std::vector<uint8_t> grey(16 * 8);
    // Each row runs 0, 16, ..., 240 across, and all rows are alike.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((i % 16) * 16);
    // The view has 16 bytes a row, is 16 wide and 8 high, with one grey byte a pixel.
    pictures::ImageView view{grey.data(), 16, 16, 8, pictures::PixelFormat::Grey8};
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "grey.jpg", view, 95, error)) << error;
    pictures::Picture back;
    ASSERT_TRUE(pictures::ReadPicture(dir_ / "grey.jpg", back, error)) << error;
    CheckDibHeader(back, 16, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const uint8_t* q = back.pixel(x, y);
            // The three channels must match exactly, not merely come near each other.
            ASSERT_EQ(q[0], q[1]);
            ASSERT_EQ(q[1], q[2]);
            ASSERT_NEAR(q[0], x * 16, 12);
        }
}

// A file cut right after its last row lacks only its end marker: every row is there.
TEST_F(PictureFiles, JpegWithoutItsEndMarkerStillDecodesWhole) {
    const pictures::Picture source = SamplePicture(64, 48);
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "whole.jpg", pictures::ViewOf(source), 90, error)) << error;
    std::string bytes = Read(dir_ / "whole.jpg");
    // The writer ends the file with the FF D9 end marker. Removing only those two bytes keeps
    // every coded row.
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    pictures::Picture whole, cut;
    ASSERT_TRUE(pictures::ReadPicture(dir_ / "whole.jpg", whole, error)) << error;
    bytes.resize(bytes.size() - 2);
    ASSERT_TRUE(pictures::ReadPicture(Write("cut.jpg", bytes), cut, error)) << error;
    EXPECT_EQ(cut.bits, whole.bits);
}

// A CMYK JPEG file as Adobe writes them (an Adobe marker; inks stored inverted).
std::string CmykJpeg(std::vector<uint8_t>& cmyk, uint32_t width, uint32_t height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer, which is freed with free once it has been copied
    // into the string.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    // With four CMYK components libjpeg writes an Adobe marker. Each row is width * 4 bytes of C,
    // M, Y, K.
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        // next_scanline counts the rows written so far, so each call hands over the next row.
        JSAMPROW row = &cmyk[size_t{info.next_scanline} * width * 4];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// CMYK files as Adobe writes them, inks stored inverted (255 = no ink).
TEST_F(PictureFiles, AdobeCmykJpegBecomesRgb) {
    struct Ink {
        uint8_t c, m, y, k;
        Bgr expected;
    };
    // With inverted inks, 0 is full ink. Magenta is C 255, M 0, Y 255, K 255 and shows as B,G,R
    // 255,0,255; K 0 gives black.
    const Ink inks[] = {
        {255, 0, 255, 255, {255, 0, 255}},   // magenta
        {255, 255, 255, 255, {255, 255, 255}},  // no ink: white
        {255, 255, 255, 0, {0, 0, 0}},       // black
        {0, 255, 255, 255, {255, 255, 0}},   // cyan
    };
    for (const Ink& ink : inks) {
        std::vector<uint8_t> cmyk(16 * 16 * 4);
        for (size_t i = 0; i < cmyk.size(); i += 4) {
            cmyk[i] = ink.c;
            cmyk[i + 1] = ink.m;
            cmyk[i + 2] = ink.y;
            cmyk[i + 3] = ink.k;
        }
        const std::string bytes = CmykJpeg(cmyk, 16, 16);

        pictures::Picture picture;
        std::string error;
        ASSERT_TRUE(pictures::ReadPicture(Write("cmyk.jpg", bytes), picture, error)) << error;
        CheckDibHeader(picture, 16, 16);
        // Only the middle pixel (7, 7) is checked, within 3 levels.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(picture.pixel(7, 7)[c], ink.expected[c], 3) << c;
    }
}

// The start-of-frame segment: FF C0, length, precision, height, width.
size_t FrameHeader(const std::string& s) {
    // Searches from byte 2, past the start marker, for the baseline frame marker FF C0, leaving
    // room for the bytes read after it.
    for (size_t i = 2; i + 9 < s.size(); ++i)
        if (static_cast<uint8_t>(s[i]) == 0xFF && static_cast<uint8_t>(s[i + 1]) == 0xC0) return i;
    return std::string::npos;
}
// Writes the frame's height and width big-endian. They sit 5 and 7 bytes past the marker, after
// the two marker bytes, the two length bytes and the precision byte.
void SetFrameSize(std::string& s, uint16_t width, uint16_t height) {
    const size_t at = FrameHeader(s);
    s[at + 5] = static_cast<char>(height >> 8);
    s[at + 6] = static_cast<char>(height & 0xFF);
    s[at + 7] = static_cast<char>(width >> 8);
    s[at + 8] = static_cast<char>(width & 0xFF);
}

// cut_in_last_rows drops 40 bytes from the end, more than the two-byte end marker the reader
// forgives, so coded rows are lost.
const FileDamage kJpegDamage[] = {
    {"cut_after_marker", [](std::string& s) { s.resize(3); }, "corrupt or truncated JPEG data"},
    {"cut_in_headers", [](std::string& s) { s.resize(100); }, "corrupt or truncated JPEG data"},
    {"cut_in_scan", [](std::string& s) { s.resize(s.size() * 2 / 3); }, "corrupt or truncated JPEG data"},
    {"cut_in_last_rows", [](std::string& s) { s.resize(s.size() - 40); }, "corrupt or truncated JPEG data"},
    {"zero_width", [](std::string& s) { SetFrameSize(s, 0, 30); }, "corrupt or truncated JPEG data"},
    {"too_many_pixels", [](std::string& s) { SetFrameSize(s, 65000, 65000); }, "too large"},
    {"scan_overwritten",
     [](std::string& s) {
         // A run of 0xFF bytes in the middle of the entropy-coded data after the scan header.
         const size_t scan = s.find("\xFF\xDA");
         // The scan header's length field counts itself and the rest of the header, so the coded
         // data begins that many bytes after the marker's two bytes.
         const size_t data = scan + 2 + ((static_cast<uint8_t>(s[scan + 2]) << 8) | static_cast<uint8_t>(s[scan + 3]));
         // Puts 16 bytes of FF halfway through the coded data.
         std::memset(&s[data + (s.size() - data) / 2], 0xFF, 16);
     },
     "corrupt or truncated JPEG data"},
};

class JpegDamage : public PictureFiles, public ::testing::WithParamInterface<FileDamage> {};

TEST_P(JpegDamage, RefusedWithAMessageNamingFileAndFault) {
    const pictures::Picture source = SamplePicture(64, 48);
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "good.jpg", pictures::ViewOf(source), 90, error)) << error;
    std::string bytes = Read(dir_ / "good.jpg");
    // Makes sure the frame header exists before any case rewrites it.
    ASSERT_NE(FrameHeader(bytes), std::string::npos);
    GetParam().apply(bytes);
    const fs::path file = Write("damaged.jpg", bytes);
    pictures::Picture picture;
    EXPECT_FALSE(pictures::ReadPicture(file, picture, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    // The check before a print job, which decodes at the smallest scale, refuses it alike.
    pictures::PictureFacts facts;
    std::string checkError;
    EXPECT_FALSE(pictures::CheckPicture(file, facts, checkError));
    EXPECT_NE(checkError.find(file.string()), std::string::npos) << checkError;
    EXPECT_NE(checkError.find(GetParam().says), std::string::npos) << checkError;
}

INSTANTIATE_TEST_SUITE_P(Table, JpegDamage, ::testing::ValuesIn(kJpegDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// JPEG: the EXIF orientation tag and decoding no larger than needed

std::string WithOrientation(const std::string& jpeg, uint16_t orientation, bool intel) {
    // The tag goes into an EXIF block in little-endian byte order when intel is set and big-endian
    // otherwise.
    return testing_support::WithExifOrientation(jpeg, orientation, intel);
}

// Six blocks of 16 x 16 pixels, three across and two down, each of its own colour: any turn
// or mirror moves them apart.
constexpr uint32_t kBlock = 16;
// The block colours in B,G,R order are A red, B green, C blue, D yellow, E cyan and F magenta.
const Bgr kBlockColours[6] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 255, 0}, {255, 0, 255}};
const char kBlockNames[] = "ABCDEF";

// Makes a 48 x 32 picture with blocks A, B and C across the top and D, E and F below.
pictures::Picture SixBlocks() {
    pictures::Picture p;
    std::string error;
    EXPECT_TRUE(pictures::MakePicture(3 * kBlock, 2 * kBlock, p, error)) << error;
    for (uint32_t y = 0; y < 2 * kBlock; ++y)
        for (uint32_t x = 0; x < 3 * kBlock; ++x)
            std::memcpy(const_cast<uint8_t*>(p.pixel(x, y)), kBlockColours[(y / kBlock) * 3 + x / kBlock].data(), 3);
    return p;
}

// The blocks of a picture by their names, row by row from the top ("ABC/DEF").
std::string BlocksOf(const pictures::Picture& p) {
    // Samples the centre of each block and names the nearest of the six colours by summed channel
    // difference, so JPEG error does not change the name. A 32 x 48 picture gives two names a row
    // in three rows, such as DA/EB/FC.
    std::string out;
    for (uint32_t by = 0; by < p.height() / kBlock; ++by) {
        if (by > 0) out += '/';
        for (uint32_t bx = 0; bx < p.width() / kBlock; ++bx) {
            const uint8_t* at = p.pixel(bx * kBlock + kBlock / 2, by * kBlock + kBlock / 2);
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 6; ++i) {
                int d = 0;
                for (int c = 0; c < 3; ++c) d += std::abs(at[c] - kBlockColours[i][c]);
                if (d < bestDistance) bestDistance = d, best = i;
            }
            out += kBlockNames[best];
        }
    }
    return out;
}

struct OrientationCase {
    uint16_t tag;
    bool intel;
    const char* shown;  // the blocks as a viewer shows them
};

// The stored blocks are ABC over DEF.
const OrientationCase kOrientations[] = {
    {1, true, "ABC/DEF"},       // as stored
    {2, false, "CBA/FED"},      // mirrored left to right
    {3, true, "FED/CBA"},       // half a turn
    {4, false, "DEF/ABC"},      // mirrored top to bottom
    {5, true, "AD/BE/CF"},      // mirrored over the diagonal from the top left
    {6, false, "DA/EB/FC"},     // turned a quarter clockwise
    {7, true, "FC/EB/DA"},      // mirrored over the other diagonal
    {8, false, "CF/BE/AD"},     // turned a quarter anticlockwise
    {0, true, "ABC/DEF"},       // no such orientation: as stored
    {9, false, "ABC/DEF"},
};

class JpegOrientations : public PictureFiles, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(JpegOrientations, ReadAsAViewerShowsThem) {
    const OrientationCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "plain.jpg", pictures::ViewOf(SixBlocks()), 100, error)) << error;
    const fs::path file = Write("tagged.jpg", WithOrientation(Read(dir_ / "plain.jpg"), c.tag, c.intel));
    // Tags 5 to 8 swap the sides, so the stored 48 x 32 picture shows as 32 x 48.
    const bool turned = c.tag >= 5 && c.tag <= 8;
    const uint32_t shownW = turned ? 2 * kBlock : 3 * kBlock, shownH = turned ? 3 * kBlock : 2 * kBlock;

    pictures::Picture picture;
    pictures::PictureFacts facts;
    ASSERT_TRUE(pictures::ReadPicture(file, picture, error, {}, &facts)) << error;
    CheckDibHeader(picture, shownW, shownH);
    EXPECT_EQ(BlocksOf(picture), c.shown);
    EXPECT_EQ(facts.width, shownW);
    EXPECT_EQ(facts.height, shownH);
    // Tags outside 1 to 8 are reported as 1.
    EXPECT_EQ(facts.orientation, c.tag >= 1 && c.tag <= 8 ? c.tag : 1);

    pictures::PictureFacts checked;
    ASSERT_TRUE(pictures::CheckPicture(file, checked, error)) << error;
    EXPECT_EQ(checked.width, shownW);
    EXPECT_EQ(checked.height, shownH);
    // Read from the headers alone, turned or as stored, alike.
    ExpectFactsAsChecked(file);
    // The headers-only read with upright off must agree with the check made the same way.
    ExpectFactsAsChecked(file, false);

    // Asked not to, the reader keeps the rows as stored.
    pictures::ReadOptions stored;
    stored.upright = false;
    ASSERT_TRUE(pictures::ReadPicture(file, picture, error, stored)) << error;
    EXPECT_EQ(BlocksOf(picture), "ABC/DEF");
}

INSTANTIATE_TEST_SUITE_P(Table, JpegOrientations, ::testing::ValuesIn(kOrientations),
                         [](const auto& info) { return "tag" + std::to_string(info.param.tag); });

// A turned Adobe CMYK picture: the inks are turned with the rows.
TEST_F(PictureFiles, TurnedCmykJpegIsTurnedToo) {
    const pictures::Picture blocks = SixBlocks();
    std::vector<uint8_t> cmyk(blocks.width() * blocks.height() * 4);
    for (uint32_t y = 0; y < blocks.height(); ++y)
        for (uint32_t x = 0; x < blocks.width(); ++x) {
            uint8_t* at = &cmyk[(y * blocks.width() + x) * 4];
            const uint8_t* bgr = blocks.pixel(x, y);
            at[0] = bgr[2];  // inverted inks: full red is no cyan
            at[1] = bgr[1];
            at[2] = bgr[0];
            // K at 255 means no black ink under the inverted storage.
            at[3] = 255;
        }
    const std::string bytes = CmykJpeg(cmyk, blocks.width(), blocks.height());
    // Table entries 2 and 5 are tags 3 and 6: a half turn that keeps the sides, and a quarter turn
    // that swaps them.
    for (const OrientationCase& c : {kOrientations[2], kOrientations[5]}) {
        pictures::Picture picture;
        std::string error;
        ASSERT_TRUE(pictures::ReadPicture(Write("cmyk.jpg", WithOrientation(bytes, c.tag, c.intel)), picture, error))
            << error;
        EXPECT_EQ(BlocksOf(picture), c.shown) << c.tag;
    }
}

struct CoverCase {
    const char* what;
    uint16_t tag;                    // EXIF orientation
    uint32_t coverW, coverH;         // as shown
    uint32_t decodedW, decodedH;     // as shown
};

// A 64 x 48 picture; the decoder's scales are eighths, each side rounded up.
const CoverCase kCovers[] = {
    {"no cover: whole", 1, 0, 0, 64, 48},
    {"a quarter of each side: 2/8", 1, 16, 12, 16, 12},
    {"one column more: 3/8", 1, 17, 12, 24, 18},
    {"one row more: 3/8", 1, 16, 13, 24, 18},
    {"half the width, little height: 4/8", 1, 32, 1, 32, 24},
    {"as large as the picture: whole", 1, 64, 48, 64, 48},
    {"larger than the picture: whole", 1, 100, 100, 64, 48},
    {"turned: the cover is as shown", 6, 12, 16, 12, 16},
    {"turned: shown width against stored height", 8, 13, 16, 18, 24},
};

class JpegCovers : public PictureFiles, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(JpegCovers, DecodedAtTheSmallestScaleThatCovers) {
    const CoverCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "plain.jpg", pictures::ViewOf(SamplePicture(64, 48)), 90, error)) << error;
    // Every cover case uses little-endian EXIF.
    const fs::path file = Write("tagged.jpg", WithOrientation(Read(dir_ / "plain.jpg"), c.tag, true));
    pictures::ReadOptions options;
    // For one column more, 2/8 gives 16 x 12, one short of 17, so 3/8 gives 24 x 18. Under tag 8
    // the shown 13 x 16 is met against the stored picture turned: 2/8 shows 12 x 16, too narrow,
    // so 3/8 shows 18 x 24.
    options.coverWidth = c.coverW;
    options.coverHeight = c.coverH;
    pictures::Picture picture;
    pictures::PictureFacts facts;
    ASSERT_TRUE(pictures::ReadPicture(file, picture, error, options, &facts)) << error;
    CheckDibHeader(picture, c.decodedW, c.decodedH);
    // The facts are the picture's own size, as shown, whatever the scale.
    const bool turned = c.tag >= 5;
    // The stored 64 x 48 shows as 48 x 64 under tags 6 and 8.
    EXPECT_EQ(facts.width, turned ? 48u : 64u);
    EXPECT_EQ(facts.height, turned ? 64u : 48u);
    // When the decode is at full size, it must match a plain read byte for byte.
    if (c.decodedW == facts.width) {
        // Read whole, it is the very picture read without a cover.
        pictures::Picture whole;
        ASSERT_TRUE(pictures::ReadPicture(file, whole, error)) << error;
        EXPECT_EQ(picture.bits, whole.bits);
    }
}

// googletest names allow only letters, digits and underscores, so every other character becomes an
// underscore.
INSTANTIATE_TEST_SUITE_P(Table, JpegCovers, ::testing::ValuesIn(kCovers),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Grey as the graphics library takes it from B,G,R.
int Grey(const uint8_t* bgr) { return (5 * bgr[0] + 9 * bgr[1] + 2 * bgr[2]) >> 4; }

// A photo-like picture: gradients, blotches and grain in every channel.
pictures::Picture GrainyPhoto(uint32_t width, uint32_t height) {
    pictures::Picture p;
    std::string error;
    EXPECT_TRUE(pictures::MakePicture(width, height, p, error)) << error;
    // A fixed seed and a linear congruential step make the same photo on each run.
    uint32_t state = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top 4 bits minus 8 give grain from -8 to 7.
            const int grain = static_cast<int>(state >> 28) - 8;
            const double u = double(x) / width, v = double(y) / height;
            // The wave swings by up to 40 levels, mixing x and y.
            const int wave = static_cast<int>(40 * std::sin(x / 7.0) * std::cos(y / 11.0));
            uint8_t* at = const_cast<uint8_t*>(p.pixel(x, y));
            at[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(40 + 170 * u) + wave + grain, 0, 255));
            at[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(220 - 180 * v) - wave + grain, 0, 255));
            at[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(90 + 120 * u * v) + wave / 2 - grain, 0, 255));
        }
    return p;
}

// A picture decoded at a smaller scale shows the same once both are resampled to the place
// they fill, as the driver does: the mean grey differs by at most 2 levels.
TEST_F(PictureFiles, ScaledDecodeShowsTheSamePictureOnceFitted) {
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "photo.jpg", pictures::ViewOf(GrainyPhoto(480, 320)), 90, error)) << error;
    const struct {
        uint32_t w, h;
    } places[] = {{150, 100}, {200, 133}, {239, 159}};
    // For 150 x 100 from 480 x 320, 2/8 gives 120 x 80, which is too small, so 3/8 gives 180 x
    // 120. Both 200 x 133 and 239 x 159 need 4/8, which gives 240 x 160.
    for (const auto& place : places) {
        pictures::ReadOptions options;
        options.coverWidth = place.w;
        options.coverHeight = place.h;
        pictures::Picture whole, scaled;
        ASSERT_TRUE(pictures::ReadPicture(dir_ / "photo.jpg", whole, error)) << error;
        ASSERT_TRUE(pictures::ReadPicture(dir_ / "photo.jpg", scaled, error, options)) << error;
        ASSERT_LT(scaled.width(), whole.width());
        ASSERT_GE(scaled.width(), place.w);
        ASSERT_GE(scaled.height(), place.h);
        // Resamples the whole picture bilinearly to the place's size, starting from the view's top
        // row and stride.
        auto fitted = [&](const pictures::Picture& p) {
            std::vector<uint8_t> out(size_t{place.w} * place.h * 3);
            const pictures::ImageView view = pictures::ViewOf(p);
            EXPECT_TRUE(helpers::Resample24(view.top_row, int32_t(p.width()), int32_t(p.height()), 0, 0,
                                            int32_t(p.width()), int32_t(p.height()), int32_t(view.stride), out.data(),
                                            int32_t(place.w), int32_t(place.h), int32_t(place.w * 3),
                                            helpers::kResampleBilinear));
            return out;
        };
        const std::vector<uint8_t> a = fitted(whole), b = fitted(scaled);
        double sum = 0;
        // Sums the absolute grey difference pixel by pixel; dividing by the pixel count gives the
        // mean.
        for (size_t i = 0; i < a.size(); i += 3) sum += std::abs(Grey(&a[i]) - Grey(&b[i]));
        const double mean = sum / (a.size() / 3);
        EXPECT_LE(mean, 2.0) << place.w << "x" << place.h << " from " << scaled.width() << "x" << scaled.height();
    }
}

// ---------------------------------------------------------------------------------------
// Facts read from the headers alone

// What the check refuses in a file's headers the facts read refuses with the same message;
// faults in the coded pixels are left to the check and the decode.
TEST_F(PictureFiles, FactsReadRefusesHeaderFaultsAsTheCheckDoes) {
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(dir_ / "good.jpg", pictures::ViewOf(SamplePicture(64, 48)), 90, error)) << error;
    ASSERT_TRUE(pictures::WritePng(dir_ / "good.png", pictures::ViewOf(SamplePicture(64, 48)), error)) << error;
    const std::string jpeg = Read(dir_ / "good.jpg"), png = Read(dir_ / "good.png");
    ASSERT_NE(FrameHeader(jpeg), std::string::npos);
    auto changed = [](std::string bytes, void (*apply)(std::string&)) {
        apply(bytes);
        return bytes;
    };
    // A 64 x 48 BMP, longer than the bytes its headers are read from, cut by one byte.
    std::string bmp = MakeBmp({"", 40, 24, 0, false, 6});
    // The header is rewritten as 64 x 48. Rows of 64 pixels at 24 bits are 192 bytes, so the
    // pixels need 9216 bytes, and the file is cut one byte short of 54 + 9216.
    Put32(bmp, 18, 64);
    Put32(bmp, 22, 48);
    bmp.resize(54 + 64 * 3 * 48 - 1);
    // Makes a folder named like a picture, so the path exists but is not a file.
    fs::create_directory(dir_ / "folder.jpg");
    const struct {
        const char* what;
        fs::path file;
        bool refused;  // by the facts read; the check refuses every one
    } cases[] = {
        {"JPEG cut after its first marker", Write("a.jpg", jpeg.substr(0, 3)), true},
        {"JPEG cut in its tables", Write("b.jpg", jpeg.substr(0, 100)), true},
        // Ends where a marker would start: the decoder meets the end marker given to files
        // that lack one, and says the file holds no picture.
        {"JPEG cut before its frame", Write("c.jpg", jpeg.substr(0, FrameHeader(jpeg))), true},
        {"JPEG of no width", Write("d.jpg", changed(jpeg, [](std::string& s) { SetFrameSize(s, 0, 30); })), true},
        {"JPEG too large", Write("e.jpg", changed(jpeg, [](std::string& s) { SetFrameSize(s, 65000, 65000); })), true},
        {"PNG cut after its signature", Write("a.png", png.substr(0, 8)), true},
        {"PNG cut after its header", Write("b.png", png.substr(0, 33)), true},
        {"PNG header checksum wrong",
         Write("c.png", changed(png, [](std::string& s) { s[29] = static_cast<char>(s[29] ^ 0x55); })), true},
        {"PNG too large", Write("d.png", changed(png, [](std::string& s) { RewriteIhdr(s, 70000, 4); })), true},
        {"BMP cut in its pixels", Write("a.bmp", bmp), true},
        {"text", Write("notes.jpg", "just some text\n"), true},
        {"empty", Write("empty.png", ""), true},
        {"missing", dir_ / "missing.bmp", true},
        {"a folder", dir_ / "folder.jpg", true},
        {"JPEG cut in its coded pixels", Write("f.jpg", jpeg.substr(0, jpeg.size() * 2 / 3)), false},
        {"PNG cut in its image data", Write("e.png", png.substr(0, png.size() / 2)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pictures::PictureFacts checked, read;
        std::string checkError, readError;
        // The full check must refuse every case.
        EXPECT_FALSE(pictures::CheckPicture(c.file, checked, checkError));
        // The facts read accepts exactly the cases not marked refused.
        EXPECT_EQ(pictures::ReadPictureFacts(c.file, read, readError), !c.refused) << readError;
        if (c.refused) {
            EXPECT_EQ(readError, checkError);
        } else {
            // The accepted cases, whose faults lie only in the coded pixels, still report the 64 x
            // 48 size from their headers.
            EXPECT_EQ(read.width, 64u);
            EXPECT_EQ(read.height, 48u);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Files that are no pictures at all

TEST_F(PictureFiles, NonPicturesAreRefusedClearly) {
    // Makes a folder named like a picture, so the reader meets a path that exists but is not a
    // file.
    fs::create_directory(dir_ / "folder.png");
    struct Case {
        fs::path file;
        const char* says;
    };
    const Case cases[] = {
        {dir_ / "missing.jpg", "cannot be opened"},
        {Write("empty.png", ""), "the file is empty"},
        {Write("notes.jpg", "just some text\n"), "not a JPEG, PNG or BMP picture"},
        {Write("b.bmp", "B"), "not a JPEG, PNG or BMP picture"},
        {dir_ / "folder.png", "is a folder"},
    };
    for (const Case& c : cases) {
        pictures::Picture picture;
        std::string error;
        EXPECT_FALSE(pictures::ReadPicture(c.file, picture, error)) << c.file;
        // Each message must name the file as well as the reason.
        EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(PictureLimits, MakePictureRefusesAbsurdSizes) {
    // The sizes tried are a zero side, a single side of 70000, 20000 x 20000, and sides whose
    // product overflows 32 bits.
    const uint32_t sizes[][2] = {{0, 5}, {5, 0}, {70000, 1}, {1, 70000}, {20000, 20000}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& s : sizes) {
        pictures::Picture p;
        std::string error;
        EXPECT_FALSE(pictures::MakePicture(s[0], s[1], p, error)) << s[0] << "x" << s[1];
        EXPECT_FALSE(error.empty());
        // A refused size leaves no bits behind.
        EXPECT_TRUE(p.bits.empty());
    }
    pictures::Picture p;
    std::string error;
    ASSERT_TRUE(pictures::MakePicture(3, 1, p, error));
    // Three pixels of 3 bytes pad to 12, and a new picture starts filled with 0xFF, which is
    // white.
    EXPECT_EQ(p.stride(), 12u);
    EXPECT_EQ(p.bits, std::vector<uint8_t>(12, 0xFF));
}

}  // namespace
