// printhost options on an installed machine whose printer description shows the image
// adjustment page and the tone page, which both set tone, dark, light, sharpness and gamma:
// a value set through either page is the one stored, listed on both pages and printed.
#include <gtest/gtest.h>

#include <string>

#include "common/description.h"
#include "description_builder.h"
#include "printhost_fixture.h"

namespace {

using printhost_test::InstalledPackageTest;
using testing_support::DescriptionBuilder;

class SharedToneOptionsTest : public InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        if (HasFatalFailure()) return;
        DescriptionBuilder b = DescriptionBuilder::Minimal();
        b.Choices(FEATURE_PROPERTY_PAGES,
                  {{u"Main", 2, 0, 1400}, {u"Image", 3, 0, 1401}, {u"Tone", 25, 0, 1405}});
        b.Device(300, 2, 5);
        b.Feature(FEATURE_UI_SWITCHES).options = {
            model::OptionRecord(u"switches").U16(20, 1).U16(22, 1).U16(38, 1).MinSize(40)};
        b.Choices(FEATURE_GAMMA, {{u"Gamma 1", 0, 1320}, {u"Gamma 2", 1, 1321}, {u"Gamma 3", 2, 1322}});
        b.Range(FEATURE_TONE, -20, 20, 0);
        b.Range(FEATURE_DARK, -20, 20, 0);
        b.Range(FEATURE_LIGHT, -20, 20, 0);
        b.Range(FEATURE_SHARPNESS, 0, 8, 2);
        b.WriteTo(machine, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT");
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    // The page titles as --list shows them.
    std::string ImagePage() {
        auto list = Ph({"options", "--list"});
        EXPECT_EQ(list.code, 0) << list.err;
        const size_t at = list.out.find("/Image quality\"");
        const size_t start = at == std::string::npos ? at : list.out.rfind("Page \"", at);
        return start == std::string::npos ? "" : list.out.substr(start + 6, at - start - 6);
    }
};

TEST_F(SharedToneOptionsTest, AValueSetOnEitherPageIsStoredListedAndPrinted) {
    const std::string image = ImagePage();
    ASSERT_FALSE(image.empty());
    const std::string quality = image + "/Image quality/", tone = "Tone Adjustment/";
    struct Case {
        const char* name;
        std::string page;  // where the values are set
    };
    const Case cases[] = {{"set on the image page", quality}, {"set on the tone page", tone}};
    int value = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Different values each time, so that a value left from the case before shows.
        const int dark = value + 1, light = -(value + 2), toneValue = value, sharpness = value % 8;
        const std::string gamma = value == 3 ? "Gamma 3" : "Gamma 2";
        auto set = Ph({"options", "-o", c.page + "Dark=" + std::to_string(dark), "-o",
                       c.page + "Light=" + std::to_string(light), "-o", c.page + "Tone=" + std::to_string(toneValue),
                       "-o", c.page + "Sharpness=" + std::to_string(sharpness), "-o", c.page + "Gamma=" + gamma});
        ASSERT_EQ(set.code, 0) << set.err;
        auto list = Ph({"options", "--list"});
        ASSERT_EQ(list.code, 0) << list.err;
        // Both pages list the stored values.
        for (const std::string& line :
             {"  Dark = \"" + std::to_string(dark) + "\"", "  Light = \"" + std::to_string(light) + "\"",
              "  Tone = \"" + std::to_string(toneValue) + "\"", "  Sharpness = \"" + std::to_string(sharpness) + "\"",
              "  Gamma = \"" + gamma + "\""}) {
            const size_t first = list.out.find(line);
            EXPECT_NE(first, std::string::npos) << line << "\nin:\n" << list.out;
            if (first != std::string::npos) {
                EXPECT_NE(list.out.find(line, first + 1), std::string::npos) << line << " on one page only:\n" << list.out;
            }
        }
        const size_t before = PortJobs().size();
        auto print = Ph({"print", Picture("photo.png", 60, 40).string()});
        ASSERT_EQ(print.code, 0) << print.err;
        const auto jobs = PortJobs();
        ASSERT_EQ(jobs.size(), before + 1);
        auto job = jobdecode::Decode(Bytes(jobs.back()));
        ASSERT_FALSE(job.pages.empty());
        const auto& adjust = job.pages[0].adjust;  // r, g, b, dark, light, sharpness, tone
        EXPECT_EQ(adjust[3], dark);
        EXPECT_EQ(adjust[4], light);
        EXPECT_EQ(adjust[5], sharpness);
        EXPECT_EQ(adjust[6], toneValue);
        EXPECT_EQ(job.pages[0].gammaCurve, value == 3 ? 2u : 1u);
        value += 2;
    }
}

}  // namespace
