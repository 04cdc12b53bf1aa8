// Settings files saved and loaded from the main page through the platform's file dialogs,
// which the scripted user answers: the keys written and their values, the names the save
// dialog refuses, the round trip of every field, files that are refused or whose values are
// kept within the model's ranges (nothing half applied), and the buttons acting on a click
// only.
#include "main_page_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <map>
#include <string>
#include <vector>

#include "common/settings_file.h"
#include "win/shlobj.h"

namespace ui_test {
namespace {

using platform::user::PathDialog;

// Narrow form for machine.WriteFile, which takes std::string paths; kFile names a file in the same
// folder in UTF-16 for the Win32 calls.
constexpr const char* kFolder = "C:\\Settings\\";
constexpr const char16_t* kFile = u"C:\\Settings\\mine.KTF";

// Creates the settings folder, drives the save button 120 and the load button 131 with a scripted
// dialog path, and reads the written file back through the profile API.
class SettingsFileTest : public MainPageTest {
protected:
    void SetUp() override {
        MainPageTest::SetUp();
        // A failed base SetUp ends here, so no folder is made for a test that will not run.
        if (HasFatalFailure()) return;
        // The result is ignored, so a folder left by an earlier test does no harm; the "no such
        // folder" save case depends on C:\Nowhere never being created.
        CreateDirectoryW(u"C:\\Settings", nullptr);
    }

    // Every key of a section in file order, with its value.
    static std::vector<std::pair<std::u16string, std::u16string>> Keys(const char16_t* path, const char16_t* section) {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        WCHAR names[8192] = {};
        // With a null key name the call fills the buffer with every key name of the section, each
        // null-terminated, with one more null at the end; the loop steps over each name by its
        // length plus one.
        GetPrivateProfileStringW(section, nullptr, u"", names, 8192, path);
        for (const WCHAR* k = names; *k; k += lstrlenW(k) + 1) {
            WCHAR value[128] = {};
            // Each value is cut to 127 characters, which holds any number the tests compare.
            GetPrivateProfileStringW(section, k, u"", value, 128, path);
            out.emplace_back(k, value);
        }
        return out;
    }
    static std::u16string Value(const char16_t* path, const char16_t* key) {
        WCHAR value[128] = {};
        // "(missing)" tells an absent key or file apart from an empty value; only the SETTING
        // section is read.
        GetPrivateProfileStringW(u"SETTING", key, u"(missing)", value, 128, path);
        return value;
    }

    // Runs the sheet, clicks save (the dialog answered with `path`) and presses `press`.
    LONG Save(const DriverDevMode& input, DriverDevMode& output, const std::u16string& path, INT press = IDOK,
              const Steps& before = nullptr) {
        // `before` runs first, so an edit made there is what the save sees; the path is queued
        // before the click so that the dialog the click opens takes it.
        return Run(input, output, [&](HWND sheet) {
            if (before) before(sheet);
            user.ChoosePath(PathDialog::SaveFile, path);
            user.Click(Ctl(sheet, 120));
        }, press);
    }
    LONG Load(const DriverDevMode& input, DriverDevMode& output, const std::u16string& path, const Steps& after = nullptr) {
        // The path is queued before the click, so the dialog the click opens takes it. `after`
        // runs once the load has returned, so it reads what the page shows, and IDOK carries the
        // loaded values into output.
        return Run(input, output, [&](HWND sheet) {
            user.ChoosePath(PathDialog::OpenFile, path);
            user.Click(Ctl(sheet, 131));
            if (after) after(sheet);
        }, IDOK);
    }
};

// A device mode whose every saved field differs from the defaults.
DriverDevMode Everything(DriverDevMode dm) {
    dm.dm.dmPaperSize = 523;
    dm.dm.dmCopies = 12;
    dm.dm.dmOrientation = DMORIENT_LANDSCAPE;
    DevModePrivate& p = dm.priv;
    p.main_scaling = 180;
    p.main_enlarge = 1;
    p.main_interpolation = 0;
    // The expected key list writes this 4 as main_splitscreen 2, and landscape as main_orientation
    // 1, so some fields are saved in a different form than they are held.
    p.main_splitscreen = 4;
    p.split_gap = 10;
    p.main_screenorder = 2;
    // Only this bit of flags is saved, as main_printnow.
    p.flags |= DMPF_PRINT_NOW;
    p.adj_gamma = 3;
    p.adj_tone = -4;
    p.adj_dark = 5;
    p.adj_light = -6;
    p.adj_sharpness = 7;
    p.stg_mask = STG_GAMMA | STG_SHARPNESS;
    p.msg_dispmsg = 0;
    // Saved as two keys: mode 3 gives msg_adjposition 1 and msg_simple 1; the next test shows that
    // mode 2 gives only the first and mode 1 only the second.
    p.msg_mode = 3;
    p.msg_horizontal = 120;
    p.msg_vertical = 340;
    p.adv_dispmsg_sel = 1;
    p.adv_dispmsg_mask = (1u << 1) | (1u << 7) | (1u << 16) | (1u << 21);
    p.adv_freesize = 0;
    p.adv_mirror = 2;
    p.adv_wr_advsettings = 1;
    p.adv_papreg_direction = 1;
    return dm;
}

TEST_F(SettingsFileTest, SaveWritesTheKeysInTheirOrderWithThePagesValues) {
    DriverDevMode input = Everything(DefaultDevMode());
    // With the advanced flag off no adv_ keys are written, so the section holds exactly the 24
    // keys below.
    input.priv.adv_wr_advsettings = 0;
    DriverDevMode output{};
    // 75 is above the copies range; the saved main_copies 50 and the output's dmCopies 50 show
    // that the value is clamped once and used for both.
    ASSERT_EQ(Save(input, output, kFile, IDOK, [&](HWND sheet) { user.Retype(Ctl(sheet, 112), u"75"); }), IDOK);
    const std::vector<std::pair<std::u16string, std::u16string>> version = {{u"model", u"RT310VE"}, {u"version", u"100"}};
    EXPECT_EQ(Keys(kFile, u"VERSION"), version);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"main_size", u"523"},      {u"main_copies", u"50"},     {u"main_scaling", u"180"},
        {u"main_enlarge", u"1"},     {u"main_interpolation", u"0"}, {u"main_splitscreen", u"2"},
        {u"main_screenorder", u"2"}, {u"main_printnow", u"1"},    {u"main_orientation", u"1"},
        {u"adj_gamma", u"3"},        {u"adj_tone", u"-4"},        {u"adj_dark", u"5"},
        {u"adj_light", u"-6"},       {u"adj_sharpness", u"7"},    {u"stg_copies", u"0"},
        {u"stg_enlarge", u"0"},      {u"stg_gamma", u"1"},        {u"stg_tone", u"0"},
        {u"stg_sharpness", u"1"},    {u"msg_dispmsg", u"0"},      {u"msg_adjposition", u"1"},
        {u"msg_horizontal", u"120"}, {u"msg_vertical", u"340"},   {u"msg_simple", u"1"},
    };
    // Keys keeps file order, so this also checks the order of writing; stg_mask gamma|sharpness
    // appears as one 0/1 key per box.
    EXPECT_EQ(Keys(kFile, u"SETTING"), expected);
    EXPECT_EQ(output.dm.dmCopies, 50) << "the clamped copies are the device mode's too";
}

TEST_F(SettingsFileTest, AdvancedKeysFollowTheirFlagAndEachMaskBit) {
    struct Case {
        const char* name;
        DWORD mask;
        WORD mode;
        std::map<std::u16string, std::u16string> values;
    };
    // 0x4FFFFF leaves bits 20 and 21 clear: the paper error and analog error keys are 0.
    const Case cases[] = {
        {"default mask", 0x4FFFFF, 2,
         {{u"adv_dispmsg_sel_offline", u"1"}, {u"adv_dispmsg_sel_feeding", u"1"}, {u"adv_dispmsg_sel_cooling", u"1"},
          {u"adv_dispmsg_sel_paperr", u"0"}, {u"adv_dispmsg_sel_analog", u"0"}, {u"msg_adjposition", u"1"},
          {u"msg_simple", u"0"}}},
        {"two bits", (1u << 20) | (1u << 3), 1,
         {{u"adv_dispmsg_sel_paperr", u"1"}, {u"adv_dispmsg_sel_motorerr", u"1"}, {u"adv_dispmsg_sel_offline", u"0"},
          {u"msg_adjposition", u"0"}, {u"msg_simple", u"1"}}},
    };
    for (const auto& c : cases) {
        // Deleting first keeps the save from asking to replace the file and leaves no key from the
        // earlier case, because keys of an older file survive a save.
        DeleteFileW(kFile);
        DriverDevMode input = Everything(DefaultDevMode());
        input.priv.adv_dispmsg_mask = c.mask;
        // The bits map to keys one by one: bit 20 is paperr and bit 3 is motorerr.
        input.priv.msg_mode = c.mode;
        DriverDevMode output{};
        ASSERT_EQ(Save(input, output, kFile), IDOK) << c.name;
        // Everything sets adv_wr_advsettings, so both masks give the 24 basic keys plus the
        // advanced ones, 40 in all.
        EXPECT_EQ(Keys(kFile, u"SETTING").size(), 40u) << c.name;
        // The key is narrowed to std::string only for the failure message.
        for (const auto& [key, value] : c.values) EXPECT_EQ(Value(kFile, key.c_str()), value) << c.name << " " << std::string(key.begin(), key.end());
    }
}

TEST_F(SettingsFileTest, SavingWithoutAdvancedKeysLeavesThoseOfAnEarlierFile) {
    // A save from DefaultDevMode writes no advanced keys, so adv_mirror is a key the save will not
    // touch, while main_copies is one it overwrites.
    machine.WriteFile(std::string(kFolder) + "mine.KTF", "[SETTING]\r\nadv_mirror=3\r\nmain_copies=9\r\n");
    DriverDevMode input = DefaultDevMode();
    input.dm.dmCopies = 4;
    DriverDevMode output{};
    user.AnswerNextMessageBox(IDYES);  // the dialog asks before replacing the file
    ASSERT_EQ(Save(input, output, kFile), IDOK);
    EXPECT_EQ(Value(kFile, u"adv_mirror"), u"3");
    EXPECT_EQ(Value(kFile, u"main_copies"), u"4");
    // The 24 keys written plus the adv_mirror left over make 25: the save updates keys in the
    // existing file, so old keys stay.
    EXPECT_EQ(Keys(kFile, u"SETTING").size(), 25u);
}

TEST_F(SettingsFileTest, TheSaveDialogRefusesNamesWithoutTheExtension) {
    struct Case {
        const char* name;
        std::u16string path;
        bool refused;
    };
    // A file named only ".KTF" has a path longer than the extension: it is accepted.
    const Case cases[] = {
        {"text file", u"C:\\Settings\\mine.txt", true},
        {"lower case", u"C:\\Settings\\lower.ktf", false},
        {"extension only", u"C:\\Settings\\.KTF", false},
        {"no such folder", u"C:\\Nowhere\\x\\mine.KTF", true},
    };
    for (const auto& c : cases) {
        DriverDevMode output{};
        const size_t boxes = user.MessageBoxes().size();
        // A refused name shows one message box, answered OK, and the dialog comes back; it then
        // takes the second queued path, after.KTF.
        if (c.refused) user.AnswerNextMessageBox(IDOK);
        EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
            user.ChoosePath(PathDialog::SaveFile, c.path);
            if (c.refused) user.ChoosePath(PathDialog::SaveFile, u"C:\\Settings\\after.KTF");
            user.Click(Ctl(sheet, 120));
        }, IDOK), IDOK) << c.name;
        // A save of DefaultDevMode writes main_size 530, so that value marks a written file, and a
        // refused path must hold none.
        EXPECT_EQ(Value(c.path.c_str(), u"main_size"), c.refused ? u"(missing)" : u"530") << c.name;
        if (c.refused) {
            ASSERT_EQ(user.MessageBoxes().size(), boxes + 1) << c.name;
            const auto& [caption, text] = user.MessageBoxes().back();
            EXPECT_EQ(caption, u"Save Settings") << c.name;
            EXPECT_NE(text.find(c.path), std::u16string::npos) << c.name << ": the message names the path";
            EXPECT_EQ(Value(u"C:\\Settings\\after.KTF", u"main_size"), u"530") << c.name;
            // Removed, so the next refused case's save creates after.KTF again instead of asking
            // to replace it.
            DeleteFileW(u"C:\\Settings\\after.KTF");
        } else {
            EXPECT_EQ(user.MessageBoxes().size(), boxes) << c.name;
        }
    }
}

// The dialogs open in the folder of the model's first settings-folder option: a name
// without a folder lands there.
TEST_F(SettingsFileTest, TheDialogOpensInTheModelsFirstSettingsFolder) {
    // The two ids go to SHGetSpecialFolderPathW and into the option records, so the page is
    // expected to resolve the option's value the same way.
    constexpr WORD kDocuments = 5, kDesktop = 0x10;
    WCHAR documents[MAX_PATH] = {}, desktop[MAX_PATH] = {};
    // TRUE has the folder created if it is absent, so both paths exist for the checks.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, documents, kDocuments, TRUE));
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, kDesktop, TRUE));
    struct Case {
        const char* name;
        WORD first, second;
        const WCHAR* folder;       // where the file lands (null: where the dialog chooses)
        const WCHAR* secondFolder; // the second option's, where it must not land
    };
    const Case cases[] = {{"documents first", kDocuments, kDesktop, documents, desktop},
                          {"desktop first", kDesktop, kDocuments, desktop, documents},
                          // The dialog then stays where the case before left it (the desktop).
                          {"no folder first", 0, kDocuments, nullptr, documents}};
    for (const auto& c : cases) {
        DescriptionBuilder b = MainPageOnly();
        // Each record carries its folder id as a 16-bit value at offset 20, and its minimum size
        // of 22 bytes makes room for that value; only the first record is meant to choose the
        // folder.
        b.Feature(FEATURE_SETTINGS_FOLDER).options = {model::OptionRecord(u"first").U16(20, c.first).MinSize(22),
                                                      model::OptionRecord(u"second").U16(20, c.second).MinSize(22)};
        UseFreshDescription(b);
        auto in = [](const WCHAR* folder) { return std::u16string(folder) + u"\\relative.KTF"; };
        // Files from earlier cases are removed from both folders, so a match can only come from
        // this case's save.
        DeleteFileW(in(documents).c_str());
        DeleteFileW(in(desktop).c_str());
        DriverDevMode output{};
        ASSERT_EQ(Save(Caller(DefaultDevMode()), output, u"relative.KTF"), IDOK) << c.name;
        if (c.folder) {
            // 3 is the copies value of the device mode from Caller.
            EXPECT_EQ(Value(in(c.folder).c_str(), u"main_copies"), u"3") << c.name;
        }
        // With a zero first option only the documents folder is checked, since the file then lands
        // wherever the previous case left the dialog.
        EXPECT_EQ(Value(in(c.secondFolder).c_str(), u"main_copies"), u"(missing)") << c.name;
    }
}

// An empty copies edit is saved as one copy, whatever the device mode held, and the device
// mode takes it too.
TEST_F(SettingsFileTest, AnEmptyCopiesEditIsSavedAsOne) {
    struct Case {
        const char* name;
        int16_t min, max;
    };
    // The second range starts at 0, so the 1 that is saved is not just the range's minimum, and it
    // lies inside both ranges.
    for (const Case c : {Case{"copies 1 to 50", 1, 50}, Case{"copies 0 to 9", 0, 9}}) {
        UseFreshDescription(MainPageOnly().Range(FEATURE_COPIES, c.min, c.max, 1));
        DeleteFileW(kFile);
        DriverDevMode output{};
        // The edit is emptied directly rather than retyped, leaving it with no text at all when
        // save is clicked.
        ASSERT_EQ(Save(Caller(DefaultDevMode()), output, kFile, IDOK,
                       [&](HWND sheet) { SetWindowTextW(Ctl(sheet, 112), u""); }),
                  IDOK) << c.name;
        EXPECT_EQ(Value(kFile, u"main_copies"), u"1") << c.name;
        EXPECT_EQ(output.dm.dmCopies, 1) << c.name;
    }
}

TEST_F(SettingsFileTest, ACancelledDialogWritesAndChangesNothing) {
    DriverDevMode output{};
    const DriverDevMode input = Caller(DefaultDevMode());
    EXPECT_EQ(Run(input, output, [&](HWND sheet) {
        user.CancelPathDialog(PathDialog::SaveFile);
        user.Click(Ctl(sheet, 120));
        user.CancelPathDialog(PathDialog::OpenFile);
        user.Click(Ctl(sheet, 131));
    }, IDOK), IDOK);
    // 3 copies and scaling 150 are Caller's values, unchanged because both dialogs were cancelled.
    EXPECT_EQ(output.dm.dmCopies, 3);
    EXPECT_EQ(output.priv.main_scaling, 150);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Settings\\Untitled.KTF"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SettingsFileTest, EveryFieldRoundTripsAndTheLoadShowsOnThePage) {
    const DriverDevMode saved = Everything(DefaultDevMode());
    DriverDevMode first{};
    // This sheet only writes the file; its output is not used.
    ASSERT_EQ(Save(saved, first, kFile), IDOK);

    DriverDevMode output{};
    std::u16string copies, scaling;
    LRESULT paper = 0;
    // Loading into DefaultDevMode makes every field differ from the file before the load, so each
    // check below proves a field was loaded.
    ASSERT_EQ(Load(DefaultDevMode(), output, kFile, [&](HWND sheet) {
        copies = Text(sheet, 112);
        scaling = Text(sheet, 115);
        // The selected paper entry's item data is its paper size number, 523 here.
        paper = SelData(sheet, 111);
    }), IDOK);
    EXPECT_EQ(copies, u"12");
    EXPECT_EQ(scaling, u"180");
    EXPECT_EQ(paper, 523);
    const DevModePrivate& p = output.priv;
    const DevModePrivate& s = saved.priv;
    EXPECT_EQ(output.dm.dmPaperSize, 523);
    EXPECT_EQ(output.dm.dmCopies, 12);
    EXPECT_EQ(output.dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(p.main_scaling, s.main_scaling);
    EXPECT_EQ(p.main_enlarge, s.main_enlarge);
    EXPECT_EQ(p.main_interpolation, s.main_interpolation);
    EXPECT_EQ(p.main_splitscreen, s.main_splitscreen);
    EXPECT_EQ(p.split_gap, s.split_gap);
    EXPECT_EQ(p.main_screenorder, s.main_screenorder);
    // Only the print-now bit goes through the file, so only it is compared.
    EXPECT_EQ(p.flags & DMPF_PRINT_NOW, DMPF_PRINT_NOW);
    EXPECT_EQ(p.adj_gamma, s.adj_gamma);
    EXPECT_EQ(p.adj_tone, s.adj_tone);
    EXPECT_EQ(p.adj_dark, s.adj_dark);
    EXPECT_EQ(p.adj_light, s.adj_light);
    EXPECT_EQ(p.adj_sharpness, s.adj_sharpness);
    EXPECT_EQ(p.stg_mask, s.stg_mask);
    EXPECT_EQ(p.msg_dispmsg, s.msg_dispmsg);
    EXPECT_EQ(p.msg_mode, s.msg_mode);
    EXPECT_EQ(p.msg_horizontal, s.msg_horizontal);
    EXPECT_EQ(p.msg_vertical, s.msg_vertical);
    EXPECT_EQ(p.adv_dispmsg_sel, s.adv_dispmsg_sel);
    EXPECT_EQ(DWORD{p.adv_dispmsg_mask}, DWORD{s.adv_dispmsg_mask});  // copied: the field is unaligned
    EXPECT_EQ(p.adv_freesize, s.adv_freesize);
    EXPECT_EQ(p.adv_mirror, s.adv_mirror);
    EXPECT_EQ(p.adv_wr_advsettings, s.adv_wr_advsettings);
    EXPECT_EQ(p.adv_papreg_direction, s.adv_papreg_direction);
}

struct BadFile {
    const char* name;
    std::string text;
    bool refused;
    // Empty for refused files; for accepted ones it checks what was applied.
    std::function<bool(const DriverDevMode&)> holds;
};

TEST_F(SettingsFileTest, BadFilesAreRefusedOrKeptInRangeAndNeverHalfApplied) {
    // Together the cases give the ranges: copies 1 to 50, scaling 25 to 400, both message
    // positions 0 to 9999. Files cut before their version, with another version, not in the format
    // or empty are refused whole. A file from another model or one cut inside a key is still
    // applied.
    const BadFile cases[] = {
        {"cut before its version", "[VERSION]\r\nmodel=RT310VE\r\nver", true, nullptr},
        {"another version", "[VERSION]\r\nversion=1.0\r\n[SETTING]\r\nmain_copies=7\r\n", true, nullptr},
        {"not a settings file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true, nullptr},
        {"empty", "", true, nullptr},
        {"cut inside a key",
         "[VERSION]\r\nversion=100\r\n[SETTING]\r\nmain_size=523\r\nmain_copies=7\r\nmain_scal", false,
         [](const DriverDevMode& d) { return d.dm.dmPaperSize == 523 && d.dm.dmCopies == 7 && d.priv.main_scaling == 100; }},
        {"another model",
         "[VERSION]\r\nmodel=XY999\r\nversion=100\r\n[SETTING]\r\nmain_size=77\r\nmain_copies=5\r\n", false,
         [](const DriverDevMode& d) { return d.dm.dmPaperSize == 523 && d.dm.dmCopies == 5; }},
        {"values out of every range",
         "[VERSION]\r\nversion=100\r\n[SETTING]\r\nmain_size=999\r\nmain_copies=9999\r\nmain_scaling=-3\r\n"
         "main_enlarge=5\r\nmain_interpolation=77\r\nmain_splitscreen=40\r\nmain_screenorder=9\r\n"
         "msg_horizontal=-5\r\nmsg_vertical=70000\r\nadv_mirror=8\r\nadv_freesize=6\r\n",
         false,
         [](const DriverDevMode& d) {
             const DevModePrivate& p = d.priv;
             // The expected 4464 is 70000 − 65536, the value wrapped to 16 bits, which falls
             // inside 0 to 9999 and is kept; paper size 999 leaves the caller's 523, enlarge 5
             // ends at 1 and mirror 8 at 0.
             return d.dm.dmPaperSize == 523 && d.dm.dmCopies == 50 && p.main_scaling == 25 && p.main_enlarge == 1 &&
                    p.main_interpolation == 1 && p.main_splitscreen == 1 && p.main_screenorder == 1 &&
                    p.msg_horizontal == 0 && p.msg_vertical == 4464 && p.adv_mirror == 0 && p.adv_freesize == 1;
         }},
        {"values past the other end of every range, and at the ends",
         "[VERSION]\r\nversion=100\r\n[SETTING]\r\nmain_copies=0\r\nmain_scaling=401\r\n"
         "msg_horizontal=10000\r\nmsg_vertical=9999\r\n",
         false,
         [](const DriverDevMode& d) {
             const DevModePrivate& p = d.priv;
             // At the far ends 0 copies rises to 1, scaling 401 falls to 400, horizontal 10000
             // falls to 9999, and a vertical 9999 is kept as it is.
             return d.dm.dmCopies == 1 && p.main_scaling == 400 && p.msg_horizontal == 9999 && p.msg_vertical == 9999;
         }},
        // The vertical position is clamped as the horizontal one is, at both ends.
        {"vertical position below its range",
         "[VERSION]\r\nversion=100\r\n[SETTING]\r\nmsg_horizontal=5000\r\nmsg_vertical=-5\r\n", false,
         [](const DriverDevMode& d) { return d.priv.msg_horizontal == 5000 && d.priv.msg_vertical == 0; }},
        {"vertical position above its range",
         "[VERSION]\r\nversion=100\r\n[SETTING]\r\nmsg_horizontal=-1\r\nmsg_vertical=10000\r\n", false,
         [](const DriverDevMode& d) { return d.priv.msg_horizontal == 0 && d.priv.msg_vertical == 9999; }},
        {"values one inside the ends",
         "[VERSION]\r\nversion=100\r\n[SETTING]\r\nmain_copies=49\r\nmain_scaling=26\r\n"
         "msg_horizontal=1\r\nmsg_vertical=9998\r\n",
         false,
         [](const DriverDevMode& d) {
             const DevModePrivate& p = d.priv;
             // Values one step inside each end come back unchanged, so the clamp bounds are
             // inclusive.
             return d.dm.dmCopies == 49 && p.main_scaling == 26 && p.msg_horizontal == 1 && p.msg_vertical == 9998;
         }},
    };
    for (const auto& c : cases) {
        machine.WriteFile(std::string(kFolder) + "bad.KTF", c.text);
        // Caller's device mode holds copies 3, scaling 150, paper 523 and enlarge 1; the refused
        // cases check that every one of them is left alone.
        const DriverDevMode input = Caller(DefaultDevMode());
        DriverDevMode output{};
        const size_t boxes = user.MessageBoxes().size();
        // A refused file raises exactly one message box, answered OK.
        if (c.refused) user.AnswerNextMessageBox(IDOK);
        std::u16string copies;
        ASSERT_EQ(Load(input, output, u"C:\\Settings\\bad.KTF", [&](HWND sheet) { copies = Text(sheet, 112); }), IDOK)
            << c.name;
        if (c.refused) {
            ASSERT_EQ(user.MessageBoxes().size(), boxes + 1) << c.name;
            EXPECT_NE(user.MessageBoxes().back().second.find(u"bad.KTF"), std::u16string::npos) << c.name;
            // The edit still shows the caller's copies, so nothing from the refused file reached
            // the page either.
            EXPECT_EQ(copies, u"3") << c.name;
            EXPECT_EQ(output.dm.dmCopies, 3) << c.name;
            EXPECT_EQ(output.priv.main_scaling, 150) << c.name;
            EXPECT_EQ(output.dm.dmPaperSize, 523) << c.name;
            EXPECT_EQ(output.priv.main_enlarge, 1) << c.name;
        } else {
            EXPECT_EQ(user.MessageBoxes().size(), boxes) << c.name;
            EXPECT_TRUE(c.holds(output)) << c.name;
        }
    }
}

TEST_F(SettingsFileTest, ButtonsActOnAClickOnly) {
    SetPrinterDword(u"IS USB PORT", 1);
    DriverDevMode output{};
    bool writtenBeforeTheClick = true;
    EXPECT_EQ(Run(Caller(DefaultDevMode()), output, [&](HWND sheet) {
        // A save path is queued so that if any notification opened the save dialog, it would write
        // kFile and the check below would catch it.
        user.ChoosePath(PathDialog::SaveFile, kFile);
        for (int id : {120, 131, 143}) {
            // The page, as the button's parent, receives WM_COMMAND with the id in the low word
            // and the notification code in the high word.
            HWND page = GetParent(Ctl(sheet, id));
            for (WORD code : {WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS), WORD(5) /* double click */})
                SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Ctl(sheet, id)));
        }
        writtenBeforeTheClick = GetFileAttributesW(kFile) != INVALID_FILE_ATTRIBUTES;
        user.Click(Ctl(sheet, 120));
    }, IDOK), IDOK);
    EXPECT_FALSE(writtenBeforeTheClick);
    EXPECT_NE(GetFileAttributesW(kFile), INVALID_FILE_ATTRIBUTES) << "the click saves";
    // No notification and no click led to a message box.
    EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(SettingsFileTest, SaveAndLoadLeaveNoAllocationsOrHandles) {
    DriverDevMode output{};
    // A first sheet loads the description that the process keeps.
    ASSERT_EQ(Save(Caller(DefaultDevMode()), output, kFile), IDOK);
    // Allocations and handles are counted from here, after the first sheet, through a save that
    // replaces the file and a load.
    const LeakBaseline leaks;
    user.AnswerNextMessageBox(IDYES);  // the file is replaced
    ASSERT_EQ(Save(Caller(DefaultDevMode()), output, kFile), IDOK);
    ASSERT_EQ(Load(DefaultDevMode(), output, kFile), IDOK);
    leaks.Expect();
    // The load into DefaultDevMode brings back the saved copies, 3.
    EXPECT_EQ(output.dm.dmCopies, 3);
}

}  // namespace
}  // namespace ui_test
#endif
