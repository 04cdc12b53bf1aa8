// The independent decoder on the library's own streams, and on corrupted ones.
#include <fstream>
#include <random>

#include "cmnd_test_support.h"
#include "jobdecode/jobdecode.h"

namespace cmnd_test {
namespace {

// Builds a page whose pixels are width × height × 3 bytes from a seeded std::mt19937, so equal
// seeds give equal pictures. Landscape is set only for angles 90 and 270. For example, Picture(4,
// 2, 0, 1) is 24 bytes and portrait.
PageSetup Picture(LONG width, LONG height, WORD angle, unsigned seed) {
    PageSetup page;
    page.width = width;
    page.height = height;
    page.angle = angle;
    page.landscape = angle == 90 || angle == 270;
    std::mt19937 random(seed);
    // The size_t cast comes before the multiply, so a wide page is not multiplied in LONG.
    page.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (BYTE& b : page.pixels) b = static_cast<BYTE>(random());
    return page;
}

// Runs one job while capture holds sink, and returns sink.Stream(), the bytes the decoder is
// given. Pages are taken by value and moved into RunJob.
Bytes LibraryStream(std::vector<PageSetup> pages, DriverDevMode dm = PlainDevMode(), const char* title = "Holiday") {
    Sink sink;
    Capture capture(sink);
    RunJob(dm, std::move(pages), title);
    return sink.Stream();
}

struct AcceptCase {
    const char* name;
    std::vector<PageSetup> pages;
};

class JobDecodeAccepts : public ::testing::TestWithParam<AcceptCase> {};

// Writes the stream itself, not through LibraryStream, because the row check below needs the
// individual sink.calls. The expected identifier, page size and media size are what PlainDevMode
// produces for every case.
TEST_P(JobDecodeAccepts, EveryStreamTheLibraryWrites) {
    const AcceptCase& c = GetParam();
    Sink sink;
    Capture capture(sink);
    RunJob(PlainDevMode(), c.pages, "Holiday");
    Bytes stream = sink.Stream();
    jobdecode::Job job = jobdecode::Decode(stream);
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    EXPECT_EQ(job.kind, jobdecode::Job::Kind::PrinterJob);
    EXPECT_EQ(job.title, "Holiday");
    EXPECT_EQ(job.identifier, "261214140509AB12");
    EXPECT_EQ(job.pageSizeText, "L");
    EXPECT_EQ(job.mediaSizeText, "1,2,3,-1");
    EXPECT_TRUE(job.tail);
    ASSERT_EQ(job.pages.size(), c.pages.size());
    // The pages' rasters are the rows the library wrote, one write per row.
    size_t call = 2;
    // Row writes start at call 2, after the job head (call 0) and the first page head (call 1).
    // After a page's rows, two calls are skipped. For TwoPages, page 0 rows are calls 2 and 3, and
    // page 1 rows start at 6.
    for (size_t p = 0; p < c.pages.size(); ++p) {
        const jobdecode::Page& page = job.pages[p];
        EXPECT_EQ(page.jobStart, p == 0);
        // A landscape page decodes with its sides swapped. Picture(9, 4, 90, …) decodes as 4 wide
        // and 9 high, so the swapped height also sets how many row writes to collect.
        bool turned = c.pages[p].landscape;
        EXPECT_EQ(page.width, static_cast<uint32_t>(turned ? c.pages[p].height : c.pages[p].width));
        EXPECT_EQ(page.height, static_cast<uint32_t>(turned ? c.pages[p].width : c.pages[p].height));
        Bytes raster;
        for (uint32_t row = 0; row < page.height; ++row) Append(raster, sink.calls[call++]);
        EXPECT_TRUE(raster == page.raster) << "page " << p;
        call += 2;  // page end, next page head
    }
}

// The cases cover one and several pages, all three turned angles and a 1000-pixel page whose rows
// are 3000 bytes each.
INSTANTIATE_TEST_SUITE_P(
    Streams, JobDecodeAccepts,
    ::testing::Values(AcceptCase{"OnePage", {Picture(4, 2, 0, 1)}},
                      AcceptCase{"TwoPages", {Picture(4, 2, 0, 1), Picture(7, 5, 0, 2)}},
                      AcceptCase{"ThreeAngles", {Picture(9, 4, 90, 3), Picture(6, 3, 180, 4), Picture(5, 8, 270, 5)}},
                      AcceptCase{"WidePage", {Picture(1000, 3, 0, 6)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobDecode, AcceptsEveryPadLength) {
    // Titles of every length from 0 to 64 move the first page's pad through 65 values,
    // and box counts from 0 to 31 through more.
    for (int length = 0; length <= 64; ++length)
        for (int boxes : {0, 7, 20, 31}) {
            // Each of the boxes gets a 1 × 1 rectangle. The decoder must then report exactly that
            // many boxes on page 0, and a pad of at least 5 bytes, whatever the title length.
            PageSetup page = Picture(3, 2, 0, 7);
            page.boxes.count = boxes;
            for (int i = 0; i < boxes; ++i) page.boxes.bounding[i] = RECT{0, 0, 1, 1};
            std::string title(static_cast<size_t>(length), 'x');
            jobdecode::Job job = jobdecode::Decode(LibraryStream({page, Picture(3, 2, 0, 8)}, PlainDevMode(), title.c_str()));
            ASSERT_TRUE(job.Ok()) << length << " " << boxes << "\n" << jobdecode::Describe(job);
            EXPECT_EQ(job.pages[0].boxes.size(), static_cast<size_t>(boxes));
            EXPECT_GE(job.pages[0].padLength, 5u);
        }
}

// corrupt changes a copy of the stream. offset takes the uncorrupted stream, so the cases at the
// end of the stream can name the expected offset from its size.
struct CorruptCase {
    const char* name;
    void (*corrupt)(Bytes&);
    uint64_t (*offset)(const Bytes& original);
};

class JobDecodeRejects : public ::testing::TestWithParam<CorruptCase> {};

// The one-page 4 x 2 job of "Holiday": head 348 bytes, page line at 348, commands from 604,
// the image header at 604 + 86 + 199 = 889, raster at 896, page end at 904, tail at 911.
constexpr uint64_t kPage = 348, kCommands = 604, kPad = 604 + 86, kImageHeader = 889, kRaster = 896,
                   kPageEndAt = 904, kTail = 911;

// The size check pins the layout the offset constants rely on: 911 + 558 = 1469 bytes. The
// original must decode cleanly, so any failure comes from the corruption. Only the first error's
// offset is compared.
TEST_P(JobDecodeRejects, CorruptedStreamsNameTheOffset) {
    const CorruptCase& c = GetParam();
    Bytes original = LibraryStream({Picture(4, 2, 0, 1)});
    ASSERT_EQ(original.size(), kTail + 558);
    ASSERT_TRUE(jobdecode::Decode(original).Ok());
    Bytes stream = original;
    c.corrupt(stream);
    jobdecode::Job job = jobdecode::Decode(stream);
    ASSERT_FALSE(job.Ok());
    EXPECT_EQ(job.errors[0].offset, c.offset(original)) << job.errors[0].message;
    EXPECT_FALSE(job.errors[0].message.empty());
}

// Several cases expect an offset before the changed byte. HeadCountOff changes 15 but expects 14.
// UnexpectedCommand changes kCommands + 5 but expects kCommands + 3. PadLengthOff and
// RasterSizeOff expect the start of their field. Truncations and TrailingBytes expect the offset
// where the stream now ends.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, JobDecodeRejects,
    ::testing::Values(
        CorruptCase{"HeadLineWithoutLF", [](Bytes& s) { s[255] = ' '; }, [](const Bytes&) -> uint64_t { return 255; }},
        CorruptCase{"HeadCountOff", [](Bytes& s) { s[15] = '3'; }, [](const Bytes&) -> uint64_t { return 14; }},
        CorruptCase{"HeadLineNoiseAfterZero", [](Bytes& s) { s[200] = 'x'; }, [](const Bytes&) -> uint64_t { return 200; }},
        CorruptCase{"UniversalExit", [](Bytes& s) { s[258] = '#'; }, [](const Bytes&) -> uint64_t { return 258; }},
        CorruptCase{"QuoteMissing", [](Bytes& s) { s[256 + 11 + 14] = '\''; }, [](const Bytes&) -> uint64_t { return 256 + 11 + 14; }},
        CorruptCase{"PageCountOff", [](Bytes& s) { s[kPage + 13] = '9'; }, [](const Bytes&) -> uint64_t { return kPage + 12; }},
        CorruptCase{"CommandSecondByte", [](Bytes& s) { s[kCommands + 4] = 0x01; }, [](const Bytes&) -> uint64_t { return kCommands + 4; }},
        CorruptCase{"UnexpectedCommand", [](Bytes& s) { s[kCommands + 5] = 0x55; }, [](const Bytes&) -> uint64_t { return kCommands + 3; }},
        CorruptCase{"PadLengthOff", [](Bytes& s) { s[kPad + 4] += 1; }, [](const Bytes&) -> uint64_t { return kPad; }},
        CorruptCase{"RasterSizeOff", [](Bytes& s) { s[kImageHeader + 6] = 9; }, [](const Bytes&) -> uint64_t { return kImageHeader; }},
        CorruptCase{"PageEndByte", [](Bytes& s) { s[kPageEndAt + 2] = 0x15; }, [](const Bytes&) -> uint64_t { return kPageEndAt + 2; }},
        CorruptCase{"TailCountOff", [](Bytes& s) { s[kTail + 15] = '7'; }, [](const Bytes&) -> uint64_t { return kTail + 14; }},
        CorruptCase{"TailEndOfJob", [](Bytes& s) { s[kTail + 256 + 281 + 5] = 'X'; },
                    [](const Bytes&) -> uint64_t { return kTail + 256 + 281 + 5; }},
        CorruptCase{"TrailingBytes", [](Bytes& s) { s.push_back(0); }, [](const Bytes& o) -> uint64_t { return o.size(); }},
        CorruptCase{"TruncatedInHead", [](Bytes& s) { s.resize(300); }, [](const Bytes&) -> uint64_t { return 300; }},
        CorruptCase{"TruncatedInRaster", [](Bytes& s) { s.resize(kRaster + 3); }, [](const Bytes&) -> uint64_t { return kRaster + 3; }},
        CorruptCase{"TruncatedBeforeTail", [](Bytes& s) { s.resize(kTail); }, [](const Bytes&) -> uint64_t { return kTail; }},
        CorruptCase{"TruncatedInTail", [](Bytes& s) { s.resize(s.size() - 1); }, [](const Bytes& o) -> uint64_t { return o.size() - 1; }},
        CorruptCase{"Empty", [](Bytes& s) { s.clear(); }, [](const Bytes&) -> uint64_t { return 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Bitmap output pads each row to a multiple of 4 after a 54-byte header. A 3-pixel row is 9 bytes,
// padded to 12, giving 54 + 24 = 78. A 100-pixel row is 300 bytes, so 54 + 50 × 300 = 15054. A 1 ×
// 1 page is 54 + 4 = 58. The files lie back to back, so the second starts at 78.
TEST(JobDecode, SplitsBitmapPages) {
    DriverDevMode dm = PlainDevMode();
    dm.priv.flags |= DMPF_BITMAP_OUTPUT;
    Bytes stream = LibraryStream({Picture(3, 2, 0, 1), Picture(100, 50, 0, 2), Picture(1, 1, 0, 3)}, dm);
    jobdecode::Job job = jobdecode::Decode(stream);
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    EXPECT_EQ(job.kind, jobdecode::Job::Kind::Bitmap);
    ASSERT_EQ(job.bitmaps.size(), 3u);
    EXPECT_EQ(job.bitmaps[0].file.size(), 54u + 2 * 12);
    EXPECT_EQ(job.bitmaps[1].file.size(), 15054u);
    EXPECT_EQ(job.bitmaps[2].file.size(), 58u);
    EXPECT_EQ(job.bitmaps[1].offset, 54u + 24);
    // A 3-pixel row: nine pixel bytes and three zero bytes.
    EXPECT_EQ(job.bitmaps[0].file[54 + 9], 0);
    EXPECT_EQ(job.bitmaps[0].file[54 + 11], 0);

    Bytes bad = stream;
    // Byte 2 of the second file is inside the BMP header's file-size field. Flipping a bit there
    // makes that bitmap's declared size disagree with the stream, and the error must name that
    // exact byte.
    bad[54 + 24 + 2] ^= 1;
    jobdecode::Job broken = jobdecode::Decode(bad);
    ASSERT_FALSE(broken.Ok());
    EXPECT_EQ(broken.errors[0].offset, 54u + 24 + 2);
    bad = stream;
    // Cutting 10 bytes leaves the last bitmap short, and the error must point at the new end of
    // the stream.
    bad.resize(stream.size() - 10);
    broken = jobdecode::Decode(bad);
    ASSERT_FALSE(broken.Ok());
    EXPECT_EQ(broken.errors[0].offset, bad.size());
}

TEST(JobDecode, BitmapHeaderFields) {
    // Landscape 400 x 300: the image is 300 wide and 400 high.
    DriverDevMode dm = PlainDevMode();
    dm.priv.flags |= DMPF_BITMAP_OUTPUT;
    PageSetup page = Picture(400, 300, 90, 4);
    jobdecode::Job job = jobdecode::Decode(LibraryStream({page}, dm));
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.bitmaps.size(), 1u);
    EXPECT_EQ(job.bitmaps[0].width, 300);
    EXPECT_EQ(job.bitmaps[0].height, 400);
    // In the BMP header checked here, byte 10 is the pixel data offset (54), byte 14 is the info
    // header size (40), byte 26 is the plane count (1) and byte 28 is the bits per pixel (24).
    const Bytes& f = job.bitmaps[0].file;
    const Bytes head{'B', 'M'};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), f.begin()));
    EXPECT_EQ(f[10], 54);
    EXPECT_EQ(f[14], 40);
    EXPECT_EQ(f[26], 1);
    EXPECT_EQ(f[28], 24);
}

// Writes a two-page stream to a file and runs the command's entry point on it. A good file returns
// 0, prints the title and writes one PNG per page under "job.prn-pages". A truncated file with
// --no-images returns 1 and names the truncated size as the error offset. No file argument returns
// 2 with a usage line.
TEST(JobDecode, CommandLineWritesPagesAndReportsFaults) {
    testing_support::TempMachine machine;
    std::filesystem::path dir = machine.root() / "decode";
    std::filesystem::create_directories(dir);
    Bytes stream = LibraryStream({Picture(4, 2, 0, 1), Picture(5, 3, 0, 2)});
    std::filesystem::path file = dir / "job.prn";
    // The temporary ofstream is destroyed at the end of the statement, so the file is closed
    // before the command reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));
    std::string fileArg = file.string();
    char program[] = "decode";
    char* argv[] = {program, fileArg.data()};
    testing::internal::CaptureStdout();
    EXPECT_EQ(JobDecodeMain(2, argv), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("title: \"Holiday\""), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir / "job.prn-pages" / "page-001.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "job.prn-pages" / "page-002.png"));

    stream.resize(stream.size() - 20);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    char noImages[] = "--no-images";
    char* argv2[] = {program, noImages, fileArg.data()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(JobDecodeMain(3, argv2), 1);
    // Stdout is fetched and discarded only to end its capture.
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error at byte offset " + std::to_string(stream.size())), std::string::npos) << err;

    char* argv3[] = {program};
    testing::internal::CaptureStderr();
    EXPECT_EQ(JobDecodeMain(1, argv3), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace cmnd_test
