// printhost print through the installed package, as a user runs it: the printer's own
// papers, each page turned to its picture, where the job went, and the driver's messages
// kept in the machine's log.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using PrintProcessTest = printhost_test::InstalledPackageTest;

TEST_F(PrintProcessTest, OnlyThePrintersOwnPapersAreOffered) {
    fs::path wide = Picture("wide.png", 400, 300);
    for (const char* office : {"A4", "Letter"}) {
        SCOPED_TRACE(office);
        auto r = Ph({"print", "--paper", office, wide.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(std::string("the printer has no paper named \"") + office +
                             "\"; its papers are: \"4x6\" \"5x7\" \"6x8\" \"6x9\" \"4x6 x2\" \"2x6 x2\" "
                             "\"5x7 (border)\" \"Free size\"\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(PortJobs().empty());
}

// A 4:3 picture fills a 6x8 sheet when its page takes the picture's orientation; forced
// into the other orientation it leaves about 44% of the sheet white.
TEST_F(PrintProcessTest, EachPageTakesItsPicturesOrientationOnTheChosenPaper) {
    fs::path wide = Picture("wide.png", 400, 300), tall = Picture("tall.png", 300, 400);
    auto r = Ph({"print", "--paper=6x8", wide.string(), tall.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    auto jobs = PortJobs();
    ASSERT_EQ(jobs.size(), 1u);
    std::string jobName = jobs[0].filename().string();
    // Where the job went, as soon as it is there; each page's line as it starts.
    EXPECT_EQ(r.out.rfind("request id is RT-310 Series-", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("(2 pages): port USB001, file C:\\Ports\\USB001\\" + jobName + " (" + jobs[0].string() + ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("page 1/2: wide.png (landscape) ... sent\npage 2/2: tall.png (portrait) ... sent\n"),
              std::string::npos)
        << r.out;
    // No simulated printer runs here: the printer is off, said once, in words.
    size_t peer = r.err.find("the printer \"RT-310 Series\" is off (\"printhost peer start\" switches it on)");
    EXPECT_NE(peer, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("is off", peer + 30), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("status block"), std::string::npos) << r.err;
    // The driver's messages are in the machine's log, not on the terminal.
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
    fs::path log = machine.root() / "log" / "driver.log";
    EXPECT_NE(printhost_test::Slurp(log).find("printhost print on \"RT-310 Series\""), std::string::npos);

    jobdecode::Job job = jobdecode::Decode(Bytes(jobs[0]));
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    EXPECT_EQ(job.pageSizeText, "6x8");
    ASSERT_EQ(job.pages.size(), 2u);
    for (const auto& page : job.pages) {
        EXPECT_EQ(page.width, 1800u);  // 6 x 8 inches at 300 dpi
        EXPECT_EQ(page.height, 2400u);
        EXPECT_LT(printhost_test::WhiteShare(page), 0.03);
    }

    auto forced = Ph({"print", "--paper", "6x8", "--orientation", "portrait", wide.string()});
    ASSERT_EQ(forced.code, 0) << forced.err;
    EXPECT_NE(forced.out.find("page 1/1: wide.png (portrait) ... sent\n"), std::string::npos) << forced.out;
    jobs = PortJobs();
    ASSERT_EQ(jobs.size(), 2u);
    jobdecode::Job portrait = jobdecode::Decode(Bytes(jobs[1]));
    ASSERT_EQ(portrait.pages.size(), 1u);
    EXPECT_GT(printhost_test::WhiteShare(portrait.pages[0]), 0.40);
}

// A first picture whose headers read but whose coded pixels are cut is refused before the
// document starts, as the check refuses a bad picture: no job is queued or reaches the port.
TEST_F(PrintProcessTest, AFirstPictureCutInItsPixelsLeavesNoJob) {
    pictures::Picture photo;
    std::string error;
    ASSERT_TRUE(pictures::MakePicture(400, 300, photo, error)) << error;
    ASSERT_TRUE(pictures::WriteJpeg(files / "photo.jpg", pictures::ViewOf(photo), 90, error)) << error;
    const std::string jpeg = printhost_test::Slurp(files / "photo.jpg");
    const fs::path cut = files / "cut.jpg";
    std::ofstream(cut, std::ios::binary) << jpeg.substr(0, jpeg.size() * 2 / 3);
    const fs::path good = Picture("good.png", 400, 300);
    // Its headers read; what the check of a picture says of it.
    pictures::PictureFacts facts;
    ASSERT_TRUE(pictures::ReadPictureFacts(cut, facts, error)) << error;
    ASSERT_FALSE(pictures::CheckPicture(cut, facts, error));
    const std::string says = error.substr(cut.string().size() + 2);
    EXPECT_EQ(says.rfind("corrupt or truncated JPEG data (", 0), 0u) << says;
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "alone" : "before a good picture");
        auto r = alone ? Ph({"print", "--paper", "6x8", cut.string()})
                       : Ph({"print", "--paper", "6x8", cut.string(), good.string()});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("printhost print: cannot read the picture " + cut.string() + ": " + says + "\n"),
                  std::string::npos)
            << r.err;
        // No printer runs here, but no job is made either: nothing is said of one waiting.
        EXPECT_EQ(r.err.find("is off"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(PortJobs().empty());
        EXPECT_EQ(Ph({"jobs"}).out, "No jobs.\n");
    }
}

}  // namespace
