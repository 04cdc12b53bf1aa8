// printhost print of the driver's own job kinds: print adjust with the preview program's
// answer (printhost preview-answer), adjustment charts, split screen across two prints and
// layout papers, whose pictures share one sheet.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/job_info.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using PrintJobKindsTest = printhost_test::InstalledPackageTest;

TEST_F(PrintJobKindsTest, PreviewAnswerIsCheckedAndShown) {
    const struct {
        const char* answer;
        int code;
        const char* shown;
    } cases[] = {
        {"100,200,700,1000", 0, "100,200,700,1000\n"},
        {"none", 0, "none\n"},
        {"page", 0, "page\n"},
        {"1,2,3", 2, "page\n"},
        {"left,top,right,bottom", 2, "page\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(Ph({"preview-answer", c.answer}).code, c.code);
        auto shown = Ph({"preview-answer"});
        EXPECT_EQ(shown.code, 0);
        EXPECT_EQ(shown.out, c.shown);
    }
}

TEST_F(PrintJobKindsTest, PrintAdjustPrintsWhatThePreviewAnswers) {
    fs::path tall = Picture("tall.png", 300, 400);
    const struct {
        const char* answer;
        size_t pages;
    } cases[] = {{"none", 0}, {"0,0,600,900", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        for (const fs::path& job : PortJobs()) fs::remove(job);
        ASSERT_EQ(Ph({"preview-answer", c.answer}).code, 0);
        auto r = Ph({"print", "--paper=4x6", "--print-adjust", tall.string()});
        ASSERT_EQ(r.code, 0) << r.err;
        auto jobs = PortJobs();
        // A job without a page to print holds nothing for the port, and says so.
        if (c.pages == 0) {
            EXPECT_TRUE(jobs.empty());
            EXPECT_NE(r.out.find("the job holds no sheet, so nothing went to the printer"), std::string::npos) << r.out;
            continue;
        }
        ASSERT_EQ(jobs.size(), 1u);
        jobdecode::Job job = jobdecode::Decode(Bytes(jobs[0]));
        ASSERT_EQ(job.pages.size(), c.pages);
        if (c.pages == 1) {
            EXPECT_EQ(job.pages[0].drawing, (std::array<int32_t, 4>{0, 0, 600, 900}));
        }
    }
}

TEST_F(PrintJobKindsTest, ChartAndSplitScreen) {
    fs::path tall = Picture("tall.png", 300, 400);
    auto chart = Ph({"print", "--paper=4x6", "--chart", "3", "--chart-step", "10", tall.string()});
    ASSERT_EQ(chart.code, 0) << chart.err;
    auto jobs = PortJobs();
    ASSERT_EQ(jobs.size(), 1u);
    jobdecode::Job job = jobdecode::Decode(Bytes(jobs[0]));
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    std::set<uint8_t> values(job.pages[0].raster.begin(), job.pages[0].raster.end());
    EXPECT_GT(values.size(), 9u);  // nine adjusted copies and their labels on white
    fs::remove(jobs[0]);

    // The first print's page waits for the second's: its job holds no sheet, and the port
    // receives nothing of it.
    ASSERT_EQ(Ph({"print", "--paper=4x6", "--split", "2", tall.string()}).code, 0);
    EXPECT_TRUE(PortJobs().empty());
    ASSERT_EQ(Ph({"print", "--paper=4x6", "--split", "2", tall.string()}).code, 0);
    jobs = PortJobs();
    ASSERT_EQ(jobs.size(), 1u);
    job = jobdecode::Decode(Bytes(jobs[0]));
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].boxes.size(), 2u);
}

// "--split N" makes the setting of the main page's "N pictures": the same picture count and
// gap, so the sheet that waits for more pictures is laid out in the same tiles.
TEST_F(PrintJobKindsTest, SplitMakesTheSettingOfThePagesChoice) {
    const fs::path wide = Picture("wide.png", 400, 300);
    const char16_t* kJobInfo = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEJI.TMP";
    // The waiting sheet's record, taken away afterwards so that the next print starts a sheet.
    auto waitingSheet = [&](const std::vector<std::string>& print) {
        auto info = std::make_unique<JobInfo>();
        auto r = Ph(print);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(ReadJobInfo(info.get(), kJobInfo, nullptr)) << r.out;
        fs::remove(machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEJI.TMP"));
        return info;
    };
    for (const std::string n : {"2", "4"}) {
        SCOPED_TRACE(n);
        const auto bySplit = waitingSheet({"print", "--paper=6x8", "--split", n, wide.string()});
        ASSERT_EQ(Ph({"options", "-o", "Pictures=" + n + " pictures"}).code, 0);
        const auto byPage = waitingSheet({"print", "--paper=6x8", wide.string()});
        ASSERT_EQ(Ph({"options", "-o", "Pictures=Off"}).code, 0);
        EXPECT_EQ(bySplit->devmode.priv.main_splitscreen, byPage->devmode.priv.main_splitscreen);
        EXPECT_EQ(bySplit->devmode.priv.split_gap, byPage->devmode.priv.split_gap);
        EXPECT_EQ(bySplit->tiles_per_sheet, byPage->tiles_per_sheet);
        EXPECT_EQ(bySplit->tile_width, byPage->tile_width);
        EXPECT_EQ(bySplit->tile_height, byPage->tile_height);
    }
}

// Two pictures on the "4x6 x2" paper: one 6x8 sheet (1800 x 2400) of two 4x6 tiles, one
// above the other, each showing its picture, a tall one turned onto its tile and a wide one.
TEST_F(PrintJobKindsTest, LayoutPaperPutsTwoPicturesOnOneSheet) {
    fs::path tall = Picture("tall.png", 300, 400, 60);
    fs::path wide = Picture("wide.png", 400, 300, 180);
    auto r = Ph({"print", "--paper", "4x6 x2", tall.string(), wide.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    auto jobs = PortJobs();
    ASSERT_EQ(jobs.size(), 1u);
    jobdecode::Job job = jobdecode::Decode(Bytes(jobs[0]));
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    const jobdecode::Page& sheet = job.pages[0];
    ASSERT_EQ(sheet.width, 1800u);
    ASSERT_EQ(sheet.height, 2400u);
    ASSERT_EQ(sheet.raster.size(), size_t(sheet.width) * sheet.height);
    EXPECT_EQ(sheet.boxes.size(), 2u);
    const struct {
        const char* name;
        uint32_t x, y;
        uint8_t grey;
    } points[] = {
        {"centre of the upper tile", 900, 600, 60},
        {"centre of the lower tile", 900, 1800, 180},
        {"upper tile, 200 pixels right of its centre", 1100, 600, 60},
        {"lower tile, 200 pixels right of its centre", 1100, 1800, 180},
    };
    for (const auto& p : points) EXPECT_EQ(sheet.raster[size_t(p.y) * sheet.width + p.x], p.grey) << p.name;
}

}  // namespace
