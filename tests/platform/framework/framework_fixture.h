// The framework tests' fixture: a machine with the test library loaded from it, an
// application object for the program, and the resource module put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "afx/afxwin.h"
#include "temp_machine.h"

namespace framework_test {

class FrameworkTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(machine.Host("C:\\Mods"));
        std::filesystem::copy_file(testing_support::BuildBinDir() / "framework_test_module.so",
                                   machine.Host("C:\\Mods\\FwLib.dll"));
        library = LoadLibraryW(u"C:\\Mods\\FwLib.dll");
        ASSERT_NE(library, nullptr);
        program = GetModuleHandleW(nullptr);
        AfxWinMain(program, nullptr, nullptr, 0);  // the application object below fails to start: no loop
    }
    void TearDown() override {
        AfxSetResourceHandle(nullptr);
        if (library) FreeLibrary(library);
    }

    class CIdleApp : public CWinApp {
        BOOL InitInstance() override { return FALSE; }
    };
    CIdleApp app;
    HMODULE library = nullptr;
    HMODULE program = nullptr;
};

}  // namespace framework_test
