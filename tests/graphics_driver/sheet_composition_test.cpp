// Sheets of several pictures end to end: split screen filled across two jobs through the
// job-information file, split screen sent at the end of a document, free-size rows, and
// one-tile margins sheets; each split tile's grey raster is checked against a reference
// composition computed here from the job information.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/job_info.h"
#include "common/printer_access.h"
#include "driver_fixture.h"
#include "graphics_job/page_geometry.h"

namespace {

using namespace graphics_driver_test;

constexpr LONG kPageWidth = 1200, kPageHeight = 1800;  // the default 4x6 paper, portrait

class SheetComposition : public DriverTest {
protected:
    // One document of pages filled with the given greys; the job id or 0.
    static int PrintGreyPages(const DriverDevMode& devmode, const std::vector<BYTE>& greys) {
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        if (!dc) return 0;
        DOCINFOW doc{sizeof(DOCINFOW), u"Sheet", nullptr, nullptr, 0};
        int job = StartDocW(dc, &doc);
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        for (BYTE grey : greys) {
            HBRUSH brush = CreateSolidBrush(RGB(grey, grey, grey));
            HGDIOBJ previous = SelectObject(dc, brush);
            if (job <= 0 || StartPage(dc) <= 0 || !PatBlt(dc, 0, 0, w, h, PATCOPY) || EndPage(dc) <= 0) job = 0;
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

}  // namespace
