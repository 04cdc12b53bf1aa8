// The default device mode, merging a caller's device mode, paper metrics and conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/devmode_ops.h"
#include "common/job_info.h"
#include "common/printer_access.h"
#include "description_builder.h"
#include "temp_machine.h"
#include "test_printer.h"

namespace {

using testing_support::DescriptionBuilder;
using testing_support::DescriptionPtr;
using testing_support::PaperFields;

// Builds a description whose defaults the tests below expect. The Range arguments read as minimum,
// maximum and default: copies clamp to 1 and 50 and default to 2, sharpness defaults to 3, and
// grey-balance x defaults to -2. For Choices, the last argument picks the entry: the p1 profile
// gives profile 5 and profile_mask 55, and laminate gets index 1.
DescriptionBuilder Model() {
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    // The fourth argument is the chart bits that MergeDevMode turns into the chart flags, as
    // ChartBitsOfTheDeviceSetEachFlagAlone varies it.
    b.Device(300, 3, 5, 1);
    b.Text(FEATURE_GRAYBALANCE_MODE, u"1x");
    b.Range(FEATURE_COPIES, 1, 50, 2);
    b.Range(FEATURE_SHARPNESS, 0, 8, 3);
    b.Range(FEATURE_GRAYBALANCE_X, -4, 4, -2);
    b.Choices(FEATURE_COLOR_PROFILE, {{u"p0", 4, 0, 44}, {u"p1", 5, 0, 55}}, 1);
    b.Choices(FEATURE_LAMINATE, {{u"gloss", 0, 0}, {u"matte", 1, 0}}, 1);
    // The selected cut entry is index 1, so the default cut_choice is 11.
    b.Cuts(1, {{10, 1}, {11, 2}}, 1);
    // A paper with layoutIndex 0 gets a cut count of 2 and one with layoutIndex 1 gets 3, as the
    // PaperMetrics cases expect for papers 601 and 602.
    b.AddLayout(2, 3, 0).AddLayout(2, 3, 1);
    PaperFields a;                                    // 4x6, cut slot 1
    a.cutSlot = 1;
    PaperFields land;                                 // landscape-shaped, borderless + free
    land.name = u"Landscape paper with a long name that goes on";
    land.paperId = 600;
    land.width = 1270;
    land.height = 1020;
    // Pixel sizes are given landscape-shaped, 1800 by 1500. ApplyPaperMetrics stores them as 1500
    // by 1800 unless adv_papreg_direction is 1.
    land.pixelWidth = 1800;
    land.pixelHeight = 1500;
    land.freeBorderless = 11;
    land.rotation = 12;
    land.orientation = 2;
    PaperFields twoUp;                                // layout 0: columns
    twoUp.name = u"2up";
    twoUp.paperId = 601;
    twoUp.layoutIndex = 0;
    twoUp.freeBorderless = 10;
    PaperFields rows = twoUp;                         // layout 1: rows
    rows.name = u"rows";
    rows.paperId = 602;
    rows.layoutIndex = 1;
    // The free/borderless field is m: borderless when m mod 10 != 0, free size when m / 10 != 0,
    // both with C's truncating division (negative values, and 5 where a rounding would give 1).
    PaperFields half = a, minusHalf = a, minusOneHalf = a, minusTen = a;
    // Worked through the rule: 5 and -5 leave a remainder, so they are borderless with no free
    // size. -15 gives -5 and -1, so it is both. -10 gives 0 and -1, so it is free size alone.
    half.paperId = 603;
    half.freeBorderless = 5;
    minusHalf.paperId = 604;
    minusHalf.freeBorderless = -5;
    minusOneHalf.paperId = 605;
    minusOneHalf.freeBorderless = -15;
    minusTen.paperId = 606;
    minusTen.freeBorderless = -10;
    // The first paper listed is the selected default: 4x6, paper size 530, 1016 by 1524.
    b.Papers({a, land, twoUp, rows, half, minusHalf, minusOneHalf, minusTen});
    return b;
}

class DevModeOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test in the fixture gets a fresh description from the same model, so cases cannot
        // affect each other.
        d_ = Model().Load();
        ASSERT_NE(d_, nullptr);
        // No printer handle is passed, so the default comes from the description alone and no
        // settings file is read.
        ASSERT_TRUE(BuildDefaultDevMode(&def_, u"RT-310 Series", d_.get(), nullptr));
    }
    DescriptionPtr d_;
    // A fully built default that tests copy as their starting point for callers and targets.
    DriverDevMode def_;
};

// dmSize 220 and dmDriverExtra 1752 are the public and private sizes from the layout tests. The
// paper's 1016 by 1524 is in tenths of a millimetre, and its pixels 1200 by 1800 are 4 and 6
// inches at the 300 resolution.
TEST_F(DevModeOpsTest, DefaultDevModeFields) {
    const DEVMODEW& dm = def_.dm;
    const DevModePrivate& p = def_.priv;
    EXPECT_EQ(std::u16string(dm.dmDeviceName), u"RT-310 Series");
    EXPECT_EQ(std::u16string(dm.dmFormName), u"4x6");
    // Values are widened to long so fields of different widths and signedness fit one table and
    // one loop.
    const struct { const char* name; long actual; long expected; } fields[] = {
        {"dmSpecVersion", dm.dmSpecVersion, 0x0401},  {"dmDriverVersion", dm.dmDriverVersion, 0x0100},
        {"dmSize", dm.dmSize, 220},                    {"dmDriverExtra", dm.dmDriverExtra, 1752},
        {"dmFields", static_cast<long>(dm.dmFields), 0x12D03},
        {"dmOrientation", dm.dmOrientation, 1},        {"dmPaperSize", dm.dmPaperSize, 530},
        {"dmPaperLength", dm.dmPaperLength, 1524},     {"dmPaperWidth", dm.dmPaperWidth, 1016},
        {"dmScale", dm.dmScale, 100},                  {"dmCopies", dm.dmCopies, 2},
        {"dmDefaultSource", dm.dmDefaultSource, 15},  {"dmPrintQuality", dm.dmPrintQuality, 300},
        {"dmColor", dm.dmColor, 2},                    {"dmDuplex", dm.dmDuplex, 1},
        {"dmYResolution", dm.dmYResolution, 300},      {"dmTTOption", dm.dmTTOption, 1},
        {"dmCollate", dm.dmCollate, 1},                {"dmLogPixels", dm.dmLogPixels, 300},
        {"dmBitsPerPel", static_cast<long>(dm.dmBitsPerPel), 24},
        {"dmPelsWidth", static_cast<long>(dm.dmPelsWidth), 1200},
        {"dmPelsHeight", static_cast<long>(dm.dmPelsHeight), 1800},
        {"dmICMMethod", static_cast<long>(dm.dmICMMethod), 0},
        {"signature", static_cast<long>(p.signature), static_cast<long>(PRIVATE_DEVMODE_SIGNATURE)},
        {"flags", static_cast<long>(p.flags), 0x13},   {"paper_id", p.paper_id, 1},
        {"mediasize[3]", p.mediasize[3], 1},           {"adj_sharpness", p.adj_sharpness, 3},
        {"adj_gamma", p.adj_gamma, 0},                 {"profile", p.profile, 5},
        {"profile_mask", p.profile_mask, 55},          {"graybalance_type", p.graybalance_type, 1},
        {"chart_grid", p.chart_grid, 5},               {"graybalance_x", p.graybalance_x, -2},
        {"graybalance_step", p.graybalance_step, 1},   {"chart_neutral", p.chart_neutral, 1},
        {"borderless", p.borderless, 1},               {"paper_freesize", p.paper_freesize, 0},
        {"paper_landscape", p.paper_landscape, 0},     {"rotation_code", p.rotation_code, 1},
        {"laminate", p.laminate, 1},                   {"cut_choice", p.cut_choice, 11},
        {"cutcount_div", p.cutcount_div, 0},           {"main_scaling", p.main_scaling, 100},
        {"main_interpolation", p.main_interpolation, 1}, {"handlemode", p.handlemode, 1},
        {"printadjust_step", p.printadjust_step, 2},   {"main_splitscreen", p.main_splitscreen, 0},
        {"main_screenorder", p.main_screenorder, 1},   {"msg_dispmsg", p.msg_dispmsg, 1},
        {"adv_freesize", p.adv_freesize, 0},           {"adv_dispmsg_mask", static_cast<long>(p.adv_dispmsg_mask), 0x4FFFFF},
        {"adv_papreg_direction", p.adv_papreg_direction, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
    // The model tag is four characters, a zero byte and a space.
    const char unique4[6] = {'R', 'T', '3', '1', 0, ' '};
    EXPECT_EQ(std::memcmp(p.unique4, unique4, 6), 0);
}

TEST(DefaultDevMode, ModelTagDeviceNameAndFeatureFallbacks) {
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    b.Text(FEATURE_MODEL_ID, u"AB");
    // Also chart bits 2, after which the default flags hold only DMPF_BIT0 and DMPF_ALLOW_JOURNAL,
    // giving 3.
    b.Device(300, 3, 0, 2);  // grey-balance kind 3 without a mode text: 2
    DescriptionPtr d = b.Load();
    ASSERT_NE(d, nullptr);
    DriverDevMode dm;
    // dmDeviceName holds 32 two-byte characters, so 31 characters plus the terminator is the
    // longest name that is kept.
    std::u16string longName(31, u'n');
    ASSERT_TRUE(BuildDefaultDevMode(&dm, longName.c_str(), d.get(), nullptr));
    EXPECT_EQ(std::u16string(dm.dm.dmDeviceName), longName);
    // A model id shorter than four characters is padded with spaces.
    const char unique4[6] = {'A', 'B', ' ', ' ', 0, ' '};
    EXPECT_EQ(std::memcmp(dm.priv.unique4, unique4, 6), 0);
    EXPECT_EQ(dm.priv.graybalance_type, 2);
    EXPECT_EQ(dm.priv.flags, 3u);
    // 0xFFFF is what laminate holds when the description offers no laminate choices.
    EXPECT_EQ(dm.priv.laminate, 0xFFFF);
    EXPECT_EQ(dm.priv.graybalance_step, 1);

    // One character more no longer fits. The build still succeeds, but the device name is left
    // empty instead of being truncated.
    std::u16string tooLong(32, u'n');
    ASSERT_TRUE(BuildDefaultDevMode(&dm, tooLong.c_str(), d.get(), nullptr));
    EXPECT_EQ(dm.dm.dmDeviceName[0], 0);

    DescriptionBuilder incomplete = DescriptionBuilder::Minimal();
    incomplete.Remove(FEATURE_COPIES);
    // Bytes gives the raw description image. RelocateDescription must succeed on it in place
    // before the buffer can be read as a PrinterDescription.
    std::vector<uint8_t> bytes = incomplete.Bytes();
    ASSERT_TRUE(RelocateDescription(bytes.data(), bytes.size()));
    // A description without the copies feature makes the default fail instead of inventing a
    // value.
    EXPECT_FALSE(BuildDefaultDevMode(&dm, nullptr, reinterpret_cast<PrinterDescription*>(bytes.data()), nullptr));
}

TEST_F(DevModeOpsTest, PaperMetrics) {
    const struct {
        WORD paperSize;
        SHORT direction;
        DWORD pelsWidth, pelsHeight;
        WORD landscape, borderless, freeSize, rotation, count;
        bool layoutFlag;
    } cases[] = {
        {530, 0, 1200, 1800, 0, 1, 0, 1, 0, false},
        {530, 1, 1200, 1800, 0, 1, 0, 1, 0, false},  // direction 1 alone turns nothing
        {600, 0, 1500, 1800, 1, 1, 1, 12, 0, false},
        {600, 1, 1800, 1500, 1, 1, 1, 12, 0, false},
        {601, 0, 1200, 1800, 0, 0, 1, 1, 2, true},   // columns
        {602, 0, 1200, 1800, 0, 0, 1, 1, 3, true},   // rows
        {999, 0, 1200, 1800, 0, 1, 0, 1, 0, false},  // unknown paper: the selected one
        {603, 0, 1200, 1800, 0, 1, 0, 1, 0, false},  // m 5
        {604, 0, 1200, 1800, 0, 1, 0, 1, 0, false},  // m -5
        {605, 0, 1200, 1800, 0, 1, 1, 1, 0, false},  // m -15
        {606, 0, 1200, 1800, 0, 0, 1, 1, 0, false},  // m -10
    };
    // Each case sets DMPF_LAYOUT_PAPER first, so a case expecting false shows that
    // ApplyPaperMetrics clears it for papers without a layout. Case 600 with direction 1 keeps the
    // description's 1800 by 1500 pixels, while direction 0 turns them to 1500 by 1800.
    for (const auto& c : cases) {
        DriverDevMode dm = def_;
        dm.priv.flags |= DMPF_LAYOUT_PAPER;
        dm.dm.dmPaperSize = static_cast<SHORT>(c.paperSize);
        dm.priv.adv_papreg_direction = c.direction;
        // The second argument may also be null, as in the tests further down.
        ASSERT_TRUE(ApplyPaperMetrics(&dm, &dm.priv.paper_id, d_.get(), FALSE));
        EXPECT_EQ(dm.dm.dmPelsWidth, c.pelsWidth) << c.paperSize;
        EXPECT_EQ(dm.dm.dmPelsHeight, c.pelsHeight) << c.paperSize;
        EXPECT_EQ(dm.priv.paper_landscape, c.landscape) << c.paperSize;
        EXPECT_EQ(dm.priv.borderless, c.borderless) << c.paperSize;
        EXPECT_EQ(dm.priv.paper_freesize, c.freeSize) << c.paperSize;
        EXPECT_EQ(dm.priv.rotation_code, c.rotation) << c.paperSize;
        EXPECT_EQ(dm.priv.cutcount_div, c.count) << c.paperSize;
        EXPECT_EQ(dm.priv.cutcount_act, c.count) << c.paperSize;
        EXPECT_EQ((dm.priv.flags & DMPF_LAYOUT_PAPER) != 0, c.layoutFlag) << c.paperSize;
        // With FALSE as the last argument, no paper touches cut_choice, so the default's 11
        // remains for every case.
        EXPECT_EQ(dm.priv.cut_choice, 11) << "without the cut choice the field stays";
    }
    // With the cut choice: the paper's slot, or 0 for a paper without one.
    DriverDevMode dm = def_;
    dm.dm.dmPaperSize = 600;
    // With TRUE, cut_choice takes the paper's cut slot. The landscape paper has none, so it
    // becomes 0.
    ASSERT_TRUE(ApplyPaperMetrics(&dm, &dm.priv.paper_id, d_.get(), TRUE));
    EXPECT_EQ(dm.priv.cut_choice, 0);

    // SetPaperDimensions on the landscape-shaped paper: turned only when both the direction is 1
    // and the device mode's paper is landscape.
    const PaperOption* land = FindPaperOption(d_.get(), 600);
    // Each row is direction, landscape, expected width, expected length. The description's 1270 by
    // 1020 is kept only in the second row. The other three swap it to 1020 by 1270.
    const struct { SHORT direction; WORD landscape; SHORT width, length; } dimensions[] = {
        {0, 1, 1020, 1270}, {1, 1, 1270, 1020}, {1, 0, 1020, 1270}, {0, 0, 1020, 1270},
    };
    for (const auto& c : dimensions) {
        DriverDevMode target = def_;
        target.priv.adv_papreg_direction = c.direction;
        target.priv.paper_landscape = c.landscape;
        SetPaperDimensions(&target, &target.dm, land);
        EXPECT_EQ(target.dm.dmPaperWidth, c.width) << c.direction << "/" << c.landscape;
        EXPECT_EQ(target.dm.dmPaperLength, c.length) << c.direction << "/" << c.landscape;
    }
}

// A caller's device mode: a copy of the default with changes.
struct MergeCase {
    // Changes the caller's copy of the default before the merge.
    const char* what;
    std::function<void(DriverDevMode&)> caller;
    // Inspects the merged target.
    std::function<void(const DriverDevMode&)> check;
};

TEST_F(DevModeOpsTest, MergeRules) {
    // Orientation values other than 1 and 2 become portrait. Without DM_ORIENTATION the caller's
    // value is ignored. Copies are clamped into the 1 to 50 range, with negatives going to 1.
    // Scale, collate and colour are forced. ICM method is SYSTEM only when the taken private part
    // has color_matching 2, and NONE otherwise. Taken strings are cut to their size less one: 259,
    // 259 and 255. Form names are cut to 31 characters.
    const MergeCase cases[] = {
        {"orientation 3 gives portrait",
         [](DriverDevMode& c) { c.dm.dmOrientation = 3; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmOrientation, 1); }},
        {"orientation 2 is taken",
         [](DriverDevMode& c) { c.dm.dmOrientation = 2; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmOrientation, 2); }},
        {"orientation 0 gives portrait",
         [](DriverDevMode& c) { c.dm.dmOrientation = 0; c.dm.dmFields |= DM_ORIENTATION; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmOrientation, 1); }},
        {"orientation -1 gives portrait",
         [](DriverDevMode& c) { c.dm.dmOrientation = -1; c.dm.dmFields |= DM_ORIENTATION; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmOrientation, 1); }},
        {"orientation without its field bit stays",
         [](DriverDevMode& c) { c.dm.dmOrientation = 2; c.dm.dmFields &= ~DM_ORIENTATION; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmOrientation, 1); }},
        {"copies below the range",
         [](DriverDevMode& c) { c.dm.dmCopies = 0; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmCopies, 1); }},
        {"copies above the range",
         [](DriverDevMode& c) { c.dm.dmCopies = 500; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmCopies, 50); }},
        {"negative copies",
         [](DriverDevMode& c) { c.dm.dmCopies = -4; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmCopies, 1); }},
        {"scale, collate and colour management are the driver's",
         [](DriverDevMode& c) { c.dm.dmScale = 50; c.dm.dmFields |= DM_SCALE; c.dm.dmCollate = 1; c.dm.dmColor = 1; },
         [](const DriverDevMode& t) {
             EXPECT_EQ(t.dm.dmScale, 100);
             EXPECT_EQ(t.dm.dmFields & DM_SCALE, 0u);
             EXPECT_EQ(t.dm.dmCollate, 0);
             EXPECT_EQ(t.dm.dmColor, 2);
             EXPECT_EQ(t.dm.dmICMMethod, static_cast<DWORD>(DMICMMETHOD_NONE));
             EXPECT_EQ(t.dm.dmFields & (DM_ICMMETHOD | DM_ICMINTENT), static_cast<DWORD>(DM_ICMMETHOD | DM_ICMINTENT));
         }},
        {"a whole private part is taken",
         [](DriverDevMode& c) { c.priv.adj_tone = 7; c.priv.color_matching = 2; },
         [](const DriverDevMode& t) {
             EXPECT_EQ(t.priv.adj_tone, 7);
             EXPECT_EQ(t.dm.dmICMMethod, static_cast<DWORD>(DMICMMETHOD_SYSTEM));
         }},
        {"a private part without the signature is not",
         [](DriverDevMode& c) { c.priv.adj_tone = 7; c.priv.signature = 0x12345678; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.priv.adj_tone, 0); }},
        {"a taken private part gets closed strings and this model's tag",
         [](DriverDevMode& c) {
             std::fill(std::begin(c.priv.lutfile), std::end(c.priv.lutfile), u'a');
             std::fill(std::begin(c.priv.template_folder), std::end(c.priv.template_folder), u'b');
             std::fill(std::begin(c.priv.lamitextfile), std::end(c.priv.lamitextfile), u'c');
             std::memcpy(c.priv.unique4, "../..", 6);
         },
         [](const DriverDevMode& t) {
             EXPECT_EQ(std::u16string(t.priv.lutfile).size(), 259u);
             EXPECT_EQ(std::u16string(t.priv.template_folder).size(), 259u);
             EXPECT_EQ(std::u16string(t.priv.lamitextfile).size(), 255u);
             const char unique4[6] = {'R', 'T', '3', '1', 0, ' '};
             EXPECT_EQ(std::memcmp(t.priv.unique4, unique4, 6), 0);
         }},
        {"paper by id",
         [](DriverDevMode& c) { c.dm.dmPaperSize = 600; },
         [](const DriverDevMode& t) {
             EXPECT_EQ(t.dm.dmPaperSize, 600);
             EXPECT_EQ(std::u16string(t.dm.dmFormName), u"Landscape paper with a long nam");
             EXPECT_EQ(t.dm.dmPaperWidth, 1020);
             EXPECT_EQ(t.dm.dmPaperLength, 1270);
             EXPECT_EQ(t.priv.paper_landscape, 1);
         }},
        {"unknown paper id keeps the paper",
         [](DriverDevMode& c) { c.dm.dmPaperSize = 999; },
         [](const DriverDevMode& t) {
             EXPECT_EQ(t.dm.dmPaperSize, 530);
             EXPECT_EQ(std::u16string(t.dm.dmFormName), u"4x6");
             EXPECT_EQ(t.dm.dmPaperLength, 1524);
         }},
        {"paper by form name alone",
         [](DriverDevMode& c) {
             c.dm.dmFields &= ~DM_PAPERSIZE;
             std::fill(std::begin(c.dm.dmFormName), std::end(c.dm.dmFormName), u'\0');
             std::u16string(u"2up").copy(c.dm.dmFormName, 3);
         },
         [](const DriverDevMode& t) {
             EXPECT_EQ(t.dm.dmPaperSize, 601);
             EXPECT_EQ(std::u16string(t.dm.dmFormName), u"4x6");  // left as it was
             EXPECT_EQ(t.priv.cutcount_div, 2);
             EXPECT_NE(t.priv.flags & DMPF_LAYOUT_PAPER, 0u);
         }},
        {"an unterminated form name matches nothing and reads nothing beyond",
         [](DriverDevMode& c) {
             c.dm.dmFields &= ~DM_PAPERSIZE;
             std::fill(std::begin(c.dm.dmFormName), std::end(c.dm.dmFormName), u'x');
         },
         [](const DriverDevMode& t) { EXPECT_EQ(t.dm.dmPaperSize, 530); }},
        {"chart bits set the chart flags",
         [](DriverDevMode& c) { c.priv.flags = 0; },
         [](const DriverDevMode& t) { EXPECT_EQ(t.priv.flags & (DMPF_PRINTER_CHART | DMPF_CHART_NO_PREVIEW), DMPF_PRINTER_CHART); }},
        {"resolution and device name are not taken",
         [](DriverDevMode& c) { c.dm.dmPrintQuality = 600; c.dm.dmDeviceName[0] = u'X'; },
         [](const DriverDevMode& t) {
             EXPECT_EQ(t.dm.dmPrintQuality, 300);
             EXPECT_EQ(t.dm.dmDeviceName[0], u'R');
         }},
    };
    // Caller and target both start from the default, so only the change under test differs. With a
    // null printer, no stored job information is consulted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriverDevMode caller = def_;
        c.caller(caller);
        DriverDevMode target = def_;
        // The call without a buffer length trusts the caller's own size fields.
        ASSERT_TRUE(MergeDevMode(&target, &caller.dm, d_.get(), nullptr));
        c.check(target);
    }
}

// Only the low two chart bits count: 1 sets DMPF_PRINTER_CHART, 2 sets DMPF_CHART_NO_PREVIEW, and
// 4 sets neither.
TEST(MergeDevMode, ChartBitsOfTheDeviceSetEachFlagAlone) {
    const struct { WORD bits; DWORD flags; } cases[] = {
        {0, 0}, {1, DMPF_PRINTER_CHART}, {2, DMPF_CHART_NO_PREVIEW}, {3, DMPF_PRINTER_CHART | DMPF_CHART_NO_PREVIEW}, {4, 0},
    };
    for (const auto& c : cases) {
        DescriptionPtr d = Model().Device(300, 3, 5, c.bits).Load();
        ASSERT_NE(d, nullptr);
        DriverDevMode target;
        ASSERT_TRUE(BuildDefaultDevMode(&target, nullptr, d.get(), nullptr));
        // The chart flags are cleared on the target, and the caller copies that, so whatever the
        // merge shows comes from the description's chart bits.
        target.priv.flags &= ~(DMPF_PRINTER_CHART | DMPF_CHART_NO_PREVIEW);
        DriverDevMode caller = target;
        ASSERT_TRUE(MergeDevMode(&target, &caller.dm, d.get(), nullptr));
        EXPECT_EQ(target.priv.flags & (DMPF_PRINTER_CHART | DMPF_CHART_NO_PREVIEW), c.flags) << "chart bits " << c.bits;
    }
}

TEST(ApplyPaperMetrics, OnlyTheFirst32PapersAreSearched) {
    // Papers 700.. each with its own rotation code; the selected paper (the first) has 1000.
    std::vector<PaperFields> papers(33);
    // Ids run from 700 to 732 and rotation codes from 1000 to 1032, so the rotation code shows
    // which paper was matched.
    for (size_t i = 0; i < papers.size(); ++i) {
        papers[i].name = u"paper" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        papers[i].paperId = static_cast<uint16_t>(700 + i);
        papers[i].rotation = static_cast<uint16_t>(1000 + i);
    }
    DescriptionPtr d = Model().Papers(papers).Load();
    ASSERT_NE(d, nullptr);
    // 732 is index 32, past the 32 entries searched. It falls back to the selected first paper and
    // gets 1000, as the unknown 999 does in PaperMetrics.
    const struct { WORD paperSize; WORD rotation; } cases[] = {
        {700, 1000}, {730, 1030}, {731, 1031}, {732, 1000},  // the 33rd is not looked at
    };
    for (const auto& c : cases) {
        DriverDevMode dm;
        ASSERT_TRUE(BuildDefaultDevMode(&dm, nullptr, d.get(), nullptr));
        dm.dm.dmPaperSize = static_cast<SHORT>(c.paperSize);
        ASSERT_TRUE(ApplyPaperMetrics(&dm, nullptr, d.get(), FALSE));
        EXPECT_EQ(dm.priv.rotation_code, c.rotation) << c.paperSize;
    }
}

TEST_F(DevModeOpsTest, MergeOfShortAndBrokenCallers) {
    // A 3.1-size caller without a private part: public fields only.
    std::vector<BYTE> small(188, 0);
    // 188 bytes is a public part that ends after dmDisplayFrequency (184 + 4), with no private
    // part.
    auto* dm = reinterpret_cast<DEVMODEW*>(small.data());
    std::memcpy(small.data(), &def_, 188);
    dm->dmSize = 188;
    dm->dmSpecVersion = 0x0320;
    dm->dmDriverExtra = 0;
    dm->dmCopies = 0;
    DriverDevMode target = def_;
    target.priv.adj_tone = 5;
    // The last argument is the length of the caller's buffer. Copies of 0 are clamped to 1, and
    // the target's private adj_tone is kept because the caller carries no private part.
    ASSERT_TRUE(MergeDevMode(&target, dm, d_.get(), nullptr, static_cast<DWORD>(small.size())));
    EXPECT_EQ(target.dm.dmCopies, 1);
    EXPECT_EQ(target.priv.adj_tone, 5);

    // Each row is refused. dmSize 200 without a spec version matches none of the known sizes. 220
    // plus 1752 bytes is more than the stated 1000.
    const struct { const char* what; WORD size; WORD version; WORD extra; DWORD bytes; } refused[] = {
        {"dmSize below the fixed fields", 100, 0x0401, 0, 0},
        {"odd dmSize without a version", 200, 0, 0, 0},
        {"dmSize of 0", 0, 0x0401, 0, 0},
        {"sizes larger than the caller's buffer", 220, 0x0401, 1752, 1000},
    };
    for (const auto& r : refused) {
        DriverDevMode caller = def_;
        caller.dm.dmSize = r.size;
        caller.dm.dmSpecVersion = r.version;
        caller.dm.dmDriverExtra = r.extra;
        DriverDevMode t = def_;
        t.dm.dmScale = 77;
        EXPECT_FALSE(MergeDevMode(&t, &caller.dm, d_.get(), nullptr, r.bytes)) << r.what;
        // On refusal the target is untouched. The memcmp covers the bytes before dmScale, and
        // dmScale must still hold the 77 set before the call.
        EXPECT_EQ(std::memcmp(&t, &def_, offsetof(DEVMODEW, dmScale)), 0) << r.what;
        EXPECT_EQ(t.dm.dmScale, 77) << r.what << ": the target must stay as it was";
    }
    // A caller's buffer too short to hold the size fields is refused before they are read
    // (each buffer is exactly as long as said, so a read past it is seen by the sanitizers).
    for (DWORD bytes : {1u, 64u, 71u}) {
        // Filled with 0xFF so that any size read from it would look huge. dmSize sits at 68 and
        // dmDriverExtra at 70, so 71 bytes holds dmSize but not all of dmDriverExtra.
        std::vector<BYTE> tiny(bytes, 0xFF);
        DriverDevMode t = def_;
        EXPECT_FALSE(MergeDevMode(&t, reinterpret_cast<const DEVMODEW*>(tiny.data()), d_.get(), nullptr, bytes))
            << bytes << " bytes";
        EXPECT_EQ(std::memcmp(&t, &def_, sizeof t), 0) << bytes << " bytes";
    }
    DriverDevMode t = def_;
    // A null caller succeeds and leaves the target byte for byte as it was.
    EXPECT_TRUE(MergeDevMode(&t, nullptr, d_.get(), nullptr));
    EXPECT_EQ(std::memcmp(&t, &def_, sizeof t), 0);
}

TEST_F(DevModeOpsTest, MergeRestoresAPendingSplitScreen) {
    testing_support::TempMachine machine;
    ASSERT_TRUE(testing_support::InstallTestPrinter());
    testing_support::PrinterHandle printer(testing_support::OpenTestPrinter());
    ASSERT_TRUE(printer);
    // pages_spooled 3 against pages_placed 2 means one page still waits for the stored
    // split-screen sheet.
    JobInfo info{};
    info.devmode = def_;
    info.devmode.priv.main_splitscreen = 4;
    info.devmode.priv.split_gap = 12;
    info.devmode.priv.main_screenorder = 2;
    info.devmode.priv.main_interpolation = 2;
    info.devmode.priv.use_margins = 1;
    info.pages_spooled = 3;
    info.pages_placed = 2;
    // Written through the opened test printer, whose storage lives in the temporary machine set up
    // above.
    ASSERT_TRUE(WriteJobInfo(&info, nullptr, printer.get()));

    DriverDevMode target = def_;
    DriverDevMode caller = def_;
    caller.priv.main_splitscreen = 2;
    // While a page waits, the stored split-screen, gap, screen order, interpolation and margin
    // settings override the caller's split-screen value of 2.
    ASSERT_TRUE(MergeDevMode(&target, &caller.dm, d_.get(), printer.get()));
    EXPECT_EQ(target.priv.main_splitscreen, 4);
    EXPECT_EQ(target.priv.split_gap, 12);
    EXPECT_EQ(target.priv.main_screenorder, 2);
    EXPECT_EQ(target.priv.main_interpolation, 2);
    EXPECT_EQ(target.priv.use_margins, 1);

    // With placed equal to spooled, the stored settings are no longer applied.
    info.pages_placed = 3;  // nothing waits: the caller's choice stands
    ASSERT_TRUE(WriteJobInfo(&info, nullptr, printer.get()));
    target = def_;
    ASSERT_TRUE(MergeDevMode(&target, &caller.dm, d_.get(), printer.get()));
    EXPECT_EQ(target.priv.main_splitscreen, 2);
}

// A job that joins a waiting split-screen sheet is printed on that sheet, so it is made on the
// sheet's paper, whichever paper the caller names (by id or by form name); once nothing waits,
// the caller's paper stands again.
TEST_F(DevModeOpsTest, MergeGivesAJobThatJoinsAWaitingSheetTheSheetsPaper) {
    testing_support::TempMachine machine;
    ASSERT_TRUE(testing_support::InstallTestPrinter());
    testing_support::PrinterHandle printer(testing_support::OpenTestPrinter());
    ASSERT_TRUE(printer);
    DriverDevMode sheet = def_;
    sheet.dm.dmPaperSize = 600;  // the landscape-shaped paper
    // Fills the sheet's device mode with paper 600's sizes and pixels, which the checks below
    // compare against.
    ASSERT_TRUE(ApplyPaperMetrics(&sheet, nullptr, d_.get(), FALSE));
    JobInfo info{};
    info.devmode = sheet;
    info.devmode.priv.main_splitscreen = 2;
    // One spooled page and, in the first two cases, none placed: a sheet is waiting.
    info.pages_spooled = 1;
    const struct {
        const char* name;
        DWORD fields;
        DWORD placed;
        SHORT paper;  // the merged job's
    } cases[] = {
        {"the caller's paper by its id", DM_PAPERSIZE, 0, 600},
        {"the caller's paper by its form name", DM_FORMNAME, 0, 600},
        {"nothing waits", DM_PAPERSIZE, 1, def_.dm.dmPaperSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        info.pages_placed = c.placed;
        ASSERT_TRUE(WriteJobInfo(&info, nullptr, printer.get()));
        DriverDevMode caller = def_;
        // Clears both paper selectors, then sets only the one under test. Either way the caller's
        // own paper is the default 530.
        caller.dm.dmFields = (caller.dm.dmFields & ~static_cast<DWORD>(DM_PAPERSIZE | DM_FORMNAME)) | c.fields;
        DriverDevMode target = def_;
        ASSERT_TRUE(MergeDevMode(&target, &caller.dm, d_.get(), printer.get()));
        EXPECT_EQ(target.dm.dmPaperSize, c.paper);
        // While waiting, the target takes the sheet's pixels and the 1270 paper length. Once
        // nothing waits, it keeps the default's.
        EXPECT_EQ(target.dm.dmPelsWidth, c.paper == 600 ? sheet.dm.dmPelsWidth : def_.dm.dmPelsWidth);
        EXPECT_EQ(target.dm.dmPaperLength, c.paper == 600 ? 1270 : def_.dm.dmPaperLength);
        EXPECT_EQ(target.priv.paper_landscape, c.paper == 600 ? 1 : def_.priv.paper_landscape);
        if (c.paper == 600) {
            EXPECT_EQ(std::u16string(target.dm.dmFormName), std::u16string(u"Landscape paper with a long nam"));
        }
    }
}

// Device modes of the three historic sizes, filled from the default.
std::vector<BYTE> DevModeOfSize(const DriverDevMode& from, WORD size, WORD extra, WORD version) {
    // The buffer is size plus extra bytes, pre-filled with 0xEE so uncopied bytes stand out. The
    // public part copies at most 220 bytes and the private part at most 1752. The private part is
    // placed right after the given size, as a device mode of that size lays it out. The three
    // header fields are then overwritten with the values under test.
    std::vector<BYTE> bytes(size + extra, 0xEE);
    std::memcpy(bytes.data(), &from, std::min<size_t>(size, 220));
    std::memcpy(bytes.data() + size, &from.priv, std::min<size_t>(extra, 1752));
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSize = size;
    dm->dmDriverExtra = extra;
    dm->dmSpecVersion = version;
    return bytes;
}

TEST_F(DevModeOpsTest, ConvertDevModeSizes) {
    const struct {
        WORD inSize, inExtra, inVersion, outSize, outExtra, outVersion;
        int result;
        WORD resultVersion;
    } cases[] = {
        {220, 1752, 0x0401, 188, 136, 0, 324, 0x0320},
        {188, 136, 0x0320, 220, 1752, 0, 324, 0x0401},
        {212, 0, 0x0400, 220, 1752, 0x0401, 212, 0x0401},
        {220, 1752, 0x0401, 212, 0, 0, 212, 0x0400},
        {220, 1752, 0x0401, 230, 8, 0x0500, 228, 0x0500},  // unknown output size keeps its version
        {220, 1752, 0x0401, 230, 8, 0, -1, 0},               // ... and fails without one
        {200, 0, 0, 220, 1752, 0x0401, -1, 0},               // odd input size without a version
        {200, 0, 0x0401, 220, 1752, 0x0401, 200, 0x0401},
        {150, 0, 0x0401, 220, 1752, 0x0401, -1, 0},          // input below the fixed fields
        {220, 1752, 0x0401, 150, 0, 0x0401, -1, 0},          // output below the fixed fields
    };
    for (const auto& c : cases) {
        std::vector<BYTE> in = DevModeOfSize(def_, c.inSize, c.inExtra, c.inVersion);
        // The output's header fields tell ConvertDevMode what to produce. dmDriverVersion is set
        // to 0x0777 to show that conversion leaves it alone.
        std::vector<BYTE> out(c.outSize + c.outExtra, 0x55);
        auto* o = reinterpret_cast<DEVMODEW*>(out.data());
        o->dmSize = c.outSize;
        o->dmDriverExtra = c.outExtra;
        o->dmSpecVersion = c.outVersion;
        o->dmDriverVersion = 0x0777;
        // The result is the number of bytes carried across: the smaller public size plus the
        // smaller private size. For example, 220 and 1752 into 188 and 136 gives 188 + 136 = 324,
        // and 220 and 1752 into 230 and 8 gives 220 + 8 = 228. A failure returns -1.
        int result = ConvertDevMode(reinterpret_cast<DEVMODEW*>(in.data()), o);
        EXPECT_EQ(result, c.result) << c.inSize << " -> " << c.outSize;
        if (result < 0) continue;
        EXPECT_EQ(o->dmSize, c.outSize);
        EXPECT_EQ(o->dmDriverExtra, c.outExtra);
        EXPECT_EQ(o->dmDriverVersion, 0x0777);
        // The output's spec version follows its size: 188 gives 0x0320, 212 gives 0x0400 and 220
        // gives 0x0401. Any other size keeps the version it had.
        EXPECT_EQ(o->dmSpecVersion, c.resultVersion);
        EXPECT_EQ(o->dmCopies, def_.dm.dmCopies);
    }
    // A null input or a null output fails with -1.
    EXPECT_EQ(ConvertDevMode(nullptr, &def_.dm), -1);
    EXPECT_EQ(ConvertDevMode(&def_.dm, nullptr), -1);
}

TEST_F(DevModeOpsTest, PartialPrivatePartIsZeroedAndNeverTakenWhole) {
    // A 3.51-size device mode converted up: the private bytes it did not carry are zero and
    // the signature it carried does not make the result pass for a whole private part.
    std::vector<BYTE> in = DevModeOfSize(def_, 188, 136, 0x0320);
    DriverDevMode out;
    // 0xAB fills every byte, so any the conversion did not write would show.
    std::memset(&out, 0xAB, sizeof out);
    out.dm.dmSize = 220;
    out.dm.dmDriverExtra = 1752;
    out.dm.dmSpecVersion = 0x0401;
    // 188 public bytes plus the 136 private bytes the input carries.
    ASSERT_EQ(ConvertDevMode(reinterpret_cast<DEVMODEW*>(in.data()), &out.dm), 324);
    const BYTE* priv = reinterpret_cast<const BYTE*>(&out.priv);
    // The signature lies inside the 136 carried bytes, yet it comes out zero, while the carried
    // flags come out as they were.
    EXPECT_EQ(out.priv.signature, 0u);
    EXPECT_EQ(out.priv.flags, def_.priv.flags);
    // Every private byte beyond the 136 carried is zeroed rather than left at 0xAB.
    for (size_t i = 136; i < 1752; ++i) ASSERT_EQ(priv[i], 0) << "private byte " << i;

    DriverDevMode target = def_;
    target.priv.adj_tone = 6;
    // Without the signature the private part is not taken, so the target keeps its own adj_tone 6
    // and msg_dispmsg 1.
    ASSERT_TRUE(MergeDevMode(&target, &out.dm, d_.get(), nullptr));
    EXPECT_EQ(target.priv.adj_tone, 6);
    EXPECT_EQ(target.priv.msg_dispmsg, 1);
}

// Each row is mode, whether an output is given, the needed count passed in, the expected result,
// the needed count afterwards and the expected last error. CDM_CONVERT needs 1972 bytes and leaves
// needed as passed when it fails. CDM_CONVERT351 and CDM_DRIVER_DEFAULT report the size they need.
// Mode 0x10 returns 2 without touching anything.
TEST_F(DevModeOpsTest, ConvertForSpooler) {
    const struct {
        const char* what;
        DWORD mode;
        bool withOut;
        LONG needed;
        int result;
        LONG neededAfter;
        DWORD error;
    } cases[] = {
        {"convert", CDM_CONVERT, true, 1972, 1, 1972, 0},
        {"convert, bigger buffer", CDM_CONVERT, true, 4000, 1, 1972, 0},
        {"convert, too small", CDM_CONVERT, true, 1971, 0, 1971, ERROR_INVALID_PARAMETER},
        {"convert, no output", CDM_CONVERT, false, 1972, 0, 1972, ERROR_INVALID_PARAMETER},
        {"3.51", CDM_CONVERT351, true, 324, 1, 324, 0},
        {"3.51, too small", CDM_CONVERT351, true, 323, 0, 324, ERROR_INSUFFICIENT_BUFFER},
        {"3.51, no output", CDM_CONVERT351, false, 1000, 0, 324, ERROR_INSUFFICIENT_BUFFER},
        {"driver default", CDM_DRIVER_DEFAULT, true, 1972, 2, 1972, 0},
        {"driver default, too small", CDM_DRIVER_DEFAULT, true, 1971, 0, 1972, ERROR_INSUFFICIENT_BUFFER},
        {"driver default, no output", CDM_DRIVER_DEFAULT, false, 1972, 0, 1972, ERROR_INSUFFICIENT_BUFFER},
        {"other mode", 0x10, true, 5, 2, 5, 0},
    };
    for (const auto& c : cases) {
        DriverDevMode out = def_;
        // Cleared before each call, so GetLastError shows only what this call set.
        SetLastError(0);
        LONG needed = c.needed;
        int result = ConvertDevModeForSpooler(u"RT-310 Series", &def_.dm, c.withOut ? &out.dm : nullptr, &needed, c.mode,
                                              &kDevModeVersionInfo);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(needed, c.neededAfter) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        // A converted 3.51 device mode carries its own header: 188 public bytes, 136 private
        // bytes, spec 0x0320 and driver version 0x0350.
        if (c.mode == CDM_CONVERT351 && result == 1) {
            EXPECT_EQ(out.dm.dmSize, 188);
            EXPECT_EQ(out.dm.dmDriverExtra, 136);
            EXPECT_EQ(out.dm.dmSpecVersion, 0x0320);
            EXPECT_EQ(out.dm.dmDriverVersion, 0x0350);
        }
    }
    SetLastError(0);
    // With no device name and no needed count, the call fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(ConvertDevModeForSpooler(nullptr, &def_.dm, &def_.dm, nullptr, CDM_CONVERT, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DevModeOpsTest, CopyOut) {
    DriverDevMode working = def_;
    working.priv.adj_tone = 4;
    // No input: the whole working device mode, when the buffer holds it.
    std::vector<BYTE> buffer(1972, 0);
    // With no input device mode, all 1972 bytes are copied. A buffer one byte shorter is refused.
    EXPECT_TRUE(CopyDevModeOut(&working, nullptr, reinterpret_cast<DEVMODEW*>(buffer.data()), 1972));
    EXPECT_EQ(std::memcmp(buffer.data(), &working, 1972), 0);
    EXPECT_FALSE(CopyDevModeOut(&working, nullptr, reinterpret_cast<DEVMODEW*>(buffer.data()), 1971));

    // A smaller input: the output takes its sizes.
    std::vector<BYTE> in = DevModeOfSize(def_, 188, 0, 0x0320);
    std::vector<BYTE> out(188, 0);
    // The output takes the input's 188-byte size, zero driver extra and 0x0320 spec version, while
    // the content comes from the working device mode.
    ASSERT_TRUE(CopyDevModeOut(&working, reinterpret_cast<DEVMODEW*>(in.data()), reinterpret_cast<DEVMODEW*>(out.data()),
                               static_cast<DWORD>(out.size())));
    auto* o = reinterpret_cast<DEVMODEW*>(out.data());
    EXPECT_EQ(o->dmSize, 188);
    EXPECT_EQ(o->dmDriverExtra, 0);
    EXPECT_EQ(o->dmSpecVersion, 0x0320);
    EXPECT_EQ(o->dmCopies, working.dm.dmCopies);
    // A buffer that cannot hold what the sizes say is refused.
    EXPECT_FALSE(CopyDevModeOut(&working, &def_.dm, reinterpret_cast<DEVMODEW*>(out.data()), 188));

    // Unknown sizes such as 300 keep the version they carry.
    const struct { WORD size; WORD version; WORD expected; } versions[] = {
        {188, 0, 0x0320}, {212, 0, 0x0400}, {220, 0, 0x0401}, {300, 0x0777, 0x0777},
    };
    for (const auto& v : versions) {
        DEVMODEW dm{};
        dm.dmSize = v.size;
        dm.dmSpecVersion = v.version;
        EXPECT_EQ(DevModeSpecVersionFromSize(&dm), v.expected);
    }
    // A null device mode gives 0.
    EXPECT_EQ(DevModeSpecVersionFromSize(nullptr), 0);
}

TEST(PrinterDefaults, SettingsFileBesideTheDriverAndThePrintersDevMode) {
    testing_support::TempMachine machine;
    ASSERT_TRUE(testing_support::InstallTestPrinter());
    testing_support::PrinterHandle printer(testing_support::OpenTestPrinter());
    ASSERT_TRUE(printer);
    // The description file is written beside the driver files of the temporary machine, where
    // LoadPrinterDescription finds it through the printer.
    Model().WriteTo(machine, testing_support::DriverFilePath("RT310VE.DAT"));
    DescriptionPtr d(LoadPrinterDescription(printer.get()));
    ASSERT_NE(d, nullptr);

    DriverDevMode dm;
    ASSERT_TRUE(BuildDefaultDevMode(&dm, nullptr, d.get(), printer.get()));
    // Without a settings file, the copies come from the description's default of 2.
    EXPECT_EQ(dm.dm.dmCopies, 2) << "no settings file: the description's default";
    // Settings under [SETTING]: main_copies sets dmCopies, adj_tone sets adj_tone and main_size
    // sets dmPaperSize.
    machine.WriteFile(testing_support::DriverFilePath("RT310VE.DSG"),
                      "[VERSION]\nversion=100\n[SETTING]\nmain_copies=7\nadj_tone=3\nmain_size=600\n");
    ASSERT_TRUE(BuildDefaultDevMode(&dm, nullptr, d.get(), printer.get()));
    EXPECT_EQ(dm.dm.dmCopies, 7);
    EXPECT_EQ(dm.priv.adj_tone, 3);
    // The settings file sets the paper id alone; the rest follows at the next merge.
    EXPECT_EQ(dm.dm.dmPaperSize, 600);
    // The form name still names the default paper, because only the id was set.
    EXPECT_EQ(std::u16string(dm.dm.dmFormName), u"4x6");

    // The printer's own device mode is merged over the defaults.
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer.get(), 2));
    ASSERT_NE(info, nullptr);
    DriverDevMode stored = dm;
    stored.dm.dmOrientation = DMORIENT_LANDSCAPE;
    stored.priv.adj_tone = 5;
    // Points the level-2 record at a device mode on the stack. It is only used during the
    // SetPrinterW call that follows.
    info->pDevMode = &stored.dm;
    ASSERT_TRUE(SetPrinterW(printer.get(), 2, reinterpret_cast<LPBYTE>(info), 0)) << GetLastError();
    // The buffer from GetPrinterBuffer is released with GlobalFree once SetPrinterW has used it.
    GlobalFree(info);
    DriverDevMode merged;
    ASSERT_TRUE(GetPrinterDefaultDevMode(&merged, u"RT-310 Series", d.get(), printer.get()));
    EXPECT_EQ(merged.dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(merged.priv.adj_tone, 5);
    // The merge fills in the form name of paper 600, cut to 31 characters, which the settings file
    // chose by id alone.
    EXPECT_EQ(std::u16string(merged.dm.dmFormName), u"Landscape paper with a long nam");
}

}  // namespace
