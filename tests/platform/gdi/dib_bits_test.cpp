// GetDIBits and SetDIBits: a bitmap's pixels read into and written from 24- and 32-bit DIBs
// of either row order, in part or whole, through the bitmap's own colours; refused requests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi_hooks.h"
#include "windows.h"

namespace {

// Leaves biSizeImage and the colour fields zero; BI_RGB means uncompressed rows, and a negative
// height asks for a top-down DIB, so the same helper serves both row orders.
BITMAPINFO Info(LONG width, LONG height, WORD bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A 3 x 2 bitmap: top row red, green, blue; bottom row white, black, grey.
HBITMAP TestBitmap() {
    // Each row holds three pixels in blue, green, red byte order, so {0, 0, 255} is red. The 9
    // pixel bytes are padded to 10 because CreateBitmap expects each scan line to be a whole
    // number of 16-bit words. The first row given is the top row.
    const BYTE rows[2][10] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 128, 128, 128, 0}};
    return CreateBitmap(3, 2, 1, 24, rows);
}

// Reads blue, green and red from the first three bytes of the pixel; at 32 bits the fourth byte is
// ignored.
COLORREF Pixel(const std::vector<BYTE>& bits, size_t stride, int bytes, int x, int row) {
    const BYTE* p = bits.data() + stride * size_t(row) + size_t(x) * bytes;
    return RGB(p[2], p[1], p[0]);
}

TEST(DibBits, ReadsEitherRowOrderAtEitherDepth) {
    struct Case {
        const char* name;
        LONG height;
        WORD bits;
    };
    const Case cases[] = {{"bottom-up 24", 2, 24}, {"top-down 24", -2, 24}, {"bottom-up 32", 2, 32}, {"top-down 32", -2, 32}};
    HBITMAP bitmap = TestBitmap();
    ASSERT_NE(bitmap, nullptr);
    for (const auto& c : cases) {
        BITMAPINFO info = Info(3, c.height, c.bits);
        const int bytes = c.bits / 8;
        // DIB rows are padded to a multiple of 4 bytes. At 24 bits that is (72 + 31) / 32 * 4 = 12
        // bytes, 9 of them pixels. At 32 bits it is (96 + 31) / 32 * 4 = 12 bytes with no padding.
        const size_t stride = ((3 * size_t(c.bits) + 31) / 32) * 4;
        // Filled with 0xAB rather than zero, so a pixel the call failed to write cannot pass for
        // black.
        std::vector<BYTE> bits(stride * 2, 0xAB);
        EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2) << c.name;
        // A bottom-up DIB stores the bitmap's bottom row first, so the top row lands in buffer row
        // 1. A top-down DIB puts it in row 0.
        const int top = c.height < 0 ? 0 : 1, bottom = 1 - top;
        EXPECT_EQ(Pixel(bits, stride, bytes, 0, top), RGB(255, 0, 0)) << c.name;
        EXPECT_EQ(Pixel(bits, stride, bytes, 1, top), RGB(0, 255, 0)) << c.name;
        EXPECT_EQ(Pixel(bits, stride, bytes, 2, top), RGB(0, 0, 255)) << c.name;
        EXPECT_EQ(Pixel(bits, stride, bytes, 0, bottom), RGB(255, 255, 255)) << c.name;
        EXPECT_EQ(Pixel(bits, stride, bytes, 2, bottom), RGB(128, 128, 128)) << c.name;
    }
    DeleteObject(bitmap);
}

TEST(DibBits, WritesRowsBackAndReadsThemAgain) {
    HBITMAP bitmap = TestBitmap();
    BITMAPINFO info = Info(3, 2, 24);
    std::vector<BYTE> bits(12 * 2, 0);
    ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
    // The DIB is bottom-up, so buffer row 0 is the bitmap's bottom row; its 9 pixel bytes become
    // 0, 10, …, 80.
    for (size_t i = 0; i < 9; ++i) bits[i] = BYTE(10 * i);  // the bottom row
    // Start scan 0 with one line writes only the bottom row.
    EXPECT_EQ(SetDIBits(nullptr, bitmap, 0, 1, bits.data(), &info, DIB_RGB_COLORS), 1);
    std::vector<BYTE> again(24, 0);
    ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 2, again.data(), &info, DIB_RGB_COLORS), 2);
    // Only the 9 pixel bytes are compared; the padding bytes are not checked.
    EXPECT_EQ(std::memcmp(again.data(), bits.data(), 9), 0);
    EXPECT_EQ(Pixel(again, 12, 3, 0, 1), RGB(255, 0, 0)) << "the top row stayed";
    // One row from the second: the top row of a bottom-up DIB.
    std::vector<BYTE> one(12, 0);
    EXPECT_EQ(GetDIBits(nullptr, bitmap, 1, 5, one.data(), &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(Pixel(one, 12, 3, 1, 0), RGB(0, 255, 0));
    DeleteObject(bitmap);
}

TEST(DibBits, WithoutBitsTheHeaderIsFilled) {
    HBITMAP bitmap = TestBitmap();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // With no bits buffer, GetDIBits fills in the header from the bitmap and copies no pixels.
    EXPECT_NE(GetDIBits(nullptr, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 3);
    EXPECT_EQ(info.bmiHeader.biHeight, 2);
    EXPECT_EQ(info.bmiHeader.biBitCount, 24);
    // 2 rows of 12-byte padded rows.
    EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);
    DeleteObject(bitmap);
}

TEST(DibBits, RefusesWhatItCannotDo) {
    HBITMAP bitmap = TestBitmap();
    std::vector<BYTE> bits(64, 0);
    struct Case {
        const char* name;
        HBITMAP bitmap;
        BITMAPINFO info;
        UINT usage;
        DWORD error;
    };
    BITMAPINFO compressed = Info(3, 2, 24);
    compressed.bmiHeader.biCompression = BI_RLE8;
    const Case cases[] = {
        {"not a bitmap", reinterpret_cast<HBITMAP>(0x1234), Info(3, 2, 24), DIB_RGB_COLORS, ERROR_INVALID_HANDLE},
        {"palette indexes", bitmap, Info(3, 2, 24), DIB_PAL_COLORS, ERROR_INVALID_PARAMETER},
        {"8 bits", bitmap, Info(3, 2, 8), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"compressed", bitmap, compressed, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"no width", bitmap, Info(0, 2, 24), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
    };
    // Taken by value because GetDIBits and SetDIBits take a non-const BITMAPINFO pointer, and the
    // array is const.
    for (auto c : cases) {
        // Sets a sentinel that differs from every expected code, so a match shows the call itself
        // set the error.
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetDIBits(nullptr, c.bitmap, 0, 2, bits.data(), &c.info, c.usage), 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(SetDIBits(nullptr, c.bitmap, 0, 2, bits.data(), &c.info, c.usage), 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    BITMAPINFO info = Info(3, 2, 24);
    // A null bits pointer is refused even when the header is valid; the error code is not checked
    // here.
    EXPECT_EQ(SetDIBits(nullptr, bitmap, 0, 2, nullptr, &info, DIB_RGB_COLORS), 0);
    DeleteObject(bitmap);
}

}  // namespace
