// A document property sheet run through RT310VEUI.DLL's DrvDocumentProperties on the
// installed printer, with a description of the test's own, and the scripted user at the
// sheet. The page tests build on it.
#pragma once

#include "ui_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <functional>

#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "win/prsht.h"

namespace ui_test {

using PropertiesFn = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
using Steps = std::function<void(HWND sheet)>;

constexpr DWORD kPromptCopy = DM_PROMPT | DM_COPY | DM_IN_BUFFER;

class SheetRunTest : public UiLibraryTest {
public:
    // The description is cached per process: the library is detached and attached again,
    // as at a new process, so that the next sheet loads this one.
    void UseFreshDescription(const testing_support::DescriptionBuilder& builder) {
        UseDescription(builder);
        auto initialize = Export<InitializeFn>("DllInitializeUI");
        ASSERT_NE(initialize, nullptr);
        EXPECT_TRUE(initialize(module_, 0));
        EXPECT_TRUE(initialize(module_, 1));
    }

    // Runs the sheet on `input` with the steps, then presses `press`; `output` takes the
    // answer.
    LONG Run(const DriverDevMode& input, DriverDevMode& output, const Steps& steps, INT press) {
        auto properties = Export<PropertiesFn>("DrvDocumentProperties");
        if (!properties) return -2;
        DriverDevMode in = input;
        user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [&](HWND sheet) { steps(sheet); }, press);
        return properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &output.dm, &in.dm, kPromptCopy);
    }

    platform::user::ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
};

// Counts the change notices (PSM_CHANGED) that the sheet's pages send it while in scope.
class SheetChangeCount {
public:
    explicit SheetChangeCount(HWND sheet) : sheet_(sheet) {
        count_ = 0;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetChangeCount::Proc)));
    }
    ~SheetChangeCount() { SetWindowLongPtrW(sheet_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_)); }
    SheetChangeCount(const SheetChangeCount&) = delete;
    SheetChangeCount& operator=(const SheetChangeCount&) = delete;
    int Count() const { return count_; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == PSM_CHANGED) ++count_;
        return CallWindowProcW(previous_, window, message, wParam, lParam);
    }
    HWND sheet_;
    static inline int count_ = 0;
    static inline WNDPROC previous_ = nullptr;
};

}  // namespace ui_test
#endif
