// Pages that write down what the property sheet tells them (notifications, page callbacks,
// their window's birth and death) and answer as each test configures them, and a fixture
// that runs a modal sheet of them with the scripted user and checks that nothing is left.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "live_objects.h"
#include "platform/property_sheet.h"
#include "platform/user_hooks.h"
#include "platform/scripted_user.h"
#include "windows.h"

namespace sheet_test {

using Log = std::vector<std::string>;

// One page of a test sheet and the answers it gives.
struct PagePlan {
    const char* name = "";
    WORD templateId = 10;
    LONG_PTR setActive = 0;                // PSN_SETACTIVE
    LONG_PTR refuseKill = FALSE;           // PSN_KILLACTIVE
    LONG_PTR applyAnswer = PSNRET_NOERROR;  // PSN_APPLY
    LONG_PTR refuseCancel = FALSE;         // PSN_QUERYCANCEL
    UINT createAnswer = 1;                 // PSPCB_CREATE
    LRESULT querySiblings = 0;             // PSM_QUERYSIBLINGS
    // Set while it runs: its window, and the text of its edit (100) at PSN_APPLY.
    HWND window = nullptr;
    std::u16string applied;
};

// What the pages were told, e.g. "First PSN_APPLY 1" or "Second PSPCB_RELEASE".
extern Log g_log;

INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
UINT CALLBACK PageCallback(HWND hwnd, UINT message, PROPSHEETPAGEW* page);

// A description of the page from this program's resources, with the callback.
PROPSHEETPAGEW Describe(PagePlan& plan, DWORD flags = 0);

// The sheet's tab control and the window of its current page.
HWND TabOf(HWND sheet);
HWND CurrentPage(HWND sheet);
INT CurrentTab(HWND sheet);

class PropertySheetTest : public ::testing::Test {
protected:
    using Steps = std::function<void(HWND sheet)>;

    void SetUp() override;
    void TearDown() override;

    // Runs a modal sheet of the pages (PSH_PROPSHEETPAGE): `steps` run once it waits for the
    // user, then `press` is clicked (0: the steps end it).
    INT_PTR Run(const std::vector<PagePlan*>& pages, Steps steps, INT press, DWORD flags = 0, UINT start = 0);

    platform::user::ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
    PagePlan first{"First", 10};
    PagePlan second{"Second", 11};
    PagePlan third{"Third", 12};

private:
    size_t windowsBefore = 0;
    size_t pagesBefore = 0;
    platform::gdi::LiveObjects gdiBefore{};
};

}  // namespace sheet_test
