// Sheet composition driven directly on a device, with a recording command library in place
// of the installed one: layout sheets of 3 x 2 tiles with their cut counts, drawing area and
// lamination data from the installed template library, and a layout without lines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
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

    // A laminated layout job of `pages` pages (grey 20, 40, ...) waiting on a 3 x 2 sheet of
    // 200-pixel tiles, its layout record as given, at the end of its document.
    void PrepareLayoutJob(DWORD pages, DWORD columns, DWORD rows, WORD cutRows, WORD cutCounts) {
        DriverDevMode& devmode = device->base.devmode;
        devmode.priv.laminate = 5;
        devmode.priv.rotation_code = 0;
        devmode.dm.dmCopies = 1;
        const std::u16string folder(kDriverFolder, kDriverFolder + std::strlen(kDriverFolder));
        std::memcpy(devmode.priv.template_folder, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
        ASSERT_TRUE(BindCommandLibrary(&device->binding, printer));
        ASSERT_TRUE(CmdLibEnableExtPDEV(&device->binding, &devmode, printer));
        graphics_job::JobState& state = device->jobState;
        ASSERT_TRUE(graphics_job::InitJobState(&state, JobDeviceOf(device)));
        ASSERT_NE(state.templates.ZizaCreateIMG, nullptr);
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
            WCHAR path[MAX_PATH];
            ASSERT_TRUE(graphics_job::PageSpoolPath(&state, n, path));
            ASSERT_TRUE(graphics_job::WriteBmpFile(&page, path));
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

}  // namespace
