// printhost print: prints pictures through a printer device context, one page each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printhost.h"
#include "windows.h"

namespace printhost {

// What the command line chose for the job; unset choices keep the printer's own.
struct PrintChoices {
    int copies = 0;               // 0: not chosen
    std::string paper;            // empty: not chosen
    SHORT orientation = 0;        // 0, DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE
};

// Builds the device mode for a job on `printer`: the printer's own device mode when it has a
// usable one (else a fresh public one), with the chosen fields set and flagged in dmFields.
// A paper that is not one of the machine's forms is refused. The bytes hold a DEVMODEW
// followed by any private driver bytes.
bool MakeJobDevmode(HANDLE printer, const std::u16string& printerName, const PrintChoices& choices,
                    std::vector<BYTE>& devmode, std::string& error);

// Called after each page has gone to the printer (job id, 1-based page number).
struct PrintHooks {
    std::function<void(DWORD job, int page)> pageSent;
};

// The "print" subcommand.
int Print(Context& c, const std::vector<std::string>& args, const PrintHooks& hooks = {});

}  // namespace printhost
