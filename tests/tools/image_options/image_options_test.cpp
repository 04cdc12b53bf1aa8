// printhost options reaching the image adjustment page of the installed interface library:
// the settings of each child dialog are listed under the child's name and changed by name,
// LUT files are checked by the page, and a print starts from the stored settings.
#include <gtest/gtest.h>

#include <string>

#include "common/description.h"
#include "description_builder.h"
#include "printhost_fixture.h"

namespace {

using printhost_test::InstalledPackageTest;
using testing_support::DescriptionBuilder;

class ImageOptionsTest : public InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        // If the base fixture's setup failed fatally, nothing more is written to the machine.
        if (HasFatalFailure()) return;
        // The model's description with only the pages this library shows so far.
        DescriptionBuilder b = DescriptionBuilder::Minimal();
        b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", 2, 0, 1400}, {u"Image", 3, 0, 1401}});
        b.Device(300, 2, 5);
        b.Option(FEATURE_DEVICE).U16(34, 1).MinSize(38);
        b.Feature(FEATURE_UI_SWITCHES).options = {model::OptionRecord(u"switches")
                                                      .U16(20, 1).U16(22, 1).U16(24, 1).U16(26, 1)
                                                      .U16(28, 1).U16(30, 1).U16(32, 1).U16(36, 1).U16(38, 1)
                                                      .MinSize(40)};
        b.Choices(FEATURE_GAMMA, {{u"Standard", 0, 0}, {u"Soft", 1, 0}, {u"Hard", 2, 0}});
        // The description is written into the x64 driver folder under the test model's name, which
        // is where the installed library reads it from.
        b.WriteTo(machine, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" PRINTHOST_TEST_MODEL ".DAT");
    }
    // This is a plain substring test, used for both output and error text.
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    // Builds "CLUT", four zero bytes, `n` as a big-endian 32-bit number, then `extra` 'x' bytes.
    // Lut(6, 6) is 4 + 4 + 4 + 6 = 18 bytes.
    static std::string Lut(uint32_t n, size_t extra) {
        std::string b = "CLUT" + std::string(4, '\0');
        b += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        return b + std::string(extra, 'x');
    }
};

TEST_F(ImageOptionsTest, ListShowsEveryChildsSettings) {
    auto r = Ph({"options", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Parts that end in a quote and newline match a child's heading line; the indented parts match
    // settings listed under it.
    for (const char* part : {"/Colour balance\"\n", "  Red = \"0\"", "/Image quality\"\n", "  Tone = \"0\"",
                             "  Gamma = \"Standard\"", "/Colour matching\"\n", "  Use a LUT file = \"off\"",
                             "  LUT file = \"\"", "/Grey balance\"\n", "  Grey balance a = \"0\"", "/Print adjust\"\n",
                             "  Pattern = \"Intensity\"", "  Print adjust = \"off\"", "  Step = \"2\""})
        EXPECT_TRUE(Has(r.out, part)) << part << "\nin:\n" << r.out;
    // A child that could not be listed would show "failed" in the error stream.
    EXPECT_FALSE(Has(r.err, "failed")) << r.err;
}

TEST_F(ImageOptionsTest, SettingsAreStoredAndAPrintCarriesThem) {
    // Settings of different children in any order: each is reached through its child.
    auto set = Ph({"options", "-o", "Tone=-3", "-o", "Red=5", "-o", "Grey balance a=6", "-o", "Blue=-32", "-o",
                   "Sharpness=2", "-o", "Print adjust=on", "-o", "Dark=4", "-o", "Gamma=Hard"});
    ASSERT_EQ(set.code, 0) << set.err;
    auto list = Ph({"options", "--list"});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* line : {"  Red = \"5\"", "  Blue = \"-32\"", "  Tone = \"-3\"", "  Gamma = \"Hard\"",
                             "  Grey balance a = \"6\"", "  Print adjust = \"on\""})
        EXPECT_TRUE(Has(list.out, line)) << line << "\nin:\n" << list.out;

    // The print takes its settings only from what the previous options command stored; it is not
    // given them on its own command line.
    auto print = Ph({"print", Picture("photo.png", 60, 40).string()});
    ASSERT_EQ(print.code, 0) << print.err;
    ASSERT_EQ(PortJobs().size(), 1u);
    auto job = jobdecode::Decode(Bytes(PortJobs()[0]));
    ASSERT_FALSE(job.pages.empty());
    // adjustr, adjustg, adjustb, dark, light, sharpness, tone
    const std::array<int32_t, 7> expected{5, 0, -32, 4, 0, 2, -3};
    // Green and Light were never set, so they stay 0, while Blue, Dark, Sharpness and Tone keep
    // the values set above.
    EXPECT_EQ(job.pages[0].adjust, expected);
    // "Hard" carries the value 2 in the gamma choices written in SetUp.
    EXPECT_EQ(job.pages[0].gammaCurve, 2u);
}

TEST_F(ImageOptionsTest, LutFilesAreCheckedByThePage) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"wrong header", "LUTC" + Lut(6, 6).substr(4), false},
        {"truncated", Lut(600, 6), false},
        {"wrong size", Lut(6, 7), false},
        {"valid", Lut(6, 6), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file (table1.lut, table2.lut and so on), so no case reads a file
        // left by an earlier one.
        const std::string path = "C:\\Luts\\table" + std::to_string(++n) + ".lut";
        machine.WriteFile(path, c.bytes);
        // Both settings are given in one call. For a rejected file the list below must show
        // neither of them stored, not even the switch. Because the valid case runs last, each
        // rejected case still sees the defaults.
        auto r = Ph({"options", "-o", "Use a LUT file=on", "-o", "LUT file=" + path});
        auto list = Ph({"options", "--list"});
        ASSERT_EQ(list.code, 0) << list.err;
        if (c.valid) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(Has(list.out, "  LUT file = \"" + path + "\"")) << list.out;
            EXPECT_TRUE(Has(list.out, "  Use a LUT file = \"on\"")) << list.out;
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(Has(r.err, "not a LUT file")) << r.err;
            EXPECT_TRUE(Has(list.out, "  LUT file = \"\"")) << list.out;
            EXPECT_TRUE(Has(list.out, "  Use a LUT file = \"off\"")) << list.out;
        }
    }
}

}  // namespace
