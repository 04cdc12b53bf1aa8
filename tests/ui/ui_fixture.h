// The interface library as the spooler and applications reach it: the package installed on
// the test's own machine, RT310VEUI.DLL loaded from its installed path through the platform
// and its exports found by name. A test may put a description of its own in place of the
// model's.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "common/description.h"
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "description_builder.h"
#include "installer/installer.h"
#include "platform/handles.h"
#include "platform/testhooks.h"
#include "temp_machine.h"
#include "win/compstui.h"
#include "win/winddiui.h"
#include "windows.h"

namespace ui_test {

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr const char16_t* kDriverName = u"Qelo RT-310 Series";
constexpr const char* kDriverFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr const char16_t* kLibraryPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEUI.DLL";
constexpr const char16_t* kDescriptionPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT";
constexpr DWORD kSentinel = 0xDEADBEEFu;

using DocumentSheetsFn = LONG(WINAPI*)(PPROPSHEETUI_INFO, LPARAM);
using InitializeFn = BOOL(WINAPI*)(HMODULE, DWORD);

class UiLibraryTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(installer::InitMachine(error)) << error;
        std::ostringstream log;
        ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, log, error)) << error;
        // The spooler loads the printer's configuration library at its first question about
        // the printer's device mode and keeps it loaded, as Windows' spooler does; ask once
        // here so that leak baselines taken in a test start from a loaded library.
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, nullptr));
        DWORD needed = 0;
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        ClosePrinter(printer);
    }

    void TearDown() override {
        if (printer_) ClosePrinter(printer_);
        if (module_) FreeLibrary(module_);
    }

    HMODULE Library() {
        if (!module_) module_ = LoadLibraryW(kLibraryPath);
        EXPECT_NE(module_, nullptr) << "cannot load RT310VEUI.DLL: " << GetLastError();
        return module_;
    }

    template <class F>
    F Export(const char* name) {
        HMODULE module = Library();
        F function = module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    HANDLE Printer() {
        if (!printer_) {
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            EXPECT_TRUE(OpenPrinterW(kPrinter, &printer_, &all));
        }
        return printer_;
    }

    // The model's description replaced by the test's.
    void UseDescription(const testing_support::DescriptionBuilder& builder) {
        builder.WriteTo(machine, std::string(kDriverFolder) + "RT310VE.DAT");
    }

    // The driver's default device mode of the printer, built here as the library would.
    DriverDevMode DefaultDevMode() {
        DriverDevMode dm{};
        PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
        EXPECT_NE(description, nullptr);
        if (!description) return dm;
        GetPrinterDefaultDevMode(&dm, kPrinter, description, Printer());
        FreeDescription(description);
        return dm;
    }

    void SetPrinterDword(const char16_t* name, DWORD value) {
        ASSERT_EQ(SetPrinterDataW(Printer(), name, REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value),
                  DWORD(ERROR_SUCCESS));
    }
    bool ReadPrinterDword(const char16_t* name, DWORD& value) {
        DWORD type = 0, needed = 0;
        return GetPrinterDataW(Printer(), name, &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) ==
               ERROR_SUCCESS;
    }

    HMODULE module_ = nullptr;
    HANDLE printer_ = nullptr;
};

// Live allocations and open handles back where a scope began.
struct LeakBaseline {
    size_t allocations = platform::testing::LiveAllocations();
    size_t handles = platform::OpenHandleCount();
    void Expect() const {
        EXPECT_EQ(platform::testing::LiveAllocations(), allocations) << "live allocations";
        EXPECT_EQ(platform::OpenHandleCount(), handles) << "open handles";
    }
};

}  // namespace ui_test
