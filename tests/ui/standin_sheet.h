// A page dialog of the library on a stand-in sheet window, over a real context of the
// installed printer: the page procedures and the page machinery reached directly.
#pragma once

#include "ui_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <string>

#include "ui_context.h"
#include "win/prsht.h"

namespace ui_test {

class StandInSheetTest : public UiLibraryTest {
protected:
    // The sheet: a window of class `className` answering with `sheetProc`; and the context.
    void MakeSheet(const char16_t* className, WNDPROC sheetProc = DefWindowProcW) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = sheetProc;
        wc.lpszClassName = className;
        RegisterClassW(&wc);
        sheet = CreateWindowExW(0, className, u"sheet", WS_OVERLAPPED, 0, 0, 500, 500, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(sheet, nullptr);
        context = ui::CreateUiContext(Printer(), nullptr);
        ASSERT_NE(context, nullptr);
    }
    // The page of template `templateId` of `module` (null: the test's own resources) with
    // `procedure`, made as the sheet makes its pages; shown with the sheet when `show`.
    void OpenPage(HMODULE module, WORD templateId, DLGPROC procedure, bool show = true) {
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.lParam = reinterpret_cast<LPARAM>(context);
        dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(templateId), sheet, procedure,
                                    reinterpret_cast<LPARAM>(&page));
        ASSERT_NE(dialog, nullptr);
        if (!show) return;
        ShowWindow(sheet, SW_SHOW);
        ShowWindow(dialog, SW_SHOW);
    }
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        if (sheet) DestroyWindow(sheet);
        if (context) ui::DestroyUiContext(context);
        UiLibraryTest::TearDown();
    }

    // A notification of the sheet as the page hears it.
    void Notify(UINT code) {
        NMHDR header{sheet, 0, code};
        SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
    HWND Item(int id) { return GetDlgItem(dialog, id); }
    std::u16string Text(int id) {
        WCHAR text[64] = {};
        GetDlgItemTextW(dialog, id, text, 64);
        return text;
    }
    bool Checked(int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

    HWND sheet = nullptr;
    HWND dialog = nullptr;
    ui::UiContext* context = nullptr;
};

}  // namespace ui_test
#endif
