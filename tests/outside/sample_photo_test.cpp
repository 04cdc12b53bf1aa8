// The demo's sample photo: a JPEG of the asked size, the same bytes on every run, and a
// clear refusal of bad arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pictures/picture_io.h"
#include "temp_machine.h"

namespace fs = std::filesystem;

namespace {

class SamplePhoto : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rt310-sample-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Runs the program with `arguments` (no shell characters in them); its exit code.
    int Run(const std::string& arguments) {
        const std::string command =
            "'" + (testing_support::BuildBinDir() / "make_sample_photo").string() + "' " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(SamplePhoto, MakesTheSameJpegOfTheAskedSizeEveryTime) {
    const fs::path first = dir_ / "a.jpg", second = dir_ / "b.jpg";
    ASSERT_EQ(Run("'" + first.string() + "' --size 96x64"), 0);
    ASSERT_EQ(Run("'" + second.string() + "' --size 96x64"), 0);
    EXPECT_EQ(Read(first), Read(second));

    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::ReadPicture(first, picture, error)) << error;
    EXPECT_EQ(picture.width(), 96u);
    EXPECT_EQ(picture.height(), 64u);
    // A photo, not a flat fill: the sky above is bluer than the meadow below.
    const uint8_t* sky = picture.pixel(10, 3);
    const uint8_t* meadow = picture.pixel(10, 60);
    EXPECT_GT(sky[0], sky[2]);        // blue over red (B,G,R order)
    EXPECT_GT(meadow[1], meadow[0]);  // green over blue
}

TEST_F(SamplePhoto, RefusesBadArguments) {
    const std::string out = "'" + (dir_ / "x.jpg").string() + "'";
    const struct {
        std::string arguments;
        int code;
    } cases[] = {
        {"", 2},
        {out + " --size 10x10", 2},
        {out + " --size 100", 2},
        {out + " --size 100x50x", 2},
        {out + " --quality 0", 2},
        {out + " --quality 9x", 2},
        {out + " --colour red", 2},
        {"'" + (dir_ / "missing" / "x.jpg").string() + "' --size 32x32", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.arguments), c.code) << c.arguments;
    EXPECT_FALSE(fs::exists(dir_ / "x.jpg"));
}

}  // namespace
