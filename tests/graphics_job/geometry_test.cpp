// Page geometry: paper metrics per orientation and registration, margins turned by the
// rotation code, the inset page, resolution scaling and band stepping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "description_builder.h"
#include "graphics_job/page_geometry.h"
#include "job_fixtures.h"

namespace {

using namespace graphics_job;
using job_test::MakeDevMode;
using job_test::MakePaper;

// One paper-metrics case: the device-mode fields to set (orientation, rotation code, paper
// orientation flag, registration direction, inset switch and scaling) and the origin, page,
// physical and printable sizes and resolution expected back.
struct GeometryCase {
    const char* name;
    PaperOption paper;
    short orientation;
    WORD rotation;
    WORD paperLandscape;
    SHORT registered;
    WORD useMargins;
    WORD scaling;
    LONG originX, originY, pageWidth, pageHeight, physWidth, physHeight, printableWidth, printableHeight,
        resolution;
};

// The printable size of kA4 is 2100 - 30 - 50 = 2020 by 2970 - 40 - 60 = 2870 in 0.1 mm. Its
// insets count only when use_margins is set.
const PaperOption kA4 = MakePaper(2100, 2970, {30, 40, 50, 60}, {10, 20, 30, 40}, 2480, 3508);
const PaperOption kWide = MakePaper(3000, 2000, {10, 20, 30, 40}, {0, 0, 0, 0}, 3543, 2362);
// kBorderless has no margins and kSideless has none on the left and right, so their cases show
// when a physical size falls back to the pixel count.
const PaperOption kBorderless = MakePaper(1020, 1520, {0, 0, 0, 0}, {0, 0, 0, 0}, 1200, 1800);
const PaperOption kSideless = MakePaper(1020, 1520, {0, 30, 0, 30}, {0, 0, 0, 0}, 1200, 1800);

TEST(PageGeometryTest, PapersOrientationsAndInsets) {
    // With code 31 in landscape, the left margin takes the old bottom 60 (6 mm at 300 dpi, rounded
    // to 71) and the top takes the old left 30 (35 pixels). With code 0, the margins stay at 35
    // and 47 while the printable size uses the swapped paper: 2970 - 30 - 50 = 2890 by 2100 - 40 -
    // 60 = 2000.
    const GeometryCase cases[] = {
        // Margins 30/40 (0.1 mm) at 300 dpi are 35/47 pixels; the page is the paper's pixel count.
        {"portrait A4", kA4, DMORIENT_PORTRAIT, 0, 0, 0, 0, 100, 35, 47, 2480, 3508, 2480, 3508, 2020, 2870, 300},
        // Printed across a portrait paper: the units digit 1 turns the margins a quarter.
        {"landscape A4, code 31", kA4, DMORIENT_LANDSCAPE, 31, 0, 0, 0, 100, 71, 35, 3508, 2480, 3508, 2480, 2870,
         2020, 300},
        {"landscape A4, code 0", kA4, DMORIENT_LANDSCAPE, 0, 0, 0, 0, 100, 35, 47, 3508, 2480, 3508, 2480, 2890,
         2000, 300},
        // The inset page moves the origin by (10, 20) and loses 40 x 60 pixels.
        {"inset used", kA4, DMORIENT_PORTRAIT, 0, 0, 0, 1, 100, 45, 67, 2440, 3448, 2480, 3508, 2020, 2870, 300},
        {"inset ignored", kA4, DMORIENT_PORTRAIT, 0, 0, 0, 0, 50, 35, 47, 2480, 3508, 2480, 3508, 2020, 2870, 150},
        // A landscape-shaped paper in portrait with code 10: units digit 0, margins unturned.
        {"wide paper portrait", kWide, DMORIENT_PORTRAIT, 10, 1, 0, 0, 100, 12, 24, 2362, 3543, 2362, 3543, 1960,
         2940, 300},
        // Registered the other way: portrait keeps the paper wide and the tens digit turns 90.
        {"registered wide", kWide, DMORIENT_PORTRAIT, 10, 1, 1, 0, 100, 47, 12, 3543, 2362, 3543, 2362, 2940, 1960,
         300},
        {"registered wide, landscape", kWide, DMORIENT_LANDSCAPE, 0, 1, 1, 0, 100, 12, 24, 2362, 3543, 2362, 3543,
         1960, 2940, 300},
        // Without margins the physical size is the pixel count, not the computed 1205 x 1795.
        {"borderless", kBorderless, DMORIENT_PORTRAIT, 0, 0, 0, 0, 100, 0, 0, 1200, 1800, 1200, 1800, 1020, 1520,
         300},
        {"no side margins", kSideless, DMORIENT_PORTRAIT, 0, 0, 0, 0, 100, 0, 35, 1200, 1800, 1200, 1795, 1020, 1460,
         300},
    };
    // The wide paper with paper_landscape set is 2362 x 3543 in portrait, and its margins of 10
    // and 20 (0.1 mm) become 12 and 24 pixels. Registered, it stays 3543 wide and the left takes
    // the bottom margin 40, which gives 47 pixels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode d = MakeDevMode();
        d.dm.dmOrientation = c.orientation;
        d.priv.rotation_code = c.rotation;
        d.priv.paper_landscape = c.paperLandscape;
        d.priv.adv_papreg_direction = c.registered;
        d.priv.use_margins = c.useMargins;
        // main_scaling changes only the resolution: at 50 per cent the origin and page stay 35, 47
        // and 2480 x 3508, but the resolution is 150.
        d.priv.main_scaling = c.scaling;
        PageGeometry g;
        ASSERT_TRUE(ComputePageGeometryForPaper(&d, &c.paper, &g));
        EXPECT_EQ(g.originX, c.originX);
        EXPECT_EQ(g.originY, c.originY);
        EXPECT_EQ(g.pageWidth, c.pageWidth);
        EXPECT_EQ(g.pageHeight, c.pageHeight);
        // Each axis falls back separately: kSideless takes 1200 for its marginless width but the
        // computed 1795 pixels for its 1520 height, and its printable height is 1520 - 30 - 30 =
        // 1460.
        EXPECT_EQ(g.physWidth, c.physWidth);
        EXPECT_EQ(g.physHeight, c.physHeight);
        // The second pair of physical size fields must hold the same values as the first.
        EXPECT_EQ(g.physWidth2, c.physWidth);
        EXPECT_EQ(g.physHeight2, c.physHeight);
        EXPECT_EQ(g.printableWidth, c.printableWidth);
        EXPECT_EQ(g.printableHeight, c.printableHeight);
        EXPECT_EQ(g.resolutionX, c.resolution);
        EXPECT_EQ(g.resolutionY, c.resolution);
        EXPECT_EQ(g.pageRect.right, c.pageWidth);
        EXPECT_EQ(g.pageRect.bottom, c.pageHeight);
        // In every case here, landscape included, the computed record keeps an upward band
        // direction and an angle of 0. The turn for each rotation code is checked through
        // GetPrintAngle below.
        EXPECT_EQ(g.bandDirection, BAND_UPWARD);
        EXPECT_EQ(g.angle, 0);
        // A successful compute marks the record built, so EnsurePageGeometry uses it again until
        // it is reset.
        EXPECT_FALSE(GeometryNeedsCompute(g));
    }
}

// The two resolutions come from their own fields: the horizontal from the print quality,
// the vertical from the Y resolution, each scaled.
TEST(PageGeometryTest, VerticalResolutionIsTheDevModesYResolution) {
    const struct {
        short quality, yResolution;
        WORD scaling;
        LONG x, y;
    } cases[] = {{300, 600, 100, 300, 600}, {600, 300, 100, 600, 300}, {300, 600, 50, 150, 300}, {400, 100, 200, 800, 200}};
    for (const auto& c : cases) {
        DriverDevMode d = MakeDevMode();
        d.dm.dmPrintQuality = c.quality;
        d.dm.dmYResolution = c.yResolution;
        d.priv.main_scaling = c.scaling;
        PageGeometry g;
        ASSERT_TRUE(ComputePageGeometryForPaper(&d, &kA4, &g));
        EXPECT_EQ(g.resolutionX, c.x) << c.quality << " x " << c.yResolution << " at " << c.scaling << "%";
        EXPECT_EQ(g.resolutionY, c.y) << c.quality << " x " << c.yResolution << " at " << c.scaling << "%";
    }
}

TEST(PageGeometryTest, RefusesMissingPaperAndEmptyPage) {
    DriverDevMode d = MakeDevMode();
    PageGeometry g;
    // The record starts marked built, so the check below shows that a refusal clears the mark
    // instead of leaving an earlier page in use.
    g.builtMarker = GEOMETRY_BUILT;
    EXPECT_FALSE(ComputePageGeometryForPaper(&d, nullptr, &g));
    EXPECT_TRUE(GeometryNeedsCompute(g));
    // ComputePageGeometry refuses a null second argument the same way.
    EXPECT_FALSE(ComputePageGeometry(&d, nullptr, &g));
    // An inset wider than the paper leaves no page to band.
    d.priv.use_margins = 1;
    // The insets take 700 + 600 = 1300 of the 1200 pixels across, which would leave a width of
    // -100.
    const PaperOption tooWide = MakePaper(1020, 1520, {0, 0, 0, 0}, {700, 0, 600, 0}, 1200, 1800);
    EXPECT_FALSE(ComputePageGeometryForPaper(&d, &tooWide, &g));
    EXPECT_TRUE(GeometryNeedsCompute(g));
    // A refused page reads as 0 wide, not as the negative width.
    EXPECT_EQ(g.pageWidth, 0);
}

// Paper records are outside input: margins and insets near the ends of the 32-bit range give
// no page (instead of a wrapped size), and the printable size saturates instead of wrapping.
TEST(PageGeometryTest, ExtremePaperRecordsGiveNoPageAndNoWrappedSizes) {
    constexpr LONG kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        const char* name;
        PaperOption paper;
        bool built;
    };
    // In the third case, 254 (0.1 mm) is one inch, or 300 pixels at 300 dpi, so the origin 300 +
    // INT32_MAX does not fit in 32 bits and no page is built.
    const Case cases[] = {
        {"inset sum past the top of the range", MakePaper(1020, 1520, {0, 0, 0, 0}, {kMax, 0, kMax, 0}, 1200, 1800),
         false},
        {"negative insets past the bottom", MakePaper(1020, 1520, {0, 0, 0, 0}, {0, kMin, 0, kMin}, 1200, 1800), false},
        {"origin pushed past the range", MakePaper(1020, 1520, {254, 0, 0, 0}, {kMax, 0, -kMax, 0}, 1200, 1800), false},
        {"margins at the ends of the range", MakePaper(1020, 1520, {kMin, kMin, kMax, kMax}, {0, 0, 0, 0}, 1200, 1800),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode d = MakeDevMode();
        // use_margins is on so that the extreme insets take part instead of being ignored.
        d.priv.use_margins = 1;
        PageGeometry g;
        EXPECT_EQ(ComputePageGeometryForPaper(&d, &c.paper, &g), c.built ? TRUE : FALSE);
        if (c.built) {
            EXPECT_GT(g.pageWidth, 0);
            EXPECT_GT(g.pageHeight, 0);
        } else {
            EXPECT_TRUE(GeometryNeedsCompute(g));
        }
        // Paper metrics are read for every case, refused or not. The printable width must equal
        // the width minus both margins, worked out in 64 bits and clamped to the 32-bit range.
        PaperMetrics m;
        GetPaperMetrics(&d, &c.paper, &m);
        const long long expectWidth = static_cast<long long>(m.width) - m.margins.right - m.margins.left;
        EXPECT_EQ(m.printableWidth, std::clamp<long long>(expectWidth, kMin, kMax));
    }
}

// The second document on a device computes its page again: the device mode may have changed
// between documents.
TEST(PageGeometryTest, SecondDocumentComputesItsPageAgain) {
    auto description = testing_support::DescriptionBuilder::Minimal().Load();
    ASSERT_NE(description, nullptr);
    DriverDevMode d = MakeDevMode();
    d.dm.dmPaperSize = 530;  // 4x6: 1200 x 1800 pixels
    PageGeometry g;
    ASSERT_TRUE(EnsurePageGeometry(&d, description.get(), &g));
    EXPECT_EQ(g.pageWidth, 1200);
    EXPECT_EQ(g.pageHeight, 1800);
    // Within a document the computed page stands.
    d.dm.dmOrientation = DMORIENT_LANDSCAPE;
    // The record is still marked built, so the change to landscape is not picked up and the width
    // stays 1200.
    ASSERT_TRUE(EnsurePageGeometry(&d, description.get(), &g));
    EXPECT_EQ(g.pageWidth, 1200);
    // After the document's end the next one takes the new orientation.
    ResetPageGeometry(&g);
    EXPECT_TRUE(GeometryNeedsCompute(g));
    ASSERT_TRUE(EnsurePageGeometry(&d, description.get(), &g));
    EXPECT_EQ(g.pageWidth, 1800);
    EXPECT_EQ(g.pageHeight, 1200);
}

// With paper_landscape 0, landscape takes the units digit of rotation_code times 90 and portrait
// takes the tens digit. With paper_landscape set, portrait takes the units digit and landscape the
// tens, so code 12 gives 180 and 90. Registration turns this back.
TEST(PageGeometryTest, PrintAngleAndDirection) {
    const struct {
        WORD rotation;
        short orientation;
        WORD paperLandscape;
        SHORT registered;
        int angle, direction, orientationAngle, crossAngle;
    } cases[] = {
        {31, DMORIENT_LANDSCAPE, 0, 0, 90, 3, 90, 90},
        {31, DMORIENT_PORTRAIT, 0, 0, 270, 2, 270, 90},
        {12, DMORIENT_PORTRAIT, 1, 0, 180, 4, 180, 180},
        {12, DMORIENT_LANDSCAPE, 1, 0, 90, 3, 90, 180},
        {31, DMORIENT_LANDSCAPE, 1, 1, 90, 3, 270, 90},  // registered: units digit in landscape
        {31, DMORIENT_PORTRAIT, 1, 1, 270, 2, 90, 90},   // registered: tens digit otherwise
        {95, DMORIENT_PORTRAIT, 0, 0, 0, 1, 0, 0},       // digits beyond 3 mean no turn
        {45, DMORIENT_LANDSCAPE, 0, 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        DriverDevMode d = MakeDevMode();
        d.dm.dmOrientation = c.orientation;
        d.priv.rotation_code = c.rotation;
        d.priv.paper_landscape = c.paperLandscape;
        d.priv.adv_papreg_direction = c.registered;
        int angle = -1, direction = -1;
        GetPrintAngle(&d, &angle, &direction);
        EXPECT_EQ(angle, c.angle);
        // The direction pairs with the angle: 0 gives 1, 90 gives 3, 180 gives 4 and 270 gives 2.
        EXPECT_EQ(direction, c.direction);
        // OrientationAngle matches the print angle except in the registered cases, where 90 and
        // 270 trade places. CrossOrientationAngle is the units digit times 90 in every case, or 0
        // for digits past 3.
        EXPECT_EQ(OrientationAngle(&d), c.orientationAngle);
        EXPECT_EQ(CrossOrientationAngle(&d), c.crossAngle);
    }
}

TEST(PageGeometryTest, MarginsTurnIntoThePageFrame) {
    const struct {
        int angle;
        RECT expected;
    } cases[] = {
        {0, {10, 20, 30, 40}}, {90, {40, 10, 20, 30}}, {180, {30, 40, 10, 20}}, {270, {20, 30, 40, 10}}};
    // A quarter turn moves each side's value one place round: left takes bottom, top takes left,
    // right takes top and bottom takes right. 180 swaps opposite sides, and 270 turns the other
    // way.
    for (const auto& c : cases) {
        RECT m{10, 20, 30, 40};
        RotateMargins(&m, c.angle);
        EXPECT_EQ(m.left, c.expected.left) << c.angle;
        EXPECT_EQ(m.top, c.expected.top) << c.angle;
        EXPECT_EQ(m.right, c.expected.right) << c.angle;
        EXPECT_EQ(m.bottom, c.expected.bottom) << c.angle;
    }
}

// Gathers one page's bands by calling FirstBandRect, then NextBandRect while they return 1. It
// stops at 20 bands, so a sequence that never ends fails instead of hanging. A finished page must
// return -1 with an all-zero band.
std::vector<RECT> Bands(WORD direction, RECT page, SIZE size) {
    PageGeometry g;
    g.pageRect = page;
    g.bandDirection = direction;
    std::vector<RECT> bands;
    RECT band;
    int result = FirstBandRect(&g, &band, size);
    while (result == 1 && bands.size() < 20) {
        bands.push_back(band);
        result = NextBandRect(&g, &band, size);
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(band.left == 0 && band.top == 0 && band.right == 0 && band.bottom == 0);
    return bands;
}

// Upward bands start at the page bottom: 1000 - 256 = 744, then 488 and 232, and the last band is
// cut to 0..232. Leftward bands do the same from the right edge: 300 - 128 = 172, then 44, then
// 0..44.
TEST(PageGeometryTest, BandsCoverThePage) {
    const struct {
        const char* name;
        WORD direction;
        RECT page;
        SIZE size;
        std::vector<RECT> expected;
    } cases[] = {
        {"upward", BAND_UPWARD, {0, 0, 500, 1000}, {500, 256},
         {{0, 744, 500, 1000}, {0, 488, 500, 744}, {0, 232, 500, 488}, {0, 0, 500, 232}}},
        {"downward", BAND_DOWNWARD, {0, 0, 500, 600}, {500, 256},
         {{0, 0, 500, 256}, {0, 256, 500, 512}, {0, 512, 500, 600}}},
        {"rightward", BAND_RIGHTWARD, {0, 0, 300, 50}, {128, 50}, {{0, 0, 128, 50}, {128, 0, 256, 50}, {256, 0, 300, 50}}},
        {"leftward", BAND_LEFTWARD, {0, 0, 300, 50}, {128, 50}, {{172, 0, 300, 50}, {44, 0, 172, 50}, {0, 0, 44, 50}}},
        {"band taller than page", BAND_UPWARD, {0, 0, 500, 100}, {500, 256}, {{0, 0, 500, 100}}},
        // A band size that cannot advance ends the page instead of repeating forever.
        {"zero height", BAND_UPWARD, {0, 0, 500, 100}, {500, 0}, {{0, 100, 500, 100}}},
        {"zero height downward", BAND_DOWNWARD, {0, 0, 500, 100}, {500, 0}, {{0, 0, 500, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bands = Bands(c.direction, c.page, c.size);
        ASSERT_EQ(bands.size(), c.expected.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].left, c.expected[i].left) << i;
            EXPECT_EQ(bands[i].top, c.expected[i].top) << i;
            EXPECT_EQ(bands[i].right, c.expected[i].right) << i;
            EXPECT_EQ(bands[i].bottom, c.expected[i].bottom) << i;
        }
    }
}

// Exporting carries the page size and origin into the engine's record, whose built marker reads
// negative. GetPaperPixelSize gives the same 2480 x 3508.
TEST(PageGeometryTest, EngineRecordTakesTheComputedPage) {
    DriverDevMode d = MakeDevMode();
    PageGeometry g;
    ASSERT_TRUE(ComputePageGeometryForPaper(&d, &kA4, &g));
    graphics::PageGeometry engine;
    ExportEngineGeometry(g, &engine);
    EXPECT_LT(engine.builtMarker, 0);
    EXPECT_EQ(engine.pageWidth, 2480);
    EXPECT_EQ(engine.pageHeight, 3508);
    EXPECT_EQ(engine.originX, 35);
    EXPECT_EQ(GetPaperPixelSize(&g).cx, 2480);
    EXPECT_EQ(GetPaperPixelSize(&g).cy, 3508);
}

}  // namespace
