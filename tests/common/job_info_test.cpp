// The job-information file beside the driver.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/job_info.h"
#include "temp_machine.h"
#include "test_printer.h"

namespace {

using testing_support::PrinterHandle;

// The fixture installs and opens a test printer, and path_ names the job-information file on the
// driver side so that tests can write and read its bytes directly.
class JobInfoTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::InstallTestPrinter());
        printer_ = std::make_unique<PrinterHandle>(testing_support::OpenTestPrinter());
        ASSERT_TRUE(*printer_);
        path_ = testing_support::DriverFilePath("RT310VEJI.TMP");
    }
    HANDLE printer() const { return printer_->get(); }
    std::unique_ptr<PrinterHandle> printer_;
    std::string path_;
};

TEST_F(JobInfoTest, PathIsBesideTheDriver) {
    WCHAR out[MAX_PATH];
    ASSERT_TRUE(JobInfoPath(printer(), out));
    // The file name is appended to the driver directory, so the result depends only on which
    // driver the printer uses.
    EXPECT_EQ(std::u16string(out), testing_support::DriverDirectory() + u"RT310VEJI.TMP");
    // Without a printer there is no driver directory, so no path can be formed.
    EXPECT_FALSE(JobInfoPath(nullptr, out));
}

TEST_F(JobInfoTest, ReadsOnlyWholeRecords) {
    // A write produces 19012 bytes, as WriteReadAndDelete checks. A file one byte shorter is
    // refused, one byte longer is accepted, and an empty file is refused.
    const struct { size_t size; bool present; } cases[] = {
        {19011, false}, {19012, true}, {19013, true}, {0, false},
    };
    for (const auto& c : cases) {
        // Every byte is 0x5A, so pages_spooled reads 0x5A5A5A5A whatever the byte order.
        std::string bytes(c.size, '\x5A');
        machine.WriteFile(path_, bytes);
        auto info = std::make_unique<JobInfo>();
        EXPECT_EQ(ReadJobInfo(info.get(), nullptr, printer()), c.present ? TRUE : FALSE) << c.size;
        if (c.present) {
            EXPECT_EQ(info->pages_spooled, 0x5A5A5A5Au);
        }
    }
    auto info = std::make_unique<JobInfo>();
    // Reading fails when there is neither a printer nor a path to form one from, and also when
    // there is no record to fill.
    EXPECT_FALSE(ReadJobInfo(info.get(), nullptr, nullptr));
    EXPECT_FALSE(ReadJobInfo(nullptr, nullptr, printer()));
}

TEST_F(JobInfoTest, WriteReadAndDelete) {
    auto info = std::make_unique<JobInfo>();
    info->pages_spooled = 3;
    info->pages_placed = 2;
    // Setting the last tile_order element checks that the end of the record survives the round
    // trip.
    info->tile_order[63][63] = 42;
    ASSERT_TRUE(WriteJobInfo(info.get(), nullptr, printer()));
    EXPECT_EQ(machine.ReadFile(path_).size(), 19012u);

    auto back = std::make_unique<JobInfo>();
    ASSERT_TRUE(ReadJobInfo(back.get(), nullptr, printer()));
    EXPECT_EQ(back->tile_order[63][63], 42);

    // An explicit path is used as given.
    machine.WriteFile("C:\\Temp\\keep.txt", "");
    // With an explicit path the printer is not needed, and the record is written whole at that
    // path.
    ASSERT_TRUE(WriteJobInfo(info.get(), u"C:\\Temp\\other.TMP", nullptr));
    EXPECT_EQ(machine.ReadFile("C:\\Temp\\other.TMP").size(), 19012u);
    // A null record means delete, after which a read finds nothing.
    EXPECT_TRUE(WriteJobInfo(nullptr, nullptr, printer()));
    EXPECT_FALSE(ReadJobInfo(back.get(), nullptr, printer()));
    // Deleting when there is no file succeeds too.
    EXPECT_TRUE(WriteJobInfo(nullptr, nullptr, printer()));
    // A failed delete is a failure: here the name is taken by a folder.
    machine.WriteFile(testing_support::DriverFilePath("RT310VEJI.TMP\\inside.txt"), "x");
    // Once the name belongs to a folder, neither a delete nor a write can succeed.
    EXPECT_FALSE(WriteJobInfo(nullptr, nullptr, printer()));
    EXPECT_FALSE(WriteJobInfo(info.get(), nullptr, printer()));
}

// The record is replaced whole: a write that a full disk (here a file-size limit, SIGXFSZ
// ignored) cuts short leaves the old record whole; a record a kill left beside the file goes
// when the file is deleted.
TEST_F(JobInfoTest, AReplacedRecordIsWholeOldOrNew) {
    // An intact first record with pages_spooled 3 is written, then overwritten with 4 under a size
    // limit.
    auto info = std::make_unique<JobInfo>();
    info->pages_spooled = 3;
    ASSERT_TRUE(WriteJobInfo(info.get(), nullptr, printer()));
    info->pages_spooled = 4;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const sighandler_t oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // The soft limit of 8192 bytes is below the 19012-byte record, so the second write is cut
    // short; with SIGXFSZ ignored, the write returns an error instead of the process being killed.
    limit.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const BOOL written = WriteJobInfo(info.get(), nullptr, printer());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    auto back = std::make_unique<JobInfo>();
    ASSERT_TRUE(ReadJobInfo(back.get(), nullptr, printer()));
    // The old record is still readable in full, and no .new file is left beside it after the
    // failed write.
    EXPECT_EQ(back->pages_spooled, 3u);
    EXPECT_FALSE(std::filesystem::exists(machine.Host(path_ + ".new")));

    // A leftover .new file is planted by hand; deleting the record must remove it as well as the
    // main file.
    machine.WriteFile(path_ + ".new", std::string(100, 'x'));
    EXPECT_TRUE(WriteJobInfo(nullptr, nullptr, printer()));
    EXPECT_FALSE(std::filesystem::exists(machine.Host(path_)));
    EXPECT_FALSE(std::filesystem::exists(machine.Host(path_ + ".new")));
}

TEST_F(JobInfoTest, TwoPrintersOnOneDriverShareTheFile) {
    // A second printer on another port uses the same driver, so it resolves to the same path and
    // reads what the first printer wrote.
    testing_support::TestPrinterSetup second;
    second.printer = u"RT-310 Series (2)";
    second.port = u"USB002";
    ASSERT_TRUE(testing_support::InstallTestPrinter(second));
    PrinterHandle other(testing_support::OpenTestPrinter(second.printer));
    ASSERT_TRUE(other);
    auto info = std::make_unique<JobInfo>();
    info->pages_spooled = 9;
    ASSERT_TRUE(WriteJobInfo(info.get(), nullptr, printer()));
    auto seen = std::make_unique<JobInfo>();
    ASSERT_TRUE(ReadJobInfo(seen.get(), nullptr, other.get()));
    EXPECT_EQ(seen->pages_spooled, 9u);
}

TEST_F(JobInfoTest, AFileInUseReadsAsAbsent) {
    auto info = std::make_unique<JobInfo>();
    ASSERT_TRUE(WriteJobInfo(info.get(), nullptr, printer()));
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(JobInfoPath(printer(), path));
    // Opening the file with share mode 0 keeps ReadJobInfo from opening it, so the record reads as
    // absent until the handle is closed.
    HANDLE writer = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadJobInfo(info.get(), nullptr, printer()));
    CloseHandle(writer);
    EXPECT_TRUE(ReadJobInfo(info.get(), nullptr, printer()));
}

// Equal page counts (3 and 3) leave the device mode alone. Both unequal cases (3 spooled with 2
// placed, and 0 spooled with 1 placed) copy the five split fields.
TEST(RestoreSplitState, OnlyWhilePagesWait) {
    auto info = std::make_unique<JobInfo>();
    DevModePrivate& stored = info->devmode.priv;
    stored.main_splitscreen = 4;
    stored.split_gap = 8;
    stored.main_screenorder = 2;
    stored.main_interpolation = 3;
    stored.use_margins = 1;
    stored.adj_tone = 9;  // not restored

    const struct { DWORD spooled, placed; bool restored; } cases[] = {{3, 3, false}, {3, 2, true}, {0, 1, true}};
    for (const auto& c : cases) {
        info->pages_spooled = c.spooled;
        info->pages_placed = c.placed;
        // The device mode is zeroed on each pass, so a field that is not restored stays 0 and
        // main_splitscreen keeps its 2.
        DriverDevMode dm{};
        dm.priv.main_splitscreen = 2;
        EXPECT_EQ(RestoreSplitState(info.get(), &dm), c.restored ? TRUE : FALSE);
        EXPECT_EQ(dm.priv.main_splitscreen, c.restored ? 4 : 2);
        EXPECT_EQ(dm.priv.split_gap, c.restored ? 8 : 0);
        EXPECT_EQ(dm.priv.main_screenorder, c.restored ? 2 : 0);
        EXPECT_EQ(dm.priv.main_interpolation, c.restored ? 3 : 0);
        EXPECT_EQ(dm.priv.use_margins, c.restored ? 1 : 0);
        // adj_tone is never copied, whichever way the case goes.
        EXPECT_EQ(dm.priv.adj_tone, 0);
    }
}

}  // namespace
