// Page output and sheet composition driven directly on a device, with a recording command
// library in place of the installed one: layout sheets of 3 x 2 tiles with their cut counts,
// drawing area and lamination data from the installed template library, a layout without
// lines, copies of a layout paper carried to the next page, and single pages: the preview
// escape, the drawing area, lamination and free-size centring.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "graphics_job/page_geometry.h"
#include "graphics_job/job_state.h"
#include "driver_state.h"
#include "graphics_job/page_image.h"
#include "installed_package.h"
#include "recorded_sheet.h"
#include "templates/templates.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

using namespace graphics_driver;

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr const char* kDriverFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3";
constexpr LONG kTile = 200;

class CompositionTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        graphics_driver_test::InstallPackage();
        if (HasFatalFailure()) return;
        const auto target = machine.Host(std::string(kDriverFolder) + "\\RT310VECMND.DLL");
        std::filesystem::remove(target);
        std::filesystem::copy_file(testing_support::BuildBinDir() / "graphics_driver_recording_cmnd.so", target);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &defaults));
        SetLibraryModule(reinterpret_cast<HMODULE>(&moduleStandIn));
        CreateDescriptionLoadLock();
        device = reinterpret_cast<DriverPdev*>(DrvEnablePDEV(nullptr, const_cast<LPWSTR>(u"USB001"), 0, nullptr,
                                                             sizeof caps, reinterpret_cast<ULONG*>(&caps),
                                                             sizeof info, &info, nullptr,
                                                             const_cast<LPWSTR>(kPrinter), printer));
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) {
            if (device->jobState.devmode) graphics_job::EndJobState(&device->jobState, JobDeviceOf(device));
            ReleaseCommandLibrary(&device->binding);
            DrvDisablePDEV(reinterpret_cast<DHPDEV>(device));
            device = nullptr;
        }
        DeleteDescriptionLoadLock();
        SetLibraryModule(nullptr);
        if (printer) ClosePrinter(printer);
    }

    // The job's start as the first band makes it: command library bound and enabled, job
    // state set up (with the template library when `laminate` is 5).
    void BeginJob(WORD laminate) {
        DriverDevMode& devmode = device->base.devmode;
        devmode.priv.laminate = laminate;
        devmode.priv.rotation_code = 0;
        const std::u16string folder(kDriverFolder, kDriverFolder + std::strlen(kDriverFolder));
        std::memcpy(devmode.priv.template_folder, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
        ASSERT_TRUE(EnsureGeometry(device));
        ASSERT_TRUE(BindCommandLibrary(&device->binding, printer));
        ASSERT_TRUE(CmdLibEnableExtPDEV(&device->binding, &devmode, printer));
        ASSERT_TRUE(graphics_job::InitJobState(&device->jobState, JobDeviceOf(device)));
        if (laminate == 5) {
            ASSERT_NE(device->jobState.templates.ZizaCreateIMG, nullptr);
        }
    }

    // Writes page spool file `number` from `page` (with its trailer when `content` is given).
    void WriteSpoolFile(DWORD number, const graphics::ImageBuffer& page, const RECT* content = nullptr) {
        WCHAR path[MAX_PATH];
        ASSERT_TRUE(graphics_job::PageSpoolPath(&device->jobState, number, path));
        ASSERT_TRUE(graphics_job::WriteBmpFile(&page, path));
        if (content == nullptr) return;
        auto trailer = std::make_unique<graphics_job::PageSpoolTrailer>();
        trailer->devmode = device->base.devmode;
        trailer->content = *content;
        graphics_job::JobState& state = device->jobState;
        std::memcpy(state.spoolPath, path, sizeof path);
        ASSERT_TRUE(graphics_job::WritePageTrailer(&state, trailer.get()));
    }

    // A laminated layout job of `pages` pages (grey 20, 40, ...) waiting on a 3 x 2 sheet of
    // 200-pixel tiles, its layout record as given, at the end of its document.
    void PrepareLayoutJob(DWORD pages, DWORD columns, DWORD rows, WORD cutRows, WORD cutCounts) {
        device->base.devmode.dm.dmCopies = 1;
        BeginJob(5);
        if (HasFatalFailure()) return;
        graphics_job::JobState& state = device->jobState;
        JobInfo& job = state.info;
        job.state = JS_LAYOUT_JOB | JS_END_OF_DOC;
        job.sheet_width = 3 * kTile;
        job.sheet_height = 2 * kTile;
        job.tile_width = job.tile_height = kTile;
        job.tiles_per_sheet = 6;
        for (DWORD slot = 0; slot < 6; ++slot) {
            job.tile_origin[slot][0] = LONG(slot % 3) * kTile;
            job.tile_origin[slot][1] = LONG(slot / 3) * kTile;
        }
        auto put32 = [&](size_t at, DWORD v) { std::memcpy(state.layoutRecord + at, &v, 4); };
        auto put16 = [&](size_t at, WORD v) { std::memcpy(state.layoutRecord + at, &v, 2); };
        put32(28, columns);
        put32(32, rows);
        put16(52, cutRows);
        put16(54, cutCounts);
        put16(58, 1);
        for (DWORD n = 1; n <= pages; ++n) {
            graphics::ImageBuffer page;
            ASSERT_TRUE(graphics_job::AllocImage24(&page, kTile, kTile));
            graphics_job::FillImage(&page, BYTE(20 * n));
            WriteSpoolFile(n, page);
            graphics_job::FreeImage(&page);
        }
        job.pages_spooled = pages;
        job.pages_placed = 0;
    }

    const std::vector<RecordedSheet>& Sheets() {
        auto entry = reinterpret_cast<RecordedSheetsEntry>(
            reinterpret_cast<void*>(GetProcAddress(device->binding.module, "RecordedSheets")));
        EXPECT_NE(entry, nullptr);
        static const std::vector<RecordedSheet> none;
        return entry ? *entry() : none;
    }

    HANDLE printer = nullptr;
    int moduleStandIn = 0;
    GDIINFO caps{};
    DEVINFO info{};
    DriverPdev* device = nullptr;
};

TEST_F(CompositionTest, LayoutSheetsTakeCutCountsDrawingAreaAndLamination) {
    const struct {
        const char* name;
        DWORD pages, columns, rows;
        WORD cutRows, cutCounts;
        LONG count;
        WORD cutAct, cutDiv;
    } cases[] = {
        {"six tiles, cuts by columns", 6, 3, 2, 1, 1, 6, 2, 2},
        {"five tiles at the document's end", 5, 3, 2, 1, 1, 5, 2, 2},
        {"two tiles, cuts by rows", 2, 3, 2, 0, 1, 2, 1, 3},
        {"cut counts off", 4, 3, 2, 1, 0, 4, 1, 1},
        {"a layout without columns gives no cut counts", 3, 0, 2, 1, 1, 3, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PrepareLayoutJob(c.pages, c.columns, c.rows, c.cutRows, c.cutCounts);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ComposeSheet(device));
        const std::vector<RecordedSheet>& sheets = Sheets();
        ASSERT_EQ(sheets.size(), 1u);
        const RecordedSheet& sheet = sheets[0];
        EXPECT_EQ(sheet.count, c.count);
        EXPECT_EQ(sheet.cutAct, c.cutAct);
        EXPECT_EQ(sheet.cutDiv, c.cutDiv);
        EXPECT_NE(sheet.flags & DMPF_USE_DRAWING_AREA, 0u);
        EXPECT_EQ(sheet.width, 3 * kTile);
        EXPECT_EQ(sheet.height, 2 * kTile);
        EXPECT_EQ(sheet.bandFlags, DWORD(CMND_BAND_SHEET));
        // Each placed page fills its cell with its grey; the cells left over stay white.
        for (LONG slot = 0; slot < 6; ++slot) {
            const LONG x = (slot % 3) * kTile + kTile / 2, y = (slot / 3) * kTile + kTile / 2;
            const BYTE expected = slot < c.count ? BYTE(20 * (slot + 1)) : 255;
            EXPECT_EQ(sheet.pixels[size_t(y) * size_t(sheet.stride) + 3 * size_t(x)], expected) << "slot " << slot;
        }
        // The lamination data of the installed template for the sheet and its cut counts.
        ASSERT_GE(sheet.lamination.size(), sizeof(templates::LaminationHeader));
        templates::LaminationHeader header;
        std::memcpy(&header, sheet.lamination.data(), sizeof header);
        EXPECT_EQ(std::string(header.magic, 4), "LAMI");
        EXPECT_EQ(header.width, uint32_t(3 * kTile));
        EXPECT_EQ(header.height, uint32_t(2 * kTile));
        EXPECT_EQ(header.tileWidth, uint32_t(kTile));
        EXPECT_EQ(header.cutAct, c.cutAct);
        EXPECT_EQ(header.cutDiv, c.cutDiv);
        EXPECT_EQ(sheet.lamination.size(), sizeof header + size_t(header.rowBytes) * header.height);
        EXPECT_EQ(device->jobState.info.pages_placed, c.pages);
        EXPECT_EQ(device->jobState.info.sheets_sent, 1u);
    }
}

// Job information is read back from disk: counts beyond the 64 slots fail the sheet instead
// of reaching past the tables, and a free-size packing order that names slots beyond the
// sheet leaves those cells out.
TEST_F(CompositionTest, JobInformationBeyondTheSlotsIsNotFollowed) {
    const struct {
        const char* name;
        DWORD tiles, columns, rows;
        LONG secondSlot;
        bool composed;
        LONG count;
    } cases[] = {
        {"65 tiles per sheet", 65, 1, 2, 1, false, 0},
        {"a grid of 65 columns", 2, 65, 1, 1, true, 2},
        {"an order naming slot 63 of 2", 2, 1, 2, 63, true, 2},
        {"an order naming slot -1", 2, 1, 2, -1, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        device->base.devmode.priv.main_splitscreen = 2;
        device->base.devmode.priv.adv_freesize = 1;
        device->base.devmode.priv.paper_freesize = 1;
        PrepareLayoutJob(2, 3, 2, 1, 1);
        if (HasFatalFailure()) return;
        JobInfo& job = device->jobState.info;
        job.state = JS_SPLIT | JS_END_OF_DOC;
        job.tiles_per_sheet = c.tiles;
        job.columns = c.columns;
        job.rows = c.rows;
        job.tile_order[0][0] = 0;
        job.tile_order[0][1] = c.secondSlot;
        EXPECT_EQ(ComposeSheet(device), c.composed ? TRUE : FALSE);
        EXPECT_EQ((device->base.jobFlags & graphics::JOBF_FAILED) != 0, !c.composed);
        const std::vector<RecordedSheet>& sheets = Sheets();
        ASSERT_EQ(sheets.size(), c.composed ? 1u : 0u);
        if (c.composed) {
            EXPECT_EQ(sheets[0].count, c.count);
        }
    }
}

// The copies of a layout page fill the sheets; the copies that do not fill a sheet wait and
// are carried onto the first sheet of the next page, and the page's file goes once the next
// page is loaded.
TEST_F(CompositionTest, LayoutCopiesAreCarriedToTheNextPage) {
    PrepareLayoutJob(1, 2, 2, 0, 0);
    if (HasFatalFailure()) return;
    JobInfo& job = device->jobState.info;
    job.state = JS_LAYOUT_JOB;  // the document goes on
    job.tiles_per_sheet = 4;
    for (DWORD slot = 0; slot < 4; ++slot) {
        job.tile_origin[slot][0] = LONG(slot % 2) * kTile;
        job.tile_origin[slot][1] = LONG(slot / 2) * kTile;
    }
    device->base.devmode.dm.dmCopies = 10;
    WCHAR first[MAX_PATH];
    ASSERT_TRUE(graphics_job::PageSpoolPath(&device->jobState, 1, first));

    ASSERT_TRUE(ComposeSheet(device));
    EXPECT_EQ(Sheets().size(), 2u);
    EXPECT_EQ(job.pages_placed, 8u);
    EXPECT_NE(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES);  // two copies still wait

    graphics::ImageBuffer page;
    ASSERT_TRUE(graphics_job::AllocImage24(&page, kTile, kTile));
    graphics_job::FillImage(&page, 40);
    WriteSpoolFile(2, page);
    graphics_job::FreeImage(&page);
    job.pages_spooled = 2;
    ASSERT_TRUE(ComposeSheet(device));
    const std::vector<RecordedSheet>& sheets = Sheets();
    ASSERT_EQ(sheets.size(), 5u);
    EXPECT_EQ(job.pages_placed, 20u);
    EXPECT_EQ(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES);
    // Sheet by sheet, the grey of the page in each slot: page 1 is grey 20, page 2 grey 40.
    const BYTE expected[5][4] = {{20, 20, 20, 20}, {20, 20, 20, 20}, {20, 20, 40, 40}, {40, 40, 40, 40}, {40, 40, 40, 40}};
    for (size_t n = 0; n < sheets.size(); ++n) {
        EXPECT_EQ(sheets[n].count, 4);
        for (LONG slot = 0; slot < 4; ++slot) {
            const LONG x = (slot % 2) * kTile + kTile / 2, y = (slot / 2) * kTile + kTile / 2;
            EXPECT_EQ(sheets[n].pixels[size_t(y) * size_t(sheets[n].stride) + 3 * size_t(x)], expected[n][slot])
                << "sheet " << n << " slot " << slot;
        }
    }
}

// A page on a layout paper in a job whose first page was on a plain paper goes out as one
// picture centred on a sheet of the first page's paper, halves truncated; the plain page
// before it went out as it was.
TEST_F(CompositionTest, LayoutPaperPageOfAPlainJobIsCentredOnTheFirstPapersSheet) {
    BeginJob(0);
    if (HasFatalFailure()) return;
    const PaperOption* plain = device->base.paper;
    ASSERT_NE(plain, nullptr);
    ASSERT_LT(plain->layoutIndex, 0);
    const PaperOption* layout = nullptr;
    for (const OptionNode* o = GetFirstOption(device->base.description, FEATURE_PAPER); o && !layout; o = NextOption(o))
        if (AsPaper(o)->layoutIndex >= 0) layout = AsPaper(o);
    ASSERT_NE(layout, nullptr) << "the model has no layout paper";
    const LONG sheetW = plain->pixelWidth, sheetH = plain->pixelHeight;
    graphics_job::JobState& state = device->jobState;
    // Spools page `number` of w x h, dark (grey 30) in its top-left 60 x 90 on grey 200.
    auto spool = [&](DWORD number, LONG w, LONG h) {
        graphics_job::JobDevice view = JobDeviceOf(device);
        view.pageNumber = number;
        ASSERT_TRUE(graphics_job::BeginPageSpool(&state, view, SIZE{w, h}));
        graphics::ImageBuffer page;
        ASSERT_TRUE(graphics_job::AllocImage24(&page, w, h));
        graphics_job::FillImage(&page, 200);
        for (LONG y = 0; y < 90; ++y) std::memset(page.bits + size_t(h - 1 - y) * page.stride, 30, 3 * 60);
        const RECT whole{0, 0, w, h};
        WriteSpoolFile(number, page, &whole);
        graphics_job::FreeImage(&page);
        device->base.pageInk = whole;
    };
    spool(1, sheetW, sheetH);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OutputPage(device));
    device->base.paper = layout;
    const LONG w = sheetW - 99, h = sheetH - 105;  // odd free lengths: the halves truncate
    spool(2, w, h);
    if (HasFatalFailure()) return;
    EXPECT_EQ(state.info.state & (JS_LAYOUT_PAGE | JS_LAYOUT_JOB), JS_LAYOUT_PAGE);
    ASSERT_TRUE(OutputPage(device));
    const std::vector<RecordedSheet>& sheets = Sheets();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].bandFlags, DWORD(CMND_BAND_BGR | CMND_BAND_BOTTOM_UP));
    const RecordedSheet& sheet = sheets[1];
    EXPECT_EQ(sheet.bandFlags, DWORD(CMND_BAND_SHEET));
    EXPECT_EQ(sheet.width, sheetW);
    EXPECT_EQ(sheet.height, sheetH);
    EXPECT_EQ(sheet.count, 1);
    const LONG left = 49, top = 52;  // (99 / 2, 105 / 2)
    const RECT placed{left, top, left + w, top + h};
    EXPECT_TRUE(EqualRect(&sheet.bounding[0], &placed));
    auto at = [&](LONG x, LONG y) { return sheet.pixels[size_t(y) * size_t(sheet.stride) + 3 * size_t(x)]; };
    EXPECT_EQ(at(left, top), 30);
    EXPECT_EQ(at(left + 59, top + 89), 30);
    EXPECT_EQ(at(left + 60, top), 200);
    EXPECT_EQ(at(left + w - 1, top + h - 1), 200);
    EXPECT_EQ(at(left - 1, top), 255);
    EXPECT_EQ(at(left, top - 1), 255);
    EXPECT_EQ(at(left + w, top + h - 1), 255);
    EXPECT_EQ(at(left + w - 1, top + h), 255);
}

// One page of 121 x 781 pixels with a dark block (grey 30) of 60 x 90 in its top-left corner
// on grey 200, spooled as page 1 of a job of one-tile sheets and waiting for its output.
class SinglePageTest : public CompositionTest {
protected:
    static constexpr LONG kW = 121, kH = 781, kDarkW = 60, kDarkH = 90;
    static constexpr BYTE kDark = 30, kLight = 200;

    void TearDown() override {
        graphics_job::FreeImage(&page);
        CompositionTest::TearDown();
    }

    // A fresh device whose job starts with the device mode as `adjust` leaves it.
    template <typename Adjust>
    void Restart(WORD laminate, Adjust adjust) {
        TearDown();
        SetUp();
        if (HasFatalFailure()) return;
        adjust(device->base.devmode);
        BeginJob(laminate);
    }

    void SpoolPage(const RECT& ink) {
        ASSERT_TRUE(graphics_job::AllocImage24(&page, kW, kH));
        graphics_job::FillImage(&page, kLight);
        for (LONG y = 0; y < kDarkH; ++y)  // rows are stored bottom row first
            std::memset(page.bits + size_t(kH - 1 - y) * page.stride, kDark, 3 * size_t(kDarkW));
        graphics_job::JobState& state = device->jobState;
        JobInfo& info = state.info;
        info.pages_spooled = 1;
        info.tiles_per_sheet = 1;
        info.sheet_width = info.tile_width = kW;
        info.sheet_height = info.tile_height = kH;
        state.pageWidth = kW;
        state.pageHeight = kH;
        state.previewRect = RECT{0, 0, kW, kH};
        state.chartColumns = state.chartRows = device->base.devmode.priv.chart_grid;
        device->base.pageInk = ink;
        WriteSpoolFile(1, page, &ink);
        info.state |= JS_PAGE_WRITTEN;
    }

    ULONG PreviewEscape(const RECT& rect, ULONG size = 16) {
        SURFOBJ surface{};
        surface.dhpdev = reinterpret_cast<DHPDEV>(device);
        RECT in[2] = {rect, RECT{}};
        return DrvEscape(&surface, 15001, size, in, 0, nullptr);
    }

    RECT WholePaper() {
        const SIZE paper = graphics_job::GetPaperPixelSize(&device->geometry);
        return RECT{0, 0, paper.cx, paper.cy};
    }

    graphics::ImageBuffer page{};
};

// The preview escape keeps the rectangle and prints the waiting page with it; when the page
// has gone out already there is nothing to print and the answer is still 1.
TEST_F(SinglePageTest, PreviewEscapeStoresTheRectangleWhetherOrNotAPageWaits) {
    const RECT asked{10, 20, 70, 150};
    const struct {
        const char* name;
        bool pageWaits;
        WORD printAdjust;
        ULONG size;
        ULONG answer;
        size_t sheets;
    } cases[] = {
        {"a page waits", true, 1, 16, 1, 1},
        {"the page went out already", false, 1, 16, 1, 0},
        {"neither print adjust nor a chart", true, 0, 16, 0, 0},
        {"15 bytes", true, 1, 15, 0, 0},
        {"17 bytes", true, 1, 17, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(0, [&](DriverDevMode& d) { d.priv.print_adjust = c.printAdjust; });
        SpoolPage(RECT{0, 0, kW, kH});
        if (HasFatalFailure()) return;
        if (!c.pageWaits) FinishPageOutput(device);
        EXPECT_EQ(PreviewEscape(asked, c.size), c.answer);
        const RECT stored = device->jobState.previewRect, whole{0, 0, kW, kH};
        EXPECT_TRUE(EqualRect(&stored, c.answer ? &asked : &whole));
        ASSERT_EQ(Sheets().size(), c.sheets);
        if (c.sheets) {
            EXPECT_TRUE(EqualRect(&Sheets()[0].drawing, &asked));
        }
        EXPECT_EQ(device->base.jobFlags & graphics::JOBF_FAILED, 0u);
    }
}

// A preview rectangle whose sheet the command library refuses cancels the spooler job and
// ends the job; a sheet that went out leaves the spooler job alone.
TEST_F(SinglePageTest, PreviewRectangleThatCannotBeSentCancelsTheJob) {
    const struct {
        const char* name;
        DWORD startPage;
        ULONG answer;
        bool cancelled;
    } cases[] = {{"the sheet goes out", 1, 1, false}, {"the page start is refused", 0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (HasFatalFailure()) return;
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Preview"), nullptr, nullptr};
        const DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(jobId, 0u);
        device->base.jobId = jobId;
        device->base.devmode.priv.print_adjust = 1;
        BeginJob(0);
        SpoolPage(RECT{0, 0, kW, kH});
        if (HasFatalFailure()) return;
        auto answer = reinterpret_cast<StartPageAnswerEntry>(
            reinterpret_cast<void*>(GetProcAddress(device->binding.module, "SetStartPageAnswer")));
        ASSERT_NE(answer, nullptr);
        answer(c.startPage);
        EXPECT_EQ(PreviewEscape(RECT{0, 0, 60, 90}), c.answer);
        if (device->binding.module) answer(1);
        DWORD needed = 0;
        std::vector<BYTE> info(4096);
        ASSERT_TRUE(GetJobW(printer, jobId, 1, info.data(), DWORD(info.size()), &needed));
        JOB_INFO_1W job;
        std::memcpy(&job, info.data(), sizeof job);
        EXPECT_EQ((job.Status & JOB_STATUS_DELETING) != 0, c.cancelled);
        EXPECT_EQ((device->base.jobFlags & graphics::JOBF_FAILED) != 0, c.cancelled);
        EXPECT_EQ(device->binding.module == nullptr, c.cancelled);  // the command library is released
        EXPECT_EQ(device->jobState.devmode == nullptr, c.cancelled);
        AbortPrinter(printer);
    }
}

// The sheet's drawing area is the preview rectangle only in print-adjust mode and for a
// chart that the printer draws (chart mode is adjust_chart and graybalance_type together);
// otherwise it is the whole paper. Only a chart drawn here replaces the page's own rows.
TEST_F(SinglePageTest, DrawingAreaIsThePreviewRectangleForPrintAdjustAndPrinterCharts) {
    const RECT preview{12, 30, 101, 170};
    const struct {
        const char* name;
        WORD adjustChart, graybalanceType, printAdjust;
        bool printerChart, previewArea;
        DWORD bandFlags;
    } cases[] = {
        {"plain page", 0, 0, 0, false, false, CMND_BAND_BGR | CMND_BAND_BOTTOM_UP},
        {"print adjust", 0, 0, 1, false, true, CMND_BAND_BGR | CMND_BAND_BOTTOM_UP},
        {"chart drawn by the printer", 1, 1, 0, true, true, CMND_BAND_BGR | CMND_BAND_BOTTOM_UP},
        {"printer chart flag, adjust_chart alone", 1, 0, 0, true, false, CMND_BAND_BGR | CMND_BAND_BOTTOM_UP},
        {"printer chart flag, graybalance_type alone", 0, 1, 0, true, false, CMND_BAND_BGR | CMND_BAND_BOTTOM_UP},
        {"chart drawn here", 1, 1, 0, false, false, CMND_BAND_SHEET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(0, [&](DriverDevMode& d) {
            d.priv.adjust_chart = c.adjustChart;
            d.priv.graybalance_type = c.graybalanceType;
            d.priv.print_adjust = c.printAdjust;
            d.priv.chart_grid = 3;
            d.priv.graybalance_step = 4;
            d.priv.flags &= ~(DMPF_PRINTER_CHART | DMPF_CHART_NO_PREVIEW);
            if (c.printerChart) d.priv.flags |= DMPF_PRINTER_CHART;
        });
        SpoolPage(RECT{0, 0, kW, kH});
        if (HasFatalFailure()) return;
        device->jobState.previewRect = preview;
        ASSERT_TRUE(OutputPage(device));
        ASSERT_EQ(Sheets().size(), 1u);
        const RecordedSheet& sheet = Sheets()[0];
        const RECT drawing = c.previewArea ? preview : WholePaper();
        EXPECT_TRUE(EqualRect(&sheet.drawing, &drawing));
        EXPECT_EQ(sheet.bandFlags, c.bandFlags);
        if (c.bandFlags != CMND_BAND_SHEET) {  // the spooled rows themselves, untouched
            EXPECT_EQ(sheet.pixels, std::vector<BYTE>(page.bits, page.bits + page.size));
        }
    }
}

// A single page takes lamination data for the whole paper, with cut counts 1, exactly when
// laminate is 5 and the template library is bound.
TEST_F(SinglePageTest, LaminationOfASinglePageCoversThePaper) {
    const struct {
        const char* name;
        WORD loaded, laminate;
        bool laminated;
    } cases[] = {{"laminate 5", 5, 5, true}, {"laminate 4", 5, 4, false}, {"laminate 6", 5, 6, false},
                 {"laminate 5 without the library", 0, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.loaded, [](DriverDevMode&) {});
        SpoolPage(RECT{0, 0, kW, kH});
        if (HasFatalFailure()) return;
        device->base.devmode.priv.laminate = c.laminate;
        ASSERT_TRUE(OutputPage(device));
        ASSERT_EQ(Sheets().size(), 1u);
        const std::vector<BYTE>& data = Sheets()[0].lamination;
        ASSERT_EQ(!data.empty(), c.laminated);
        if (!c.laminated) continue;
        ASSERT_GE(data.size(), sizeof(templates::LaminationHeader));
        templates::LaminationHeader header;
        std::memcpy(&header, data.data(), sizeof header);
        const PaperOption* paper = device->base.paper;
        ASSERT_NE(paper, nullptr);
        ASSERT_NE(paper->pixelWidth, paper->pixelHeight);
        EXPECT_EQ(header.width, uint32_t(paper->pixelWidth));
        EXPECT_EQ(header.height, uint32_t(paper->pixelHeight));
        EXPECT_EQ(header.tileWidth, uint32_t(paper->pixelWidth));
        EXPECT_EQ(header.tileHeight, uint32_t(paper->pixelHeight));
        EXPECT_EQ(header.cutAct, 1u);
        EXPECT_EQ(header.cutDiv, 1u);
    }
}

// Free size (both switches) centres the inked part on a canvas of the page's size, halves
// truncated, and trims the sheet to it; either switch alone prints the page as it is.
TEST_F(SinglePageTest, FreeSizePageIsCentredAndTrimmed) {
    const RECT ink{10, 20, 50, 101};        // 40 x 81: both free lengths are odd
    const RECT centred{40, 350, 80, 431};   // (121 - 40) / 2 = 40, (781 - 81) / 2 = 350
    const struct {
        const char* name;
        WORD advFree, paperFree;
        BYTE border;
        bool free;
    } cases[] = {
        {"free size", 1, 1, 0, true},
        {"free size with border", 1, 1, 1, true},
        {"adv_freesize alone", 1, 0, 0, false},
        {"paper_freesize alone", 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(0, [&](DriverDevMode& d) {
            d.priv.adv_freesize = c.advFree;
            d.priv.paper_freesize = c.paperFree;
            d.priv.prt_border = c.border;
        });
        SpoolPage(ink);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(OutputPage(device));
        ASSERT_EQ(Sheets().size(), 1u);
        const RecordedSheet& sheet = Sheets()[0];
        if (!c.free) {
            EXPECT_EQ(sheet.bandFlags, DWORD(CMND_BAND_BGR | CMND_BAND_BOTTOM_UP));
            EXPECT_EQ(sheet.height, WholePaper().bottom);
            continue;
        }
        ASSERT_EQ(sheet.bandFlags, DWORD(CMND_BAND_SHEET));
        EXPECT_TRUE(EqualRect(&sheet.content, &centred));
        EXPECT_TRUE(EqualRect(&sheet.boundingUnion, &centred));
        const RECT moved{40, 0, 80, 81};
        EXPECT_TRUE(EqualRect(&sheet.bounding[0], &moved));
        EXPECT_EQ(sheet.height, 81);
        EXPECT_EQ(sheet.width, WholePaper().right);
        // Canvas rows top-down, R,G,B: the ink's dark top rows land at the top of the
        // centred rectangle, its light bottom rows at the bottom, nothing outside it.
        auto at = [&](LONG x, LONG y) { return sheet.pixels[size_t(y) * size_t(sheet.stride) + 3 * size_t(x)]; };
        EXPECT_EQ(at(40, 350), kDark);
        EXPECT_EQ(at(79, 350 + 69), kDark);   // page row 89, the last dark one
        EXPECT_EQ(at(79, 350 + 70), kLight);  // page row 90
        EXPECT_EQ(at(40, 430), kLight);
        const BYTE canvas = c.border ? 0 : 255;
        EXPECT_EQ(at(39, 350), canvas);
        EXPECT_EQ(at(80, 350), canvas);
        EXPECT_EQ(at(40, 349), canvas);
        EXPECT_EQ(at(40, 431), canvas);
    }
}

// A preview round trip waits for the pages of a print-adjust job and of a chart job with
// preview; chart mode needs adjust_chart and graybalance_type together, and the no-preview
// flag only speaks for charts.
TEST(PreviewPending, PrintAdjustOrAChartWithPreview) {
    const struct {
        const char* name;
        WORD printAdjust, adjustChart, graybalanceType;
        DWORD flags;
        bool pending;
    } cases[] = {
        {"plain job", 0, 0, 0, 0, false},
        {"print adjust", 1, 0, 0, 0, true},
        {"print adjust with the no-preview flag", 1, 0, 0, DMPF_CHART_NO_PREVIEW, true},
        {"print_adjust 2 is no print adjust", 2, 0, 0, 0, false},
        {"chart with preview", 0, 1, 1, 0, true},
        {"chart without preview", 0, 1, 1, DMPF_CHART_NO_PREVIEW, false},
        {"adjust_chart alone", 0, 1, 0, 0, false},
        {"graybalance_type alone", 0, 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        DriverDevMode devmode{};
        devmode.priv.print_adjust = c.printAdjust;
        devmode.priv.adjust_chart = c.adjustChart;
        devmode.priv.graybalance_type = c.graybalanceType;
        devmode.priv.flags = c.flags;
        EXPECT_EQ(IsPreviewPending(devmode), c.pending) << c.name;
    }
}

}  // namespace
