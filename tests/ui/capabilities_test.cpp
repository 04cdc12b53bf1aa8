// DeviceCapabilities through RT310VEUI.DLL's DrvDeviceCapabilities: each query against the
// installed description and the printer's device mode, the list queries with and without an
// output, and what a bad description, printer or device mode gives.
#include <algorithm>
#include <vector>

#include "test_printer.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using testing_support::DescriptionBuilder;
using testing_support::PaperFields;
using CapabilitiesFn = DWORD(WINAPI*)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);
constexpr DWORD kGdiError = 0xFFFFFFFFu;

class CapabilitiesTest : public UiLibraryTest {
protected:
    // A description of two papers: 540 upright (1020 x 1270) and 541 landscape (1270 x 1020).
    void UseUprightAndLandscapePapers() {
    PaperFields portrait;
    portrait.name = u"4x5";
    portrait.paperId = 540;
    portrait.width = 1020;
    portrait.height = 1270;
    PaperFields landscape;
    landscape.name = u"5x4";
    landscape.paperId = 541;
    landscape.width = 1270;
    landscape.height = 1020;
    landscape.pixelWidth = 1800;
    landscape.pixelHeight = 1500;
    UseDescription(DescriptionBuilder::Minimal().Papers({portrait, landscape}));
    }
    // Calls the library's DrvDeviceCapabilities export with the fixture's printer name. It falls
    // back to the fixture's printer handle when none is given, and passes a null device mode
    // unless one is supplied. A missing export answers 0, which fails every expectation that wants
    // a count or kGdiError.
    DWORD Ask(WORD query, void* output = nullptr, PDEVMODEW dm = nullptr, HANDLE printer = nullptr) {
        auto caps = Export<CapabilitiesFn>("DrvDeviceCapabilities");
        if (!caps) return 0;
        return caps(printer ? printer : Printer(), const_cast<LPWSTR>(kPrinter), query, output, dm);
    }
};

// One row per capability query: a label for failure messages, the query code and the exact DWORD
// expected without an output or device mode.
struct ScalarCase {
    const char* name;
    WORD query;
    DWORD expected;  // kGdiError for unsupported queries
};

// Every query is asked with no output buffer and no device mode, so each answer comes from the
// installed description and the printer's defaults alone.
TEST_F(CapabilitiesTest, ScalarQueriesAnswerTheDriversFixedValues) {
    // The queries marked kGdiError are refused outright. DC_MINEXTENT packs its extent into one
    // DWORD, low word 0x0834 = 2100 and high word 0x0AE6 = 2790, matching the POINT checked in the
    // next test. 220 and 1752 are the public and private sizes that add up to the 1972-byte device
    // mode used by the conversion tests.
    const ScalarCase cases[] = {
        {"minimum extent", DC_MINEXTENT, 0x0AE60834u}, {"maximum extent", DC_MAXEXTENT, 0x7FFF7FFFu},
        {"bins", DC_BINS, 0},                          {"duplex", DC_DUPLEX, 0},
        {"public size", DC_SIZE, 220},                 {"private size", DC_EXTRA, 1752},
        {"device mode version", DC_VERSION, 0x0401},          {"driver version", DC_DRIVER, 0x0100},
        {"bin names", DC_BINNAMES, 0},                 {"resolutions", DC_ENUMRESOLUTIONS, 1},
        {"file dependencies", DC_FILEDEPENDENCIES, 0}, {"true type", DC_TRUETYPE, 1},
        {"orientation", DC_ORIENTATION, 270},          {"metafile spooling", DC_EMF_COMPLIANT, 1},
        {"collate", DC_COLLATE, 1},                    {"staple", DC_STAPLE, 0},
        {"colour device", DC_COLORDEVICE, 1},          {"query 0", 0, kGdiError},
        {"bin adjust", DC_BINADJUST, kGdiError},       {"datatype produced", DC_DATATYPE_PRODUCED, kGdiError},
        {"manufacturer", DC_MANUFACTURER, kGdiError},  {"media ready", DC_MEDIAREADY, kGdiError},
        {"print rate ppm", DC_PRINTRATEPPM, kGdiError}, {"n-up", DC_NUP, kGdiError},
        {"media types", DC_MEDIATYPES, kGdiError},
    };
    for (const auto& c : cases) {
        // Primes the last error before each call, so a query that touches it would start from a
        // known value.
        SetLastError(kSentinel);
        EXPECT_EQ(Ask(c.query), c.expected) << c.name;
    }
    // Codes 23 to 29 lie among the defined DC_ constants but must still be refused, one by one.
    for (WORD query = 23; query <= 29; ++query) EXPECT_EQ(Ask(query), kGdiError) << "query " << query;
}

TEST_F(CapabilitiesTest, DeviceModeAndDescriptionQueriesFollowThePrinter) {
    PrinterDescription* d = LoadDescriptionFile(kDescriptionPath);
    ASSERT_NE(d, nullptr);
    // The fields and resolution answers must equal the printer's default device mode, so they are
    // compared against it rather than against constants.
    const DriverDevMode dm = DefaultDevMode();
    EXPECT_EQ(Ask(DC_FIELDS), dm.dm.dmFields);
    EXPECT_EQ(Ask(DC_COPIES), DWORD(OptionI16(GetFirstOption(d, FEATURE_COPIES), OPT_RANGE_MAX)));
    // Filled with -1 so a query that wrote nothing would show; DC_ENUMRESOLUTIONS writes exactly
    // one pair, with both axes at dmPrintQuality.
    LONG resolution[2] = {-1, -1};
    EXPECT_EQ(Ask(DC_ENUMRESOLUTIONS, resolution), 1u);
    EXPECT_EQ(resolution[0], dm.dm.dmPrintQuality);
    EXPECT_EQ(resolution[1], dm.dm.dmPrintQuality);
    // The empty dependency list is one zero WORD; the second slot keeps 0xAAAA, proving nothing is
    // written past it.
    WORD dependencies[2] = {0xAAAA, 0xAAAA};
    EXPECT_EQ(Ask(DC_FILEDEPENDENCIES, dependencies), 0u);
    EXPECT_EQ(dependencies[0], 0);
    EXPECT_EQ(dependencies[1], 0xAAAA);
    POINT extent{-1, -1};
    EXPECT_EQ(Ask(DC_MINEXTENT, &extent), 0x0AE60834u);
    EXPECT_EQ(extent.x, 2100);
    EXPECT_EQ(extent.y, 2790);

    // The paper lists follow the description's order.
    const DWORD count = GetOptionCount(d, FEATURE_PAPER);
    ASSERT_GT(count, 0u);
    // Each buffer holds one entry more than the count, filled with a marker, so a write past the
    // list shows up in that spare entry.
    std::vector<WORD> ids(count + 1, 0xAAAA);
    std::vector<POINT> sizes(count + 1, POINT{-1, -1});
    // DC_PAPERNAMES fills slots of 64 WCHARs, one per paper, so name i starts at index 64 * i.
    std::vector<WCHAR> names(64 * (count + 1), u'#');
    EXPECT_EQ(Ask(DC_PAPERS, ids.data()), count);
    EXPECT_EQ(Ask(DC_PAPERSIZE, sizes.data()), count);
    EXPECT_EQ(Ask(DC_PAPERNAMES, names.data()), count);
    DWORD i = 0;
    // Walks the description's paper options in order alongside the three answered arrays.
    for (const OptionNode* o = GetFirstOption(d, FEATURE_PAPER); o; o = NextOption(o), ++i) {
        const PaperOption* p = AsPaper(o);
        EXPECT_EQ(ids[i], p->paperId) << i;
        // Sizes come back upright: the shorter side as x and the longer as y, whatever order the
        // description gives them in.
        EXPECT_EQ(sizes[i].x, std::min(p->width, p->height)) << i;
        EXPECT_EQ(sizes[i].y, std::max(p->width, p->height)) << i;
        EXPECT_EQ(std::u16string(names.data() + 64 * i), std::u16string(OptionName(o))) << i;
    }
    EXPECT_EQ(ids[count], 0xAAAA) << "nothing behind the list";
    EXPECT_EQ(names[64 * count], u'#');
    FreeDescription(d);
}

// With a null output each list query still returns the full paper count, so a caller can size its
// buffer before asking again.
TEST_F(CapabilitiesTest, ListQueriesWithoutAnOutputOnlyCount) {
    PrinterDescription* d = LoadDescriptionFile(kDescriptionPath);
    ASSERT_NE(d, nullptr);
    const DWORD count = GetOptionCount(d, FEATURE_PAPER);
    // The description is freed right away because only its paper count is needed here.
    FreeDescription(d);
    for (WORD query : {WORD(DC_PAPERS), WORD(DC_PAPERSIZE), WORD(DC_PAPERNAMES)}) EXPECT_EQ(Ask(query), count) << query;
}

TEST_F(CapabilitiesTest, PaperNamesAreCutToTheirSlotAndEnded) {
    PaperFields longName;
    // 70 characters is longer than the 64-WCHAR slot, so the answer must cut the name.
    longName.name = std::u16string(70, u'N');
    longName.paperId = 531;
    PaperFields second;
    second.name = u"5x7";
    second.paperId = 523;
    UseDescription(DescriptionBuilder::Minimal().Papers({longName, second}));
    // Three slots for two papers; the third stays filled with '#' as an overrun marker.
    std::vector<WCHAR> names(64 * 3, u'#');
    ASSERT_EQ(Ask(DC_PAPERNAMES, names.data()), 2u);
    // Only 63 characters are kept, and the slot's last WCHAR becomes the terminator, so the second
    // name still starts cleanly at index 64.
    EXPECT_EQ(std::u16string(names.data()), std::u16string(63, u'N'));
    EXPECT_EQ(names[63], 0);
    EXPECT_EQ(std::u16string(names.data() + 64), u"5x7");
    EXPECT_EQ(names[128], u'#') << "nothing written past the list";
}

// A name of exactly the slot's 63 characters fits with its end; one of 64 loses its last.
TEST_F(CapabilitiesTest, PaperNamesAtTheSlotsLengthAndOneAbove) {
    // Each name ends in 'Z', so a cut shows as a lost 'Z'. With 62 the name fits with room to
    // spare and with 63 it fits exactly; with 64 the 'Z' is dropped and 63 'N's remain.
    for (size_t length : {size_t{62}, size_t{63}, size_t{64}}) {
        PaperFields named;
        named.name = std::u16string(length - 1, u'N') + u"Z";
        PaperFields second;
        second.name = u"5x7";
        second.paperId = 523;
        UseDescription(DescriptionBuilder::Minimal().Papers({named, second}));
        std::vector<WCHAR> names(64 * 3, u'#');
        ASSERT_EQ(Ask(DC_PAPERNAMES, names.data()), 2u) << length;
        // At most 63 characters fit, leaving the 64th WCHAR for the terminator.
        const size_t kept = std::min<size_t>(length, 63);
        EXPECT_EQ(std::u16string(names.data()), named.name.substr(0, kept)) << length;
        EXPECT_EQ(names[63], 0) << length;
        EXPECT_EQ(std::u16string(names.data() + 64), u"5x7") << length;
    }
}

TEST_F(CapabilitiesTest, TurnedPaperRegistrationAnswersEveryPaperLandscape) {
    // Papers 540 (1020 x 1270) and 541 (1270 x 1020) make the turned and upright answers tell
    // apart.
    UseUprightAndLandscapePapers();

    // Without a device mode both papers are answered upright, as 1020 x 1270, even the
    // landscape-shaped 541.
    POINT sizes[2] = {};
    ASSERT_EQ(Ask(DC_PAPERSIZE, sizes), 2u);
    EXPECT_EQ(sizes[0].x, 1020);
    EXPECT_EQ(sizes[0].y, 1270);
    EXPECT_EQ(sizes[1].x, 1020);
    EXPECT_EQ(sizes[1].y, 1270);

    // Sets the registration direction and selects paper 541, marking the paper size field as
    // present so the library reads dmPaperSize.
    DriverDevMode dm = DefaultDevMode();
    dm.priv.adv_papreg_direction = 1;
    dm.dm.dmPaperSize = 541;
    dm.dm.dmFields |= DM_PAPERSIZE;
    ASSERT_EQ(Ask(DC_PAPERSIZE, sizes, &dm.dm), 2u);
    // Once turned, every entry is swapped, not just the selected paper's.
    EXPECT_EQ(sizes[0].x, 1270);
    EXPECT_EQ(sizes[0].y, 1020);
    EXPECT_EQ(sizes[1].x, 1270);
    EXPECT_EQ(sizes[1].y, 1020);
}

// A paper is answered turned only when both the registration direction and the chosen
// paper's landscape flag say so; either alone leaves every paper upright.
TEST_F(CapabilitiesTest, PapersTurnOnlyWhenDirectionAndLandscapePaperAgree) {
    // Each case changes only the direction and the paper's landscape flag; the expected sizes are
    // the upright 1020 x 1270 or the turned 1270 x 1020.
    UseUprightAndLandscapePapers();
    const struct {
        const char* name;
        SHORT direction;
        short paper;
        bool turned;
    } cases[] = {
        {"neither", 0, 540, false},
        {"direction alone", 1, 540, false},
        {"landscape paper alone", 0, 541, false},
        {"both", 1, 541, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode dm = DefaultDevMode();
        dm.priv.adv_papreg_direction = c.direction;
        // The landscape flag is tied to paper 541, so "landscape paper alone" sets it without the
        // direction.
        dm.priv.paper_landscape = c.paper == 541 ? 1 : 0;
        dm.dm.dmPaperSize = c.paper;
        dm.dm.dmFields |= DM_PAPERSIZE;
        POINT sizes[2] = {};
        ASSERT_EQ(Ask(DC_PAPERSIZE, sizes, &dm.dm), 2u);
        // The check covers both entries, since turning applies to the whole list at once.
        for (const POINT& size : sizes) {
            EXPECT_EQ(size.x, c.turned ? 1270 : 1020);
            EXPECT_EQ(size.y, c.turned ? 1020 : 1270);
        }
    }
}

TEST_F(CapabilitiesTest, CopiesRangeMaximumIsAnswered) {
    // The copies range 1 to 50 in steps of 1; DC_COPIES reports its maximum.
    UseDescription(DescriptionBuilder::Minimal().Range(FEATURE_COPIES, 1, 50, 1));
    EXPECT_EQ(Ask(DC_COPIES), 50u);
}

TEST_F(CapabilitiesTest, UnloadableDescriptionAnswersGdiErrorForEveryQuery) {
    // Overwrites the installed description with text that cannot be parsed. After that, even the
    // queries with fixed answers in the table above must return kGdiError.
    machine.WriteFile(std::string(kDriverFolder) + "RT310VE.DAT", "not a description");
    for (WORD query : {WORD(DC_FIELDS), WORD(DC_PAPERS), WORD(DC_MINEXTENT), WORD(DC_COLORDEVICE), WORD(DC_COPIES)})
        EXPECT_EQ(Ask(query), kGdiError) << query;
}

// Installs a second printer whose data file, OTHER.DAT, was never written. Asked through its
// handle, the library looks for that printer's own description rather than reusing the fixture's.
TEST_F(CapabilitiesTest, PrinterOfAnotherDriverAnswersFromItsOwnDescription) {
    testing_support::TestPrinterSetup other;
    other.printer = u"Other printer";
    other.port = u"USB002";
    other.driverName = u"Other driver";
    other.driverFile = u"OTHER.DLL";
    other.dataFile = u"OTHER.DAT";
    other.configFile = u"OTHERUI.DLL";
    ASSERT_TRUE(testing_support::InstallTestPrinter(other));
    testing_support::PrinterHandle handle(testing_support::OpenTestPrinter(u"Other printer"));
    ASSERT_TRUE(handle);
    WORD ids[8] = {};
    EXPECT_EQ(Ask(DC_PAPERS, ids, nullptr, handle.get()), kGdiError) << "its description does not exist";
}

// dmCopies is set to an out-of-range 9999. If the library read any of these malformed device
// modes, DC_COPIES would differ from its answer without a device mode.
TEST_F(CapabilitiesTest, ForeignOrTruncatedDeviceModesAnswerFromThePrintersDefaults) {
    const DriverDevMode defaults = DefaultDevMode();
    struct Case {
        const char* name;
        WORD size;
        WORD extra;
        DWORD fields;
    };
    // The rows cover a public part shorter than 220, a missing private part, a private part
    // shorter than 1752, and a well-sized mode whose dmFields sets every bit.
    const Case cases[] = {
        {"public part too short", 100, 0, DM_COPIES},
        {"no private part", 220, 0, DM_COPIES | DM_PAPERSIZE},
        {"private part cut short", 220, 1000, DM_COPIES},
        {"fields naming nothing", 220, 1752, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        DriverDevMode dm = defaults;
        dm.dm.dmSize = c.size;
        dm.dm.dmDriverExtra = c.extra;
        dm.dm.dmFields = c.fields;
        dm.dm.dmCopies = 9999;
        // The private signature is valid only where the private part is full length, so only the
        // last row could pass a signature check.
        dm.priv.signature = c.extra == 1752 ? PRIVATE_DEVMODE_SIGNATURE : 0;
        // The size answers are the driver's own 220 and 1752, whatever sizes the given device mode
        // claims.
        EXPECT_EQ(Ask(DC_SIZE, nullptr, &dm.dm), 220u) << c.name;
        EXPECT_EQ(Ask(DC_EXTRA, nullptr, &dm.dm), 1752u) << c.name;
        EXPECT_EQ(Ask(DC_COPIES, nullptr, &dm.dm), Ask(DC_COPIES)) << c.name;
    }
}

}  // namespace
}  // namespace ui_test
