// Option keys and their dispatch, and the settings that the page and document options take
// from the device mode.
#include "cmnd_test_support.h"
#include "jobdecode/jobdecode.h"

namespace cmnd_test {
namespace {

using cmnd::CMND_E_INVALID_ARG;
using cmnd::CMND_E_UNKNOWN_KEY;
using cmnd::CMND_OK;

// Drives the option builder key by key through SetOption and reads what it stored back out of the
// command record, then runs jobs through the exported Cmnd entry points to see how device-mode
// settings reach that record and the decoded stream. The fixture gives each test a fresh builder,
// created and initialized in SetUp and destroyed in TearDown, with message capture attached so
// that warnings can be compared as text. The key tests are table driven: each row applies its keys
// in order and then checks the last result, all the messages and one slot. The device-mode tests
// follow the export order Enable, StartDoc, StartPage, EndPage, EndDoc, Disable, and where they
// read the record they cast the returned handle to ExtPDEV.
class CommandOptions : public ::testing::Test {
protected:
    // InitOptionBuilder must succeed before any SetOption; its defaults include the "A4" page size
    // text that the refusal test expects to survive.
    void SetUp() override {
        builder_ = cmnd::CreateOptionBuilder();
        ASSERT_NE(builder_, nullptr);
        ASSERT_TRUE(cmnd::InitOptionBuilder(builder_));
    }
    void TearDown() override { cmnd::DestroyOptionBuilder(builder_); }
    // The command record hangs off the builder's language part, the same record every Set in a
    // test changes.
    cmnd::CommandRecord& Record() { return *builder_->language->commands; }
    // Without a key source argument, SetOption treats the key as coming from a job, which is why
    // dest and msgout come back unknown in the table.
    DWORD Set(const char* key, const char* value) { return cmnd::SetOption(builder_, key, value); }

    Sink sink_;
    Capture capture_{sink_};
    // Owned by the fixture from SetUp to TearDown.
    cmnd::OptionBuilder* builder_ = nullptr;
};

// One row: keys applied in order, the result of the last Set, the exact text of all messages, and
// a slot that must hold value afterwards.
struct KeyCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> keys;
    DWORD lastResult;
    std::string messages;
    cmnd::PageKey slot;
    LONG value;
};

class CommandKeys : public CommandOptions, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CommandKeys, StoreAndWarnAsTheTablesSay) {
    const KeyCase& c = GetParam();
    DWORD result = 0;
    // Only the last result is kept, so earlier keys in a row are judged only by the slot and the
    // messages.
    for (auto [key, value] : c.keys) result = Set(key, value);
    EXPECT_EQ(result, c.lastResult);
    EXPECT_EQ(capture_.Messages(), c.messages);
    // Rows whose keys set no page slot check PK_w, which none of their keys touch, so it must stay
    // 0.
    EXPECT_EQ(cmnd::Value(Record(), c.slot), c.value);
}

// Worked rows: "  +12abc" skips the leading spaces and the plus sign and stops at the first
// letter, giving 12; 99999999999 is clamped to 2147483647; outfmt words are stored as indexes,
// jpeg as 8 and exif as 7, while an unknown word such as png warns and leaves the 7 in place; reso
// and dpi write one slot, so the later 300 wins; bitw writes the depth slot.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandKeys,
    ::testing::Values(
        KeyCase{"ResoThenDpiShareASlot", {{"reso", "600"}, {"dpi", "300"}}, CMND_OK, "", cmnd::PK_reso, 300},
        KeyCase{"NumberWithSpaceSignAndTail", {{"copies", "  +12abc"}}, CMND_OK, "", cmnd::PK_copies, 12},
        KeyCase{"NumberClampedTo32Bits", {{"copies", "99999999999"}}, CMND_OK, "", cmnd::PK_copies, 2147483647},
        KeyCase{"WordStoredAsItsIndex", {{"outfmt", "jpeg"}}, CMND_OK, "", cmnd::PK_outfmt, 8},
        KeyCase{"UnknownWordKeepsTheValue", {{"outfmt", "exif"}, {"outfmt", "png"}}, CMND_OK,
                "WARNING:unknown parameter value(png)\n", cmnd::PK_outfmt, 7},
        KeyCase{"BitwIsDepth", {{"bitw", "24"}}, CMND_OK, "", cmnd::PK_depth, 24},
        KeyCase{"UnknownKey", {{"abc", "1"}}, CMND_E_UNKNOWN_KEY, "WARNING:unknown parameter:abc=1\n", cmnd::PK_w, 0},
        KeyCase{"LamitextfileIsUnknown", {{"lamitextfile", "x"}}, CMND_E_UNKNOWN_KEY,
                "WARNING:unknown parameter:lamitextfile=x\n", cmnd::PK_w, 0},
        KeyCase{"NegativeInterval", {{"interval", "-1"}}, CMND_E_INVALID_ARG,
                "ERROR:Invalid PollingInterval value(-1)\n", cmnd::PK_w, 0},
        KeyCase{"CommandseqIsAccepted", {{"commandseq", "2,27"}}, CMND_OK, "", cmnd::PK_w, 0},
        KeyCase{"JobAndUserAreAccepted", {{"job", "5"}, {"user", "me"}}, CMND_OK, "", cmnd::PK_w, 0},
        // The keys that open files or move the message stream cannot be reached from a job.
        KeyCase{"DestFromAJob", {{"dest", "C:\\out.prn"}}, CMND_E_UNKNOWN_KEY,
                "WARNING:unknown parameter:dest=C:\\out.prn\n", cmnd::PK_w, 0},
        KeyCase{"MsgoutFromAJob", {{"msgout", "C:\\log.txt"}}, CMND_E_UNKNOWN_KEY,
                "WARNING:unknown parameter:msgout=C:\\log.txt\n", cmnd::PK_w, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// 32 characters are refused whole rather than cut: the text keeps its "A4" default and only a
// warning is given, yet the result is still CMND_OK; 31 characters fit, and papersize writes the
// same text.
TEST_F(CommandOptions, PageSizeTextOf32CharactersIsRefused) {
    std::string text31(31, 'p'), text32(32, 'q');
    EXPECT_EQ(Set("pagesize", text32.c_str()), CMND_OK);
    EXPECT_STREQ(Record().pageSizeText, "A4");
    EXPECT_EQ(capture_.Messages(), "WARNING:TOO LONG PAGESIZE STRING\n");
    EXPECT_EQ(Set("papersize", text31.c_str()), CMND_OK);
    EXPECT_EQ(Record().pageSizeText, text31);
}

// Both are cut without a warning: the title to 64 characters and unique4 to 4.
TEST_F(CommandOptions, TitleKeepsSixtyFourCharactersAndUnique4Four) {
    std::string title(65, 'T');
    Set("title", title.c_str());
    Set("unique4", "ABCDEF");
    EXPECT_EQ(std::string(builder_->language->title), title.substr(0, 64));
    EXPECT_STREQ(builder_->language->unique4, "ABCD");
}

// A box is counted only when bounding_h arrives; the first x, y and w are overwritten by the next
// ones, so the first box ends up with x 9 and h 6.
TEST_F(CommandOptions, BoxCountsOnlyCompleteBoxes) {
    Set("bounding_x", "1");
    Set("bounding_y", "2");
    Set("bounding_w", "3");
    EXPECT_EQ(Record().boxCount, 0);
    Set("bounding_x", "9");
    Set("bounding_y", "8");
    Set("bounding_w", "7");
    Set("bounding_h", "6");
    EXPECT_EQ(Record().boxCount, 1);
    // boxes is indexed by field first and box second: [0] holds x and [3] holds h.
    EXPECT_EQ(Record().boxes[0][0], 9);
    EXPECT_EQ(Record().boxes[3][0], 6);
    // A lone bounding_h still completes a box each time, but the count stops at 64.
    for (int i = 0; i < 70; ++i) Set("bounding_h", "1");
    EXPECT_EQ(Record().boxCount, 64) << "further boxes are ignored";
}

// Unlike the page size text, these are cut, lutfile to 255 characters and mediasize to 31.
TEST_F(CommandOptions, TextsAreBounded) {
    std::string lut(400, 'L'), media(40, 'M');
    Set("lutfile", lut.c_str());
    Set("mediasize", media.c_str());
    EXPECT_EQ(std::string(Record().lutfile), lut.substr(0, 255));
    EXPECT_EQ(std::string(Record().mediaSizeText), media.substr(0, 31));
}

// TempMachine maps C: paths onto host files, so the test can see whether dest created its file:
// from a Job source dest is refused before anything is opened, and from the Tool source it creates
// the file. A src that cannot be opened fails with CMND_E_OPEN_INPUT and logs an error.
TEST_F(CommandOptions, ToolKeysWorkOnlyForTheTool) {
    testing_support::TempMachine machine;
    EXPECT_EQ(cmnd::SetOption(builder_, "dest", "C:\\out.prn", cmnd::KeySource::Job), CMND_E_UNKNOWN_KEY);
    EXPECT_FALSE(std::filesystem::exists(machine.Host("C:\\out.prn")));
    EXPECT_EQ(cmnd::SetOption(builder_, "dest", "C:\\out.prn", cmnd::KeySource::Tool), CMND_OK);
    EXPECT_TRUE(std::filesystem::exists(machine.Host("C:\\out.prn")));
    EXPECT_EQ(cmnd::SetOption(builder_, "src", "C:\\missing\\in.prn", cmnd::KeySource::Tool), cmnd::CMND_E_OPEN_INPUT);
    EXPECT_NE(capture_.Messages().find("ERROR:open source("), std::string::npos);
}

// ---- settings from the device mode, seen in the command record and in the stream ----

struct PageOptionsCase {
    const char* name;
    // setup changes the plain device mode before enable; the four values are the slots expected
    // after StartPage, and lamiHeld says whether the 1000 lamination bytes are kept.
    void (*setup)(DriverDevMode&);
    LONG specialprint, nup, graybalanceX, laminate;
    bool lamiHeld;
};

class CommandPageOptions : public ::testing::TestWithParam<PageOptionsCase> {};

// Every case starts from graybalance_x 5 so the table can show when it is zeroed: a chart without
// DMPF_PRINTER_CHART clears it, a chart with that flag keeps 5 and sets specialprint 1 and nup 9,
// and print_adjust alone gives specialprint 2 and nup 9.
TEST_P(CommandPageOptions, ChartPrintAdjustAndLamination) {
    const PageOptionsCase& c = GetParam();
    DriverDevMode dm = PlainDevMode();
    dm.priv.graybalance_x = 5;
    dm.priv.chart_grid = 3;
    c.setup(dm);
    Sink sink;
    Capture capture(sink);
    // static keeps one command buffer across all cases of the table.
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE handle = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(handle, nullptr, "t", 1);
    LONG size[2] = {4, 2};
    Bytes lami(1000, 0x5A);
    // StartPage gets a 4 x 2 page and 1000 lamination bytes; 1 is its success value.
    ASSERT_EQ(CmndStartPage(handle, &dm.dm, size, nullptr, FALSE, 0, lami.data(), 1000), 1u);
    auto* job = static_cast<cmnd::ExtPDEV*>(handle);
    cmnd::CommandRecord& r = *job->builder->language->commands;
    EXPECT_EQ(cmnd::Value(r, cmnd::PK_specialprint), c.specialprint);
    EXPECT_EQ(cmnd::Value(r, cmnd::PK_nup), c.nup);
    EXPECT_EQ(cmnd::Value(r, cmnd::PK_graybalance_x), c.graybalanceX);
    EXPECT_EQ(cmnd::Value(r, cmnd::PK_laminate), c.laminate);
    // Lamination data is held only on a plain laminated page; inside a chart laminate becomes 1
    // and no data is kept.
    EXPECT_EQ(r.lamiData != nullptr, c.lamiHeld);
    EXPECT_EQ(r.lamiLength, c.lamiHeld ? 1000u : 0u);
    CmndDisableExtPDEV(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandPageOptions,
    ::testing::Values(
        PageOptionsCase{"Plain", [](DriverDevMode&) {}, 0, 0, 5, 0, false},
        PageOptionsCase{"ChartWithoutPrinterChart",
                        [](DriverDevMode& d) { d.priv.adjust_chart = 1; d.priv.graybalance_type = 1; }, 0, 0, 0, 0, false},
        PageOptionsCase{"ChartWithPrinterChart",
                        [](DriverDevMode& d) {
                            d.priv.adjust_chart = 1;
                            d.priv.graybalance_type = 1;
                            d.priv.flags |= DMPF_PRINTER_CHART;
                        },
                        1, 9, 5, 0, false},
        PageOptionsCase{"PrintAdjust", [](DriverDevMode& d) { d.priv.print_adjust = 1; }, 2, 9, 5, 0, false},
        PageOptionsCase{"LaminationWithData", [](DriverDevMode& d) { d.priv.laminate = 5; }, 0, 0, 5, 5, true},
        PageOptionsCase{"LaminationInChart",
                        [](DriverDevMode& d) {
                            d.priv.laminate = 5;
                            d.priv.adjust_chart = 1;
                            d.priv.graybalance_type = 1;
                        },
                        0, 0, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RotateCase {
    WORD angle;
    RECT in, out;
};

// Worked on a 100 x 60 page with (left, top, right, bottom) = (10, 20, 30, 50): 90 gives (top, 100
// - right, bottom, 100 - left) = (20, 70, 50, 90); 180 gives (100 - right, 60 - bottom, 100 -
// left, 60 - top) = (70, 10, 90, 40); 270 gives (60 - bottom, left, 60 - top, right) = (10, 10,
// 40, 30). An angle of 45 and a rectangle with no width both come back all zero.
TEST(CommandRotateRect, Table) {
    // Page 100 x 60.
    const RotateCase cases[] = {
        {0, {10, 20, 30, 50}, {10, 20, 30, 50}},   {90, {10, 20, 30, 50}, {20, 70, 50, 90}},
        {180, {10, 20, 30, 50}, {70, 10, 90, 40}}, {270, {10, 20, 30, 50}, {10, 10, 40, 30}},
        {45, {10, 20, 30, 50}, {0, 0, 0, 0}},      {0, {10, 20, 10, 50}, {0, 0, 0, 0}},
    };
    for (const RotateCase& c : cases) {
        RECT r = cmnd::RotateRect(c.in, 100, 60, c.angle);
        EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}),
                  (std::array<LONG, 4>{c.out.left, c.out.top, c.out.right, c.out.bottom}))
            << c.angle;
    }
}

// The decoded page is swapped to 100 x 60, and the box and drawing area come out as x, y, w, h
// after a 90-degree turn on the 60-wide sheet: the box (10, 20, 30, 50) becomes (20, 30, 50, 50),
// that is 20, 30, 30, 20, and the drawing area (5, 6, 55, 96) becomes 6, 5, 90, 50; clipping
// covers the whole page.
TEST(CommandPageHead, DrawingAreaAndBoxesAreTurnedWithThePage) {
    // A 60 x 100 sheet sent at 90 degrees: the page is 100 x 60.
    DriverDevMode dm = PlainDevMode();
    dm.priv.flags |= DMPF_USE_DRAWING_AREA;
    PageSetup page;
    page.width = 60;
    page.height = 100;
    page.landscape = TRUE;
    page.angle = 90;
    page.boxes.count = 1;
    page.boxes.bounding[0] = RECT{10, 20, 30, 50};
    page.boxes.drawing = RECT{5, 6, 55, 96};
    Sink sink;
    Capture capture(sink);
    RunJob(dm, {page});
    jobdecode::Job job = jobdecode::Decode(sink.Stream());
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    const jobdecode::Page& p = job.pages[0];
    EXPECT_EQ(p.width, 100u);
    EXPECT_EQ(p.height, 60u);
    EXPECT_EQ(p.drawing, (std::array<int32_t, 4>{6, 5, 90, 50}));
    EXPECT_EQ(p.clipping, (std::array<int32_t, 4>{0, 0, 100, 60}));
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0], (std::array<int32_t, 4>{20, 30, 30, 20}));
}

TEST(CommandPageHead, CopiesAreOneOnALayoutPaper) {
    // Three copies go through unchanged unless DMPF_LAYOUT_PAPER is set, which forces one.
    for (auto [flags, copies] : {std::pair<DWORD, uint32_t>{0, 3}, {DMPF_LAYOUT_PAPER, 1}}) {
        DriverDevMode dm = PlainDevMode();
        dm.dm.dmCopies = 3;
        dm.priv.flags |= flags;
        Sink sink;
        Capture capture(sink);
        RunJob(dm, {PageSetup{}});
        jobdecode::Job job = jobdecode::Decode(sink.Stream());
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].copies, copies);
    }
}

// The private part is read from offset dmSize of the source, here 200, and the copy is laid out
// with a 220-byte public part, so the signature and adjustg land where DriverDevMode expects them.
TEST(CommandDevMode, ShortPublicPartStillPlacesThePrivatePart) {
    // A caller's device mode whose public part is 200 bytes long.
    Bytes source(200 + DEVMODE_PRIVATE_SIZE, 0);
    DriverDevMode full = PlainDevMode();
    std::memcpy(source.data(), &full.dm, 200);
    auto* dm = reinterpret_cast<DEVMODEW*>(source.data());
    dm->dmSize = 200;
    full.priv.adjustg = 1234;
    std::memcpy(source.data() + 200, &full.priv, DEVMODE_PRIVATE_SIZE);
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    auto* job = static_cast<cmnd::ExtPDEV*>(CmndEnableExtPDEV(dm, nullptr, buffer.data()));
    ASSERT_NE(job, nullptr);
    const auto* copy = reinterpret_cast<const DriverDevMode*>(job->devMode);
    EXPECT_EQ(copy->dm.dmSize, 220);
    EXPECT_EQ(copy->priv.signature, PRIVATE_DEVMODE_SIGNATURE);
    EXPECT_EQ(copy->priv.adjustg, 1234);
    CmndDisableExtPDEV(job);
}

// dmDriverExtra limits how many private bytes are taken from the caller; the expected 0 relies on
// adv_mirror lying past the first 100, while the signature is still set in the copy.
TEST(CommandDevMode, PrivatePartIsReadNoFurtherThanTheSourceSays) {
    DriverDevMode full = PlainDevMode();
    full.priv.adv_mirror = 3;
    full.dm.dmDriverExtra = 100;  // only the first 100 private bytes are the caller's
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    auto* job = static_cast<cmnd::ExtPDEV*>(CmndEnableExtPDEV(&full.dm, nullptr, buffer.data()));
    ASSERT_NE(job, nullptr);
    const auto* copy = reinterpret_cast<const DriverDevMode*>(job->devMode);
    EXPECT_EQ(copy->priv.signature, PRIVATE_DEVMODE_SIGNATURE);
    EXPECT_EQ(copy->priv.adv_mirror, 0);
    CmndDisableExtPDEV(job);
}

// The bitmap flag is read at enable; clearing it in the device mode handed to StartPage does not
// switch the job back, so the page's first write is still the 54-byte one beginning with 'B'.
TEST(CommandDevMode, OutputModeStaysAsChosenAtEnable) {
    DriverDevMode dm = PlainDevMode();
    dm.priv.flags |= DMPF_BITMAP_OUTPUT;
    Sink sink;
    Capture capture(sink);
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(job, nullptr, "t", 1);
    dm.priv.flags &= ~DMPF_BITMAP_OUTPUT;
    LONG size[2] = {1, 1};
    EXPECT_EQ(CmndStartPage(job, &dm.dm, size, nullptr, FALSE, 0, nullptr, 0), 1u);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].size(), 54u);
    EXPECT_EQ(sink.calls[0][0], 'B');
    CmndEndPage(job);
    CmndEndDoc(job);
    CmndDisableExtPDEV(job);
}

// Each export refuses a null handle with 0, and Enable gives nullptr without a device mode or a
// command buffer; SendBand also needs band info and StartPage a size.
TEST(CommandExports, NullHandlesAndRecordsAreRefused) {
    LONG size[2] = {1, 1};
    CmndBandInfo info{};
    BYTE bits[3] = {};
    EXPECT_EQ(CmndDisableExtPDEV(nullptr), 0u);
    EXPECT_EQ(CmndStartDoc(nullptr, nullptr, "x", 1), 0u);
    EXPECT_EQ(CmndStartPage(nullptr, nullptr, size, nullptr, FALSE, 0, nullptr, 0), 0u);
    EXPECT_EQ(CmndSendBand(nullptr, bits, &info), 0u);
    EXPECT_EQ(CmndEndPage(nullptr), 0u);
    EXPECT_EQ(CmndEndDoc(nullptr), 0u);
    DriverDevMode dm = PlainDevMode();
    EXPECT_EQ(CmndEnableExtPDEV(&dm.dm, nullptr, nullptr), nullptr);
    EXPECT_EQ(CmndEnableExtPDEV(nullptr, nullptr, bits), nullptr);
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    EXPECT_EQ(CmndSendBand(job, bits, nullptr), 0u);
    EXPECT_EQ(CmndStartPage(job, &dm.dm, nullptr, nullptr, FALSE, 0, nullptr, 0), 0u);
    CmndDisableExtPDEV(job);
}

// StartDoc twice followed by EndDoc twice must leave the allocator's live block count as it was,
// and both EndDoc calls still report 1; with no page, nothing is written.
TEST(CommandExports, EndDocTwiceFreesTheNameOnce) {
    DriverDevMode dm = PlainDevMode();
    Sink sink;
    Capture capture(sink);
    LONG live = cmnd::sys::TestHooks().liveBlocks;
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(job, nullptr, "name", 1);
    CmndStartDoc(job, nullptr, "again", 1);
    EXPECT_EQ(CmndEndDoc(job), 1u);
    EXPECT_EQ(CmndEndDoc(job), 1u);
    EXPECT_EQ(CmndDisableExtPDEV(job), 1u);
    EXPECT_EQ(cmnd::sys::TestHooks().liveBlocks, live);
    EXPECT_TRUE(sink.calls.empty());
}

}  // namespace
}  // namespace cmnd_test
