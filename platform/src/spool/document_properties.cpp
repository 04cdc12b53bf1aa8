// DocumentPropertiesW, AdvancedDocumentPropertiesW and PrinterProperties: the spooler's
// entries to a printer driver's document and printer settings, answered by the driver's
// configuration library as Windows' spooler asks it: DrvDocumentPropertySheets without a
// property sheet (a DOCUMENTPROPERTYHEADER as lParam) for the silent modes, and through
// CommonPropertySheetUIW for the prompt (DrvDocumentPropertySheets, or
// DrvDevicePropertySheets with a DEVICEPROPERTYHEADER for the printer's own settings).
//
// Without a configuration library the printer still answers a device mode: its stored one,
// else a bare public record (no fields set, so the graphics library uses its defaults),
// with the caller's public fields merged in.
#include <vector>

#include "config_library.h"
#include "spool_internal.h"
#include "win/compstui.h"
#include "win/user.h"
#include "win/winddiui.h"

namespace platform::spool {
namespace {

// DrvDocumentPropertySheets and DrvDevicePropertySheets: called with a PROPSHEETUI_INFO by
// the common property sheet host, and with none by the spooler for the silent modes.
using DocumentSheetsProc = PFNPROPSHEETUI;

constexpr size_t kSmallestDevMode = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// The printer a call names: its handle, else one opened by the device name for the call.
class PrinterForCall {
public:
    PrinterForCall(HANDLE given, LPCWSTR deviceName) : handle_(given) {
        if (!handle_ && deviceName && *deviceName) owned_ = OpenPrinterW(deviceName, &handle_, nullptr) != FALSE;
        if (!handle_ && (!deviceName || !*deviceName)) SetLastError(ERROR_INVALID_HANDLE);
    }
    ~PrinterForCall() {
        if (owned_) {
            const DWORD saved = GetLastError();
            ClosePrinter(handle_);
            SetLastError(saved);
        }
    }
    PrinterForCall(const PrinterForCall&) = delete;
    PrinterForCall& operator=(const PrinterForCall&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
    bool owned_ = false;
};

// The name of the printer behind a handle; empty (ERROR_INVALID_HANDLE) for none.
std::u16string PrinterNameOf(HANDLE printer) {
    auto handle = HandleOf(printer);
    if (!handle) return {};
    auto row = Guarded([&]() { return PrinterOf(*handle); }, std::optional<PrinterRow>());
    return row ? ToUtf16(row->name) : std::u16string();
}

// The device mode without a configuration library: the printer's stored one, else a bare
// public record naming the printer.
std::vector<BYTE> FallbackDevMode(HANDLE printer, const std::u16string& name) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
            auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
            if (info->pDevMode) {
                auto* start = reinterpret_cast<const BYTE*>(info->pDevMode);
                return std::vector<BYTE>(start, start + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
            }
        }
    }
    std::vector<BYTE> out(sizeof(DEVMODEW), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
    for (size_t i = 0; i + 1 < CCHDEVICENAME && i < name.size(); ++i) dm->dmDeviceName[i] = name[i];
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    return out;
}

// Public fields that `in` sets (and holds within its size) copied into `base`.
void MergePublicFields(DEVMODEW& base, size_t baseSize, const DEVMODEW& in) {
    struct Field {
        DWORD bit;
        size_t offset, size;
    };
    static const Field kFields[] = {
        {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), 2}, {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize), 2},
        {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength), 2}, {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth), 2},
        {DM_SCALE, offsetof(DEVMODEW, dmScale), 2},             {DM_COPIES, offsetof(DEVMODEW, dmCopies), 2},
        {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource), 2},
        {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), 2}, {DM_COLOR, offsetof(DEVMODEW, dmColor), 2},
        {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex), 2},           {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution), 2},
        {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption), 2},       {DM_COLLATE, offsetof(DEVMODEW, dmCollate), 2},
        {DM_FORMNAME, offsetof(DEVMODEW, dmFormName), sizeof(DEVMODEW::dmFormName)},
        {DM_ICMMETHOD, offsetof(DEVMODEW, dmICMMethod), 4},     {DM_ICMINTENT, offsetof(DEVMODEW, dmICMIntent), 4},
        {DM_MEDIATYPE, offsetof(DEVMODEW, dmMediaType), 4},     {DM_DITHERTYPE, offsetof(DEVMODEW, dmDitherType), 4},
    };
    const size_t publicSize = std::min<size_t>(base.dmSize, baseSize);
    for (const Field& f : kFields) {
        if (!(in.dmFields & f.bit) || f.offset + f.size > in.dmSize || f.offset + f.size > publicSize) continue;
        std::memcpy(reinterpret_cast<BYTE*>(&base) + f.offset, reinterpret_cast<const BYTE*>(&in) + f.offset, f.size);
        base.dmFields |= f.bit;
    }
}

LONG FallbackProperties(HANDLE printer, const std::u16string& name, DEVMODEW* out, const DEVMODEW* in, DWORD mode) {
    const DWORD saved = GetLastError();
    std::vector<BYTE> devmode = FallbackDevMode(printer, name);
    SetLastError(saved);
    if (mode == 0) return static_cast<LONG>(devmode.size());
    if (mode & DM_IN_PROMPT) {
        // Nothing can be shown without the driver's property sheets.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return -1;
    }
    if (in && (mode & DM_IN_BUFFER))
        MergePublicFields(*reinterpret_cast<DEVMODEW*>(devmode.data()), devmode.size(), *in);
    if (mode & DM_OUT_BUFFER) std::memcpy(out, devmode.data(), devmode.size());
    return IDOK;
}

// Runs DrvDocumentPropertySheets without a property sheet. A positive answer is success and
// leaves the last error alone; otherwise false with the driver's error (ERROR_INVALID_DATA
// when it set none).
bool CallSheets(DocumentSheetsProc sheets, DOCUMENTPROPERTYHEADER& header, LONG& result) {
    const DWORD saved = GetLastError();
    SetLastError(ERROR_SUCCESS);
    result = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
    if (result > 0) {
        SetLastError(saved);
        return true;
    }
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_DATA);
    return false;
}

// Shows a driver's property sheets in the common property sheet host with `header` as the
// callback's lParam: IDOK when the sheet ended with CPSUI_OK, else IDCANCEL; -1 with the
// last error when no sheet could be shown.
template <class Header>
LONG ShowSheets(HWND owner, PFNPROPSHEETUI sheets, Header& header) {
    const DWORD saved = GetLastError();
    SetLastError(ERROR_SUCCESS);
    DWORD result = CPSUI_CANCEL;
    const LONG shown = CommonPropertySheetUIW(owner, sheets, reinterpret_cast<LPARAM>(&header), &result);
    if (shown < 0) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
        return -1;
    }
    SetLastError(saved);
    return result == CPSUI_OK ? IDOK : IDCANCEL;
}

}  // namespace

bool CallerDevModeValid(const DEVMODEW* devmode) {
    return devmode->dmSize >= kSmallestDevMode && devmode->dmSize <= sizeof(DEVMODEW);
}

}  // namespace platform::spool

using namespace platform::spool;

extern "C" {

LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
    // A caller's device mode whose size fields cannot be right is refused before any driver
    // reads it; so is a request for output without a buffer.
    if ((fMode & DM_IN_BUFFER) && pDevModeInput && !CallerDevModeValid(pDevModeInput)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if ((fMode & DM_OUT_BUFFER) && !pDevModeOutput) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    PrinterForCall printer(hPrinter, pDeviceName);
    if (!printer.get()) return -1;
    std::u16string name = PrinterNameOf(printer.get());
    if (name.empty()) return -1;
    HMODULE library = ConfigModuleOfPrinter(printer.get());
    if (!library) return FallbackProperties(printer.get(), name, pDevModeOutput, pDevModeInput, fMode);
    auto sheets = ConfigExport<DocumentSheetsProc>(library, "DrvDocumentPropertySheets");
    if (!sheets) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return -1;
    }
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer.get();
    header.pszPrinterName = name.data();
    // The size of the driver's device mode comes first: it is the answer of mode 0 and the
    // size of the caller's output buffer (cbOut) for the others.
    LONG size = 0;
    if (!CallSheets(sheets, header, size)) return -1;
    if (fMode == 0) return size;
    header.pdmIn = (fMode & DM_IN_BUFFER) ? pDevModeInput : nullptr;
    header.pdmOut = (fMode & DM_OUT_BUFFER) ? pDevModeOutput : nullptr;
    header.cbOut = (fMode & DM_OUT_BUFFER) ? static_cast<DWORD>(size) : 0;
    header.fMode = fMode;
    // The prompt: the driver's sheets in the common property sheet host, the header as the
    // callback's lParam.
    if (fMode & DM_IN_PROMPT) return ShowSheets(hWnd, sheets, header);
    LONG result = 0;
    return CallSheets(sheets, header, result) ? IDOK : -1;
}

LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                        PDEVMODEW pDevModeInput) {
    // Without an output buffer: the size it needs. Else the advanced page of the settings,
    // started from the input device mode.
    if (!pDevModeOutput) return DocumentPropertiesW(hWnd, hPrinter, pDeviceName, nullptr, nullptr, 0);
    DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | DM_ADVANCED | (pDevModeInput ? DM_IN_BUFFER : 0);
    LONG result = DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, mode);
    return result == IDOK ? 1 : 0;
}

BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
    // The driver's device property sheets; a caller who may not administer the printer sees
    // them without the right to change it (DPS_NOPERMISSION).
    std::u16string name = PrinterNameOf(hPrinter);
    if (name.empty()) return FALSE;
    auto handle = HandleOf(hPrinter);
    HMODULE library = ConfigModuleOfPrinter(hPrinter);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    auto sheets = ConfigExport<PFNPROPSHEETUI>(library, "DrvDevicePropertySheets");
    if (!sheets) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.Flags = (handle->access & PRINTER_ACCESS_ADMINISTER) ? 0 : DPS_NOPERMISSION;
    header.hPrinter = hPrinter;
    header.pszPrinterName = name.data();
    return ShowSheets(hWnd, sheets, header) >= 0 ? TRUE : FALSE;
}

}  // extern "C"
