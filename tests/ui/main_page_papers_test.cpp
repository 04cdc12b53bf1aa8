// The main page's paper choice on papers of the test's own: the orientation that follows the
// paper where the model says so, a paper chosen again that changes nothing, the cut list of
// the chosen paper with its cut count, and restore defaults with a paper mounted.
#include "main_page_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <vector>

#include "ui_context.h"

namespace ui_test {
namespace {

using testing_support::PaperFields;

// Papers: 4x6 (530, portrait, cuts of slot 1), 5x7 (523, landscape, cuts of slot 2), 6x8
// (600, no orientation of its own, no cuts), mounted as media 1, 2 and 3. Cut values whose
// text order differs from their numeric order; counts other than the values.
DescriptionBuilder PaperPages(WORD orientationFollowsPaper) {
    DescriptionBuilder b = MainPageOnly();
    PaperFields a;
    a.cutSlot = 1;
    PaperFields c;
    c.name = u"5x7", c.paperId = 523, c.printerPaperId = 2, c.width = 1270, c.height = 1778;
    c.pixelWidth = 1500, c.pixelHeight = 2100, c.orientation = 2, c.cutSlot = 2, c.freeBorderless = 10;
    PaperFields e;
    e.name = u"6x8", e.paperId = 600, e.printerPaperId = 3, e.width = 1524, e.height = 2032;
    e.pixelWidth = 1800, e.pixelHeight = 2400, e.orientation = 3, e.cutSlot = 0;
    b.Papers({a, c, e});
    b.Cuts(1, {{0, 1}, {12, 2}, {7, 3}});
    b.Cuts(2, {{5, 4}, {3, 6}}, 1);
    b.Option(FEATURE_DEVICE).U16(36, orientationFollowsPaper);
    return b;
}

int IndexOfData(HWND list, LRESULT data) {
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) return static_cast<int>(i);
    return -1;
}

std::vector<LRESULT> ItemData(HWND list) {
    std::vector<LRESULT> data;
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) data.push_back(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    return data;
}

class MainPagePapersTest : public MainPageTest {
protected:
    void SetUp() override {
        MainPageTest::SetUp();
        if (HasFatalFailure()) return;
        Mount(255);
    }
    void Mount(BYTE media) {
        ASSERT_EQ(SetPrinterDataW(Printer(), u"MOUNTED MEDIA ID", REG_BINARY, &media, 1), DWORD(ERROR_SUCCESS));
    }
};

TEST_F(MainPagePapersTest, TheOrientationFollowsAChosenPaperOnlyWhereTheModelSaysSo) {
    struct Case {
        const char* name;
        WORD follows;
        SHORT callers;
        LRESULT from, to;
        SHORT expected;
    };
    const Case cases[] = {
        {"portrait paper", 1, DMORIENT_LANDSCAPE, 600, 530, DMORIENT_PORTRAIT},
        {"landscape paper", 1, DMORIENT_PORTRAIT, 600, 523, DMORIENT_LANDSCAPE},
        {"paper without an orientation", 1, DMORIENT_LANDSCAPE, 530, 600, DMORIENT_LANDSCAPE},
        {"model whose orientation is free", 0, DMORIENT_LANDSCAPE, 600, 530, DMORIENT_LANDSCAPE},
        {"model whose orientation is free, landscape paper", 0, DMORIENT_PORTRAIT, 600, 523, DMORIENT_PORTRAIT},
    };
    for (const auto& c : cases) {
        UseFreshDescription(PaperPages(c.follows));
        DriverDevMode input = DefaultDevMode();
        input.dm.dmOrientation = c.callers;
        input.dm.dmPaperSize = static_cast<SHORT>(c.from);
        DriverDevMode output{};
        bool portrait = false, landscape = false;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            user.Choose(Ctl(sheet, 111), IndexOfData(Ctl(sheet, 111), c.to));
            portrait = Checked(sheet, 117);
            landscape = Checked(sheet, 118);
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(portrait, c.expected == DMORIENT_PORTRAIT) << c.name;
        EXPECT_EQ(landscape, c.expected == DMORIENT_LANDSCAPE) << c.name;
        EXPECT_EQ(output.dm.dmOrientation, c.expected) << c.name;
        EXPECT_EQ(output.dm.dmPaperSize, c.to) << c.name;
    }
}

TEST_F(MainPagePapersTest, ChoosingThePaperAlreadyChosenChangesNothing) {
    UseFreshDescription(PaperPages(1));
    DriverDevMode input = DefaultDevMode();
    input.dm.dmPaperSize = 523;
    input.dm.dmOrientation = DMORIENT_PORTRAIT;  // not the paper's own
    struct Case {
        const char* name;
        LRESULT paper;
        bool changes;
    };
    for (const Case c : {Case{"the same paper", 523, false}, Case{"another paper", 600, true}}) {
        DriverDevMode output{};
        int marks = -1;
        bool portrait = false;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            SheetChangeCount changes(sheet);
            // The item picked in the list, and the list's notice of the pick (which the
            // platform's list sends only for another item).
            HWND papers = Ctl(sheet, 111);
            SendMessageW(papers, CB_SETCURSEL, static_cast<WPARAM>(IndexOfData(papers, c.paper)), 0);
            SendMessageW(GetParent(papers), WM_COMMAND, MAKEWPARAM(111, CBN_SELCHANGE), reinterpret_cast<LPARAM>(papers));
            user.Pump();
            marks = changes.Count();
            portrait = Checked(sheet, 117);
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(marks > 0, c.changes) << c.name << ": " << marks << " change notices";
        EXPECT_TRUE(portrait) << c.name;  // neither the same paper nor one without an orientation turns it
    }
}

TEST_F(MainPagePapersTest, TheCutListHoldsThePapersCutsAndGivesTheCutCount) {
    UseFreshDescription(PaperPages(0));
    struct Case {
        const char* name;
        LRESULT paper;          // chosen on the page; 0: the caller's 4x6 kept
        LRESULT cut;            // chosen in the list; -1: none chosen
        std::vector<LRESULT> list;
        LRESULT shown;          // the list's selection before the choice
        WORD cutChoice, cutCount;
    };
    const Case cases[] = {
        {"caller's cut shown and kept", 0, -1, {0, 12, 7}, 12, 12, 2},
        {"another cut of the same paper", 0, 7, {0, 12, 7}, 12, 7, 3},
        {"cut of another paper", 523, 3, {5, 3}, 5, 3, 6},
        // No cut matches: the count stays as the sheet's device mode had it (the caller's 9
        // was made the 4x6's own, 0, when the sheet took the caller's device mode).
        {"paper without cuts", 600, -1, {}, -1, 0, 0},
    };
    for (const auto& c : cases) {
        DriverDevMode input = DefaultDevMode();
        input.dm.dmPaperSize = 530;
        input.priv.cut_choice = 12;
        input.priv.cutcount_div = 9;  // none of the cut counts
        DriverDevMode output{};
        std::vector<LRESULT> list;
        LRESULT shown = -2;
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            HWND cuts = Ctl(sheet, 332);
            if (c.paper) user.Choose(Ctl(sheet, 111), IndexOfData(Ctl(sheet, 111), c.paper));
            list = ItemData(cuts);
            const LRESULT at = SendMessageW(cuts, CB_GETCURSEL, 0, 0);
            shown = at == CB_ERR ? -1 : SendMessageW(cuts, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
            if (c.cut >= 0) user.Choose(cuts, IndexOfData(cuts, c.cut));
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(list, c.list) << c.name;
        if (!c.paper) {
            EXPECT_EQ(shown, c.shown) << c.name;
        }
        EXPECT_EQ(output.priv.cut_choice, c.cutChoice) << c.name;
        EXPECT_EQ(output.priv.cutcount_div, c.cutCount) << c.name;
    }
}

// Restore defaults takes the mounted paper, with its sizes, name, borders and the selected
// cut of its cut feature, in place of the model's default paper.
TEST_F(MainPagePapersTest, RestoreDefaultsTakesTheMountedPaper) {
    UseFreshDescription(PaperPages(0));
    struct Case {
        const char* name;
        BYTE media;
        SHORT paper;
        const char16_t* form;
        SHORT width, length;
        DWORD pelsWidth, pelsHeight;
        WORD borderless, freesize, cutChoice, cutCount;
    };
    const Case cases[] = {
        {"5x7 mounted", 2, 523, u"5x7", 1270, 1778, 1500, 2100, 0, 1, 3, 6},
        {"6x8 mounted, no cuts", 3, 600, u"6x8", 1524, 2032, 1800, 2400, 1, 0, 0, 0},
        // The default paper's first cut, whose count the page reads back at OK.
        {"nothing mounted", 255, 530, u"4x6", 1016, 1524, 1200, 1800, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        Mount(c.media);
        DriverDevMode input = DefaultDevMode();
        input.dm.dmPaperSize = 600;
        input.priv.cut_choice = 7;
        input.priv.cutcount_div = 9;
        input.priv.borderless = 0;
        input.priv.paper_freesize = 1;
        DriverDevMode output{};
        LRESULT shown = 0;
        DriverDevMode working{};
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            user.Choose(Ctl(sheet, 111), IndexOfData(Ctl(sheet, 111), 530));
            user.Click(Ctl(sheet, 200));
            shown = SelData(sheet, 111);
            auto* context = reinterpret_cast<ui::UiContext*>(GetWindowLongPtrW(GetParent(Ctl(sheet, 200)), DWLP_USER));
            if (context) working = context->devMode;
        }, IDOK), IDOK) << c.name;
        EXPECT_EQ(shown, c.paper) << c.name;
        // The restored fields as the page holds them before OK reads the controls again.
        EXPECT_EQ(std::u16string(working.dm.dmFormName), c.form) << c.name;
        if (c.media != 255) {
            EXPECT_EQ(working.priv.cut_choice, c.cutChoice) << c.name;
            EXPECT_EQ(working.priv.cutcount_div, c.cutCount) << c.name;
        }
        EXPECT_EQ(output.dm.dmPaperSize, c.paper) << c.name;
        EXPECT_EQ(std::u16string(output.dm.dmFormName), c.form) << c.name;
        EXPECT_EQ(output.dm.dmPaperWidth, c.width) << c.name;
        EXPECT_EQ(output.dm.dmPaperLength, c.length) << c.name;
        EXPECT_EQ(output.dm.dmPelsWidth, c.pelsWidth) << c.name;
        EXPECT_EQ(output.dm.dmPelsHeight, c.pelsHeight) << c.name;
        EXPECT_EQ(output.priv.borderless, c.borderless) << c.name;
        EXPECT_EQ(output.priv.paper_freesize, c.freesize) << c.name;
        EXPECT_EQ(output.priv.cut_choice, c.cutChoice) << c.name;
        EXPECT_EQ(output.priv.cutcount_div, c.cutCount) << c.name;
    }
}

// The lists show the model's options in the model's order, which here is neither the order
// of their values nor that of their names.
TEST_F(MainPagePapersTest, ListsKeepTheModelsOrder) {
    DescriptionBuilder b = PaperPages(0);
    b.Choices(FEATURE_LAMINATE, {{u"Matte", 2, 0}, {u"Glossy", 0, 0}, {u"Satin", 1, 0}});
    b.Choices(FEATURE_INTERPOLATION, {{u"Smooth", 2, 0}, {u"Bilinear", 0, 0}, {u"Nearest", 1, 0}});
    b.Choices(FEATURE_SCREEN_ORDER, {{u"Down", 2, 0}, {u"Across", 1, 0}});
    UseFreshDescription(b);
    DriverDevMode output{};
    std::vector<LRESULT> papers, laminations, interpolations, orders;
    std::u16string firstLamination;
    EXPECT_EQ(Run(DefaultDevMode(), output, [&](HWND sheet) {
        papers = ItemData(Ctl(sheet, 111));
        laminations = ItemData(Ctl(sheet, 331));
        interpolations = ItemData(Ctl(sheet, 503));
        orders = ItemData(Ctl(sheet, 514));
        WCHAR text[32] = {};
        SendMessageW(Ctl(sheet, 331), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        firstLamination = text;
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(papers, (std::vector<LRESULT>{530, 523, 600}));
    EXPECT_EQ(laminations, (std::vector<LRESULT>{2, 0, 1}));
    EXPECT_EQ(firstLamination, u"Matte");
    EXPECT_EQ(interpolations, (std::vector<LRESULT>{2, 0, 1}));
    EXPECT_EQ(orders, (std::vector<LRESULT>{2, 1}));
}

}  // namespace
}  // namespace ui_test
#endif
