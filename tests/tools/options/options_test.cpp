// printhost options on an installed machine: without the interface library it says so; with
// a configuration library whose page offers a few settings it lists them, changes them
// through the page's controls, stores the result as the user's preferences (which the next
// print starts from), and stores nothing when the page refuses a value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "printhost_fixture.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::InstalledPackageTest;

// Fixture over the installed package whose interface library the tests either remove or replace
// with the test configuration library.
class OptionsTest : public InstalledPackageTest {
protected:
    // Host-side path of the installed interface library in the machine's x64 driver directory,
    // named from the test model plus "UI.DLL".
    fs::path InterfaceLibrary() const {
        return machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" PRINTHOST_TEST_MODEL "UI.DLL");
    }
    // The test's configuration library in place of the installed interface library.
    void UseTestLibrary() {
        // overwrite_existing is needed because the package has already installed a library at this
        // path.
        fs::copy_file(testing_support::BuildBinDir() / "options_test_config.so", InterfaceLibrary(),
                      fs::copy_options::overwrite_existing);
    }
    // Plain substring test, so expected output can be checked a line or a fragment at a time.
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(OptionsTest, HelpNamesTheOptions) {
    auto r = Ph({"options", "--help"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Each fragment is checked on its own, so a failure names the part of the help that is
    // missing.
    for (const char* part : {"--printer", "--list", "-o", "NAME=VALUE", "property"}) EXPECT_TRUE(Has(r.out, part)) << part;
}

TEST_F(OptionsTest, WithoutTheInterfaceLibraryItSaysSo) {
    // With the library gone, listing has to fail before any page is shown.
    fs::remove(InterfaceLibrary());
    auto r = Ph({"options", "--list"});
    // Exit code 1 marks a failure of the machine rather than of the command line, and nothing may
    // go to stdout.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "interface library")) << r.err;
    EXPECT_TRUE(Has(r.err, "is not installed")) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(OptionsTest, ListShowsEverySettingWithItsValueAndChoices) {
    UseTestLibrary();
    auto r = Ph({"options", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The ranges come from the page's controls. Copies shows the up-down's 1 to 99, not the 1 to
    // 50 that the page enforces only when it is left. Scale shows the track bar's 10 to 400.
    const char* lines[] = {
        "Page \"Settings\"\n",
        "  Copies = \"1\"  (1 to 99)\n",
        "  Orientation = \"Portrait\"  (choices: \"Portrait\" \"Landscape\")\n",
        "  Print quality = \"Normal\"  (choices: \"Draft\" \"Normal\" \"Fine\")\n",
        "  Collate copies = \"off\"  (on or off)\n",
        "  Scale = \"100\"  (10 to 400)\n",
        "  Fixed = \"fixed\"  [locked]\n",
    };
    // Only containment is checked, so the Finishing page's lines and their order do not affect
    // this test.
    for (const char* line : lines) EXPECT_TRUE(Has(r.out, line)) << line << "\nin:\n" << r.out;
}

TEST_F(OptionsTest, ChangedSettingsAreStoredAndPrintingStartsFromThem) {
    UseTestLibrary();
    // Names and choices match regardless of case ("orientation=landscape"), and a name may carry
    // its page as PAGE/NAME.
    auto set = Ph({"options", "-o", "Copies=7", "-o", "orientation=landscape", "-o", "Settings/Print quality=Fine",
                   "-o", "Collate copies=on", "-o", "Scale=250"});
    ASSERT_EQ(set.code, 0) << set.err;
    // All five -o settings are counted as stored.
    EXPECT_TRUE(Has(set.out, "Stored 5 settings")) << set.out;

    auto list = Ph({"options", "--list"});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* line : {"  Copies = \"7\"", "  Orientation = \"Landscape\"", "  Print quality = \"Fine\"",
                             "  Collate copies = \"on\"", "  Scale = \"250\""})
        EXPECT_TRUE(Has(list.out, line)) << line << "\nin:\n" << list.out;

    // The print takes no -o, so copies 7 on the job's first page can only come from the stored
    // preferences.
    auto print = Ph({"print", Picture("photo.png", 60, 40).string()});
    ASSERT_EQ(print.code, 0) << print.err;
    ASSERT_EQ(PortJobs().size(), 1u);
    auto job = jobdecode::Decode(Bytes(PortJobs()[0]));
    ASSERT_FALSE(job.pages.empty());
    EXPECT_EQ(job.pages[0].copies, 7u);
}

// One refusal case: a trace name, the -o values passed in order, and a fragment expected on
// stderr.
struct Refusal {
    const char* name;
    std::vector<std::string> settings;
    const char* message;
};

TEST_F(OptionsTest, ARefusedValueIsReportedAndNothingIsStored) {
    UseTestLibrary();
    // Most cases begin with a valid Copies=3, so a refusal must also drop the settings before it.
    // Copies=75 passes the 1 to 99 range and is refused only by the page's own 1 to 50 check.
    // Copies=100 fails the range before the page is asked.
    const Refusal cases[] = {
        {"the page refuses", {"Copies=3", "Copies=75"}, "Copies must be from 1 to 50."},
        {"above the range", {"Copies=3", "Copies=100"}, "\"Copies\" on page \"Settings\" takes a whole number from 1 to 99, not \"100\""},
        {"below the range", {"Copies=-3"}, "takes a whole number from 1 to 99, not \"-3\""},
        {"not a number", {"Copies=abc"}, "takes a whole number from 1 to 99, not \"abc\""},
        {"not one setting", {"Copies=3", "Print quality=Fine"},
         "several pages have a setting \"Print quality\" and they are not one setting; name it as PAGE/NAME: "
         "\"Settings/Print quality\" \"Finishing/Print quality\""},
        {"no such setting", {"Copies=3", "Colour=red"}, "no setting is named \"Colour\""},
        {"no such choice", {"Copies=3", "Orientation=Upside down"},
         "has no choice \"Upside down\"; its choices are: \"Portrait\" \"Landscape\""},
        {"locked", {"Copies=3", "Fixed=loose"}, "is locked"},
        {"not on or off", {"Collate copies=maybe"}, "is on or off, not \"maybe\""},
        {"slider out of range", {"Scale=5"}, "takes a whole number from 10 to 400, not \"5\""},
    };
    // The cases share one machine, so each relies on the cases before it having stored nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"options"};
        for (const auto& s : c.settings) args.insert(args.end(), {"-o", s});
        auto r = Ph(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        auto list = Ph({"options", "--list"});
        ASSERT_EQ(list.code, 0) << list.err;
        // Copies still at its default of 1 proves that the Copies=3 of the same command was
        // discarded.
        EXPECT_TRUE(Has(list.out, "  Copies = \"1\"")) << list.out;
    }
}

// Collation stands on both pages as one setting of the device mode: it is set once, through
// its first words as well, and both pages show it.
TEST_F(OptionsTest, ALabelOnSeveralPagesIsOneSettingSetOnce) {
    UseTestLibrary();
    // The three forms are the full label, its first word alone ("Collate"), and "yes" taken as on.
    for (const char* value : {"Collate copies=on", "Collate=off", "collate copies=yes"}) {
        SCOPED_TRACE(value);
        auto set = Ph({"options", "-o", "Copies=2", "-o", value});
        ASSERT_EQ(set.code, 0) << set.err;
        // Collation appears on two pages but is counted once, so two settings are stored, not
        // three.
        EXPECT_TRUE(Has(set.out, "Stored 2 settings")) << set.out;
        // Of the three values only "Collate=off" contains "off". The others expect "on".
        const std::string shown = std::string("  Collate copies = \"") + (Has(value, "off") ? "off" : "on") + "\"\n";
        auto current = Ph({"options"});
        ASSERT_EQ(current.code, 0) << current.err;
        size_t first = current.out.find("Page \"Settings\"\n"), second = current.out.find("Page \"Finishing\"\n");
        ASSERT_NE(first, std::string::npos) << current.out;
        ASSERT_NE(second, std::string::npos) << current.out;
        // Each search starts at its page header, so the value is looked for under Settings and
        // then under Finishing.
        EXPECT_NE(current.out.find(shown, first), std::string::npos) << current.out;
        EXPECT_NE(current.out.find(shown, second), std::string::npos) << current.out;
    }
}

// Without options the command prints each page's current settings once, without choices.
TEST_F(OptionsTest, WithoutOptionsItPrintsTheCurrentSettings) {
    UseTestLibrary();
    ASSERT_EQ(Ph({"options", "-o", "Copies=4", "-o", "Orientation=Landscape"}).code, 0);
    auto r = Ph({"options"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole output is compared. The Finishing page's "Print quality" is its own list, so it
    // stays "Low" and never reflects the stored quality.
    EXPECT_EQ(r.out,
              "Page \"Settings\"\n"
              "  Copies = \"4\"\n"
              "  Orientation = \"Landscape\"\n"
              "  Print quality = \"Normal\"\n"
              "  Collate copies = \"off\"\n"
              "  Scale = \"100\"\n"
              "  Fixed = \"fixed\"\n"
              "Page \"Finishing\"\n"
              "  Collate copies = \"off\"\n"
              "  Print quality = \"Low\"\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(OptionsTest, MalformedSettingIsAUsageError) {
    UseTestLibrary();
    // A value without '=' is a usage error, exit code 2, which is distinct from a refused value's
    // 1.
    auto r = Ph({"options", "-o", "Copies"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(Has(r.err, "-o takes NAME=VALUE")) << r.err;
}

}  // namespace
