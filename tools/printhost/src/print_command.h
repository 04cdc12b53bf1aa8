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
    // Job kinds of the driver's own settings (0 / false: the printer's own).
    int split = 0;            // split screen: 2 or 4 pictures per sheet
    bool printNow = false;    // split screen: the last sheet goes out at the job's end
    bool printAdjust = false;  // the preview program chooses the part of the page to print
    int chartGrid = 0;        // a grey-balance adjustment chart of chartGrid x chartGrid copies
    int chartStep = 0;        // the chart's step (0: the printer's own)
    bool chartPreview = false;  // the chart repeats the part of the page the preview program chooses
};

// Builds the device mode for a job on `printer`: the printer's own device mode when it has a
// usable one (else a fresh public one), with the chosen fields set and flagged in dmFields.
// A paper that is not one of the printer's own is refused, with the printer's papers named;
// driver settings are refused when the printer's device mode carries none.
// The bytes hold a DEVMODEW followed by any private driver bytes.
bool MakeJobDevmode(HANDLE printer, const std::u16string& printerName, const PrintChoices& choices,
                    std::vector<BYTE>& devmode, std::string& error);

struct PrintRequest {
    std::string printer;  // empty: the machine's only printer
    PrintChoices choices;
    std::vector<std::filesystem::path> files;
    // Watch the job to its end as the status monitor would, on the terminal: the printer's
    // status as it changes, and its errors asked about (Retry or Cancel) on standard input.
    bool watch = false;
    // --copies as given; checked against the printer's copies range once the printer is chosen
    // (it sets choices.copies then).
    std::string copies;
};

// Called after each page has gone to the printer (job id, 1-based page number).
struct PrintHooks {
    std::function<void(DWORD job, int page)> pageSent;
};

int Print(Context& c, const PrintRequest& request, const PrintHooks& hooks = {});

// The "print" subcommand; `hooks` reach Print.
void RegisterPrintCommand(CLI::App& app, Program& program, const PrintHooks& hooks);

}  // namespace printhost
