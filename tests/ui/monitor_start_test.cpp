// The status monitor's program path and command line: built from the description and the
// printer driver directory, and refused (never cut) when they do not fit.
#include "monitor_start.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using testing_support::DescriptionBuilder;

class MonitorStartTest : public UiLibraryTest {};

// FormMonitorCommandLine either writes the printer name in double quotes or refuses with FALSE and
// leaves an empty string; the cases cross the edge where a 125-character name, quoted, is 127
// characters and with its terminator still fits, while 126 is refused.
TEST_F(MonitorStartTest, CommandLineIsTheQuotedNameOrNothing) {
    struct Case {
        const char* name;
        std::u16string printer;
        bool fits;
    };
    const Case cases[] = {
        {"plain name", u"RT-310 Series", true},
        {"125 characters", std::u16string(125, u'p'), true},
        {"126 characters", std::u16string(126, u'p'), false},
        {"far too long", std::u16string(600, u'p'), false},
        {"empty", u"", true},
    };
    for (const auto& c : cases) {
        // Eight spare characters, all filled with '#', show whether anything is written at or past
        // MONITOR_COMMAND_CHARS, even when the name is far too long.
        WCHAR line[MONITOR_COMMAND_CHARS + 8];
        std::fill(std::begin(line), std::end(line), u'#');
        EXPECT_EQ(ui::FormMonitorCommandLine(c.printer.c_str(), line), c.fits ? TRUE : FALSE) << c.name;
        EXPECT_EQ(std::u16string(line), c.fits ? u"\"" + c.printer + u"\"" : u"") << c.name;
        EXPECT_EQ(line[MONITOR_COMMAND_CHARS], u'#') << c.name << ": nothing past the buffer";
    }
    WCHAR line[MONITOR_COMMAND_CHARS];
    // A null printer name is refused as well.
    EXPECT_FALSE(ui::FormMonitorCommandLine(nullptr, line));
}

TEST_F(MonitorStartTest, ProgramPathFromTheFolderOrTheDriverDirectory) {
    WCHAR directory[260] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                           &needed));
    const std::u16string driverDirectory(directory);
    struct Case {
        const char* name;
        std::u16string folder;
        std::u16string program;
        bool withProgram;
        bool fits;
        std::u16string path;
    };
    // "C:\" plus 240 characters plus a backslash is 244 characters, so 15 x's make a 259-character
    // path that fits, and 16 make 260, which is refused with an empty path.
    const std::u16string longFolder = u"C:\\" + std::u16string(240, u'f') + u"\\";
    const Case cases[] = {
        {"driver directory", u"", u"RT310VEsm.exe", true, true, driverDirectory + u"\\3\\RT310VEsm.exe"},
        {"own folder", u"C:\\Monitor\\", u"watch.exe", true, true, u"C:\\Monitor\\watch.exe"},
        {"no program", u"C:\\Monitor\\", u"", false, true, u"C:\\Monitor\\"},
        {"empty program", u"", u"", true, true, driverDirectory + u"\\3\\"},
        {"259 characters", longFolder, std::u16string(259 - longFolder.size(), u'x'), true, true,
         longFolder + std::u16string(259 - longFolder.size(), u'x')},
        {"260 characters", longFolder, std::u16string(260 - longFolder.size(), u'x'), true, false, u""},
    };
    for (const auto& c : cases) {
        auto builder = DescriptionBuilder::Minimal().Text(FEATURE_MONITOR_FOLDER, c.folder);
        // Without this the program feature is absent rather than empty; either way the folder
        // alone becomes the path.
        if (c.withProgram) builder.Text(FEATURE_MONITOR_PROGRAM, c.program);
        auto description = builder.Load();
        ASSERT_NE(description, nullptr) << c.name;
        WCHAR path[MONITOR_PATH_CHARS + 8];
        std::fill(std::begin(path), std::end(path), u'#');
        EXPECT_EQ(ui::FormMonitorProgramPath(description.get(), path), c.fits ? TRUE : FALSE) << c.name;
        EXPECT_EQ(std::u16string(path), c.path) << c.name;
        EXPECT_EQ(path[MONITOR_PATH_CHARS], u'#') << c.name << ": nothing past the buffer";
    }
}

}  // namespace
}  // namespace ui_test
