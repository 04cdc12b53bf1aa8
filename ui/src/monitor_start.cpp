// Starting the status monitor program for a printer whose document has begun.
#include "monitor_start.h"

#include "common/printer_access.h"
#include "common/status_link.h"
#include "bounded_text.h"

namespace ui {

// 520 bytes hold 260 wide characters, terminator included.
#define DRIVER_DIRECTORY_BYTES 520

BOOL FormMonitorProgramPath(const PrinterDescription* description, LPWSTR out) {
    out[0] = 0;
    size_t used = 0;
    bool fits = true;
    const WCHAR* folder = FeatureString(description, FEATURE_MONITOR_FOLDER);
    // An empty folder string counts as absent, so the driver directory is used instead.
    if (folder && folder[0]) {
        fits = AppendBounded(out, used, MONITOR_PATH_CHARS, folder);
    } else {
        WCHAR directory[DRIVER_DIRECTORY_BYTES / sizeof(WCHAR)] = {};
        DWORD needed = 0;
        // GetPrinterDriverDirectoryW takes the buffer size in bytes; when it fails, no path is
        // formed.
        if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                        &needed))
            return FALSE;
        // Forces a terminator in the buffer's last character before its text is appended.
        directory[DRIVER_DIRECTORY_BYTES / sizeof(WCHAR) - 1] = 0;
        fits = AppendBounded(out, used, MONITOR_PATH_CHARS, directory) && AppendBounded(out, used, MONITOR_PATH_CHARS, u"\\3\\");
    }
    const WCHAR* program = FeatureString(description, FEATURE_MONITOR_PROGRAM);
    // With no program name, the path is the folder alone.
    if (fits && program && program[0]) fits = AppendBounded(out, used, MONITOR_PATH_CHARS, program);
    // A path cut short is never returned: on any overflow `out` is emptied.
    if (!fits) out[0] = 0;
    return fits;
}

BOOL FormMonitorCommandLine(LPCWSTR printerName, LPWSTR out) {
    out[0] = 0;
    size_t used = 0;
    // For the name P1, `out` becomes "P1" with its quotes, four characters; a null name fails like
    // one that does not fit.
    if (!printerName || !AppendBounded(out, used, MONITOR_COMMAND_CHARS, u"\"") ||
        !AppendBounded(out, used, MONITOR_COMMAND_CHARS, printerName) || !AppendBounded(out, used, MONITOR_COMMAND_CHARS, u"\"")) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

void StartStatusMonitor(HANDLE printer, const MessageSettings& settings, LPCWSTR fallbackName) {
    PrinterDescription* description = LoadPrinterDescription(printer);
    // The settings are written even when the description cannot be loaded; only the monitor's
    // start needs it.
    WriteStatusMessageSettings(printer, settings);
    if (!description) return;
    WCHAR program[MONITOR_PATH_CHARS];
    const BOOL havePath = FormMonitorProgramPath(description, program);
    // The description is freed once the path is formed, because only the path is needed from it.
    FreeDescription(description);
    if (!havePath) return;

    WCHAR commandLine[MONITOR_COMMAND_CHARS] = {};
    // Level 4 printer information supplies the printer's name; its buffer is released with
    // GlobalFree.
    auto* info = static_cast<PRINTER_INFO_4W*>(GetPrinterBuffer(printer, 4));
    const BOOL haveLine = FormMonitorCommandLine(info ? info->pPrinterName : fallbackName, commandLine);
    if (info) GlobalFree(info);
    if (!haveLine) return;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW gets a writable command-line buffer; the new process's handles are closed at
    // once, and the code does not wait for it.
    if (CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

}  // namespace ui
