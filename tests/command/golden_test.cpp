// The job byte stream, byte for byte, against streams written out by hand from the
// description of the envelope and the page-description commands.
#include "cmnd_test_support.h"

namespace cmnd_test {
namespace {

// Writes the expected job stream by hand from byte pieces and compares it, write by write, with
// what a Sink records while RunJob drives the driver over a fixed 4 x 2 test page. JobHead,
// PageHead, the two rows, kPageEnd and JobTail each stand for one expected write, in that order,
// so a job of n pages makes 4n + 2 writes. kUel is the 11-byte escape line that opens and closes
// the job. Every size line recomputes its count from its own pieces, and the pad lengths come from
// the sums written beside each case, so changing one command's length means redoing those sums.
const std::string kUel = "\x1B%-12345X\r\n";

// Job head for title "Doc", unique4 "AB12" at 2026-12-14 14:05:09, form "L", media 1,2,3,-1.
// 256 + 11 + 43 + 34 = 344 bytes; the line counts 88.
Bytes JobHead(const std::string& title = "Doc") {
    // The count after PJL-H is the length of the rest of this write: 11 for kUel, 36 + title + 4
    // for the JOB line, and 34 for the ENTER LANGUAGE line; for "Doc" that is 11 + 43 + 34 = 88.
    Bytes b = JobSizeLine("JOBSIZE=PJL-H," + std::to_string(11 + 36 + title.size() + 4 + 34) + ",L,1,2,3,-1");
    Append(b, kUel);
    Append(b, "@PJL JOB NAME=\"" + title + "\" ID=\"261214140509AB12\"\r\n");
    Append(b, std::string("@PJL ENTER LANGUAGE=QELO-PDL-KV7\r\n"));
    return b;
}

// Needs p >= 5, since the five header bytes are written by index; bytes 3 and 4 hold p - 5
// big-endian, so 203 gives 0x00, 0xC6, and the rest stays zero.
Bytes Pad(size_t p) {
    Bytes b(p, 0x00);
    b[0] = 0x80;
    b[2] = 0x8F;
    b[3] = static_cast<BYTE>((p - 5) >> 8);
    b[4] = static_cast<BYTE>(p - 5);
    return b;
}

struct Box {
    LONG x, y, w, h;
};

// Page head of a 4 x 2 page, depth 8, default settings; `first` adds the job start command.
Bytes PageHead(bool first, size_t pad, size_t count, const std::vector<Box>& boxes = {}) {
    Bytes cmds;
    // Only the first page of a job carries this 3-byte command, which is why the first page's
    // commands total 86 and later pages' 83.
    if (first) Append(cmds, Bytes{0x00, 0x00, 0x01});
    Append(cmds, Bytes{0x00, 0x00, 0x10});
    Append(cmds, Bytes{0x0F, 0x00, 0x1C, 0xFF, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // adjustr -3
    Append(cmds, Bytes{0x02, 0x00, 0x09, 0x00, 0x01});
    Append(cmds, Bytes{0x01, 0x00, 0x11, 0x01});
    Append(cmds, Bytes{0x08, 0x00, 0x1A, 0, 0, 0, 0, 0, 4, 0, 2});
    // The box command grows by 8 bytes per box and its first byte is 8n + 1, which still fits a
    // byte at 31 boxes (249) but not at 32 (257).
    Bytes box{static_cast<BYTE>(8 * boxes.size() + 1), 0x00, 0x28, static_cast<BYTE>(boxes.size())};
    for (const Box& b : boxes)
        for (LONG v : {b.x, b.y, b.w, b.h}) {
            // Each of x, y, w and h goes out as two big-endian bytes, so the static_cast keeps
            // only the low 16 bits of each value.
            box.push_back(static_cast<BYTE>(v >> 8));
            box.push_back(static_cast<BYTE>(v));
        }
    Append(cmds, box);
    Append(cmds, Bytes{0x00, 0x00, 0x13});
    Append(cmds, Bytes{0x01, 0x00, 0x04, 0x00});
    Append(cmds, Bytes{0x80, 0x00, 0x23, 0x00, 0x0C, 0x01, 0x09, 0, 4, 0, 2, 0, 0, 0, 0, 8, 0xFF});
    Append(cmds, Bytes{0x08, 0x00, 0x19, 0, 0, 0, 0, 0, 4, 0, 2});
    Append(cmds, Bytes{0x00, 0x00, 0x81});
    // The pad sits between the commands and the 7-byte image command and is sized, as the sums
    // below count it, so that the stream reaches a multiple of 320 right after that command.
    Append(cmds, Pad(pad));
    Append(cmds, Bytes{0xC0, 0x00, 0x82, 0, 0, 0, 8});
    // The count covers commands + pad + 7 + the 8 row bytes + the 7-byte kPageEnd, so it reaches
    // ahead into later writes; for the first plain page that is 86 + 203 + 7 + 8 + 7 = 311.
    Bytes b = JobSizeLine("JOBSIZE=PDL," + std::to_string(count));
    Append(b, cmds);
    return b;
}

const Bytes kPageEnd{0x00, 0x00, 0x14, 0x01, 0x00, 0x12, 0x00};

Bytes JobTail() {
    // 302 = the 278-byte pad + 3 + 10 for the EOJ line + 11 for kUel; with the 256-byte size line
    // the tail write is 558 bytes, as OnePage checks.
    Bytes b = JobSizeLine("JOBSIZE=PJL-T,302");
    Append(b, Pad(278));
    Append(b, Bytes{0x00, 0x00, 0x00});
    Append(b, std::string("@PJL EOJ\r\n"));
    Append(b, kUel);
    return b;
}

// Row 0: red, green, blue, white; row 1: black, (10,20,30), grey 100, (1,2,3); R,G,B order.
PageSetup FourByTwo() {
    PageSetup page;
    page.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 10, 20, 30, 100, 100, 100, 1, 2, 3};
    return page;
}
// One byte per pixel in FourByTwo's order; grey levels pass through unchanged, so white is 255,
// black 0 and grey 100 stays 100.
const Bytes kRow0{76, 150, 28, 255};
const Bytes kRow1{0, 18, 100, 1};

DriverDevMode GoldenDevMode() {
    DriverDevMode dm = PlainDevMode();
    // -3 is what PageHead's 18-byte command carries as 0xFF, 0xFD, the 16-bit two's complement of
    // -3.
    dm.priv.adjustr = -3;
    return dm;
}

TEST(CommandGolden, OnePage) {
    Sink sink;
    Capture capture(sink);
    JobResult r = RunJob(GoldenDevMode(), {FourByTwo()});
    ASSERT_TRUE(r.enabled);
    // Each vector holds one return value per page, and 1 is the callbacks' success value.
    EXPECT_EQ(r.startPage, std::vector<DWORD>{1});
    EXPECT_EQ(r.sendBand, std::vector<DWORD>{1});
    EXPECT_EQ(r.endPage, std::vector<DWORD>{1});
    EXPECT_EQ(r.endDoc, 1u);
    // Commands before the pad: 86 bytes from 344, so the pad is 320 - (437 mod 320) = 203;
    // the line counts 86 + 203 + 7 + 8 + 7 = 311.
    std::vector<Bytes> expected = {JobHead(), PageHead(true, 203, 311), kRow0, kRow1, kPageEnd, JobTail()};
    ASSERT_EQ(sink.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sink.calls[i], expected[i]) << "write " << i;
    // 344 = the 256-byte size line + the 88 bytes its count covers.
    EXPECT_EQ(sink.calls[0].size(), 344u);
    EXPECT_EQ(sink.calls.back().size(), 558u);
    EXPECT_TRUE(sink.cancelledJobs.empty());
}

TEST(CommandGolden, TwoPages) {
    Sink sink;
    Capture capture(sink);
    JobResult r = RunJob(GoldenDevMode(), {FourByTwo(), FourByTwo()});
    EXPECT_EQ(r.endDoc, 1u);
    // The second page counts from the 7-byte page end: 7 + 83 = 90, pad 320 - 97 = 223,
    // and no job start command; its line counts 83 + 223 + 7 + 8 + 7 = 328.
    std::vector<Bytes> expected = {JobHead(), PageHead(true, 203, 311), kRow0, kRow1, kPageEnd,
                                   PageHead(false, 223, 328), kRow0, kRow1, kPageEnd, JobTail()};
    ASSERT_EQ(sink.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sink.calls[i], expected[i]) << "write " << i;
}

struct BoxCase {
    const char* name;
    std::vector<Box> boxes;
    size_t pad;
};

class CommandGoldenBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(CommandGoldenBoxes, PageCarriesItsBoxes) {
    const BoxCase& c = GetParam();
    PageSetup page = FourByTwo();
    // Boxes are given to the page as corners but expected in the stream as x, y, w, h, so w and h
    // are turned back into right and bottom here.
    page.boxes.count = static_cast<LONG>(c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        const Box& b = c.boxes[i];
        page.boxes.bounding[i] = RECT{b.x, b.y, b.x + b.w, b.y + b.h};
    }
    Sink sink;
    Capture capture(sink);
    JobResult r = RunJob(GoldenDevMode(), {page, FourByTwo()});
    EXPECT_EQ(r.endDoc, 1u);
    // Two boxes give 86 + 16 = 102 command bytes and a count of 102 + 187 + 7 + 8 + 7 = 311.
    size_t commands = 86 + 8 * c.boxes.size();
    size_t count = commands + c.pad + 7 + 8 + 7;
    // The boxes go with their own page only; the second page has none.
    std::vector<Bytes> expected = {JobHead(), PageHead(true, c.pad, count, c.boxes), kRow0, kRow1, kPageEnd,
                                   PageHead(false, 223, 328), kRow0, kRow1, kPageEnd, JobTail()};
    ASSERT_EQ(sink.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sink.calls[i], expected[i]) << "write " << i;
}

std::vector<Box> ManyBoxes(int k) {
    std::vector<Box> boxes;
    // Box i is (i, 2i, 300 + i, 0x1234), so w and h use both of their two bytes.
    for (int i = 0; i < k; ++i) boxes.push_back(Box{i, 2 * i, 300 + i, 0x1234});
    return boxes;
}

// Pads by hand: 344 + commands + 7, up to the next multiple of 320.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CommandGoldenBoxes,
    ::testing::Values(BoxCase{"one", {{1, 2, 3, 4}}, 195},                 // 437 + 8 = 445 -> 195
                      BoxCase{"two", {{0, 0, 2, 1}, {2, 1, 2, 1}}, 187},   // 453 -> 187
                      BoxCase{"thirtyone", ManyBoxes(31), 275}),           // 437 + 248 = 685 -> 275
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandGolden, PadTooShortForItsHeaderTakesABlockMore) {
    // A 42-character title and 20 boxes leave a gap of 4 bytes before the image header:
    // 383 + 86 + 160 + 7 = 636, 320 - 316 = 4, so the pad is 324 bytes.
    std::string title(42, 't');
    PageSetup page = FourByTwo();
    std::vector<Box> boxes = ManyBoxes(20);
    page.boxes.count = 20;
    for (int i = 0; i < 20; ++i)
        page.boxes.bounding[i] = RECT{boxes[i].x, boxes[i].y, boxes[i].x + boxes[i].w, boxes[i].y + boxes[i].h};
    Sink sink;
    Capture capture(sink);
    JobResult r = RunJob(GoldenDevMode(), {page}, title.c_str());
    EXPECT_EQ(r.endDoc, 1u);
    ASSERT_EQ(sink.calls.size(), 6u);
    // JobHead recomputes its count from the longer title: 11 + 36 + 42 + 4 + 34 = 127.
    EXPECT_EQ(sink.calls[0], JobHead(title));
    // With the 324-byte pad the count is 86 + 160 + 324 + 7 + 8 + 7 = 592.
    EXPECT_EQ(sink.calls[1], PageHead(true, 324, 86 + 160 + 324 + 7 + 8 + 7, boxes));
}

TEST(CommandGolden, MoreBoxesThanTheCommandCarriesRefuseThePage) {
    for (LONG count : {32, 64, 100}) {
        PageSetup page = FourByTwo();
        page.boxes.count = count;
        // All 64 entries are filled in every case; only the count differs.
        for (int i = 0; i < 64; ++i) page.boxes.bounding[i] = RECT{0, 0, 1, 1};
        Sink sink;
        Capture capture(sink);
        JobResult r = RunJob(GoldenDevMode(), {page});
        EXPECT_EQ(r.startPage, std::vector<DWORD>{0}) << count;
        EXPECT_EQ(r.sendBand, std::vector<DWORD>{0}) << count;
        EXPECT_EQ(r.endPage, std::vector<DWORD>{0}) << count;
        EXPECT_EQ(r.endDoc, 0u) << count;
        // The page is refused after the job head has gone out, so the job is cancelled and every
        // callback reports 0.
        EXPECT_EQ(sink.cancelledJobs, std::vector<DWORD>{7}) << count;
        ASSERT_EQ(sink.calls.size(), 1u) << "only the job head went out";
        EXPECT_NE(capture.Messages().find("ERROR:mprt_iBuildPDLCommand() error("), std::string::npos);
    }
}

TEST(CommandGolden, TitleIsCutAndCleanedForTheJobLine) {
    // 65 characters with a quote and a tab: 64 are kept, both become spaces.
    std::string title = "a\"b\tc" + std::string(60, 'x');
    Sink sink;
    Capture capture(sink);
    RunJob(GoldenDevMode(), {}, title.c_str());
    // A job without pages writes nothing.
    EXPECT_TRUE(sink.calls.empty());
    // The first run added no writes to the sink, so the head of this run is calls[0].
    RunJob(GoldenDevMode(), {FourByTwo()}, title.c_str());
    ASSERT_FALSE(sink.calls.empty());
    // 64 characters: the quote and the tab become spaces and the 65th character is dropped.
    std::string cleaned = "a b c" + std::string(59, 'x');
    EXPECT_EQ(sink.calls[0], JobHead(cleaned));
}

TEST(CommandGolden, Unique4IsCleanedLikeTheTitle) {
    DriverDevMode dm = GoldenDevMode();
    // Six bytes holding a quote, a newline and a NUL: only four are kept, and the quote and
    // newline become spaces, giving "A  2".
    std::memcpy(dm.priv.unique4, "A\"\n2\0 ", 6);
    Sink sink;
    Capture capture(sink);
    RunJob(dm, {FourByTwo()});
    ASSERT_FALSE(sink.calls.empty());
    // Skips the 256-byte size line so the search runs over the PJL text only.
    std::string head(sink.calls[0].begin() + 256, sink.calls[0].end());
    EXPECT_NE(head.find("ID=\"261214140509A  2\"\r\n"), std::string::npos) << head;
}

TEST(CommandGolden, NullDocumentNameBecomesTestPrint) {
    Sink sink;
    Capture capture(sink);
    RunJob(GoldenDevMode(), {FourByTwo()}, nullptr);
    ASSERT_FALSE(sink.calls.empty());
    // A null document name gives the same head as the title "TestPrint".
    EXPECT_EQ(sink.calls[0], JobHead("TestPrint"));
}

}  // namespace
}  // namespace cmnd_test
