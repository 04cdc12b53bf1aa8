/*
 * Drives the driver's drawing hooks against the fake engine, checking the bytes written into a 40
 * x 20 band and the counters the fake engine records. HooksTest::SetUp fills the band with 0xEE so
 * untouched bytes show, zeroes the band's inked extent and fills a 4 x 4 source with known values.
 * Table-driven tests call SetUp again before each row so no row sees another's drawing. The band
 * surface's dhpdev points at the fixture's GraphicsPdev, so the hooks read band limits, job flags
 * and the interpolation setting from it and write the inked extent back into it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_engine.h"
#include "graphics/blit_dispatch.h"
#include "graphics/brush.h"
#include "graphics/hooks.h"
#include "graphics/raster_ops.h"
#include "graphics/soft_blit.h"

using namespace graphics;

namespace {

// A surface over plain memory: 24-bit top-down unless asked otherwise.
struct TestSurface {
    SURFOBJ so{};
    std::vector<BYTE> bits;

    // Stride rounds each row up to whole 32-bit words: 40 pixels at 24 bits give (960 + 31) / 32 *
    // 4 = 120 bytes, and 4 pixels give 12. For a bottom-up surface pvScan0 starts at the last row
    // in memory and lDelta is negative.
    TestSurface(LONG w, LONG h, ULONG format, LONG bpp, bool topDown, void* device) {
        const LONG stride = LONG((int64_t(w) * bpp + 31) / 32 * 4);
        bits.assign(size_t(stride) * size_t(h), 0);
        so.sizlBitmap = SIZEL{w, h};
        so.cjBits = ULONG(bits.size());
        so.pvBits = bits.data();
        so.pvScan0 = topDown ? bits.data() : bits.data() + size_t(stride) * (h - 1);
        so.lDelta = topDown ? stride : -stride;
        so.iBitmapFormat = format;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = topDown ? BMF_TOPDOWN : 0;
        // The band surfaces pass the fixture's GraphicsPdev here and the sources pass null.
        so.dhpdev = reinterpret_cast<DHPDEV>(device);
    }
    // Addresses memory row y of a 24-bit surface at three bytes a pixel, counting from the buffer
    // start whatever the sign of lDelta, so for a bottom-up surface y is the memory row, not the
    // scan-line index.
    BYTE* Pixel(LONG x, LONG y) { return bits.data() + size_t(y) * size_t(so.lDelta < 0 ? -so.lDelta : so.lDelta) + 3 * x; }
};

class HooksTest : public testing::Test {
protected:
    // Runs before each test and again before each table row, so every piece of state the hooks
    // read must be set fresh here.
    void SetUp() override {
        fake::Reset();
        // The band spans columns 0..40 and rows 0..20; an all-zero bandInk means nothing inked,
        // which the tests read through bandInk.right != 0.
        device.bandLocal = RECT{0, 0, 40, 20};
        device.bandInk = RECT{0, 0, 0, 0};
        device.jobFlags = 0;
        // Interpolation 2 selects the driver's own nearest-pixel stretch, as the routing table in
        // StretchRoutesByInterpolation shows.
        device.devmode.priv.main_interpolation = 2;
        std::fill(band.bits.begin(), band.bits.end(), 0xEE);
        // 4 x 4 source, B,G,R top-down: pixel (x, y) = (x, y, 7).
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 4; ++x) {
                BYTE* p = source.Pixel(x, y);
                p[0] = BYTE(x), p[1] = BYTE(y), p[2] = 7;
            }
        // Tests compare GetLastError with 0 to see that a hook set no error.
        SetLastError(0);
    }

    GraphicsPdev device;
    // 40 x 20 at 24 bits, top-down and bound to device; the source below has no device.
    TestSurface band{40, 20, BMF_24BPP, 24, true, &device};
    TestSurface source{4, 4, BMF_24BPP, 24, true, nullptr};
};

}  // namespace

// Each row gives one reason DrvCopyBits stops before drawing, plus one row that draws; drawn ties
// both pixel (1, 1) and a recorded ink extent to that row alone.
TEST_F(HooksTest, EntryChecksOfTheBitmapHooks) {
    TestSurface deviceSource(4, 4, BMF_24BPP, 24, true, nullptr);
    deviceSource.so.iType = STYPE_DEVICE;
    TestSurface deviceBand(40, 20, BMF_24BPP, 24, true, &device);
    deviceBand.so.iType = STYPE_DEVBITMAP;
    GraphicsPdev broken;
    // Clearing signature2 alone is enough for the device to fail the entry check.
    broken.signature2 = 0;
    TestSurface brokenBand(40, 20, BMF_24BPP, 24, true, &broken);
    RECTL inside{0, 0, 4, 4}, outside{0, 30, 4, 34};
    POINTL origin{0, 0};
    struct Row {
        const char* name;
        SURFOBJ* destination;
        SURFOBJ* source;
        RECTL* rect;
        bool failJob;
        BOOL result;
        DWORD error;
        bool drawn;
    } const table[] = {
        {"no destination", nullptr, &source.so, &inside, false, FALSE, 87, false},
        {"trailing signature overwritten", &brokenBand.so, &source.so, &inside, false, FALSE, 87, false},
        {"device source", &band.so, &deviceSource.so, &inside, false, FALSE, 87, false},
        {"destination not a bitmap", &deviceBand.so, &source.so, &inside, false, FALSE, 0, false},
        {"job failed", &band.so, &source.so, &inside, true, TRUE, 0, false},
        {"no rectangle", &band.so, &source.so, nullptr, false, TRUE, 0, false},
        {"outside the band", &band.so, &source.so, &outside, false, TRUE, 0, false},
        {"drawn", &band.so, &source.so, &inside, false, TRUE, 0, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        SetUp();
        // JOBF_FAILED makes the hook report success without drawing or recording ink.
        device.jobFlags = row.failJob ? JOBF_FAILED : 0;
        EXPECT_EQ(DrvCopyBits(row.destination, row.source, nullptr, nullptr, row.rect, &origin), row.result);
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_EQ(band.Pixel(1, 1)[0] != 0xEE, row.drawn);
        EXPECT_EQ(device.bandInk.right != 0, row.drawn);
    }
}

// JPEG sources are passed to the fake engine calls, which only count; each of the five hooks must
// forward exactly once and leave the band unwritten, yet the destination is still recorded as
// inked.
TEST_F(HooksTest, CompressedSourcesGoToTheEngineOfGdi) {
    TestSurface jpeg(4, 4, BMF_JPEG, 8, true, nullptr);
    RECTL rect{0, 0, 4, 4}, srcRect{0, 0, 4, 4};
    POINTL origin{0, 0};
    // Constant alpha 128 with no per-pixel alpha flag.
    BLENDOBJ blend{{AC_SRC_OVER, 0, 128, 0}};
    EXPECT_TRUE(DrvBitBlt(&band.so, &jpeg.so, nullptr, nullptr, nullptr, &rect, &origin, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_TRUE(DrvCopyBits(&band.so, &jpeg.so, nullptr, nullptr, &rect, &origin));
    EXPECT_TRUE(DrvStretchBlt(&band.so, &jpeg.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect, nullptr,
                              HALFTONE));
    EXPECT_TRUE(DrvStretchBltROP(&band.so, &jpeg.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect,
                                 nullptr, HALFTONE, nullptr, 0xCCCC));
    EXPECT_TRUE(DrvAlphaBlend(&band.so, &jpeg.so, nullptr, nullptr, &rect, &srcRect, &blend));
    EXPECT_EQ(fake::calls.bitBlt, 1);
    EXPECT_EQ(fake::calls.copyBits, 1);
    EXPECT_EQ(fake::calls.stretchBlt, 1);
    EXPECT_EQ(fake::calls.stretchBltRop, 1);
    EXPECT_EQ(fake::calls.alphaBlend, 1);
    EXPECT_EQ(band.Pixel(0, 0)[0], 0xEE);
    EXPECT_EQ(device.bandInk.right, 4);  // recorded all the same
}

// DrvStretchBlt forwards to GDI with COLORONCOLOR even when HALFTONE is asked for, and passes a
// colour adjustment with caSize 24 and gamma and reference white at 10000; DrvStretchBltROP keeps
// the caller's HALFTONE.
TEST_F(HooksTest, StretchToGdiAlwaysUsesColourOnColourAndAnAdjustment) {
    TestSurface png(4, 4, BMF_PNG, 8, true, nullptr);
    RECTL rect{0, 0, 8, 8}, srcRect{0, 0, 4, 4};
    DrvStretchBlt(&band.so, &png.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect, nullptr, HALFTONE);
    EXPECT_EQ(fake::calls.lastStretchMode, ULONG(COLORONCOLOR));
    ASSERT_NE(fake::calls.lastAdjustment, nullptr);
    EXPECT_EQ(fake::calls.lastAdjustment->caSize, 24);
    EXPECT_EQ(fake::calls.lastAdjustment->caRedGamma, 10000);
    EXPECT_EQ(fake::calls.lastAdjustment->caReferenceWhite, 10000);
    DrvStretchBltROP(&band.so, &png.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect, nullptr, HALFTONE,
                     nullptr, 0xCCCC);
    EXPECT_EQ(fake::calls.lastStretchMode, ULONG(HALFTONE));
}

// Rectangle 10..14 by 5..9 with source origin (0, 0) maps band (13, 8) to source (3, 3), whose
// bytes are 3, 3, 7; column 9 lies left of the rectangle and stays 0xEE.
TEST_F(HooksTest, OwnEngineCopiesAndSwapsIntoTheBand) {
    RECTL rect{10, 5, 14, 9};
    POINTL origin{0, 0};
    ASSERT_TRUE(DrvCopyBits(&band.so, &source.so, nullptr, nullptr, &rect, &origin));
    // No translation: the 24-bit bytes pass unchanged.
    EXPECT_EQ(band.Pixel(13, 8)[0], 3);
    EXPECT_EQ(band.Pixel(13, 8)[1], 3);
    EXPECT_EQ(band.Pixel(13, 8)[2], 7);
    EXPECT_EQ(band.Pixel(9, 5)[0], 0xEE);
    EXPECT_EQ(device.bandInk.left, 10);
    EXPECT_EQ(device.bandInk.bottom, 9);
}

// Left 14 and right 10 mirror the blit horizontally. The extent is stored in left-right order, and
// at a one-to-one width band column 10 takes source column 3 while column 13 takes column 0.
TEST_F(HooksTest, MirroredRectangleIsRecordedOrderedAndDrawnMirrored) {
    RECTL rect{14, 5, 10, 9}, srcRect{0, 0, 4, 4};
    ASSERT_TRUE(DrvStretchBlt(&band.so, &source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect, nullptr,
                              COLORONCOLOR));
    EXPECT_EQ(device.bandInk.left, 10);
    EXPECT_EQ(device.bandInk.right, 14);
    EXPECT_EQ(band.Pixel(10, 5)[0], 3);  // leftmost column from the source's right edge
    EXPECT_EQ(band.Pixel(13, 5)[0], 0);
}

// Whole black and whole white fill without a brush; codes that read the pattern need one and
// otherwise fail without touching the band.
TEST_F(HooksTest, RasterOperationsRouteToBrushFillsOrRefuse) {
    fake::Brush solid;
    solid.bo.iSolidColor = 0x00112233;
    RECTL rect{0, 0, 4, 2};
    struct Row {
        const char* name;
        ROP4 rop;
        BRUSHOBJ* brush;
        BOOL result;
        BYTE first;
    } const table[] = {
        {"pattern copy with a solid brush", 0xF0F0, &solid.bo, TRUE, 0x33},
        {"whole black needs no brush", 0x0000, nullptr, TRUE, 0x00},
        {"whole white needs no brush", 0xFFFF, nullptr, TRUE, 0xFF},
        {"pattern copy without a brush", 0xF0F0, nullptr, FALSE, 0xEE},
        {"destination invert without a brush", 0x5555, nullptr, FALSE, 0xEE},
        {"pattern and source without a brush", 0xB8B8, nullptr, FALSE, 0xEE},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        SetUp();
        POINTL origin{0, 0};
        // 0xB8B8 also reads the source, so only that row passes the source surface and its origin.
        EXPECT_EQ(DrvBitBlt(&band.so, row.rop == 0xB8B8 ? &source.so : nullptr, nullptr, nullptr, nullptr, &rect,
                            row.rop == 0xB8B8 ? &origin : nullptr, nullptr, row.brush, nullptr, row.rop),
                  row.result);
        // With solid colour 0x00112233 the first byte written is 0x33, its low byte, which lands
        // in the blue position of the B,G,R band.
        EXPECT_EQ(band.Pixel(0, 0)[0], row.first);
        // Column 4 lies right of the 4-wide rectangle and must stay 0xEE.
        EXPECT_EQ(band.Pixel(4, 0)[0], 0xEE);
    }
}

// A mask surface makes DrvStretchBlt return FALSE without drawing.
TEST_F(HooksTest, MaskedStretchIsRefused) {
    TestSurface mask(4, 4, BMF_1BPP, 1, true, nullptr);
    RECTL rect{0, 0, 8, 8}, srcRect{0, 0, 4, 4};
    EXPECT_FALSE(DrvStretchBlt(&band.so, &source.so, &mask.so, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect,
                               nullptr, COLORONCOLOR));
    EXPECT_EQ(band.Pixel(0, 0)[0], 0xEE);
}

namespace {

// What FakeResize saw during the current row; mode -1 means it was not called.
struct ResizeLog {
    int calls = 0;
    INT mode = -1;
    INT width = 0, height = 0;
    bool fail = false;
};
ResizeLog resizeLog;

// Bound as the resize function in the job state. It records the mode and output size and returns 0
// when fail is set. Otherwise it fills 3 * outputWidth bytes of each output row with 0x42,
// stepping by outputStride, and ignores the input image.
INT FakeResize(const BYTE*, INT, INT, INT, INT, INT, INT, INT, BYTE* output, INT outputWidth, INT outputHeight,
               INT outputStride, INT mode) {
    ++resizeLog.calls;
    resizeLog.mode = mode;
    resizeLog.width = outputWidth;
    resizeLog.height = outputHeight;
    if (resizeLog.fail) return 0;
    for (INT y = 0; y < outputHeight; ++y) std::memset(output + ptrdiff_t(y) * outputStride, 0x42, size_t(3 * outputWidth));
    return 1;
}

}  // namespace

// Interpolation 2 and 255 use the driver's own nearest-pixel sampling, 0 and 1 call the resize
// library with mode 1, and 3 with mode 2. An unbound or failing library, or a scratch surface that
// cannot be created, still ends in a successful own-sampled stretch. Own sampling of the 4 x 4
// source into 8 x 8 maps band (0, 0) to source (0, 0), blue 0, and (7, 7) to (3, 3), blue 3; the
// resize route gives 0x42 everywhere.
TEST_F(HooksTest, StretchRoutesByInterpolation) {
    struct Row {
        WORD interpolation;
        bool bound, fail, failBitmap;
        int resizeCalls;
        INT mode;
        BYTE pixel;  // first byte of the drawn pixel (0, 0)
    } const table[] = {
        {2, true, false, false, 0, -1, 0},      // own nearest-pixel sampling
        {255, true, false, false, 0, -1, 0},
        {1, true, false, false, 1, 1, 0x42},    // through the resize library, mode 1
        {3, true, false, false, 1, 2, 0x42},    // mode 2
        {0, true, false, false, 1, 1, 0x42},
        {1, false, false, false, 0, -1, 0},     // library not bound: own sampling, not nothing
        {1, true, true, false, 1, 1, 0},        // library fails: own sampling
        {3, true, false, true, 0, -1, 0},       // no scratch surface: own sampling
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << "interpolation " << row.interpolation << " bound " << row.bound << " fail "
                                        << row.fail);
        SetUp();
        resizeLog = ResizeLog{};
        resizeLog.fail = row.fail;
        fake::calls.failCreateBitmap = row.failBitmap;
        device.devmode.priv.main_interpolation = row.interpolation;
        // A non-null module together with FakeResize counts as bound; a default ResizeBinding is
        // unbound.
        device.jobState.resizeBinding =
            row.bound ? ResizeBinding{reinterpret_cast<HMODULE>(1), &FakeResize} : ResizeBinding{};
        RECTL rect{0, 0, 8, 8}, srcRect{0, 0, 4, 4};
        ASSERT_TRUE(DrvStretchBlt(&band.so, &source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect,
                                  nullptr, COLORONCOLOR));
        EXPECT_EQ(resizeLog.calls, row.resizeCalls);
        EXPECT_EQ(resizeLog.mode, row.mode);
        EXPECT_EQ(band.Pixel(0, 0)[0], row.pixel);
        EXPECT_EQ(band.Pixel(7, 7)[0], row.pixel == 0 ? 3 : 0x42);
        // On every route, fallbacks included, each scratch surface and clip the stretch created
        // must be released, and the band's local rectangle restored to its 40 columns.
        EXPECT_EQ(fake::calls.liveSurfaces, 0);
        EXPECT_EQ(fake::calls.liveClips, 0);
        EXPECT_EQ(device.bandLocal.right, 40);
    }
}

// With rect left 8 and right 0, the resize library is still asked for the ordered 8 x 8 output;
// columns 0..7 receive it and column 8 stays 0xEE.
TEST_F(HooksTest, ResizedStretchKeepsTheMirror) {
    device.devmode.priv.main_interpolation = 1;
    device.jobState.resizeBinding = ResizeBinding{reinterpret_cast<HMODULE>(1), &FakeResize};
    resizeLog = ResizeLog{};
    RECTL rect{8, 0, 0, 8}, srcRect{0, 0, 4, 4};
    ASSERT_TRUE(DrvStretchBltROP(&band.so, &source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &srcRect,
                                 nullptr, COLORONCOLOR, nullptr, 0xCCCC));
    EXPECT_EQ(resizeLog.width, 8);
    EXPECT_EQ(resizeLog.height, 8);
    EXPECT_EQ(band.Pixel(0, 0)[0], 0x42);
    EXPECT_EQ(band.Pixel(8, 0)[0], 0xEE);
}

TEST_F(HooksTest, ComplexClipIsEnumeratedInBatches) {
    fake::Clip clip;
    std::vector<RECTL> rects;
    // Rectangle i covers the single pixel at column i and row i % 20, so the fill may blacken just
    // these 40 pixels: (39, 19) is one of them, while (1, 0) is not, since column 1 is clipped at
    // row 1.
    for (LONG i = 0; i < 40; ++i) rects.push_back(RECTL{i, i % 20, i + 1, i % 20 + 1});
    fake::MakeComplexClip(clip, rects);
    fake::Brush solid;
    solid.bo.iSolidColor = 0x000000;
    RECTL rect{0, 0, 40, 20};
    ASSERT_TRUE(DrvBitBlt(&band.so, nullptr, nullptr, &clip.co, nullptr, &rect, nullptr, nullptr, &solid.bo, nullptr,
                          0xF0F0));
    // The inked extent takes the region's bounds one rectangle at a time (40 calls), the fill
    // then walks it in batches: 17 + 17 + 6.
    EXPECT_EQ(clip.enumCalls, 40 + 3);
    int black = 0;
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 40; ++x) black += band.Pixel(x, y)[0] == 0;
    EXPECT_EQ(black, 40);
    EXPECT_EQ(band.Pixel(39, 19)[0], 0);
    EXPECT_EQ(band.Pixel(1, 0)[0], 0xEE);

    RECTL bounds;
    // ClipBounds reports the union of all forty rectangles: columns 0..40 and rows 0..20.
    ASSERT_TRUE(ClipBounds(&clip.co, &bounds));
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.right, 40);
    EXPECT_EQ(bounds.bottom, 20);
}

// A DC_RECT clip yields its bounds as one piece, and a default trivial clip yields the given
// rectangle. With no clip and no rectangle the enumeration cannot start, and neither can it for a
// complex clip with no rectangles. ClipEnumNext is called only after a successful start.
TEST_F(HooksTest, ClipEnumerationKinds) {
    fake::Clip rectClip;
    rectClip.co.iDComplexity = DC_RECT;
    rectClip.co.rclBounds = RECTL{1, 2, 3, 4};
    fake::Clip trivial;
    fake::Clip empty;
    fake::MakeComplexClip(empty, {});
    const RECTL given{5, 6, 7, 8};
    struct Row {
        const char* name;
        CLIPOBJ* clip;
        const RECTL* rect;
        BOOL started;
        int count;
    } const table[] = {
        {"rectangle clip", &rectClip.co, nullptr, TRUE, 1},
        {"trivial clip with a rectangle", &trivial.co, &given, TRUE, 1},
        {"no clip, no rectangle", nullptr, nullptr, FALSE, 0},
        {"empty complex clip", &empty.co, &given, FALSE, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        ClipEnum e;
        EXPECT_EQ(ClipEnumStart(&e, row.clip, row.rect), row.started);
        int n = 0;
        if (row.started)
            while (ClipEnumNext(&e)) ++n;
        EXPECT_EQ(n, row.count);
    }
}

// The second clip rectangle lies in rows 25..30, below the 20-row band, so only the first is drawn
// and pixel (1, 1) inside it turns black.
TEST_F(HooksTest, ClipPiecesOutsideTheBandAreSkipped) {
    fake::Clip clip;
    fake::MakeComplexClip(clip, {RECTL{0, 0, 2, 2}, RECTL{0, 25, 40, 30}});
    RECTL rect{0, 0, 40, 30};
    fake::Brush solid;
    solid.bo.iSolidColor = 0;
    ASSERT_TRUE(DrvBitBlt(&band.so, nullptr, nullptr, &clip.co, nullptr, &rect, nullptr, nullptr, &solid.bo, nullptr,
                          0xF0F0));
    EXPECT_EQ(band.Pixel(1, 1)[0], 0);
    EXPECT_EQ(device.bandInk.right, 40);  // the clip's bounds, cut to the band
    EXPECT_EQ(device.bandInk.bottom, 20);
}

// Per-pixel alpha is refused without setting an error. A constant alpha of 255 with AC_SRC_OVER
// copies the source, so (3, 0) gets blue 3. Any other blend operation is refused.
TEST_F(HooksTest, AlphaBlendAdmission) {
    RECTL rect{0, 0, 4, 4}, srcRect{0, 0, 4, 4};
    BLENDOBJ perPixel{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
    EXPECT_FALSE(DrvAlphaBlend(&band.so, &source.so, nullptr, nullptr, &rect, &srcRect, &perPixel));
    EXPECT_EQ(GetLastError(), 0u);
    BLENDOBJ constant{{AC_SRC_OVER, 0, 255, 0}};
    EXPECT_TRUE(DrvAlphaBlend(&band.so, &source.so, nullptr, nullptr, &rect, &srcRect, &constant));
    EXPECT_EQ(band.Pixel(3, 0)[0], 3);
    BLENDOBJ otherOp{{1, 0, 255, 0}};
    EXPECT_FALSE(DrvAlphaBlend(&band.so, &source.so, nullptr, nullptr, &rect, &srcRect, &otherOp));
}

// A lone space with no extra or opaque rectangles is not handed on, yet its background 10,10,14,16
// is still recorded. Extra rectangles are read up to the first empty one: {0,0,2,2} and {5,5,6,6}
// widen the ink to 0,0,14,16, and {30,15,39,19} after the empty entry is left out, or right would
// be 39. The opaque rectangle widens it to 1,1,14,16.
TEST_F(HooksTest, TextIsRecordedAndHandedToGdi) {
    WCHAR space[] = u" ";
    WCHAR letter[] = u"A";
    GLYPHPOS glyph{};
    RECTL extra[] = {{0, 0, 2, 2}, {5, 5, 6, 6}, {0, 0, 0, 0}, {30, 15, 39, 19}};
    RECTL opaque{1, 1, 3, 3};
    struct Row {
        const char* name;
        WCHAR* text;
        RECTL* extra;
        RECTL* opaque;
        int gdiCalls;
        RECT ink;
    } const table[] = {
        {"lone space draws nothing", space, nullptr, nullptr, 0, {10, 10, 14, 16}},
        {"a letter is drawn", letter, nullptr, nullptr, 1, {10, 10, 14, 16}},
        {"extra rectangles up to the first empty one", space, extra, nullptr, 1, {0, 0, 14, 16}},
        {"opaque rectangle", space, nullptr, &opaque, 1, {1, 1, 14, 16}},
        {"string without source text", nullptr, nullptr, nullptr, 1, {10, 10, 14, 16}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        SetUp();
        STROBJ string{};
        string.cGlyphs = 1;
        string.pgp = &glyph;
        string.pwszOrg = row.text;
        string.rclBkGround = RECTL{10, 10, 14, 16};
        EXPECT_TRUE(DrvTextOut(&band.so, &string, nullptr, nullptr, row.extra, row.opaque, nullptr, nullptr, nullptr,
                               0x0D0D));
        EXPECT_EQ(fake::calls.textOut, row.gdiCalls);
        EXPECT_EQ(device.bandInk.left, row.ink.left);
        EXPECT_EQ(device.bandInk.top, row.ink.top);
        EXPECT_EQ(device.bandInk.right, row.ink.right);
        EXPECT_EQ(device.bandInk.bottom, row.ink.bottom);
    }
    // Text far outside the band is still handed to GDI.
    STROBJ far{};
    // cGlyphs is 0 and pwszOrg null; Reset alone is enough here because no pixels or ink are
    // checked.
    far.rclBkGround = RECTL{0, 100, 5, 110};
    fake::Reset();
    EXPECT_TRUE(DrvTextOut(&band.so, &far, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(fake::calls.textOut, 1);
}

// A fill and a 1-pixel cosmetic stroke of a path three rows below the band are culled without a
// GDI call yet still return TRUE. A geometric stroke 10 wide reaches back into the band and is
// forwarded, inking down to the band's bottom row 20.
TEST_F(HooksTest, PathsAreCulledWithTheirPenWidth) {
    // A line 3 pixels below the band (band rows 0..19).
    fake::Path path;
    fake::MakePath(path, {{5, 23}, {30, 23}});
    LINEATTRS thin{};
    thin.elWidth.l = 1;
    LINEATTRS wide{};
    wide.fl = LA_GEOMETRIC;
    wide.elWidth.e = 10.0f;
    struct Row {
        const char* name;
        int kind;  // 0 fill, 1 stroke, 2 stroke and fill
        LINEATTRS* line;
        int drawn;
    } const table[] = {
        {"fill is culled", 0, nullptr, 0},
        {"thin stroke is culled", 1, &thin, 0},
        {"wide stroke reaches into the band", 1, &wide, 1},
        {"wide stroke and fill reaches into the band", 2, &wide, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        SetUp();
        BOOL ok = FALSE;
        if (row.kind == 0) ok = DrvFillPath(&band.so, &path.po, nullptr, nullptr, nullptr, 0x0D0D, 0);
        if (row.kind == 1) ok = DrvStrokePath(&band.so, &path.po, nullptr, nullptr, nullptr, nullptr, row.line, 0x0D0D);
        if (row.kind == 2)
            ok = DrvStrokeAndFillPath(&band.so, &path.po, nullptr, nullptr, nullptr, row.line, nullptr, nullptr, 0x0D0D, 0);
        EXPECT_TRUE(ok);
        EXPECT_EQ(fake::calls.fillPath + fake::calls.strokePath + fake::calls.strokeAndFillPath, row.drawn);
        EXPECT_EQ(device.bandInk.bottom, row.drawn ? 20 : 0);
    }
}

// A device whose first signature is cleared fails both path hooks: DrvFillPath sets no error,
// while DrvStrokePath sets 87. A failed job makes DrvFillPath succeed without calling the engine.
TEST_F(HooksTest, PathHookEntryChecks) {
    GraphicsPdev broken;
    broken.signature = 0;
    TestSurface brokenBand(40, 20, BMF_24BPP, 24, true, &broken);
    fake::Path path;
    fake::MakePath(path, {{1, 1}, {5, 5}});
    EXPECT_FALSE(DrvFillPath(&brokenBand.so, &path.po, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(DrvStrokePath(&brokenBand.so, &path.po, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), 87u);
    device.jobFlags = JOBF_FAILED;
    EXPECT_TRUE(DrvFillPath(&band.so, &path.po, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(fake::calls.fillPath, 0);
}

TEST_F(HooksTest, PathBoundsAndRectangles) {
    fake::Path path;
    // Pixel points (10,2), (3,2), (3,8), (10,8) give bounds whose right and bottom are exclusive,
    // one past the largest pixel: 11 and 9. PathAsRectangle returns the corner coordinates
    // themselves, 3,2,10,8, and rejects the outline once one corner moves to (3,3).
    fake::MakePath(path, {{10, 2}, {3, 2}, {3, 8}, {10, 8}});
    RECTL r;
    ASSERT_TRUE(PathBounds(&path.po, &r));
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.right, 11);
    EXPECT_EQ(r.bottom, 9);
    ASSERT_TRUE(PathAsRectangle(&path.po, &r));
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 8);
    fake::MakePath(path, {{10, 2}, {3, 3}, {3, 8}, {10, 8}});
    EXPECT_FALSE(PathAsRectangle(&path.po, &r));
    // Negative coordinates round toward minus infinity.
    path.points = {POINTFIX{-17, -1}, POINTFIX{5, 5}};
    ASSERT_TRUE(PathBounds(&path.po, &r));
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, -1);
    EXPECT_FALSE(PathBounds(nullptr, &r));
}

// DrvDitherColor answers DCR_SOLID for any colour. DrvQueryDeviceSupport returns FALSE for the
// JPEG and PNG checks without an error, and sets 50 for any other type, here 2.
TEST_F(HooksTest, DitherAndDeviceSupportQueries) {
    EXPECT_EQ(DrvDitherColor(nullptr, 0, 0x123456, nullptr), ULONG(DCR_SOLID));
    struct Row {
        ULONG type;
        DWORD error;
    } const table[] = {{QDS_CHECKJPEGFORMAT, 0}, {QDS_CHECKPNGFORMAT, 0}, {2, 50}};
    for (const auto& row : table) {
        SetLastError(0);
        EXPECT_FALSE(DrvQueryDeviceSupport(&band.so, nullptr, nullptr, row.type, 0, nullptr, 0, nullptr));
        EXPECT_EQ(GetLastError(), row.error);
    }
}

// A solid brush realizes to a header plus 192 pattern bytes with stride 4; its first byte 0x10 is
// the colour's low byte.
TEST_F(HooksTest, RealizedBrushes) {
    fake::Brush solid;
    solid.bo.iSolidColor = 0x00302010;
    ASSERT_TRUE(DrvRealizeBrush(&solid.bo, &band.so, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(solid.allocated, offsetof(RealizedBrush, pattern) + 192);
    auto* rb = static_cast<RealizedBrush*>(solid.bo.pvRbrush);
    EXPECT_EQ(rb->pattern[0], 0x10);
    EXPECT_EQ(rb->stride, 4);

    // An 8-bit pattern through a four-entry table: indices past the table read black.
    TestSurface pattern(8, 8, BMF_8BPP, 8, true, nullptr);
    // Every row of the 8 x 8 pattern holds indices 0..7.
    for (size_t i = 0; i < pattern.bits.size(); ++i) pattern.bits[i] = BYTE(i % 8);
    ULONG entries[4] = {0x000001, 0x000002, 0x000003, 0x000004};
    XLATEOBJ xlate{};
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = 4;
    xlate.pulXlate = entries;
    fake::Brush patterned;
    patterned.bo.iSolidColor = 0xFFFFFFFF;
    ASSERT_TRUE(DrvRealizeBrush(&patterned.bo, &band.so, &pattern.so, nullptr, &xlate, 0));
    rb = static_cast<RealizedBrush*>(patterned.bo.pvRbrush);
    // Eight pixels at three bytes give stride 24. Pixel 2 has index 2 and takes table entry
    // 0x000003, while pixel 6 has index 6, past the four entries.
    EXPECT_EQ(rb->width, 8);
    EXPECT_EQ(rb->stride, 24);
    EXPECT_EQ(rb->pattern[3 * 2], 3);
    EXPECT_EQ(rb->pattern[3 * 6], 0);

    // A 1-bit destination makes realization fail before anything is allocated.
    TestSurface mono(16, 4, BMF_1BPP, 1, true, &device);
    fake::Brush refused;
    refused.bo.iSolidColor = 0;
    EXPECT_FALSE(DrvRealizeBrush(&refused.bo, &mono.so, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(refused.allocated, 0u);
}

TEST_F(HooksTest, BrushOriginAppliesToSourceAndPatternOperations) {
    TestSurface pattern(8, 1, BMF_24BPP, 24, true, nullptr);
    // Pattern column c holds blue c * 10.
    for (int c = 0; c < 8; ++c) pattern.bits[3 * c] = BYTE(c * 10), pattern.bits[3 * c + 1] = 0, pattern.bits[3 * c + 2] = 0;
    fake::Brush brush;
    brush.bo.iSolidColor = 0xFFFFFFFF;
    ASSERT_TRUE(DrvRealizeBrush(&brush.bo, &band.so, &pattern.so, nullptr, nullptr, 0));
    // 0xB8 keeps the destination where the source bit is 1 and takes the pattern where it is 0:
    // a black source shows the pattern.
    TestSurface black(4, 1, BMF_24BPP, 24, true, nullptr);
    RECTL rect{0, 0, 4, 1};
    POINTL srcPoint{0, 0}, brushOrigin{3, 0};
    ASSERT_TRUE(DrvBitBlt(&band.so, &black.so, nullptr, nullptr, nullptr, &rect, &srcPoint, nullptr, &brush.bo,
                          &brushOrigin, 0xB8B8));
    // With brush origin x = 3, band column 0 takes pattern column (0 - 3) mod 8 = 5, so blue 50.
    EXPECT_EQ(band.Pixel(0, 0)[0], 50);
}

// An indexed source's translation table is copied with bytes 0 and 2 of each entry exchanged,
// capped at 2 to the bpp entries and padded with zeros when short. Otherwise only the flags are
// set. IMGF_RGB goes to 24 bits with no translation object and to a trivial translation at 32
// bits, while 32 bits with no translation object fails. A plain red-blue exchange gets no flag,
// and other translations and 16 bits get IMGF_XLATE.
TEST(TranslateSourceColours, TablesAndFlags) {
    std::vector<ULONG> long_(300), short_ = {0x010203, 0x040506, 0x070809};
    for (ULONG i = 0; i < 300; ++i) long_[i] = i;
    struct Row {
        const char* name;
        WORD bpp;
        FLONG flXlate;
        std::vector<ULONG>* table;
        bool noTranslation;
        BOOL result;
        DWORD count;
        WORD flags;
    } const table[] = {
        {"table longer than the depth can index", 8, XO_TABLE, &long_, false, TRUE, 256, 0},
        {"table shorter than the depth", 4, XO_TABLE, &short_, false, TRUE, 16, 0},
        {"24 bits without translation", 24, 0, nullptr, true, TRUE, 0, IMGF_RGB},
        {"32 bits without translation", 32, 0, nullptr, true, FALSE, 0, 0},
        {"trivial", 32, XO_TRIVIAL, nullptr, false, TRUE, 0, IMGF_RGB},
        {"red and blue exchanged", 24, fake::kSwapRedBlue, nullptr, false, TRUE, 0, 0},
        {"anything else", 24, fake::kDarken, nullptr, false, TRUE, 0, IMGF_XLATE},
        {"16 bits", 16, XO_TRIVIAL, nullptr, false, TRUE, 0, IMGF_XLATE},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        XLATEOBJ xlate{};
        xlate.flXlate = row.flXlate;
        if (row.table) {
            xlate.cEntries = ULONG(row.table->size());
            xlate.pulXlate = row.table->data();
        }
        ImageBuffer picture;
        picture.bitsPerPixel = row.bpp;
        SourceColourTable colours;
        EXPECT_EQ(TranslateSourceColours(&picture, &colours, nullptr, row.noTranslation ? nullptr : &xlate), row.result);
        EXPECT_EQ(colours.count, row.count);
        EXPECT_EQ(picture.flags, row.flags);
        if (row.count == 256) {
            EXPECT_EQ(colours.entries[255], 255u << 16);  // bytes 0 and 2 exchanged
        }
        if (row.count == 16) {
            // Of the three entries, 0x070809 becomes 0x090807, and entries 3..15 are filled with
            // zero.
            EXPECT_EQ(colours.entries[2], 0x090807u);
            EXPECT_EQ(colours.entries[3], 0u);
            EXPECT_EQ(colours.entries[15], 0u);
        }
        // Each row releases the table it built.
        FreeSourceColourTable(&colours);
    }
}
