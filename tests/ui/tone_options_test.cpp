// printhost install and options on an installed machine whose printer description shows the
// tone adjustment page: the pictures beside the driver installed; the page's settings listed
// by their readable labels with their ranges and choices, changed from the command line
// through the page's own controls and kept as the user's preferences, which the next print
// carries; values outside a slider's range are refused.
#include <gtest/gtest.h>

#include <string>

#include "description_builder.h"
#include "printhost_fixture.h"

namespace {

using printhost_test::InstalledPackageTest;
using testing_support::DescriptionBuilder;

class ToneOptionsTest : public InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        if (HasFatalFailure()) return;
        UseTonePage();
    }
    // A description whose one page is the tone page.
    void UseTonePage() {
        DescriptionBuilder b = DescriptionBuilder::Minimal();
        b.Choices(FEATURE_PROPERTY_PAGES, {{u"Tone", 25, 0, 1405}});
        b.Range(FEATURE_TONE, -32, 32, 0);
        b.Range(FEATURE_DARK, -32, 32, 0);
        b.Range(FEATURE_LIGHT, -32, 32, 0);
        b.Range(FEATURE_SHARPNESS, 0, 8, 2);
        b.Choices(FEATURE_GAMMA, {{u"Gamma 1", 0, 1320}, {u"Gamma 2", 1, 1321}, {u"Gamma 3", 2, 1322}});
        b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches").U16(38, 1).MinSize(40)};
        b.WriteTo(machine, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" PRINTHOST_TEST_MODEL ".DAT");
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(ToneOptionsTest, InstallPutsThePicturesBesideTheDriver) {
    for (const char* suffix : {"PREV.BMP", "HSV.BMP", "GP.BMP"}) {
        const std::string path = std::string("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") +
                                 PRINTHOST_TEST_MODEL + suffix;
        const std::string bytes = machine.ReadFile(path);
        ASSERT_GT(bytes.size(), 54u) << path;
        EXPECT_EQ(bytes.substr(0, 2), "BM") << path;
    }
}

TEST_F(ToneOptionsTest, ListShowsTheTonePagesSettingsByTheirLabels) {
    auto r = Ph({"options", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    const char* lines[] = {
        "Page \"Tone Adjustment\"\n",
        "  Gamma = \"Gamma 1\"  (choices: \"Gamma 1\" \"Gamma 2\" \"Gamma 3\")\n",
        "  Tone = \"0\"  (-32 to 32)\n",
        "  Dark = \"0\"  (-32 to 32)\n",
        "  Light = \"0\"  (-32 to 32)\n",
        "  Sharpness = \"2\"  (0 to 8)\n",
    };
    for (const char* line : lines) EXPECT_TRUE(Has(r.out, line)) << line << "\nin:\n" << r.out;
}

TEST_F(ToneOptionsTest, ChangedSettingsAreStoredAndReadBack) {
    auto set = Ph({"options", "-o", "Tone=12", "-o", "Dark=-7", "-o", "light=9", "-o", "Tone Adjustment/Sharpness=5",
                   "-o", "Gamma=Gamma 3"});
    ASSERT_EQ(set.code, 0) << set.err;
    auto list = Ph({"options", "--list"});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* line : {"  Tone = \"12\"", "  Dark = \"-7\"", "  Light = \"9\"", "  Sharpness = \"5\"",
                             "  Gamma = \"Gamma 3\""})
        EXPECT_TRUE(Has(list.out, line)) << line << "\nin:\n" << list.out;

    // A print starts from the stored preferences: the job carries them.
    auto print = Ph({"print", Picture("photo.png", 60, 40).string()});
    ASSERT_EQ(print.code, 0) << print.err;
    ASSERT_EQ(PortJobs().size(), 1u);
    auto job = jobdecode::Decode(Bytes(PortJobs()[0]));
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    ASSERT_FALSE(job.pages.empty());
    const auto& adjust = job.pages[0].adjust;  // r, g, b, dark, light, sharpness, tone
    EXPECT_EQ(adjust[3], -7);
    EXPECT_EQ(adjust[4], 9);
    EXPECT_EQ(adjust[5], 5);
    EXPECT_EQ(adjust[6], 12);
    EXPECT_EQ(job.pages[0].gammaCurve, 2u);
}

TEST_F(ToneOptionsTest, ValuesOutsideASlidersRangeAreRefused) {
    auto r = Ph({"options", "-o", "Tone=40"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "takes a whole number from -32 to 32")) << r.err;
    auto list = Ph({"options", "--list"});
    EXPECT_TRUE(Has(list.out, "  Tone = \"0\"")) << list.out;
}

}  // namespace
