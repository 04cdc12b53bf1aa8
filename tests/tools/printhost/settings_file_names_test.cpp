// Settings files named on the command line of printhost options: a name of this computer is
// one file of this computer whatever it holds ("\", "..", quotes, a leading dash, 250
// characters), and nothing inside the machine is written or removed but what the command is
// for; a Windows path is the machine's file its dialogs fold it to, and is said so; two runs
// side by side each work on their own files and neither loses its change; a file that holds
// no settings at all is an input that cannot be read (exit 2), one in any encoding the
// machine's profile reader takes loads, and an empty name names no file.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_printhost.h"
#include "common/settings_file.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::BackgroundPrinthost;
using printhost_test::Eventually;
using printhost_test::Has;
using printhost_test::InstalledPackageTest;
using printhost_test::Slurp;

class SettingsFileNamesTest : public InstalledPackageTest {
protected:
    // Every file of the machine's drives with its content, but `named`.
    std::map<std::string, std::string> Drives(const fs::path& named = {}) const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(machine.root() / "C"))
            if (e.is_regular_file() && e.path() != named) files[e.path().string()] = Slurp(e.path());
        return files;
    }

    // The files of `before` that are gone or changed in `after`, and those that are new.
    static std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after) {
        std::vector<std::string> changed;
        for (const auto& [path, text] : before) {
            auto found = after.find(path);
            if (found == after.end()) changed.push_back("gone: " + path);
            else if (found->second != text) changed.push_back("changed: " + path);
        }
        for (const auto& [path, text] : after)
            if (!before.count(path)) changed.push_back("new: " + path);
        return changed;
    }

    // The settings file the main page saves with `copies` copies, as a file of this computer.
    std::string SettingsWithCopies(int copies) {
        const fs::path made = files / ("made-" + std::to_string(copies) + ".KTF");
        auto save = Ph({"options", "-o", "Copies=" + std::to_string(copies), "--save", made.string()});
        EXPECT_EQ(save.code, 0) << save.err;
        auto back = Ph({"options", "-o", "Copies=1"});
        EXPECT_EQ(back.code, 0) << back.err;
        return Slurp(made);
    }

    std::string Shown(const std::string& label) {
        auto shown = Ph({"options"});
        const size_t at = shown.out.find("  " + label + " = ");
        if (at == std::string::npos) return {};
        return shown.out.substr(at, shown.out.find('\n', at) - at);
    }
};

TEST_F(SettingsFileNamesTest, ANameOfThisComputerIsOneFileOfThisComputerWhateverItHolds) {
    machine.WriteFile("C:\\victim.txt", "precious");
    machine.WriteFile("C:\\x.KTF", "precious too");
    machine.WriteFile("C:\\Settings\\victim.KTF", "precious three");
    // Each case loads a file of its own copies, so that the file it saves shows the load took.
    const std::string settings[] = {SettingsWithCopies(7), SettingsWithCopies(8)};
    const fs::path inside = machine.Host("C:\\Settings");
    struct Case {
        const char* why;
        fs::path folder;
        std::string load, save;
    };
    const Case cases[] = {
        {"backslashes and .. up to the drive", files, "v\\..\\..\\..\\victim.txt", "s\\..\\..\\..\\x.KTF"},
        {"backslashes and .. to a library", files,
         "v\\..\\..\\..\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEUI.DLL",
         "s\\..\\..\\..\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEUI.KTF"},
        {"quotes", files, "a\"b'c.KTF", "d\"e'f.KTF"},
        {"a leading dash", files, "-x.KTF", "-y.KTF"},
        {"250 characters", files, std::string(246, 'n') + ".KTF", std::string(246, 'm') + ".KTF"},
        {"backslashes inside the machine's drive", inside, "a\\..\\victim.KTF", "b\\..\\victim.KTF"},
        {"a name the machine finds under another spelling", inside, "VICTIM.KTF", "Victim.KTF"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const int copies = 7 + round % 2;
        const fs::path load = c.folder / c.load, save = c.folder / c.save;
        std::ofstream(load, std::ios::binary) << settings[round++ % 2];
        auto before = Drives(load);
        before.erase(save.string());
        // --load=NAME, so that a leading dash stays the file's name.
        auto r = Ph({"options", "--load=" + load.string(), "--save=" + save.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "Loaded the settings file \"" + load.string() + "\"")) << r.out;
        EXPECT_TRUE(Has(r.out, "Saved the settings of")) << r.out;
        EXPECT_TRUE(Has(Slurp(save), "main_copies=" + std::to_string(copies))) << Slurp(save);
        // The run's own copies go with it; the drive is as it was but for the user's two files.
        auto after = Drives(load);
        after.erase(save.string());
        EXPECT_EQ(Changed(before, after), std::vector<std::string>{});
        fs::remove(load);
        fs::remove(save);
    }
    EXPECT_EQ(Slurp(machine.Host("C:\\victim.txt")), "precious");
    EXPECT_EQ(Slurp(machine.Host("C:\\x.KTF")), "precious too");
    EXPECT_EQ(Slurp(machine.Host("C:\\Settings\\victim.KTF")), "precious three");
    EXPECT_EQ(Ph({"options", "--list"}).code, 0);
}

// A Windows path is folded as the machine's dialogs fold it: the file written is the one said.
TEST_F(SettingsFileNamesTest, AWindowsPathWithDotsIsTheFileTheMachineFoldsItTo) {
    const struct {
        std::string named;
        std::string windows;
    } cases[] = {
        {"C:\\..\\..\\escape.KTF", "C:\\escape.KTF"},
        {"C:\\Settings\\..\\Settings\\.\\kept.KTF", "C:\\Settings\\kept.KTF"},
    };
    machine.WriteFile("C:\\Settings\\other.txt", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        auto save = Ph({"options", "-o", "Copies=4", "--save", c.named});
        EXPECT_EQ(save.code, 0) << save.err;
        EXPECT_TRUE(Has(save.out, "as \"" + c.named + "\" (the machine's " + c.windows + ")")) << save.out;
        EXPECT_TRUE(Has(Slurp(machine.Host(c.windows)), "main_copies=4"));
        ASSERT_EQ(Ph({"options", "-o", "Copies=1"}).code, 0);
        auto load = Ph({"options", "--load", c.named});
        EXPECT_EQ(load.code, 0) << load.err;
        EXPECT_EQ(Shown("Copies"), "  Copies = \"4\"");
        ASSERT_EQ(Ph({"options", "-o", "Copies=1"}).code, 0);
    }
}

// Two runs with settings files of the same name each load and save their own.
TEST_F(SettingsFileNamesTest, RunsSideBySideWorkOnTheirOwnFiles) {
    const std::string eleven = SettingsWithCopies(11), twentyTwo = SettingsWithCopies(22);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const fs::path a = files / ("a" + std::to_string(round)), b = files / ("b" + std::to_string(round));
        for (const auto& d : {a / "in", a / "out", b / "in", b / "out"}) fs::create_directories(d);
        std::ofstream(a / "in" / "s.KTF", std::ios::binary) << eleven;
        std::ofstream(b / "in" / "s.KTF", std::ios::binary) << twentyTwo;
        BackgroundPrinthost first, second;
        ASSERT_TRUE(first.Start({"options", "--load", (a / "in" / "s.KTF").string(), "--save",
                                 (a / "out" / "s.KTF").string()},
                                a));
        ASSERT_TRUE(second.Start({"options", "--load", (b / "in" / "s.KTF").string(), "--save",
                                  (b / "out" / "s.KTF").string()},
                                 b));
        EXPECT_EQ(first.Wait(), 0) << first.Err();
        EXPECT_EQ(second.Wait(), 0) << second.Err();
        EXPECT_TRUE(Has(Slurp(a / "out" / "s.KTF"), "main_copies=11"));
        EXPECT_TRUE(Has(Slurp(b / "out" / "s.KTF"), "main_copies=22"));
    }
}

// Two runs that change the preferences at once both keep their change: the second waits and
// starts from what the first stored.
TEST_F(SettingsFileNamesTest, ChangesMadeSideBySideAreBothKept) {
    // Held by the test, the lock makes each run wait: both are then under way at once.
    const fs::path lockFile = machine.root() / "preferences.lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const fs::path a = files / "a", b = files / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    BackgroundPrinthost copies, tone;
    ASSERT_TRUE(copies.Start({"options", "-o", "Copies=33"}, a));
    ASSERT_TRUE(tone.Start({"options", "-o", "Tone=7"}, b));
    EXPECT_TRUE(Eventually([&] { return Has(copies.Err(), "waiting for another printhost run"); })) << copies.Err();
    EXPECT_TRUE(Eventually([&] { return Has(tone.Err(), "waiting for another printhost run"); })) << tone.Err();
    ::close(held);
    EXPECT_EQ(copies.Wait(), 0) << copies.Err();
    EXPECT_EQ(tone.Wait(), 0) << tone.Err();
    EXPECT_EQ(Shown("Copies"), "  Copies = \"33\"");
    EXPECT_EQ(Shown("Tone"), "  Tone = \"7\"");

    // And as they come, unheld.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        BackgroundPrinthost first, second;
        const std::string c = std::to_string(40 + round), t = std::to_string(round - 5);
        ASSERT_TRUE(first.Start({"options", "-o", "Copies=" + c}, a));
        ASSERT_TRUE(second.Start({"options", "-o", "Tone=" + t}, b));
        EXPECT_EQ(first.Wait(), 0) << first.Err();
        EXPECT_EQ(second.Wait(), 0) << second.Err();
        EXPECT_EQ(Shown("Copies"), "  Copies = \"" + c + "\"");
        EXPECT_EQ(Shown("Tone"), "  Tone = \"" + t + "\"");
    }
}

TEST_F(SettingsFileNamesTest, AFileThatHoldsNoSettingsIsAnInputThatCannotBeRead) {
    machine.WriteFile("C:\\Settings\\other.KTF", "[VERSION]\r\nversion=1.0\r\n[SETTING]\r\nmain_copies=7\r\n");
    const fs::path empty = files / "empty.KTF", garbage = files / "garbage.KTF", folder = files / "folder.KTF";
    std::ofstream(empty).close();
    std::ofstream(garbage, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    fs::create_directories(folder);
    const struct {
        std::string named;
        int code;
        std::string words;
    } cases[] = {
        {empty.string(), 2, "is empty"},
        {garbage.string(), 2, "is not a settings file"},
        {folder.string(), 2, "cannot be read"},
        {(files / "none.KTF").string(), 2, "cannot be read"},
        {"C:\\Settings\\none.KTF", 2, "cannot be read"},
        {"C:\\Settings\\other.KTF", 1, "is not a settings file of this printer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        auto r = Ph({"options", "--load", c.named, "-o", "Copies=5"});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(Has(r.err, c.words)) << r.err;
        EXPECT_EQ(Shown("Copies"), "  Copies = \"1\"");
    }
}

// A settings file loads in every encoding the machine's own profile reader takes: ANSI, UTF-8
// with its mark, UTF-16LE with its mark, and a UTF-16LE file given to --save, which the page
// writes into in that encoding.
TEST_F(SettingsFileNamesTest, ASettingsFileLoadsInEachEncodingTheMachineReads) {
    const std::string ansi = SettingsWithCopies(7);
    auto utf16 = [](const std::string& text) {
        std::string out = "\xFF\xFE";
        for (char ch : text) out += std::string{ch, '\0'};
        return out;
    };
    const fs::path given = files / "given.KTF";
    std::ofstream(given, std::ios::binary) << utf16("; my settings\r\n");
    auto save = Ph({"options", "-o", "Copies=8", "--save", given.string()});
    ASSERT_EQ(save.code, 0) << save.err;
    ASSERT_EQ(Slurp(given).substr(0, 2), "\xFF\xFE");
    const struct {
        const char* encoding;
        std::string text;
        std::string copies;
    } cases[] = {
        {"ANSI", ansi, "7"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + ansi, "7"},
        {"UTF-16LE with its mark", utf16(ansi), "7"},
        {"saved by printhost into a UTF-16LE file", Slurp(given), "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        ASSERT_EQ(Ph({"options", "-o", "Copies=1"}).code, 0);
        const fs::path file = files / "encoded.KTF";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        auto load = Ph({"options", "--load", file.string()});
        EXPECT_EQ(load.code, 0) << load.err;
        EXPECT_EQ(Shown("Copies"), "  Copies = \"" + c.copies + "\"");
    }
}

// The text of a settings file in one encoding: its mark, then each character as that
// encoding writes it; and back (nullopt when the bytes are not all of that encoding).
struct SettingsEncoding {
    const char* name;
    std::string mark;
    int unit;  // bytes a character: 1, or 2 for UTF-16
    bool bigEndian;

    std::string Encode(const std::string& text) const {
        std::string out = mark;
        for (char ch : text) {
            if (unit == 1) out += ch;
            else out += bigEndian ? std::string{'\0', ch} : std::string{ch, '\0'};
        }
        return out;
    }
    std::optional<std::string> Decode(const std::string& bytes) const {
        if (bytes.rfind(mark, 0) != 0 || (bytes.size() - mark.size()) % unit != 0) return std::nullopt;
        std::string text;
        for (size_t at = mark.size(); at < bytes.size(); at += unit) {
            if (unit == 1) {
                if (bytes[at] == '\0') return std::nullopt;
                text += bytes[at];
            } else {
                if (bytes[at + (bigEndian ? 0 : 1)] != '\0') return std::nullopt;
                text += bytes[at + (bigEndian ? 1 : 0)];
            }
        }
        return text;
    }
};

const SettingsEncoding kSettingsEncodings[] = {
    {"ANSI", "", 1, false},
    {"UTF-8 with its mark", "\xEF\xBB\xBF", 1, false},
    {"UTF-16LE with its mark", "\xFF\xFE", 2, false},
    {"UTF-16BE with its mark", "\xFE\xFF", 2, true},
};

// The load check, the main page's reader and its save judge a settings file alike in every
// encoding: a file in it loads, a save into an existing file in it writes in that encoding
// (what it held kept), and what was saved loads.
TEST_F(SettingsFileNamesTest, EachEncodingIsTakenAlikeByTheLoadCheckThePageAndTheSave) {
    const std::string ansi = SettingsWithCopies(7);
    for (const SettingsEncoding& e : kSettingsEncodings) {
        SCOPED_TRACE(e.name);
        const fs::path file = files / "encoded.KTF";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << e.Encode(ansi);
        auto load = Ph({"options", "--load", file.string()});
        EXPECT_EQ(load.code, 0) << load.err;
        EXPECT_EQ(Shown("Copies"), "  Copies = \"7\"");

        const fs::path given = files / "given.KTF";
        std::ofstream(given, std::ios::binary | std::ios::trunc) << e.Encode("; my settings\r\n");
        auto save = Ph({"options", "-o", "Copies=8", "--save", given.string()});
        EXPECT_EQ(save.code, 0) << save.err;
        const std::optional<std::string> saved = e.Decode(Slurp(given));
        ASSERT_TRUE(saved.has_value()) << "not all in the file's encoding";
        EXPECT_EQ(saved->rfind("; my settings\r\n", 0), 0u) << *saved;
        EXPECT_TRUE(Has(*saved, "main_copies=8")) << *saved;
        ASSERT_EQ(Ph({"options", "-o", "Copies=1"}).code, 0);
        auto back = Ph({"options", "--load", given.string()});
        EXPECT_EQ(back.code, 0) << back.err;
        EXPECT_EQ(Shown("Copies"), "  Copies = \"8\"");
        ASSERT_EQ(Ph({"options", "-o", "Copies=1"}).code, 0);
    }
}

// A file too large to be a settings file is refused for that reason before anything reads it
// whole, by a load (exit 2) and by a save into it (exit 1), and nothing changes: a real
// settings file padded past what the main page reads, and a sparse file of 3 GiB loaded with
// memory short (the limited run is skipped under the address sanitizer).
TEST_F(SettingsFileNamesTest, AFileTooLargeToBeASettingsFileIsRefusedForThatReason) {
    const std::string real = SettingsWithCopies(7);
    const fs::path padded = files / "padded.KTF", sparse = files / "sparse.KTF";
    {
        std::ofstream out(padded, std::ios::binary);
        out << real;
        for (size_t at = real.size(); at < 1100 * 1024; at += 64) out << ";" << std::string(61, '-') << "\r\n";
    }
    std::ofstream(sparse, std::ios::binary) << real;
    fs::resize_file(sparse, uintmax_t(3) << 30);
    struct Case {
        const char* what;
        fs::path file;
        bool memoryShort;
    };
    const Case cases[] = {
        {"a settings file padded to 1.1 MB", padded, false},
        {"a sparse file of 3 GiB", sparse, false},
        {"a sparse file of 3 GiB, memory short", sparse, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.memoryShort && printhost_test::kUnderAddressSanitizer) continue;
        const std::string size = std::to_string(fs::file_size(c.file));
        const std::vector<std::string> args = {"options", "--load", c.file.string(), "-o", "Copies=5"};
        auto load = c.memoryShort ? printhost_test::RunWithMemoryLimit(args, files, 2 << 20) : Ph(args);
        EXPECT_EQ(load.code, 2) << load.err;
        EXPECT_TRUE(Has(load.err, "\" is too large to be a settings file (" + size +
                                      " bytes; the main page reads at most 1048576); nothing was loaded\n"))
            << load.err;
        EXPECT_EQ(Shown("Copies"), "  Copies = \"1\"");
        if (c.memoryShort) continue;
        const auto before = fs::last_write_time(c.file);
        auto save = Ph({"options", "-o", "Copies=5", "--save", c.file.string()});
        EXPECT_EQ(save.code, 1) << save.err;
        EXPECT_TRUE(Has(save.err, ": it is too large to be a settings file (" + size + " bytes")) << save.err;
        EXPECT_TRUE(Has(save.err, "); nothing was saved\n")) << save.err;
        EXPECT_EQ(fs::file_size(c.file), std::stoull(size));
        EXPECT_EQ(fs::last_write_time(c.file), before);
        EXPECT_EQ(Shown("Copies"), "  Copies = \"1\"");
    }
    // A file of notes just short of the limit, that the saved settings would take past it, is
    // left as it was rather than "Saved" as a file that then loads nothing.
    const fs::path almost = files / "almost.KTF";
    {
        std::ofstream out(almost, std::ios::binary);
        for (size_t at = 0; at + 64 + 100 <= SETTINGS_FILE_MAX_BYTES; at += 64)
            out << ";" << std::string(61, '-') << "\r\n";
    }
    const std::string held = Slurp(almost);
    auto save = Ph({"options", "--save", almost.string()});
    EXPECT_EQ(save.code, 1) << save.err;
    EXPECT_FALSE(Has(save.out, "Saved")) << save.out;
    EXPECT_TRUE(Has(save.err, ": with the settings added it is too large to be a settings file (")) << save.err;
    EXPECT_TRUE(Has(save.err, "; the file was left as it was\n")) << save.err;
    EXPECT_EQ(Slurp(almost), held);
}

// An empty name names no file, given to --save, --load or both: refused as other such names
// are, with nothing saved, loaded or stored.
TEST_F(SettingsFileNamesTest, AnEmptyNameNamesNoFile) {
    const std::vector<std::string> cases[] = {
        {"--save", ""},
        {"--load", ""},
        {"--load", "", "--save", ""},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(testing::PrintToString(given));
        std::vector<std::string> args = {"options", "-o", "Copies=4"};
        args.insert(args.end(), given.begin(), given.end());
        auto r = Ph(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(Has(r.err, "printhost options: \"\" names no file")) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Shown("Copies"), "  Copies = \"1\"");
    }
}

// A list the other settings leave empty says so rather than listing nothing.
TEST_F(SettingsFileNamesTest, ASettingWithNoChoicesNowSaysSo) {
    auto r = Ph({"options", "-o", "Paper size=5x7", "-o", "Cut=2 cuts"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "has no choices with the paper and settings chosen now")) << r.err;
    EXPECT_FALSE(Has(r.err, "its choices are:")) << r.err;
}

}  // namespace
