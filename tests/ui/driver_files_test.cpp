// The names of the files that deleting the driver removes, reached directly: the model's
// preview settings file in the temporary folder, whether or not the folder ends in a
// separator, and a name that does not fit.
#include <gtest/gtest.h>

#include <string>

#include "driver_events.h"

namespace {

TEST(TemporaryPreviewFileTest, OneSeparatorBeforeTheModelCode) {
    struct Case {
        const char16_t* folder;
        const char16_t* expected;  // null: no name
    };
    const Case cases[] = {
        {u"C:\\Windows\\Temp\\", u"C:\\Windows\\Temp\\RT310VEPREV.ini"},
        {u"C:\\Windows\\Temp", u"C:\\Windows\\Temp\\RT310VEPREV.ini"},
        {u"T", u"T\\RT310VEPREV.ini"},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        WCHAR out[MAX_PATH];
        std::fill(std::begin(out), std::end(out), u'#');
        const BOOL made = ui::TemporaryPreviewFile(c.folder, u"RT310VE", out);
        const std::string name(c.folder, c.folder + std::char_traits<char16_t>::length(c.folder));
        EXPECT_EQ(made != FALSE, c.expected != nullptr) << name;
        if (c.expected) {
            EXPECT_EQ(std::u16string(out), c.expected) << name;
        }
    }
}

// The whole name fits MAX_PATH with its closing zero, or none is made.
TEST(TemporaryPreviewFileTest, ANameOfMaxPathLessOneFitsOneMoreDoesNot) {
    const size_t suffix = std::char_traits<char16_t>::length(u"\\RT310VEPREV.ini");
    for (size_t folder : {MAX_PATH - 1 - suffix, MAX_PATH - suffix}) {
        const std::u16string path(folder, u'F');
        WCHAR out[MAX_PATH];
        const BOOL made = ui::TemporaryPreviewFile(path.c_str(), u"RT310VE", out);
        EXPECT_EQ(made != FALSE, folder + suffix < MAX_PATH) << folder;
        if (made) {
            EXPECT_EQ(std::u16string(out).size(), folder + suffix) << folder;
        }
    }
}

}  // namespace
