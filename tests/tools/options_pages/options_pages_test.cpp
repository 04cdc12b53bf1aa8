// printhost options on an installed machine whose printer description lists the main,
// layout and message pages: the layout and message pages' settings are listed and changed
// by their readable labels, and a job printed afterwards is composed with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/description.h"
#include "description_builder.h"
#include "printhost_fixture.h"

namespace {

using printhost_test::InstalledPackageTest;
using testing_support::DescriptionBuilder;
using testing_support::PaperFields;

constexpr int32_t kInset = 60;

class OptionsPagesTest : public InstalledPackageTest {
protected:
    void SetUp() override {
        InstalledPackageTest::SetUp();
        if (HasFatalFailure()) return;
        DescriptionBuilder b = DescriptionBuilder::Minimal();
        PaperFields paper;  // 4x6, 1200 x 1800 pixels
        for (auto& i : paper.inset) i = kInset;
        b.Papers({paper});
        b.Choices(FEATURE_PROPERTY_PAGES, {{u"Main", 2, 0, 1400}, {u"Layout", 14, 0, 1402}, {u"Message", 7, 0, 1403}});
        b.Choices(FEATURE_SCREEN_ORDER, {{u"Across", 1, 0}, {u"Down", 2, 0}});
        b.Feature(FEATURE_UI_SWITCHES).options = {
            model::OptionRecord(u"switches").U16(20, 1).U16(22, 1).U16(24, 1).U16(26, 1).U16(30, 1).MinSize(40)};
        b.WriteTo(machine, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT");
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // The columns and rows that the printed picture darkens on the job's one page.
    struct Span {
        int first = -1, last = -1, top = -1, bottom = -1;
        int Width() const { return first < 0 ? 0 : last - first + 1; }
        int Height() const { return top < 0 ? 0 : bottom - top + 1; }
    };
    Span PrintAndMeasure() {
        size_t before = PortJobs().size();
        auto print = Ph({"print", Picture("photo.png", 60, 60, 40).string()});
        EXPECT_EQ(print.code, 0) << print.err;
        auto jobs = PortJobs();
        EXPECT_EQ(jobs.size(), before + 1);
        if (jobs.size() != before + 1) return {};
        auto job = jobdecode::Decode(Bytes(jobs.back()));
        EXPECT_TRUE(job.Ok());
        EXPECT_EQ(job.pages.size(), 1u);
        if (job.pages.empty()) return {};
        const auto& page = job.pages[0];
        Span span;
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                if (page.raster[static_cast<size_t>(y) * page.width + x] < 128) {
                    if (span.first < 0 || static_cast<int>(x) < span.first) span.first = static_cast<int>(x);
                    span.last = std::max(span.last, static_cast<int>(x));
                    if (span.top < 0) span.top = static_cast<int>(y);
                    span.bottom = static_cast<int>(y);
                }
        return span;
    }
};

TEST_F(OptionsPagesTest, ListShowsTheLayoutAndMessageSettings) {
    auto r = Ph({"options", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    const char* lines[] = {
        "Page \"Layout\"\n",
        "  Enlarge automatically = ",
        "  Print inside the paper margins = ",
        "  Interpolation = \"Bilinear\"  (choices: \"Nearest\" \"Bilinear\")",
        "Page \"Message\"\n",
        "  Show status messages while printing = \"on\"  (on or off)\n",
        "  Use the small message window = \"off\"  (on or off)\n",
        "  Place the window at a chosen position = \"off\"  (on or off)\n",
        "  Horizontal position = \"0\"",
        "  Vertical position = \"0\"",
    };
    for (const char* line : lines) EXPECT_TRUE(Has(r.out, line)) << line << "\nin:\n" << r.out;
}

TEST_F(OptionsPagesTest, MessageSettingsAreStoredByTheirLabels) {
    auto place = Ph({"options", "-o", "Place the window at a chosen position=on", "-o",
                     "Use the small message window=on"});
    ASSERT_EQ(place.code, 0) << place.err;
    auto position = Ph({"options", "-o", "Horizontal position=640"});
    ASSERT_EQ(position.code, 0) << position.err;
    // The small window of the minimal description's model has no layout record: its
    // template's height bounds the position, and a position beyond it is refused.
    auto beyond = Ph({"options", "-o", "Vertical position=9999"});
    EXPECT_EQ(beyond.code, 1);
    EXPECT_TRUE(Has(beyond.err, "\"Vertical position\" on page \"Message\" takes a whole number from 0 to ")) << beyond.err;
    auto off = Ph({"options", "-o", "Show status messages while printing=off"});
    ASSERT_EQ(off.code, 0) << off.err;
    auto list = Ph({"options", "--list"});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* line : {"  Show status messages while printing = \"off\"", "  Use the small message window = \"on\"",
                             "  Place the window at a chosen position = \"on\"", "  Horizontal position = \"640\""})
        EXPECT_TRUE(Has(list.out, line)) << line << "\nin:\n" << list.out;
    EXPECT_FALSE(Has(list.out, "  Vertical position = \"9999\"")) << list.out;
    auto print = Ph({"print", Picture("photo.png", 60, 60, 40).string()});
    EXPECT_EQ(print.code, 0) << print.err;
}

// Printing inside the margins shows in the job; enlargement and interpolation change nothing
// of a picture that the printing program already fits to the page, so they are checked in
// the stored preferences.
TEST_F(OptionsPagesTest, LayoutSettingsReachThePrintedJob) {
    auto plain = Ph({"options", "-o", "Layout/Enlarge automatically=off", "-o",
                     "Print inside the paper margins=off"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const Span whole = PrintAndMeasure();
    // Interpolation is locked until something is resampled.
    auto locked = Ph({"options", "-o", "Layout/Interpolation=Nearest"});
    EXPECT_EQ(locked.code, 1);
    EXPECT_TRUE(Has(locked.err, "is locked")) << locked.err;
    auto enlarge = Ph({"options", "-o", "Layout/Enlarge automatically=on"});
    ASSERT_EQ(enlarge.code, 0) << enlarge.err;
    auto nearest = Ph({"options", "-o", "Layout/Interpolation=Nearest"});
    ASSERT_EQ(nearest.code, 0) << nearest.err;
    EXPECT_TRUE(Has(nearest.out, "Stored 1 setting")) << nearest.out;
    auto margins = Ph({"options", "-o", "Print inside the paper margins=on"});
    ASSERT_EQ(margins.code, 0) << margins.err;
    const Span inside = PrintAndMeasure();

    auto list = Ph({"options", "--list"});
    for (const char* line : {"  Enlarge automatically = \"on\"", "  Print inside the paper margins = \"on\"",
                             "  Interpolation = \"Nearest\""})
        EXPECT_TRUE(Has(list.out, line)) << line << "\nin:\n" << list.out;
    // A square picture on the 1200 x 1800 paper: the whole width, or the width inside the
    // paper's 60-pixel insets.
    EXPECT_EQ(whole.first, 0);
    EXPECT_EQ(whole.Width(), 1200);
    EXPECT_EQ(inside.first, kInset);
    EXPECT_EQ(inside.Width(), 1200 - 2 * kInset);
}

}  // namespace
