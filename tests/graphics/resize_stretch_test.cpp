// The resized stretch (smoother interpolation): the band receives the source rectangle
// converted to the band's 24-bit byte order, resampled by the resize library to the
// destination's size and placed 1:1 (mirrored as asked). A source whose bytes need no
// conversion is handed to the library where it lies; every other source goes through a scratch
// copy first. Both must print the same bytes, computed here from the pictures alone with the
// real resampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fake_engine.h"
#include "graphics/blit_dispatch.h"
#include "graphics/pdev.h"
#include "helpers/resample.h"

using namespace graphics;

namespace {

// A surface over plain memory: 24-bit or 8-bit, either row order.
struct Surface {
    SURFOBJ so{};
    std::vector<BYTE> bits;
    LONG stride = 0;
    bool topDown = true;

    // Stride is padded to four bytes: a 40-pixel band at 24 bits has 120-byte rows.
    Surface(LONG w, LONG h, LONG bpp, bool down, void* device) : topDown(down) {
        stride = LONG((int64_t(w) * bpp + 31) / 32 * 4);
        bits.assign(size_t(stride) * size_t(h), 0);
        so.sizlBitmap = SIZEL{w, h};
        so.cjBits = ULONG(bits.size());
        so.pvBits = bits.data();
        // For a bottom-up surface, scan 0 is the last stored row and lDelta is negative, so
        // stepping by lDelta still walks from the top down.
        so.pvScan0 = down ? bits.data() : bits.data() + size_t(stride) * (h - 1);
        so.lDelta = down ? stride : -stride;
        so.iBitmapFormat = bpp == 24 ? BMF_24BPP : BMF_8BPP;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = down ? BMF_TOPDOWN : 0;
        // The band carries the device pointer so that ResizeStretch can reach the GraphicsPdev
        // through dhpdev; the source surfaces pass nullptr.
        so.dhpdev = reinterpret_cast<DHPDEV>(device);
    }
    // The bytes of pixel (x, y), y counted from the top.
    BYTE* At(LONG x, LONG y, LONG bytesPerPixel) {
        // Converts a row counted from the top into the stored row, which is reversed for a
        // bottom-up surface.
        const LONG row = topDown ? y : so.sizlBitmap.cy - 1 - y;
        return bits.data() + size_t(row) * size_t(stride) + size_t(x) * bytesPerPixel;
    }
    // Tells whether the resize library was handed the source's own bytes or a separate buffer.
    bool Holds(const BYTE* p) const { return p >= bits.data() && p < bits.data() + bits.size(); }
};

// What the resize library was handed, then the real resampling.
struct ResizeCall {
    int calls = 0;
    const BYTE* input = nullptr;
} resizeCall;

// Records each call and where the input lies, then resamples for real so that the band receives
// true results. Resample24's success becomes 1 and its failure 0.
INT RecordingResize(const BYTE* input, INT inputWidth, INT inputHeight, INT left, INT top, INT width, INT height,
                    INT inputStride, BYTE* output, INT outputWidth, INT outputHeight, INT outputStride, INT mode) {
    ++resizeCall.calls;
    resizeCall.input = input;
    return helpers::Resample24(input, inputWidth, inputHeight, left, top, width, height, inputStride, output,
                               outputWidth, outputHeight, outputStride, mode)
               ? 1
               : 0;
}

// Chooses the source format and the translation passed to ResizeStretch: none, a palette table, or
// one of the fake engine's byte-exchanging or darkening translations.
enum class Kind { Direct24, Palette8, SwapRedBlue, Darken };

struct Case {
    const char* name;
    Kind kind;
    bool sourceTopDown;
    LONG sourceWidth, sourceHeight;
    RECTL sourceRect;
    RECTL destinationRect;  // in band coordinates; right < left mirrors
    WORD interpolation;     // 1 bilinear, 3 bicubic
    bool inPlace;           // the library reads the source where it lies
};

// Mirrored {33, 2, 5, 19} is 28 wide from column 5. The band-cut case is 72 rows high starting at
// −17, so only resized rows 17 to 40 land in the 24-row band.
const Case kCases[] = {
    {"top_down_enlarged", Kind::Direct24, true, 13, 9, {0, 0, 13, 9}, {0, 0, 30, 21}, 1, true},
    {"bottom_up_shrunk_bicubic", Kind::Direct24, false, 37, 29, {0, 0, 37, 29}, {0, 0, 17, 13}, 3, true},
    {"part_of_a_bottom_up_source", Kind::Direct24, false, 31, 23, {4, 3, 27, 20}, {2, 1, 38, 30}, 1, true},
    {"cut_by_the_band_above_and_below", Kind::Direct24, true, 16, 40, {1, 2, 15, 38}, {3, -17, 35, 55}, 3, true},
    {"mirrored", Kind::Direct24, false, 14, 10, {0, 0, 14, 10}, {33, 2, 5, 19}, 1, true},
    {"palette_source_is_copied", Kind::Palette8, false, 12, 11, {0, 0, 12, 11}, {0, 0, 29, 25}, 1, false},
    {"exchanged_bytes_are_copied", Kind::SwapRedBlue, true, 19, 8, {2, 0, 19, 8}, {1, 0, 36, 20}, 3, false},
    {"translated_colours_are_copied", Kind::Darken, false, 10, 10, {0, 1, 10, 10}, {0, 0, 24, 22}, 1, false},
};

// Lets gtest print a case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ResizeStretchTest : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ResizeStretchTest, PrintsTheResampledSourceConvertedToTheBand) {
    const Case& c = GetParam();
    // Clears the fake engine's counters and the recorded resize call, so every case starts from
    // zero.
    fake::Reset();
    resizeCall = ResizeCall{};
    GraphicsPdev device;
    // A job flag of 0 means the job has not failed; FailedJobDrawsNothing sets JOBF_FAILED
    // instead.
    device.jobFlags = 0;
    device.devmode.priv.main_interpolation = c.interpolation;
    // A non-null module handle makes the binding look loaded, and RecordingResize stands in as its
    // entry point.
    device.jobState.resizeBinding = ResizeBinding{reinterpret_cast<HMODULE>(1), &RecordingResize};
    constexpr LONG kBandWidth = 40, kBandHeight = 24;
    Surface band(kBandWidth, kBandHeight, 24, true, &device);
    // 0xEE marks band bytes the stretch must not touch.
    std::fill(band.bits.begin(), band.bits.end(), 0xEE);
    device.bandLocal = RECT{0, 0, kBandWidth, kBandHeight};

    // The source, and the 24-bit band-order picture the scratch copy would hold (top-down).
    const bool palette = c.kind == Kind::Palette8;
    Surface source(c.sourceWidth, c.sourceHeight, palette ? 8 : 24, c.sourceTopDown, nullptr);
    std::vector<ULONG> table(256);
    // Palette entries are 24-bit colours derived from the index, so a wrong index shows up as
    // wrong bytes.
    for (ULONG i = 0; i < 256; ++i) table[i] = (i * 0x010203u * 7u) & 0xFFFFFF;
    XLATEOBJ translation{};
    translation.flXlate = c.kind == Kind::Palette8      ? XO_TABLE
                          : c.kind == Kind::SwapRedBlue ? fake::kSwapRedBlue
                          : c.kind == Kind::Darken      ? fake::kDarken
                                                        : XO_TRIVIAL;
    translation.cEntries = 256;
    translation.pulXlate = table.data();
    // The expected copy runs from the origin to the source rectangle's right and bottom edges, so
    // the resampler can read from its left and top offsets. part_of_a_bottom_up_source builds a 27
    // × 20 copy.
    const LONG copyWidth = c.sourceRect.right, copyHeight = c.sourceRect.bottom;
    std::vector<BYTE> copy(size_t(copyWidth) * copyHeight * 3);
    for (LONG y = 0; y < c.sourceHeight; ++y)
        for (LONG x = 0; x < c.sourceWidth; ++x) {
            BYTE value[3];
            // A per-channel gradient with a product term, so neighbouring pixels and channels
            // differ.
            for (int k = 0; k < 3; ++k) value[k] = BYTE((x * 37 + y * 11 + k * 85 + (x * y) % 13) * 3);
            if (palette) {
                *source.At(x, y, 1) = value[0];
            } else {
                std::memcpy(source.At(x, y, 3), value, 3);
            }
            // Pixels past the source rectangle's right or bottom edge are written to the source
            // but left out of the copy.
            if (x >= copyWidth || y >= copyHeight) continue;
            BYTE* to = &copy[(size_t(y) * copyWidth + x) * 3];
            switch (c.kind) {
            case Kind::Direct24: std::memcpy(to, value, 3); break;
            case Kind::Palette8:
                // The table entry's low byte goes to the first band byte.
                for (int k = 0; k < 3; ++k) to[k] = BYTE(table[value[0]] >> (8 * k));
                break;
            case Kind::SwapRedBlue: to[0] = value[2], to[1] = value[1], to[2] = value[0]; break;
            case Kind::Darken:
                // The darkened result halves each channel.
                for (int k = 0; k < 3; ++k) to[k] = BYTE(value[k] >> 1);
                break;
            }
        }

    // The expected band: the copy resampled to the destination's size, placed 1:1.
    const RECTL& d = c.destinationRect;
    // Mirroring flips the placement but not the size, so the resampled size is the absolute width
    // and height.
    const LONG w = std::abs(d.right - d.left), h = std::abs(d.bottom - d.top);
    std::vector<BYTE> resized(size_t(w) * h * 3);
    // Interpolation 3 selects bicubic; every other value selects bilinear.
    const INT mode = c.interpolation == 3 ? helpers::kResampleBicubic : helpers::kResampleBilinear;
    // The expected band is produced by the same resampler as in RecordingResize, run on the
    // converted copy with its rows packed at copyWidth × 3 bytes.
    ASSERT_TRUE(helpers::Resample24(copy.data(), copyWidth, copyHeight, c.sourceRect.left, c.sourceRect.top,
                                    c.sourceRect.right - c.sourceRect.left, c.sourceRect.bottom - c.sourceRect.top,
                                    copyWidth * 3, resized.data(), w, h, w * 3, mode));
    // The top-left corner of the normalized destination, where resized pixel (0, 0) lands unless
    // the image is mirrored.
    const LONG left = std::min(d.left, d.right), top = std::min(d.top, d.bottom);
    const bool mirrored = d.right < d.left;

    RECTL destinationRect = c.destinationRect, sourceRect = c.sourceRect;
    // 0xCC is a plain source copy. A Direct24 source gets no translation, which is what lets its
    // bytes be read where they lie.
    ASSERT_TRUE(ResizeStretch(BLITOP_STRETCH, &band.so, &source.so, nullptr, nullptr,
                              c.kind == Kind::Direct24 ? nullptr : &translation, &destinationRect, &sourceRect,
                              nullptr, nullptr, nullptr, 0xCC, nullptr, COLORONCOLOR, nullptr));

    EXPECT_EQ(resizeCall.calls, 1);
    EXPECT_EQ(source.Holds(resizeCall.input), c.inPlace) << "where the library read the source";
    // Every surface and clip the fake engine handed out must have been released again.
    EXPECT_EQ(fake::calls.liveSurfaces, 0);
    EXPECT_EQ(fake::calls.liveClips, 0);
    // The band rectangle on the device must be the same after the call.
    EXPECT_EQ(device.bandLocal.right, kBandWidth);
    for (LONG y = 0; y < kBandHeight; ++y)
        for (LONG x = 0; x < kBandWidth; ++x) {
            // In band coordinates relative to the placed rectangle; a mirrored image reads each
            // resized row from its right end.
            const LONG bx = x - left, by = y - top;
            const bool inside = bx >= 0 && by >= 0 && bx < w && by < h;
            for (int k = 0; k < 3; ++k) {
                const BYTE expected =
                    inside ? resized[(size_t(by) * w + size_t(mirrored ? w - 1 - bx : bx)) * 3 + k] : BYTE(0xEE);
                ASSERT_EQ(band.At(x, y, 3)[k], expected) << "band pixel " << x << "," << y << " byte " << k;
            }
        }
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Table, ResizeStretchTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A source rectangle reaching past its picture leaves part of the scratch copy unwritten; the
// source is then never read in place (the library would refuse a rectangle outside it).
TEST(ResizeStretch, SourceRectangleBeyondThePictureGoesThroughTheCopy) {
    fake::Reset();
    resizeCall = ResizeCall{};
    GraphicsPdev device;
    device.jobFlags = 0;
    device.devmode.priv.main_interpolation = 1;
    device.jobState.resizeBinding = ResizeBinding{reinterpret_cast<HMODULE>(1), &RecordingResize};
    Surface band(20, 20, 24, true, &device);
    device.bandLocal = RECT{0, 0, 20, 20};
    Surface source(8, 8, 24, true, nullptr);
    RECTL destinationRect{0, 0, 20, 20};
    // Each rectangle reaches one column or one row past the 8 × 8 source.
    for (RECTL sourceRect : {RECTL{0, 0, 9, 8}, RECTL{0, 0, 8, 9}}) {
        resizeCall = ResizeCall{};
        ASSERT_TRUE(ResizeStretch(BLITOP_STRETCH, &band.so, &source.so, nullptr, nullptr, nullptr, &destinationRect,
                                  &sourceRect, nullptr, nullptr, nullptr, 0xCC, nullptr, COLORONCOLOR, nullptr));
        EXPECT_EQ(resizeCall.calls, 1);
        // Neither rectangle may be read in place, whichever edge overruns.
        EXPECT_FALSE(source.Holds(resizeCall.input)) << sourceRect.right << "x" << sourceRect.bottom;
    }
    EXPECT_EQ(fake::calls.liveSurfaces, 0);
}

// A failed job draws nothing on either road.
TEST(ResizeStretch, FailedJobDrawsNothing) {
    // Runs once with a 24-bit source and no translation, and once with an 8-bit source through a
    // table.
    for (bool palette : {false, true}) {
        fake::Reset();
        resizeCall = ResizeCall{};
        GraphicsPdev device;
        device.jobFlags = JOBF_FAILED;
        device.devmode.priv.main_interpolation = 1;
        device.jobState.resizeBinding = ResizeBinding{reinterpret_cast<HMODULE>(1), &RecordingResize};
        Surface band(20, 20, 24, true, &device);
        std::fill(band.bits.begin(), band.bits.end(), 0xEE);
        device.bandLocal = RECT{0, 0, 20, 20};
        Surface source(8, 8, palette ? 8 : 24, true, nullptr);
        std::vector<ULONG> table(256, 0x123456);
        XLATEOBJ translation{};
        translation.flXlate = XO_TABLE;
        translation.cEntries = 256;
        translation.pulXlate = table.data();
        RECTL destinationRect{0, 0, 20, 20}, sourceRect{0, 0, 8, 8};
        // A failed job must make the call return false, without calling the resizer and without
        // changing a band byte.
        EXPECT_FALSE(ResizeStretch(BLITOP_STRETCH, &band.so, &source.so, nullptr, nullptr,
                                   palette ? &translation : nullptr, &destinationRect, &sourceRect, nullptr, nullptr,
                                   nullptr, 0xCC, nullptr, COLORONCOLOR, nullptr));
        EXPECT_EQ(resizeCall.calls, 0);
        EXPECT_TRUE(std::all_of(band.bits.begin(), band.bits.end(), [](BYTE b) { return b == 0xEE; }));
        EXPECT_EQ(fake::calls.liveSurfaces, 0);
    }
}
