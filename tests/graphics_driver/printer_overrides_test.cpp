// Settings taken from the printer's data values at every page start, at the edges of what
// each field accepts: tone within the description's range, gamma one of its choices,
// auto-enlarge and border switches 0 or 1; anything else leaves the job's own setting.
#include <gtest/gtest.h>

#include <vector>

#include "driver_fixture.h"

namespace {

using namespace graphics_driver_test;

class PrinterOverrideTest : public DriverTest {
protected:
    // The single page of a one-page job printed with `devmode`.
    jobdecode::Page PrintOnePage(const DriverDevMode& devmode) {
        const int job = PrintWith(&devmode.dm, 1);
        EXPECT_GT(job, 0);
        const jobdecode::Job decoded = Decoded(job);
        EXPECT_EQ(decoded.pages.size(), 1u);
        return decoded.pages.empty() ? jobdecode::Page{} : decoded.pages[0];
    }

    std::pair<SHORT, SHORT> DescriptionRange(int feature) {
        PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
        EXPECT_NE(description, nullptr);
        const OptionNode* range = description ? GetFirstOption(description, feature) : nullptr;
        EXPECT_NE(range, nullptr);
        const std::pair<SHORT, SHORT> result =
            range ? std::make_pair(OptionI16(range, OPT_RANGE_MIN), OptionI16(range, OPT_RANGE_MAX))
                  : std::make_pair(SHORT(0), SHORT(0));
        if (description) FreeDescription(description);
        return result;
    }

    std::vector<WORD> DescriptionChoices(int feature) {
        std::vector<WORD> choices;
        PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
        EXPECT_NE(description, nullptr);
        if (!description) return choices;
        for (const OptionNode* o = GetFirstOption(description, feature); o; o = NextOption(o))
            choices.push_back(OptionU16(o, OPT_CHOICE_VALUE));
        FreeDescription(description);
        return choices;
    }
};

TEST_F(PrinterOverrideTest, ToneStaysInTheDescriptionsRange) {
    const auto [low, high] = DescriptionRange(FEATURE_TONE);
    ASSERT_LT(low, high);
    DriverDevMode devmode = DefaultDevMode();
    devmode.priv.adj_tone = SHORT(low + 1);
    const SHORT own = devmode.priv.adj_tone;
    devmode.priv.stg_mask = STG_TONE;
    struct Case {
        LONG value;
        LONG sent;
    };
    const Case cases[] = {{low, low},       {high, high},     {high - 1, high - 1}, {high + 1, own},
                          {low - 1, own},   {0x10000, own},   {-70000, own}};
    for (const Case& c : cases) {
        SetPrinterDword(u"PRT SETTING TONE", DWORD(c.value));
        EXPECT_EQ(PrintOnePage(devmode).adjust[6], c.sent) << c.value;
    }
    // Without its bit in the mask the value is not taken.
    SetPrinterDword(u"PRT SETTING TONE", DWORD(high));
    devmode.priv.stg_mask = 0;
    EXPECT_EQ(PrintOnePage(devmode).adjust[6], own);
    ExpectNoLeaks();
}

TEST_F(PrinterOverrideTest, GammaIsOneOfTheDescriptionsChoices) {
    const std::vector<WORD> choices = DescriptionChoices(FEATURE_GAMMA);
    ASSERT_GE(choices.size(), 2u);
    DriverDevMode devmode = DefaultDevMode();
    devmode.priv.adj_gamma = choices[1];
    devmode.priv.stg_mask = STG_GAMMA;
    WORD highest = 0;
    for (WORD choice : choices) {
        highest = std::max(highest, choice);
        SetPrinterByte(u"PRT SETTING GAMMASEL", BYTE(choice));
        EXPECT_EQ(PrintOnePage(devmode).gammaCurve, choice) << choice;
    }
    for (BYTE unknown : {BYTE(highest + 1), BYTE(255)}) {
        SetPrinterByte(u"PRT SETTING GAMMASEL", unknown);
        EXPECT_EQ(PrintOnePage(devmode).gammaCurve, choices[1]) << int(unknown);
    }
    ExpectNoLeaks();
}

// Auto-enlarge and border are switches: 0 and 1 are taken, anything else is not. The page
// holds a black 300 x 400 rectangle; enlarged, it fills the page's width or height, and the
// border setting colours what lies around it.
TEST_F(PrinterOverrideTest, EnlargeAndBorderSwitchesTakeOnlyZeroAndOne) {
    struct Case {
        const char* name;
        BYTE ownEnlarge, printerEnlarge;  // the printer's value is taken only with STG_ENLARGE
        BYTE ownBorder, printerBorder;    // the border value is always read
        bool enlarged, blackSurround;
    };
    const Case cases[] = {
        {"enlarge on from the printer", 0, 1, 0, 0, true, false},
        {"enlarge off from the printer", 1, 0, 0, 0, false, false},
        {"enlarge 2 keeps it off", 0, 2, 0, 0, false, false},
        {"enlarge 2 keeps it on", 1, 2, 0, 0, true, false},
        {"border on from the printer", 1, 1, 0, 1, true, true},
        {"border off from the printer", 1, 1, 1, 0, true, false},
        {"border 2 keeps it on", 1, 1, 1, 2, true, true},
        {"border 2 keeps it off", 1, 1, 0, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPrinterByte(u"PRT SETTING ENLARGE", c.printerEnlarge);
        SetPrinterByte(u"PRT SETTING BORDER", c.printerBorder);
        DriverDevMode devmode = DefaultDevMode();
        devmode.priv.main_enlarge = c.ownEnlarge;
        devmode.priv.prt_border = c.ownBorder;
        devmode.priv.stg_mask = STG_ENLARGE;
        const jobdecode::Page page = PrintOnePage(devmode);
        const size_t black = CountValue(page.raster, 0), white = CountValue(page.raster, 255);
        if (!c.enlarged) {
            EXPECT_EQ(black, size_t(300 * 400));
            continue;
        }
        EXPECT_GT(black, size_t(300 * 400));
        // The enlarged rectangle keeps its shape, so the page's other side has room left over.
        if (c.blackSurround) EXPECT_EQ(white, 0u);
        else EXPECT_GT(white, 0u);
    }
    ExpectNoLeaks();
}

}  // namespace
