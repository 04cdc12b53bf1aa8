// Band conversion: rotation and mirroring, grey weighting, byte and row order, free size,
// negative, and the band checks.
#include <random>

#include "cmnd_test_support.h"
#include "convert_kernels.h"

namespace cmnd_test {
namespace {

// A band as the tests hand it to CmndSendBand: stride 0 means width times bytes per pixel, an
// empty content rectangle means the whole band, and empty pixels are sent as null bits.
struct Band {
    LONG width = 4, height = 2;  // the band's pixels
    DWORD bpp = 24;
    Bytes pixels;
    LONG stride = 0;
    DWORD flags = 0;
    RECT content{0, 0, 0, 0};
};

// sendBand and lastError hold the answers to the last band sent; rows holds each write made while
// the bands were sent, which the tests compare as one row each.
struct Converted {
    DWORD sendBand = 0;
    std::vector<Bytes> rows;
    DWORD lastError = 0;
};

// One page carrying the band at `angle`; returns the rows that went out.
Converted Convert(DriverDevMode dm, Band band, WORD angle, std::vector<Band> more = {});

// The same, on the caller's band (which the negative changes).
Converted ConvertInPlace(DriverDevMode dm, Band& band, WORD angle, std::vector<Band> more = {}) {
    // The sink and the capture live only for this call, so every write of this one job is recorded
    // and the hooks are reset when it returns.
    Sink sink;
    Capture capture(sink);
    // The device mode's colour depth follows the band, so 8-bit and 24-bit bands go through the
    // same steps.
    dm.dm.dmBitsPerPel = band.bpp;
    // Angles of 90 and 270 are passed to CmndStartPage as landscape.
    bool columns = angle == 90 || angle == 270;
    // One static command buffer serves every call; each job is enabled, used and disabled inside
    // this call.
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(job, nullptr, "t", 1);
    // The page is as large as the first band, which also sizes the page's line buffer, as the test
    // of a later, wider band shows.
    LONG size[2] = {band.width, band.height};
    CmndPageBoxes boxes{};
    CmndStartPage(job, &dm.dm, size, &boxes, columns, angle, nullptr, 0);
    // Writes up to here belong to the document and page start; only those after it are taken as
    // the band's rows.
    size_t before = sink.calls.size();
    Converted out;
    std::vector<Band*> bands{&band};
    for (Band& b : more) bands.push_back(&b);
    for (Band* bp : bands) {
        Band& b = *bp;
        CmndBandInfo info{};
        info.stride = b.stride ? b.stride : b.width * static_cast<LONG>(b.bpp / 8);
        info.width = b.width;
        info.height = b.height;
        info.band = RECT{0, 0, b.width, b.height};
        info.content = b.content.right > b.content.left ? b.content : info.band;
        info.flags = b.flags;
        // Cleared before each band so that lastError shows only what that band set.
        SetLastError(0);
        // An empty pixel vector is sent as null bits, the case that the refused-band table checks.
        out.sendBand = CmndSendBand(job, b.pixels.empty() ? nullptr : b.pixels.data(), &info);
        out.lastError = GetLastError();
    }
    // Collected before CmndEndPage, so the page end's writes are not counted as rows.
    for (size_t i = before; i < sink.calls.size(); ++i) out.rows.push_back(sink.calls[i]);
    CmndEndPage(job);
    CmndEndDoc(job);
    CmndDisableExtPDEV(job);
    return out;
}

// Takes the band by value, so a negative inverts only this copy and the caller's band stays as it
// was.
Converted Convert(DriverDevMode dm, Band band, WORD angle, std::vector<Band> more) {
    return ConvertInPlace(dm, band, angle, std::move(more));
}

// 8-bit band of 4 x 2 whose pixel (x, y) holds y * 4 + x.
Band Numbered() {
    // The default 4 x 2 size with no stride gives a stride of 4, one byte per pixel.
    Band b;
    b.bpp = 8;
    b.pixels = {0, 1, 2, 3, 4, 5, 6, 7};
    return b;
}

// mirror holds the device mode's mirror value; the table's last two cases check that 7 and -1,
// outside 0 to 3, act as no mirror.
struct OrientationCase {
    WORD angle;
    SHORT mirror;
    std::vector<Bytes> rows;
};

class CommandOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(CommandOrientation, RowsFollowAngleAndMirror) {
    const OrientationCase& c = GetParam();
    DriverDevMode dm = PlainDevMode();
    dm.priv.adv_mirror = static_cast<WORD>(c.mirror);
    // For angle 90 without a mirror the first row out is the band's last column read top down, {3,
    // 7}, and the last row is its first column, {0, 4}.
    Converted out = Convert(dm, Numbered(), c.angle);
    EXPECT_EQ(out.sendBand, 1u);
    EXPECT_EQ(out.rows, c.rows);
}

// Worked out by hand from the orientation table.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandOrientation,
    ::testing::Values(
        OrientationCase{0, 0, {{0, 1, 2, 3}, {4, 5, 6, 7}}}, OrientationCase{0, 1, {{3, 2, 1, 0}, {7, 6, 5, 4}}},
        OrientationCase{0, 2, {{4, 5, 6, 7}, {0, 1, 2, 3}}}, OrientationCase{0, 3, {{7, 6, 5, 4}, {3, 2, 1, 0}}},
        OrientationCase{180, 0, {{7, 6, 5, 4}, {3, 2, 1, 0}}}, OrientationCase{180, 1, {{4, 5, 6, 7}, {0, 1, 2, 3}}},
        OrientationCase{180, 2, {{3, 2, 1, 0}, {7, 6, 5, 4}}}, OrientationCase{180, 3, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        OrientationCase{90, 0, {{3, 7}, {2, 6}, {1, 5}, {0, 4}}}, OrientationCase{90, 1, {{7, 3}, {6, 2}, {5, 1}, {4, 0}}},
        OrientationCase{90, 2, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}}, OrientationCase{90, 3, {{4, 0}, {5, 1}, {6, 2}, {7, 3}}},
        OrientationCase{270, 0, {{4, 0}, {5, 1}, {6, 2}, {7, 3}}}, OrientationCase{270, 1, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}},
        OrientationCase{270, 2, {{7, 3}, {6, 2}, {5, 1}, {4, 0}}}, OrientationCase{270, 3, {{3, 7}, {2, 6}, {1, 5}, {0, 4}}},
        OrientationCase{0, 7, {{0, 1, 2, 3}, {4, 5, 6, 7}}}, OrientationCase{90, -1, {{3, 7}, {2, 6}, {1, 5}, {0, 4}}}));

// A naive model of the conversion, pixel by pixel, for wide bands.
std::vector<Bytes> Reference(const Band& b, WORD angle, int mirror, bool bgr, bool negative) {
    // A mirror outside 0 to 3 is treated as none, as the orientation table's last cases expect.
    const LONG W = b.width, H = b.height;
    if (mirror < 0 || mirror > 3) mirror = 0;
    // Turned pages send the band's columns as rows, so the 53 x 37 band gives 53 rows of 37 pixels
    // at 90 and 270 degrees.
    bool columns = angle == 90 || angle == 270;
    LONG rows = columns ? W : H, len = columns ? H : W;
    std::vector<Bytes> out;
    for (LONG r = 0; r < rows; ++r) {
        Bytes row;
        for (LONG i = 0; i < len; ++i) {
            LONG x = 0, y = 0;
            bool flipX = false, flipY = false;
            if (angle == 0) { x = i; y = r; flipX = mirror & 1; flipY = mirror & 2; }
            if (angle == 180) { x = W - 1 - i; y = H - 1 - r; flipX = mirror & 1; flipY = mirror & 2; }
            // For turned angles the mirror bits swap axes, so that bit 1 still reverses each row
            // that goes out and bit 2 reverses the order of the rows, as at 0 and 180 degrees.
            if (angle == 90) { x = W - 1 - r; y = i; flipX = mirror & 2; flipY = mirror & 1; }
            if (angle == 270) { x = r; y = H - 1 - i; flipX = mirror & 2; flipY = mirror & 1; }
            if (flipX) x = W - 1 - x;
            if (flipY) y = H - 1 - y;
            // A bottom-up band keeps its first row last in memory.
            LONG memRow = (b.flags & CMND_BAND_BOTTOM_UP) ? H - 1 - y : y;
            const BYTE* p = b.pixels.data() + memRow * b.stride + x * 3;
            unsigned c0 = p[0], c1 = p[1], c2 = p[2];
            // The negative is applied to the colour bytes before they are weighted.
            if (negative) { c0 = 255 - c0; c1 = 255 - c1; c2 = 255 - c2; }
            // Weights 30, 59 and 11 go to bytes 0, 1 and 2, reversed for BGR; the integer division
            // cuts the fraction, so pure red 255 read as RGB gives 7650 / 100 = 76.
            row.push_back(static_cast<BYTE>(bgr ? (11 * c0 + 59 * c1 + 30 * c2) / 100 : (30 * c0 + 59 * c1 + 11 * c2) / 100));
        }
        out.push_back(row);
    }
    return out;
}

TEST(CommandConversion, WideBandsMatchTheNaiveModel) {
    // A fixed seed gives the same pixels on every run.
    std::mt19937 random(42);
    Band b;
    b.width = 53;   // more than three tiles of columns, with a remainder
    b.height = 37;
    // Five pad bytes follow each row; the naive model never reads them.
    b.stride = b.width * 3 + 5;
    b.pixels.resize(static_cast<size_t>(b.stride) * b.height);
    for (BYTE& v : b.pixels) v = static_cast<BYTE>(random());
    // Both kernel choices, four angles, four mirrors, four flag sets and two negative settings:
    // 256 conversions of the same band.
    for (bool vector : {true, false})
    for (WORD angle : {0, 90, 180, 270})
        for (int mirror : {0, 1, 2, 3})
            for (DWORD flags : {0u, CMND_BAND_BGR, CMND_BAND_BOTTOM_UP, CMND_BAND_BGR | CMND_BAND_BOTTOM_UP})
                for (bool negative : {false, true}) {
                    cmnd::UseVectorKernels(vector);
                    DriverDevMode dm = PlainDevMode();
                    dm.priv.adv_mirror = static_cast<WORD>(mirror);
                    if (negative) dm.priv.flags |= DMPF_NEGATIVE;
                    // Each run converts a fresh copy, since a negative run inverts its band in
                    // place.
                    Band band = b;
                    band.flags = flags;
                    // The expectation is taken from the band before the conversion, because the
                    // negative changes it.
                    std::vector<Bytes> expected = Reference(band, angle, mirror, flags & CMND_BAND_BGR, negative);
                    Converted out = ConvertInPlace(dm, band, angle);
                    EXPECT_EQ(out.sendBand, 1u);
                    EXPECT_TRUE(out.rows == expected)
                        << "angle " << angle << " mirror " << mirror << " flags " << flags << " negative " << negative
                        << " vector " << vector;
                    if (negative) {
                        // Only the pixel bytes of each row are checked; the pad bytes past width *
                        // 3 are skipped.
                        for (size_t i = 0; i < b.pixels.size(); ++i)
                            if (i % b.stride < size_t(b.width) * 3 && band.pixels[i] != 255 - b.pixels[i]) {
                                ADD_FAILURE() << "byte " << i << " of the band not inverted";
                                break;
                            }
                    }
                }
    // Leaves the vector kernels selected for the tests that follow.
    cmnd::UseVectorKernels(true);
}

// One 1 x 1 band and the grey byte the printer job writes for it; bitmap selects the bitmap output
// mode.
struct GreyCase {
    const char* name;
    bool bitmap;
    DWORD flags;
    Bytes pixel;
    BYTE grey;
};

class CommandGrey : public ::testing::TestWithParam<GreyCase> {};

TEST_P(CommandGrey, WeightsFollowByteOrderAndMode) {
    const GreyCase& c = GetParam();
    DriverDevMode dm = PlainDevMode();
    if (c.bitmap) dm.priv.flags |= DMPF_BITMAP_OUTPUT;
    Band b;
    b.width = 1;
    b.height = 1;
    b.pixels = c.pixel;
    b.flags = c.flags;
    Converted out = Convert(dm, b, 0);
    ASSERT_EQ(out.sendBand, 1u);
    Bytes all;
    for (const Bytes& r : out.rows) Append(all, r);
    // The printer job writes one grey byte; the bitmap mode three of them and a pad byte,
    // after the page's 54 header bytes, when the page ends.
    if (c.bitmap)
        EXPECT_TRUE(all.empty());
    else
        EXPECT_EQ(all, Bytes{c.grey});
}

// Red as BGR is weighted 11, so 2805 / 100 gives 28; white gives 255 in either order, since the
// weights sum to 100.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandGrey,
    ::testing::Values(GreyCase{"RedAsRGB", false, 0, {255, 0, 0}, 76}, GreyCase{"RedAsBGR", false, CMND_BAND_BGR, {255, 0, 0}, 28},
                      GreyCase{"WhiteRGB", false, 0, {255, 255, 255}, 255},
                      GreyCase{"WhiteBGR", false, CMND_BAND_BGR, {255, 255, 255}, 255},
                      GreyCase{"Black", false, CMND_BAND_BGR, {0, 0, 0}, 0},
                      // 0.89 and 1.81: fractions above a half are cut, not rounded.
                      GreyCase{"EightyNineHundredthsAreCut", false, 0, {1, 1, 0}, 0},
                      GreyCase{"OneEightyOneIsCutToOne", false, CMND_BAND_BGR, {11, 0, 2}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandConversion, BitmapModeReversesTheByteOrderFlag) {
    // In bitmap mode the weights run the other way: red without the BGR flag gives 28, with it 76.
    for (auto [flags, grey] : {std::pair<DWORD, BYTE>{0, 28}, {CMND_BAND_BGR, 76}}) {
        Sink sink;
        Capture capture(sink);
        DriverDevMode dm = PlainDevMode();
        dm.priv.flags |= DMPF_BITMAP_OUTPUT;
        PageSetup page;
        page.width = 1;
        page.height = 1;
        page.pixels = {255, 0, 0};
        page.flags = flags;
        RunJob(dm, {page});
        // The first of the two writes holds the page's headers, the second the pixel's row.
        ASSERT_EQ(sink.calls.size(), 2u);
        EXPECT_EQ(sink.calls[1], (Bytes{grey, grey, grey, 0})) << flags;
    }
}

TEST(CommandConversion, EightBitBandsPassUnchangedOrInverted) {
    DriverDevMode dm = PlainDevMode();
    Band b = Numbered();
    b.flags = CMND_BAND_BGR;
    // With 8-bit bands the BGR flag changes nothing; the negative maps each value v to 255 - v.
    EXPECT_EQ(Convert(dm, b, 0).rows, (std::vector<Bytes>{{0, 1, 2, 3}, {4, 5, 6, 7}}));
    dm.priv.flags |= DMPF_NEGATIVE;
    EXPECT_EQ(Convert(dm, b, 0).rows, (std::vector<Bytes>{{255, 254, 253, 252}, {251, 250, 249, 248}}));
}

TEST(CommandConversion, BottomUpBandStartsWithTheLastRowInMemory) {
    Band b = Numbered();
    b.flags = CMND_BAND_BOTTOM_UP;
    // Memory row 1 goes out first.
    EXPECT_EQ(Convert(PlainDevMode(), b, 0).rows, (std::vector<Bytes>{{4, 5, 6, 7}, {0, 1, 2, 3}}));
}

// content is in band coordinates; rows and firstPixel are what goes out, where pixel (x, y) holds
// y * 4 + x % 4.
struct FreeSizeCase {
    const char* name;
    WORD angle;
    RECT content;
    size_t rows;
    BYTE firstPixel;
};

class CommandFreeSize : public ::testing::TestWithParam<FreeSizeCase> {};

TEST_P(CommandFreeSize, OnlyThePicturesRowsGoOut) {
    const FreeSizeCase& c = GetParam();
    DriverDevMode dm = PlainDevMode();
    dm.priv.adv_freesize = 1;
    dm.priv.paper_freesize = 1;
    Band b;
    b.bpp = 8;
    b.width = 30;
    b.height = 40;
    for (LONG y = 0; y < b.height; ++y)
        for (LONG x = 0; x < b.width; ++x) b.pixels.push_back(static_cast<BYTE>(y * 4 + x % 4));
    b.content = c.content;
    Converted out = Convert(dm, b, c.angle);
    EXPECT_EQ(out.sendBand, 1u);
    ASSERT_EQ(out.rows.size(), c.rows);
    if (c.rows) {
        // Only rows are cut: each row that goes out keeps the band's full length, 40 when turned
        // and 30 otherwise.
        EXPECT_EQ(out.rows[0].size(), (c.angle == 90 || c.angle == 270) ? 40u : 30u);
        EXPECT_EQ(out.rows[0][0], c.firstPixel);
    }
}

// Traced: rows 10 to 19 start at y = 10, value 40; turned by 180 the first row is y = 19 read from
// x = 29, 76 + 1; rows 35 to 90 are clipped to the band's 40, giving 5 rows from 140; at 90 the
// first row is column 5 from the top, 1, and at 270 column 2 from the bottom, 158.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandFreeSize,
    ::testing::Values(FreeSizeCase{"Rows10To19", 0, RECT{0, 10, 30, 20}, 10, 40},
                      FreeSizeCase{"Rows10To19Turned", 180, RECT{0, 10, 30, 20}, 10, 19 * 4 + 1},
                      FreeSizeCase{"ClippedToTheBand", 0, RECT{-5, 35, 60, 90}, 5, 140},
                      FreeSizeCase{"OutsideTheBand", 0, RECT{0, 50, 30, 60}, 0, 0},
                      FreeSizeCase{"ExactlyTheBand", 0, RECT{0, 0, 30, 40}, 40, 0},
                      FreeSizeCase{"TheLastRowOnly", 0, RECT{0, 39, 30, 40}, 1, 39 * 4},
                      FreeSizeCase{"StartingAtTheBandsEnd", 0, RECT{0, 40, 30, 41}, 0, 0},
                      FreeSizeCase{"Columns2To5", 90, RECT{2, 0, 6, 40}, 4, 1},
                      FreeSizeCase{"Columns2To5Other", 270, RECT{2, 0, 6, 40}, 4, 39 * 4 + 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Free size needs both switches: either alone sends every row of the band.
TEST(CommandConversion, FreeSizeNeedsBothSwitches) {
    // Rows 10 to 19 are the picture: 10 rows go out with both switches, and all 40 of the band
    // otherwise.
    const struct {
        const char* name;
        WORD adv, paper;
        size_t rows;
    } cases[] = {{"both", 1, 1, 10}, {"adv_freesize alone", 1, 0, 40}, {"paper_freesize alone", 0, 1, 40}};
    for (const auto& c : cases) {
        DriverDevMode dm = PlainDevMode();
        dm.priv.adv_freesize = c.adv;
        dm.priv.paper_freesize = c.paper;
        Band b;
        b.bpp = 8;
        b.width = 30;
        b.height = 40;
        b.pixels.assign(size_t(30 * 40), 7);
        b.content = RECT{0, 10, 30, 20};
        EXPECT_EQ(Convert(dm, b, 0).rows.size(), c.rows) << c.name;
    }
}

TEST(CommandConversion, NegativeInvertsTheCallersBand) {
    DriverDevMode dm = PlainDevMode();
    dm.priv.flags |= DMPF_NEGATIVE;
    Band b = Numbered();
    Sink sink;
    Capture capture(sink);
    // Built by hand rather than through Convert, which would invert only its own copy of the band.
    dm.dm.dmBitsPerPel = 8;
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(job, nullptr, "t", 1);
    LONG size[2] = {4, 2};
    CmndStartPage(job, &dm.dm, size, nullptr, FALSE, 0, nullptr, 0);
    // Stride 4, a 4 x 2 band, and content equal to the band.
    CmndBandInfo info{0, 4, 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2}, 0};
    EXPECT_EQ(CmndSendBand(job, b.pixels.data(), &info), 1u);
    // The caller's pixels themselves are inverted, each v becoming 255 - v.
    EXPECT_EQ(b.pixels, (Bytes{255, 254, 253, 252, 251, 250, 249, 248}));
    CmndEndPage(job);
    CmndEndDoc(job);
    CmndDisableExtPDEV(job);
}

TEST(CommandConversion, NegativeReachesRowsThatFreeSizeLeavesOut) {
    // Only the picture's rows go out, yet every row of the band is inverted, also when the
    // picture lies wholly outside the band and no row goes out at all.
    const struct {
        WORD angle;
        RECT content;
        size_t rows;
    } cases[] = {{0, {0, 1, 40, 3}, 2},       {180, {0, 1, 40, 3}, 2},     {0, {50, 50, 60, 60}, 0},
                 {180, {50, 50, 60, 60}, 0}, {90, {50, 50, 60, 60}, 0},   {270, {50, 50, 60, 60}, 0},
                 {0, {0, -9, 40, -1}, 0}};
    for (const auto& c : cases) {
        DriverDevMode dm = PlainDevMode();
        dm.priv.flags |= DMPF_NEGATIVE;
        dm.priv.adv_freesize = 1;
        dm.priv.paper_freesize = 1;
        Band b;
        b.width = 40;
        b.height = 4;
        // Every byte is 10, so every inverted byte, and the grey of every inverted pixel, is 245.
        b.pixels.assign(40 * 4 * 3, 10);
        b.content = c.content;
        Converted out = ConvertInPlace(dm, b, c.angle);
        SCOPED_TRACE(::testing::Message() << "angle " << c.angle << " content top " << c.content.top);
        EXPECT_EQ(out.sendBand, 1u);
        ASSERT_EQ(out.rows.size(), c.rows);
        if (c.rows) {
            EXPECT_EQ(out.rows[0], Bytes(40, 245));
        }
        EXPECT_EQ(b.pixels, Bytes(40 * 4 * 3, 245));
    }
}

// A band that CmndSendBand refuses; its default 4 x 2 size makes a 24-bit row 12 bytes long, so a
// stride of 11 is short.
struct RefusedCase {
    const char* name;
    DWORD bpp;
    LONG stride;
    bool nullBits;
    WORD angle;
};

class CommandRefusedBand : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CommandRefusedBand, NothingIsWritten) {
    const RefusedCase& c = GetParam();
    // Each refusal is checked in the printer job and in the bitmap mode alike.
    for (bool bitmap : {false, true}) {
        DriverDevMode dm = PlainDevMode();
        if (bitmap) dm.priv.flags |= DMPF_BITMAP_OUTPUT;
        Band b;
        b.bpp = c.bpp;
        b.stride = c.stride;
        if (!c.nullBits) b.pixels.assign(64, 9);
        Converted out = Convert(dm, b, c.angle);
        EXPECT_EQ(out.sendBand, 0u) << bitmap;
        EXPECT_TRUE(out.rows.empty()) << bitmap;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandRefusedBand,
                         ::testing::Values(RefusedCase{"SixteenBits", 16, 8, false, 0},
                                           RefusedCase{"NullBits", 24, 12, true, 0},
                                           RefusedCase{"StrideShorterThanARow", 24, 11, false, 0},
                                           RefusedCase{"OddAngle", 24, 12, false, 45}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandConversion, ABandLongerThanTheLineBufferIsRefused) {
    // The line buffer is sized at the page's first band; a later, wider band does not fit.
    Band small;
    small.width = 4;
    small.height = 2;
    // The first band fits the page's 4-pixel line buffer; the second, 9 pixels wide, does not.
    small.pixels.assign(24, 1);
    Band wide;
    wide.width = 9;
    wide.height = 2;
    wide.pixels.assign(54, 1);
    Converted out = Convert(PlainDevMode(), small, 0, {wide});
    EXPECT_EQ(out.sendBand, 0u);
    // The second band's refusal sets ERROR_INVALID_PARAMETER, and the answer and error kept are
    // those of this last band.
    EXPECT_EQ(out.lastError, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(out.rows.size(), 2u) << "only the first band's rows";
}

// A row so long that its line buffer (67 bytes a pixel) passes 4 GiB: counted in 32 bits it
// wrapped to 34 bytes, and the conversion wrote the whole row past them.
constexpr LONG kLongRow = 64103990;

// page is the size given to CmndStartPage; startPage and error are the answers that the page start
// and the band must give.
struct LongRowCase {
    const char* name;
    bool bitmap;
    WORD angle;
    LONG page[2];      // as given to CmndStartPage (landscape for 90 degrees)
    DWORD startPage;   // the page start's answer
    DWORD error;       // the band's last error (0: none set)
};

class CommandLongRow : public ::testing::TestWithParam<LongRowCase> {};

TEST_P(CommandLongRow, IsRefusedBeforeAnyPixelIsRead) {
    const LongRowCase& c = GetParam();
    Sink sink;
    Capture capture(sink);
    DriverDevMode dm = PlainDevMode();
    dm.dm.dmBitsPerPel = 8;
    if (c.bitmap) dm.priv.flags |= DMPF_BITMAP_OUTPUT;
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    ASSERT_NE(job, nullptr);
    CmndStartDoc(job, nullptr, "t", 1);
    LONG size[2] = {c.page[0], c.page[1]};
    const bool turned = c.angle == 90 || c.angle == 270;
    ASSERT_EQ(CmndStartPage(job, &dm.dm, size, nullptr, turned, c.angle, nullptr, 0), c.startPage);
    // The band claims a row of kLongRow pixels; only its first few kilobytes exist, and a
    // refused band reads none of them.
    Bytes pixels(4096, 0x33);
    CmndBandInfo info{};
    // At 67 bytes a pixel, 64,103,990 pixels need 4,294,967,330 bytes, 34 more than 2^32; a turned
    // band carries the row as its height instead.
    info.width = turned ? 1 : kLongRow;
    info.height = turned ? kLongRow : 1;
    // An 8-bit row of kLongRow pixels, with the stride equal to the width.
    info.stride = info.width;
    info.band = RECT{0, 0, info.width, info.height};
    info.content = info.band;
    const size_t before = sink.calls.size();
    // The hooks count live allocated blocks; the same count after the band shows that no line
    // buffer was left behind.
    const LONG blocks = cmnd::sys::TestHooks().liveBlocks;
    SetLastError(0);
    EXPECT_EQ(CmndSendBand(job, pixels.data(), &info), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(cmnd::sys::TestHooks().liveBlocks, blocks) << "no line buffer is kept";
    EXPECT_EQ(pixels, Bytes(4096, 0x33));
    CmndEndPage(job);
    CmndEndDoc(job);
    CmndDisableExtPDEV(job);
    // No row went out: at most the page end and the job tail (printer job), nothing (bitmap).
    EXPECT_LE(sink.calls.size() - before, c.bitmap ? 0u : 2u);
    // No write is as long as the claimed row.
    for (size_t i = before; i < sink.calls.size(); ++i) EXPECT_NE(sink.calls[i].size(), size_t(kLongRow));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLongRow,
    ::testing::Values(
        // Longer than the page that was started: refused as a bad band.
        LongRowCase{"JobPageOf1000", false, 0, {1000, 1000}, 1, ERROR_INVALID_PARAMETER},
        LongRowCase{"BitmapPageOf1000", true, 0, {1000, 1000}, 1, ERROR_INVALID_PARAMETER},
        LongRowCase{"TurnedJobPageOf1000", false, 90, {1000, 1000}, 1, ERROR_INVALID_PARAMETER},
        LongRowCase{"TurnedBitmapPageOf1000", true, 270, {1000, 1000}, 1, ERROR_INVALID_PARAMETER},
        // A bitmap page as long as the row: its line buffer cannot be allocated.
        LongRowCase{"BitmapPageAsLongAsTheRow", true, 0, {kLongRow, 1}, 1, ERROR_NOT_ENOUGH_MEMORY},
        LongRowCase{"TurnedBitmapPageAsLongAsTheRow", true, 270, {1, kLongRow}, 1, ERROR_NOT_ENOUGH_MEMORY},
        // The printer job's page head cannot describe such a page: the page does not start,
        // and its band is not converted.
        LongRowCase{"JobPageAsLongAsTheRow", false, 0, {kLongRow, 1}, 0, 0},
        LongRowCase{"TurnedJobPageAsLongAsTheRow", false, 90, {1, kLongRow}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A page that did not start takes no band: nothing is converted, not even the negative.
TEST(CommandConversion, NoBandIsConvertedAfterAFailedPageStart) {
    for (bool bitmap : {false, true}) {
        Sink sink;
        sink.failOnCall = bitmap ? 1 : 2;  // the page's first write: the BMP headers, the page head
        Capture capture(sink);
        DriverDevMode dm = PlainDevMode();
        dm.priv.flags |= DMPF_NEGATIVE;
        if (bitmap) dm.priv.flags |= DMPF_BITMAP_OUTPUT;
        static Bytes buffer(COMMAND_BUFFER_SIZE);
        HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
        CmndStartDoc(job, nullptr, "t", 1);
        LONG size[2] = {4, 2};
        EXPECT_EQ(CmndStartPage(job, &dm.dm, size, nullptr, FALSE, 0, nullptr, 0), 0u) << bitmap;
        Bytes pixels(24, 10);
        CmndBandInfo info{0, 12, 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2}, 0};
        EXPECT_EQ(CmndSendBand(job, pixels.data(), &info), 0u) << bitmap;
        // The negative was asked for, yet the pixels stay as they were.
        EXPECT_EQ(pixels, Bytes(24, 10)) << bitmap;
        CmndEndPage(job);
        CmndEndDoc(job);
        CmndDisableExtPDEV(job);
        // No write is attempted after the failed one.
        EXPECT_EQ(sink.attempts, bitmap ? 1 : 2) << bitmap;
    }
}

TEST(CommandConversion, LineBufferFollowsTheAngleNotTheLandscapeFlag) {
    // A page marked landscape but sent unturned: its rows are as long as the band is wide.
    DriverDevMode dm = PlainDevMode();
    Sink sink;
    Capture capture(sink);
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(job, nullptr, "t", 1);
    LONG size[2] = {2, 40};
    // The landscape flag is TRUE while the angle is 0; the band, 40 wide and 2 high, must still go
    // out as two rows of 40.
    CmndStartPage(job, &dm.dm, size, nullptr, TRUE, 0, nullptr, 0);
    Bytes pixels(40 * 2 * 3, 200);
    CmndBandInfo info{0, 40 * 3, 40, 2, {0, 0, 40, 2}, {0, 0, 40, 2}, 0};
    size_t before = sink.calls.size();
    EXPECT_EQ(CmndSendBand(job, pixels.data(), &info), 1u);
    ASSERT_EQ(sink.calls.size() - before, 2u);
    // A grey of 200 from three bytes of 200, since the weights sum to 100.
    EXPECT_EQ(sink.calls[before], Bytes(40, 200));
    CmndEndPage(job);
    CmndEndDoc(job);
    CmndDisableExtPDEV(job);
}

}  // namespace
}  // namespace cmnd_test
