// The outside resource library loads as a data module and serves its strings and dialogs
// by number.
#include <filesystem>

#include <gtest/gtest.h>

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
