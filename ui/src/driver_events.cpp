// Driver and printer events: deleting the driver removes the model's uninstall entry and
// its temporary files; deleting a printer removes its thumbnail file.
#include <initializer_list>

#include "bounded_text.h"
#include "common/printer_access.h"
#include "driver_events.h"
#include "exports.h"
#include "model_data.h"

namespace ui {

namespace {

#define UI_FILE_SUFFIX_CHARS 6  // "UI.DLL"
#define UNINSTALL_KEY u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

// Pairs the model code taken from the library's file name with the name of its uninstall subkey.
struct UninstallKey {
    const WCHAR* modelCode;
    const WCHAR* keyName;
};

const UninstallKey kUninstallKeys[] = {
    {u"HKT4300", u"Halde HKT-4300 Printer Driver"},
    {u"RTH15QC", u"Qelo RT-H15QC Printer Driver"},
    {u"RTG450", u"Qelo RT-G450 Printer Driver"},
    {u"RTB640", u"Qelo RT-B640L Printer Driver"},
    {u"RTG450QC", u"Qelo RT-G450QC Printer Driver"},
    {u"LMV2200", u"Corvane LMV2200 Printer Driver"},
    {u"RT520KN", u"Qelo RT-520KN/510KN Printer Driver"},
    {u"RTX300QC", u"Qelo RT-E300QC/X300QC Printer Driver"},
    {u"RT300VE", u"Qelo RT-300 Series Printer Driver"},
    {u"RT310VE", u"Qelo RT-310 Series Printer Driver"},
};


// Joins the parts into `out` (MAX_PATH characters); false when they do not fit.
bool Join(LPWSTR out, std::initializer_list<LPCWSTR> parts) {
    // `used` counts the characters written so far, so each part appends after the previous one.
    // Building stops at the first part that does not fit.
    size_t used = 0;
    out[0] = 0;
    for (LPCWSTR part : parts)
        if (!AppendBounded(out, used, MAX_PATH, part)) return false;
    return true;
}

}  // namespace

// A separator is added only when the folder lacks one: "C:\Temp\" and model "ABC" give
// "C:\Temp\ABCPREV.ini". A null or empty folder gives FALSE.
BOOL TemporaryPreviewFile(LPCWSTR tempFolder, LPCWSTR model, LPWSTR out) {
    const size_t length = tempFolder ? static_cast<size_t>(lstrlenW(tempFolder)) : 0;
    if (length == 0) return FALSE;
    const bool separated = tempFolder[length - 1] == u'\\';
    return Join(out, {tempFolder, separated ? u"" : u"\\", model, u"PREV.ini"}) ? TRUE : FALSE;
}

namespace {

void DeleteDriverFiles() {
    WCHAR path[MAX_PATH] = {};
    // A length of MAX_PATH or more means the path was truncated, so nothing is deleted.
    const DWORD length = GetModuleFileNameW(LibraryModule(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    size_t split = 0;
    // `split` ends just after the last separator. "D:\x\ABCUI.DLL" gives directory "D:\x\" and
    // model "ABC".
    for (size_t i = 0; i < length; ++i)
        if (path[i] == u'\\' || path[i] == u'/') split = i + 1;
    WCHAR directory[MAX_PATH] = {}, model[MAX_PATH] = {};
    const size_t nameLength = length - split;
    // The library is installed as the model code followed by "UI.DLL".
    if (nameLength <= UI_FILE_SUFFIX_CHARS) return;
    for (size_t i = 0; i < split; ++i) directory[i] = path[i];
    for (size_t i = 0; i < nameLength - UI_FILE_SUFFIX_CHARS; ++i) model[i] = path[split + i];

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        for (const UninstallKey& row : kUninstallKeys)
            if (lstrcmpiW(row.modelCode, model) == 0) {
                RegDeleteKeyW(key, row.keyName);
                break;
            }
        RegCloseKey(key);
    }

    WCHAR temp[MAX_PATH] = {}, file[MAX_PATH];
    const DWORD tempLength = GetTempPathW(MAX_PATH, temp);
    if (tempLength > 0 && tempLength < MAX_PATH && TemporaryPreviewFile(temp, model, file)) DeleteFileW(file);
    // The JI.TMP file sits beside the library, not in the temporary folder.
    if (Join(file, {directory, model, u"JI.TMP"})) DeleteFileW(file);
}

void DeleteThumbnail(LPWSTR printerName) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!printerName || !OpenPrinterW(printerName, &printer, &all)) return;
    WCHAR path[MAX_PATH];
    if (ThumbnailFilePath(printer, path)) {
        // The open with no sharing serves as a check: a missing or busy file is left in place.
        HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileW(path);
        }
    }
    ClosePrinter(printer);
}

}  // namespace

}  // namespace ui

// The event is always reported as handled, even when a deletion fails.
extern "C" BOOL WINAPI DrvDriverEvent(DWORD event, DWORD, LPBYTE, LPARAM) {
    if (event == DRIVER_EVENT_DELETE) ui::DeleteDriverFiles();
    return TRUE;
}

extern "C" BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, int event, DWORD, LPARAM) {
    if (event == PRINTER_EVENT_DELETE) {
        ui::DeleteThumbnail(printerName);
    } else if (event == PRINTER_EVENT_CACHE_REFRESH) {
        // The caller's impersonation is dropped and taken back at once, with nothing done in
        // between.
        if (HANDLE token = RevertToPrinterSelf()) ImpersonatePrinterClient(token);
    }
    return TRUE;
}
