// Page rasters written as grey PNG files, in one or several deflated strips, read back by
// libpng as they were.
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jobdecode/jobdecode.h"

namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the XXXXXX in place, which is why it is given pattern.data(). On failure path
// stays empty, and every test asserts against that.
struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "sheet-png-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    // remove_all takes an error_code so the destructor never throws during cleanup.
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A page of photo-like rows (smooth with noise) or of plain noise.
jobdecode::Page MakePage(uint32_t width, uint32_t height, bool noise, uint32_t seed) {
    jobdecode::Page page;
    page.width = width;
    page.height = height;
    page.depth = 8;
    page.raster.resize(size_t(width) * height);
    std::mt19937 random(seed);
    // Smooth pages step about 3/5 per column and 2/5 per row, plus 0 to 3 of noise: x = 10, y = 5
    // gives 8 to 11. Larger values wrap through the cast to uint8_t. The fixed seed makes each
    // page repeatable.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            page.raster[size_t(y) * width + x] =
                static_cast<uint8_t>(noise ? random() : (x * 3 + y * 2) / 5 + random() % 4);
    return page;
}

// The file's pixels as libpng reads them; false when it is no 8-bit grey PNG of that size.
bool ReadGrey(const fs::path& file, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels) {
    // Uses libpng's simplified API: begin_read fills image from the header, and finish_read
    // decodes into pixels. A row stride of 0 means rows are packed at the image width.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    // The file's own format is checked before format is overwritten with the wanted output format.
    // Otherwise libpng would convert a colour file and hide it.
    const bool grey = image.format == PNG_FORMAT_GRAY && image.width == width && image.height == height;
    image.format = PNG_FORMAT_GRAY;
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return grey && read;
}

struct SheetCase {
    const char* name;
    uint32_t width, height;
    bool noise;
    unsigned strips;  // 0: as many as the writer chooses
};

class SheetPngTest : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetPngTest, ReadsBackAsWritten) {
    const SheetCase& c = GetParam();
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    // The seed mixes width and height so each case gets different pixels; 333 x 129 seeds 333 *
    // 7919 + 129.
    const jobdecode::Page page = MakePage(c.width, c.height, c.noise, c.width * 7919u + c.height);
    const fs::path file = folder.path / "page.png";
    std::string error;
    ASSERT_TRUE(jobdecode::WritePagePng(page, file, &error, c.strips)) << error;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadGrey(file, c.width, c.height, pixels));
    EXPECT_TRUE(pixels == page.raster);
    // Only smooth pages of at least 10000 pixels must deflate to under half their raw size. 333 x
    // 129 = 42957 pixels is checked; the 1 x 1 and noise cases are not.
    if (!c.noise && c.width * c.height >= 10000) {
        EXPECT_LT(fs::file_size(file), page.raster.size() / 2);
    }
}

// Includes strip requests above the row count (4 strips for one row, 9 for five rows), which must
// still give a correct file.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SheetPngTest,
    testing::Values(SheetCase{"OnePixel", 1, 1, false, 0}, SheetCase{"OnePixelFourStripsAsked", 1, 1, false, 4},
                    SheetCase{"OneColumn", 1, 301, true, 3}, SheetCase{"OneRow", 517, 1, true, 2},
                    SheetCase{"OddPageOneStrip", 333, 129, false, 1}, SheetCase{"OddPageTwoStrips", 333, 129, false, 2},
                    SheetCase{"OddPageSevenStrips", 333, 129, true, 7},
                    SheetCase{"MoreStripsThanRows", 40, 5, true, 9},
                    SheetCase{"SheetOfSixByEight", 1800, 2400, false, 0},
                    SheetCase{"SheetOfNoiseFourStrips", 1800, 2400, true, 4}),
    [](const testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// hardware_concurrency may return 0, hence the max with 1. A 2400-row sheet takes as many strips
// as processors, capped at 4, while 1 to 127 rows stay in one strip.
TEST(SheetPng, StripsFollowTheRowsAndTheProcessors) {
    EXPECT_EQ(jobdecode::PngStripCount(1), 1u);
    EXPECT_EQ(jobdecode::PngStripCount(127), 1u);
    const unsigned most = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(jobdecode::PngStripCount(2400), most);
    EXPECT_LE(jobdecode::PngStripCount(128), 2u);
}

// Each bad page or unwritable path must make WritePagePng return false, put the given text into
// error, and leave no file behind.
TEST(SheetPng, PagesThatCannotBeWrittenAreRefused) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    struct Refusal {
        const char* name;
        jobdecode::Page page;
        fs::path file;
        const char* message;
    };
    jobdecode::Page deep = MakePage(4, 4, false, 1);
    deep.depth = 24;
    jobdecode::Page empty = MakePage(4, 4, false, 1);
    empty.height = 0;
    jobdecode::Page cut = MakePage(4, 4, false, 1);
    cut.raster.pop_back();
    const Refusal refusals[] = {
        {"depth", deep, folder.path / "a.png", "only 8-bit pages can be written as PNG"},
        {"empty", empty, folder.path / "b.png", "the page has no pixels"},
        {"cut", cut, folder.path / "c.png", "the page's raster is incomplete"},
        {"folder", MakePage(4, 4, false, 1), folder.path / "missing" / "d.png", "cannot create"},
    };
    for (const Refusal& r : refusals) {
        std::string error;
        EXPECT_FALSE(jobdecode::WritePagePng(r.page, r.file, &error)) << r.name;
        EXPECT_NE(error.find(r.message), std::string::npos) << r.name << ": " << error;
        EXPECT_FALSE(fs::exists(r.file)) << r.name;
    }
}

}  // namespace
