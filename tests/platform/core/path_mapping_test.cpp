#include <filesystem>
#include <fstream>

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

// A file asked for in another case is found by its own spelling, ASCII or not; a name
// nothing in the folder matches keeps the spelling asked for.
TEST_F(MachineTest, FilesAreFoundWhateverTheirCase) {
    const fs::path folder = machine.root() / "C" / "Data";
    fs::create_directories(folder);
    for (const char* name : {"Report.TXT", "\xC3\x84rger.txt", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"}) {
        std::ofstream(folder / name) << "x";
    }
    const struct Case {
        const char* name;
        const char16_t* asked;
        const char* found;  // UTF-8, in the folder
    } cases[] = {
        {"ASCII in another case", u"C:\\DATA\\report.txt", "Report.TXT"},
        {"ASCII as spelled", u"C:\\Data\\Report.TXT", "Report.TXT"},
        {"Latin-1 in another case", u"C:\\data\\\u00E4RGER.TXT", "\xC3\x84rger.txt"},
        {"Cyrillic in another case", u"C:\\Data\\\u041F\u0420\u0418\u0412\u0415\u0422.txt",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
        {"ASCII name beside a non-ASCII one", u"C:\\Data\\Arger.txt", "Arger.txt"},
        {"missing", u"C:\\Data\\Report.TX", "Report.TX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path host;
        ASSERT_TRUE(platform::MapPath(std::u16string_view(c.asked), host));
        EXPECT_EQ(host, folder / c.found);
    }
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

// An 8-bit (UTF-8) path whose bytes are malformed is refused as a bad name: an overlong
// dot, slash or backslash must not become the character a lenient decoder makes of it.
TEST_F(MachineTest, MalformedUtf8PathsAreRefused) {
    struct Case {
        const char* name;
        std::string_view path;
    };
    const Case cases[] = {
        {"overlong dots climb out", "C:\\Windows\\\xC0\xAE\xC0\xAE\\\xC0\xAE\xC0\xAE\\x"},
        {"overlong backslash", "C:\\Windows\xC1\x9C..\xC1\x9C..\xC1\x9Cx"},
        {"encoded surrogate", "C:\\a\xED\xA0\x80.txt"},
        {"cut-short sequence", "C:\\a\xE2\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path host = "untouched";
        SetLastError(0xBEEF);
        EXPECT_FALSE(platform::MapPath(c.path, host));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
        EXPECT_EQ(host, fs::path("untouched"));
    }
    fs::path host;
    ASSERT_TRUE(platform::MapPath(std::string_view("C:\\caf\xC3\xA9.txt"), host));
    EXPECT_EQ(host, machine.root() / "C" / "caf\xC3\xA9.txt");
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

// The current directory is a folder of its machine: a process moved to another machine (as a
// test program is, case by case) is at that machine's C:\ again, so relative paths and
// child processes started without a folder of their own do not name a folder of the
// machine it left.
TEST_F(MachineTest, AnotherMachineStartsAtItsOwnRoot) {
    fs::create_directories(machine.root() / "C" / "Tools");
    ASSERT_TRUE(platform::SetCurrentDirectoryPath(u"C:\\Tools"));
    testing_support::TempMachine other;
    EXPECT_EQ(platform::CurrentDirectory(), u"C:\\");
    fs::path host;
    ASSERT_TRUE(platform::MapPath(std::u16string_view(u"file.txt"), host));
    EXPECT_EQ(host, other.root() / "C" / "file.txt");
    WCHAR current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    EXPECT_EQ(std::u16string(current), u"C:\\");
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
