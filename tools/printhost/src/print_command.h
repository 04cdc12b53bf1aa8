// printhost print: prints pictures through a printer device context, one page each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "printhost.h"
#include "windows.h"

namespace printhost {

// What the command line chose for the job; unset choices keep the printer's own.
struct PrintChoices {
    int copies = 0;         // 0: not chosen
    std::string paper;      // empty: not chosen; else one of the printer's papers, by its name
    SHORT orientation = 0;  // 0: each page as its picture fits best; or DMORIENT_PORTRAIT / _LANDSCAPE
};

// Builds the device mode for a job on `printer`: the printer's own device mode when it has a
// usable one (else a fresh public one), with the chosen fields set and flagged in dmFields.
// A paper that is not one of the printer's own is refused, with the printer's papers named.
// The bytes hold a DEVMODEW followed by any private driver bytes.
bool MakeJobDevmode(HANDLE printer, const std::u16string& printerName, const PrintChoices& choices,
                    std::vector<BYTE>& devmode, std::string& error);

struct PrintRequest {
    std::string printer;  // empty: the machine's only printer
    PrintChoices choices;
    std::vector<std::filesystem::path> files;
};

// Called after each page has gone to the printer (job id, 1-based page number).
struct PrintHooks {
    std::function<void(DWORD job, int page)> pageSent;
};

int Print(Context& c, const PrintRequest& request, const PrintHooks& hooks = {});

// The "print" subcommand; `hooks` reach Print.
void RegisterPrintCommand(CLI::App& app, Program& program, const PrintHooks& hooks);

}  // namespace printhost
