// Special folders: each folder number's path in the machine, created only when asked.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text.h"
#include "last_error_sentinel.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

using SpecialFolderTest = testing_support::MachineTest;

// Profile builds the expected profile folder from the name GetUserNameW reports for the current
// user; size is given in characters and matches the 256-character array, and the array starts
// zero-filled.
std::string Profile() {
    WCHAR name[256] = {};
    DWORD size = 256;
    EXPECT_TRUE(GetUserNameW(name, &size));
    return "C:\\Users\\" + platform::ToUtf8(name);
}

// Each case makes three lookups in a fixed order: without creation it must fail and touch neither
// the buffer nor the disk, with creation it makes the folder and writes the path, and a second
// lookup without creation then finds it.
TEST_F(SpecialFolderTest, EachFolderIsMadeOnlyWhenAsked) {
    const std::string profile = Profile();
    struct Case {
        const char* name;
        INT csidl;
        std::string path;
    };
    const Case cases[] = {
        {"profile", CSIDL_PROFILE, profile},
        {"roaming application data", CSIDL_APPDATA, profile + "\\AppData\\Roaming"},
        {"local application data", CSIDL_LOCAL_APPDATA, profile + "\\AppData\\Local"},
        {"documents", CSIDL_PERSONAL, profile + "\\Documents"},
        {"desktop", CSIDL_DESKTOPDIRECTORY, profile + "\\Desktop"},
        {"common application data", CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
        {"program files", CSIDL_PROGRAM_FILES, "C:\\Program Files"},
        {"system", CSIDL_SYSTEM, "C:\\Windows\\System32"},
    };
    for (const auto& c : cases) {
        WCHAR path[MAX_PATH];
        // The '#' fill lets an untouched buffer be told from a written one; checking only path[0]
        // is enough, because every expected path begins with 'C'.
        std::fill(std::begin(path), std::end(path), u'#');
        // The sentinel is read only after the third lookup, so it shows that none of the three
        // calls, the failing first one included, changed the last error.
        SetLastError(kSentinel);
        EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, FALSE)) << c.name << ": not there yet";
        EXPECT_EQ(path[0], u'#') << c.name << ": a failure writes nothing";
        // machine.Host gives the on-disk location of the machine path, so this check looks at the
        // real directory rather than at what the call reports.
        EXPECT_FALSE(std::filesystem::exists(machine.Host(c.path))) << c.name << ": nor makes the folder";
        EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, TRUE)) << c.name;
        EXPECT_EQ(platform::ToUtf8(path), c.path) << c.name;
        EXPECT_TRUE(std::filesystem::is_directory(machine.Host(c.path))) << c.name << ": made";
        // Refilling before the third lookup shows that its path was written by that call and is
        // not left over from the creating call.
        std::fill(std::begin(path), std::end(path), u'#');
        EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, FALSE)) << c.name << ": there now";
        EXPECT_EQ(platform::ToUtf8(path), c.path) << c.name;
        EXPECT_EQ(GetLastError(), kSentinel) << c.name;
    }
}

TEST_F(SpecialFolderTest, FlagsInTheNumberAndFoldersItDoesNotKnow) {
    WCHAR path[MAX_PATH];
    struct Case {
        const char* name;
        INT csidl;
        BOOL result;
        std::string path;
    };
    // The cases share one machine and run in order: "still not made" shows that
    // CSIDL_FLAG_DONT_VERIFY answered a path without creating Documents, and only the next case
    // creates it through CSIDL_FLAG_CREATE.
    const Case cases[] = {
        {"the Windows folder of the machine exists", CSIDL_WINDOWS, TRUE, "C:\\Windows"},
        {"documents do not", CSIDL_PERSONAL, FALSE, ""},
        {"answered without looking", CSIDL_PERSONAL | CSIDL_FLAG_DONT_VERIFY, TRUE, Profile() + "\\Documents"},
        {"still not made", CSIDL_PERSONAL, FALSE, ""},
        {"made through the flag", CSIDL_PERSONAL | CSIDL_FLAG_CREATE, TRUE, Profile() + "\\Documents"},
        {"a virtual folder (programs) is not known", 0x0002, FALSE, ""},
        {"an unknown number", 0x00FF, FALSE, ""},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(path), std::end(path), u'#');
        SetLastError(kSentinel);
        // The create argument is FALSE in every case, so any folder made here comes from a flag in
        // the number.
        EXPECT_EQ(SHGetSpecialFolderPathW(nullptr, path, c.csidl, FALSE), c.result) << c.name;
        EXPECT_EQ(GetLastError(), kSentinel) << c.name;
        // On failure only the first character is checked against the '#' fill.
        if (c.result) EXPECT_EQ(platform::ToUtf8(path), c.path) << c.name;
        else EXPECT_EQ(path[0], u'#') << c.name;
    }
    // A null output buffer fails even for the Windows folder, which exists, and even with creation
    // asked.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_WINDOWS, TRUE));
}

TEST_F(SpecialFolderTest, AFileInTheWayIsNoFolder) {
    // A plain file now sits where the ProgramData folder would be, so neither lookup may count it
    // as a folder, and the creating lookup may not replace it.
    machine.WriteFile("C:\\ProgramData", "not a folder");
    // Only path[0] is '#' and the rest is zero, which is enough because only the first character
    // is checked.
    WCHAR path[MAX_PATH] = {u'#'};
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, FALSE));
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
    EXPECT_EQ(path[0], u'#');
}

}  // namespace
