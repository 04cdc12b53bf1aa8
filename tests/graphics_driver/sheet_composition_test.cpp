// Sheets of several pictures end to end: split screen filled across two jobs through the
// job-information file, split screen sent at the end of a document, free-size rows, and
// one-tile margins sheets and the model's layout papers; each split tile's and each layout
// sheet's grey raster is checked against a reference composition computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "common/job_info.h"
#include "common/printer_access.h"
#include "driver_fixture.h"
#include "graphics_job/page_geometry.h"
#include "recorded_sheet.h"

namespace {

using namespace graphics_driver_test;

constexpr LONG kPageWidth = 1200, kPageHeight = 1800;  // the default 4x6 paper, portrait

class SheetComposition : public DriverTest {
protected:
    // Installs the recording command library in place of the printer's and loads it: held
    // here so that the driver's binding and the test see one library and its records.
    void InstallRecordingLibrary(HMODULE& recording, RecordedSheetsEntry& entry) {
        const auto target = machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VECMND.DLL");
        std::filesystem::remove(target);
        std::filesystem::copy_file(testing_support::BuildBinDir() / "graphics_driver_recording_cmnd.so", target);
        recording = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VECMND.DLL");
        ASSERT_NE(recording, nullptr);
        entry = reinterpret_cast<RecordedSheetsEntry>(reinterpret_cast<void*>(GetProcAddress(recording, "RecordedSheets")));
        ASSERT_NE(entry, nullptr);
    }

    // One document of pages filled with the given greys, each with the black `mark` when it
    // is not empty; the job id or 0.
    static int PrintGreyPages(const DriverDevMode& devmode, const std::vector<BYTE>& greys, RECT mark = {}) {
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        if (!dc) return 0;
        DOCINFOW doc{sizeof(DOCINFOW), u"Sheet", nullptr, nullptr, 0};
        int job = StartDocW(dc, &doc);
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        for (BYTE grey : greys) {
            HBRUSH brush = CreateSolidBrush(RGB(grey, grey, grey));
            HGDIOBJ previous = SelectObject(dc, brush);
            if (job <= 0 || StartPage(dc) <= 0 || !PatBlt(dc, 0, 0, w, h, PATCOPY)) job = 0;
            if (job > 0 && mark.right > mark.left &&
                !PatBlt(dc, mark.left, mark.top, mark.right - mark.left, mark.bottom - mark.top, BLACKNESS))
                job = 0;
            if (job > 0 && EndPage(dc) <= 0) job = 0;
            SelectObject(dc, previous);
            DeleteObject(brush);
        }
        if (job > 0 && EndDoc(dc) <= 0) job = 0;
        DeleteDC(dc);
        return job;
    }

    DriverDevMode SplitDevMode(WORD count, bool printNow) {
        DriverDevMode devmode = DefaultDevMode();
        devmode.priv.main_splitscreen = count;
        devmode.priv.split_gap = 0;
        if (printNow) devmode.priv.flags |= DMPF_PRINT_NOW;
        else devmode.priv.flags &= ~DMPF_PRINT_NOW;
        return devmode;
    }

    // The job information the printer's pending pages wait with; false when there is none.
    bool PendingInfo(JobInfo* info) { return ReadJobInfo(info, nullptr, Printer()) != FALSE; }

    // Where split-screen page i of a sheet lands: the page (kPageWidth x kPageHeight, turned
    // when its landscape value differs from the sheet's) scaled into its tile and centred.
    static RECT SplitPlacement(const JobInfo& info, const DriverDevMode& devmode, DWORD slot) {
        const bool pageLandscape = kPageWidth > kPageHeight;
        const WORD code = devmode.priv.rotation_code;
        const int digit = pageLandscape != (info.landscape != 0) ? code % 10 : (code / 10) % 10;
        const int angle = graphics_job::AngleFromDigit(digit);
        const bool quarter = angle == 90 || angle == 270;
        const LONG pw = quarter ? kPageHeight : kPageWidth, ph = quarter ? kPageWidth : kPageHeight;
        const LONG tw = info.tile_width, th = info.tile_height;
        const LONG sx = MulDiv(tw, 1000, pw), sy = MulDiv(th, 1000, ph);
        LONG nw = tw, nh = th;
        if (sx > sy) nw = std::min(MulDiv(pw, sy, 1000), tw);
        else nh = std::min(MulDiv(ph, sx, 1000), th);
        const LONG left = info.tile_origin[slot][0] + (tw - nw) / 2, top = info.tile_origin[slot][1] + (th - nh) / 2;
        return RECT{left, top, left + nw, top + nh};
    }

    // Every pixel of each placement holds its grey (but for a seam of 2 pixels where the
    // resampling meets the white around it), every pixel outside all placements is white.
    static void ExpectSheet(const jobdecode::Page& page, const std::vector<RECT>& placements,
                            const std::vector<BYTE>& greys) {
        ASSERT_EQ(page.raster.size(), size_t(page.width) * page.height);
        for (size_t i = 0; i < placements.size(); ++i) {
            const RECT r = placements[i];
            size_t wrong = 0, total = 0;
            for (LONG y = r.top + 2; y < r.bottom - 2; ++y)
                for (LONG x = r.left + 2; x < r.right - 2; ++x, ++total)
                    wrong += page.raster[size_t(y) * page.width + size_t(x)] != greys[i];
            EXPECT_GT(total, 0u) << "tile " << i;
            EXPECT_EQ(wrong, 0u) << "tile " << i;
        }
        size_t notWhite = 0;
        for (LONG y = 0; y < LONG(page.height); ++y) {
            for (LONG x = 0; x < LONG(page.width); ++x) {
                bool inside = false;
                for (const RECT& r : placements)
                    inside = inside || (x >= r.left - 2 && x < r.right + 2 && y >= r.top - 2 && y < r.bottom + 2);
                notWhite += !inside && page.raster[size_t(y) * page.width + size_t(x)] != 255;
            }
        }
        EXPECT_EQ(notWhite, 0u);
    }
};

// Split screen of 2 and 4 tiles: the first job's pages wait in the job-information file, the
// second job's pages fill the sheet, which goes out with the second job.
TEST_F(SheetComposition, SplitScreenFilledAcrossTwoJobs) {
    const struct {
        const char* name;
        WORD count;
        std::vector<BYTE> first, second;
    } cases[] = {
        {"2 tiles", 2, {64}, {160}},
        {"4 tiles", 4, {40, 90, 140}, {200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DriverDevMode devmode = SplitDevMode(c.count, false);
        const int first = PrintGreyPages(devmode, c.first);
        ASSERT_GT(first, 0);
        EXPECT_TRUE(jobdecode::Decode(PortBytes(first)).pages.empty());
        auto info = std::make_unique<JobInfo>();
        ASSERT_TRUE(PendingInfo(info.get()));
        EXPECT_EQ(info->tiles_per_sheet, DWORD(c.count));
        EXPECT_EQ(info->pages_spooled, DWORD(c.first.size()));
        EXPECT_EQ(info->pages_placed, 0u);
        const int second = PrintGreyPages(devmode, c.second);
        ASSERT_GT(second, 0);
        const jobdecode::Job decoded = Decoded(second);
        ASSERT_EQ(decoded.pages.size(), 1u);
        std::vector<BYTE> greys = c.first;
        greys.insert(greys.end(), c.second.begin(), c.second.end());
        std::vector<RECT> placements;
        for (DWORD i = 0; i < greys.size(); ++i) placements.push_back(SplitPlacement(*info, devmode, i));
        ExpectSheet(decoded.pages[0], placements, greys);
        EXPECT_EQ(decoded.pages[0].boxes.size(), greys.size());
        auto after = std::make_unique<JobInfo>();
        EXPECT_FALSE(PendingInfo(after.get()));  // nothing waits any more
    }
    ExpectNoLeaks();
}

// Printing now: full sheets go out as they fill, the partly filled last sheet at the end.
TEST_F(SheetComposition, SplitScreenSentAtTheEndOfTheDocument) {
    const DriverDevMode devmode = SplitDevMode(2, true);
    const std::vector<BYTE> greys{50, 120, 190};
    const int job = PrintGreyPages(devmode, greys);
    ASSERT_GT(job, 0);
    const jobdecode::Job decoded = Decoded(job);
    ASSERT_EQ(decoded.pages.size(), 2u);
    auto info = std::make_unique<JobInfo>();
    EXPECT_FALSE(PendingInfo(info.get()));
    // The plan of a 2-tile sheet of this paper, as the job information holds it.
    DriverDevMode waiting = SplitDevMode(2, false);
    ASSERT_GT(PrintGreyPages(waiting, {10}), 0);
    ASSERT_TRUE(PendingInfo(info.get()));
    ExpectSheet(decoded.pages[0], {SplitPlacement(*info, devmode, 0), SplitPlacement(*info, devmode, 1)},
                {greys[0], greys[1]});
    ExpectSheet(decoded.pages[1], {SplitPlacement(*info, devmode, 0)}, {greys[2]});
    EXPECT_EQ(decoded.pages[1].boxes.size(), 1u);
    ExpectNoLeaks();
}

// Free size with split screen: every row shrinks to its content and the rows close up, so
// the sheet goes out as tall as its two pictures' content.
TEST_F(SheetComposition, FreeSizeRowsCloseUp) {
    constexpr SHORT kFreeSizePaper = 535;  // 1800 x 2700, free size allowed
    DriverDevMode devmode = SplitDevMode(2, true);
    devmode.dm.dmPaperSize = kFreeSizePaper;
    devmode.dm.dmFields = (devmode.dm.dmFields | DM_PAPERSIZE) & ~DWORD(DM_FORMNAME);
    devmode.priv.adv_freesize = 1;
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Free size", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_TRUE(DrawPage(dc, 100, 200, 900, 300));  // short content
    ASSERT_TRUE(DrawPage(dc, 300, 400, 600, 800));  // taller content
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    const jobdecode::Job decoded = Decoded(job);
    ASSERT_EQ(decoded.pages.size(), 1u);
    const jobdecode::Page& page = decoded.pages[0];
    ASSERT_EQ(page.boxes.size(), 2u);
    // The rows in their order on the sheet (the tile order follows the sheet's turn).
    const bool firstOnTop = page.boxes[0][1] <= page.boxes[1][1];
    const auto& first = page.boxes[firstOnTop ? 0 : 1];
    const auto& second = page.boxes[firstOnTop ? 1 : 0];
    EXPECT_EQ(first[1], 0);                               // the boxes start at the top
    EXPECT_EQ(second[1], first[3]);                       // the second row right under the first
    EXPECT_EQ(LONG(page.height), first[3] + second[3]);   // the sheet as tall as both contents
    EXPECT_NE(first[3], second[3]);                       // each row as tall as its own content
    EXPECT_LT(page.height, 2700u);
    for (const auto& b : {first, second}) {
        const uint32_t x = uint32_t(b[0] + b[2] / 2), y = uint32_t(b[1] + b[3] / 2);
        ASSERT_LT(size_t(y) * page.width + x, page.raster.size());
        EXPECT_EQ(page.raster[size_t(y) * page.width + x], 0);
    }
    ExpectNoLeaks();
}

// A margins sheet of one tile is composed, not left blank: on a plain paper, and on a
// free-size paper, whose one-cell sheet is packed and trimmed to its content.
TEST_F(SheetComposition, MarginsSheetOfOneTileIsComposed) {
    const struct {
        const char* name;
        bool freeSize;
    } cases[] = {{"plain paper", false}, {"free-size paper", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode devmode = DefaultDevMode();
        devmode.priv.use_margins = 1;
        if (c.freeSize) {
            devmode.dm.dmPaperSize = 535;  // free size allowed
            devmode.dm.dmFields = (devmode.dm.dmFields | DM_PAPERSIZE) & ~DWORD(DM_FORMNAME);
            devmode.priv.adv_freesize = 1;
        }
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr);
        DOCINFOW doc{sizeof(DOCINFOW), u"Margins", nullptr, nullptr, 0};
        const int job = StartDocW(dc, &doc);
        ASSERT_GT(job, 0);
        ASSERT_TRUE(DrawPage(dc, 100, 200, 300, 400));
        ASSERT_GT(EndDoc(dc), 0);
        ASSERT_TRUE(DeleteDC(dc));
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 1u);
        const jobdecode::Page& page = decoded.pages[0];
        EXPECT_EQ(CountValue(page.raster, 0), size_t(300 * 400));
        ASSERT_EQ(page.boxes.size(), 1u);
        if (c.freeSize) {
            EXPECT_EQ(page.height, 400u);  // trimmed to the content's rows
            EXPECT_EQ(page.boxes[0][1], 0);
        }
    }
    ExpectNoLeaks();
}

// The sheet plan of a layout paper as the installed description gives it.
struct LayoutPlan {
    LONG sheetWidth = 0, sheetHeight = 0, tileWidth = 0, tileHeight = 0;
    DWORD columns = 0, rows = 0;
    bool byColumn = false;
    LONG x0 = 0, y0 = 0, dx = 0, dy = 0;
    WORD rotation = 0;

    DWORD Tiles() const { return columns * rows; }
    POINT Origin(DWORD slot) const {
        const DWORD c = byColumn ? slot / rows : slot % columns, r = byColumn ? slot % rows : slot / columns;
        return POINT{x0 + LONG(c) * dx, y0 + LONG(r) * dy};
    }
};

bool ReadLayoutPlan(SHORT paperId, LayoutPlan* plan) {
    PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
    if (!description) return false;
    const PaperOption* paper = FindPaperOption(description, WORD(paperId));
    const OptionNode* layout =
        paper && paper->paperId == WORD(paperId) ? GetOptionAt(description, FEATURE_NUP_LAYOUT, paper->layoutIndex)
                                                 : nullptr;
    if (layout) {
        *plan = LayoutPlan{OptionI32(layout, 20), OptionI32(layout, 24), paper->pixelWidth, paper->pixelHeight,
                           OptionU32(layout, 28), OptionU32(layout, 32), OptionU16(layout, 52) == 1,
                           OptionI32(layout, 36), OptionI32(layout, 40), OptionI32(layout, 44),
                           OptionI32(layout, 48), paper->rotation};
    }
    FreeDescription(description);
    return layout != nullptr;
}

// The grey sheet that pictures (grey, with a black mark) of a W x H page make on a layout
// sheet, composed here by the placement rules: each page turned to the tile's shape (a
// quarter turn maps (x, y) to (y, W - x), a half turn to (W - x, H - y), three quarters to
// (H - y, x)), centred on its cell and cut at the cell's edges, on white.
std::vector<BYTE> ReferenceSheet(const LayoutPlan& plan, LONG w, LONG h, RECT mark, const std::vector<BYTE>& greys) {
    std::vector<BYTE> sheet(size_t(plan.sheetWidth) * size_t(plan.sheetHeight), 255);
    const bool turn = (w > h) != (plan.tileWidth > plan.tileHeight);
    const int angle = graphics_job::AngleFromDigit(turn ? plan.rotation % 10 : (plan.rotation / 10) % 10);
    const bool quarter = angle == 90 || angle == 270;
    const LONG tw = quarter ? h : w, th = quarter ? w : h;  // the turned page
    for (DWORD slot = 0; slot < greys.size(); ++slot) {
        const POINT o = plan.Origin(slot);
        const LONG left = o.x + (plan.tileWidth - tw) / 2, top = o.y + (plan.tileHeight - th) / 2;
        for (LONG y = std::max(o.y, top); y < std::min(o.y + plan.tileHeight, top + th); ++y) {
            for (LONG x = std::max(o.x, left); x < std::min(o.x + plan.tileWidth, left + tw); ++x) {
                const LONG u = x - left, v = y - top;  // in the turned page
                LONG px = u, py = v;                  // back in the page
                if (angle == 90) px = w - 1 - v, py = u;
                if (angle == 180) px = w - 1 - u, py = h - 1 - v;
                if (angle == 270) px = v, py = h - 1 - u;
                const bool marked = px >= mark.left && px < mark.right && py >= mark.top && py < mark.bottom;
                sheet[size_t(y) * size_t(plan.sheetWidth) + size_t(x)] = marked ? 0 : greys[slot];
            }
        }
    }
    return sheet;
}

// Layout papers of the model end to end: every copy of every page becomes a tile of the
// paper's sheet, turned onto its tile, and each sheet's grey raster from the port equals the
// reference composition; a last sheet that is not full goes out at the end of the document.
TEST_F(SheetComposition, LayoutPapersComposeTheirSheets) {
    constexpr SHORT k4x6Twice = 532, k2x6Twice = 533;
    const struct {
        const char* name;
        SHORT paper;
        SHORT copies;
        std::vector<BYTE> greys;                   // one per page
        std::vector<std::vector<BYTE>> sheets;     // the greys of each sheet's tiles
        LONG sheetWidth, sheetHeight;
    } cases[] = {
        {"4x6 x2: two pages on one 6x8 sheet", k4x6Twice, 1, {60, 150}, {{60, 150}}, 1800, 2400},
        {"4x6 x2: three pages, the second sheet half full", k4x6Twice, 1, {60, 150, 200}, {{60, 150}, {200}},
         1800, 2400},
        {"2x6 x2: two copies of one page side by side on a 4x6 sheet", k2x6Twice, 2, {90}, {{90, 90}}, 1200, 1800},
        {"2x6 x2: two pages", k2x6Twice, 1, {90, 170}, {{90, 170}}, 1200, 1800},
    };
    const RECT mark{0, 0, 100, 40};  // top-left corner of each page, to see its turn
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutPlan plan;
        ASSERT_TRUE(ReadLayoutPlan(c.paper, &plan));
        ASSERT_EQ(plan.Tiles(), 2u);
        DriverDevMode devmode = DefaultDevMode();
        devmode.dm.dmPaperSize = c.paper;
        devmode.dm.dmCopies = c.copies;
        devmode.dm.dmFields = (devmode.dm.dmFields | DM_PAPERSIZE | DM_COPIES) & ~DWORD(DM_FORMNAME);
        HDC ic = CreateICW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(ic, nullptr);
        const LONG w = GetDeviceCaps(ic, HORZRES), h = GetDeviceCaps(ic, VERTRES);
        DeleteDC(ic);
        const int job = PrintGreyPages(devmode, c.greys, mark);
        ASSERT_GT(job, 0);
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), c.sheets.size());
        for (size_t i = 0; i < c.sheets.size(); ++i) {
            SCOPED_TRACE("sheet " + std::to_string(i));
            const jobdecode::Page& page = decoded.pages[i];
            ASSERT_EQ(page.width, uint32_t(c.sheetWidth));
            ASSERT_EQ(page.height, uint32_t(c.sheetHeight));
            ASSERT_EQ(page.raster.size(), size_t(page.width) * page.height);
            EXPECT_EQ(page.boxes.size(), c.sheets[i].size());
            const std::vector<BYTE> expected = ReferenceSheet(plan, w, h, mark, c.sheets[i]);
            // Mismatches counted per tile cell, and outside every cell.
            std::vector<size_t> wrong(plan.Tiles() + 1, 0);
            for (LONG y = 0; y < plan.sheetHeight; ++y) {
                for (LONG x = 0; x < plan.sheetWidth; ++x) {
                    const size_t at = size_t(y) * page.width + size_t(x);
                    if (page.raster[at] == expected[at]) continue;
                    size_t cell = plan.Tiles();
                    for (DWORD t = 0; t < plan.Tiles(); ++t) {
                        const POINT o = plan.Origin(t);
                        if (x >= o.x && x < o.x + plan.tileWidth && y >= o.y && y < o.y + plan.tileHeight) cell = t;
                    }
                    ++wrong[cell];
                }
            }
            for (DWORD t = 0; t < plan.Tiles(); ++t) EXPECT_EQ(wrong[t], 0u) << "tile " << t;
            EXPECT_EQ(wrong[plan.Tiles()], 0u) << "outside the tiles";
        }
        auto info = std::make_unique<JobInfo>();
        EXPECT_FALSE(PendingInfo(info.get()));  // nothing waits for a later job
    }
    ExpectNoLeaks();
}

// Printing now, a document that ends sends its partly filled last sheet; one that is aborted
// sends only the sheets that filled before the abort, never the partial one. Seen by a
// recording command library installed in place of the printer's.
TEST_F(SheetComposition, AbortedDocumentSendsNoPartialSheet) {
    HMODULE recording = nullptr;
    RecordedSheetsEntry entry = nullptr;
    ASSERT_NO_FATAL_FAILURE(InstallRecordingLibrary(recording, entry));
    const struct {
        const char* name;
        size_t pages;
        bool abort;
        std::vector<LONG> counts;  // pictures of each sheet handed over
    } cases[] = {
        {"ended, three pages", 3, false, {2, 1}},
        {"aborted, three pages", 3, true, {2}},
        {"aborted, one page", 1, true, {}},
        {"ended, one page", 1, false, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = entry()->size();
        const DriverDevMode devmode = SplitDevMode(2, true);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr);
        DOCINFOW doc{sizeof(DOCINFOW), u"Partial", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        for (size_t i = 0; i < c.pages; ++i) {
            ASSERT_GT(StartPage(dc), 0);
            ASSERT_TRUE(PatBlt(dc, 0, 0, 100, 100, BLACKNESS));
            ASSERT_GT(EndPage(dc), 0);
        }
        if (c.abort) {
            EXPECT_GT(AbortDoc(dc), 0);
        } else {
            EXPECT_GT(EndDoc(dc), 0);
        }
        DeleteDC(dc);
        const std::vector<RecordedSheet>& sheets = *entry();
        ASSERT_EQ(sheets.size() - before, c.counts.size());
        for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(sheets[before + i].count, c.counts[i]) << "sheet " << i;
    }
    FreeLibrary(recording);
}

// The cut counts each layout sheet hands the command library, seen by a recording command
// library installed in place of the printer's: the sheet is cut into the layout's pieces,
// of which as many are used as the sheet has pictures.
TEST_F(SheetComposition, LayoutSheetsCarryTheirCutCounts) {
    HMODULE recording = nullptr;
    RecordedSheetsEntry entry = nullptr;
    ASSERT_NO_FATAL_FAILURE(InstallRecordingLibrary(recording, entry));
    const struct {
        const char* name;
        SHORT paper;
        size_t pages;
        std::vector<LONG> counts;  // pictures of each sheet
    } cases[] = {
        {"4x6 x2, two pages", 532, 2, {2}},
        {"4x6 x2, three pages", 532, 3, {2, 1}},
        {"2x6 x2, one page", 533, 1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = entry()->size();
        DriverDevMode devmode = DefaultDevMode();
        devmode.dm.dmPaperSize = c.paper;
        devmode.dm.dmFields = (devmode.dm.dmFields | DM_PAPERSIZE) & ~DWORD(DM_FORMNAME);
        ASSERT_GT(PrintGreyPages(devmode, std::vector<BYTE>(c.pages, 100)), 0);
        const std::vector<RecordedSheet>& sheets = *entry();
        ASSERT_EQ(sheets.size() - before, c.counts.size());
        for (size_t i = 0; i < c.counts.size(); ++i) {
            const RecordedSheet& sheet = sheets[before + i];
            EXPECT_EQ(sheet.count, c.counts[i]) << "sheet " << i;
            EXPECT_EQ(sheet.cutDiv, 2) << "sheet " << i;
            EXPECT_EQ(sheet.cutAct, WORD(c.counts[i])) << "sheet " << i;
            EXPECT_EQ(sheet.flags & DMPF_USE_DRAWING_AREA, 0u) << "sheet " << i;
        }
    }
    FreeLibrary(recording);
}

}  // namespace
