// The spooler tests' driver configuration library: it records every call the spooler and
// GDI make of it (export and key arguments, one line each) and answers as a driver does,
// with failures on demand. Tests reach its state through the exported TestConfig_Get.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

struct TestConfigState {
    // Set by the test.
    std::vector<std::string>* sharedLog = nullptr;  // also append each line here (e.g. the graphics driver's log)
    int failEvent = 0;                               // DrvDocumentEvent answers DOCUMENTEVENT_FAILURE for it
    bool replaceDevMode = false;                     // CREATEDCPRE hands a device mode of its own
    BOOL admitJobs = TRUE;                           // DevQueryPrintEx's answer
    bool refuseConversion = false;                   // DrvConvertDevMode CDM_CONVERT fails

    // What the library saw.
    std::vector<std::string> calls;
    int replacedFreed = 0;  // CREATEDCPOST handed back the device mode CREATEDCPRE gave

    void Reset() { *this = TestConfigState(); }
};

using TestConfigStateFn = TestConfigState* (*)();

// The driver's device mode: the public record and 8 private bytes; the private bytes say
// where the record came from ("DRVDFLT", "MERGED", "CONVERTD").
inline constexpr WORD kTestDriverVersion = 0x0123;
inline constexpr WORD kTestDriverExtra = 8;
inline constexpr LONG kTestDevModeSize = static_cast<LONG>(sizeof(DEVMODEW)) + kTestDriverExtra;
