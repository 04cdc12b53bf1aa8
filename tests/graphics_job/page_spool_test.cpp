// Page spool files, the job state and the job-information record across jobs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "description_builder.h"
#include "graphics_job/job_state.h"
#include "graphics_job/page_image.h"
#include "job_fixtures.h"
#include "temp_machine.h"
#include "test_printer.h"

namespace {

using namespace graphics_job;
using graphics::ImageBuffer;
using job_test::MakeDevMode;
using job_test::MakePaper;
using job_test::Narrow;

using job_test::Le32;
using job_test::Le16;

// One job of one device: its device mode, paper, flags and state.
struct Job {
    DriverDevMode devmode = MakeDevMode();
    PaperOption paper = MakePaper(1016, 1524, {0, 0, 0, 0}, {0, 0, 0, 0}, 1200, 1800);
    const PrinterDescription* description = nullptr;
    DWORD flags = 0;
    HANDLE printer = nullptr;
    DWORD jobId = 0;
    // This member is declared after devmode, and members are initialised in declaration order, so
    // devmode already exists when MakeJobState is handed its address.
    std::unique_ptr<JobState> state = job_test::MakeJobState(&devmode);

    // Each call builds a fresh JobDevice that points at this Job's own members. A test can
    // therefore change devmode, paper or flags between pages and the next call sees the change.
    // The code under test also writes back through these pointers: flags gains JOBF_FAILED, and
    // devmode fields are rewritten in the layout-paper test.
    JobDevice Device(DWORD page) {
        JobDevice d;
        d.printer = printer;
        d.jobId = jobId;
        d.pageNumber = page;
        d.devmode = &devmode;
        d.paper = &paper;
        d.description = description;
        d.jobFlags = &flags;
        return d;
    }
    // Starts `count` pages of the given size, numbered from 1.
    void Spool(DWORD count, SIZE size = {12, 8}) {
        // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test
        // carries on after a failed start unless it checks for fatal failures itself.
        for (DWORD page = 1; page <= count; ++page) ASSERT_TRUE(BeginPageSpool(state.get(), Device(page), size));
    }
    // Starts `count` pages as Spool does and writes each whole: its rows and its trailer.
    void SpoolWhole(DWORD count, SIZE size = {12, 8}) {
        for (DWORD page = 1; page <= count; ++page) {
            ASSERT_TRUE(BeginPageSpool(state.get(), Device(page), size));
            // Rows are padded to a multiple of four bytes, as in a BMP: width 12 gives 36 bytes a
            // row, and width 5 gives 15 bytes rounded up to 16. Every byte is 200, so the page is
            // one flat colour.
            std::vector<BYTE> rows(size_t(size.cy) * ((size_t(size.cx) * 3 + 3) & ~size_t(3)), 200);
            ImageBuffer band{};
            band.width = DWORD(size.cx);
            band.height = DWORD(size.cy);
            band.bitsPerPixel = 24;
            // The band's stride uses the same rounding as the buffer, so size equals stride times
            // height.
            band.stride = DWORD((size.cx * 3 + 3) & ~3);
            band.size = DWORD(rows.size());
            band.bits = rows.data();
            band.flags = graphics::IMGF_BOTTOM_UP;
            // The whole page goes in one band, so the file holds all its rows before the trailer
            // is written.
            ASSERT_TRUE(WritePageBand(state.get(), &band));
            PageSpoolTrailer trailer{};
            // The trailer carries a copy of the job's device mode and a content rectangle the size
            // of the page; writing it completes the page.
            trailer.devmode = devmode;
            trailer.content = RECT{0, 0, size.cx, size.cy};
            ASSERT_TRUE(WritePageTrailer(state.get(), &trailer));
        }
    }
    // Asks the code under test for the path of page `number` in the job's temp folder, then
    // narrows it so it can be compared with string literals and passed to machine helpers.
    std::string SpoolName(DWORD number) const {
        WCHAR path[MAX_PATH];
        EXPECT_TRUE(PageSpoolPath(state.get(), number, path));
        return Narrow(path);
    }
};

class PageSpoolTest : public testing_support::MachineTest {
protected:
    // Paths under test are Windows paths; machine.Host maps them onto the host file system so
    // std::filesystem can look at them.
    bool Exists(const std::string& windowsPath) const { return std::filesystem::exists(machine.Host(windowsPath)); }
    std::string InfoPath(const Job& job) const { return Narrow(job.state->jobInfoPath); }
    // Reads the stored job-information record exactly as it is on disk and expects it to be
    // sizeof(JobInfo) bytes. A short file copies only what it has, and the rest stays
    // value-initialised from make_unique.
    std::unique_ptr<JobInfo> StoredInfo(const Job& job) const {
        const std::string bytes = machine.ReadFile(InfoPath(job));
        EXPECT_EQ(bytes.size(), sizeof(JobInfo));
        auto info = std::make_unique<JobInfo>();
        std::memcpy(static_cast<void*>(info.get()), bytes.data(), std::min(bytes.size(), sizeof(JobInfo)));
        return info;
    }
};

// Each case sets the six tag bytes in the device mode and the temp folder, then checks the name.
// The name is the folder, a backslash added when the folder lacks one, up to four tag characters,
// the number as four upper-case hex digits (26 gives 001A), and .tmp.
TEST_F(PageSpoolTest, FileNamesCarryTheTagAndFourHexDigits) {
    const struct {
        const char* folder;
        const char tag[7];
        DWORD number;
        const char* expected;
    } cases[] = {
        {"C:\\Temp\\", "RT31\0 ", 1, "C:\\Temp\\RT310001.tmp"},
        {"C:\\Temp\\", "RT31\0 ", 26, "C:\\Temp\\RT31001A.tmp"},
        {"C:\\Temp", "RT31\0 ", 0xFFFF, "C:\\Temp\\RT31FFFF.tmp"},
        {"C:\\Temp\\", "AB\0\0  ", 2, "C:\\Temp\\AB0002.tmp"},
        // Only the four tag characters before the terminator count, and none may leave the folder.
        {"C:\\Temp\\", "ABCDEF", 3, "C:\\Temp\\ABCD0003.tmp"},
        {"C:\\Temp\\", "..\\x\0 ", 4, "C:\\Temp\\___x0004.tmp"},
        {"C:\\Temp\\", "a/:b\0 ", 5, "C:\\Temp\\a__b0005.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Job job;
        // unique4 receives all six bytes, terminator and padding included; the expected names show
        // that only characters before the first zero, at most four, are used.
        std::memcpy(job.devmode.priv.unique4, c.tag, 6);
        const std::u16string folder = job_test::Wide(c.folder);
        // tempFolder holds 16-bit characters, so the copy is (length + 1) * 2 bytes to bring the
        // terminator along.
        std::memcpy(job.state->tempFolder, folder.c_str(), (folder.size() + 1) * 2);
        EXPECT_EQ(job.SpoolName(c.number), c.expected);
    }
    // A path that does not fit MAX_PATH characters with its zero is refused: 259 characters
    // fit, 260 do not.
    const struct {
        // Worked lengths: 3 for C:\, the folder, 1 for its backslash and 12 for RT310001.tmp. So
        // 243 gives 259 characters, which fit with the zero, and 244 gives 260, which do not.
        size_t folderCharacters;  // the folder's name between "C:\\" and its final backslash
        bool fits;
    } limits[] = {{243, true}, {244, false}, {250, false}};
    for (const auto& c : limits) {
        SCOPED_TRACE(c.folderCharacters);
        Job job;
        std::memcpy(job.devmode.priv.unique4, "RT31\0 ", 6);
        const std::u16string folder = u"C:\\" + std::u16string(c.folderCharacters, u'f') + u"\\";
        std::memcpy(job.state->tempFolder, folder.c_str(), (folder.size() + 1) * 2);
        WCHAR path[MAX_PATH];
        // PageSpoolPath returns a BOOL, so it is turned into a bool before being compared with the
        // expected outcome.
        ASSERT_EQ(PageSpoolPath(job.state.get(), 1, path) != FALSE, c.fits);
        if (c.fits) {
            // At the limit, the name fills the buffer exactly, leaving room only for its zero.
            EXPECT_EQ(std::u16string(path).size(), size_t(MAX_PATH - 1));
        }
    }
}

// A top-down B,G,R band of a 5-pixel-wide page whose pixel (x, y) is (x, y, 7).
ImageBuffer BandOfPage(LONG top, LONG rows) {
    // AllocImage24Rgb chooses the buffer and its stride; the caller releases the band with
    // FreeImage, as the spool test does.
    ImageBuffer band;
    EXPECT_TRUE(AllocImage24Rgb(&band, 5, rows));
    for (LONG r = 0; r < rows; ++r) {
        for (LONG x = 0; x < 5; ++x) {
            // Only the 15 pixel bytes of each row are written. The byte order is blue, green, red:
            // blue is x, green is the row's y on the whole page (top + r) and red is 7.
            BYTE* p = band.bits + size_t(r) * band.stride + size_t(x) * 3;
            p[0] = BYTE(x);
            p[1] = BYTE(top + r);
            p[2] = 7;
        }
    }
    return band;
}

TEST_F(PageSpoolTest, SpoolFileIsABottomUpBmpWithTrailer) {
    Job job;
    // One page of 5 x 3 pixels. Starting it makes its file the job's current spool path and sets
    // JS_PAGE_WRITTEN.
    job.Spool(1, {5, 3});
    const std::string name = job.SpoolName(1);
    EXPECT_EQ(Narrow(job.state->spoolPath), name);
    EXPECT_TRUE(job.state->info.state & JS_PAGE_WRITTEN);
    // Bands come from the bottom of the page upwards.
    ImageBuffer bottom = BandOfPage(1, 2), top = BandOfPage(0, 1);
    ASSERT_TRUE(WritePageBand(job.state.get(), &bottom));
    ASSERT_TRUE(WritePageBand(job.state.get(), &top));
    PageSpoolTrailer trailer{};
    trailer.devmode = job.devmode;
    trailer.content = RECT{1, 0, 4, 3};
    ASSERT_TRUE(WritePageTrailer(job.state.get(), &trailer));

    // 54 header bytes (14 for the file header, 40 for the info header) come before 48 pixel bytes:
    // 3 rows of 15 bytes, each padded to 16. Height 3 is positive, which marks a bottom-up image,
    // and the 16 zeros fill the remaining info-header fields.
    std::string expected = "BM" + Le32(54 + 48) + Le32(0) + Le32(54) + Le32(40) + Le32(5) + Le32(3) + Le16(1) +
                           Le16(24) + Le32(0) + Le32(48) + std::string(16, '\0');
    // The file stores page row 2 first and row 0 last, and each row ends in one pad byte.
    for (int y = 2; y >= 0; --y) {
        for (int x = 0; x < 5; ++x) expected += std::string{char(x), char(y), char(7)};
        expected += '\0';
    }
    // After the pixels, the trailer appears as its raw bytes.
    expected += std::string(reinterpret_cast<const char*>(&trailer), sizeof trailer);
    EXPECT_EQ(machine.ReadFile(name), expected);

    ImageBuffer page;
    ASSERT_TRUE(ReadPageSpoolFile(&page, job.state->spoolPath));
    EXPECT_EQ(page.width, 5u);
    EXPECT_EQ(page.height, 3u);
    // Read back, pixel (4, 0) has blue 4 and green 0, so row 0 is again the top of the page in the
    // returned image.
    EXPECT_EQ(job_test::PixelAt(page, 4, 0)[0], 4);
    EXPECT_EQ(job_test::PixelAt(page, 4, 0)[1], 0);
    PageSpoolTrailer back{};
    ASSERT_TRUE(ReadPageSpoolTrailer(job.state->spoolPath, &back));
    // The trailer read from the file must match the one written, byte for byte.
    EXPECT_EQ(std::memcmp(&back, &trailer, sizeof trailer), 0);
    FreeImage(&page);
    FreeImage(&bottom);
    FreeImage(&top);

    // Only 24-bit bands go into the file.
    ImageBuffer grey;
    grey.width = 5;
    grey.height = 1;
    grey.bitsPerPixel = 8;
    grey.stride = 8;
    grey.size = 8;
    BYTE greyBits[8] = {};
    grey.bits = greyBits;
    EXPECT_FALSE(WritePageBand(job.state.get(), &grey));
}

// Builds a spool file from chosen header fields, followed by `tail` bytes of 0x22. The file-size
// field is derived from imageSize, not from tail, so the header and the actual contents can be
// made to disagree.
std::string SpoolBytes(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t imageSize,
                       size_t tail) {
    return "BM" + Le32(54 + imageSize) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(width)) +
           Le32(uint32_t(height)) + Le16(1) + Le16(bits) + Le32(compression) + Le32(imageSize) +
           std::string(16, '\0') + std::string(tail, '\x22');
}

// The reader accepts only a 24-bit, uncompressed, bottom-up image whose image size equals its
// padded rows, 3 pixels x 3 bytes padded to 12, times 2 rows, giving 24. The file must hold those
// rows followed by either nothing or exactly 1988 more bytes, the trailer. Any other length after
// the rows, a negative height, a 30-byte header or a zero width is refused.
TEST_F(PageSpoolTest, ReadBackRefusesFilesThatAreNotSpooledPages) {
    // 3 x 2 pixels: rows of 12 bytes, 24 bytes of pixels.
    const struct {
        const char* name;
        std::string bytes;
        bool page, trailer;
    } cases[] = {
        {"pixels only", SpoolBytes(3, 2, 24, 0, 24, 24), true, false},
        {"pixels and trailer", SpoolBytes(3, 2, 24, 0, 24, 24 + 1988), true, true},
        {"8-bit", SpoolBytes(3, 2, 8, 0, 8, 8), false, false},
        {"32-bit", SpoolBytes(3, 2, 32, 0, 24, 24), false, false},
        {"compressed", SpoolBytes(3, 2, 24, 1, 24, 24), false, false},
        {"top-down", SpoolBytes(3, -2, 24, 0, 24, 24), false, false},
        {"image size not the rows", SpoolBytes(3, 2, 24, 0, 20, 24), false, false},
        {"image size past the file", SpoolBytes(3, 2, 24, 0, 0x7FFFFF00u, 24), false, false},
        {"rows cut short", SpoolBytes(3, 2, 24, 0, 24, 23), false, false},
        {"trailer cut short", SpoolBytes(3, 2, 24, 0, 24, 24 + 1000), false, false},
        {"bytes after the trailer", SpoolBytes(3, 2, 24, 0, 24, 24 + 1988 + 1), false, false},
        {"header only", SpoolBytes(3, 2, 24, 0, 24, 0).substr(0, 30), false, false},
        {"zero width", SpoolBytes(0, 2, 24, 0, 0, 0), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file before it is read.
        machine.WriteFile("C:\\Temp\\page.tmp", c.bytes);
        ImageBuffer image;
        EXPECT_EQ(ReadPageSpoolFile(&image, u"C:\\Temp\\page.tmp"), c.page ? TRUE : FALSE);
        // A refused file must leave bits null, and an accepted one must leave them set.
        EXPECT_EQ(image.bits != nullptr, c.page);
        // Seen in place, the same files are refused, and a page shows the same pixels.
        MappedPageSpool mapped;
        // Mapping the file in place must refuse the same files, and for a page it must agree with
        // the read copy in size, stride, flags and every pixel byte.
        EXPECT_EQ(MapPageSpoolFile(&mapped, u"C:\\Temp\\page.tmp"), c.page ? TRUE : FALSE);
        EXPECT_EQ(mapped.image.bits != nullptr, c.page);
        if (c.page && image.bits && mapped.image.bits) {
            EXPECT_EQ(mapped.image.width, image.width);
            EXPECT_EQ(mapped.image.height, image.height);
            EXPECT_EQ(mapped.image.stride, image.stride);
            EXPECT_EQ(mapped.image.flags, image.flags);
            ASSERT_EQ(mapped.image.size, image.size);
            EXPECT_EQ(std::memcmp(mapped.image.bits, image.bits, image.size), 0);
        }
        UnmapPageSpoolFile(&mapped);
        // Unmapping clears the view pointer whether or not the map succeeded.
        EXPECT_EQ(mapped.view, nullptr);
        FreeImage(&image);
        PageSpoolTrailer trailer;
        // Only the pixels-and-trailer file yields a trailer.
        EXPECT_EQ(ReadPageSpoolTrailer(u"C:\\Temp\\page.tmp", &trailer), c.trailer ? TRUE : FALSE);
    }
}

// The command library makes the negative in the band it is handed: through the mapped page,
// those writes stay in the process and the page's file keeps its bytes; the file can go once
// the page is unmapped.
TEST_F(PageSpoolTest, WritesIntoAMappedPageLeaveItsFileAlone) {
    // A valid 3 x 2 page with its trailer, in which every byte after the header is 0x22.
    const std::string bytes = SpoolBytes(3, 2, 24, 0, 24, 24 + 1988);
    machine.WriteFile("C:\\Temp\\page.tmp", bytes);
    MappedPageSpool mapped;
    ASSERT_TRUE(MapPageSpoolFile(&mapped, u"C:\\Temp\\page.tmp"));
    ASSERT_NE(mapped.image.bits, nullptr);
    // Inverting every pixel byte through the map changes what the process sees (0x22 becomes
    // ~0x22), while the file keeps exactly the bytes written, so the mapped view is private to the
    // process.
    for (DWORD i = 0; i < mapped.image.size; ++i) mapped.image.bits[i] = BYTE(~mapped.image.bits[i]);
    EXPECT_EQ(mapped.image.bits[0], BYTE(~0x22));
    EXPECT_EQ(machine.ReadFile("C:\\Temp\\page.tmp"), bytes);
    UnmapPageSpoolFile(&mapped);
    UnmapPageSpoolFile(&mapped);  // a second time does nothing
    // Deleting succeeds once the page is unmapped, so the unmapped page keeps nothing open on the
    // file.
    EXPECT_TRUE(DeleteFileW(u"C:\\Temp\\page.tmp"));
    // Mapping a file that no longer exists fails and leaves bits null; a null output or a null
    // path is also refused.
    EXPECT_FALSE(MapPageSpoolFile(&mapped, u"C:\\Temp\\page.tmp"));
    EXPECT_EQ(mapped.image.bits, nullptr);
    EXPECT_FALSE(MapPageSpoolFile(nullptr, u"C:\\Temp\\page.tmp"));
    EXPECT_FALSE(MapPageSpoolFile(&mapped, nullptr));
}

TEST_F(PageSpoolTest, TrailerIsNotWrittenWhereAForgedHeaderPoints) {
    Job job;
    job.Spool(1, {3, 2});
    const std::string name = job.SpoolName(1);
    // The page's file is replaced after it was started, with a header claiming 0x40000000 bytes of
    // pixels where the file holds only 24.
    const std::string forged = SpoolBytes(3, 2, 24, 0, 0x40000000u, 24);
    machine.WriteFile(name, forged);
    PageSpoolTrailer trailer{};
    // WritePageTrailer must refuse instead of writing at the offset the header points to, and the
    // file must stay exactly as forged.
    EXPECT_FALSE(WritePageTrailer(job.state.get(), &trailer));
    EXPECT_EQ(machine.ReadFile(name), forged);
}

TEST_F(PageSpoolTest, SinglePageJobLeavesNothingBehind) {
    Job job;
    // The default 12 x 8 page is wider than tall, hence landscape 1; the sheet is the page itself
    // with one tile.
    job.Spool(1);
    const std::string name = job.SpoolName(1);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(job.state->info.pages_spooled, 1u);
    EXPECT_EQ(job.state->info.state, JS_PAGE_WRITTEN | JS_INFO_TAKEN);
    EXPECT_EQ(job.state->info.tiles_per_sheet, 1u);
    EXPECT_EQ(job.state->info.sheet_width, 12);
    EXPECT_EQ(job.state->info.landscape, 1u);
    // While the job runs, the record is held in memory only; no record file exists yet.
    EXPECT_FALSE(Exists(InfoPath(job)));
    // At the end of a single plain page, the spool file is deleted, no record is stored, and
    // JS_INFO_TAKEN is cleared.
    ASSERT_TRUE(EndJobState(job.state.get(), job.Device(1)));
    EXPECT_FALSE(Exists(name));
    EXPECT_FALSE(Exists(InfoPath(job)));
    EXPECT_FALSE(job.state->info.state & JS_INFO_TAKEN);
}

TEST_F(PageSpoolTest, SplitPagesWaitForTheNextJob) {
    Job first;
    // main_splitscreen 4 makes the job accumulate pages for a 2 x 2 split sheet. Three pages do
    // not fill it, so at the end their files stay and the record is stored with 3 spooled and 0
    // placed.
    first.devmode.priv.main_splitscreen = 4;
    first.SpoolWhole(3);
    EXPECT_EQ(first.state->info.state & (JS_ACCUMULATE | JS_SPLIT | JS_INFO_TAKEN),
              JS_ACCUMULATE | JS_SPLIT | JS_INFO_TAKEN);
    ASSERT_TRUE(EndJobState(first.state.get(), first.Device(3)));
    for (DWORD n = 1; n <= 3; ++n) EXPECT_TRUE(Exists(first.SpoolName(n))) << n;
    auto stored = StoredInfo(first);
    EXPECT_EQ(stored->pages_spooled, 3u);
    EXPECT_EQ(stored->pages_placed, 0u);
    EXPECT_EQ(stored->columns, 2u);
    EXPECT_EQ(stored->rows, 2u);

    // The next job continues the numbering and, once the sheet is placed and sent, clears up.
    Job second;
    second.devmode.priv.main_splitscreen = 4;
    second.SpoolWhole(1);
    EXPECT_EQ(second.state->info.pages_spooled, 4u);
    EXPECT_EQ(Narrow(second.state->spoolPath), second.SpoolName(4));
    // backup keeps the stored record as it was when this job started: 3 pages.
    EXPECT_EQ(second.state->backup.pages_spooled, 3u);
    EXPECT_FALSE(second.state->info.state & JS_END_OF_DOC);
    // With all four pages placed and one sheet counted as sent, ending the job deletes all four
    // files and the stored record.
    second.state->info.pages_placed = 4;
    second.state->info.sheets_sent = 1;
    ASSERT_TRUE(EndJobState(second.state.get(), second.Device(1)));
    for (DWORD n = 1; n <= 4; ++n) EXPECT_FALSE(Exists(second.SpoolName(n))) << n;
    EXPECT_FALSE(Exists(InfoPath(second)));
}

// Each case leaves three pages waiting from a first job, then spools one more in a second job and
// ends it with the given failure flag and sheet count. Afterwards, files 1 to 4 are either all
// kept or all deleted.
TEST_F(PageSpoolTest, JobEndsByFailureAndPrintNow) {
    const struct {
        const char* name;
        bool failed;
        DWORD sheetsSent;
        bool printNow;
        bool pagesKept;
        DWORD storedPages;  // 0: no record
    } cases[] = {
        // Failing before any sheet went out restores the record of the job's start.
        {"failed before a sheet", true, 0, false, true, 3},
        // Failing after a sheet went out discards the accumulation.
        {"failed after a sheet", true, 1, false, false, 0},
        // Still accumulating: the record now counts the job's page.
        {"accumulating", false, 0, false, true, 4},
        // Print-now flushes the pending pages with the job.
        {"print now", false, 0, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job first;
        first.devmode.priv.main_splitscreen = 4;
        first.SpoolWhole(3);
        ASSERT_TRUE(EndJobState(first.state.get(), first.Device(3)));

        Job second;
        second.devmode.priv.main_splitscreen = 4;
        // DMPF_PRINT_NOW turns accumulation off for this job, as checked below, so its pages go
        // with the pending ones.
        if (c.printNow) second.devmode.priv.flags |= DMPF_PRINT_NOW;
        second.SpoolWhole(1);
        if (c.printNow) {
            EXPECT_FALSE(second.state->info.state & JS_ACCUMULATE);
        }
        second.state->info.sheets_sent = c.sheetsSent;
        // The failure is set in the Job's flags, which EndJobState reads through the device's
        // jobFlags pointer.
        if (c.failed) second.flags |= graphics::JOBF_FAILED;
        ASSERT_TRUE(EndJobState(second.state.get(), second.Device(1)));
        for (DWORD n = 1; n <= 4; ++n) EXPECT_EQ(Exists(second.SpoolName(n)), c.pagesKept) << n;
        ASSERT_EQ(Exists(InfoPath(second)), c.storedPages != 0);
        if (c.storedPages) {
            EXPECT_EQ(StoredInfo(second)->pages_spooled, c.storedPages);
        }
        // Leave a clean machine for the next case.
        for (DWORD n = 1; n <= 4; ++n) DeleteFileW(job_test::Wide(second.SpoolName(n)).c_str());
        // The record goes too, so the next case starts with no waiting pages.
        DeleteFileW(second.state->jobInfoPath);
    }
}

// Waiting pages whose files are not whole (cut short, or missing) are dropped; the whole pages
// after them take their numbers, so that the record names whole pages only.
TEST_F(PageSpoolTest, WaitingPagesNotWholeAreDropped) {
    const struct {
        const char* name;
        std::vector<DWORD> cut;      // pages cut to half, of 4 (0 of them placed)
        std::vector<DWORD> missing;  // pages whose file is gone
        std::vector<DWORD> dropped;  // the places said
    } cases[] = {
        {"none", {}, {}, {}},
        {"the last", {4}, {}, {4}},
        {"one between", {2}, {}, {2}},
        {"two, one missing", {1}, {3}, {1, 3}},
        {"all", {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job first;
        first.devmode.priv.main_splitscreen = 4;
        first.devmode.priv.flags |= DMPF_PRINT_NOW;
        first.SpoolWhole(4);
        // The check works on a copy of the job's record, so the job's own record is left as it
        // was.
        JobInfo info = first.state->info;
        // Halving a file leaves it shorter than its header and trailer promise, so that page no
        // longer counts as whole.
        for (DWORD n : c.cut) {
            const auto host = machine.Host(first.SpoolName(n));
            std::filesystem::resize_file(host, std::filesystem::file_size(host) / 2);
        }
        for (DWORD n : c.missing) DeleteFileW(job_test::Wide(first.SpoolName(n)).c_str());
        DWORD dropped[8] = {};
        // Returns how many pages were dropped and lists their numbers as they were before
        // renumbering, up to 8 entries. With page 1 cut and page 3 missing, it lists 1 and 3, and
        // pages 2 and 4 become pages 1 and 2.
        const DWORD count = DropBrokenWaitingPages(&info, first.state->tempFolder, dropped, 8);
        EXPECT_EQ(std::vector<DWORD>(dropped, dropped + count), c.dropped);
        EXPECT_EQ(info.pages_spooled, 4u - count);
        // Afterwards, exactly the first pages_spooled numbers read as pages; any number after them
        // does not.
        for (DWORD n = 1; n <= 4; ++n) {
            ImageBuffer page{};
            EXPECT_EQ(ReadPageSpoolFile(&page, job_test::Wide(first.SpoolName(n)).c_str()) != FALSE,
                      n <= info.pages_spooled)
                << n;
            graphics_job::FreeImage(&page);
            DeleteFileW(job_test::Wide(first.SpoolName(n)).c_str());
        }
    }
}

TEST_F(PageSpoolTest, UnsoundStoredRecordsAreNotContinued) {
    // Each case spoils one field of a record that otherwise holds 3 spooled pages. 0xFFFFFFFF
    // pages exceed what four hex digits can name, 9 placed exceeds 3 spooled, and 65 columns, a 9
    // x 8 grid of 72 or 100 tiles exceed 64 slots.
    const struct {
        const char* name;
        void (*spoil)(JobInfo*);
    } cases[] = {
        {"page count beyond file names", [](JobInfo* i) { i->pages_spooled = 0xFFFFFFFFu; }},
        {"more placed than spooled", [](JobInfo* i) { i->pages_placed = 9; }},
        {"columns beyond the slots", [](JobInfo* i) { i->columns = 65; }},
        {"grid beyond the slots", [](JobInfo* i) { i->columns = 9; i->rows = 8; }},
        {"tiles beyond the slots", [](JobInfo* i) { i->tiles_per_sheet = 100; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.devmode.priv.main_splitscreen = 4;
        auto info = std::make_unique<JobInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->pages_spooled = 3;
        c.spoil(info.get());
        EXPECT_FALSE(IsUsableJobInfo(*info));
        machine.WriteFile(InfoPath(job), std::string(reinterpret_cast<const char*>(info.get()), sizeof *info));
        // Finding an unusable record, the next job does not continue it: its count starts at 1 and
        // its backup stays zero.
        job.Spool(1);
        EXPECT_EQ(job.state->info.pages_spooled, 1u);
        EXPECT_EQ(job.state->backup.pages_spooled, 0u);
        DeleteFileW(job.state->jobInfoPath);
    }
}

// The resize module stays null here, so only settings needing no resizing succeed: interpolation 2
// or 255, with no enlarge, no split, no thumbnail and laminate 0. A failed init sets JOBF_FAILED
// in the Job's flags.
TEST_F(PageSpoolTest, InitTakesTheDeviceAndFailsWithoutNeededLibraries) {
    const struct {
        const char* name;
        WORD interpolation, enlarge, split, laminate;
        DWORD flags;
        bool ok;
    } cases[] = {
        {"nothing to resize", 2, 0, 1, 0, 0, true},
        {"no interpolation", 255, 0, 1, 0, 0, true},
        {"bilinear needs resize", 1, 0, 1, 0, 0, false},
        {"enlarge needs resize", 2, 1, 1, 0, 0, false},
        {"split needs resize", 2, 0, 2, 0, 0, false},
        {"thumbnail needs resize", 2, 0, 1, 0, DMPF_SAVE_THUMBNAIL, false},
        {"template laminate", 2, 0, 1, 5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.devmode.priv.main_interpolation = c.interpolation;
        job.devmode.priv.main_enlarge = c.enlarge;
        job.devmode.priv.main_splitscreen = c.split;
        job.devmode.priv.laminate = c.laminate;
        job.devmode.priv.flags = c.flags;
        JobDevice device = job.Device(1);
        // The job id comes from the device and is checked to be taken even when init fails, like
        // the geometry, device name and temp folder.
        device.jobId = 17;
        PageGeometry geometry;
        device.geometry = &geometry;
        EXPECT_EQ(InitJobState(job.state.get(), device), c.ok ? TRUE : FALSE);
        EXPECT_EQ((job.flags & graphics::JOBF_FAILED) != 0, !c.ok);
        EXPECT_EQ(job.state->jobId, 17u);
        EXPECT_EQ(job.state->geometry, &geometry);
        EXPECT_EQ(std::u16string(job.state->deviceName), u"RT-310 Series");
        EXPECT_EQ(job.state->tempFolder[0], u'C');
        EXPECT_EQ(job.state->resize.module, nullptr);
    }
}

// A spooler job that the user deletes while the job runs fails the job at its end; pages of
// an accumulation then wait as they did before the job.
TEST_F(PageSpoolTest, DeletedSpoolerJobRestoresTheRecordOfItsStart) {
    // A printer installed in the spooler gives a real handle and the path of its stored record,
    // which both jobs share.
    ASSERT_TRUE(testing_support::InstallTestPrinter());
    testing_support::PrinterHandle handle(testing_support::OpenTestPrinter());
    ASSERT_TRUE(handle);
    WCHAR infoPath[MAX_PATH];
    ASSERT_TRUE(JobInfoPath(handle.get(), infoPath));

    const struct {
        const char* name;
        bool cancel;
        DWORD storedPages;
        bool failed;
    } cases[] = {{"job runs on", false, 4, false}, {"job deleted", true, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job first;
        first.printer = handle.get();
        first.devmode.priv.main_splitscreen = 4;
        // The record path is copied in directly so each Job reads and writes that printer's
        // record.
        std::memcpy(first.state->jobInfoPath, infoPath, sizeof infoPath);
        first.SpoolWhole(3);
        ASSERT_TRUE(EndJobState(first.state.get(), first.Device(3)));

        Job second;
        second.printer = handle.get();
        second.devmode.priv.main_splitscreen = 4;
        std::memcpy(second.state->jobInfoPath, infoPath, sizeof infoPath);
        WCHAR docName[] = u"picture";
        DOC_INFO_1W doc{docName, nullptr, nullptr};
        // Starting a document on the printer gives the second job a spooler job id. Cancelling
        // that job with JOB_CONTROL_CANCEL is what makes its end count as failed.
        second.jobId = StartDocPrinterW(handle.get(), 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(second.jobId, 0u);
        second.state->jobId = second.jobId;
        second.SpoolWhole(1);
        if (c.cancel) {
            ASSERT_TRUE(SetJobW(handle.get(), second.jobId, 0, nullptr, JOB_CONTROL_CANCEL));
        }
        ASSERT_TRUE(EndJobState(second.state.get(), second.Device(1)));
        EXPECT_EQ((second.flags & graphics::JOBF_FAILED) != 0, c.failed);
        // If the job runs on, the record counts 4 pages; if it is deleted, the record falls back
        // to the 3 of the job's start. In both cases, all four files stay.
        EXPECT_EQ(StoredInfo(second)->pages_spooled, c.storedPages);
        for (DWORD n = 1; n <= 4; ++n) EXPECT_TRUE(Exists(second.SpoolName(n))) << n;
        // Aborting ends the started document so the next case begins without it.
        AbortPrinter(handle.get());
        for (DWORD n = 1; n <= 4; ++n) DeleteFileW(job_test::Wide(second.SpoolName(n)).c_str());
        DeleteFileW(infoPath);
    }
}

// One split-sheet expectation: the device-mode inputs and the sheet size and margins handed to
// PlanSplitSheet, then the grid, tile size, landscape flag, tile origins by slot and slot numbers
// by grid cell it should produce.
struct SplitCase {
    const char* name;
    WORD split;
    LONG sheetWidth, sheetHeight;
    RECT margins;
    WORD gap;
    short orientation;
    WORD rotation, screenOrder;
    DWORD columns, rows;
    LONG tileWidth, tileHeight;
    DWORD landscape;
    std::vector<std::pair<LONG, LONG>> origins;  // by slot
    std::vector<std::vector<LONG>> order;        // [column][row]
};

TEST(SplitSheetTest, GridOrderAndOrigins) {
    // Worked numbers: two across 1800 x 1200 with gap 10 gives 900-wide cells, and a gap on each
    // side leaves 880 x 1180 tiles at x 10 and 910. At 180 with margins 10, 20, 30, 40 and gap 5,
    // the 1160 x 1740 area splits into two 870-high cells, giving 1150 x 860 tiles, slot 1 at (15,
    // 25) and slot 0 below it at (15, 895).
    const SplitCase cases[] = {
        {"two across a wide paper", 2, 1800, 1200, {0, 0, 0, 0}, 10, DMORIENT_PORTRAIT, 0, 0, 2, 1, 880, 1180, 0,
         {{10, 10}, {910, 10}}, {{0}, {1}}},
        {"four, rows first", 4, 1200, 1800, {0, 0, 0, 0}, 0, DMORIENT_PORTRAIT, 0, 1, 2, 2, 600, 900, 0,
         {{0, 0}, {600, 0}, {0, 900}, {600, 900}}, {{0, 2}, {1, 3}}},
        {"four on a turned sheet", 4, 1800, 1200, {0, 0, 0, 0}, 0, DMORIENT_PORTRAIT, 1, 0, 2, 2, 900, 600, 1,
         {{0, 600}, {900, 600}, {0, 0}, {900, 0}}, {{2, 0}, {3, 1}}},
        {"four at 270, columns first", 4, 1800, 1200, {0, 0, 0, 0}, 0, DMORIENT_PORTRAIT, 3, 1, 2, 2, 900, 600, 1,
         {{900, 0}, {900, 600}, {0, 0}, {0, 600}}, {{2, 3}, {0, 1}}},
        {"two with margins at 180", 2, 1200, 1800, {10, 20, 30, 40}, 5, DMORIENT_PORTRAIT, 2, 0, 1, 2, 1150, 860, 1,
         {{15, 895}, {15, 25}}, {{1, 0}}},
        {"other counts are one picture", 3, 1200, 1800, {0, 0, 0, 0}, 10, DMORIENT_PORTRAIT, 0, 0, 1, 1, 1180, 1780,
         0, {{0, 0}}, {{0}}},
    };
    // In these cases, landscape is 1 exactly where rotation_code is non-zero, whatever the sheet's
    // shape. Split 3 gives one tile shrunk by the gap on each side but placed at (0, 0).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode d = MakeDevMode();
        d.dm.dmOrientation = c.orientation;
        d.priv.main_splitscreen = c.split;
        d.priv.split_gap = c.gap;
        d.priv.rotation_code = c.rotation;
        d.priv.main_screenorder = c.screenOrder;
        auto info = std::make_unique<JobInfo>();
        // The record starts all zero, so fields the planner leaves alone have a known value.
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        PlanSplitSheet(info.get(), &d, c.sheetWidth, c.sheetHeight, c.margins);
        EXPECT_EQ(info->columns, c.columns);
        EXPECT_EQ(info->rows, c.rows);
        EXPECT_EQ(info->tiles_per_sheet, c.columns * c.rows);
        EXPECT_EQ(info->tile_width, c.tileWidth);
        EXPECT_EQ(info->tile_height, c.tileHeight);
        EXPECT_EQ(info->landscape, c.landscape);
        EXPECT_EQ(info->sheet_width, c.sheetWidth);
        for (size_t i = 0; i < c.origins.size(); ++i) {
            EXPECT_EQ(info->tile_origin[i][0], c.origins[i].first) << "slot " << i;
            EXPECT_EQ(info->tile_origin[i][1], c.origins[i].second) << "slot " << i;
        }
        // order maps a grid cell to its slot. In "four, rows first", slots run across each row, so
        // column 0 holds slots 0 and 2.
        for (size_t col = 0; col < c.order.size(); ++col)
            for (size_t row = 0; row < c.order[col].size(); ++row)
                EXPECT_EQ(info->tile_order[col][row], c.order[col][row]) << col << "," << row;
    }
}

TEST_F(PageSpoolTest, LayoutPaperPlansItsSheetWithinTheSlots) {
    const struct {
        const char* name;
        uint32_t columns, rows;
        uint16_t byColumn;
        DWORD tiles;
        std::vector<std::pair<LONG, LONG>> origins;
    } cases[] = {
        {"two by two, rows first", 2, 2, 0, 4, {{105, 207}, {405, 207}, {105, 607}, {405, 607}}},
        {"two by two, columns first", 2, 2, 1, 4, {{105, 207}, {105, 607}, {405, 207}, {405, 607}}},
        {"eight by eight fills the slots", 8, 8, 0, 64, {{105, 207}}},
        // Grids the 64 slots cannot hold, or without cells, are taken as one picture.
        {"nine by eight", 9, 8, 0, 1, {{0, 0}}},
        {"no columns", 0, 4, 0, 1, {{0, 0}}},
        {"huge rows", 1, 0x40000001u, 0, 1, {{0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto builder = testing_support::DescriptionBuilder::Minimal();
        // The description gets one layout option with this grid and a flag choosing whether slots
        // run down columns first.
        builder.AddLayout(c.columns, c.rows, c.byColumn);
        auto& option = builder.Option(FEATURE_NUP_LAYOUT, 0);
        // As the expectations show, offsets 20 and 24 give the 2400 x 1800 sheet. Offsets 36 and
        // 40 give the first cell's origin, to which the paper's inset of 5 and 7 is added (105,
        // 207), and 44 and 48 give the 300 and 400 step between cells.
        option.I32(20, 2400).I32(24, 1800).I32(36, 100).I32(40, 200).I32(44, 300).I32(48, 400);
        auto description = builder.Load();
        ASSERT_NE(description, nullptr);
        Job job;
        job.description = description.get();
        job.paper = MakePaper(1016, 1524, {0, 0, 0, 0}, {5, 7, 0, 0}, 1200, 900, 0);
        job.devmode.priv.use_margins = 1;
        // Spooling a page on this paper makes both the job and the page layout ones, with tiles
        // 1200 wide and the sheet landscape.
        job.Spool(1, {1190, 893});
        const JobInfo& info = job.state->info;
        EXPECT_EQ(info.state & (JS_LAYOUT_JOB | JS_LAYOUT_PAGE), JS_LAYOUT_JOB | JS_LAYOUT_PAGE);
        EXPECT_EQ(info.tiles_per_sheet, c.tiles);
        EXPECT_EQ(info.sheet_width, 2400);
        EXPECT_EQ(info.sheet_height, 1800);
        EXPECT_EQ(info.tile_width, 1200);
        EXPECT_EQ(info.landscape, 1u);
        for (size_t i = 0; i < c.origins.size(); ++i) {
            EXPECT_EQ(info.tile_origin[i][0], c.origins[i].first) << i;
            EXPECT_EQ(info.tile_origin[i][1], c.origins[i].second) << i;
        }
        // With 64 slots, the last one sits seven steps from the first in each direction.
        if (c.tiles == 64) {
            EXPECT_EQ(info.tile_origin[63][0], 105 + 7 * 300);
            EXPECT_EQ(info.tile_origin[63][1], 207 + 7 * 400);
        }
        // The job keeps a copy of the first 60 bytes of the layout option's record.
        EXPECT_EQ(std::memcmp(job.state->layoutRecord, reinterpret_cast<const BYTE*>(GetOptionAt(description.get(),
                                                                                                  FEATURE_NUP_LAYOUT, 0)),
                              60),
                  0);
        // Each case ends its job before the next case builds a new one.
        EndJobState(job.state.get(), job.Device(1));
    }
}

TEST_F(PageSpoolTest, PlainPagesTakeTheirSheet) {
    const struct {
        const char* name;
        WORD useMargins;
        SIZE page;
        LONG sheetW, sheetH, tileW, tileH, originX, originY;
        DWORD landscape;
    } cases[] = {
        {"page is the sheet", 0, {1200, 1800}, 1200, 1800, 1200, 1800, 0, 0, 0},
        {"wide page is the sheet", 0, {1800, 1200}, 1800, 1200, 1800, 1200, 0, 0, 1},
        // With margins the sheet is the paper and the page lies in its shape at the inset.
        {"margins, page across", 1, {1700, 1100}, 1200, 1800, 1100, 1700, 30, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        // The paper is 1200 x 1800 with insets 30, 40, 50 and 60.
        job.paper = MakePaper(1016, 1524, {0, 0, 0, 0}, {30, 40, 50, 60}, 1200, 1800);
        job.devmode.priv.use_margins = c.useMargins;
        job.devmode.priv.chart_grid = 3;
        // Without margins, the sheet is the page itself, landscape when wider than tall. With
        // margins, the 1700 x 1100 page is turned into the paper's upright shape as an 1100 x 1700
        // tile at the inset (30, 40).
        job.Spool(1, c.page);
        const JobInfo& info = job.state->info;
        EXPECT_EQ(info.sheet_width, c.sheetW);
        EXPECT_EQ(info.sheet_height, c.sheetH);
        EXPECT_EQ(info.tile_width, c.tileW);
        EXPECT_EQ(info.tile_height, c.tileH);
        EXPECT_EQ(info.tile_origin[0][0], c.originX);
        EXPECT_EQ(info.tile_origin[0][1], c.originY);
        EXPECT_EQ(info.landscape, c.landscape);
        // chart_grid 3 comes back as three chart columns, and the preview's right edge and
        // pageHeight follow the page size.
        EXPECT_EQ(job.state->chartColumns, 3u);
        EXPECT_EQ(job.state->previewRect.right, c.page.cx);
        EXPECT_EQ(job.state->pageHeight, c.page.cy);
        EndJobState(job.state.get(), job.Device(1));
    }
}

// A page on a layout paper in a job that started on a plain paper is one centred tile of the
// first page's paper: tile turned to the sheet's orientation, origin halves truncated, and
// the device mode takes the first page's paper id and cut count; a plain page after it is a
// plain page again.
TEST_F(PageSpoolTest, LayoutPaperPageInAJobThatStartedOnAPlainPaper) {
    const struct {
        const char* name;
        SIZE page;
        LONG tileW, tileH, originX, originY;
    } cases[] = {
        {"wide page turned", {1695, 1101}, 1101, 1695, 49, 52},  // (1200 - 1101) / 2, (1800 - 1695) / 2
        {"tall page as it is", {1101, 1695}, 1101, 1695, 49, 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.devmode.priv.paper_id = 5;
        job.devmode.priv.cutcount_div = 3;
        job.devmode.priv.cutcount_act = 1;
        // The first page is plain, on 1200 x 1800 paper, with paper id 5 and cut values 3 and 1,
        // and it fixes the job's sheet.
        ASSERT_TRUE(BeginPageSpool(job.state.get(), job.Device(1), {1200, 1800}));
        // The second page switches to a 2400 x 1800 layout paper, with a different paper id and
        // cut values and the layout-paper flag set.
        job.paper = MakePaper(1016, 1524, {0, 0, 0, 0}, {0, 0, 0, 0}, 2400, 1800, 0);
        job.devmode.priv.paper_id = 9;
        job.devmode.priv.cutcount_div = 7;
        job.devmode.priv.cutcount_act = 2;
        job.devmode.priv.flags |= DMPF_LAYOUT_PAPER;
        ASSERT_TRUE(BeginPageSpool(job.state.get(), job.Device(2), c.page));
        const JobInfo& info = job.state->info;
        // The page is marked as a layout page, but the job, having started plain, is not a layout
        // job.
        EXPECT_EQ(info.state & (JS_LAYOUT_PAGE | JS_LAYOUT_JOB), JS_LAYOUT_PAGE);
        EXPECT_EQ(info.tiles_per_sheet, 1u);
        EXPECT_EQ(info.sheet_width, 1200);
        EXPECT_EQ(info.sheet_height, 1800);
        EXPECT_EQ(info.landscape, 0u);
        EXPECT_EQ(info.tile_width, c.tileW);
        EXPECT_EQ(info.tile_height, c.tileH);
        // Both origins come from integer division, so the odd spare pixel (99 and 105) is dropped.
        EXPECT_EQ(info.tile_origin[0][0], c.originX);
        EXPECT_EQ(info.tile_origin[0][1], c.originY);
        // The device mode is rewritten for the first page's paper: id 5, cut divisor 3, cut count
        // 3, and the layout-paper flag cleared.
        EXPECT_EQ(job.devmode.priv.paper_id, 5);
        EXPECT_EQ(job.devmode.priv.cutcount_div, 3);
        EXPECT_EQ(job.devmode.priv.cutcount_act, 3);
        EXPECT_EQ(job.devmode.priv.flags & DMPF_LAYOUT_PAPER, 0u);
        job.paper = MakePaper(1016, 1524, {0, 0, 0, 0}, {0, 0, 0, 0}, 1200, 1800);
        // A plain page after it clears JS_LAYOUT_PAGE and puts its tile back at origin 0.
        ASSERT_TRUE(BeginPageSpool(job.state.get(), job.Device(3), {1200, 1800}));
        EXPECT_EQ(info.state & JS_LAYOUT_PAGE, 0u);
        EXPECT_EQ(info.tile_origin[0][0], 0);
        EndJobState(job.state.get(), job.Device(3));
    }
}

}  // namespace
