// The band erase put off to the first drawing: a drawing that covers the band opaquely makes
// it unneeded; any other drawing erases the band first; a band nothing drew on is erased
// before it is read. The band starts full of a colour no drawing here makes (0xEE), so a
// pixel left over from the last band shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "fake_engine.h"
#include "graphics/hooks.h"

using namespace graphics;

namespace {

struct TestSurface {
    SURFOBJ so{};
    std::vector<BYTE> bits;

    TestSurface(LONG w, LONG h, ULONG format, LONG bpp, void* device, uintptr_t handle) {
        const LONG stride = LONG((int64_t(w) * bpp + 31) / 32 * 4);
        bits.assign(size_t(stride) * size_t(h), 0);
        so.sizlBitmap = SIZEL{w, h};
        so.cjBits = ULONG(bits.size());
        so.pvBits = bits.data();
        so.pvScan0 = bits.data();
        so.lDelta = stride;
        so.iBitmapFormat = format;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = BMF_TOPDOWN;
        so.dhpdev = reinterpret_cast<DHPDEV>(device);
        so.hsurf = reinterpret_cast<HSURF>(handle);
    }
    size_t Count(BYTE value) const { return size_t(std::count(bits.begin(), bits.end(), value)); }
};

constexpr LONG kW = 40, kH = 20;

class BandEraseTest : public testing::Test {
public:  // the cases' drawings reach the device and its surfaces
    void SetUp() override {
        fake::Reset();
        device.bandLocal = RECT{0, 0, kW, kH};
        device.white = 0xFFFFFF;
        device.devmode.priv.main_interpolation = 2;  // stretches by the own engine
        device.bandSurface = band.so.hsurf;
        std::fill(band.bits.begin(), band.bits.end(), BYTE(0xEE));
        device.jobFlags = 0;
        // Source bytes (0x20 to 0x5F) and their inverse are never 0xEE nor 0xFF.
        for (size_t i = 0; i < source.bits.size(); ++i) source.bits[i] = BYTE(0x20 + i % 0x40);
        MarkBandForErase(&device);
    }

    GraphicsPdev device;
    TestSurface band{kW, kH, BMF_24BPP, 24, &device, 0xB00};
    TestSurface source{kW, kH, BMF_24BPP, 24, nullptr, 0x500};
};

struct Case {
    const char* name;
    std::function<BOOL(BandEraseTest&, SURFOBJ*, SURFOBJ*)> draw;
    bool erased;  // the band was erased before the drawing
};

const RECTL kWholeBand{0, 0, kW, kH};

// A same-size copy of the source from its origin onto `to`, under `clip` (none when null).
BOOL Copy(SURFOBJ* d, SURFOBJ* s, RECTL to, CLIPOBJ* clip = nullptr) {
    POINTL from{0, 0};
    return DrvCopyBits(d, s, clip, nullptr, &to, &from);
}

// The same over the whole band, under a rectangle clip of `bounds`.
BOOL CopyUnderRectangle(SURFOBJ* d, SURFOBJ* s, RECTL bounds) {
    fake::Clip clip;
    clip.co.iDComplexity = DC_RECT;
    clip.co.rclBounds = bounds;
    return Copy(d, s, kWholeBand, &clip.co);
}

BOOL Stretch(SURFOBJ* d, SURFOBJ* s, RECTL to, RECTL from, ULONG mode) {
    return DrvStretchBlt(d, s, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, mode);
}

BOOL BitBlt(SURFOBJ* d, SURFOBJ* s, ROP4 rop4) {
    RECTL to = kWholeBand;
    POINTL from{0, 0};
    return DrvBitBlt(d, s, nullptr, nullptr, nullptr, &to, &from, nullptr, nullptr, nullptr, rop4);
}

}  // namespace

TEST_F(BandEraseTest, OnlyAnOpaqueCopyOverTheWholeBandSkipsTheErase) {
    using T = BandEraseTest;
    const Case cases[] = {
        {"1:1 copy of the whole band", [](T&, SURFOBJ* d, SURFOBJ* s) { return Copy(d, s, kWholeBand); }, false},
        {"SRCCOPY bit block transfer of the whole band",
         [](T&, SURFOBJ* d, SURFOBJ* s) { return BitBlt(d, s, 0xCCCC); }, false},
        {"stretch of part of the source over the band and beyond",
         [](T&, SURFOBJ* d, SURFOBJ* s) { return Stretch(d, s, {-5, -3, kW + 7, kH + 2}, {2, 1, 30, 17}, HALFTONE); },
         false},
        {"mirrored stretch over the band",
         [](T&, SURFOBJ* d, SURFOBJ* s) { return Stretch(d, s, {kW, kH, 0, 0}, {0, 0, 20, 10}, COLORONCOLOR); }, false},
        {"copy under a rectangle clip holding the band",
         [](T&, SURFOBJ* d, SURFOBJ* s) { return CopyUnderRectangle(d, s, kWholeBand); }, false},
        {"copy one column short", [](T&, SURFOBJ* d, SURFOBJ* s) { return Copy(d, s, {0, 0, kW - 1, kH}); }, true},
        {"copy under a rectangle clip one row short",
         [](T&, SURFOBJ* d, SURFOBJ* s) { return CopyUnderRectangle(d, s, {0, 1, kW, kH}); }, true},
        {"copy under a complex clip",
         [](T&, SURFOBJ* d, SURFOBJ* s) {
             fake::Clip clip;
             fake::MakeComplexClip(clip, {RECTL{0, 0, kW, 10}, RECTL{0, 10, kW, kH}});
             return Copy(d, s, kWholeBand, &clip.co);
         },
         true},
        {"stretch reading beyond the source",
         [](T&, SURFOBJ* d, SURFOBJ* s) { return Stretch(d, s, kWholeBand, {0, 0, kW + 4, kH}, COLORONCOLOR); }, true},
        {"raster operation other than SRCCOPY", [](T&, SURFOBJ* d, SURFOBJ* s) { return BitBlt(d, s, 0x6666); }, true},
        {"stretch through the resize library",
         [](T& t, SURFOBJ* d, SURFOBJ* s) {
             t.device.devmode.priv.main_interpolation = 1;
             return Stretch(d, s, kWholeBand, kWholeBand, HALFTONE);
         },
         true},
        {"text",
         [](T&, SURFOBJ* d, SURFOBJ*) {
             RECTL opaque = kWholeBand;
             return DrvTextOut(d, nullptr, nullptr, nullptr, nullptr, &opaque, nullptr, nullptr, nullptr, 0x0D0D);
         },
         true},
        {"filled path",
         [](T&, SURFOBJ* d, SURFOBJ*) {
             fake::Path path;
             fake::MakePath(path, {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}});
             return DrvFillPath(d, &path.po, nullptr, nullptr, nullptr, 0x0D0D, FP_ALTERNATEMODE);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(c.draw(*this, &band.so, &source.so));
        EXPECT_EQ(fake::calls.eraseSurface, c.erased ? 1 : 0);
        EXPECT_FALSE(device.bandErasePending);
        FinishBandErase(&device, &band.so);  // before the band is spooled: nothing more to do
        EXPECT_EQ(fake::calls.eraseSurface, c.erased ? 1 : 0);
        EXPECT_EQ(band.Count(0xEE), 0u) << "a pixel of the last band is left";
    }
}

TEST_F(BandEraseTest, ABandNothingDrewOnIsErasedBeforeItIsRead) {
    struct Quiet {
        const char* name;
        std::function<void(BandEraseTest&)> draw;
    };
    const Quiet cases[] = {
        {"no drawing", [](BandEraseTest&) {}},
        {"a copy wholly outside the band",
         [](BandEraseTest& t) { EXPECT_TRUE(Copy(&t.band.so, &t.source.so, {0, kH + 5, kW, kH + 10})); }},
        {"a copy onto another surface of the device",
         [](BandEraseTest& t) {
             TestSurface other(kW, kH, BMF_24BPP, 24, &t.device, 0xC00);
             EXPECT_TRUE(Copy(&other.so, &t.source.so, {0, 0, 4, 4}));
         }},
        {"a copy of a failed job",
         [](BandEraseTest& t) {
             t.device.jobFlags |= JOBF_FAILED;
             EXPECT_TRUE(Copy(&t.band.so, &t.source.so, {0, 0, 4, 4}));
         }},
    };
    for (const Quiet& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.draw(*this);
        EXPECT_EQ(fake::calls.eraseSurface, 0);
        EXPECT_TRUE(device.bandErasePending);
        FinishBandErase(&device, &band.so);
        EXPECT_EQ(fake::calls.eraseSurface, 1);
        EXPECT_FALSE(device.bandErasePending);
        EXPECT_EQ(band.Count(0xFF), band.bits.size());
    }
}

TEST_F(BandEraseTest, OnlyTheFirstDrawingSettlesTheErase) {
    ASSERT_TRUE(Copy(&band.so, &source.so, {0, 0, 10, 10}));
    ASSERT_TRUE(Copy(&band.so, &source.so, {0, 0, 10, 10}));
    EXPECT_EQ(fake::calls.eraseSurface, 1);
    // A whole-band copy after the erase draws over it and erases nothing.
    ASSERT_TRUE(Copy(&band.so, &source.so, kWholeBand));
    EXPECT_EQ(fake::calls.eraseSurface, 1);
    EXPECT_EQ(band.bits, source.bits);
}
