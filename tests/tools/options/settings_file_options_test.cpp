// printhost options --load / --save on an installed machine whose printer shows the main
// page of the package's own interface library: a settings file loaded and saved again gives
// back every key, through a Windows path of the machine or a file of this computer; a file
// the page refuses is reported with the page's message and stores nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "description_builder.h"
#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::InstalledPackageTest;
using testing_support::DescriptionBuilder;

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// The keys of an initialisation file as text.
Sections ParseIni(const std::string& text) {
    // Sections, each mapping keys to values. Keys before any header go under the empty section
    // name.
    Sections out;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        // The files use CRLF endings. Dropping '\r' keeps it out of section names and values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A header needs at least one character between the brackets, so "[]" is not a section.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // Split at the first '=', so a value may contain '='. For example, "main_copies=7" gives
        // main_copies and "7". A repeated key keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) out[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Every key the main page writes, each away from its default and within the model's ranges.
const char kEveryKey[] =
    "[VERSION]\r\nmodel=RT310VE\r\nversion=100\r\n[SETTING]\r\n"
    "main_size=523\r\nmain_copies=7\r\nmain_scaling=150\r\nmain_enlarge=1\r\nmain_interpolation=0\r\n"
    "main_splitscreen=2\r\nmain_screenorder=2\r\nmain_printnow=1\r\nmain_orientation=1\r\n"
    "adj_gamma=2\r\nadj_tone=-3\r\nadj_dark=4\r\nadj_light=-5\r\nadj_sharpness=6\r\n"
    "stg_copies=1\r\nstg_enlarge=0\r\nstg_gamma=1\r\nstg_tone=0\r\nstg_sharpness=1\r\n"
    "msg_dispmsg=0\r\nmsg_adjposition=1\r\nmsg_horizontal=100\r\nmsg_vertical=200\r\nmsg_simple=1\r\n"
    "adv_dispmsg_sel=1\r\nadv_dispmsg_sel_offline=0\r\nadv_dispmsg_sel_other=1\r\nadv_dispmsg_sel_jam=0\r\n"
    "adv_dispmsg_sel_motorerr=1\r\nadv_dispmsg_sel_dooropen=0\r\nadv_dispmsg_sel_nopap=1\r\n"
    "adv_dispmsg_sel_papend=0\r\nadv_dispmsg_sel_cooling=1\r\nadv_dispmsg_sel_paperr=1\r\n"
    "adv_dispmsg_sel_analog=0\r\nadv_dispmsg_sel_feeding=1\r\nadv_freesize=0\r\nadv_mirror=3\r\n"
    "adv_wr_advsettings=1\r\nadv_papreg_direction=1\r\n";

class SettingsFileOptionsTest : public InstalledPackageTest {
protected:
    // Writes the printer description and a settings file onto the machine before each test.
    void SetUp() override {
        InstalledPackageTest::SetUp();
        // Stop if the base fixture failed, since there would be no machine to write to.
        if (HasFatalFailure()) return;
        // The printer's pages: the main page alone, with the ranges and choices the file uses.
        DescriptionBuilder b = DescriptionBuilder::Minimal();
        b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", 2, 0, 1400}});
        b.Choices(FEATURE_SCREEN_ORDER, {{u"Across", 1, 0}, {u"Down", 2, 0}});
        b.Choices(FEATURE_GAMMA, {{u"Gamma 1", 1, 0}, {u"Gamma 2", 2, 0}});
        // Ranges of -10 to 10 admit the file's adjustment values, such as -5 and 6.
        for (uint16_t id : {FEATURE_TONE, FEATURE_DARK, FEATURE_LIGHT, FEATURE_SHARPNESS}) b.Range(id, -10, 10, 0);
        b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches").U16(20, 1).U16(22, 1).MinSize(32)};
        // Replaces the model's description, so the printer shows only the main page described
        // here.
        b.WriteTo(machine, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" PRINTHOST_TEST_MODEL ".DAT");
        // A Windows path on the machine, which --load reads without copying from the host.
        machine.WriteFile("C:\\Settings\\in.KTF", kEveryKey);
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(SettingsFileOptionsTest, EveryKeyRoundTripsThroughLoadAndSave) {
    auto load = Ph({"options", "--load", "C:\\Settings\\in.KTF"});
    ASSERT_EQ(load.code, 0) << load.err;
    EXPECT_TRUE(Has(load.out, "Loaded the settings file")) << load.out;

    auto list = Ph({"options", "--list"});
    ASSERT_EQ(list.code, 0) << list.err;
    // Scaling 150 comes from main_scaling in the loaded file.
    EXPECT_TRUE(Has(list.out, "Scaling (%) = \"150\"")) << list.out;

    auto save = Ph({"options", "--save", "C:\\Settings\\out.KTF"});
    ASSERT_EQ(save.code, 0) << save.err;
    EXPECT_TRUE(Has(save.out, "Saved the settings")) << save.out;
    // Comparing parsed maps ignores key order and line endings in the saved file.
    const Sections in = ParseIni(kEveryKey), out = ParseIni(machine.ReadFile("C:\\Settings\\out.KTF"));
    EXPECT_EQ(out.at("VERSION"), in.at("VERSION"));
    ASSERT_EQ(out.count("SETTING"), 1u);
    // kEveryKey's SETTING section holds 40 keys, so equal counts mean the save added no key that
    // the file lacked.
    EXPECT_EQ(out.at("SETTING").size(), 40u);
    for (const auto& [key, value] : in.at("SETTING")) {
        auto it = out.at("SETTING").find(key);
        ASSERT_NE(it, out.at("SETTING").end()) << key;
        EXPECT_EQ(it->second, value) << key;
    }
}

TEST_F(SettingsFileOptionsTest, FilesOfThisComputerAreCopiedInAndOut) {
    // `files` is a directory of this computer. Its path is passed as is, and the file is copied in
    // and out.
    const fs::path mine = files / "mine.KTF";
    {
        // The copies taken from the printer would hide the copies setting.
        std::string text = kEveryKey;
        // The replaced text "stg_copies=1" is 12 characters long.
        text.replace(text.find("stg_copies=1"), 12, "stg_copies=0");
        // Binary mode keeps the CRLF endings exactly as they are.
        std::ofstream(mine, std::ios::binary) << text;
    }
    // -o is applied after the load in the same command, and only the -o counts toward "Stored 1
    // setting".
    auto load = Ph({"options", "--load", mine.string(), "-o", "Copies=9"});
    ASSERT_EQ(load.code, 0) << load.err;
    EXPECT_TRUE(Has(load.out, "Stored 1 setting")) << load.out;
    const fs::path back = files / "back.ktf";
    auto save = Ph({"options", "--save", back.string()});
    ASSERT_EQ(save.code, 0) << save.err;
    const Sections out = ParseIni(printhost_test::Slurp(back));
    ASSERT_EQ(out.count("SETTING"), 1u);
    // main_copies is 9 from -o, overriding the file's 7. adv_mirror=3 shows the file's other keys
    // survive.
    EXPECT_EQ(out.at("SETTING").at("main_copies"), "9");
    EXPECT_EQ(out.at("SETTING").at("adv_mirror"), "3");
}

TEST_F(SettingsFileOptionsTest, RefusedFilesAreReportedAndNothingIsStored) {
    // A version key other than kEveryKey's, used for the "another version" case.
    machine.WriteFile("C:\\Settings\\other.KTF", "[VERSION]\r\nversion=1.0\r\n[SETTING]\r\nmain_copies=7\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // A file that cannot be read is exit code 2. A file refused by the page or a bad save name is
    // 1.
    const Case cases[] = {
        {"another version", {"--load", "C:\\Settings\\other.KTF"}, 1, "is not a settings file of this printer"},
        {"no such file", {"--load", "C:\\Settings\\none.KTF"}, 2, "cannot be read"},
        {"not a settings file name", {"--save", "C:\\Settings\\out.txt"}, 1, "cannot be saved as C:\\Settings\\out.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case also sets Copies=3, so a refusal must discard that setting as well.
        std::vector<std::string> args{"options", "-o", "Copies=3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = Ph(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        auto list = Ph({"options", "--list"});
        ASSERT_EQ(list.code, 0) << list.err;
        // Copies still at 1 shows that neither the file nor the -o was stored.
        EXPECT_TRUE(Has(list.out, "Copies = \"1\"")) << list.out;
    }
    // A refused save must not create the file it names.
    EXPECT_FALSE(fs::exists(machine.Host("C:\\Settings\\out.txt")));
}

}  // namespace
