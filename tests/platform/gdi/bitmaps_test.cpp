// Bitmaps on memory device contexts: device-independent bitmaps of every depth and row order,
// refused headers, scan-line transfers, bitmap bits and bitmap selection.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "memory_dc_support.h"
#include "platform/gdi_hooks.h"
#include "windows.h"

using gdi_test::MemoryDc;
using platform::gdi::CountLiveObjects;

namespace {

// ---- Device-independent bitmaps --------------------------------------------------------------

const COLORREF kColours[8] = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                              RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
// MakeDib writes these WORDs in place of RGBQUADs for DIB_PAL_COLORS tables, in the same order as
// kColours. At 1 bit only entries 0 and 4 are used.
const WORD kPaletteIndex[8] = {0, 13, 14, 16, 19, 15, 18, 17};  // the same colours in the default palette

// A negative biHeight marks a top-down DIB. usage chooses between a table of RGBQUADs
// (DIB_RGB_COLORS) and a table of WORD palette indices (DIB_PAL_COLORS).
struct DibCase {
    int bpp;
    bool topDown;
    UINT usage;
};

// gtest prints a case this way, for example "8 bits top-down palette indices", instead of dumping
// the struct's bytes.
void PrintTo(const DibCase& c, std::ostream* os) { *os << c.bpp << " bits" << (c.topDown ? " top-down" : " bottom-up") << (c.usage == DIB_PAL_COLORS ? " palette indices" : ""); }

// A 4 x 2 DIB whose pixel (x, y) shows kColours[y * 4 + x] (two colours only at 1 bit).
struct TestDib {
    // The header holds the BITMAPINFOHEADER immediately followed by the colour table, so Info can
    // read the whole block as a BITMAPINFO.
    std::vector<BYTE> header;
    std::vector<BYTE> bits;
    // expected is indexed [y][x] in picture rows with the top row first, whatever order the rows
    // are stored in.
    COLORREF expected[2][4];
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
};

// The table has 2 entries at 1 bit, 8 at 4 and 8 bits, and none above 8 bits. Each entry is 2
// bytes for palette indices and 4 for RGBQUADs: 8 bits with palette indices gives 40 + 16 bytes of
// header.
TestDib MakeDib(const DibCase& c) {
    TestDib dib;
    int colours = c.bpp <= 8 ? (c.bpp == 1 ? 2 : 8) : 0;
    size_t tableBytes = c.usage == DIB_PAL_COLORS ? colours * 2 : colours * 4;
    dib.header.assign(sizeof(BITMAPINFOHEADER) + tableBytes, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.header.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 4;
    h->biHeight = c.topDown ? -2 : 2;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(c.bpp);
    h->biCompression = BI_RGB;
    // biClrUsed matches the table written, so the 4- and 8-bit DIBs carry 8 entries instead of 16
    // or 256.
    h->biClrUsed = static_cast<DWORD>(colours);
    BYTE* table = dib.header.data() + sizeof(BITMAPINFOHEADER);
    for (int i = 0; i < colours; ++i) {
        COLORREF col = c.bpp == 1 ? kColours[i == 0 ? 0 : 4] : kColours[i];
        if (c.usage == DIB_PAL_COLORS) {
            WORD index = c.bpp == 1 ? kPaletteIndex[i == 0 ? 0 : 4] : kPaletteIndex[i];
            std::memcpy(table + 2 * i, &index, 2);
        } else {
            // RGBQUAD stores blue, green, red and then a reserved zero.
            RGBQUAD q{GetBValue(col), GetGValue(col), GetRValue(col), 0};
            std::memcpy(table + 4 * i, &q, 4);
        }
    }
    // Each row is rounded up to a whole number of 32-bit words. That gives 4 bytes at 1, 4 and 8
    // bits, 8 at 16 bits, 12 at 24 bits and 16 at 32 bits; for 24 bits, (96 + 31) / 32 * 4 = 12.
    size_t stride = ((4 * c.bpp + 31) / 32) * 4;
    dib.bits.assign(stride * 2, 0);
    for (int y = 0; y < 2; ++y) {
        // A bottom-up DIB stores picture row y at stored row 1 - y, so its first stored row is the
        // bottom of the picture.
        BYTE* row = dib.bits.data() + stride * (c.topDown ? y : 1 - y);
        for (int x = 0; x < 4; ++x) {
            int i = y * 4 + x;
            COLORREF col = kColours[i];
            if (c.bpp == 1) {
                // At 1 bit the picture is a black and white checkerboard. The leftmost pixel sits
                // in the high bit, so x = 1 sets 0x40.
                int bit = (x + y) & 1;
                col = bit ? kColours[4] : kColours[0];
                if (bit) row[0] |= static_cast<BYTE>(0x80 >> x);
            } else if (c.bpp == 4) {
                // With 4 bits the even pixel takes the high nibble. The index i = y * 4 + x
                // reaches at most 7, which stays inside the 8-entry table.
                row[x / 2] |= static_cast<BYTE>((x & 1) ? i : i << 4);
            } else if (c.bpp == 8) {
                row[x] = static_cast<BYTE>(i);
            } else if (c.bpp == 16) {
                // The 16-bit case uses 5-5-5 with red in bits 10 to 14, so 255 red gives 31 << 10
                // = 0x7C00. kColours uses only 0 and 255, so the values 0 and 31 must widen back
                // to exactly 0 and 255.
                WORD v = static_cast<WORD>(((GetRValue(col) >> 3) << 10) | ((GetGValue(col) >> 3) << 5) |
                                           (GetBValue(col) >> 3));
                std::memcpy(row + 2 * x, &v, 2);
            } else {
                // 24- and 32-bit pixels take n = 3 or 4 bytes in blue, green, red order. The
                // fourth byte at 32 bits stays zero.
                int n = c.bpp / 8;
                row[n * x] = GetBValue(col);
                row[n * x + 1] = GetGValue(col);
                row[n * x + 2] = GetRValue(col);
            }
            dib.expected[y][x] = col;
        }
    }
    return dib;
}

class StretchDib : public MemoryDc, public ::testing::WithParamInterface<DibCase> {};

TEST_P(StretchDib, EveryDepthAndRowOrderShowsItsColours) {
    TestDib dib = MakeDib(GetParam());
    // The 4 x 2 source is stretched to 8 x 4, so each pixel becomes a 2 x 2 block and destination
    // (x, y) shows expected[y / 2][x / 2]. The answer is the number of scan lines, 2.
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 4, 0, 0, 4, 2, dib.bits.data(), dib.Info(), GetParam().usage, SRCCOPY), 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), dib.expected[y / 2][x / 2]) << x << "," << y;
    // Column 8 lies past the 8-pixel destination and must keep the bitmap's white.
    EXPECT_EQ(GetPixel(dc, 8, 0), RGB(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Depths, StretchDib,
                         ::testing::Values(DibCase{1, false, DIB_RGB_COLORS}, DibCase{1, true, DIB_RGB_COLORS},
                                           DibCase{4, false, DIB_RGB_COLORS}, DibCase{8, false, DIB_RGB_COLORS},
                                           DibCase{8, true, DIB_RGB_COLORS}, DibCase{8, false, DIB_PAL_COLORS},
                                           DibCase{16, false, DIB_RGB_COLORS}, DibCase{24, false, DIB_RGB_COLORS},
                                           DibCase{24, true, DIB_RGB_COLORS}, DibCase{32, false, DIB_RGB_COLORS},
                                           DibCase{32, true, DIB_RGB_COLORS}));

TEST_F(MemoryDc, PartOfABottomUpDibCountsRowsFromTheBottom) {
    TestDib dib = MakeDib({24, false, DIB_RGB_COLORS});
    // ySrc 0, height 1 of a bottom-up DIB is its bottom row (y = 1 of the picture).
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 4, 1, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), dib.expected[1][0]);
    // In a top-down DIB, ySrc 0 is the top row. Drawn at y = 1, its pixel x = 1 gives
    // expected[0][1].
    TestDib top = MakeDib({24, true, DIB_RGB_COLORS});
    ASSERT_EQ(StretchDIBits(dc, 0, 1, 4, 1, 0, 0, 4, 1, top.bits.data(), top.Info(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(GetPixel(dc, 1, 1), top.expected[0][1]);
}

TEST_F(MemoryDc, MirroredStretchFlipsThePicture) {
    TestDib dib = MakeDib({24, true, DIB_RGB_COLORS});
    // A width of -4 from x = 3 mirrors the picture horizontally, so destination column 0 shows
    // source column 3.
    ASSERT_EQ(StretchDIBits(dc, 3, 0, -4, 2, 0, 0, 4, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(GetPixel(dc, 0, 0), dib.expected[0][3]);
    EXPECT_EQ(GetPixel(dc, 3, 1), dib.expected[1][0]);
}

TEST_F(MemoryDc, RunLengthDibIsDrawn) {
    std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 2 * 4, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
    // The bytes read as pairs. (4, 1) is a run of four pixels of index 1 and (0, 0) ends the line.
    // (2, 0) and (2, 1) give two pixels each of index 0 and index 1, and (0, 1) ends the bitmap.
    BYTE rle[] = {4, 1, 0, 0, 2, 0, 2, 1, 0, 1};
    *h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 2, 1, 8, BI_RLE8, sizeof(rle), 0, 0, 2, 0};
    // Entry 0 is white. Entry 1 has blue 0, green 0 and red 255, which is red.
    RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 255, 0}};
    std::memcpy(header.data() + sizeof(BITMAPINFOHEADER), table, sizeof(table));
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, rle, reinterpret_cast<BITMAPINFO*>(header.data()),
                            DIB_RGB_COLORS, SRCCOPY),
              2);
    // The DIB is bottom-up, so the first line decoded, four reds, is the bottom row. The top row
    // is two whites then two reds, giving "..##|####" with the top row first.
    EXPECT_EQ(Picture(RGB(255, 0, 0), 4, 2), "..##|####");
}

// spoil alters a valid 24-bit header in one field, so each refusal comes from that field alone.
struct BadDib {
    const char* what;
    void (*spoil)(BITMAPINFOHEADER& h);
};

void PrintTo(const BadDib& c, std::ostream* os) { *os << c.what; }

class RefusedDib : public MemoryDc, public ::testing::WithParamInterface<BadDib> {};

// Each refused header must answer 0 and draw nothing. The expected string is 8 rows of 16 dots,
// meaning no black pixel anywhere in the 16 x 8 bitmap.
TEST_P(RefusedDib, DrawsNothing) {
    TestDib dib = MakeDib({24, false, DIB_RGB_COLORS});
    GetParam().spoil(*reinterpret_cast<BITMAPINFOHEADER*>(dib.header.data()));
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0)
        << GetParam().what;
    EXPECT_EQ(Picture(0), std::string(".") + std::string(15, '.') + "|" + std::string(16, '.') + "|" +
                              std::string(16, '.') + "|" + std::string(16, '.') + "|" + std::string(16, '.') + "|" +
                              std::string(16, '.') + "|" + std::string(16, '.') + "|" + std::string(16, '.'));
}

// The spoiled fields are the header size, the plane count, a bit count of 3, a zero width or
// height, a width of 0x7FFFFFFF, and compressions that do not go with 24 bits.
INSTANTIATE_TEST_SUITE_P(
    Headers, RefusedDib,
    ::testing::Values(BadDib{"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
                      BadDib{"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
                      BadDib{"three bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 3; }},
                      BadDib{"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
                      BadDib{"no height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
                      BadDib{"huge", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }},
                      BadDib{"RLE at 24 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
                      BadDib{"bit fields at 24 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }},
                      BadDib{"JPEG", [](BITMAPINFOHEADER& h) { h.biCompression = BI_JPEG; }}));

// Scan 0 of a bottom-up DIB is the picture's bottom row, expected[1]. Drawn at (2, 3) with width
// 4, it fills x = 2 to 5 on row 3 only, so rows 2 and 4 stay white.
TEST_F(MemoryDc, SetDIBitsToDeviceCopiesTheHeldScanLines) {
    TestDib dib = MakeDib({24, false, DIB_RGB_COLORS});
    // Only the bottom scan line (scan 0) is given.
    ASSERT_EQ(SetDIBitsToDevice(dc, 2, 3, 4, 1, 0, 0, 0, 1, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetPixel(dc, 2, 3), dib.expected[1][0]);
    EXPECT_EQ(GetPixel(dc, 5, 3), dib.expected[1][3]);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 4), RGB(255, 255, 255));
}

// The 16 x 8 bitmap has 32 bits per pixel, giving 64 bytes per row stored top row first in blue,
// green, red order. Pixel (15, 7) starts at byte (7 * 16 + 15) * 4 = 508, and asking for 10 bytes
// copies just 10.
TEST_F(MemoryDc, BitmapBitsAreTopDownRowsOfTheBitmap) {
    SetPixel(dc, 0, 0, RGB(1, 2, 3));
    SetPixel(dc, 15, 7, RGB(4, 5, 6));
    std::vector<BYTE> bits(16 * 8 * 4);
    ASSERT_EQ(GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()), static_cast<LONG>(bits.size()));
    EXPECT_EQ(bits[0], 3);
    EXPECT_EQ(bits[2], 1);
    EXPECT_EQ(bits[(7 * 16 + 15) * 4], 6);
    EXPECT_EQ(GetBitmapBits(bitmap, 10, bits.data()), 10);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<INT>(sizeof(BITMAP)));
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(info.bmWidthBytes, 64);
}

// While the bitmap is selected into dc, it can be neither deleted nor selected into a second
// context. Selecting a handle value made by no create call fails as well.
TEST_F(MemoryDc, SelectedBitmapCannotBeDeletedNorSelectedTwice) {
    EXPECT_FALSE(DeleteObject(bitmap));
    HDC other = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
}

}  // namespace
