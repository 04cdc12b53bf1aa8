// The number of jobs a printer's queue holds, as an application would count them.
#pragma once

#include <vector>

#include "windows.h"

namespace testing_support {

// 0xFFFFFFFF when the printer cannot be opened or its jobs cannot be listed.
inline DWORD QueuedJobCount(const char16_t* printerName) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return 0xFFFFFFFF;
    DWORD needed = 0, count = 0;
    EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumJobsW(printer, 0, 100, 1, buffer.data(), needed, &needed, &count)) count = 0xFFFFFFFF;
    ClosePrinter(printer);
    return count;
}

}  // namespace testing_support
