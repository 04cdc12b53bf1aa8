// The removal steps of the uninstall sequence, each with 8-bit Windows calls.
#pragma once

#include <string>

#include "windows.h"

namespace uninstall {

enum class PrintersResult {
    Deleted,     // every printer on the driver that could be opened is gone
    JobsQueued,  // a printer still has a job queued; printers before it are gone
    JobsUnknown, // the jobs of a printer could not be listed; it and those after it remain
};

// Deletes the local printers whose driver is `driver` (without regard to case).
PrintersResult DeletePrintersUsingDriver(const char* driver);
// The driver store's packages that hold `infName`; FALSE when the platform lacks the call,
// the store cannot be listed or a removal fails.
BOOL DeleteDriverPackages(const char* infName);
// On old systems: the installed oem INFs whose original is `infName`, with their precompiled
// companions and catalog files.
BOOL DeleteOemInfFiles(const char* infName);
// The model's language monitor, "<driver> Language Monitor"; when the spooler cannot remove
// it, its registry key under the print monitors (when one is there).
void DeleteLanguageMonitor(const char* environment, const char* driver);
// The spooler environment of this machine's processor.
std::string SpoolerEnvironment();

}  // namespace uninstall
