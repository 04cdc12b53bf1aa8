// The modal property sheet as a user drives it: which page hears what, in which order, over
// pages that are made only once they are shown; and the messages pages send their sheet.
#include "property_sheet_fixture.h"

namespace sheet_test {
namespace {

using platform::user::ScriptedUser;

// One row of the flow table. `configure` adjusts the three page plans before the sheet runs, and
// `steps` drives the open sheet; the test body skips either one when it is null. `press` is handed
// to Run as the button that ends the run, `result` is what Run must return, and `expected` is the
// whole of `g_log` afterwards.
struct FlowCase {
    const char* name;
    std::function<void(PagePlan& first, PagePlan& second, PagePlan& third)> configure;
    std::function<void(ScriptedUser& user, HWND sheet)> steps;
    INT press;
    INT_PTR result;
    Log expected;
};

// Selects the tab at the given index through the scripted user on the sheet's tab control, not
// with a message that sets the selection, so the sheet hears the choice as a user's choice.
void ChooseTab(ScriptedUser& user, HWND sheet, int index) { user.Choose(TabOf(sheet), index); }

// Every page gets PSPCB_ADDREF in page order before any page is shown, even pages the run never
// shows, so each flow log starts with these three.
const Log kMade = {"First PSPCB_ADDREF", "Second PSPCB_ADDREF", "Third PSPCB_ADDREF"};

// Concatenates the logs in the order given, so each expected log is built from the shared pieces
// plus the part that is particular to its case.
Log Join(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The start page is shown in this order: the page callback's create, then the dialog's init, then
// PSN_SETACTIVE. Other pages only log their own create and init when they are first visited.
const Log kFirstShown = {"First PSPCB_CREATE", "First WM_INITDIALOG", "First PSN_SETACTIVE"};
// Releases in page order, which holds only when every page was created; the two cases where the
// sheet drops a page spell out a different release order.
const Log kReleased = {"First PSPCB_RELEASE", "Second PSPCB_RELEASE", "Third PSPCB_RELEASE"};

const FlowCase kFlows[] = {
    {"OkOnTheStartPage", nullptr, nullptr, IDOK, 1,
     Join({kMade, kFirstShown, {"First PSN_KILLACTIVE", "First PSN_APPLY 1", "First WM_DESTROY"}, kReleased})},
    {"CancelOnTheStartPage", nullptr, nullptr, IDCANCEL, 0,
     Join({kMade, kFirstShown, {"First PSN_QUERYCANCEL", "First PSN_RESET 0", "First WM_DESTROY"}, kReleased})},
    {"OkAfterVisitingTheThirdPage", nullptr, [](ScriptedUser& user, HWND sheet) { ChooseTab(user, sheet, 2); }, IDOK,
     1,
     Join({kMade, kFirstShown,
           {"First PSN_KILLACTIVE", "Third PSPCB_CREATE", "Third WM_INITDIALOG", "Third PSN_SETACTIVE",
            "Third PSN_KILLACTIVE", "First PSN_APPLY 1", "Third PSN_APPLY 1", "First WM_DESTROY", "Third WM_DESTROY"},
           kReleased})},
    {"ApplyThenCancel", nullptr,
     [](ScriptedUser& user, HWND sheet) {
         // Visiting the second page creates it, so it has a window to report as changed and it
         // joins the apply.
         ChooseTab(user, sheet, 1);
         // Enables Apply. In the expected log, Apply sends "PSN_APPLY 0" to both pages, whereas OK
         // sends 1 in the other cases.
         PropSheet_Changed(sheet, CurrentPage(sheet));
         user.Click(GetDlgItem(sheet, IDC_PROPSHEET_APPLY));
         // After Apply the button is disabled again and the sheet stays open. Cancelling
         // afterwards still returns 1, because an apply already happened.
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDC_PROPSHEET_APPLY)));
         EXPECT_TRUE(IsWindowVisible(sheet));
     },
     IDCANCEL, 1,
     Join({kMade, kFirstShown,
           {"First PSN_KILLACTIVE", "Second PSPCB_CREATE", "Second WM_INITDIALOG", "Second PSN_SETACTIVE",
            "Second PSN_KILLACTIVE", "First PSN_APPLY 0", "Second PSN_APPLY 0", "Second PSN_QUERYCANCEL",
            "First PSN_RESET 0", "Second PSN_RESET 0", "First WM_DESTROY", "Second WM_DESTROY"},
           kReleased})},
    {"APageRefusesToBeLeft", [](PagePlan& first, PagePlan&, PagePlan&) { first.refuseKill = TRUE; },
     [](ScriptedUser& user, HWND sheet) {
         // `first` refuses PSN_KILLACTIVE, so the tab stays at 0 and the second page is never
         // created; the log has no Second PSPCB_CREATE.
         ChooseTab(user, sheet, 1);
         EXPECT_EQ(CurrentTab(sheet), 0);
         // OK must also leave the current page first. That is refused again, so the log holds two
         // KILLACTIVEs, no PSN_APPLY is sent and the sheet stays open.
         user.Click(GetDlgItem(sheet, IDOK));
         EXPECT_TRUE(IsWindowVisible(sheet));
         EXPECT_EQ(CurrentTab(sheet), 0);
     },
     IDCANCEL, 0,
     Join({kMade, kFirstShown,
           {"First PSN_KILLACTIVE", "First PSN_KILLACTIVE", "First PSN_QUERYCANCEL", "First PSN_RESET 0",
            "First WM_DESTROY"},
           kReleased})},
    {"InvalidApplyShowsTheRefusingPage",
     [](PagePlan&, PagePlan& second, PagePlan&) { second.applyAnswer = PSNRET_INVALID; },
     [](ScriptedUser& user, HWND sheet) {
         // Going to the second page and back creates it, so both pages are asked to apply when OK
         // is pressed.
         ChooseTab(user, sheet, 1);
         ChooseTab(user, sheet, 0);
         // The first page applies, then the second answers PSNRET_INVALID. The sheet stays open
         // and shows the refusing page ("Second PSN_SETACTIVE") without sending the first page a
         // PSN_KILLACTIVE in between.
         user.Click(GetDlgItem(sheet, IDOK));
         EXPECT_TRUE(IsWindowVisible(sheet));
         EXPECT_EQ(CurrentTab(sheet), 1);
     },
     IDCANCEL, 0,
     Join({kMade, kFirstShown,
           {"First PSN_KILLACTIVE", "Second PSPCB_CREATE", "Second WM_INITDIALOG", "Second PSN_SETACTIVE",
            "Second PSN_KILLACTIVE", "First PSN_SETACTIVE", "First PSN_KILLACTIVE", "First PSN_APPLY 1",
            "Second PSN_APPLY 1", "Second PSN_SETACTIVE", "Second PSN_QUERYCANCEL", "First PSN_RESET 0",
            "Second PSN_RESET 0", "First WM_DESTROY", "Second WM_DESTROY"},
           kReleased})},
    {"InvalidApplyWithoutChangingPage",
     [](PagePlan& first, PagePlan&, PagePlan&) { first.applyAnswer = PSNRET_INVALID_NOCHANGEPAGE; },
     [](ScriptedUser& user, HWND sheet) {
         // The second page is current when OK is pressed. The first page's
         // PSNRET_INVALID_NOCHANGEPAGE stops the apply before the second page gets PSN_APPLY, and
         // the tab stays at 1 with no PSN_SETACTIVE sent to anyone.
         ChooseTab(user, sheet, 1);
         user.Click(GetDlgItem(sheet, IDOK));
         EXPECT_TRUE(IsWindowVisible(sheet));
         EXPECT_EQ(CurrentTab(sheet), 1);
     },
     IDCANCEL, 0,
     Join({kMade, kFirstShown,
           {"First PSN_KILLACTIVE", "Second PSPCB_CREATE", "Second WM_INITDIALOG", "Second PSN_SETACTIVE",
            "Second PSN_KILLACTIVE", "First PSN_APPLY 1", "Second PSN_QUERYCANCEL", "First PSN_RESET 0",
            "Second PSN_RESET 0", "First WM_DESTROY", "Second WM_DESTROY"},
           kReleased})},
    {"AStartPageThatPassesGivesWayToTheNext", [](PagePlan& first, PagePlan&, PagePlan&) { first.setActive = -1; },
     [](ScriptedUser&, HWND sheet) { EXPECT_EQ(CurrentTab(sheet), 1); }, IDOK, 1,
     Join({kMade, kFirstShown,
           {"Second PSPCB_CREATE", "Second WM_INITDIALOG", "Second PSN_SETACTIVE", "Second PSN_KILLACTIVE",
            "First PSN_APPLY 1", "Second PSN_APPLY 1", "First WM_DESTROY", "Second WM_DESTROY"},
           kReleased})},
    {"APageAnsweringATemplateNumberSendsThere",
     [](PagePlan&, PagePlan& second, PagePlan&) { second.setActive = 12; },
     [](ScriptedUser& user, HWND sheet) {
         // `second.setActive` is 12, the template id that PSM_INDEXTOID reports for index 2 in a
         // later test, so the sheet skips ahead to the third page. The second page is never sent
         // PSN_KILLACTIVE.
         ChooseTab(user, sheet, 1);
         EXPECT_EQ(CurrentTab(sheet), 2);
     },
     IDCANCEL, 0,
     Join({kMade, kFirstShown,
           {"First PSN_KILLACTIVE", "Second PSPCB_CREATE", "Second WM_INITDIALOG", "Second PSN_SETACTIVE",
            "Third PSPCB_CREATE", "Third WM_INITDIALOG", "Third PSN_SETACTIVE", "Third PSN_QUERYCANCEL",
            "First PSN_RESET 0", "Second PSN_RESET 0", "Third PSN_RESET 0", "First WM_DESTROY", "Second WM_DESTROY",
            "Third WM_DESTROY"},
           kReleased})},
    {"APageWithoutItsTemplateLeavesTheSheet",
     [](PagePlan&, PagePlan& second, PagePlan&) { second.templateId = 99; },
     [](ScriptedUser& user, HWND sheet) {
         // With template id 99, the second page logs its create but no WM_INITDIALOG follows. The
         // sheet then drops that page: two tabs remain, tab 1 is now the third page, and no page
         // exists at index 2. The dropped page is released last.
         ChooseTab(user, sheet, 1);
         EXPECT_EQ(SendMessageW(TabOf(sheet), TCM_GETITEMCOUNT, 0, 0), 2);
         EXPECT_EQ(CurrentTab(sheet), 1);
         EXPECT_EQ(PropSheet_IndexToPage(sheet, 2), nullptr);
     },
     IDOK, 1,
     Join({kMade, kFirstShown,
           {"First PSN_KILLACTIVE", "Second PSPCB_CREATE", "Third PSPCB_CREATE", "Third WM_INITDIALOG",
            "Third PSN_SETACTIVE", "Third PSN_KILLACTIVE", "First PSN_APPLY 1", "Third PSN_APPLY 1",
            "First WM_DESTROY", "Third WM_DESTROY", "First PSPCB_RELEASE", "Third PSPCB_RELEASE",
            "Second PSPCB_RELEASE"}})},
    {"ACallbackRefusingCreationLeavesTheSheet",
     [](PagePlan& first, PagePlan&, PagePlan&) { first.createAnswer = 0; },
     [](ScriptedUser&, HWND sheet) {
         // `first` answers 0 to PSPCB_CREATE, so the sheet drops it at start-up and shows the
         // second page at tab 0 instead; the dropped page is again released last.
         EXPECT_EQ(SendMessageW(TabOf(sheet), TCM_GETITEMCOUNT, 0, 0), 2);
         EXPECT_EQ(CurrentTab(sheet), 0);
     },
     IDOK, 1,
     Join({kMade,
           {"First PSPCB_CREATE", "Second PSPCB_CREATE", "Second WM_INITDIALOG", "Second PSN_SETACTIVE",
            "Second PSN_KILLACTIVE", "Second PSN_APPLY 1", "Second WM_DESTROY", "Second PSPCB_RELEASE",
            "Third PSPCB_RELEASE", "First PSPCB_RELEASE"}})},
};

class SheetFlowTest : public PropertySheetTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(SheetFlowTest, PagesHearWhatTheUserDoesInOrder) {
    const FlowCase& c = GetParam();
    // Runs before Run, since Run builds the sheet from these plans.
    if (c.configure) c.configure(first, second, third);
    auto steps = c.steps;
    // Run opens a sheet over the given pages, calls the lambda while it is open, then ends it with
    // `c.press`.
    INT_PTR result = Run({&first, &second, &third},
                         [&](HWND sheet) {
                             if (steps) steps(user, sheet);
                         },
                         c.press);
    EXPECT_EQ(result, c.result);
    // Compares the entire log, so any extra, missing or reordered notification fails the case.
    EXPECT_EQ(g_log, c.expected);
}

// Each instance is named after its row's `name` field.
INSTANTIATE_TEST_SUITE_P(Flows, SheetFlowTest, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertySheetTest, ControlsOfTheShownPageAreTheScriptedUsersToUse) {
    INT_PTR result = Run({&first, &second},
                         [&](HWND sheet) {
                             // Control 100 is looked up in the shown page. Both pages have a
                             // control 100, so the parent check proves the lookup follows the
                             // current page.
                             HWND edit = ScriptedUser::Control(sheet, 100);
                             ASSERT_EQ(GetParent(edit), first.window);
                             // The text typed on the first page survives switching away from it,
                             // and it is reported as `first.applied` when OK applies.
                             user.Type(edit, u"42");
                             ChooseTab(user, sheet, 1);
                             // After the switch, the same id resolves to the second page's
                             // control.
                             edit = ScriptedUser::Control(sheet, 100);
                             ASSERT_EQ(GetParent(edit), second.window);
                             user.Type(edit, u"7");
                             // Control 101 on the second page acts as a check box that a click
                             // checks.
                             user.Click(ScriptedUser::Control(sheet, 101));
                             EXPECT_EQ(IsDlgButtonChecked(second.window, 101), BST_CHECKED);
                         },
                         IDOK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(first.applied, u"42");
    EXPECT_EQ(second.applied, u"7");
}

TEST_F(PropertySheetTest, PagesMoveTheSheetAndAskTheirSiblings) {
    // These are the answers each page gives to PSM_QUERYSIBLINGS; `first` keeps its default.
    second.querySiblings = 5;
    third.querySiblings = 9;
    INT_PTR result = Run({&first, &second, &third},
                         [&](HWND sheet) {
                             EXPECT_EQ(CurrentPage(sheet), first.window);
                             // With a null handle the sheet selects the page by index.
                             EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
                             EXPECT_EQ(CurrentPage(sheet), second.window);
                             EXPECT_EQ(CurrentTab(sheet), 1);
                             HPROPSHEETPAGE firstPage = PropSheet_IndexToPage(sheet, 0);
                             // When both a handle and an index are given, the index 2 is ignored.
                             EXPECT_TRUE(PropSheet_SetCurSel(sheet, firstPage, 2));  // the handle wins
                             EXPECT_EQ(CurrentPage(sheet), first.window);
                             // Index 7 is past the three pages, so the call fails and the current
                             // page stays as it was.
                             EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 7));
                             EXPECT_EQ(PropSheet_HwndToIndex(sheet, second.window), 1);
                             // Pages are made only when shown, so the third page has no window
                             // yet.
                             EXPECT_EQ(PropSheet_IndexToHwnd(sheet, 2), nullptr);  // never shown
                             EXPECT_EQ(PropSheet_PageToIndex(sheet, firstPage), 0);
                             // Maps template id 11 to index 1, and the next line maps index 2 to
                             // template 12.
                             EXPECT_EQ(SendMessageW(sheet, PSM_IDTOINDEX, 0, 11), 1);
                             EXPECT_EQ(SendMessageW(sheet, PSM_INDEXTOID, 2, 0), 12);
                             g_log.clear();
                             // The query stops at the first nonzero answer. The first page does
                             // not stop it, the second answers 5, and the third, which would
                             // answer 9, is never asked.
                             EXPECT_EQ(PropSheet_QuerySiblings(sheet, 1, 2), 5);
                             EXPECT_EQ(g_log, (Log{"First PSM_QUERYSIBLINGS", "Second PSM_QUERYSIBLINGS"}));
                             g_log.clear();
                         },
                         IDCANCEL);
    EXPECT_EQ(result, 0);
}

TEST_F(PropertySheetTest, ChangedPagesEnableApply) {
    Run({&first, &second},
        [&](HWND sheet) {
            HWND apply = GetDlgItem(sheet, IDC_PROPSHEET_APPLY);
            ASSERT_NE(apply, nullptr);
            struct Step {
                const char* name;
                UINT message;
                HWND page;
                bool enabled;
            };
            // The second page is shown first so that it has a window to name in PSM_CHANGED.
            ChooseTab(user, sheet, 1);
            // The steps are applied in order, each on top of the last. Apply stays enabled while
            // any page is still marked changed, and naming a window that is not a page leaves the
            // button's state as it was.
            const Step steps[] = {
                {"at first", 0, nullptr, false},
                {"a page changed", PSM_CHANGED, first.window, true},
                {"another page changed", PSM_CHANGED, second.window, true},
                {"one page unchanged", PSM_UNCHANGED, first.window, true},
                {"both unchanged", PSM_UNCHANGED, second.window, false},
                {"a window that is no page", PSM_CHANGED, apply, false},
            };
            for (const Step& step : steps) {
                if (step.message) SendMessageW(sheet, step.message, reinterpret_cast<WPARAM>(step.page), 0);
                // `!= FALSE` turns the BOOL into a bool so it can be compared with the expected
                // value.
                EXPECT_EQ(IsWindowEnabled(apply) != FALSE, step.enabled) << step.name;
            }
        },
        IDCANCEL);
}

TEST_F(PropertySheetTest, TitlesOfTabsAndSheet) {
    // `first` is described without PSP_USETITLE; its tab still reads "First".
    std::vector<PROPSHEETPAGEW> pages{Describe(first), Describe(second, PSP_USETITLE), Describe(third, PSP_USETITLE)};
    pages[1].pszTitle = u"Named";
    // A title given as resource id 50 is loaded as a string; the expected tab text shows what it
    // loads.
    pages[2].pszTitle = MAKEINTRESOURCEW(50);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    // PSH_PROPTITLE makes the caption read "Printer Properties" rather than "Printer".
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
    header.pszCaption = u"Printer";
    header.nPages = 3;
    header.ppsp = pages.data();
    // The callback runs once the sheet's dialog is open, then the scripted user presses Cancel.
    user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) {
        auto caption = [&] {
            WCHAR text[64] = {};
            GetWindowTextW(sheet, text, 64);
            return std::u16string(text);
        };
        EXPECT_EQ(caption(), u"Printer Properties");
        const char16_t* expected[] = {u"First", u"Named", u"Titled from a string"};
        for (int i = 0; i < 3; ++i) {
            WCHAR text[64] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            EXPECT_TRUE(SendMessageW(TabOf(sheet), TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item)));
            EXPECT_EQ(std::u16string(text), expected[i]) << i;
        }
        // With flags 0 the title is used exactly as given.
        PropSheet_SetTitle(sheet, 0, u"Plain");
        EXPECT_EQ(caption(), u"Plain");
        PropSheet_SetTitle(sheet, PSH_PROPTITLE, MAKEINTRESOURCEW(50));
        EXPECT_EQ(caption(), u"Titled from a string Properties");
        // A null title with PSH_PROPTITLE leaves only the suffix, "Properties".
        PropSheet_SetTitle(sheet, PSH_PROPTITLE, nullptr);
        EXPECT_EQ(caption(), u"Properties");
    }, IDCANCEL);
    // The sheet was cancelled without any apply, so PropertySheetW returns 0.
    EXPECT_EQ(PropertySheetW(&header), 0);
}

// `flags` may add PSH_USEPSTARTPAGE, and `start` or `startTitle` names the page to open on.
// `shown` is the tab expected to be current, and it is also the only page that gets a window.
struct StartCase {
    const char* name;
    DWORD flags;
    UINT start;
    const char16_t* startTitle;
    INT shown;
};

const StartCase kStarts[] = {
    {"FirstByDefault", 0, 0, nullptr, 0},
    {"ByIndex", 0, 2, nullptr, 2},
    {"IndexOutOfRangeGivesTheFirst", 0, 9, nullptr, 0},
    {"ByTitle", PSH_USEPSTARTPAGE, 0, u"Second", 1},
    {"UnknownTitleGivesTheFirst", PSH_USEPSTARTPAGE, 0, u"None", 0},
};

class SheetStartTest : public PropertySheetTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SheetStartTest, TheStartPageIsTheOnlyOneMade) {
    const StartCase& c = GetParam();
    std::vector<PROPSHEETPAGEW> pages{Describe(first), Describe(second), Describe(third)};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | c.flags;
    header.nPages = 3;
    // `pStartPage` and `nStartPage` share storage in the header, so only one of them is set;
    // PSH_USEPSTARTPAGE decides which one the sheet reads.
    if (c.startTitle) header.pStartPage = c.startTitle;
    else header.nStartPage = c.start;
    header.ppsp = pages.data();
    user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) {
        EXPECT_EQ(CurrentTab(sheet), c.shown);
        PagePlan* plans[] = {&first, &second, &third};
        // Pages are made only when shown, so every page except the start page still has a null
        // window.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(plans[i]->window != nullptr, i == c.shown) << i;
    }, IDCANCEL);
    EXPECT_EQ(PropertySheetW(&header), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, SheetStartTest, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    std::function<void(HWND sheet)> steps;
    INT press;
    INT_PTR result;
};

// Cancel after an apply still returns 1. The reboot and restart requests replace the result only
// on OK, and a restart request followed by Cancel gives 0. Rows with `press` 0 end the sheet from
// their own steps.
const AnswerCase kAnswers[] = {
    {"OkWithoutChanges", nullptr, IDOK, 1},
    {"CancelWithoutApply", nullptr, IDCANCEL, 0},
    {"CancelAfterApply", [](HWND sheet) { EXPECT_TRUE(PropSheet_Apply(sheet)); }, IDCANCEL, 1},
    {"RebootAsked", [](HWND sheet) { PropSheet_RebootSystem(sheet); }, IDOK, ID_PSREBOOTSYSTEM},
    {"RestartAsked", [](HWND sheet) { PropSheet_RestartWindows(sheet); }, IDOK, ID_PSRESTARTWINDOWS},
    {"RestartAskedButCancelled", [](HWND sheet) { PropSheet_RestartWindows(sheet); }, IDCANCEL, 0},
    {"OkPressedByMessage", [](HWND sheet) { PropSheet_PressButton(sheet, PSBTN_OK); }, 0, 1},
    {"CancelPressedByMessage", [](HWND sheet) { PropSheet_PressButton(sheet, PSBTN_CANCEL); }, 0, 0},
    {"CloseBox", [](HWND sheet) { PostMessageW(sheet, WM_CLOSE, 0, 0); }, 0, 0},
};

class SheetAnswerTest : public PropertySheetTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SheetAnswerTest, PropertySheetAnswersAsDocumented) {
    const AnswerCase& c = GetParam();
    INT_PTR result = Run({&first},
                         [&](HWND sheet) {
                             if (c.steps) c.steps(sheet);
                             // Pump lets the messages queued by the steps, such as the posted
                             // WM_CLOSE, be handled while the sheet is still open.
                             user.Pump();
                         },
                         c.press);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Answers, SheetAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertySheetTest, TheCloseBoxResetsWithTrue) {
    // The close box resets with "PSN_RESET 1", whereas the Cancel button gives "PSN_RESET 0" in
    // the flow cases.
    Run({&first}, [](HWND sheet) { SendMessageW(sheet, WM_CLOSE, 0, 0); }, 0);
    EXPECT_EQ(g_log, Join({{"First PSPCB_ADDREF"}, kFirstShown,
                           {"First PSN_QUERYCANCEL", "First PSN_RESET 1", "First WM_DESTROY", "First PSPCB_RELEASE"}}));
}

TEST_F(PropertySheetTest, APageMayRefuseCancel) {
    first.refuseCancel = TRUE;
    Run({&first},
        [&](HWND sheet) {
            // `first` answers PSN_QUERYCANCEL with TRUE, so this Cancel is refused and no reset
            // follows. Clearing `refuseCancel` lets the final Cancel through, which is why the log
            // has two queries and one reset.
            user.Click(GetDlgItem(sheet, IDCANCEL));
            EXPECT_TRUE(IsWindowVisible(sheet));
            first.refuseCancel = FALSE;
        },
        IDCANCEL);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "First PSN_QUERYCANCEL"), 2);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "First PSN_RESET 0"), 1);
}

TEST_F(PropertySheetTest, WithoutApplyNowThereIsNoApplyButton) {
    // PSH_NOAPPLYNOW is passed to Run as an extra header flag.
    Run({&first}, [](HWND sheet) { EXPECT_EQ(GetDlgItem(sheet, IDC_PROPSHEET_APPLY), nullptr); }, IDOK,
        PSH_NOAPPLYNOW);
}

TEST_F(PropertySheetTest, TheSheetIsOwnedAndItsOwnerDisabledWhileItRuns) {
    HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    std::vector<PROPSHEETPAGEW> pages{Describe(first)};
    PROPSHEETHEADERW header{};
    // A header sized as the first version is still accepted.
    header.dwSize = PROPSHEETHEADERW_V1_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.nPages = 1;
    header.ppsp = pages.data();
    user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) {
        EXPECT_EQ(GetWindow(sheet, GW_OWNER), owner);
        // The owner stays disabled while the modal sheet runs, and it is enabled again once
        // PropertySheetW returns.
        EXPECT_FALSE(IsWindowEnabled(owner));
    }, IDOK);
    EXPECT_EQ(PropertySheetW(&header), 1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

}  // namespace
}  // namespace sheet_test

namespace sheet_test {
namespace {

TEST_F(PropertySheetTest, TheShownPageIsDrawnOverTheTabControl) {
    Run({&first, &second},
        [&](HWND sheet) {
            for (int tab : {0, 1}) {
                user.Choose(TabOf(sheet), tab);
                HWND edit = ScriptedUser::Control(sheet, 100);
                RECT r{};
                GetClientRect(edit, &r);
                // Treating the RECT as two POINTs converts the edit's client rectangle into the
                // sheet's coordinates.
                MapWindowPoints(edit, sheet, reinterpret_cast<POINT*>(&r), 2);
                platform::user::WindowSnapshot picture(sheet);
                ASSERT_TRUE(picture.Valid());
                // For each tab, more than half of the edit's area must be in the window colour, so
                // the shown page is drawn above the tab control rather than hidden under it.
                EXPECT_GT(picture.Count(r, GetSysColor(COLOR_WINDOW)), (r.right - r.left) * (r.bottom - r.top) / 2)
                    << "page " << tab;
            }
        },
        IDCANCEL);
}

}  // namespace
}  // namespace sheet_test

namespace sheet_test {
namespace {

TEST_F(PropertySheetTest, TheFocusLeavesAPageThatIsHidden) {
    Run({&first, &second},
        [&](HWND sheet) {
            // The focus starts on the first page's control 100.
            user.Focus(ScriptedUser::Control(sheet, 100));
            EXPECT_EQ(GetParent(GetFocus()), first.window);
            EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
            // Hiding the first page moves the focus into the second page, either onto the page
            // itself or onto one of its children.
            EXPECT_TRUE(GetFocus() == second.window || IsChild(second.window, GetFocus()));
            HWND tab = TabOf(sheet);
            user.Focus(tab);
            user.Choose(tab, 0);
            EXPECT_EQ(GetFocus(), tab);  // a choice of tab keeps the focus on the tabs
        },
        IDCANCEL);
}

}  // namespace
}  // namespace sheet_test
