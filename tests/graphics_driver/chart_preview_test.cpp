// The adjustment chart, its text labels and the preview round trip end to end: jobs printed
// through CreateDCW on the installed machine (the image-adjust library, the utility program
// and the preview program installed beside the driver), read back from the port and decoded.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"
#include "driver_fixture.h"
#include "graphics_job/text_label.h"
#include "common/printer_access.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "graphics_job/adjustment_chart.h"
#include "imageadjust/adjust.h"
#include "preview/preview_answer.h"

namespace {

using namespace graphics_driver_test;

constexpr COLORREF kPageColour = RGB(160, 128, 96);
constexpr LONG kPageWidth = 1200, kPageHeight = 1800;  // the default 4x6 paper, portrait

// The command library's grey of an R,G,B pixel.
uint8_t Grey(int r, int g, int b) { return uint8_t((30 * r + 59 * g + 11 * b) / 100); }

// The grey of the page colour after the image-adjust library with the pair (x, y).
uint8_t AdjustedGrey(LONG x, LONG y) {
    std::array<int32_t, 36> params{};
    params[imageadjust::kGreyX] = x;
    params[imageadjust::kGreyY] = y;
    int r = GetRValue(kPageColour), g = GetGValue(kPageColour), b = GetBValue(kPageColour);
    imageadjust::AdjustPixel(r, g, b, params.data());
    return Grey(r, g, b);
}

class ChartAndPreview : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        if (HasFatalFailure()) return;
        // The printing user, as a spooler thread holds it: the outside programs start as them.
        HANDLE user = platform::TokenForAccount(u"Guest", TokenImpersonation);
        ASSERT_NE(user, nullptr);
        ASSERT_TRUE(ImpersonateLoggedOnUser(user));
        CloseHandle(user);
    }
    void TearDown() override {
        RevertToSelf();
        platform::gdi::SetDisplayAvailable(true);
        DriverTest::TearDown();
    }

    // One page filled with the page colour; the job id or 0.
    static int PrintColourPage(const DriverDevMode& devmode) {
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        if (!dc) return 0;
        DOCINFOW doc{sizeof(DOCINFOW), u"Chart", nullptr, nullptr, 0};
        int job = StartDocW(dc, &doc);
        HBRUSH brush = CreateSolidBrush(kPageColour);
        HGDIOBJ previous = SelectObject(dc, brush);
        if (job <= 0 || StartPage(dc) <= 0 || !PatBlt(dc, 0, 0, kPageWidth, kPageHeight, PATCOPY) ||
            EndPage(dc) <= 0 || EndDoc(dc) <= 0) {
            job = 0;
        }
        SelectObject(dc, previous);
        DeleteObject(brush);
        DeleteDC(dc);
        return job;
    }

    // One page per colour, each filled with its colour; the job id or 0.
    static int PrintColourPages(const DriverDevMode& devmode, const std::vector<COLORREF>& colours) {
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        if (!dc) return 0;
        DOCINFOW doc{sizeof(DOCINFOW), u"Pages", nullptr, nullptr, 0};
        int job = StartDocW(dc, &doc);
        for (COLORREF colour : colours) {
            HBRUSH brush = CreateSolidBrush(colour);
            HGDIOBJ previous = SelectObject(dc, brush);
            if (job <= 0 || StartPage(dc) <= 0 || !PatBlt(dc, 0, 0, kPageWidth, kPageHeight, PATCOPY) ||
                EndPage(dc) <= 0) {
                job = 0;
            }
            SelectObject(dc, previous);
            DeleteObject(brush);
        }
        if (job > 0 && EndDoc(dc) <= 0) job = 0;
        DeleteDC(dc);
        return job;
    }

    // Files in the temporary folder whose names end with `extension` (".tmp", ".rct").
    size_t TemporaryFiles(const char* extension) {
        WCHAR folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        size_t count = 0;
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator(machine.Host(platform::ToUtf8(folder)), ec))
            count += entry.path().extension() == extension;
        return count;
    }

    DriverDevMode ChartDevMode(WORD grid, SHORT step, SHORT baseX, SHORT baseY, bool preview) {
        DriverDevMode devmode = DefaultDevMode();
        devmode.priv.adjust_chart = 1;
        devmode.priv.graybalance_type = 1;
        devmode.priv.chart_grid = grid;
        devmode.priv.graybalance_step = step;
        devmode.priv.graybalance_x = baseX;
        devmode.priv.graybalance_y = baseY;
        devmode.priv.flags &= ~(DMPF_PRINTER_CHART | DMPF_CHART_NO_PREVIEW);
        if (!preview) devmode.priv.flags |= DMPF_CHART_NO_PREVIEW;
        return devmode;
    }

    // Checks a decoded chart page: each picture holds the adjusted page colour, each label
    // strip has dark text pixels, everything else is white.
    void ExpectChart(const jobdecode::Page& page, RECT preview, WORD grid, SHORT step, SHORT baseX, SHORT baseY) {
        ASSERT_EQ(page.width, uint32_t(kPageWidth));
        ASSERT_EQ(page.height, uint32_t(kPageHeight));
        ASSERT_EQ(page.raster.size(), size_t(kPageWidth) * kPageHeight);
        graphics_job::ChartPlan plan;
        ASSERT_TRUE(graphics_job::PlanAdjustmentChart(kPageWidth, kPageHeight, preview, 80, grid, grid, &plan));
        std::vector<uint8_t> claimed(page.raster.size(), 0);
        std::vector<uint8_t> tileGreys;
        for (DWORD j = 0; j < grid; ++j) {
            for (DWORD i = 0; i < grid; ++i) {
                const LONG left = plan.marginX + plan.paddingX + LONG(i) * plan.cellWidth;
                const LONG top = plan.marginY + LONG(j) * plan.cellHeight;
                LONG x = 0, y = 0;
                graphics_job::ChartPair(i, j, grid, grid, step, baseX, baseY, &x, &y);
                const uint8_t expected = AdjustedGrey(x, y);
                tileGreys.push_back(expected);
                size_t wrong = 0, dark = 0;
                for (LONG py = top; py < top + plan.cellHeight; ++py) {
                    for (LONG px = left; px < left + plan.pictureWidth; ++px) {
                        const size_t at = size_t(py) * kPageWidth + size_t(px);
                        claimed[at] = 1;
                        if (py < top + plan.pictureHeight) wrong += page.raster[at] != expected;
                        else dark += page.raster[at] < 128;
                    }
                }
                EXPECT_EQ(wrong, 0u) << "picture " << i << "," << j << " pair " << x << "," << y;
                EXPECT_GT(dark, 20u) << "label " << i << "," << j;
            }
        }
        size_t notWhite = 0;
        for (size_t at = 0; at < page.raster.size(); ++at) notWhite += !claimed[at] && page.raster[at] != 255;
        EXPECT_EQ(notWhite, 0u);
        // The pairs differ, and so do their pictures.
        EXPECT_NE(tileGreys.front(), tileGreys.back());
    }
};

TEST_F(ChartAndPreview, ChartThroughTheDisplayAndTheUtilityProgram) {
    const struct {
        const char* name;
        bool display;
    } cases[] = {{"labels on the display", true}, {"labels by the utility program", false}};
    Printer();
    const size_t handles = platform::OpenHandleCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::gdi::SetDisplayAvailable(c.display);
        const int job = PrintColourPage(ChartDevMode(3, 10, 0, 5, false));
        ASSERT_GT(job, 0);
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 1u);
        ExpectChart(decoded.pages[0], RECT{0, 0, kPageWidth, kPageHeight}, 3, 10, 0, 5);
    }
    EXPECT_EQ(platform::OpenHandleCount(), handles);  // the utility program's handles are closed
    platform::gdi::SetDisplayAvailable(true);
    ExpectNoLeaks();
}

TEST_F(ChartAndPreview, ChartWithoutTheImageAdjustLibraryFailsTheJob) {
    ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEKLX.DLL"));
    EXPECT_EQ(PrintColourPage(ChartDevMode(3, 10, 0, 0, false)), 0);
    ExpectNoLeaks();
}

// The preview program answers as the machine's setting says; the job prints with its answer.
TEST_F(ChartAndPreview, PrintAdjustPrintsTheAnsweredRectangle) {
    const struct {
        const char* name;
        const char16_t* answer;
        bool printed;
        std::array<int32_t, 4> drawing;  // x, y, w, h of the printed page
    } cases[] = {
        {"whole page", u"page", true, {0, 0, kPageWidth, kPageHeight}},
        {"a part of the page", u"100,200,700,1000", true, {100, 200, 600, 800}},
        {"a rectangle reaching past the page is clipped", u"-50,1500,300,2500", true, {0, 1500, 300, 300}},
        {"a rectangle outside the page prints nothing", u"1300,0,1500,100", false, {}},
        {"an empty rectangle prints nothing", u"300,300,300,900", false, {}},
        {"the user cancels", u"none", false, {}},
    };
    Printer();
    const size_t handles = platform::OpenHandleCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preview::Answer answer;
        ASSERT_TRUE(preview::ParseAnswer(c.answer, answer));
        ASSERT_TRUE(preview::WriteAnswerSetting(answer));
        DriverDevMode devmode = DefaultDevMode();
        devmode.priv.print_adjust = 1;
        const size_t before = PortFileCount();
        const int job = PrintColourPage(devmode);
        ASSERT_GT(job, 0);
        // A job that prints nothing writes nothing, and the port receives no file for it.
        ASSERT_EQ(PortFileCount(), before + (c.printed ? 1 : 0));
        if (!c.printed) continue;
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 1u);
        EXPECT_EQ(decoded.pages[0].drawing, c.drawing);
    }
    EXPECT_EQ(platform::OpenHandleCount(), handles);  // the preview program's handles are closed
    ExpectNoLeaks();
}

// A print-adjust job of three pages shows and prints only its last page; the spool files of
// the first two are never sent and are gone with the job.
TEST_F(ChartAndPreview, PrintAdjustOfThreePagesPrintsOnlyTheLast) {
    ASSERT_TRUE(preview::WriteAnswerSetting(preview::Answer{preview::Answer::Kind::WholePage, RECT{}}));
    DriverDevMode devmode = DefaultDevMode();
    devmode.priv.print_adjust = 1;
    const std::vector<COLORREF> colours = {RGB(0, 0, 0), RGB(100, 100, 100), RGB(200, 200, 200)};
    const int job = PrintColourPages(devmode, colours);
    ASSERT_GT(job, 0);
    const jobdecode::Job decoded = Decoded(job);
    ASSERT_EQ(decoded.pages.size(), 1u);
    EXPECT_EQ(CountValue(decoded.pages[0].raster, Grey(200, 200, 200)), decoded.pages[0].raster.size());
    EXPECT_EQ(TemporaryFiles(".tmp"), 0u);
    ExpectNoLeaks();
}

// A chart job with preview: the chart repeats the answered part of the page.
TEST_F(ChartAndPreview, ChartOfTheAnsweredPart) {
    ASSERT_TRUE(preview::WriteAnswerSetting(preview::Answer{preview::Answer::Kind::Rectangle, RECT{0, 0, 600, 900}}));
    const int job = PrintColourPage(ChartDevMode(3, 4, -2, 0, true));
    ASSERT_GT(job, 0);
    const jobdecode::Job decoded = Decoded(job);
    ASSERT_EQ(decoded.pages.size(), 1u);
    ExpectChart(decoded.pages[0], RECT{0, 0, 600, 900}, 3, 4, -2, 0);
    ExpectNoLeaks();
}

// Without the preview program nothing is printed and the job ends normally.
TEST_F(ChartAndPreview, WithoutThePreviewProgramNothingIsPrinted) {
    ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEPREV.EXE"));
    DriverDevMode devmode = DefaultDevMode();
    devmode.priv.print_adjust = 1;
    const int job = PrintColourPage(devmode);
    ASSERT_GT(job, 0);
    EXPECT_EQ(jobdecode::Decode(PortBytes(job)).pages.size(), 0u);
    ExpectNoLeaks();
}

// The outside programs replaced by the marker program, which answers nothing.
class OutsideProgramFaults : public ChartAndPreview {
protected:
    static constexpr const char* kFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    void Replace(const std::string& name) {
        const auto target = machine.Host(std::string(kFolder) + name);
        std::filesystem::remove(target);
        std::filesystem::copy_file(testing_support::BuildBinDir() / "graphics_driver_marker_program", target);
    }
    // The files the marker program left in the temporary folder.
    size_t MarkerRuns() { return TemporaryFiles(".ran"); }
};

TEST_F(OutsideProgramFaults, UtilityProgramThatWritesNoBitmapGivesNoLabel) {
    Replace("RT310VEUTIL.EXE");
    platform::gdi::SetDisplayAvailable(false);
    HANDLE printer = Printer();
    const struct {
        const char* name;
        const char16_t* text;
        size_t runs;
    } cases[] = {
        {"short answer file", u"(1,2)", 1},
        {"a quote in the text never reaches the command line", u"(1\"2)", 0},
    };
    for (const auto& c : cases) {
        const size_t before = MarkerRuns();
        std::vector<BYTE> block(graphics_job::LabelStride(100) * 60, 0x5A);
        EXPECT_EQ(graphics_job::DrawLabelWithUtility(printer, block.data(), 100, 60, c.text), -1) << c.name;
        EXPECT_EQ(MarkerRuns() - before, c.runs) << c.name;
    }
}

TEST_F(OutsideProgramFaults, ChartPrintsWithoutLabelsWhenNoneCanBeDrawn) {
    ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEUTIL.EXE"));
    platform::gdi::SetDisplayAvailable(false);
    const int job = PrintColourPage(ChartDevMode(3, 10, 0, 0, false));
    ASSERT_GT(job, 0);
    const jobdecode::Job decoded = Decoded(job);
    ASSERT_EQ(decoded.pages.size(), 1u);
    EXPECT_EQ(CountValue(decoded.pages[0].raster, 0), 0u);  // no text anywhere
    EXPECT_GT(CountValue(decoded.pages[0].raster, AdjustedGrey(0, 0)), 0u);
    ExpectNoLeaks();
}

// An answer file of 8 bytes is no rectangle: it is deleted, nothing is printed, and the job
// ends normally rather than being cancelled.
TEST_F(OutsideProgramFaults, ShortAnswerFileIsDeletedAndPrintsNothing) {
    Replace("RT310VEPREV.EXE");
    DriverDevMode devmode = DefaultDevMode();
    devmode.priv.print_adjust = 1;
    const size_t runs = MarkerRuns(), ports = PortFileCount();
    const int job = PrintColourPage(devmode);
    ASSERT_GT(job, 0);
    EXPECT_EQ(MarkerRuns() - runs, 1u);
    EXPECT_EQ(PortFileCount(), ports);  // the job wrote nothing: the port receives no file
    EXPECT_EQ(TemporaryFiles(".rct"), 0u);
    ExpectNoLeaks();
}

TEST_F(OutsideProgramFaults, PreviewIsNotStartedForAnAbortedDocumentOrAQuotedDeviceName) {
    Replace("RT310VEPREV.EXE");
    DriverDevMode devmode = DefaultDevMode();
    devmode.priv.print_adjust = 1;
    // A finished document starts the preview program (which answers nothing).
    size_t before = MarkerRuns();
    ASSERT_GT(PrintColourPage(devmode), 0);
    EXPECT_EQ(MarkerRuns() - before, 1u);
    // An aborted one does not.
    before = MarkerRuns();
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_TRUE(DrawPage(dc, 0, 0, 100, 100));
    EXPECT_GT(AbortDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_EQ(MarkerRuns() - before, 0u);
    // Nor does a device name with a quote.
    before = MarkerRuns();
    CopyWideBounded(devmode.dm.dmDeviceName, u"RT-310\" Series", CCHDEVICENAME);
    PrintColourPage(devmode);
    EXPECT_EQ(MarkerRuns() - before, 0u);
    ExpectNoLeaks();
}

// The preview program's check of a page spool file: its pixel rows are 3 bytes a pixel
// padded to 4, both in the header's image size and in the file's length.
TEST(PreviewPageSpoolCheck, RowsArePaddedToFourBytes) {
    constexpr size_t kTrailer = 1988;
    const auto spoolFile = [](LONG width, LONG height, uint32_t imageSize, size_t fileSize) {
        std::vector<uint8_t> bytes(fileSize, 0);
        const auto put32 = [&](size_t at, uint32_t v) {
            for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(v >> (8 * b));
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put32(14, 40);
        put32(18, uint32_t(width));
        put32(22, uint32_t(height));
        bytes[26] = 1;
        bytes[28] = 24;
        put32(34, imageSize);
        return bytes;
    };
    const struct {
        LONG width;
        uint32_t rowBytes;  // 3 bytes a pixel, padded
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}, {401, 1204}};
    constexpr LONG kHeight = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const uint32_t padded = c.rowBytes * kHeight, unpadded = uint32_t(c.width) * 3 * kHeight;
        LONG width = 0, height = 0;
        std::vector<uint8_t> file = spoolFile(c.width, kHeight, padded, 54 + padded + kTrailer);
        EXPECT_TRUE(preview::CheckPageSpool(file.data(), file.size(), width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, kHeight);
        // One byte short of the padded rows and the trailer.
        EXPECT_FALSE(preview::CheckPageSpool(file.data(), file.size() - 1, width, height));
        if (padded != unpadded) {
            // Rows counted without their padding, in the header or in the file's length.
            file = spoolFile(c.width, kHeight, unpadded, 54 + unpadded + kTrailer);
            EXPECT_FALSE(preview::CheckPageSpool(file.data(), file.size(), width, height));
            file = spoolFile(c.width, kHeight, padded, 54 + unpadded + kTrailer);
            EXPECT_FALSE(preview::CheckPageSpool(file.data(), file.size(), width, height));
        }
    }
}

TEST(PreviewArguments, SpoolFileDeviceAndJob) {
    EXPECT_EQ(graphics_driver::PreviewArguments(u"C:\\Temp\\RT31A0001.tmp", u"RT-310 Series", 7),
              u"/F \"C:\\Temp\\RT31A0001.tmp\" /P \"RT-310 Series\" /J 7");
}

}  // namespace
