// The printer sheet's header as PrinterProperties makes it, over the installed printer
// opened with and without the right to change its data.
#include "printer_properties.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

// Adds nothing to UiLibraryTest; the case loop relies on its Printer() handle and its
// ReadPrinterDword helper.
class PrinterSheetHeaderTest : public UiLibraryTest {};

TEST_F(PrinterSheetHeaderTest, ACallerWhoMayNotChangeThePrinterGetsNoPermission) {
    struct Case {
        const char* name;
        ACCESS_MASK access;
        DWORD flags;
        bool written;
    };
    // Full access expects clear flags and "Permission" written as 1; use-only access expects
    // DPS_NOPERMISSION and nothing written.
    const Case cases[] = {{"administrator", PRINTER_ALL_ACCESS, 0, true},
                          {"user", PRINTER_ACCESS_USE, DPS_NOPERMISSION, false}};
    for (const auto& c : cases) {
        // Clears what an earlier case or run left, so the final read shows whether this call wrote
        // the value.
        DeletePrinterDataW(Printer(), const_cast<LPWSTR>(u"Permission"));
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, c.access};
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &defaults)) << c.name;
        DEVICEPROPERTYHEADER header;
        // A non-zero byte pattern, so any field the call leaves unset fails the checks below
        // instead of passing as zero.
        std::memset(&header, 0xAB, sizeof header);
        ui::MakePrinterSheetHeader(printer, &header);
        ClosePrinter(printer);
        EXPECT_EQ(header.cbSize, sizeof header) << c.name;
        EXPECT_EQ(header.Flags, c.flags) << c.name;
        EXPECT_EQ(header.hPrinter, printer) << c.name;
        EXPECT_EQ(header.pszPrinterName, nullptr) << c.name;
        DWORD permission = 0;
        // The read reports whether the value exists, and its number is compared only when it
        // should.
        EXPECT_EQ(ReadPrinterDword(u"Permission", permission), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(permission, 1u) << c.name;
        }
    }
}

}  // namespace
}  // namespace ui_test
