// The status monitor's start at the beginning of a document: its program path and its
// command line (the quoted printer name), both bounded.
#pragma once

#include "common/description.h"
#include "common/status_link.h"
#include "windows.h"

namespace ui {

#define MONITOR_PATH_CHARS 260
#define MONITOR_COMMAND_CHARS 128

// The description's monitor folder (else the printer driver directory followed by "\3\")
// and the monitor program's file name. FALSE, with `out` emptied, when the path does not
// fit `MONITOR_PATH_CHARS` characters or the driver directory cannot be read.
BOOL FormMonitorProgramPath(const PrinterDescription* description, LPWSTR out);
// "\"<name>\"" into `out` (`MONITOR_COMMAND_CHARS` characters). FALSE, with `out`
// emptied, for a name that does not fit whole.
BOOL FormMonitorCommandLine(LPCWSTR printerName, LPWSTR out);

// Writes the message settings into the printer's status block (when its peer keeps one)
// and starts the status monitor for the printer; `fallbackName` names the printer when
// its own name cannot be read.
void StartStatusMonitor(HANDLE printer, const MessageSettings& settings, LPCWSTR fallbackName);

}  // namespace ui
