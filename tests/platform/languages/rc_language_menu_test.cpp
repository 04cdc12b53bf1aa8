// The resource compiler's LANGUAGE and MENU statements, and the strings it refuses: a NUL
// inside a resource string would cut the text short where the platform reads a template.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script_parser.h"
#include "windows.h"

namespace {

// What the compiler says of a script it refuses ("accepted" when it takes it).
std::string Refusal(const std::string& script) {
    try {
        rc::CompileScript(rc::ParseScript(script, "."));
        return "accepted";
    } catch (const rc::ScriptError& e) {
        return e.what();
    }
}

// The same for a script read from a file.
std::string FileRefusal(const std::filesystem::path& script) {
    try {
        rc::ParseScriptFile(script);
        return "accepted";
    } catch (const rc::ScriptError& e) {
        return e.what();
    }
}

TEST(ResourceScriptLanguage, LanguageStatementsApplyToWhatFollowsOrToOneResource) {
    rc::Script s = rc::ParseScript(R"(
STRINGTABLE BEGIN 1, "neutral" END
LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT
STRINGTABLE BEGIN 2, "ja" END
STRINGTABLE LANGUAGE LANG_GERMAN, SUBLANG_GERMAN BEGIN 3, "de" END
1 DIALOGEX 0, 0, 10, 10
BEGIN
END
2 DIALOGEX 0, 0, 10, 10
LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_UK
BEGIN
END
5 MENU BEGIN MENUITEM "x", 1 END
LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL
5 MENU BEGIN MENUITEM "y", 1 END
2 DIALOGEX 0, 0, 10, 10
BEGIN
END
)",
                                   ".");
    ASSERT_EQ(s.strings.size(), 3u);
    EXPECT_EQ(s.strings[0].language, 0);
    EXPECT_EQ(s.strings[1].language, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    EXPECT_EQ(s.strings[2].language, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
    // The same ids are there again in other languages.
    ASSERT_EQ(s.dialogs.size(), 3u);
    EXPECT_EQ(s.dialogs[0].second.language, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    EXPECT_EQ(s.dialogs[1].second.language, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK));
    EXPECT_EQ(s.dialogs[2].second.language, 0);
    ASSERT_EQ(s.menus.size(), 2u);
    EXPECT_EQ(s.menus[0].second.language, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    EXPECT_EQ(s.menus[1].second.language, 0);
    // Each language's strings make blocks of their own, which carry the language.
    auto resources = rc::CompileScript(s);
    std::vector<uint16_t> stringLanguages;
    for (const auto& r : resources)
        if (r.type.number == 6) stringLanguages.push_back(r.language);
    std::sort(stringLanguages.begin(), stringLanguages.end());
    EXPECT_EQ(stringLanguages, (std::vector<uint16_t>{0, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
                                                      MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)}));
}

TEST(ResourceScriptMenu, WritesTheStandardMenuTemplate) {
    rc::Script s = rc::ParseScript(R"(
7 MENU
BEGIN
    POPUP "A"
    BEGIN
        MENUITEM "B", 0x102, CHECKED, GRAYED
        MENUITEM SEPARATOR
    END
    MENUITEM "C", 8, MENUBREAK
END
)",
                                   ".");
    auto resources = rc::CompileScript(s);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type.number, 4);  // RT_MENU
    EXPECT_EQ(resources[0].name.number, 7);
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00,                          // version 0, no header extra
        0x10, 0x00, 'A', 0, 0, 0,                        // pop-up "A"
        0x09, 0x00, 0x02, 0x01, 'B', 0, 0, 0,            // "B", id 0x102, checked and greyed
        0x80, 0x00, 0x00, 0x00, 0, 0,                    // separator, last of the pop-up
        0xC0, 0x00, 0x08, 0x00, 'C', 0, 0, 0,            // "C", id 8, menu break, last
    };
    EXPECT_EQ(resources[0].data, expected);
}

TEST(ResourceScriptMenu, FaultsAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        const char* script;
        const char* message;
    } cases[] = {
        {"no items", "1 MENU\nBEGIN\nEND\n", "line 1: a menu needs an item"},
        {"unknown option", "1 MENU\nBEGIN\n MENUITEM \"a\", 1, BOLD\nEND\n", "line 3: a menu item option expected"},
        {"item without id", "1 MENU\nBEGIN\n MENUITEM \"a\"\nEND\n", "line 4: ',' expected"},
        {"id above 16 bits", "1 MENU\nBEGIN\n MENUITEM \"a\", 65536\nEND\n", "line 3: menu ids are 16-bit"},
        {"pop-up without END", "1 MENU\nBEGIN\n POPUP \"a\"\n BEGIN\n  MENUITEM \"b\", 2\n", "END expected"},
        {"language out of range", "LANGUAGE 0x400, 0\n", "line 1: no such language"},
        {"a menu twice", "1 MENU BEGIN MENUITEM \"a\", 1 END\n\n1 MENU BEGIN MENUITEM \"b\", 2 END\n",
         "line 3: a second menu 1 in one language"},
        {"a dialog twice", "LANGUAGE 9, 1\n2 DIALOG 0,0,1,1 BEGIN END\n2 DIALOGEX 0,0,1,1\nBEGIN END\n",
         "line 3: a second dialog 2 in one language"},
        {"a string twice", "STRINGTABLE BEGIN\n 5, \"a\"\n 5, \"b\"\nEND\n", "line 3: a second string 5 in one language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refusal = Refusal(c.script);
        EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    }
}

// Sixteen strings to a block, numbered from 1: the ids at each edge of a block.
TEST(ResourceScriptStrings, BlocksOfSixteenAtTheirEdges) {
    rc::Script s = rc::ParseScript("STRINGTABLE BEGIN 0, \"a\" 15, \"b\" 16, \"c\" 65535, \"d\" END", ".");
    auto resources = rc::CompileScript(s);
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> blocks;  // name, the lengths of its 16 strings
    for (const auto& r : resources) {
        std::vector<uint16_t> lengths;
        for (size_t at = 0; at + 1 < r.data.size();) {
            const uint16_t length = static_cast<uint16_t>(r.data[at] | (r.data[at + 1] << 8));
            lengths.push_back(length);
            at += 2 + 2u * length;
        }
        blocks.push_back({r.name.number, lengths});
    }
    const std::vector<uint16_t> first = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<uint16_t> second = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint16_t> last = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(blocks, (std::vector<std::pair<uint16_t, std::vector<uint16_t>>>{{1, first}, {2, second}, {4096, last}}));
}

// A NUL inside any resource string is refused, with the line it stands on.
TEST(ResourceScriptStrings, NulIsRefusedWithItsLine) {
    struct Case {
        const char* name;
        std::string script;
        const char* message;
    } cases[] = {
        {"escaped in a string table", "STRINGTABLE\nBEGIN\n 1, \"a\\0b\"\nEND\n", "line 3: a resource string may not hold NUL"},
        {"escaped at the end", "STRINGTABLE\nBEGIN\n 1, \"ab\\0\"\nEND\n", "line 3: a resource string may not hold NUL"},
        {"in a caption", "1 DIALOGEX 0,0,9,9\nCAPTION \"x\\0\"\nBEGIN\nEND\n", "line 2: a resource string may not hold NUL"},
        {"in a control's text", "1 DIALOGEX 0,0,9,9\nBEGIN\n\n LTEXT \"\\0\", 5, 1, 1, 1, 1\nEND\n",
         "line 4: a resource string may not hold NUL"},
        {"in a menu item", "1 MENU\nBEGIN\n MENUITEM \"a\\0\", 1\nEND\n", "line 3: a resource string may not hold NUL"},
        {"the byte itself", std::string("STRINGTABLE\nBEGIN\n 1, \"a") + '\0' + "b\"\nEND\n",
         "line 3: a resource string may not hold NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refusal = Refusal(c.script);
        EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    }
    // An escaped backslash before a 0 is a backslash and a 0.
    rc::Script s = rc::ParseScript("STRINGTABLE BEGIN 1, \"a\\\\0\" END", ".");
    ASSERT_EQ(s.strings.size(), 1u);
    EXPECT_EQ(s.strings[0].text, u"a\\0");
}

// A fault in an included script is told with that script's name and its own line; one in
// the script itself after an include, with the script's own line.
TEST(ResourceScriptStrings, FaultsInIncludedScriptsNameTheirFileAndLine) {
    auto folder = std::filesystem::temp_directory_path() / ("rc_nul_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto write = [](const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; };
    write(folder / "part.rc", "// part\nSTRINGTABLE BEGIN 1, \"bad\\0\" END\n");
    write(folder / "main.rc", "// main\n\n#include \"part.rc\"\n");
    EXPECT_EQ(FileRefusal(folder / "main.rc"), (folder / "part.rc").string() + ": line 2: a resource string may not hold NUL");
    write(folder / "part.rc", "// part\n\n\n\n\n#define X 1\n");
    write(folder / "main.rc", "// main\n#include \"part.rc\"\nSTRINGTABLE BEGIN 1, \"\\0\" END\n");
    EXPECT_EQ(FileRefusal(folder / "main.rc"), "line 3: a resource string may not hold NUL");
    std::filesystem::remove_all(folder);
}

}  // namespace
