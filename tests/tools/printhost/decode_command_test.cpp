// printhost decode and the decoder program: each file is checked on its own, and every job's
// pages land where no other job's pages replace them.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

class DecodeCommandTest : public printhost_test::InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        if (HasFatalFailure()) return;
        auto r = Ph({"print", Picture("photo.png", 60, 40).string()});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(PortJobs().size(), 1u);
        good = files / "good.prn";
        fs::copy_file(PortJobs()[0], good);
        std::string bytes = printhost_test::Slurp(good);
        // The same job without its tail, and a file that holds no job.
        size_t tail = bytes.find("JOBSIZE=PJL-T,");
        ASSERT_NE(tail, std::string::npos);
        std::ofstream(files / "no-tail.prn", std::ios::binary) << bytes.substr(0, tail);
        std::ofstream(files / "notes.txt") << "shopping list\n";
    }
    void TearDown() override {
        if (peerStarted) Ph({"peer", "stop"});
    }
    // printhost run in `folder`.
    printhost_test::RunResult PhIn(const fs::path& folder, const std::vector<std::string>& args) {
        fs::create_directories(folder);
        return printhost_test::Run(args, files, std::nullopt, folder);
    }
    fs::path good;
    bool peerStarted = false;
};

TEST_F(DecodeCommandTest, EachFileIsDecodedOnItsOwn) {
    struct Case {
        const char* what;
        std::string file;
        int code;
        std::string message;  // part of standard error
    };
    const Case cases[] = {
        {"a folder", files.string(), 2, ": is a folder, not a job file"},
        {"a missing file", (files / "missing.prn").string(), 2, "missing.prn: no such file"},
        {"a job missing its tail", (files / "no-tail.prn").string(), 1, "the stream ends without the job tail"},
        // Not a printer job is an input that cannot be read, as a missing file is.
        {"no job at all", (files / "notes.txt").string(), 2, "notes.txt: not a printer job"},
        {"an empty file", (files / "empty.prn").string(), 2, "empty.prn: it is empty, not a printer job"},
    };
    std::ofstream(files / "empty.prn").close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path out = files / "out";
        fs::remove_all(out);
        // The good job after the bad file is still decoded.
        auto r = Ph({"decode", "--out", out.string(), c.file, good.string()});
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("wrote " + (out / "good.prn-pages" / "page-001.png").string() + "\n"), std::string::npos)
            << r.out;
        // A file that holds no job has no report header, only its error.
        if (c.file.find("notes") != std::string::npos) {
            EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find("error at byte offset"), std::string::npos) << r.err;
        }
    }
    // A job without its tail says that its pages come from a faulty job.
    auto partial = Ph({"decode", "--out", (files / "partial").string(), (files / "no-tail.prn").string()});
    EXPECT_EQ(partial.code, 1);
    EXPECT_NE(partial.out.find("page-001.png (a page read whole from a faulty job)\n"), std::string::npos)
        << partial.out;
}

// The job file as "printhost print" names it, a Windows path of the machine, is decoded
// where it lies in the machine; a Windows path of no file is a file that cannot be read.
TEST_F(DecodeCommandTest, TheWindowsPathThatPrintReportsIsDecoded) {
    auto r = Ph({"print", Picture("second.png", 60, 40).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string marker = "file C:\\Ports\\USB001\\";
    const size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string windowsPath = r.out.substr(at + 5, r.out.find(' ', at + 5) - at - 5);
    fs::path out = files / "sheets";
    auto decode = Ph({"decode", "--out", out.string(), windowsPath});
    EXPECT_EQ(decode.code, 0) << decode.err;
    EXPECT_TRUE(fs::exists(out / "page-001.png")) << decode.out;
    // A folder for the pages that cannot be made is told in words, and nothing is decoded.
    std::ofstream(files / "blocker") << "in the way";
    auto blocked = Ph({"decode", "--out", (files / "blocker" / "sheets").string(), windowsPath});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(blocked.err, "printhost decode: " + windowsPath + ": cannot use the folder " +
                               (files / "blocker" / "sheets").string() + ": a file stands where a folder must be\n");
    EXPECT_EQ(blocked.out, "");
    auto missing = Ph({"decode", "--no-images", "C:\\Ports\\USB001\\999999.prn"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
}

TEST_F(DecodeCommandTest, SeveralJobsGetASubfolderEachAndOneJobTheFolderItself) {
    fs::path second = files / "second" / "good.prn";
    fs::create_directories(second.parent_path());
    fs::copy_file(good, second);
    fs::path out = files / "pages";
    auto r = Ph({"decode", "--out", out.string(), good.string(), second.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    // Two files of the same name: the second folder is told apart.
    EXPECT_TRUE(fs::exists(out / "good.prn-pages" / "page-001.png"));
    EXPECT_TRUE(fs::exists(out / "good.prn-pages-2" / "page-001.png"));
    EXPECT_FALSE(fs::exists(out / "page-001.png"));

    fs::path single = files / "single";
    auto one = Ph({"decode", "--out", single.string(), good.string()});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_TRUE(fs::exists(single / "page-001.png"));
}

// Without --out the pages go to a folder named after the job in the current folder, where
// the printer's clean-up of the job does not reach: they stay once the printer took the job.
TEST_F(DecodeCommandTest, PagesGoToTheCurrentFolderAndStayWhenThePrinterTakesTheJob) {
    const fs::path job = PortJobs()[0];
    const std::string windowsPath = "C:\\Ports\\USB001\\" + job.filename().string();
    const fs::path here = files / "here";
    auto decode = PhIn(here, {"decode", windowsPath});
    EXPECT_EQ(decode.code, 0) << decode.err;
    const fs::path page = fs::canonical(here) / (job.filename().string() + "-pages") / "page-001.png";
    const size_t wrote = decode.out.find("wrote ");
    ASSERT_NE(wrote, std::string::npos) << decode.out;
    EXPECT_EQ(decode.out.substr(wrote), "wrote " + page.string() + "\n");
    fs::path beside = job;
    beside += "-pages";
    EXPECT_FALSE(fs::exists(beside)) << "written at the port";

    ASSERT_EQ(Ph({"peer", "start"}).code, 0);
    peerStarted = true;
    ASSERT_TRUE(printhost_test::Eventually([&] { return PortJobs().empty(); })) << "the printer took the job";
    EXPECT_TRUE(fs::exists(page)) << "the pages decode wrote went with the job";

    // Several files without --out: a folder each in the current folder, told apart by name.
    fs::path second = files / "second" / "good.prn";
    fs::create_directories(second.parent_path());
    fs::copy_file(good, second);
    const fs::path there = files / "there";
    auto two = PhIn(there, {"decode", good.string(), second.string()});
    EXPECT_EQ(two.code, 0) << two.err;
    EXPECT_TRUE(fs::exists(there / "good.prn-pages" / "page-001.png")) << two.out;
    EXPECT_TRUE(fs::exists(there / "good.prn-pages-2" / "page-001.png")) << two.out;
    EXPECT_FALSE(fs::exists(files / "good.prn-pages")) << "beside the file";
    // The help says where they go.
    auto help = Ph({"decode", "--help"});
    EXPECT_NE(help.out.find("into a folder named\nafter the file in the current folder"), std::string::npos) << help.out;
}

TEST_F(DecodeCommandTest, TheDecoderProgramSurvivesAFolder) {
    fs::path program = testing_support::BuildBinDir() / "jobdecode";
    std::string line = "'" + program.string() + "' --no-images '" + files.string() + "' '" + good.string() + "' > '" +
                       (files / "decoder.out").string() + "' 2>&1";
    int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "the decoder died";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::string out = printhost_test::Slurp(files / "decoder.out");
    EXPECT_NE(out.find("is a folder, not a job file"), std::string::npos) << out;
    EXPECT_NE(out.find("good.prn: "), std::string::npos) << out;
    EXPECT_NE(out.find("job tail read"), std::string::npos) << out;
}

// A folder holds the pages of its last decode alone: a 2-page job's pages there go when a
// 1-page job is decoded into it, which is said with their count; files decode does not write
// stay, whatever their names (a page name is no proof that decode wrote it), and so does a
// page of decode's changed since; a folder without earlier pages hears nothing of it. Alike
// for --out, the default folder in the current folder and the decoder program.
TEST_F(DecodeCommandTest, AFolderHoldsTheLastDecodesPagesAlone) {
    auto print = Ph({"print", Picture("a.png", 60, 40).string(), Picture("b.png", 40, 60).string()});
    ASSERT_EQ(print.code, 0) << print.err;
    ASSERT_EQ(PortJobs().size(), 2u);
    // Both named alike, so that without --out both go to one folder "job.prn-pages".
    const fs::path twoPages = files / "two" / "job.prn", onePage = files / "one" / "job.prn";
    fs::create_directories(twoPages.parent_path());
    fs::create_directories(onePage.parent_path());
    fs::copy_file(PortJobs()[1], twoPages);
    fs::copy_file(good, onePage);

    enum class Way { Out, CurrentFolder, DecoderProgram };
    // Runs the decoder the row's way for `file`, its pages going to `folder`; standard output.
    auto decode = [&](Way way, const fs::path& file, const fs::path& folder) {
        if (way == Way::Out) {
            auto r = Ph({"decode", "--out", folder.string(), file.string()});
            EXPECT_EQ(r.code, 0) << r.err;
            return r.out;
        }
        if (way == Way::CurrentFolder) {
            auto r = PhIn(folder.parent_path(), {"decode", file.string()});
            EXPECT_EQ(r.code, 0) << r.err;
            return r.out;
        }
        const fs::path report = files / "decoder.out";
        const std::string line = "'" + (testing_support::BuildBinDir() / "jobdecode").string() + "' --out '" +
                                 folder.string() + "' '" + file.string() + "' > '" + report.string() + "'";
        const int status = std::system(line.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
        return printhost_test::Slurp(report);
    };
    struct Case {
        const char* what;
        Way way;
        bool earlier;                      // the 2-page job was decoded into the folder first
        std::vector<std::string> planted;  // then these files were put there
        std::string says;                  // the line of the second decode ("" for none)
    };
    const std::vector<std::string> users = {"notes.txt", "page-01.png", "page-0001.png", "page-001.jpg",
                                            "my-page-002.png", "page-000.png"};
    const Case cases[] = {
        {"an earlier decode's pages", Way::Out, true, {}, "removed 2 pages of an earlier decode from "},
        {"the user's bitmap-mode page and thousandth page", Way::Out, true, {"page-003.bmp", "page-1000.png"},
         "removed 2 pages of an earlier decode from "},
        {"an earlier decode's page changed since", Way::Out, true, {"page-002.png"},
         "removed 1 page of an earlier decode from "},
        {"the user's files alone", Way::Out, false, users, ""},
        {"a new folder", Way::Out, false, {}, ""},
        {"the default folder", Way::CurrentFolder, true, users, "removed 2 pages of an earlier decode from "},
        {"the decoder program", Way::DecoderProgram, true, users, "removed 2 pages of an earlier decode from "},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = c.way == Way::CurrentFolder ? files / ("here-" + std::to_string(++row)) / "job.prn-pages"
                                                            : files / ("mix-" + std::to_string(++row));
        if (c.earlier) {
            EXPECT_EQ(decode(c.way, twoPages, folder).find("removed"), std::string::npos);
            ASSERT_TRUE(fs::exists(folder / "page-002.png"));
        }
        fs::create_directories(folder);
        for (const auto& name : c.planted) std::ofstream(folder / name) << "the user's " << name;
        const std::string out = decode(c.way, onePage, folder);
        if (c.says.empty()) {
            EXPECT_EQ(out.find("removed"), std::string::npos) << out;
        } else {
            const size_t at = out.find(c.says);
            ASSERT_NE(at, std::string::npos) << out;
            const std::string line = out.substr(at, out.find('\n', at) - at);
            EXPECT_EQ(fs::path(line.substr(c.says.size())).filename(), folder.filename()) << line;
            EXPECT_LT(at, out.find("wrote ")) << "said before the new pages are named: " << out;
        }
        std::set<std::string> expected{"page-001.png", jobdecode::kPageRecordName};
        expected.insert(c.planted.begin(), c.planted.end());
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
        EXPECT_EQ(found, expected);
        for (const auto& name : c.planted) EXPECT_EQ(printhost_test::Slurp(folder / name), "the user's " + name);
    }
}

// Bitmap-mode pages: each BMP row holds 3 bytes a pixel padded to a multiple of 4, and the
// file size must say exactly that.
std::vector<uint8_t> BitmapPage(int32_t width, int32_t height, int32_t sizeChange = 0) {
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    const uint32_t size = 54 + rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> bmp(size, 0x80);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, size + static_cast<uint32_t>(sizeChange));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bmp[26] = 1, bmp[28] = 24;
    return bmp;
}

// A page name taken by anything decode did not write there is refused before a page is
// written, naming it and the way out (exit 1); nothing in the folder is removed or changed,
// and nothing is written through a link. Alike for printhost decode and the decoder program.
TEST_F(DecodeCommandTest, ANameInTheWayIsRefusedBeforeAnythingIsWritten) {
    auto print = Ph({"print", Picture("a.png", 60, 40).string(), Picture("b.png", 40, 60).string()});
    ASSERT_EQ(print.code, 0) << print.err;
    ASSERT_EQ(PortJobs().size(), 2u);
    const fs::path twoPages = files / "job.prn";
    fs::copy_file(PortJobs()[1], twoPages);
    const fs::path elsewhere = files / "elsewhere";
    fs::create_directories(elsewhere);

    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, fs::path& job)> lay;  // puts it at page-002.png
        std::string is;                                                  // what the message calls it
    };
    const Case cases[] = {
        {"a user's file", [](const fs::path& f, fs::path&) { std::ofstream(f / "page-002.png") << "mine"; },
         "a file that decode did not write"},
        {"a read-only file",
         [](const fs::path& f, fs::path&) {
             std::ofstream(f / "page-002.png") << "mine";
             fs::permissions(f / "page-002.png", fs::perms::owner_read);
         },
         "a file that decode did not write"},
        {"the input",
         [&](const fs::path& f, fs::path& job) {
             job = f / "page-002.png";
             fs::copy_file(twoPages, job);
         },
         "the job file being decoded"},
        {"a link inside",
         [](const fs::path& f, fs::path&) {
             std::ofstream(f / "notes.txt") << "mine";
             fs::create_symlink("notes.txt", f / "page-002.png");
         },
         "a symbolic link"},
        {"a dangling link",
         [&](const fs::path& f, fs::path&) { fs::create_symlink(elsewhere / "abs.png", f / "page-002.png"); },
         "a symbolic link"},
        {"a folder",
         [](const fs::path& f, fs::path&) {
             fs::create_directories(f / "page-002.png");
             std::ofstream(f / "page-002.png" / "inside.txt") << "mine";
         },
         "a folder"},
        {"a page of an earlier decode changed since",
         [&](const fs::path& f, fs::path&) {
             ASSERT_EQ(Ph({"decode", "--out", f.string(), twoPages.string()}).code, 0);
             std::ofstream(f / "page-002.png") << "edited";
         },
         "a page an earlier decode wrote, changed since"},
    };
    // What a folder holds: each entry's name, kind and contents.
    auto snapshot = [](const fs::path& folder) {
        std::set<std::string> held;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            std::string line = fs::relative(e.path(), folder).string();
            if (e.is_symlink()) line += " -> " + fs::read_symlink(e.path()).string();
            else if (e.is_regular_file()) line += ": " + printhost_test::Slurp(e.path());
            held.insert(line);
        }
        return held;
    };
    int row = 0;
    for (const bool program : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (program ? ", the decoder program" : ", printhost decode"));
            const fs::path folder = files / ("way-" + std::to_string(++row));
            fs::create_directories(folder);
            std::ofstream(folder / "page-005.png") << "the user's page-005.png";
            fs::path job = twoPages;
            c.lay(folder, job);
            const std::set<std::string> before = snapshot(folder);
            int code;
            std::string err;
            if (program) {
                const fs::path report = files / "decoder.err";
                const std::string line = "'" + (testing_support::BuildBinDir() / "jobdecode").string() + "' --out '" +
                                         folder.string() + "' '" + job.string() + "' > /dev/null 2> '" +
                                         report.string() + "'";
                const int status = std::system(line.c_str());
                ASSERT_TRUE(WIFEXITED(status)) << line;
                code = WEXITSTATUS(status);
                err = printhost_test::Slurp(report);
            } else {
                auto r = Ph({"decode", "--out", folder.string(), job.string()});
                code = r.code;
                err = r.err;
                EXPECT_EQ(r.out.find("wrote "), std::string::npos) << r.out;
            }
            EXPECT_EQ(code, 1);
            EXPECT_NE(err.find((folder / "page-002.png").string() + " is in the way: it is " + c.is +
                               "; nothing was written: decode into another folder with --out DIR, or move that "
                               "file away\n"),
                      std::string::npos)
                << err;
            EXPECT_EQ(snapshot(folder), before);
            EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere / "abs.png"))) << "written through the link";
        }
    }
}

// A job file whose name is a page name that its pages do not take stays, as a file of the
// user's: decode never removes its input.
TEST_F(DecodeCommandTest, TheInputStaysAmongItsPages) {
    const fs::path folder = files / "bitmaps";
    fs::create_directories(folder);
    const std::vector<uint8_t> page = BitmapPage(4, 3);
    const fs::path job = folder / "page-003.bmp";
    std::ofstream(job, std::ios::binary).write(reinterpret_cast<const char*>(page.data()),
                                                static_cast<std::streamsize>(page.size()));
    const std::string bytes = printhost_test::Slurp(job);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "into a new folder" : "again, over its own earlier page");
        auto r = Ph({"decode", "--out", folder.string(), job.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(printhost_test::Slurp(job), bytes);
        EXPECT_EQ(printhost_test::Slurp(folder / "page-001.bmp"), bytes);
    }
}

// A job file larger than the memory at hand (a job head, then a sparse 3 GiB) is refused in
// words as a file that cannot be read, and no page is written: alike for printhost decode and
// the decoder program. (A memory limit: skipped under the address sanitizer.)
TEST_F(DecodeCommandTest, AJobFileLargerThanTheMemoryAtHandIsRefusedInWords) {
    if (printhost_test::kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer takes no memory limit";
    const fs::path huge = files / "huge.prn", out = files / "huge-pages";
    fs::copy_file(good, huge);
    fs::resize_file(huge, uintmax_t(3) << 30);
    const std::string says = huge.string() + ": too large to decode in the memory at hand\n";
    auto r = printhost_test::RunWithMemoryLimit({"decode", "--out", out.string(), huge.string()}, files, 2 << 20);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err, "printhost decode: " + says);
    const fs::path report = files / "decoder.err";
    const std::string line = "ulimit -v " + std::to_string(2 << 20) + " && '" +
                             (testing_support::BuildBinDir() / "jobdecode").string() + "' --out '" + out.string() +
                             "' '" + huge.string() + "' > /dev/null 2> '" + report.string() + "'";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << line;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(printhost_test::Slurp(report).find(says), std::string::npos) << printhost_test::Slurp(report);
    EXPECT_FALSE(fs::exists(out / "page-001.png"));
}

TEST(BitmapModeDecoding, RowsArePaddedToFourBytes) {
    const struct { int32_t width; uint32_t rowBytes; } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {8, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        // Two pages of the width, one after the other.
        std::vector<uint8_t> stream = BitmapPage(c.width, 3);
        ASSERT_EQ(stream.size(), 54 + 3 * c.rowBytes);
        const std::vector<uint8_t> second = BitmapPage(c.width, 2);
        stream.insert(stream.end(), second.begin(), second.end());
        jobdecode::Job job = jobdecode::Decode(stream);
        EXPECT_TRUE(job.Ok()) << (job.errors.empty() ? "" : job.errors[0].message);
        ASSERT_EQ(job.bitmaps.size(), 2u);
        EXPECT_EQ(job.bitmaps[1].offset, 54 + 3 * c.rowBytes);
        EXPECT_EQ(job.bitmaps[1].height, 2);
        // A file size a byte off either way is refused.
        for (int32_t change : {-1, 1}) {
            std::vector<uint8_t> off = BitmapPage(c.width, 3, change);
            off.resize(off.size() + 1, 0);
            EXPECT_FALSE(jobdecode::Decode(off).Ok()) << "size change " << change;
        }
    }
}

}  // namespace
