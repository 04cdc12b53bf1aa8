// Reading settings files over a device mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/devmode_ops.h"
#include "common/settings_file.h"
#include "description_builder.h"
#include "temp_machine.h"

namespace {

using testing_support::DescriptionBuilder;
using testing_support::DescriptionPtr;

// Builds a minimal description whose ranges and choice lists have defaults other than their first
// values, so a field that falls back to its default can be told apart from one left at zero or at
// a minimum; dm_ is the default device mode built from it.
class SettingsFileTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        DescriptionBuilder b = DescriptionBuilder::Minimal();
        b.Device(300, 3, 4, 0);
        // The defaults 2, -3 and 4 are what the empty-section test expects in adj_tone, adj_dark
        // and adj_light.
        b.Range(FEATURE_TONE, -9, 9, 2).Range(FEATURE_DARK, -9, 9, -3).Range(FEATURE_LIGHT, -9, 9, 4);
        // Sharpness 5, adjustr 1 and grey-balance step 3 are likewise read back as the defaults an
        // empty section gives.
        b.Range(FEATURE_SHARPNESS, 0, 8, 5).Range(FEATURE_ADJUST_R, -5, 5, 1).Range(FEATURE_GRAYBALANCE_STEP, 1, 5, 3);
        // Choice index 1 is selected, so adj_gamma defaults to that option's value 41 rather than
        // 40.
        b.Choices(FEATURE_GAMMA, {{u"g0", 40, 0}, {u"g1", 41, 0}}, 1);
        // The selected option's third and fourth values (8 and 80) are what profile and
        // profile_mask reset to.
        b.Choices(FEATURE_COLOR_PROFILE, {{u"p0", 7, 0, 70}, {u"p1", 8, 0, 80}}, 1);
        // Selected index 1 gives main_screenorder 2, the value of the "columns" option.
        b.Choices(FEATURE_SCREEN_ORDER, {{u"rows", 1, 0}, {u"columns", 2, 0}}, 1);
        b.Choices(FEATURE_LAMINATE, {{u"gloss", 0, 0}, {u"matte", 1, 0}}, 1);
        b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"ui").U16(30, 6).MinSize(40)};
        // Default copies 3; a read of main_copies=500 still gives 500, so the range does not clamp
        // what a settings file sets.
        b.Range(FEATURE_COPIES, 2, 20, 3);
        b.Selected(FEATURE_PAPER, 1);
        b.Option(FEATURE_PAPER, 1).U16(92, 2);  // 5x7 defaults to landscape
        d_ = b.Load();
        ASSERT_NE(d_, nullptr);
        // Every test starts from this device mode, and RefusedFilesChangeNothing compares against
        // it byte for byte.
        ASSERT_TRUE(BuildDefaultDevMode(&dm_, nullptr, d_.get(), nullptr));
    }

    // Writes the given version header, then a [SETTING] section holding `settings`, and reads the
    // file over dm_; it returns ReadSettingsFile's result unchanged, so callers can test refusals.
    BOOL Read(const std::string& settings, const std::string& version = "[VERSION]\nmodel=RT310VE\nversion=100\n") {
        machine.WriteFile("C:\\Settings\\test.KTF", version + "[SETTING]\n" + settings);
        return ReadSettingsFile(&dm_.dm, &dm_.priv, u"C:\\Settings\\test.KTF", d_.get());
    }

    DescriptionPtr d_;
    DriverDevMode dm_;
};

TEST_F(SettingsFileTest, EmptySettingSectionGivesEveryDefault) {
    // Fields that every read resets, first filled with something else.
    DevModePrivate& p = dm_.priv;
    // Each field here is set to a value the read must overwrite; image_page, chart_neutral and the
    // test-chart flag are set too, to show the read leaves them as they were.
    p.adjustr = 9;
    p.color_matching = 2;
    p.lut_enabled = 1;
    p.lutfile[0] = u'x';
    p.adjust_chart = 1;
    p.cut_choice = 3;
    p.cutcount_div = p.cutcount_act = 4;
    p.use_margins = 1;
    p.print_adjust = 1;
    p.reserved1[1] = 5;
    p.printadjust_step = 4;
    p.hue_cyan = 3;
    p.int_magenta = -3;
    p.flags |= DMPF_SAVE_THUMBNAIL | DMPF_PRINT_NOW | DMPF_TEST_CHART;
    p.template_folder[0] = u'y';
    p.lamitextfile[0] = u'z';
    p.prt_border = 1;
    p.image_page = 2;
    p.chart_neutral = 0;
    p.msg_mode = 3;
    p.stg_mask = 0x1F;
    // A field outside the settings file, to show the read does not clear the whole device mode.
    dm_.dm.dmFormName[0] = u'Q';

    // A valid version header with an empty [SETTING] section is accepted and still resets every
    // field listed below.
    ASSERT_TRUE(Read(""));
    const DEVMODEW& dm = dm_.dm;
    // Paper 523 and landscape come from the description's selected paper option and its U16 at
    // offset 92.
    EXPECT_EQ(dm.dmPaperSize, 523);
    EXPECT_EQ(dm.dmCopies, 3);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmFormName[0], u'Q');  // not a settings field
    // Name, actual value and expected value, so a failure names the field; the entries after the
    // "keyless resets" line are reset even though no key in the file sets them.
    const struct { const char* name; long actual; long expected; } fields[] = {
        {"main_scaling", p.main_scaling, 100},       {"main_enlarge", p.main_enlarge, 0},
        {"main_interpolation", p.main_interpolation, 1}, {"main_splitscreen", p.main_splitscreen, 1},
        {"split_gap", p.split_gap, 0},               {"main_screenorder", p.main_screenorder, 2},
        {"adj_gamma", p.adj_gamma, 41},              {"adj_tone", p.adj_tone, 2},
        {"adj_dark", p.adj_dark, -3},                {"adj_light", p.adj_light, 4},
        {"adj_sharpness", p.adj_sharpness, 5},       {"stg_mask", p.stg_mask, 0},
        {"msg_dispmsg", p.msg_dispmsg, 1},           {"msg_mode", p.msg_mode, 0},
        {"msg_horizontal", p.msg_horizontal, 0},     {"adv_dispmsg_sel", p.adv_dispmsg_sel, 0},
        {"adv_dispmsg_mask", static_cast<long>(p.adv_dispmsg_mask), 0x710C8F},
        {"adv_freesize", p.adv_freesize, 1},         {"adv_mirror", p.adv_mirror, 0},
        {"adv_wr_advsettings", p.adv_wr_advsettings, 0}, {"adv_papreg_direction", p.adv_papreg_direction, 0},
        // keyless resets
        {"adjustr", p.adjustr, 1},                   {"color_matching", static_cast<long>(p.color_matching), 0},
        {"profile", p.profile, 8},                   {"profile_mask", p.profile_mask, 80},
        {"lut_enabled", static_cast<long>(p.lut_enabled), 0}, {"lutfile", p.lutfile[0], 0},
        {"graybalance_type", p.graybalance_type, 3}, {"adjust_chart", static_cast<long>(p.adjust_chart), 0},
        {"graybalance_step", p.graybalance_step, 3}, {"laminate", p.laminate, 1},
        {"handlemode", p.handlemode, 6},             {"cut_choice", p.cut_choice, 0xFFFF},
        {"cutcount_div", p.cutcount_div, 0},         {"cutcount_act", p.cutcount_act, 0},
        {"chart_grid", p.chart_grid, 4},             {"use_margins", p.use_margins, 0},
        {"print_adjust", p.print_adjust, 0},         {"reserved1", p.reserved1[1], 0},
        {"printadjust_step", p.printadjust_step, 2}, {"hue_cyan", p.hue_cyan, 0},
        {"int_magenta", p.int_magenta, 0},           {"template_folder", p.template_folder[0], 0},
        {"lamitextfile", p.lamitextfile[0], 0},      {"prt_border", p.prt_border, 0},
        {"image_page (kept)", p.image_page, 2},      {"chart_neutral (kept)", p.chart_neutral, 0},
        {"save thumbnail", static_cast<long>(p.flags & DMPF_SAVE_THUMBNAIL), 0},
        {"print now", static_cast<long>(p.flags & DMPF_PRINT_NOW), 0},
        {"test chart (kept)", static_cast<long>(p.flags & DMPF_TEST_CHART), DMPF_TEST_CHART},
    };
    for (const auto& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
}

// A file whose [VERSION] section lacks version=100 is refused, as is a missing file, and in
// neither case is any byte of the device mode changed.
TEST_F(SettingsFileTest, RefusedFilesChangeNothing) {
    const struct { const char* what; std::string version; } cases[] = {
        {"version 1.0", "[VERSION]\nversion=1.0\n"},
        {"no version key", "[VERSION]\nmodel=RT310VE\n"},
        {"no version section", ""},
        {"version 100 in another section", "[OTHER]\nversion=100\n"},
    };
    for (const auto& c : cases) {
        DriverDevMode before = dm_;
        // The settings would change copies and tone if applied, so the memcmp below would catch a
        // read that applied them before refusing.
        EXPECT_FALSE(Read("main_copies=9\nadj_tone=7\n", c.version)) << c.what;
        EXPECT_EQ(std::memcmp(&before, &dm_, sizeof dm_), 0) << c.what;
    }
    DriverDevMode before = dm_;
    // A file that does not exist is refused the same way.
    EXPECT_FALSE(ReadSettingsFile(&dm_.dm, &dm_.priv, u"C:\\Settings\\missing.KTF", d_.get()));
    EXPECT_EQ(std::memcmp(&before, &dm_, sizeof dm_), 0);
}

// Each case reads one small [SETTING] section over fresh defaults and checks one field; for
// example, main_splitscreen=2 picks the third split option and gives 4 pictures; out-of-range
// mirror, direction, selection and write values fall back to 0; msg_simple and msg_adjposition add
// 1 and 2 to msg_mode; clearing jam and feeding removes bits 2 and 22 from the default mask; and
// main_scaling keeps only its low 16 bits, 70000 becoming 4464.
TEST_F(SettingsFileTest, ReadingRules) {
    const struct {
        const char* settings;
        std::function<long(const DriverDevMode&)> field;
        long expected;
    } cases[] = {
        {"main_size=999", [](const DriverDevMode& m) { return m.dm.dmPaperSize; }, 999},
        {"main_copies=500", [](const DriverDevMode& m) { return m.dm.dmCopies; }, 500},
        {"main_splitscreen=7", [](const DriverDevMode& m) { return m.priv.main_splitscreen; }, 1},
        {"main_splitscreen=-1", [](const DriverDevMode& m) { return m.priv.main_splitscreen; }, 1},
        {"main_splitscreen=2", [](const DriverDevMode& m) { return m.priv.main_splitscreen; }, 4},
        {"main_splitscreen=1", [](const DriverDevMode& m) { return m.priv.split_gap; }, 10},
        {"main_printnow=5", [](const DriverDevMode& m) { return long(m.priv.flags & DMPF_PRINT_NOW); }, DMPF_PRINT_NOW},
        {"main_orientation=0", [](const DriverDevMode& m) { return m.dm.dmOrientation; }, DMORIENT_PORTRAIT},
        {"main_orientation=3", [](const DriverDevMode& m) { return m.dm.dmOrientation; }, DMORIENT_LANDSCAPE},
        {"stg_copies=1\nstg_tone=9", [](const DriverDevMode& m) { return m.priv.stg_mask; }, STG_COPIES | STG_TONE},
        {"msg_dispmsg=5", [](const DriverDevMode& m) { return m.priv.msg_dispmsg; }, 1},
        {"msg_dispmsg=0", [](const DriverDevMode& m) { return m.priv.msg_dispmsg; }, 0},
        {"msg_adjposition=1\nmsg_simple=1", [](const DriverDevMode& m) { return m.priv.msg_mode; }, 3},
        {"msg_simple=1", [](const DriverDevMode& m) { return m.priv.msg_mode; }, 1},
        {"msg_adjposition=1", [](const DriverDevMode& m) { return m.priv.msg_mode; }, 2},
        {"msg_horizontal=-40", [](const DriverDevMode& m) { return m.priv.msg_horizontal; }, -40},
        {"adv_dispmsg_sel=2", [](const DriverDevMode& m) { return m.priv.adv_dispmsg_sel; }, 0},
        {"adv_dispmsg_sel=1", [](const DriverDevMode& m) { return m.priv.adv_dispmsg_sel; }, 1},
        {"adv_dispmsg_sel_jam=0\nadv_dispmsg_sel_feeding=0",
         [](const DriverDevMode& m) { return long(m.priv.adv_dispmsg_mask); }, 0x710C8F & ~0x4u & ~(1u << 22)},
        {"adv_freesize=0", [](const DriverDevMode& m) { return m.priv.adv_freesize; }, 0},
        {"adv_mirror=4", [](const DriverDevMode& m) { return m.priv.adv_mirror; }, 0},
        {"adv_mirror=3", [](const DriverDevMode& m) { return m.priv.adv_mirror; }, 3},
        {"adv_mirror=1", [](const DriverDevMode& m) { return m.priv.adv_mirror; }, 1},
        {"adv_mirror=-1", [](const DriverDevMode& m) { return m.priv.adv_mirror; }, 0},
        {"adv_wr_advsettings=1", [](const DriverDevMode& m) { return m.priv.adv_wr_advsettings; }, 1},
        {"adv_wr_advsettings=2", [](const DriverDevMode& m) { return m.priv.adv_wr_advsettings; }, 0},
        {"adv_papreg_direction=-1", [](const DriverDevMode& m) { return m.priv.adv_papreg_direction; }, -1},
        {"adv_papreg_direction=2", [](const DriverDevMode& m) { return m.priv.adv_papreg_direction; }, 0},
        {"adv_papreg_direction=1", [](const DriverDevMode& m) { return m.priv.adv_papreg_direction; }, 1},
        {"  ADJ_TONE = 8  ", [](const DriverDevMode& m) { return m.priv.adj_tone; }, 8},
        {"main_scaling=70000", [](const DriverDevMode& m) { return m.priv.main_scaling; }, 70000 & 0xFFFF},
    };
    for (const auto& c : cases) {
        // Rebuilding the defaults before each case keeps one case's value from leaking into the
        // next.
        ASSERT_TRUE(BuildDefaultDevMode(&dm_, nullptr, d_.get(), nullptr));
        ASSERT_TRUE(Read(c.settings)) << c.settings;
        EXPECT_EQ(c.field(dm_), c.expected) << c.settings;
    }
}

// Of the three split options, only index 2 is taken as written; indexes -1, 3 (one past the end)
// and 4 all give the first option, {1, 0}.
TEST_F(SettingsFileTest, SplitScreenIndexAtAndPastTheEndTakesTheFirstOption) {
    // Three split options {1, 0}, {2, 10}, {4, 10}; the fields start with something none gives.
    const struct { const char* settings; WORD pictures, gap; } cases[] = {
        {"main_splitscreen=-1", 1, 0}, {"main_splitscreen=0", 1, 0}, {"main_splitscreen=2", 4, 10},
        {"main_splitscreen=3", 1, 0},  {"main_splitscreen=4", 1, 0},
    };
    for (const auto& c : cases) {
        // 99 matches no split option, so every expected value must come from the read.
        dm_.priv.main_splitscreen = 99;
        dm_.priv.split_gap = 99;
        ASSERT_TRUE(Read(c.settings)) << c.settings;
        EXPECT_EQ(dm_.priv.main_splitscreen, c.pictures) << c.settings;
        EXPECT_EQ(dm_.priv.split_gap, c.gap) << c.settings;
    }
}

// A UTF-16 little-endian file with its byte-order mark and CRLF line ends is read like a narrow
// one; its [VERSION] section has no model key and is still accepted.
TEST_F(SettingsFileTest, ReadsUtf16Files) {
    std::u16string text = u"[VERSION]\r\nversion=100\r\n[SETTING]\r\nmain_copies=12\r\n";
    std::string bytes = "\xFF\xFE";
    // Each 16-bit unit is written low byte first, matching the FF FE mark.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    machine.WriteFile("C:\\Settings\\wide.KTF", bytes);
    ASSERT_TRUE(ReadSettingsFile(&dm_.dm, &dm_.priv, u"C:\\Settings\\wide.KTF", d_.get()));
    EXPECT_EQ(dm_.dm.dmCopies, 12);
}

}  // namespace
