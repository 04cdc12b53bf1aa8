// A machine with one installed test driver and printer, for the spooler's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_machine.h"
#include "windows.h"

namespace spool_test {

inline constexpr const char16_t* kDriver = u"Test Driver";
inline constexpr const char16_t* kPrinter = u"Test Printer";

// Registers the test driver (files need not exist) and a printer on `port`.
inline void InstallPrinter(const std::u16string& printer = kPrinter, const std::u16string& port = u"USB001") {
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(kDriver);
    driver.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
    driver.pDriverPath = const_cast<LPWSTR>(u"TEST.DLL");
    driver.pDataFile = const_cast<LPWSTR>(u"TEST.DAT");
    driver.pConfigFile = const_cast<LPWSTR>(u"TESTUI.DLL");
    static const char16_t deps[] = u"TESTCMND.DLL\0TEST.DSG\0";
    driver.pDependentFiles = const_cast<LPWSTR>(deps);
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)));
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(printer.c_str());
    info.pPortName = const_cast<LPWSTR>(port.c_str());
    info.pDriverName = const_cast<LPWSTR>(kDriver);
    info.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
}

// Opens a printer with the given rights; fails the test when it cannot.
inline HANDLE Open(const std::u16string& printer = kPrinter, ACCESS_MASK access = PRINTER_ALL_ACCESS) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(printer.c_str(), &h, &defaults)) << GetLastError();
    return h;
}

// Prints one document with the given writes; answers the job id (0 on failure).
inline DWORD PrintJob(HANDLE h, const std::vector<std::string>& writes, const char16_t* document = u"doc",
                      const char16_t* output = nullptr) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(document), const_cast<LPWSTR>(output), const_cast<LPWSTR>(u"RAW")};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    if (!job) return 0;
    for (const auto& bytes : writes) {
        DWORD written = 0;
        if (!WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) ||
            written != bytes.size())
            return 0;
    }
    if (!EndDocPrinter(h)) return 0;
    return job;
}

inline std::string PortFileName(DWORD job) {
    char name[32];
    std::snprintf(name, sizeof name, "%06u.prn", job);
    return name;
}

// Runs `work` in a forked child with its own handle on the test printer: true when the
// printer opened and `work` answered true.
inline bool InChildWithPrinter(const std::function<bool(HANDLE)>& work) {
    return testing_support::ExitCodeOfChild([&] {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &defaults)) return 1;
        const bool ok = work(h);
        ClosePrinter(h);
        return ok ? 0 : 1;
    }) == 0;
}

}  // namespace spool_test
