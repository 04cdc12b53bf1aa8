// Photos printed end to end: a picture drawn 1:1 over the whole page of the installed
// "RT-310 Series" with StretchDIBits, spooled, converted by the command library and read back
// from the printer's port. Each page must carry the paper's size in its orientation and the
// commands of a plain page, and its grey raster must equal, byte for byte, the grey of the
// picture turned and mirrored as the device mode asks, computed here from the picture alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/description.h"
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "installed_package.h"
#include "installer/installer.h"
#include "jobdecode/jobdecode.h"
#include "pictures/picture_io.h"
#include "platform/clock.h"
#include "platform/gdi_hooks.h"
#include "platform/text.h"
#include "live_objects.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr const char16_t* kDescriptionPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT";

// Papers of the installed model (dmPaperSize values) and their pixel sizes at 300 dpi.
constexpr SHORT kPaper4x6 = 530;        // 1200 x 1800, media ids 1, 3, 1, 1
constexpr SHORT kPaper6x8 = 522;        // 1800 x 2400, media ids 3, 3, 3, 3
constexpr SHORT kPaper5x7Border = 534;  // 1500 x 2100 with 3 mm paper margins

// ---- The photo ----------------------------------------------------------------------------

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise in 0..1 on a lattice of `cell` pixels, bilinearly interpolated.
double Noise(uint32_t x, uint32_t y, uint32_t cell, uint32_t seed) {
    const uint32_t ix = x / cell, iy = y / cell;
    const double tx = double(x % cell) / cell, ty = double(y % cell) / cell;
    auto at = [&](uint32_t a, uint32_t b) { return (Hash(a, b, seed) & 0xFFFF) / 65535.0; };
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

uint8_t Clamp(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

// A photo-like picture of width x height: smooth gradients that run differently in each
// channel, soft blotches, fine grain, and a few flat patches of pure colour, white and black
// near the top-left corner, so that any turn or mirror of the page shows.
pictures::Picture MakePhoto(uint32_t width, uint32_t height, uint32_t seed) {
    pictures::Picture picture;
    std::string error;
    EXPECT_TRUE(pictures::MakePicture(width, height, picture, error)) << error;
    const double pi = 3.14159265358979;
    for (uint32_t y = 0; y < height; ++y) {
        const double v = (y + 0.5) / height;
        for (uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double blotch = Noise(x, y, 97, seed) - 0.5;
            const double grain = (Noise(x, y, 3, seed + 1) - 0.5) * 18 + double(Hash(x, y, seed + 2) % 9) - 4;
            double r = 20 + 215 * u + 30 * std::sin(2 * pi * (3 * v + 0.1 * seed)) + 70 * blotch + grain;
            double g = 240 - 200 * v + 40 * std::cos(2 * pi * 2 * u) + 50 * blotch - grain;
            double b = 128 + 127 * std::sin(2 * pi * (u * v * 2 + 0.25)) - 60 * blotch + 1.5 * grain;
            // Patches: red, green, blue, white, black, each 40 pixels square.
            if (y >= 20 && y < 60 && x >= 20 && x < 220) {
                const uint32_t patch = (x - 20) / 40;
                const double colours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};
                r = colours[patch][0];
                g = colours[patch][1];
                b = colours[patch][2];
            }
            uint8_t* p = const_cast<uint8_t*>(picture.pixel(x, y));
            p[0] = Clamp(b);
            p[1] = Clamp(g);
            p[2] = Clamp(r);
        }
    }
    return picture;
}

// ---- The reference raster -----------------------------------------------------------------

// The printer's grey of one B,G,R pixel: (30 R + 59 G + 11 B) / 100, truncated.
uint8_t Grey(const uint8_t* bgr) { return uint8_t((30u * bgr[2] + 59u * bgr[1] + 11u * bgr[0]) / 100u); }

// The grey rows of a picture that covers the whole page, in the order the printer prints
// them: turned by `angle` and mirrored by `mirror` (1 left-right, 2 top-bottom, 3 both, any
// other value none). Output pixel i of output row r comes from the picture's pixel (x, y),
// y counted from the top row.
std::vector<uint8_t> ReferenceRaster(const pictures::Picture& picture, int angle, int mirror) {
    const int64_t W = picture.width(), H = picture.height();
    if (mirror < 1 || mirror > 3) mirror = 0;
    const bool across = angle == 90 || angle == 270;
    const int64_t rows = across ? W : H, pixels = across ? H : W;
    std::vector<uint8_t> raster(size_t(rows * pixels));
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t i = 0; i < pixels; ++i) {
            int64_t x = 0, y = 0;
            switch (angle) {
            case 0:
                x = (mirror & 1) ? W - 1 - i : i;
                y = (mirror & 2) ? H - 1 - r : r;
                break;
            case 180:
                x = (mirror & 1) ? i : W - 1 - i;
                y = (mirror & 2) ? r : H - 1 - r;
                break;
            case 90:
                x = (mirror & 2) ? r : W - 1 - r;
                y = (mirror & 1) ? H - 1 - i : i;
                break;
            case 270:
                x = (mirror & 2) ? W - 1 - r : r;
                y = (mirror & 1) ? i : H - 1 - i;
                break;
            default:
                ADD_FAILURE() << "no such angle " << angle;
                return {};
            }
            raster[size_t(r * pixels + i)] = Grey(picture.pixel(uint32_t(x), uint32_t(y)));
        }
    }
    return raster;
}

// Compares a decoded raster with its reference; on a difference tells where the first one
// lies and how many there are, so that a turn, a row order or a rounding fault can be told
// apart.
testing::AssertionResult SameRaster(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected,
                                    uint32_t rowPixels) {
    if (got.size() != expected.size())
        return testing::AssertionFailure() << "raster of " << got.size() << " bytes, expected " << expected.size();
    size_t differences = 0, first = got.size();
    int largest = 0;
    for (size_t k = 0; k < got.size(); ++k) {
        if (got[k] == expected[k]) continue;
        if (differences++ == 0) first = k;
        largest = std::max(largest, std::abs(int(got[k]) - int(expected[k])));
    }
    if (differences == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences << " of " << got.size() << " grey bytes differ (largest by "
                                       << largest << "); the first at row " << first / rowPixels << ", pixel "
                                       << first % rowPixels << ": " << int(got[first]) << " instead of "
                                       << int(expected[first]);
}

// A picture as StretchDIBits takes it: its header and pixel rows.
struct Dib {
    pictures::DibHeader header;
    const uint8_t* bits = nullptr;
};

// The picture as decoded (rows bottom-up).
Dib AsDib(const pictures::Picture& picture) { return {picture.header, picture.bits.data()}; }

// The same picture with its rows stored top-down (negative height); `rows` keeps the bits.
Dib TopDown(const pictures::Picture& picture, std::vector<uint8_t>& rows) {
    const size_t stride = picture.stride();
    const size_t height = picture.height();
    rows.resize(picture.bits.size());
    for (size_t y = 0; y < height; ++y)
        std::copy_n(picture.bits.data() + (height - 1 - y) * stride, stride, rows.data() + y * stride);
    Dib dib{picture.header, rows.data()};
    dib.header.biHeight = -picture.header.biHeight;
    return dib;
}

// ---- The machine --------------------------------------------------------------------------

class PhotoTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        graphics_driver_test::InstallPackage();
        if (HasFatalFailure()) return;
        baseline = platform::gdi::CountLiveObjects();
    }

    void TearDown() override {
        if (printer) ClosePrinter(printer);
    }

    // The printer's default device mode with the paper, orientation and mirror set.
    DriverDevMode DevModeFor(SHORT paper, SHORT orientation, WORD mirror) {
        DriverDevMode devmode{};
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &defaults));
        PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
        EXPECT_NE(description, nullptr);
        if (!description) return devmode;
        EXPECT_TRUE(GetPrinterDefaultDevMode(&devmode, kPrinter, description, printer));
        FreeDescription(description);
        devmode.dm.dmPaperSize = paper;
        devmode.dm.dmOrientation = orientation;
        devmode.dm.dmFields = (devmode.dm.dmFields | DM_PAPERSIZE | DM_ORIENTATION) & ~DWORD(DM_FORMNAME);
        devmode.priv.adv_mirror = mirror;
        return devmode;
    }

    // One document with one page per picture, each drawn 1:1 from the page's top-left
    // corner; the job id, or 0 when a step failed. The pictures must be the page's size.
    static int PrintPictures(HDC dc, const std::vector<Dib>& pages, const char16_t* title) {
        DOCINFOW doc{sizeof(DOCINFOW), title, nullptr, nullptr, 0};
        const int job = StartDocW(dc, &doc);
        if (job <= 0) return 0;
        for (const Dib& picture : pages) {
            const INT w = picture.header.biWidth, h = std::abs(picture.header.biHeight);
            if (StartPage(dc) <= 0) {
                AbortDoc(dc);
                return 0;
            }
            const INT lines = StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, picture.bits,
                                            reinterpret_cast<const BITMAPINFO*>(&picture.header), DIB_RGB_COLORS,
                                            SRCCOPY);
            EXPECT_EQ(lines, h);
            if (EndPage(dc) <= 0) {
                AbortDoc(dc);
                return 0;
            }
        }
        return EndDoc(dc) > 0 ? job : 0;
    }

    // The job as read back from the printer's port; a faulty stream fails the test.
    jobdecode::Job Decoded(int job) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.prn", job);
        const std::string bytes = machine.ReadFile(std::string("C:\\Ports\\USB001\\") + name);
        jobdecode::Job decoded = jobdecode::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_TRUE(decoded.Ok()) << jobdecode::Describe(decoded);
        return decoded;
    }

    // The machine's temporary folder on the host.
    std::filesystem::path TempFolder() {
        WCHAR temp[MAX_PATH];
        EXPECT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        return machine.Host(platform::ToUtf8(temp));
    }

    void ExpectNoLeaks() { testing_support::ExpectLiveObjectsBackTo(baseline); }

    platform::VirtualClockScope clock;  // the status link's retries pass at once
    HANDLE printer = nullptr;
    platform::gdi::LiveObjects baseline;
};

// What a page of a plain photo must carry: the sheet's size (the page's size, turned back
// to the paper's portrait shape when the page goes out at 90 degrees), 8-bit grey, the
// device mode's copies and adjustments, the whole sheet as drawing and clipping area and the
// whole page as its one box, and the page-head commands in their fixed order.
void ExpectPlainPage(const jobdecode::Page& page, bool first, uint32_t sheetWidth, uint32_t sheetHeight,
                     const DriverDevMode& devmode, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page.jobStart, first);
    EXPECT_EQ(page.width, sheetWidth);
    EXPECT_EQ(page.height, sheetHeight);
    EXPECT_EQ(page.depth, 8u);
    EXPECT_EQ(page.rasterSize, uint64_t(sheetWidth) * sheetHeight);
    EXPECT_EQ(page.copies, uint32_t(devmode.dm.dmCopies));
    const int32_t w = int32_t(sheetWidth), h = int32_t(sheetHeight);
    EXPECT_EQ(page.drawing, (std::array<int32_t, 4>{0, 0, w, h}));
    EXPECT_EQ(page.clipping, (std::array<int32_t, 4>{0, 0, w, h}));
    ASSERT_EQ(page.boxes.size(), 1u);
    EXPECT_EQ(page.boxes[0], (std::array<int32_t, 4>{0, 0, w, h}));
    const DevModePrivate& p = devmode.priv;
    EXPECT_EQ(page.adjust, (std::array<int32_t, 7>{p.adjustr, p.adjustg, p.adjustb, p.adj_dark, p.adj_light,
                                                   p.adj_sharpness, p.adj_tone}));
    EXPECT_EQ(page.gammaCurve, uint32_t(p.adj_gamma & 0xFF));
    std::vector<uint8_t> opcodes;
    for (const jobdecode::Command& c : page.commands) {
        opcodes.push_back(c.opcode);
        if (c.opcode == 0x04) {
            EXPECT_EQ(c.params, std::vector<uint8_t>{0}) << "output format: rgb";
        } else if (c.opcode == 0x11) {
            EXPECT_EQ(c.params, std::vector<uint8_t>{1});
        } else if (c.opcode == 0x23) {
            EXPECT_EQ(c.params, (std::vector<uint8_t>{1, 9, uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h), 0,
                                                      0, 0, 0, 8, 0xFF}));
        }
    }
    std::vector<uint8_t> expected{0x10, 0x1C, 0x09, 0x11, 0x1A, 0x28, 0x13, 0x04, 0x23, 0x19, 0x81, 0x8F, 0x82};
    if (first) expected.insert(expected.begin(), 0x01);
    EXPECT_EQ(opcodes, expected);
}

// ---- One photo per page -------------------------------------------------------------------

// A photo over the whole page of each paper and orientation; the page goes out turned by
// the paper's rotation code (portrait papers: 0 degrees in portrait, 90 in landscape) and
// mirrored as asked.
TEST_F(PhotoTest, PhotoOverTheWholePagePrintsItsExactGrey) {
    struct Case {
        const char* name;
        SHORT paper;
        SHORT orientation;
        WORD mirror;
        bool topDown;                    // the picture's rows stored top-down
        uint32_t pageWidth, pageHeight;  // the page GDI draws on
        int angle;                       // of the page on the paper
        const char* formName;
        const char* mediaIds;
    };
    const Case cases[] = {
        {"6x8 portrait", kPaper6x8, DMORIENT_PORTRAIT, 0, false, 1800, 2400, 0, "6x8", "3,3,3,3"},
        {"6x8 landscape", kPaper6x8, DMORIENT_LANDSCAPE, 0, false, 2400, 1800, 90, "6x8", "3,3,3,3"},
        {"6x8 landscape, top-down picture", kPaper6x8, DMORIENT_LANDSCAPE, 0, true, 2400, 1800, 90, "6x8", "3,3,3,3"},
        {"4x6 portrait, mirrored left-right", kPaper4x6, DMORIENT_PORTRAIT, 1, false, 1200, 1800, 0, "4x6", "1,3,1,1"},
        {"4x6 landscape, mirrored top-bottom", kPaper4x6, DMORIENT_LANDSCAPE, 2, false, 1800, 1200, 90, "4x6",
         "1,3,1,1"},
        {"4x6 landscape, mirrored both ways", kPaper4x6, DMORIENT_LANDSCAPE, 3, false, 1800, 1200, 90, "4x6",
         "1,3,1,1"},
        // The page lies inside the paper's 35-pixel margins.
        {"5x7 with paper margins", kPaper5x7Border, DMORIENT_PORTRAIT, 0, false, 1430, 2030, 0, "5x7 (border)",
         "2,2,2,2"},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriverDevMode devmode = DevModeFor(c.paper, c.orientation, c.mirror);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), int(c.pageWidth));
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), int(c.pageHeight));
        const pictures::Picture photo = MakePhoto(c.pageWidth, c.pageHeight, seed++);
        std::vector<uint8_t> rows;
        const int job = PrintPictures(dc, {c.topDown ? TopDown(photo, rows) : AsDib(photo)}, u"Photo");
        ASSERT_GT(job, 0);
        ASSERT_TRUE(DeleteDC(dc));
        ExpectNoLeaks();

        const jobdecode::Job decoded = Decoded(job);
        EXPECT_TRUE(decoded.tail);
        EXPECT_EQ(decoded.title, "Photo");
        EXPECT_EQ(decoded.pageSizeText, c.formName);
        EXPECT_EQ(decoded.mediaSizeText, c.mediaIds);
        ASSERT_EQ(decoded.pages.size(), 1u);
        const bool across = c.angle == 90 || c.angle == 270;
        const uint32_t sheetWidth = across ? c.pageHeight : c.pageWidth;
        const uint32_t sheetHeight = across ? c.pageWidth : c.pageHeight;
        const jobdecode::Page& page = decoded.pages[0];
        ExpectPlainPage(page, true, sheetWidth, sheetHeight, devmode, c.name);
        EXPECT_TRUE(SameRaster(page.raster, ReferenceRaster(photo, c.angle, c.mirror), sheetWidth));
    }
}

// Two photos in one document: two pages, each the grey of its own photo.
TEST_F(PhotoTest, TwoPhotosInOneDocumentGiveTwoPagesOfTheirOwn) {
    struct Case {
        const char* name;
        SHORT orientation;
        uint32_t pageWidth, pageHeight;
        int angle;
    };
    const Case cases[] = {
        {"6x8 portrait", DMORIENT_PORTRAIT, 1800, 2400, 0},
        {"6x8 landscape", DMORIENT_LANDSCAPE, 2400, 1800, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriverDevMode devmode = DevModeFor(kPaper6x8, c.orientation, 0);
        const pictures::Picture first = MakePhoto(c.pageWidth, c.pageHeight, 11);
        const pictures::Picture second = MakePhoto(c.pageWidth, c.pageHeight, 12);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        const int job = PrintPictures(dc, {AsDib(first), AsDib(second)}, u"Album");
        ASSERT_GT(job, 0);
        ASSERT_TRUE(DeleteDC(dc));
        ExpectNoLeaks();

        const jobdecode::Job decoded = Decoded(job);
        EXPECT_TRUE(decoded.tail);
        ASSERT_EQ(decoded.pages.size(), 2u);
        const bool across = c.angle == 90;
        const uint32_t sheetWidth = across ? c.pageHeight : c.pageWidth;
        const uint32_t sheetHeight = across ? c.pageWidth : c.pageHeight;
        ExpectPlainPage(decoded.pages[0], true, sheetWidth, sheetHeight, devmode, "first page");
        ExpectPlainPage(decoded.pages[1], false, sheetWidth, sheetHeight, devmode, "second page");
        EXPECT_TRUE(SameRaster(decoded.pages[0].raster, ReferenceRaster(first, c.angle, 0), sheetWidth));
        EXPECT_TRUE(SameRaster(decoded.pages[1].raster, ReferenceRaster(second, c.angle, 0), sheetWidth));
    }
}

// ---- Photos from files --------------------------------------------------------------------

// A photo saved as a PNG or JPEG file in the machine's temporary folder, read back and
// printed: the page is the grey of the pixels the file decodes to. PNG keeps every pixel.
TEST_F(PhotoTest, PhotoReadFromAFilePrintsTheDecodedPixels) {
    struct Case {
        const char* name;
        const char* file;
        bool lossless;
    };
    const Case cases[] = {
        {"PNG", "photo.png", true},
        {"JPEG", "photo.jpg", false},
    };
    const pictures::Picture original = MakePhoto(1200, 1800, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = TempFolder() / c.file;
        std::string error;
        const pictures::ImageView view = pictures::ViewOf(original);
        ASSERT_TRUE(c.lossless ? pictures::WritePng(file, view, error) : pictures::WriteJpeg(file, view, 90, error))
            << error;
        pictures::Picture photo;
        ASSERT_TRUE(pictures::ReadPicture(file, photo, error)) << error;
        ASSERT_EQ(photo.width(), original.width());
        ASSERT_EQ(photo.height(), original.height());
        EXPECT_EQ(photo.bits == original.bits, c.lossless) << "only the PNG file keeps every pixel";

        const DriverDevMode devmode = DevModeFor(kPaper4x6, DMORIENT_PORTRAIT, 0);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        const int job = PrintPictures(dc, {AsDib(photo)}, u"From a file");
        ASSERT_GT(job, 0);
        ASSERT_TRUE(DeleteDC(dc));
        ExpectNoLeaks();

        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 1u);
        ExpectPlainPage(decoded.pages[0], true, 1200, 1800, devmode, c.name);
        EXPECT_TRUE(SameRaster(decoded.pages[0].raster, ReferenceRaster(photo, 0, 0), 1200));
    }
}

}  // namespace
