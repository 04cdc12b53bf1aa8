/*
 * Pages whose dialog procedure and page callback write each notification, callback and window
 * birth or death into g_log, and answer from the PagePlan they carry. Describe ties a plan to its
 * page description through lParam. PageCallback finds the plan there, and PageProc stores it in
 * DWLP_USER at WM_INITDIALOG and reads it back for every later message. Run registers the test's
 * steps with the scripted user, then blocks in the modal PropertySheetW until a button ends the
 * sheet. SetUp counts live windows, pages and GDI objects after a one-time warm-up run, and
 * TearDown expects the same counts back.
 */
#include "property_sheet_fixture.h"

#include "platform/user_hooks.h"

namespace sheet_test {

// Shared by every page of every sheet in a test; SetUp clears it, so each test sees only its own
// entries.
Log g_log;

namespace {

// Entries read "<plan name> <what>", e.g. "Second PSN_SETACTIVE".
void Write(const PagePlan* plan, const std::string& what) { g_log.push_back(std::string(plan->name) + " " + what); }

}  // namespace

// Until WM_INITDIALOG stores the plan in DWLP_USER, plan is null and every other message is left
// unhandled. At WM_INITDIALOG, lParam is the page description, whose own lParam carries the plan.
INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    auto* plan = reinterpret_cast<PagePlan*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        auto* description = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        plan = reinterpret_cast<PagePlan*>(description->lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(plan));
        plan->window = hwnd;
        EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) << plan->name;
        Write(plan, "WM_INITDIALOG");
        return TRUE;
    }
    if (!plan) return FALSE;
    switch (message) {
        case WM_DESTROY: Write(plan, "WM_DESTROY"); return FALSE;
        case PSM_QUERYSIBLINGS:
            Write(plan, "PSM_QUERYSIBLINGS");
            // A dialog procedure hands back a result by setting DWLP_MSGRESULT and returning TRUE;
            // the return value alone is only "handled or not".
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, plan->querySiblings);
            return TRUE;
        case WM_NOTIFY: {
            auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
            // Page notifications come from the sheet, which is the page's parent window.
            EXPECT_EQ(n->hdr.hwndFrom, GetParent(hwnd)) << plan->name;
            LONG_PTR answer = 0;
            switch (n->hdr.code) {
                case PSN_SETACTIVE: Write(plan, "PSN_SETACTIVE"); answer = plan->setActive; break;
                case PSN_KILLACTIVE: Write(plan, "PSN_KILLACTIVE"); answer = plan->refuseKill; break;
                case PSN_APPLY: {
                    Write(plan, "PSN_APPLY " + std::to_string(n->lParam));
                    WCHAR text[64] = {};
                    // Reads at most 63 characters of edit 100 plus the terminator into the plan
                    // before the sheet closes the page.
                    GetDlgItemTextW(hwnd, 100, text, 64);
                    plan->applied = text;
                    answer = plan->applyAnswer;
                    break;
                }
                case PSN_RESET: Write(plan, "PSN_RESET " + std::to_string(n->lParam)); break;
                case PSN_QUERYCANCEL: Write(plan, "PSN_QUERYCANCEL"); answer = plan->refuseCancel; break;
                // Other notifications are neither logged nor answered.
                default: return FALSE;
            }
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
            return TRUE;
        }
        default: return FALSE;
    }
}

// Every expected message arrives with a null hwnd. PSPCB_CREATE answers with the plan's
// createAnswer, so a test can refuse a page. Any message outside the three fails the test.
UINT CALLBACK PageCallback(HWND hwnd, UINT message, PROPSHEETPAGEW* page) {
    auto* plan = reinterpret_cast<PagePlan*>(page->lParam);
    EXPECT_EQ(hwnd, nullptr);
    switch (message) {
        case PSPCB_ADDREF: Write(plan, "PSPCB_ADDREF"); return 1;
        case PSPCB_CREATE: Write(plan, "PSPCB_CREATE"); return plan->createAnswer;
        case PSPCB_RELEASE: Write(plan, "PSPCB_RELEASE"); return 1;
        default: ADD_FAILURE() << "page callback message " << message; return 0;
    }
}

// PSP_USECALLBACK is always set, so PageCallback sees every page described here; extra flags are
// ORed in.
PROPSHEETPAGEW Describe(PagePlan& plan, DWORD flags) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_USECALLBACK | flags;
    page.pszTemplate = MAKEINTRESOURCEW(plan.templateId);
    page.pfnDlgProc = PageProc;
    page.lParam = reinterpret_cast<LPARAM>(&plan);
    page.pfnCallback = PageCallback;
    return page;
}

HWND TabOf(HWND sheet) { return PropSheet_GetTabControl(sheet); }
HWND CurrentPage(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }
INT CurrentTab(HWND sheet) { return static_cast<INT>(SendMessageW(TabOf(sheet), TCM_GETCURSEL, 0, 0)); }

// The static flag holds for the whole test program, so only the first test pays for the warm-up.
// Its sheet types "1" into edit 100, clicks control 101 and takes a snapshot before OK ends it.
// Clearing g_log afterwards drops the warm-up's entries.
void PropertySheetTest::SetUp() {
    // System brushes, fonts and the like are made once, on first use: a first sheet that
    // shows, paints and takes input makes them before the counters are read.
    static bool warmed = false;
    if (!warmed) {
        warmed = true;
        PagePlan warm{"Warm", 11};
        Run({&warm},
            [&](HWND sheet) {
                user.Type(platform::user::ScriptedUser::Control(sheet, 100), u"1");
                user.Click(platform::user::ScriptedUser::Control(sheet, 101));
                platform::user::WindowSnapshot picture(sheet);
            },
            IDOK);
    }
    g_log.clear();
    windowsBefore = platform::user::testing::LiveWindows();
    pagesBefore = platform::comctl::testing::LivePropertySheetPages();
    gdiBefore = platform::gdi::CountLiveObjects();
}

void PropertySheetTest::TearDown() {
    EXPECT_EQ(platform::user::testing::LiveWindows(), windowsBefore) << "windows";
    EXPECT_EQ(platform::comctl::testing::LivePropertySheetPages(), pagesBefore) << "pages";
    testing_support::ExpectLiveObjectsBackTo(gdiBefore);
}

// The descriptions vector must outlive PropertySheetW, which reads it. The steps are registered
// first because the call is modal and returns only after the sheet closes. The return value is
// PropertySheetW's own.
INT_PTR PropertySheetTest::Run(const std::vector<PagePlan*>& pages, Steps steps, INT press, DWORD flags, UINT start) {
    std::vector<PROPSHEETPAGEW> descriptions;
    for (PagePlan* plan : pages) descriptions.push_back(Describe(*plan));
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | flags;
    header.pszCaption = u"Settings";
    header.nPages = static_cast<UINT>(descriptions.size());
    header.nStartPage = start;
    header.ppsp = descriptions.data();
    user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, std::move(steps), press);
    return PropertySheetW(&header);
}

}  // namespace sheet_test
