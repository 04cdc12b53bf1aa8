// Auto-enlarge and the thumbnail file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "graphics_job/page_image.h"
#include "graphics_job/page_output.h"
#include "job_fixtures.h"
#include "temp_machine.h"
#include "test_printer.h"

namespace {

using namespace graphics_job;
using graphics::ImageBuffer;
using job_test::PixelAt;

class PageOutputTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        state_ = job_test::MakeJobState(&devmode_);
        const std::u16string spool = std::u16string(state_->tempFolder) + u"RT310001.tmp";
        std::memcpy(state_->spoolPath, spool.c_str(), (spool.size() + 1) * sizeof(WCHAR));
        spoolName_ = job_test::Narrow(spool);
        machine.WriteFile("C:\\Driver\\placeholder", "");
    }
    // Spools a pattern page of the given size.
    void SpoolPage(LONG width, LONG height) {
        ImageBuffer page = job_test::PatternPicture(width, height);
        // The page goes to the spool path as a BMP, and the functions under test read it from
        // there.
        ASSERT_TRUE(WriteBmpFile(&page, state_->spoolPath));
        FreeImage(&page);
    }
    DriverDevMode devmode_ = job_test::MakeDevMode();
    std::unique_ptr<JobState> state_;
    std::string spoolName_;
};

using job_test::Le32;

// Pages fit into a 160 x 120 box. For example, 620 x 877 gives a factor of 120000 / 877 = 136.8,
// rounded to 137, and a width of 620 x 137 / 1000 = 84.9, rounded to 85.
TEST_F(PageOutputTest, ThumbnailIsThePageFittedIntoTheBox) {
    const struct {
        LONG width, height;
        LONG thumbWidth, thumbHeight;
    } cases[] = {{300, 150, 160, 80}, {150, 300, 60, 120}, {90, 90, 120, 120}, {620, 877, 85, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        SpoolPage(c.width, c.height);
        job_test::lastResizeMode = -1;
        ASSERT_TRUE(WriteThumbnailFile(state_.get(), u"C:\\Driver\\RT310VE.PRV"));
        // The thumbnail asks the resize entry for mode 0, whatever interpolation the device mode
        // holds.
        EXPECT_EQ(job_test::lastResizeMode, 0);
        const std::string bytes = machine.ReadFile("C:\\Driver\\RT310VE.PRV");
        // Rows pad to a multiple of 4 bytes: 85 pixels x 3 = 255 becomes 256.
        const uint32_t stride = uint32_t(c.thumbWidth * 3 + 3) / 4 * 4;
        const uint32_t imageSize = stride * uint32_t(c.thumbHeight);
        ASSERT_EQ(bytes.size(), 54 + imageSize);
        EXPECT_EQ(bytes.substr(0, 14), "BM" + Le32(54 + imageSize) + Le32(0) + Le32(54));
        EXPECT_EQ(bytes.substr(14, 12), Le32(40) + Le32(uint32_t(c.thumbWidth)) + Le32(uint32_t(c.thumbHeight)));
        EXPECT_EQ(bytes.substr(26, 12), std::string("\x01\x00\x18\x00", 4) + Le32(0) + Le32(imageSize));

        ImageBuffer thumb;
        ASSERT_TRUE(ReadBmpFile(&thumb, u"C:\\Driver\\RT310VE.PRV"));
        // The top-left and bottom-right pixels come from the page's corners.
        EXPECT_EQ(PixelAt(thumb, 0, 0)[0], 0);
        EXPECT_EQ(PixelAt(thumb, 0, 0)[1], 0);
        const DWORD lastX = DWORD(c.thumbWidth - 1), lastY = DWORD(c.thumbHeight - 1);
        // NearestResize reads column lastX x width / thumbWidth, so the last thumbnail pixel holds
        // that column's value, cut to a byte.
        EXPECT_EQ(PixelAt(thumb, lastX, lastY)[0], BYTE(lastX * c.width / c.thumbWidth));
        EXPECT_EQ(PixelAt(thumb, lastX, lastY)[1], BYTE(lastY * c.height / c.thumbHeight));
        FreeImage(&thumb);
    }
}

// Three failures in a row, each of which must leave the earlier file's contents in place.
TEST_F(PageOutputTest, FailedThumbnailKeepsTheEarlierFile) {
    machine.WriteFile("C:\\Driver\\RT310VE.PRV", "earlier");
    // No page to read.
    EXPECT_FALSE(WriteThumbnailFile(state_.get(), u"C:\\Driver\\RT310VE.PRV"));
    // No resize library bound.
    SpoolPage(40, 30);
    // ResizeLibrary{} zeroes the module and the entry, so no resize can run.
    state_->resize = ResizeLibrary{};
    EXPECT_FALSE(WriteThumbnailFile(state_.get(), u"C:\\Driver\\RT310VE.PRV"));
    // No printer to find the file beside the driver.
    EXPECT_FALSE(WriteThumbnail(state_.get()));
    EXPECT_EQ(machine.ReadFile("C:\\Driver\\RT310VE.PRV"), "earlier");
}

TEST_F(PageOutputTest, ThumbnailGoesBesideTheDriver) {
    ASSERT_TRUE(testing_support::InstallTestPrinter());
    testing_support::PrinterHandle handle(testing_support::OpenTestPrinter());
    ASSERT_TRUE(handle);
    state_->printer = handle.get();
    const std::string path = testing_support::DriverFilePath("RT310VE.PRV");
    machine.WriteFile(path, "earlier");
    SpoolPage(300, 150);
    ASSERT_TRUE(WriteThumbnail(state_.get()));
    // 300 x 150 fits as 160 x 80, and rows of 480 bytes make a file of 54 + 480 x 80 bytes.
    EXPECT_EQ(machine.ReadFile(path).size(), 54u + 480u * 80u);
}

// One auto-enlarge case: the switches set on the device mode, the spooled page size, the ink
// extent passed in, the extent expected back, and whether the spool file should change.
struct EnlargeCase {
    const char* name;
    WORD enlarge;
    WORD border;
    WORD interpolation;
    LONG pageWidth, pageHeight;
    RECT ink;
    RECT expected;  // the new ink; equal to `ink` when nothing changes
    bool rewritten;
};

// The tall case has a border, so the canvas around its enlarged content is black. Ink covering the
// whole page is still enlarged and written again.
TEST_F(PageOutputTest, AutoEnlargeFillsThePage) {
    const EnlargeCase cases[] = {
        // 40 x 30 fits 200 wide (factor 5000): 150 high, centred at (300 - 150) / 2 = 75.
        {"wide content", 1, 0, 2, 200, 300, {80, 135, 120, 165}, {0, 75, 200, 225}, true},
        // (301 - 150) / 2 = 75.5 is cut to 75.
        {"odd height centres down", 1, 0, 1, 200, 301, {80, 135, 120, 165}, {0, 75, 200, 225}, true},
        // 3 x 7 into 200 x 300: factor 42857, width 128.57 rounds to 129, left (200 - 129) / 2 = 35.
        {"tall content", 1, 1, 3, 200, 300, {10, 10, 13, 17}, {35, 0, 164, 300}, true},
        {"whole page", 1, 0, 2, 200, 300, {0, 0, 200, 300}, {0, 0, 200, 300}, true},
        {"switched off", 0, 0, 2, 200, 300, {80, 135, 120, 165}, {80, 135, 120, 165}, false},
        // An empty or out-of-page extent leaves the page as rendered.
        {"empty ink", 1, 0, 2, 200, 300, {80, 135, 80, 165}, {80, 135, 80, 165}, false},
        {"ink past the page", 1, 0, 2, 200, 300, {150, 250, 260, 320}, {150, 250, 260, 320}, false},
        // Extreme extents whose size does not fit 32 bits are refused, not wrapped round.
        {"extent from the lowest value", 1, 0, 2, 200, 300, {INT32_MIN, 0, 6, 10}, {INT32_MIN, 0, 6, 10}, false},
        {"height from the lowest value", 1, 0, 2, 200, 300, {0, INT32_MIN, 10, 6}, {0, INT32_MIN, 10, 6}, false},
        {"reversed extreme extent", 1, 0, 2, 200, 300, {2000000000, 0, -2000000000, 10},
         {2000000000, 0, -2000000000, 10}, false},
        {"extent to the highest value", 1, 0, 2, 200, 300, {0, 0, INT32_MAX, 10}, {0, 0, INT32_MAX, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devmode_.priv.main_enlarge = c.enlarge;
        devmode_.priv.prt_border = c.border;
        devmode_.priv.main_interpolation = c.interpolation;
        SpoolPage(c.pageWidth, c.pageHeight);
        const std::string before = machine.ReadFile(spoolName_);
        PageGeometry geometry;
        geometry.pageWidth = c.pageWidth;
        geometry.pageHeight = c.pageHeight;
        RECT ink = c.ink;
        job_test::lastResizeMode = -1;
        // AutoEnlargePage returns TRUE whether or not it changes anything. The cases differ only
        // in the new extent and the spool file.
        EXPECT_TRUE(AutoEnlargePage(state_.get(), &geometry, &ink));
        EXPECT_EQ(ink.left, c.expected.left);
        EXPECT_EQ(ink.top, c.expected.top);
        EXPECT_EQ(ink.right, c.expected.right);
        EXPECT_EQ(ink.bottom, c.expected.bottom);
        const std::string after = machine.ReadFile(spoolName_);
        // An unchanged case must leave the spool file byte for byte as it was written.
        if (!c.rewritten) {
            EXPECT_EQ(after, before);
            continue;
        }
        // A rewrite uses the resize mode that the device mode's interpolation maps to.
        EXPECT_EQ(job_test::lastResizeMode, LONG(graphics::ResizeModeFromInterpolation(c.interpolation)));
        ImageBuffer page;
        ASSERT_TRUE(ReadBmpFile(&page, state_->spoolPath));
        EXPECT_EQ(page.width, DWORD(c.pageWidth));
        EXPECT_EQ(page.height, DWORD(c.pageHeight));
        const BYTE canvas = c.border ? 0 : 255;
        const LONG w = c.expected.right - c.expected.left, h = c.expected.bottom - c.expected.top;
        const LONG cw = c.ink.right - c.ink.left, ch = c.ink.bottom - c.ink.top;
        // Checks every fifth column of every seventh row. Outside the new extent a pixel must be
        // the canvas colour. Inside it must be the nearest source pixel of the old extent, which
        // the pattern's coordinate bytes identify.
        for (LONG y = 0; y < c.pageHeight; y += 7) {
            for (LONG x = 0; x < c.pageWidth; x += 5) {
                const BYTE* p = PixelAt(page, DWORD(x), DWORD(y));
                const bool inside =
                    x >= c.expected.left && x < c.expected.right && y >= c.expected.top && y < c.expected.bottom;
                if (!inside) {
                    ASSERT_TRUE(p[0] == canvas && p[1] == canvas && p[2] == canvas) << x << "," << y;
                } else {
                    // Maps back through the scaling. In the wide case, x = 100 comes from 80 + 100
                    // x 40 / 200 = 100.
                    const LONG sx = c.ink.left + (x - c.expected.left) * cw / w;
                    const LONG sy = c.ink.top + (y - c.expected.top) * ch / h;
                    ASSERT_EQ(p[0], BYTE(sx)) << x << "," << y;
                    ASSERT_EQ(p[1], BYTE(sy)) << x << "," << y;
                }
            }
        }
        FreeImage(&page);
    }
}

// With no resize library bound, and again with no spool file, the call still returns TRUE and
// leaves the extent and the page as they were.
TEST_F(PageOutputTest, AutoEnlargeWithoutResizeLibraryLeavesThePage) {
    devmode_.priv.main_enlarge = 1;
    state_->resize = ResizeLibrary{};
    SpoolPage(50, 40);
    const std::string before = machine.ReadFile(spoolName_);
    PageGeometry geometry;
    geometry.pageWidth = 50;
    geometry.pageHeight = 40;
    RECT ink{10, 10, 20, 20};
    EXPECT_TRUE(AutoEnlargePage(state_.get(), &geometry, &ink));
    EXPECT_EQ(ink.right, 20);
    EXPECT_EQ(machine.ReadFile(spoolName_), before);
    // No page file at all.
    DeleteFileW(state_->spoolPath);
    EXPECT_TRUE(AutoEnlargePage(state_.get(), &geometry, &ink));
    EXPECT_EQ(ink.right, 20);
}

}  // namespace
