// The installed package on the test's own machine and a printer context over it: the
// printer's data values, its default device mode, documents printed with black rectangles,
// and each job read back from the printer's port and decoded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/description.h"
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "installed_package.h"
#include "jobdecode/jobdecode.h"
#include "platform/clock.h"
#include "platform/gdi_hooks.h"
#include "live_objects.h"
#include "temp_machine.h"
#include "windows.h"

namespace graphics_driver_test {

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr const char16_t* kDriverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DLL";
constexpr const char16_t* kDescriptionPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT";

using platform::gdi::CountLiveObjects;
using platform::gdi::LiveObjects;

class DriverTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        InstallPackage();
        if (HasFatalFailure()) return;
        baseline = CountLiveObjects();
    }

    void TearDown() override {
        if (printer) ClosePrinter(printer);
    }

    HANDLE Printer() {
        if (!printer) {
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
            EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &defaults));
        }
        return printer;
    }

    void SetPrinterDword(const char16_t* name, DWORD value) {
        ASSERT_EQ(SetPrinterDataW(Printer(), name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  DWORD(ERROR_SUCCESS));
    }
    void SetPrinterByte(const char16_t* name, BYTE value) {
        ASSERT_EQ(SetPrinterDataW(Printer(), name, REG_BINARY, &value, 1), DWORD(ERROR_SUCCESS));
    }

    // The driver's default device mode for the installed printer.
    DriverDevMode DefaultDevMode() {
        DriverDevMode devmode{};
        PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
        EXPECT_NE(description, nullptr);
        if (!description) return devmode;
        EXPECT_TRUE(GetPrinterDefaultDevMode(&devmode, kPrinter, description, Printer()));
        FreeDescription(description);
        return devmode;
    }

    // The job's bytes as they reached the printer's port.
    std::vector<uint8_t> PortBytes(int job) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.prn", job);
        const std::string bytes = machine.ReadFile(std::string("C:\\Ports\\USB001\\") + name);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    size_t PortFileCount() {
        size_t count = 0;
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator(machine.Host("C:\\Ports\\USB001"), ec)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    void ExpectNoLeaks() { testing_support::ExpectLiveObjectsBackTo(baseline); }

    // One page with a black rectangle of w x h at (x, y); false when a step failed.
    static bool DrawPage(HDC dc, int x, int y, int w, int h) {
        if (StartPage(dc) <= 0) return false;
        PatBlt(dc, x, y, w, h, BLACKNESS);
        return EndPage(dc) > 0;
    }

    // A document of `pages` pages on `dc`; the job id, or 0 when a step failed.
    static int PrintDocument(HDC dc, int pages, const char16_t* name = u"Photo") {
        DOCINFOW doc{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
        const int job = StartDocW(dc, &doc);
        if (job <= 0) return 0;
        for (int i = 0; i < pages; ++i) {
            if (!DrawPage(dc, 100, 200, 300, 400)) {
                AbortDoc(dc);
                return 0;
            }
        }
        return EndDoc(dc) > 0 ? job : 0;
    }

    // A one-document context with `devmode` (or the printer's defaults); the job id or 0.
    static int PrintWith(const DEVMODEW* devmode, int pages) {
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, devmode);
        if (!dc) return 0;
        const int job = PrintDocument(dc, pages);
        return DeleteDC(dc) ? job : 0;
    }

    // The job as decoded from the port; a faulty stream fails the test.
    jobdecode::Job Decoded(int job) {
        jobdecode::Job decoded = jobdecode::Decode(PortBytes(job));
        EXPECT_TRUE(decoded.Ok()) << jobdecode::Describe(decoded);
        return decoded;
    }

    platform::VirtualClockScope clock;  // the status link's retries pass at once
    HANDLE printer = nullptr;
    LiveObjects baseline;
};

inline size_t CountValue(const std::vector<uint8_t>& raster, uint8_t value) {
    return size_t(std::count(raster.begin(), raster.end(), value));
}

}  // namespace graphics_driver_test
