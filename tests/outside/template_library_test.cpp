// The template helper library: the template check, the lamination data and its two-call
// size protocol and the folder choice, through the built library bound as the driver binds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/helper_libraries.h"
#include "pictures/picture_io.h"
#include "platform/scripted_user.h"
#include "temp_machine.h"
#include "templates/templates.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class TemplateLibraryFile : public testing_support::MachineTest {
protected:
    void SetUp() override {
        const std::string name = std::string(MODEL_CODE_NAME) + "ZIZA.DLL";
        const auto target = machine.Host("C:\\Drivers\\" + name);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(testing_support::BuildBinDir() / "helpers" / name, target);
        ASSERT_TRUE(BindTemplateLibrary(Wide("C:\\Drivers\\" + name).c_str(), &binding));
        // A 4 x 2 template: the left half black, the right half white.
        std::vector<uint8_t> grey{0, 0, 255, 255, 0, 0, 255, 255};
        WritePng("C:\\T\\half.png", grey, 4, 2);
        machine.WriteFile("C:\\T\\photo.bmp", "BM not a png");
        machine.WriteFile("C:\\T\\broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "truncated");
    }
    void TearDown() override { FreeTemplateLibrary(&binding); }

    void WritePng(const std::string& path, const std::vector<uint8_t>& grey, uint32_t w, uint32_t h) {
        std::filesystem::create_directories(machine.Host(path).parent_path());
        pictures::ImageView view{grey.data(), ptrdiff_t(w), w, h, pictures::PixelFormat::Grey8};
        std::string error;
        ASSERT_TRUE(pictures::WritePng(machine.Host(path), view, error)) << error;
    }

    TemplateLibrary binding{};
};

TEST_F(TemplateLibraryFile, CheckAnswersByFileFormatAndSize) {
    const struct {
        const char* path;
        INT width, height, expected;
    } cases[] = {
        {"C:\\T\\half.png", 4, 2, 0},     {"C:\\T\\missing.png", 4, 2, 1}, {"C:\\T\\photo.bmp", 4, 2, 2},
        {"C:\\T\\broken.png", 4, 2, 2},   {"C:\\T\\half.png", 2, 4, 3},    {"C:\\T\\half.png", 1200, 1800, 3},
        {"C:\\T\\huge.png", 4, 2, 3},     {"C:\\T\\cut.png", 4, 2, 2},     {"C:\\T\\folder.png", 4, 2, 1},
    };
    // A PNG header of a picture too large for any decoder is still a picture of another
    // size; the half picture cut after its header decodes to nothing; a folder is no file.
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x11\x70\0\0\0\x01\x08\x00\0\0\0", 29);
    machine.WriteFile("C:\\T\\huge.png", huge);
    std::string half;
    {
        std::ifstream in(machine.Host("C:\\T\\half.png"), std::ios::binary);
        half.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(half.size(), 40u);
    machine.WriteFile("C:\\T\\cut.png", half.substr(0, 40));
    std::filesystem::create_directories(machine.Host("C:\\T\\folder.png"));
    for (const auto& c : cases) {
        EXPECT_EQ(binding.ZizaIsValidFile(Wide(c.path).c_str(), c.width, c.height, 8, 1), c.expected) << c.path;
    }
}

TEST_F(TemplateLibraryFile, LaminationDataInTwoCalls) {
    const std::u16string path = Wide("C:\\T\\half.png");
    const RECT tile{0, 0, 8, 2}, sheet{0, 0, 16, 3};
    DWORD needed = 12345, length = 777;
    ASSERT_EQ(binding.ZizaCreateIMG(path.c_str(), &tile, &sheet, 1, 2, 1, 3, 1, nullptr, &needed, &length), 1);
    ASSERT_EQ(needed, 32u + 2u * 3u);
    EXPECT_EQ(length, 0u);
    std::vector<BYTE> buffer(needed, 0xEE);
    ASSERT_EQ(binding.ZizaCreateIMG(path.c_str(), &tile, &sheet, 1, 2, 1, 3, 1, buffer.data(), &needed, &length), 1);
    ASSERT_EQ(length, needed);
    templates::LaminationHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(std::string(header.magic, 4), "LAMI");
    EXPECT_EQ(header.width, 16u);
    EXPECT_EQ(header.height, 3u);
    EXPECT_EQ(header.tileWidth, 8u);
    EXPECT_EQ(header.cutAct, 2);
    EXPECT_EQ(header.cutDiv, 3);
    EXPECT_EQ(header.rowBytes, 2u);
    // Every tile of 8 pixels: the template's black left half is the first 4 pixels.
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(buffer[32 + 2 * y], 0xF0) << y;
        EXPECT_EQ(buffer[33 + 2 * y], 0xF0) << y;
    }
}

// A template that no turn or mirror maps onto itself, with greys on either side of the
// threshold: top row 0, 127, 128, 255; bottom row white but its last pixel.
TEST_F(TemplateLibraryFile, LaminationBitsFollowTheTemplateUnturned) {
    WritePng("C:\\T\\corner.png", {0, 127, 128, 255, 255, 255, 255, 0}, 4, 2);
    const RECT tile{0, 0, 4, 2}, sheet{0, 0, 8, 2};
    DWORD needed = 0, length = 0;
    ASSERT_EQ(binding.ZizaCreateIMG(u"C:\\T\\corner.png", &tile, &sheet, 1, 1, 1, 1, 1, nullptr, &needed, &length), 1);
    ASSERT_EQ(needed, 32u + 2u);
    std::vector<BYTE> buffer(needed, 0xEE);
    ASSERT_EQ(binding.ZizaCreateIMG(u"C:\\T\\corner.png", &tile, &sheet, 1, 1, 1, 1, 1, buffer.data(), &needed, &length),
              1);
    EXPECT_EQ(buffer[32], 0xCC) << "top row: the first two pixels of each tile, first pixel in the high bit";
    EXPECT_EQ(buffer[33], 0x11) << "bottom row: the last pixel of each tile";
}

TEST(LaminationSize, RowsRoundUpToWholeBytesAndTheSheetIsBounded) {
    const struct { int width, height; size_t size; } cases[] = {
        {1, 3, 32 + 1 * 3},  {7, 3, 32 + 1 * 3},  {8, 3, 32 + 1 * 3},        {9, 3, 32 + 2 * 3},
        {16, 3, 32 + 2 * 3}, {17, 3, 32 + 3 * 3}, {10000, 10000, 32 + 1250 * 10000}, {10000, 10001, 0},
        {0, 3, 0},           {8, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(templates::LaminationSize(c.width, c.height, 4, 2), c.size) << c.width << " x " << c.height;
    EXPECT_EQ(templates::LaminationSize(8, 3, 0, 2), 0u);
    EXPECT_EQ(templates::LaminationSize(8, 3, 4, 0), 0u);
}

TEST_F(TemplateLibraryFile, NoLaminationDataWithoutAUsableTemplate) {
    const RECT tile{0, 0, 8, 2}, sheet{0, 0, 16, 3}, empty{0, 0, 0, 0};
    const struct {
        const char* name;
        const char* path;
        const RECT* tile;
    } cases[] = {
        {"missing template", "C:\\T\\missing.png", &tile},
        {"not a png", "C:\\T\\photo.bmp", &tile},
        {"tile without area", "C:\\T\\half.png", &empty},
    };
    for (const auto& c : cases) {
        DWORD needed = 99, length = 99;
        EXPECT_EQ(binding.ZizaCreateIMG(Wide(c.path).c_str(), c.tile, &sheet, 1, 1, 1, 1, 1, nullptr, &needed, &length),
                  0)
            << c.name;
        EXPECT_EQ(needed, 0u) << c.name;
        EXPECT_EQ(length, 0u) << c.name;
    }
    // A buffer smaller than the data is refused and left alone.
    DWORD needed = 10, length = 5;
    std::vector<BYTE> small(10, 0xEE);
    EXPECT_EQ(binding.ZizaCreateIMG(u"C:\\T\\half.png", &tile, &sheet, 1, 1, 1, 1, 1, small.data(), &needed, &length),
              0);
    EXPECT_EQ(small, std::vector<BYTE>(10, 0xEE));
    EXPECT_EQ(length, 0u);
}

TEST_F(TemplateLibraryFile, FolderChoiceIsCancelledAndLeavesTheBuffer) {
    WCHAR folder[MAX_PATH] = u"C:\\Templates";
    EXPECT_EQ(binding.ZizaSelectFolder(nullptr, u"", folder), 0);
    EXPECT_EQ(std::u16string(folder), u"C:\\Templates");
}

// The folder dialog as the user answers it: a chosen folder lands in the buffer, a name is
// taken in the folder the dialog opens on (the buffer's folder, else the initial folder), a
// file is refused and the dialog stays open, and a cancelled dialog leaves the buffer alone.
TEST_F(TemplateLibraryFile, FolderChoiceThroughTheFolderDialog) {
    machine.WriteFile("C:\\Templates\\Sub\\watermark_5x7.png", "x");
    machine.WriteFile("C:\\Start\\Inner\\note.txt", "x");
    struct Answer {
        bool cancel;
        std::u16string path;
    };
    const struct {
        const char* name;
        const char16_t* initial;
        const char16_t* buffer;
        std::vector<Answer> answers;
        INT result;
        std::u16string folder;  // the buffer afterwards
    } cases[] = {
        {"an absolute folder", u"", u"C:\\Old", {{false, u"C:\\Templates\\Sub"}}, 1, u"C:\\Templates\\Sub"},
        {"a name in the buffer's folder", u"C:\\Start", u"C:\\Templates", {{false, u"Sub"}}, 1,
         u"C:\\Templates\\Sub"},
        {"a name in the initial folder", u"C:\\Start", u"C:\\Missing", {{false, u"Inner"}}, 1,
         u"C:\\Start\\Inner"},
        {"a file is refused, then a folder", u"", u"",
         {{false, u"C:\\Templates\\Sub\\watermark_5x7.png"}, {false, u"C:\\Start"}}, 1, u"C:\\Start"},
        {"a file is refused, then cancelled", u"", u"C:\\Templates",
         {{false, u"C:\\Start\\Inner\\note.txt"}, {true, u""}}, 0, u"C:\\Templates"},
        {"cancelled", u"C:\\Start", u"C:\\Templates", {{true, u""}}, 0, u"C:\\Templates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::user::ScriptedUser user([](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
        for (const Answer& a : c.answers) {
            if (a.cancel) user.CancelPathDialog(platform::user::PathDialog::Folder);
            else user.ChoosePath(platform::user::PathDialog::Folder, a.path);
        }
        WCHAR folder[MAX_PATH];
        std::fill(std::begin(folder), std::end(folder), u'#');
        std::u16string(c.buffer).copy(folder, MAX_PATH - 1);
        folder[std::u16string(c.buffer).size()] = 0;
        EXPECT_EQ(binding.ZizaSelectFolder(nullptr, c.initial, folder), c.result);
        EXPECT_EQ(std::u16string(folder), c.folder);
    }
}

// The templates the build makes: one per size name of the model's papers, each of its
// paper's pixel size and accepted by the check.
TEST(BuiltTemplates, OnePerPaperSizeNameAndValid) {
    const struct {
        const char* file;
        int width, height;
    } cases[] = {
        {"watermark_5x7.png", 1500, 2100},
        {"watermark_6x8.png", 1800, 2400},
    };
    for (const auto& c : cases) {
        const auto path = testing_support::BuildBinDir() / "helpers" / c.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        pictures::Picture picture;
        std::string error;
        ASSERT_TRUE(pictures::ReadPicture(path, picture, error)) << error;
        EXPECT_EQ(picture.width(), uint32_t(c.width)) << c.file;
        EXPECT_EQ(picture.height(), uint32_t(c.height)) << c.file;
    }
}

}  // namespace
