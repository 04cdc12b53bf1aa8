// The test chart print over a real sheet context of the installed printer: the job goes
// through the platform's GDI, the graphics library and the command library to the printer's
// port, where it decodes; its device mode is neutral as the chart asks; a damaged chart
// picture prints nothing, a missing one an empty page; without a device context the print
// answers failure.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/printer_access.h"
#include "jobdecode/jobdecode.h"
#include "model_data.h"
#include "platform/clock.h"
#include "page_mechanics.h"
#include "test_chart.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using namespace ui;

constexpr WORD kChildTemplate = 401;
constexpr const char* kChartFile = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEGP.BMP";
constexpr const char* kPort = "C:\\Ports\\USB001";

INT_PTR CALLBACK ChildProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitPageContext(dialog, lParam, PAGE_SLOT_NONE, FALSE);
        ClearUpdating(dialog);
    }
    return FALSE;
}

class TestChartTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        FreeModelDataCache();
        context = CreateUiContext(Printer(), nullptr);
        ASSERT_NE(context, nullptr);
        context->devMode.priv.msg_dispmsg = 0;  // no status monitor for these jobs
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ChartSheet";
        RegisterClassW(&wc);
        sheet = CreateWindowExW(0, u"ChartSheet", u"sheet", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(sheet, nullptr);
        child = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kChildTemplate), sheet, ChildProc,
                                   reinterpret_cast<LPARAM>(context));
        ASSERT_NE(child, nullptr);
    }
    void TearDown() override {
        if (sheet) DestroyWindow(sheet);
        if (context) DestroyUiContext(context);
        FreeModelDataCache();
        UiLibraryTest::TearDown();
    }

    std::vector<std::string> PortJobs() {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(machine.Host(kPort), ec)) files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    jobdecode::Job LastJob() {
        auto files = PortJobs();
        if (files.empty()) return {};
        std::ifstream in(files.back(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return jobdecode::Decode(bytes);
    }

    platform::VirtualClockScope clock;  // the status link's waits pass at once
    UiContext* context = nullptr;
    HWND sheet = nullptr;
    HWND child = nullptr;
};

size_t Count(const std::vector<uint8_t>& raster, bool (*test)(uint8_t)) {
    return size_t(std::count_if(raster.begin(), raster.end(), test));
}

TEST_F(TestChartTest, TheChartArrivesAtThePortAndDecodes) {
    DevModePrivate& p = context->devMode.priv;
    p.adjustr = 5, p.adjustg = -3, p.adj_dark = 4, p.adj_sharpness = 2, p.graybalance_a = 30;
    const DriverDevMode before = context->devMode;
    const size_t jobsBefore = PortJobs().size();
    EXPECT_EQ(PrintTestChart(child), 1);
    ASSERT_EQ(PortJobs().size(), jobsBefore + 1);
    const jobdecode::Job job = LastJob();
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    const auto& page = job.pages[0];
    // The chart's black step and its white ground are both on the page.
    EXPECT_GT(Count(page.raster, [](uint8_t v) { return v < 16; }), page.raster.size() / 200);
    EXPECT_GT(Count(page.raster, [](uint8_t v) { return v > 240; }), page.raster.size() / 100);
    // Neutral chart: colour balance, dark, tone and light are 0; sharpness stays.
    EXPECT_EQ(page.adjust[0], 0);
    EXPECT_EQ(page.adjust[1], 0);
    EXPECT_EQ(page.adjust[3], 0);
    EXPECT_EQ(page.adjust[5], 2);
    EXPECT_EQ(std::memcmp(&before, &context->devMode, sizeof before), 0) << "the working device mode changed";
}

TEST_F(TestChartTest, WithoutNeutralChartsTheAdjustmentsGoWithTheJob) {
    context->devMode.priv.chart_neutral = 0;
    context->devMode.priv.adjustr = 6;
    context->devMode.priv.adj_dark = -5;
    EXPECT_EQ(PrintTestChart(child), 1);
    const jobdecode::Job job = LastJob();
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].adjust[0], 6);
    EXPECT_EQ(job.pages[0].adjust[3], -5);
}

TEST_F(TestChartTest, AMissingChartPicturePrintsAnEmptyPage) {
    std::filesystem::remove(machine.Host(kChartFile));
    EXPECT_EQ(PrintTestChart(child), 1);
    const jobdecode::Job job = LastJob();
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(Count(job.pages[0].raster, [](uint8_t v) { return v != 255; }), 0u);
}

TEST_F(TestChartTest, ADamagedChartPicturePrintsNothingAndAnswersFailure) {
    const std::string good = machine.ReadFile(kChartFile);
    auto patched = [&](size_t at, uint32_t value) {
        std::string b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"file header only", good.substr(0, 14)},
        {"pixels cut short", good.substr(0, good.size() - 100)},
        {"pixel offset past the end", patched(10, uint32_t(good.size() + 10))},
        {"info header larger than the file", patched(14, 0x100000)},
        {"height beyond the pixels", patched(22, 100000)},
        {"width beyond the pixels", patched(18, 0x40000000)},
    };
    for (const auto& c : cases) {
        machine.WriteFile(kChartFile, c.bytes);
        const size_t jobsBefore = PortJobs().size();
        EXPECT_EQ(PrintTestChart(child), 0) << c.name;
        EXPECT_EQ(PortJobs().size(), jobsBefore) << c.name;
    }
}

TEST_F(TestChartTest, AColourTableIsReadAsRgbColours) {
    // 8 x 8 pixels of index 0 with a table of two colours: white, then black. Read as
    // palette indexes the table's bytes would name no colour of the system's palette.
    std::string file(54 + 8 + 64, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) file[at + i] = char(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put(2, uint32_t(file.size()), 4), put(10, 62, 4), put(14, 40, 4), put(18, 8, 4), put(22, 8, 4);
    put(26, 1, 2), put(28, 8, 2), put(46, 2, 4);
    put(54, 0xFFFFFF, 4);
    machine.WriteFile(kChartFile, file);
    EXPECT_EQ(PrintTestChart(child), 1);
    const jobdecode::Job job = LastJob();
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(Count(job.pages[0].raster, [](uint8_t v) { return v != 255; }), 0u);
}

TEST_F(TestChartTest, WithoutADeviceContextThePrintAnswersFailure) {
    HANDLE printer = context->printer;
    context->printer = nullptr;  // no printer information, so no device context
    EXPECT_EQ(PrintTestChart(child), 0);
    context->printer = printer;
    EXPECT_EQ(PrintTestChart(nullptr), 0);
}

TEST_F(TestChartTest, PrintingLeavesNoAllocationsOrHandles) {
    EXPECT_EQ(PrintTestChart(child), 1);
    const LeakBaseline leaks;
    EXPECT_EQ(PrintTestChart(child), 1);
    leaks.Expect();
}

// A BMP file image of `width` x `height` at `bits` per pixel with `colours` table entries.
std::vector<BYTE> Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
    const uint32_t stride = ((uint32_t(std::abs(width)) * bits + 31) / 32) * 4;
    const uint32_t offset = 54 + colours * 4, size = offset + stride * uint32_t(std::abs(height));
    std::vector<BYTE> b(size, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = BYTE(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(10, offset, 4), put(14, 40, 4), put(18, uint32_t(width), 4), put(22, uint32_t(height), 4);
    put(26, 1, 2), put(28, bits, 2), put(46, colours, 4);
    return b;
}

// The job's device mode: grey balance neutral of the a/b kind, the chart mark among the
// other flags, the colour adjustments neutral only when the chart asks, and the template's
// lamination pattern (5) plain (1), every other lamination kept.
TEST(ChartDevMode, GreyBalanceNeutralChartMarkAndPlainLamination) {
    struct Case {
        WORD chartNeutral;
        WORD laminate, expectedLaminate;
    };
    const Case cases[] = {{1, 5, 1}, {0, 5, 1}, {1, 4, 4}, {1, 6, 6}, {0, 0, 0}};
    for (const auto& c : cases) {
        DriverDevMode dm{};
        DevModePrivate& p = dm.priv;
        p.graybalance_x = -3, p.graybalance_y = 4, p.graybalance_step = 5, p.graybalance_a = -6, p.graybalance_b = 7;
        p.graybalance_type = 1;
        p.flags = DMPF_SAVE_THUMBNAIL;
        p.chart_neutral = c.chartNeutral;
        p.laminate = c.laminate;
        p.adjustr = 1, p.adjustg = 2, p.adjustb = 3, p.adj_dark = 4, p.adj_tone = 5, p.adj_light = 6;
        p.adj_sharpness = 7, p.adj_gamma = 2;
        PrepareChartDevMode(&dm);
        const std::string name = "neutral " + std::to_string(c.chartNeutral) + ", laminate " + std::to_string(c.laminate);
        EXPECT_EQ(p.graybalance_x, 0) << name;
        EXPECT_EQ(p.graybalance_y, 0) << name;
        EXPECT_EQ(p.graybalance_step, 0) << name;
        EXPECT_EQ(p.graybalance_a, 0) << name;
        EXPECT_EQ(p.graybalance_b, 0) << name;
        EXPECT_EQ(p.graybalance_type, 2) << name;
        EXPECT_EQ(p.flags, DWORD(DMPF_SAVE_THUMBNAIL | DMPF_TEST_CHART)) << name;
        EXPECT_EQ(p.laminate, c.expectedLaminate) << name;
        const SHORT kept = c.chartNeutral ? 0 : 1;
        EXPECT_EQ(p.adjustr, kept * 1) << name;
        EXPECT_EQ(p.adjustg, kept * 2) << name;
        EXPECT_EQ(p.adjustb, kept * 3) << name;
        EXPECT_EQ(p.adj_dark, kept * 4) << name;
        EXPECT_EQ(p.adj_tone, kept * 5) << name;
        EXPECT_EQ(p.adj_light, kept * 6) << name;
        EXPECT_EQ(p.adj_sharpness, 7) << name;
        EXPECT_EQ(p.adj_gamma, 2) << name;
    }
}

// The chart takes one whole percentage (rounded, a half upward) in both directions, as
// large as the page allows, and is centred in the other direction (a half pixel dropped).
TEST(ChartPlacement, WholePercentageAsLargeAsFitsCentred) {
    struct Case {
        const char* name;
        int pageWidth, pageHeight;
        LONG width, height;
        RECT expected;
    };
    const Case cases[] = {
        {"wide picture fills the width", 4800, 7000, 1000, 500, {0, 2300, 4800, 4700}},
        {"tall picture fills the height", 4800, 7000, 500, 1000, {650, 0, 4150, 7000}},
        // 1201 x 100 / 200 = 600.5 percent, taken as 601; (1800 - 601) / 2 = 599.5 -> 599.
        {"a half percent and a half pixel", 1201, 1800, 200, 100, {0, 599, 1201, 1200}},
        // 1800 x 100 / 7 = 25714.29 percent; 3 x 25714 / 100 = 771.4 -> 771; (1201 - 771) / 2 = 215.
        {"height filled, rounding down", 1201, 1800, 3, 7, {215, 0, 986, 1800}},
        // 1201 x 100 / 3 = 40033 percent; 2 x 40033 / 100 = 800.66 -> 801; (1800 - 801) / 2 = 499.
        {"width filled, height rounding up", 1201, 1800, 3, 2, {0, 499, 1201, 1300}},
    };
    for (const auto& c : cases) {
        const RECT r = PlaceChart(c.pageWidth, c.pageHeight, c.width, c.height);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
}

TEST(ChartPicture, HeadersMustKeepTheReadingInsideTheFile) {
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        bool ok;
    };
    std::vector<BYTE> shortTable = Bmp(4, 4, 8, 16);
    shortTable[46] = 0;  // no count: all 256 colours, more than the file holds
    std::vector<BYTE> compressed = Bmp(4, 4, 8, 0);
    compressed[30] = 1;
    const Case cases[] = {
        {"24-bit", Bmp(10, 5, 24, 0), true},
        {"top-down", Bmp(10, -5, 24, 0), true},
        {"8-bit with 16 colours", Bmp(4, 4, 8, 16), true},
        {"8-bit table larger than the file", shortTable, false},
        {"table of more colours than the bits hold", Bmp(4, 4, 1, 3), false},
        {"no width", Bmp(0, 5, 24, 0), false},
        {"no height", Bmp(5, 0, 24, 0), false},
        {"12 bits a pixel", Bmp(5, 5, 12, 0), false},
        {"compressed", compressed, false},
    };
    for (const auto& c : cases) {
        ChartPicture picture{};
        EXPECT_EQ(ParseChartPicture(c.file.data(), c.file.size(), &picture), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(picture.pixels, c.file.data() + 54 + (c.file[28] <= 8 ? 4 * c.file[46] : 0)) << c.name;
            EXPECT_GT(picture.height, 0) << c.name;
            EXPECT_EQ(picture.headerBytes, 40u + (c.file[28] <= 8 ? 4u * c.file[46] : 0u)) << c.name;
        }
    }
    EXPECT_FALSE(ParseChartPicture(nullptr, 100, nullptr));
}

}  // namespace
}  // namespace ui_test
