// The resource compiler's script reader: defaults of the control statements, and scripts
// that it refuses with the line of the fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script_parser.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

TEST(ResourceScript, ControlStatementsGetTheirDocumentedDefaults) {
    rc::Script s = rc::ParseScript(R"(
1 DIALOGEX 0, 0, 100, 50
CAPTION "Caption"
BEGIN
  LTEXT "L", -1, 1, 2, 3, 4
  PUSHBUTTON "P", 10, 1, 2, 3, 4
  DEFPUSHBUTTON "D", 11, 1, 2, 3, 4, NOT WS_TABSTOP
  EDITTEXT 12, 1, 2, 3, 4, ES_NUMBER
  COMBOBOX 13, 1, 2, 3, 4, CBS_DROPDOWNLIST
  CONTROL "", 14, "Static", SS_OWNERDRAW | WS_BORDER, 1, 2, 3, 4
END
)",
                                   ".");
    ASSERT_EQ(s.dialogs.size(), 1u);
    const auto& d = s.dialogs[0].second;
    // The script has no STYLE line, and the expected style is the popup default with WS_CAPTION
    // alongside the CAPTION statement.
    EXPECT_EQ(d.style, WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION);
    ASSERT_EQ(d.controls.size(), 6u);
    const DWORD base = WS_CHILD | WS_VISIBLE;
    EXPECT_EQ(d.controls[0].style, base | SS_LEFT | WS_GROUP);
    // The id -1 is kept as the 32-bit value 0xFFFFFFFF.
    EXPECT_EQ(d.controls[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(d.controls[1].style, base | BS_PUSHBUTTON | WS_TABSTOP);
    // PUSHBUTTON gets WS_TABSTOP, but NOT WS_TABSTOP takes it away here, leaving only the base
    // styles and BS_DEFPUSHBUTTON.
    EXPECT_EQ(d.controls[2].style, base | BS_DEFPUSHBUTTON);
    // Styles named on the line are added to the statement's defaults, so ES_NUMBER joins ES_LEFT,
    // WS_BORDER and WS_TABSTOP.
    EXPECT_EQ(d.controls[3].style, base | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_NUMBER);
    EXPECT_EQ(d.controls[4].style, base | CBS_DROPDOWNLIST | WS_TABSTOP);
    // A generic CONTROL gets only WS_CHILD and WS_VISIBLE plus the styles the line names, and it
    // keeps its class name as written.
    EXPECT_EQ(d.controls[5].style, base | SS_OWNERDRAW | WS_BORDER);
    EXPECT_EQ(d.controls[5].className, u"Static");
}

TEST(ResourceScript, FaultsAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"string without an end", "STRINGTABLE\nBEGIN\n 1, \"open\nEND\n", "string without an end"},
        {"unknown style", "1 DIALOGEX 0,0,1,1\nSTYLE WS_NOPE\nBEGIN\nEND\n", "line 2: unknown name WS_NOPE"},
        {"missing END", "1 DIALOGEX 0,0,1,1\nBEGIN\n PUSHBUTTON \"a\", 1, 1,1,1,1\n", "END expected"},
        {"unknown statement", "1 ACCELERATORS\n", "DIALOGEX, DIALOG, MENU, BITMAP or ICON expected"},
        {"id too large", "70000 DIALOG 0,0,1,1\nBEGIN\nEND\n", "16-bit"},
        {"missing file", "5 BITMAP \"no/such.bmp\"\n", "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Parsing and compiling run inside one try, so either stage may find the fault; both
            // report it by throwing rc::ScriptError.
            rc::CompileScript(rc::ParseScript(c.script, "."));
            // This is reached only when neither stage threw.
            ADD_FAILURE() << "accepted";
        } catch (const rc::ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ResourceScript, StringTablesGoInBlocksOfSixteen) {
    // Ids 1 and 17 fall into different blocks of sixteen: 1/16 + 1 gives block 1 and 17/16 + 1
    // gives block 2, which become the resource names 1 and 2.
    rc::Script s = rc::ParseScript("STRINGTABLE BEGIN 1 \"a\" 17, \"b\" END", ".");
    auto resources = rc::CompileScript(s);
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].name.number, 1);
    EXPECT_EQ(resources[1].name.number, 2);
    // A block holds sixteen length words, one per slot, followed by the characters of the strings
    // present. Block 1 has only "a", so it takes 16 × 2 + 2 = 34 bytes.
    EXPECT_EQ(resources[0].data.size(), 2u * 16 + 2);
}

}  // namespace

namespace {

TEST(ResourceScript, QuotedIncludesAreReadInPlaceAndNamedForTheDependencies) {
    // The folder name carries the process id, so separate runs do not share files.
    auto folder = std::filesystem::temp_directory_path() / ("rc_include_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "more");
    auto write = [](const std::filesystem::path& p, const char* text) { std::ofstream(p) << text; };
    // main.rc defines IDS_A before it includes more/part.rc, and part.rc includes leaf.rc from its
    // own folder, with leading spaces before the directive. IDS_B comes from leaf.rc and is used
    // back in main.rc. The angle-bracket include of winres.h is not listed among the included
    // files.
    write(folder / "main.rc", "#include <winres.h>\n#define IDS_A 7\n#include \"more/part.rc\"\nSTRINGTABLE BEGIN IDS_B, \"b\" END\n");
    write(folder / "more" / "part.rc", "  #include \"leaf.rc\"\nSTRINGTABLE BEGIN IDS_A, \"a\" END\n");
    write(folder / "more" / "leaf.rc", "#define IDS_B 9\n");
    rc::Script s = rc::ParseScriptFile(folder / "main.rc");
    // Strings keep the order of reading: part.rc's IDS_A (7) is read in place before main.rc's
    // IDS_B (9).
    ASSERT_EQ(s.strings.size(), 2u);
    EXPECT_EQ(s.strings[0].id, 7);
    EXPECT_EQ(s.strings[1].id, 9);
    ASSERT_EQ(s.included.size(), 2u);
    // Included files are listed in the order they were opened, each by its full path.
    EXPECT_EQ(s.included[0], folder / "more" / "part.rc");
    EXPECT_EQ(s.included[1], folder / "more" / "leaf.rc");

    write(folder / "main.rc", "#include \"missing.rc\"\n");
    EXPECT_THROW(rc::ParseScriptFile(folder / "main.rc"), rc::ScriptError);
    // A file that includes itself is refused too.
    write(folder / "main.rc", "#include \"main.rc\"\n");
    EXPECT_THROW(rc::ParseScriptFile(folder / "main.rc"), rc::ScriptError);
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The resource compiler as the build runs it: its depfile names the script and every file the
// script reads, never nothing (ninja takes an empty depfile for a missing one and runs the
// compiler on every build), and a run whose output comes out the same leaves the output
// file untouched (so nothing built from it is built again).
TEST(ResourceCompiler, DepfileNamesTheScriptAndAnUnchangedOutputIsLeftAlone) {
    namespace fs = std::filesystem;
    // The folder name has spaces, so the shell command must quote the paths and the depfile must
    // escape them.
    const fs::path folder = fs::temp_directory_path() / ("rc program " + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "part.rc") << "#define IDS_A 7\n";
    const struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> reads;  // besides the script, in the depfile's spelling
    } cases[] = {
        {"a script that reads no other file", "STRINGTABLE BEGIN 1, \"a\" END\n", {}},
        {"a script with an include", "#include \"part.rc\"\nSTRINGTABLE BEGIN IDS_A, \"a\" END\n",
         {(folder / "part.rc").string()}},
    };
    auto escaped = [](std::string path) {
        for (size_t at = path.find(' '); at != std::string::npos; at = path.find(' ', at + 2)) path.insert(at, "\\");
        return path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = folder / "main.rc", output = folder / "out.cpp", depfile = folder / "out.cpp.d";
        std::ofstream(script) << c.script;
        const std::string command = "'" + (testing_support::BuildBinDir() / "rc").string() + "' '" + script.string() +
                                    "' '" + output.string() + "' '" + depfile.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The depfile is one line: the escaped output path, a colon, the script, then each file
        // the script read.
        std::string expected = escaped(output.string()) + ": " + escaped(script.string());
        for (const std::string& read : c.reads) expected += " " + escaped(read);
        EXPECT_EQ(ReadAll(depfile), expected + "\n");

        const std::string text = ReadAll(output);
        EXPECT_NE(text.find("win_resource_block"), std::string::npos);
        // The output's time is set an hour back. If the second run rewrote the file, the time
        // would move and the comparison below would fail.
        const auto before = fs::last_write_time(output) - std::chrono::hours(1);
        fs::last_write_time(output, before);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(fs::last_write_time(output), before);
        EXPECT_EQ(ReadAll(output), text);
    }
    fs::remove_all(folder);
}

}  // namespace
