// printhost options on an installed machine whose model offers the main, template folder and
// setting lock pages: the settings of the two pages are listed by their labels, changed
// through their controls, stored as the user's preferences, and locked settings leave the
// main page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description_builder.h"
#include "printhost_fixture.h"

namespace {

using printhost_test::InstalledPackageTest;

class LockTemplateOptionsTest : public InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        if (HasFatalFailure()) return;
        installed = printhost_test::Slurp(machine.Host(kDescription));
        UsePagesDescription();
    }
    void UsePagesDescription() {
        auto b = testing_support::DescriptionBuilder::Minimal();
        b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", 2, 0, 1400}, {u"Template", 23, 0, 1404}, {u"Lock", 26, 0, 1406}});
        b.WriteTo(machine, kDescription);
    }
    // The model's own description again, for printing.
    void RestoreDescription() { machine.WriteFile(kDescription, installed); }

    static constexpr const char* kDescription = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT";
    std::string installed;
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(LockTemplateOptionsTest, ThePagesSettingsAreListedByTheirLabels) {
    auto r = Ph({"options", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"Page \"Template Folder\"\n", "  Template folder = \"\"\n", "Page \"Setting Lock\"\n",
                             "  Copies from the printer = \"off\"  (on or off)\n",
                             "  Automatic enlargement from the printer = \"off\"  (on or off)\n",
                             "  Gamma from the printer = \"off\"  (on or off)\n",
                             "  Tone from the printer = \"off\"  (on or off)\n",
                             "  Sharpness from the printer = \"off\"  (on or off)\n", "  Copies = \"1\""})
        EXPECT_TRUE(Has(r.out, line)) << line << "\nin:\n" << r.out;
}

TEST_F(LockTemplateOptionsTest, ChangedSettingsAreStoredAndLockTheMainPage) {
    auto set = Ph({"options", "-o", "Copies=4", "-o", "Copies from the printer=on", "-o", "Tone from the printer=on",
                   "-o", "Template folder=C:\\Templates"});
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_TRUE(Has(set.out, "Stored 4 settings")) << set.out;
    auto list = Ph({"options", "--list"});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* line : {"  Template folder = \"C:\\Templates\"", "  Copies from the printer = \"on\"",
                             "  Tone from the printer = \"on\"", "  Gamma from the printer = \"off\""})
        EXPECT_TRUE(Has(list.out, line)) << line << "\nin:\n" << list.out;
    // The printer's copies are used: the main page offers no copies of its own.
    EXPECT_FALSE(Has(list.out, "  Copies = ")) << list.out;
    // Switching the box back gives the default copies again.
    ASSERT_EQ(Ph({"options", "-o", "Copies from the printer=off"}).code, 0);
    list = Ph({"options", "--list"});
    EXPECT_TRUE(Has(list.out, "  Copies = \"1\"")) << list.out;
    EXPECT_TRUE(Has(list.out, "  Template folder = \"C:\\Templates\"")) << list.out;
}

// A job printed after copies were set to come from the printer prints the printer's copies,
// not the document's.
TEST_F(LockTemplateOptionsTest, APrintTakesTheCopiesFromThePrinter) {
    // The document's copies first; then the printer's, which puts the document's back to 1;
    // the printer's value is taken over the copy-count escape's limit of 50, and one past
    // the model's range leaves the document's.
    const struct {
        const char* name;
        const char* printerCopies;
        std::vector<std::string> options;
        uint32_t copies;
    } cases[] = {{"from the document", "3", {"-o", "Copies=2"}, 2},
                 {"from the printer", "3", {"-o", "Copies from the printer=on"}, 3},
                 {"a hundred from the printer", "100", {}, 100},
                 {"past the model's range", "1000", {}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Ph({"data", "set", "RT-310 Series", "PRT SETTING COPIES", c.printerCopies}).code, 0);
        UsePagesDescription();
        std::vector<std::string> args{"options"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto set = Ph(args);
        ASSERT_EQ(set.code, 0) << set.err;
        RestoreDescription();
        auto print = Ph({"print", Picture("photo.png", 60, 40).string()});
        ASSERT_EQ(print.code, 0) << print.err;
        const auto jobs = PortJobs();
        ASSERT_FALSE(jobs.empty());
        auto job = jobdecode::Decode(Bytes(jobs.back()));
        ASSERT_FALSE(job.pages.empty());
        EXPECT_EQ(job.pages[0].copies, c.copies);
    }
}

}  // namespace
