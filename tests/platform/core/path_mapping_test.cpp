#include <filesystem>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"

namespace fs = std::filesystem;
using testing_support::MachineTest;

TEST_F(MachineTest, DriveLettersAreUpperCaseFoldersAndBothSeparatorsWork) {
    fs::path host;
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"c:/Windows\\Temp/x.txt"), host));
    EXPECT_EQ(host, machine.root() / "C" / "Windows" / "Temp" / "x.txt");
}

TEST_F(MachineTest, ExistingComponentsAreFoundWhateverTheirCase) {
    fs::create_directories(machine.root() / "C" / "Program Files" / "Qelo");
    fs::path host;
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"C:\\PROGRAM FILES\\qelo\\New.txt"), host));
    EXPECT_EQ(host, machine.root() / "C" / "Program Files" / "Qelo" / "New.txt");
}

TEST_F(MachineTest, PathsThatLeaveTheMachineAreRefused) {
    struct Case {
        const char16_t* path;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\..\\..\\etc\\passwd", ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\..\\..\\x", ERROR_PATH_NOT_FOUND},
        {u"/etc/passwd", ERROR_PATH_NOT_FOUND},
        {u"\\\\server\\share\\x", ERROR_BAD_PATHNAME},
        {u"C:\\a\\b|c", ERROR_INVALID_NAME},
        {u"C:\\a\\*.txt", ERROR_INVALID_NAME},
        {u"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        fs::path host;
        SetLastError(0);
        EXPECT_FALSE(platform::MapPath(std::u16string_view(c.path), host)) << platform::ToUtf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << platform::ToUtf8(c.path);
    }
}

TEST_F(MachineTest, DotDotInsideTheMachineAndWildcardLeaves) {
    fs::path host;
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"C:\\a\\..\\b\\.\\c"), host));
    EXPECT_EQ(host, machine.root() / "C" / "b" / "c");
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"C:\\a\\*.t?t"), host, platform::PathCheck::WildcardLeaf));
    EXPECT_EQ(host.filename(), "*.t?t");
}

TEST_F(MachineTest, RelativePathsFollowTheCurrentDirectory) {
    fs::create_directories(machine.root() / "C" / "Work");
    ASSERT_TRUE(platform::SetCurrentDirectoryPath(u"c:\\work"));
    fs::path host;
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"file.txt"), host));
    EXPECT_EQ(host, machine.root() / "C" / "Work" / "file.txt");
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"\\root.txt"), host));
    EXPECT_EQ(host, machine.root() / "C" / "root.txt");
    ASSERT_TRUE(platform::SetCurrentDirectoryPath(u"C:\\"));
}

TEST_F(MachineTest, WindowsPathOfRoundTrips) {
    fs::path host;
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"D:\\Drivers\\X.DLL"), host));
    EXPECT_EQ(platform::WindowsPathOf(host), u"D:\\Drivers\\X.DLL");
    EXPECT_EQ(platform::WindowsPathOf("/etc/passwd"), u"");
}

TEST(MachineTag, DiffersBetweenMachines) {
    testing_support::TempMachine a;
    auto tagA = platform::MachineTag();
    testing_support::TempMachine b;
    EXPECT_NE(tagA, platform::MachineTag());
}
