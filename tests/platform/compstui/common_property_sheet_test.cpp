// The common property sheet interface as a printer interface library uses it: groups that
// add pages and further groups at INIT, results handed up from the pages (also while a page
// is being made), and what CommonPropertySheetUIW answers and stores.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "live_objects.h"
#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "platform/user_hooks.h"
#include "windows.h"

namespace {

using platform::user::ScriptedUser;
using Log = std::vector<std::string>;

// Preset as the last error before a call, so that a later GetLastError shows what the call itself
// left behind.
constexpr DWORD kSentinelError = 0xC0FFEEu;
// Run writes this into the caller's result before each call, so a test can tell whether the
// interface stored a result or left it untouched.
constexpr DWORD kSentinelResult = 0x5EEDu;
// Run registers no scripted answer for the sheet dialog when press has this value.
constexpr INT kNoSheet = -1;  // no sheet opens: nothing is pressed

// Every page and group callback appends one entry here; SetUp clears it, and the flow cases
// compare the whole log, order included, against their expected list.
Log g_log;

// Entries are the name, one space, then the event, for example "layout PSN_APPLY".
void Write(const char* who, const std::string& what) { g_log.push_back(std::string(who) + " " + what); }

// A page and what it does with the common interface.
struct PagePlan {
    const char* name = "";
    // Resource id of the page's dialog template; layout uses 10 and colour 11, and a test sets 99
    // so that the sheet cannot build the page.
    WORD templateId = 10;
    bool described = false;      // added with CPSFUNC_ADD_PROPSHEETPAGEW, else as a handle
    bool resultAtApply = false;  // CPSFUNC_SET_RESULT (CPSUI_OK) at PSN_APPLY
    bool resultAtInit = false;   // ... at WM_INITDIALOG
    // What the page knows of the interface: its group, its own handle and the callback.
    HANDLE group = nullptr;
    // The interface's handle for this page, as returned by the add call; it is passed back as the
    // lParam of CPSFUNC_SET_RESULT.
    HANDLE handle = nullptr;
    PFNCOMPROPSHEET callback = nullptr;
};

// The answer logged is the number of groups that took the result: 1 with root alone, 2 when inner
// and root both hear it, and 1 when inner answers 0 so root never hears it.
void SetResultOk(PagePlan& plan) {
    LONG_PTR called = plan.callback(plan.group, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(plan.handle), CPSUI_OK);
    Write(plan.name, "SET_RESULT called " + std::to_string(called));
}

// The plan lives in DWLP_USER and is stored only at WM_INITDIALOG, so messages that arrive before
// it find a null plan and are ignored at the check below.
INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    auto* plan = reinterpret_cast<PagePlan*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        // At WM_INITDIALOG lParam is the page description, and its lParam is the plan pointer that
        // Describe stored.
        auto* description = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        plan = reinterpret_cast<PagePlan*>(description->lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(plan));
        Write(plan->name, "WM_INITDIALOG");
        // Only pages added by description are checked, comparing the PSPINFO found through the
        // init lParam with the group, handle and callback that AddPage recorded.
        if (plan->described) {
            PPSPINFO info = PPSPINFO_FROM_WM_INITDIALOG_LPARAM(lParam);
            EXPECT_EQ(info->cbSize, sizeof(PSPINFO));
            EXPECT_EQ(info->hComPropSheet, plan->group);
            EXPECT_EQ(info->hCPSUIPage, plan->handle);
            EXPECT_EQ(info->pfnComPropSheet, plan->callback);
        }
        // The add call has already returned by now, so plan->handle is set and the result can name
        // this page while its dialog is still being made.
        if (plan->resultAtInit) SetResultOk(*plan);
        return TRUE;
    }
    if (!plan) return FALSE;
    if (message == WM_DESTROY) Write(plan->name, "WM_DESTROY");
    // PSN_APPLY is the only notification handled; it reaches the page only when OK is pressed,
    // never on cancel.
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY) {
        Write(plan->name, "PSN_APPLY");
        if (plan->resultAtApply) SetResultOk(*plan);
    }
    return FALSE;
}

// PSP_USECALLBACK makes the sheet call this function; logging PSPCB_RELEASE shows each page being
// freed, including pages whose dialog was never made.
UINT CALLBACK PageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
    if (message == PSPCB_RELEASE) Write(reinterpret_cast<PagePlan*>(page->lParam)->name, "PSPCB_RELEASE");
    return 1;
}

// The description points at the plan through lParam, so the plan must outlive the page; plans here
// are fixture members or statics.
PROPSHEETPAGEW Describe(PagePlan& plan) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_USECALLBACK;
    page.pszTemplate = MAKEINTRESOURCEW(plan.templateId);
    page.pfnDlgProc = PageProc;
    page.lParam = reinterpret_cast<LPARAM>(&plan);
    page.pfnCallback = PageCallback;
    return page;
}

// A group: its function's answers and what it adds at INIT.
struct GroupPlan {
    const char* name = "";
    // Returned at INIT; both -1 and 0 count as a refusal, so no sheet opens and
    // CommonPropertySheetUIW answers CPSUI_CANCEL.
    LONG initAnswer = 1;
    // Returned when a page's result arrives; 0 keeps the result from going on to the enclosing
    // group.
    LONG setResultAnswer = 1;
    std::vector<PagePlan*> pages;
    std::vector<GroupPlan*> groups;
    ULONG_PTR resultAtInit = 0;  // Result stored at INIT
    // Handed back at GET_INFO_HEADER; for example PSUIHDRF_NOAPPLYNOW removes the Apply button.
    WORD headerFlags = 0;
    LPWSTR title = nullptr;
    // Run passes this as the parent window, and GET_INFO_HEADER checks it arrives as hWndParent.
    HWND owner = nullptr;
};

LONG CALLBACK GroupProc(PPROPSHEETUI_INFO info, LPARAM lParam);

// The group and callback are recorded before the add call because a described page's WM_INITDIALOG
// compares its PSPINFO against them.
void AddPage(PPROPSHEETUI_INFO info, PagePlan& page) {
    page.group = info->hComPropSheet;
    page.callback = info->pfnComPropSheet;
    PROPSHEETPAGEW description = Describe(page);
    if (page.described) {
        // The page's handle is known only once it is added; WM_INITDIALOG comes later.
        page.handle = reinterpret_cast<HANDLE>(info->pfnComPropSheet(
            info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&description), 0));
    } else {
        // A page added by handle is made here and then handed over; TearDown expects no live
        // pages, so the interface must free it even when INIT is refused.
        HPROPSHEETPAGE handle = CreatePropertySheetPageW(&description);
        page.handle = reinterpret_cast<HANDLE>(info->pfnComPropSheet(
            info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle), 0));
    }
    // A null handle means the interface refused the page.
    EXPECT_NE(page.handle, nullptr) << page.name;
}

// Serves the root and every nested group alike; each instance finds its own plan through
// lParamInit.
LONG CALLBACK GroupProc(PPROPSHEETUI_INFO info, LPARAM lParam) {
    auto* plan = reinterpret_cast<GroupPlan*>(info->lParamInit);
    EXPECT_EQ(info->cbSize, sizeof(PROPSHEETUI_INFO));
    EXPECT_EQ(info->Version, PROPSHEETUI_INFO_VERSION);
    EXPECT_EQ(info->Flags, PSUIINFO_UNICODE);
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            Write(plan->name, "INIT");
            // At INIT the lParam argument carries the same value as lParamInit.
            EXPECT_EQ(lParam, info->lParamInit);
            EXPECT_EQ(info->UserData, 0u);
            // Pages are added before nested groups, which fixes the order of INIT entries in the
            // log.
            for (PagePlan* page : plan->pages) AddPage(info, *page);
            for (GroupPlan* group : plan->groups) {
                // The nested group's INIT runs inside this call, so "inner INIT" is logged before
                // "root added inner".
                LONG_PTR added = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW,
                                                       reinterpret_cast<LPARAM>(GroupProc),
                                                       reinterpret_cast<LPARAM>(group));
                // A zero answer is logged as refused, as when the nested group answers -1 at INIT.
                Write(plan->name, std::string("added ") + group->name + (added ? "" : " refused"));
            }
            // Whatever is stored here reaches the caller even when INIT is refused: with
            // resultAtInit 7 and answer -1 the caller's result is 7.
            info->Result = plan->resultAtInit;
            return plan->initAnswer;
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            Write(plan->name, "GET_INFO_HEADER");
            auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
            EXPECT_EQ(header->cbSize, sizeof(PROPSHEETUI_INFO_HEADER));
            EXPECT_EQ(header->hWndParent, plan->owner);
            header->Flags = plan->headerFlags;
            header->pTitle = plan->title;
            return 1;
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
            Write(plan->name, "SET_RESULT " + std::to_string(result->Result));
            // The caller's result follows the root's stored Result, so a result that stops at the
            // nested group leaves the caller with CPSUI_CANCEL.
            info->Result = static_cast<ULONG_PTR>(result->Result);
            return plan->setResultAnswer;
        }
        // lParam is 1 after a sheet was shown and 0 when none was; a group that refused INIT gets
        // no DESTROY at all.
        case PROPSHEETUI_REASON_DESTROY: Write(plan->name, "DESTROY " + std::to_string(lParam)); return 1;
        // No other reason is expected in these flows, so any other fails the test.
        default: ADD_FAILURE() << "reason " << info->Reason; return -1;
    }
}

class CommonSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The warm-up run happens before gdiBefore is taken, so objects made once on first use are
        // not later counted as leaks.
        static bool warmed = false;  // system brushes and fonts are made once, on first use
        if (!warmed) {
            warmed = true;
            PagePlan page{"warm", 10};
            GroupPlan root{"warm"};
            root.pages = {&page};
            // Snapshotting the sheet makes it draw, which creates the brushes and fonts; IDOK then
            // closes it.
            user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId,
                                 [](HWND sheet) { platform::user::WindowSnapshot picture(sheet); }, IDOK);
            CommonPropertySheetUIW(nullptr, GroupProc, reinterpret_cast<LPARAM>(&root), nullptr);
        }
        // The warm-up run also wrote to the log, so it is cleared after it.
        g_log.clear();
        windowsBefore = platform::user::testing::LiveWindows();
        gdiBefore = platform::gdi::CountLiveObjects();
    }
    // Each test must leave the same number of windows, no property sheet pages, no interface nodes
    // and the GDI objects it started with.
    void TearDown() override {
        EXPECT_EQ(platform::user::testing::LiveWindows(), windowsBefore) << "windows";
        EXPECT_EQ(platform::comctl::testing::LivePropertySheetPages(), 0u) << "pages";
        EXPECT_EQ(platform::compstui::testing::LiveSheetNodes(), 0u) << "groups and pages of the interface";
        testing_support::ExpectLiveObjectsBackTo(gdiBefore);
    }

    // Runs the interface over `root`; `steps` run once the sheet waits, then `press`.
    LONG Run(GroupPlan& root, std::function<void(HWND)> steps, INT press, DWORD& result) {
        // The steps run once the sheet dialog is up, and the scripted user then presses the given
        // button.
        if (press != kNoSheet) user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, std::move(steps), press);
        result = kSentinelResult;
        return CommonPropertySheetUIW(root.owner, GroupProc, reinterpret_cast<LPARAM>(&root), &result);
    }

    // Anything the scripted user does not expect becomes a test failure.
    ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
    // Fresh plans for each test; the flow cases wire them together in configure.
    PagePlan layout{"layout", 10};
    PagePlan colour{"colour", 11};
    GroupPlan root{"root"};
    GroupPlan inner{"inner"};

private:
    size_t windowsBefore = 0;
    platform::gdi::LiveObjects gdiBefore{};
};

// configure wires the plans, steps act on the open sheet, press ends it, and answer, result and
// expected give the return value, the caller's result and the log.
struct FlowCase {
    const char* name;
    std::function<void(CommonSheetTest&, PagePlan& layout, PagePlan& colour, GroupPlan& root, GroupPlan& inner)>
        configure;
    std::function<void(HWND sheet)> steps;
    INT press;
    LONG answer;
    DWORD result;
    Log expected;
};

// Leaves root without pages or groups, so the call answers ERR_CPSUI_NO_PROPSHEETPAGE and DESTROY
// gets 0.
void Plain(CommonSheetTest&, PagePlan&, PagePlan&, GroupPlan&, GroupPlan&) {}

// Each case exercises one path through the interface; the expected logs give the exact order of
// group and page events.
const FlowCase kFlows[] = {
    {"OkWithAResultFromTheApplyingPage",
     [](auto&, PagePlan& layout, PagePlan&, GroupPlan& root, GroupPlan&) {
         layout.resultAtApply = true;
         root.pages = {&layout};
     },
     nullptr, IDOK, CPSUI_OK, CPSUI_OK,
     {"root INIT", "root GET_INFO_HEADER", "layout WM_INITDIALOG", "layout PSN_APPLY", "root SET_RESULT 1",
      "layout SET_RESULT called 1", "layout WM_DESTROY", "layout PSPCB_RELEASE", "root DESTROY 1"}},
    {"CancelLeavesTheResultCancel",
     [](auto&, PagePlan& layout, PagePlan& colour, GroupPlan& root, GroupPlan&) {
         // Cancel means PSN_APPLY never comes, so the result stays CPSUI_CANCEL though the answer
         // is CPSUI_OK; colour is never shown and logs only its release.
         layout.resultAtApply = true;
         root.pages = {&layout, &colour};
     },
     nullptr, IDCANCEL, CPSUI_OK, CPSUI_CANCEL,
     {"root INIT", "root GET_INFO_HEADER", "layout WM_INITDIALOG", "layout WM_DESTROY", "layout PSPCB_RELEASE",
      "colour PSPCB_RELEASE", "root DESTROY 1"}},
    {"InitRefusedMakesNoWindow",
     [](auto&, PagePlan& layout, PagePlan& colour, GroupPlan& root, GroupPlan&) {
         // colour is added by description and layout by handle; on refusal they are released in
         // reverse order of adding, colour first.
         colour.described = true;
         root.pages = {&layout, &colour};
         root.initAnswer = -1;
         root.resultAtInit = 7;
     },
     nullptr, kNoSheet, CPSUI_CANCEL, 7, {"root INIT", "colour PSPCB_RELEASE", "layout PSPCB_RELEASE"}},
    {"InitAnsweringZeroIsRefusedToo",
     [](auto&, PagePlan& layout, PagePlan&, GroupPlan& root, GroupPlan&) {
         root.pages = {&layout};
         // Zero refuses just as -1 does.
         root.initAnswer = 0;
     },
     nullptr, kNoSheet, CPSUI_CANCEL, CPSUI_CANCEL, {"root INIT", "layout PSPCB_RELEASE"}},
    {"NoPagesAtAll", Plain, nullptr, kNoSheet, ERR_CPSUI_NO_PROPSHEETPAGE, CPSUI_CANCEL,
     {"root INIT", "root DESTROY 0"}},
    {"AResultGoesUpThroughTheNestedGroup",
     [](auto&, PagePlan& layout, PagePlan&, GroupPlan& root, GroupPlan& inner) {
         layout.resultAtApply = true;
         inner.pages = {&layout};
         // The result climbs through inner and then root, so SetResultOk logs 2.
         root.groups = {&inner};
     },
     nullptr, IDOK, CPSUI_OK, CPSUI_OK,
     {"root INIT", "inner INIT", "root added inner", "root GET_INFO_HEADER", "layout WM_INITDIALOG",
      "layout PSN_APPLY", "inner SET_RESULT 1", "root SET_RESULT 1", "layout SET_RESULT called 2", "layout WM_DESTROY",
      "layout PSPCB_RELEASE", "inner DESTROY 1", "root DESTROY 1"}},
    {"ANestedGroupMayStopTheResult",
     [](auto&, PagePlan& layout, PagePlan&, GroupPlan& root, GroupPlan& inner) {
         layout.resultAtApply = true;
         inner.pages = {&layout};
         // inner answers 0, so root never hears the result and the caller keeps CPSUI_CANCEL.
         inner.setResultAnswer = 0;
         root.groups = {&inner};
     },
     nullptr, IDOK, CPSUI_OK, CPSUI_CANCEL,
     {"root INIT", "inner INIT", "root added inner", "root GET_INFO_HEADER", "layout WM_INITDIALOG",
      "layout PSN_APPLY", "inner SET_RESULT 1", "layout SET_RESULT called 1", "layout WM_DESTROY",
      "layout PSPCB_RELEASE", "inner DESTROY 1", "root DESTROY 1"}},
    {"ANestedGroupRefusingInitTakesItsPagesAlong",
     [](auto&, PagePlan& layout, PagePlan& colour, GroupPlan& root, GroupPlan& inner) {
         inner.pages = {&colour};
         // The refusing group's colour page is released during the add call, before "refused" is
         // logged, and the sheet shows only layout's tab.
         inner.initAnswer = -1;
         root.pages = {&layout};
         root.groups = {&inner};
     },
     [](HWND sheet) { EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0), 1); }, IDCANCEL,
     CPSUI_OK, CPSUI_CANCEL,
     {"root INIT", "inner INIT", "colour PSPCB_RELEASE", "root added inner refused", "root GET_INFO_HEADER",
      "layout WM_INITDIALOG", "layout WM_DESTROY", "layout PSPCB_RELEASE", "root DESTROY 1"}},
    {"AResultWhileThePageIsMade",
     [](auto&, PagePlan& layout, PagePlan&, GroupPlan& root, GroupPlan&) {
         layout.described = true;
         // The result is set at WM_INITDIALOG, so it holds even though the sheet is then
         // cancelled.
         layout.resultAtInit = true;
         root.pages = {&layout};
     },
     nullptr, IDCANCEL, CPSUI_OK, CPSUI_OK,
     {"root INIT", "root GET_INFO_HEADER", "layout WM_INITDIALOG", "root SET_RESULT 1", "layout SET_RESULT called 1",
      "layout WM_DESTROY", "layout PSPCB_RELEASE", "root DESTROY 1"}},
    {"APageAsksForARestart",
     [](auto&, PagePlan& layout, PagePlan&, GroupPlan& root, GroupPlan&) { root.pages = {&layout}; },
     [](HWND sheet) { PropSheet_RestartWindows(sheet); }, IDOK, CPSUI_RESTARTWINDOWS, CPSUI_CANCEL,
     {"root INIT", "root GET_INFO_HEADER", "layout WM_INITDIALOG", "layout PSN_APPLY", "layout WM_DESTROY",
      "layout PSPCB_RELEASE", "root DESTROY 1"}},
    {"APageAsksForAReboot",
     [](auto&, PagePlan& layout, PagePlan&, GroupPlan& root, GroupPlan&) { root.pages = {&layout}; },
     [](HWND sheet) { PropSheet_RebootSystem(sheet); }, IDOK, CPSUI_REBOOTSYSTEM, CPSUI_CANCEL,
     {"root INIT", "root GET_INFO_HEADER", "layout WM_INITDIALOG", "layout PSN_APPLY", "layout WM_DESTROY",
      "layout PSPCB_RELEASE", "root DESTROY 1"}},
};

class CommonSheetFlowTest : public CommonSheetTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(CommonSheetFlowTest, GroupsAndPagesHearWhatHappensInOrder) {
    const FlowCase& c = GetParam();
    // Plans are set up per case on this fixture's members before the run.
    c.configure(*this, layout, colour, root, inner);
    DWORD result = 0;
    size_t windows = platform::user::testing::LiveWindows();
    SetLastError(kSentinelError);
    LONG answer = Run(root,
                      [&](HWND sheet) {
                          // An open sheet must have created windows beyond the count taken before
                          // Run.
                          EXPECT_GT(platform::user::testing::LiveWindows(), windows);
                          if (c.steps) c.steps(sheet);
                      },
                      c.press, result);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_log, c.expected);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Flows, CommonSheetFlowTest, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommonSheetTest, TheInfoHeaderShapesTheSheet) {
    std::u16string title = u"Studio printer";
    HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    root.pages = {&layout};
    root.owner = owner;
    root.title = title.data();
    // With PSUIHDRF_PROPTITLE the caption is the title followed by " Properties";
    // PSUIHDRF_NOAPPLYNOW leaves no Apply button.
    root.headerFlags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
    DWORD result = 0;
    Run(root,
        [&](HWND sheet) {
            WCHAR caption[64] = {};
            GetWindowTextW(sheet, caption, 64);
            EXPECT_EQ(std::u16string(caption), u"Studio printer Properties");
            EXPECT_EQ(GetDlgItem(sheet, IDC_PROPSHEET_APPLY), nullptr);
            // The sheet is owned by the window given as owner.
            EXPECT_EQ(GetWindow(sheet, GW_OWNER), owner);
        },
        IDOK, result);
    // The owner is destroyed here so that TearDown's window count matches the count taken in
    // SetUp.
    DestroyWindow(owner);
}

// What ComPropSheet answers to calls a group makes at INIT (the group then refuses, so no
// sheet opens).
struct CallCase {
    // call runs inside the group's INIT and answer is what ComPropSheet must return for it.
    const char* name;
    std::function<LONG_PTR(PPROPSHEETUI_INFO info)> call;
    LONG_PTR answer;
};

// A global so that the description outlives the call; only dwSize is changed, to 8, below the size
// of PROPSHEETPAGEW.
PROPSHEETPAGEW g_shortDescription{};

// The page count of 2 is layout plus colour, which belongs to the nested group that CallingGroup
// adds.
const CallCase kCalls[] = {
    {"PageCountCountsTheNestedGroupsPages",
     [](PPROPSHEETUI_INFO info) { return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0); },
     2},
    {"AHandleThatIsNoPage",
     [](PPROPSHEETUI_INFO info) {
         // A pointer to the info block is no page handle, so the add answers 0.
         return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                      reinterpret_cast<LPARAM>(info), 0);
     },
     0},
    {"ADescriptionTooShort",
     [](PPROPSHEETUI_INFO info) {
         // Too small a dwSize makes the add answer 0.
         g_shortDescription.dwSize = 8;
         return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                      reinterpret_cast<LPARAM>(&g_shortDescription), 0);
     },
     0},
    {"NoGroupFunction",
     [](PPROPSHEETUI_INFO info) {
         // A null group function is refused with 0.
         return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW, 0, 0);
     },
     0},
    {"AResultForAHandleThatIsNone",
     [](PPROPSHEETUI_INFO info) {
         // Setting a result for a handle that names no page answers -1.
         return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(info), 1);
     },
     -1},
    {"AResultForTheGroupItself",
     [](PPROPSHEETUI_INFO info) { return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 3); },
     1},
    {"AGroupHandleThatIsNone",
     [](PPROPSHEETUI_INFO info) { return info->pfnComPropSheet(info, CPSFUNC_GET_PAGECOUNT, 0, 0); }, 0},
    {"AResultThroughAGroupHandleThatIsNone",
     [](PPROPSHEETUI_INFO info) { return info->pfnComPropSheet(info, CPSFUNC_SET_RESULT, 0, 1); }, -1},
    {"AFunctionNotBuilt",
     [](PPROPSHEETUI_INFO info) { return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_DATABLOCK, 0, 0); },
     ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED},
};

// CallingGroup is a plain function pointer with no captures, so the case reaches it through this
// global.
const CallCase* g_call = nullptr;
// Preset to 12345 by each test, so a call that never ran does not pass for the expected answer.
LONG_PTR g_callAnswer = 0;

// Only INIT acts: it adds layout and a nested group holding colour, makes the case's call, then
// refuses with -1 so no sheet opens and the answer is CPSUI_CANCEL.
LONG CALLBACK CallingGroup(PPROPSHEETUI_INFO info, LPARAM) {
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    // Static so the plans outlive the pages the interface holds; inner.pages is assigned again on
    // every call.
    static PagePlan layout{"layout", 10};
    static PagePlan colour{"colour", 11};
    static GroupPlan inner{"inner"};
    inner.pages = {&colour};
    AddPage(info, layout);
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW, reinterpret_cast<LPARAM>(GroupProc),
                          reinterpret_cast<LPARAM>(&inner));
    g_callAnswer = g_call->call(info);
    return -1;
}

class ComPropSheetTest : public CommonSheetTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ComPropSheetTest, Answers) {
    g_call = &GetParam();
    g_callAnswer = 12345;
    DWORD result = kSentinelResult;
    // The refused INIT leads to CPSUI_CANCEL whatever the case's call answered.
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, CallingGroup, 0, &result), CPSUI_CANCEL);
    EXPECT_EQ(g_callAnswer, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Calls, ComPropSheetTest, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// A null group function is refused before anything runs: last error ERROR_INVALID_PARAMETER and
// the result keeps its preset value.
TEST_F(CommonSheetTest, NoFunctionIsRefusedAndTheResultLeftAlone) {
    DWORD result = kSentinelResult;
    SetLastError(kSentinelError);
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, &result), ERR_CPSUI_INVALID_PDATA);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(result, kSentinelResult);
}

TEST_F(CommonSheetTest, ASheetThatCannotBeShownIsAFailure) {
    // No template has id 99, so the page's dialog cannot be made.
    layout.templateId = 99;
    root.pages = {&layout};
    DWORD result = 0;
    SetLastError(kSentinelError);
    user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, nullptr, 0);  // opens and ends at once
    result = kSentinelResult;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, GroupProc, reinterpret_cast<LPARAM>(&root), &result),
              ERR_CPSUI_GETLASTERROR);
    // The failure is reported through the last error, and the caller's result is CPSUI_CANCEL.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
    // No WM_INITDIALOG is logged and DESTROY gets 0, as when no sheet was shown.
    EXPECT_EQ(g_log, (Log{"root INIT", "root GET_INFO_HEADER", "layout PSPCB_RELEASE", "root DESTROY 0"}));
}

}  // namespace
