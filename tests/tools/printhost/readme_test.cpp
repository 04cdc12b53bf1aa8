// Every printhost command line that README.md shows runs as written, in the README's order,
// on a fresh machine, and does what the README says it does. The options command's lines
// are run by the options tests.
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/picture_io.h"
#include "background_printhost.h"
#include "run_printhost.h"
#include "temp_machine.h"

namespace fs = std::filesystem;

namespace {

// The words of a command line as a POSIX shell splits them: blanks part words, quotes keep
// them together, and an unquoted "#" after a blank starts a comment.
std::vector<std::string> ShellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quote) {
            if (ch == quote) quote = 0;
            else word += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            inWord = true;
        } else if (ch == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (ch == '#' && !inWord) {
            break;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

struct ReadmeLines {
    std::vector<std::string> blocks;   // "build/bin/printhost ..." lines of the code blocks, in order
    std::set<std::string> inline_;     // `printhost ...` in the text
};

ReadmeLines ReadReadme() {
    ReadmeLines lines;
    const std::string text = printhost_test::Slurp(fs::path(RT_SOURCE_DIR) / "README.md");
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    build/bin/printhost ", 0) == 0) lines.blocks.push_back(line.substr(4));
    }
    // Inline code, which may run over a line end.
    for (size_t at = text.find('`'); at != std::string::npos;) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        std::string span = text.substr(at + 1, end - at - 1);
        for (char& ch : span)
            if (ch == '\n') ch = ' ';
        if (span.rfind("printhost ", 0) == 0) lines.inline_.insert(span);
        at = text.find('`', end + 1);
    }
    return lines;
}

class ReadmeTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        folder = machine.root() / "work";
        fs::create_directories(folder);
        pictures::Picture p;
        std::string error;
        ASSERT_TRUE(pictures::MakePicture(400, 300, p, error)) << error;
        std::fill(p.bits.begin(), p.bits.end(), 120);
        ASSERT_TRUE(pictures::WriteJpeg(folder / "my-photo.jpg", pictures::ViewOf(p), 90, error)) << error;
    }
    void TearDown() override { printhost_test::Run({"peer", "stop"}, folder); }
    printhost_test::RunResult Line(const std::vector<std::string>& words, const std::optional<std::string>& input) {
        std::vector<std::string> args(words.begin() + 1, words.end());
        return printhost_test::Run(args, folder, input ? input : std::optional<std::string>(""), folder);
    }
    fs::path folder;
};

TEST_F(ReadmeTest, EveryCommandLineRunsAsWritten) {
    const ReadmeLines readme = ReadReadme();
    ASSERT_GE(readme.blocks.size(), 14u);
    // What a line's output shows, beyond its exit code 0.
    const std::map<std::string, std::string> shows = {
        {"build/bin/printhost init", "Machine ready at "},
        {"build/bin/printhost install", "Installed.\n"},
        {"build/bin/printhost print --paper 6x8 my-photo.jpg", "printed 1 page on \"RT-310 Series\" (job 1)\n"},
        {"build/bin/printhost peer status", "000001-001-1.png"},
        {"build/bin/printhost print my-photo.jpg", "waiting at the port: paper jam\n"},
        {"build/bin/printhost jobs", "RT-310 Series-2  000002.prn  waiting at the port: paper jam  "},
        {"build/bin/printhost cancel \"RT-310 Series-2\"", "cancelled job 2 on \"RT-310 Series\""},
        {"build/bin/printhost print --watch my-photo.jpg", "printed 1 page on \"RT-310 Series\" (job 3)\n"},
        {"build/bin/printhost decode C:\\Ports\\USB001\\000004.prn", "/000004.prn-pages/page-001.png\n"},
    };
    std::set<std::string> printed;  // the print lines seen: the second plain one finds the printer off
    for (const std::string& line : readme.blocks) {
        const std::vector<std::string> words = ShellWords(line);
        std::string command;
        for (const auto& w : words) command += (command.empty() ? "" : " ") + (w.find(' ') != std::string::npos ? "\"" + w + "\"" : w);
        SCOPED_TRACE(line);
        auto r = Line(words, std::nullopt);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        std::string expected = shows.count(command) ? shows.at(command) : "";
        if (command == "build/bin/printhost print my-photo.jpg" && !printed.insert(command).second)
            expected = "(job 4, 1 page); waiting at the port: the printer is off\n";
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out << r.err;
    }
    // The decode lines wrote the sheet of the job the printer never took: into a folder named
    // after the job in the current folder, and into the folder named.
    EXPECT_TRUE(fs::exists(folder / "000004.prn-pages" / "page-001.png"));
    EXPECT_TRUE(fs::exists(folder / "sheets" / "page-001.png"));
    EXPECT_EQ(printhost_test::TraySheets(machine.Host("C:\\PrinterPeer\\RT310VEUSB001\\Tray")), 2u);

    // The command lines in the text, each run as written (with the picture on standard input
    // where it reads one). Lines with a placeholder (COMMAND) are not command lines.
    const std::map<std::string, std::pair<std::string, std::string>> inlineRuns = {
        // line -> standard input, what the output shows
        {"printhost peer status", {"", "state:"}},
        {"printhost peer status --tray", {"", "  000001-001-1.png\n"}},
        {"printhost print -", {printhost_test::Slurp(folder / "my-photo.jpg"), "page 1/1: standard input"}},
        {"printhost init", {"", "Machine ready at "}},
        {"printhost install", {"", "Installed.\n"}},
        {"printhost --help", {"", "Exit codes, alike for every command:"}},
        {"printhost uninstall", {"n\n", "Nothing was removed"}},
    };
    std::set<std::string> covered;
    for (const std::string& span : readme.inline_) {
        if (span.find(" options") != std::string::npos || span.find("COMMAND") != std::string::npos) continue;
        SCOPED_TRACE(span);
        covered.insert(span);
        auto run = inlineRuns.find(span);
        ASSERT_NE(run, inlineRuns.end()) << "a README command line this test does not run";
        auto r = Line(ShellWords("build/bin/" + span), run->second.first);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(run->second.second), std::string::npos) << r.out << r.err;
    }
    EXPECT_EQ(covered.size(), inlineRuns.size());
}

// The README's line that makes the sample picture (its "my-photo.jpg") runs as written, in
// the build's folder of programs, and makes a picture that prints.
TEST_F(ReadmeTest, TheSamplePictureLineMakesAPicture) {
    const std::string text = printhost_test::Slurp(fs::path(RT_SOURCE_DIR) / "README.md");
    const std::string start = "`build/bin/make_sample_photo ";
    const size_t at = text.find(start);
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> words = ShellWords(text.substr(at + 1, text.find('`', at + 1) - at - 1));
    ASSERT_EQ(words.size(), 2u);
    fs::remove(folder / words[1]);
    printhost_test::ProgramLine line(testing_support::BuildBinDir() / fs::path(words[0]).filename(),
                                     std::vector<std::string>(words.begin() + 1, words.end()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    int status = -1;
    ASSERT_EQ(posix_spawn(&pid, line.argv()[0], &actions, nullptr, line.argv(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pictures::PictureFacts facts;
    std::string error;
    EXPECT_TRUE(pictures::CheckPicture(folder / words[1], facts, error)) << error;
}

// The README's exit-code table is the one "printhost --help" prints.
TEST_F(ReadmeTest, TheExitCodesAreTheOnesTheHelpLists) {
    const std::string text = printhost_test::Slurp(fs::path(RT_SOURCE_DIR) / "README.md");
    auto help = printhost_test::Run({"--help"}, folder);
    ASSERT_EQ(help.code, 0);
    // The help's table with its wrapped lines joined: "  2  a malformed ... file, not a picture ...".
    std::string table = help.out.substr(help.out.find("Exit codes, alike for every command:\n"));
    for (size_t at; (at = table.find("\n     ")) != std::string::npos;) table.replace(at, 6, " ");
    size_t rows = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 6 || line.rfind("| ", 0) != 0 || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
        ++rows;
        const std::string code = line.substr(2, line.find(' ', 2) - 2);
        std::string meaning = line.substr(line.find("| ", 2) + 2);
        meaning = meaning.substr(0, meaning.rfind(" |"));
        for (size_t at; (at = meaning.find('`')) != std::string::npos;) meaning.replace(at, 1, "\"");
        EXPECT_NE(table.find("  " + code + "  " + meaning + "\n"), std::string::npos) << line << "\n" << table;
    }
    EXPECT_EQ(rows, 4u);
}

}  // namespace
