// The outside resource library loads as a data module and serves its strings and dialogs
// by number: each string and each dialog of its script as the script wrote it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "script_parser.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

class ResourceLibraryTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(machine.Host("C:\\Driver"));
        std::filesystem::copy_file(testing_support::BuildBinDir() / (std::string(MODEL_CODE_NAME) + "RES.DLL"),
                                   machine.Host("C:\\Driver\\" MODEL_CODE_NAME "RES.DLL"));
        module = LoadLibraryExW(u"C:\\Driver\\" MODEL_CODE_NAME "RES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) EndDialog(dialog, IDOK);
    return message == WM_INITDIALOG;
}

TEST_F(ResourceLibraryTest, ServesItsCheckStringAndDialog) {
    WCHAR text[64];
    EXPECT_EQ(LoadStringW(module, 65000, text, 64), 30);
    EXPECT_EQ(std::u16string(text), u"RT-310 Series resource library");
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(65000), nullptr, EndAtOnce, 0), IDOK);
    SetLastError(0);
    EXPECT_EQ(LoadStringW(module, 64999, text, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace

namespace {

INT_PTR CALLBACK Passive(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::u16string WindowText(HWND window) {
    WCHAR text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return std::u16string(text);
}

// Every string of the script reads back whole, and every dialog opens with its caption and
// each control the script names, with the control's text: what the compiler wrote is what
// the platform reads.
TEST_F(ResourceLibraryTest, EveryStringAndDialogOfItsScript) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const rc::Script script = rc::ParseScriptFile(RESOURCE_SCRIPT);
    ASSERT_FALSE(script.strings.empty());
    ASSERT_FALSE(script.dialogs.empty());
    for (const auto& string : script.strings) {
        SCOPED_TRACE("string " + std::to_string(string.id));
        LPCWSTR text = nullptr;
        const int length = LoadStringW(module, string.id, reinterpret_cast<LPWSTR>(&text), 0);
        ASSERT_GT(length, 0);
        EXPECT_EQ(std::u16string(text, static_cast<size_t>(length)), string.text);
    }
    // Property pages are child dialogs: they open inside a host.
    HWND host = CreateDialogParamW(module, MAKEINTRESOURCEW(65000), nullptr, Passive, 0);
    ASSERT_NE(host, nullptr);
    for (const auto& [id, dialog] : script.dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        HWND window = CreateDialogParamW(module, MAKEINTRESOURCEW(id), (dialog.style & WS_CHILD) ? host : nullptr,
                                         Passive, 0);
        ASSERT_NE(window, nullptr) << GetLastError();
        EXPECT_EQ(WindowText(window), dialog.caption);
        for (const auto& control : dialog.controls) {
            if (static_cast<uint16_t>(control.id) == 0xFFFF) continue;  // IDC_STATIC
            SCOPED_TRACE("control " + std::to_string(control.id));
            HWND item = GetDlgItem(window, static_cast<int>(control.id));
            ASSERT_NE(item, nullptr);
            const uint32_t kind = control.style & 0x1F;
            const bool image = control.className == u"Static" && (kind == SS_ICON || kind == SS_BITMAP);
            const bool texted = control.className == u"Button" || (control.className == u"Static" && !image);
            if (texted && !control.textIsNumber) {
                EXPECT_EQ(WindowText(item), control.text);
            }
        }
        DestroyWindow(window);
    }
    DestroyWindow(host);
}

}  // namespace
