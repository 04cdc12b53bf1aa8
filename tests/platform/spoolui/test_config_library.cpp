// The spooler tests' driver configuration library (see test_config_library.h). Its default
// device mode has 220 public and 8 private bytes ("DRVDFLT"), portrait A4, driver version
// 0x0123.
#include "test_config_library.h"

#include <cstdio>
#include <cstring>

#include "win/compstui.h"
#include "win/winddiui.h"

namespace {

// A logging driver configuration library: most of its exported entry points describe the calls
// they get as text lines in g_state.calls, and also in sharedLog when that is set, then answer
// with fixed data. Tests reach g_state through TestConfig_Get and steer answers with its
// refuseConversion, replaceDevMode, failEvent and admitJobs fields. Device modes it writes start
// from DefaultDevMode; Merge lays a caller's flagged public fields over that and stamps a tag into
// the private part, so tests can tell which path wrote a record. The property sheets keep one
// Sheet in g_sheet: INIT adds a page, the page's PSN_APPLY reports OK through the host callback,
// and the SET_RESULT that follows writes the document's output.
TestConfigState g_state;

void Log(const std::string& line) {
    g_state.calls.push_back(line);
    if (g_state.sharedLog) g_state.sharedLog->push_back(line);
}

// Characters from 0x80 up become '?'; a null pointer gives an empty string.
std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// Lower-case hex with a 0x prefix and no padding, as the expected log lines spell it: 6 gives 0x6.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

// Clears all kTestDevModeSize bytes, so fields not set below are zero. At most 31 name characters
// are copied, keeping the last of dmDeviceName's 32 as terminator, and the private part gets
// DRVDFLT with its terminating zero.
void DefaultDevMode(DEVMODEW* out, const WCHAR* printer) {
    std::memset(out, 0, static_cast<size_t>(kTestDevModeSize));
    for (int i = 0; i < 31 && printer && printer[i]; ++i) out->dmDeviceName[i] = printer[i];
    out->dmSpecVersion = 0x0401;
    out->dmDriverVersion = kTestDriverVersion;
    out->dmSize = sizeof(DEVMODEW);
    out->dmDriverExtra = kTestDriverExtra;
    out->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    out->dmOrientation = DMORIENT_PORTRAIT;
    out->dmPaperSize = DMPAPER_A4;
    std::memcpy(reinterpret_cast<BYTE*>(out) + sizeof(DEVMODEW), "DRVDFLT", kTestDriverExtra);
}

// True for a record laid out like this library's default, with full public size, its private
// length and its driver version; anything else counts as foreign.
bool Ours(const DEVMODEW* dm) {
    return dm->dmSize == sizeof(DEVMODEW) && dm->dmDriverExtra == kTestDriverExtra &&
           dm->dmDriverVersion == kTestDriverVersion;
}

// The public fields a device mode sets, over the driver's default; the private part only
// from one of this driver's own.
void Merge(DEVMODEW* out, const DEVMODEW* in, const char* privateTag) {
    if (in->dmFields & DM_ORIENTATION) out->dmOrientation = in->dmOrientation;
    if (in->dmFields & DM_PAPERSIZE) out->dmPaperSize = in->dmPaperSize;
    // Copies is not among the default's dmFields, so its flag is added when the value is taken
    // over.
    if (in->dmFields & DM_COPIES) {
        out->dmCopies = in->dmCopies;
        out->dmFields |= DM_COPIES;
    }
    // The tag is cut or zero-padded to the private length: MERGED leaves two zero bytes, PROMPTED
    // fills all eight.
    char tag[kTestDriverExtra] = {};
    for (size_t i = 0; i < sizeof tag && privateTag[i]; ++i) tag[i] = privateTag[i];
    std::memcpy(reinterpret_cast<BYTE*>(out) + sizeof(DEVMODEW), tag, sizeof tag);
}

// Device mode handed out at CREATEDCPRE; freed when the same pointer comes back at CREATEDCPOST.
DEVMODEW* g_replacement = nullptr;

// Set at process attach and used as the page's hInstance, so the page template is loaded from this
// module.
HINSTANCE g_module = nullptr;

// The property sheet being shown.
struct Sheet {
    HANDLE group = nullptr;
    PFNCOMPROPSHEET callback = nullptr;
    HANDLE page = nullptr;
    // Set only for a document sheet; INIT resets it, so a device sheet's SET_RESULT writes
    // nothing.
    DOCUMENTPROPERTYHEADER* document = nullptr;
    // The Landscape box as read at PSN_APPLY.
    bool landscape = false;
};
Sheet g_sheet;

// On PSN_APPLY it reads box 101, logs, and hands CPSUI_OK for its page to the host through
// CPSFUNC_SET_RESULT, which brings the SET_RESULT reason in Sheets. TRUE on WM_INITDIALOG lets the
// dialog manager set the default focus; every other message returns FALSE.
INT_PTR CALLBACK SheetPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(PSN_APPLY)) {
        g_sheet.landscape = IsDlgButtonChecked(page, 101) == BST_CHECKED;
        Log(std::string("page PSN_APPLY") + (g_sheet.landscape ? " landscape" : ""));
        g_sheet.callback(g_sheet.group, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(g_sheet.page), CPSUI_OK);
    }
    return FALSE;
}

}  // namespace

WIN_EXPORT TestConfigState* TestConfig_Get() { return &g_state; }

// Checks run in order: a null size pointer or a mode other than CDM_DRIVER_DEFAULT and CDM_CONVERT
// is invalid; a null or short output only reports kTestDevModeSize in needed; then CDM_CONVERT
// merges in over out and CDM_DRIVER_DEFAULT writes the default.
WIN_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printer, PDEVMODEW in, PDEVMODEW out, LONG* needed, DWORD mode) {
    Log("DrvConvertDevMode mode=" + Hex(mode) + (in ? " in" : "") + (out ? " out" : "") +
        (needed ? " size=" + std::to_string(*needed) : ""));
    if (!needed || (mode != CDM_DRIVER_DEFAULT && mode != CDM_CONVERT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!out || *needed < kTestDevModeSize) {
        *needed = kTestDevModeSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (mode == CDM_CONVERT) {
        // The spooler hands a copy of the current default to convert into.
        if (!in || g_state.refuseConversion || !Ours(out)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Tag CONVERTD marks a converted record.
        Merge(out, in, "CONVERTD");
    } else {
        DefaultDevMode(out, printer);
    }
    *needed = kTestDevModeSize;
    return TRUE;
}

WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

// The property sheets of both callbacks: one page (template 10, a "Landscape" box); OK
// hands CPSUI_OK up, and the document sheet then writes its device mode with the choice.
LONG Sheets(const char* name, PPROPSHEETUI_INFO info, LPARAM lParam) {
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            std::string line = std::string(name) + " INIT";
            g_sheet = Sheet{};
            g_sheet.group = info->hComPropSheet;
            g_sheet.callback = info->pfnComPropSheet;
            if (std::string(name) == "DrvDocumentPropertySheets") {
                g_sheet.document = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
                line += " fMode=" + Hex(g_sheet.document->fMode) + " cbOut=" + std::to_string(g_sheet.document->cbOut) +
                        (g_sheet.document->pdmIn ? " in" : "") + (g_sheet.document->pdmOut ? " out" : "");
            } else {
                auto* device = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
                line += " flags=" + Hex(device->Flags) + " printer=" + Narrow(device->pszPrinterName) +
                        (device->hPrinter ? "" : " NO-PRINTER");
            }
            // The host should pass the header as both the callback's lParam and lParamInit; a
            // mismatch is flagged in the log.
            if (lParam != info->lParamInit) line += " BAD-LPARAM";
            Log(line);
            PROPSHEETPAGEW page{};
            page.dwSize = sizeof page;
            page.hInstance = g_module;
            page.pszTemplate = MAKEINTRESOURCEW(10);
            page.pfnDlgProc = SheetPage;
            // CPSFUNC_ADD_PROPSHEETPAGEW returns the new page's handle, kept for SheetPage's
            // SET_RESULT; zero means no page was added, and INIT then fails with -1.
            g_sheet.page = reinterpret_cast<HANDLE>(
                info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0));
            return g_sheet.page ? 1 : -1;
        }
        // Accepted without filling any header.
        case PROPSHEETUI_REASON_GET_INFO_HEADER: return 1;
        case PROPSHEETUI_REASON_SET_RESULT: {
            auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
            // CPSUI_OK is 1, hence SET_RESULT 1 in the tests' expected lines.
            info->Result = static_cast<ULONG_PTR>(result->Result);
            Log(std::string(name) + " SET_RESULT " + std::to_string(result->Result));
            DOCUMENTPROPERTYHEADER* header = g_sheet.document;
            // Writes only for a document sheet closed with OK and an output of at least the full
            // size. With the caller's input its flagged fields carry over, as copies 5 does in the
            // prompt test; without one, Merge of the record with itself only stamps the tag. A
            // ticked box then overrides the orientation.
            if (result->Result == CPSUI_OK && header && header->pdmOut && header->cbOut >= kTestDevModeSize) {
                DefaultDevMode(header->pdmOut, header->pszPrinterName);
                if (header->pdmIn) Merge(header->pdmOut, header->pdmIn, "PROMPTED");
                else Merge(header->pdmOut, header->pdmOut, "PROMPTED");
                if (g_sheet.landscape) header->pdmOut->dmOrientation = DMORIENT_LANDSCAPE;
            }
            return 1;
        }
        // Any other reason is refused with -1.
        case PROPSHEETUI_REASON_DESTROY: Log(std::string(name) + " DESTROY"); return 1;
        default: return -1;
    }
}

WIN_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    return Sheets("DrvDevicePropertySheets", info, lParam);
}

// Without sheet info this is the size-and-merge call, and lParam is the header itself.
WIN_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO sheetInfo, LPARAM lParam) {
    if (sheetInfo) return Sheets("DrvDocumentPropertySheets", sheetInfo, lParam);
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
    std::string line = "DrvDocumentPropertySheets fMode=" + Hex(header->fMode) +
                       " printer=" + Narrow(header->pszPrinterName) + " cbOut=" + std::to_string(header->cbOut);
    if (header->pdmIn) line += Ours(header->pdmIn) ? " in=own" : " in=foreign";
    if (header->pdmOut) line += " out";
    // cbSize and the printer handle are checked only to flag the log line.
    if (header->cbSize != sizeof(DOCUMENTPROPERTYHEADER) || !header->hPrinter) line += " BAD-HEADER";
    Log(line);
    // fMode 0 asks only for the size, the kSizeCall line in the tests.
    if (header->fMode == 0) return kTestDevModeSize;
    // A missing or short output fails with -1 and ERROR_INSUFFICIENT_BUFFER; modes without
    // DM_OUT_BUFFER return 1 and write nothing.
    if (header->fMode & DM_OUT_BUFFER) {
        if (!header->pdmOut || header->cbOut < static_cast<DWORD>(kTestDevModeSize)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return -1;
        }
        DefaultDevMode(header->pdmOut, header->pszPrinterName);
        if (header->pdmIn) {
            // A record of this driver keeps its private part; any other gives only its
            // public fields.
            Merge(header->pdmOut, header->pdmIn, Ours(header->pdmIn) ? "MERGED" : "PUBLIC");
            // For an own record, the MERGED tag Merge just wrote is replaced by the input's
            // private bytes.
            if (Ours(header->pdmIn))
                std::memcpy(reinterpret_cast<BYTE*>(header->pdmOut) + sizeof(DEVMODEW),
                            reinterpret_cast<const BYTE*>(header->pdmIn) + sizeof(DEVMODEW), kTestDriverExtra);
        }
    }
    return 1;
}

// Reports counts as the return value and fills output only when it is given. DC_PAPERNAMES writes
// 64-character slots and DC_BINNAMES one 24-character slot, each zero-padded.
WIN_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD capability, void* output,
                                              PDEVMODEW devmode) {
    Log("DrvDeviceCapabilities cap=" + std::to_string(capability) + " device=" + Narrow(device) +
        (output ? " output" : "") + (devmode ? " devmode" : "") + (printer ? "" : " NO-PRINTER"));
    static const WORD kPapers[] = {DMPAPER_A4, DMPAPER_LETTER, 300};
    static const char* const kPaperNames[] = {"A4", "Letter", "6x8 Photo"};
    // Paper sizes in tenths of a millimetre, as DC_PAPERSIZE reports them: A4 is 2100 by 2970.
    static const POINT kSizes[] = {{2100, 2970}, {2159, 2794}, {1524, 2032}};
    // Pairs of x and y resolution, so four values make the 2 that DC_ENUMRESOLUTIONS returns.
    static const LONG kResolutions[] = {300, 300, 600, 600};
    static const char* const kBinNames[] = {"Roll"};
    switch (capability) {
        case DC_PAPERS:
            if (output) std::memcpy(output, kPapers, sizeof kPapers);
            return 3;
        case DC_PAPERNAMES:
            if (output) {
                auto* names = static_cast<WCHAR*>(output);
                std::memset(names, 0, 3 * 64 * sizeof(WCHAR));
                for (int i = 0; i < 3; ++i)
                    for (int c = 0; kPaperNames[i][c]; ++c) names[i * 64 + c] = static_cast<WCHAR>(kPaperNames[i][c]);
            }
            return 3;
        case DC_PAPERSIZE:
            if (output) std::memcpy(output, kSizes, sizeof kSizes);
            return 3;
        case DC_ENUMRESOLUTIONS:
            if (output) std::memcpy(output, kResolutions, sizeof kResolutions);
            return 2;
        case DC_BINNAMES:
            if (output) {
                auto* names = static_cast<WCHAR*>(output);
                std::memset(names, 0, 24 * sizeof(WCHAR));
                for (int c = 0; kBinNames[0][c]; ++c) names[c] = static_cast<WCHAR>(kBinNames[0][c]);
            }
            return 1;
        case DC_BINS:
            if (output) *static_cast<WORD*>(output) = DMBIN_ONLYONE;
            return 1;
        case DC_COPIES: return 99;
        case DC_DUPLEX: return 0;
        case DC_COLLATE: return 0;
        case DC_COLORDEVICE: return 1;
        case DC_ORIENTATION: return 90;
        case DC_SIZE: return sizeof(DEVMODEW);
        case DC_EXTRA: return kTestDriverExtra;
        case DC_DRIVER: return kTestDriverVersion;
        // An unknown capability sets ERROR_NOT_SUPPORTED and returns 0xFFFFFFFF, the DWORD form of
        // -1.
        default: SetLastError(ERROR_NOT_SUPPORTED); return 0xFFFFFFFFu;
    }
}

// Logs every escape, those without a case too, and only then fails the escape equal to failEvent,
// with ERROR_CANCELLED.
WIN_EXPORT int WINAPI DrvDocumentEvent(HANDLE printer, HDC hdc, int escape, ULONG cbIn, void* in, ULONG cbOut,
                                       void* out) {
    std::string line = "DrvDocumentEvent " + std::to_string(escape) + (hdc ? " hdc" : " no-hdc");
    if (!printer) line += " NO-PRINTER";
    switch (escape) {
        case DOCUMENTEVENT_CREATEDCPRE: {
            auto* pre = static_cast<DOCEVENT_CREATEDCPRE*>(in);
            line += " device=" + Narrow(pre->pszDevice) + (pre->pdm ? " pdm" : " no-pdm") + (pre->bIC ? " ic" : " dc");
            // For CREATEDCPRE the input is the event record and the output one device-mode
            // pointer; other sizes are flagged.
            if (cbIn != sizeof(DOCEVENT_CREATEDCPRE) || cbOut != sizeof(DEVMODEW*)) line += " BAD-SIZES";
            // With replaceDevMode set, a landscape default is allocated and its pointer written
            // through out.
            if (g_state.replaceDevMode && out) {
                g_replacement = reinterpret_cast<DEVMODEW*>(new BYTE[kTestDevModeSize]);
                DefaultDevMode(g_replacement, pre->pszDevice);
                g_replacement->dmOrientation = DMORIENT_LANDSCAPE;
                *static_cast<DEVMODEW**>(out) = g_replacement;
            }
            break;
        }
        case DOCUMENTEVENT_CREATEDCPOST: {
            // in points at the device-mode pointer; only the one this library handed out is freed,
            // and replacedFreed counts it so tests can see the release.
            DEVMODEW* handed = in ? *static_cast<DEVMODEW**>(in) : nullptr;
            if (handed && handed == g_replacement) {
                delete[] reinterpret_cast<BYTE*>(g_replacement);
                g_replacement = nullptr;
                ++g_state.replacedFreed;
            }
            break;
        }
        case DOCUMENTEVENT_STARTDOCPRE: {
            // in points to a pointer to the DOCINFOW.
            const DOCINFOW* doc = in ? *static_cast<const DOCINFOW* const*>(in) : nullptr;
            line += " doc=" + (doc ? Narrow(doc->lpszDocName) : std::string("none"));
            break;
        }
        case DOCUMENTEVENT_STARTDOCPOST:
            // The job id is read only when cbIn is exactly a LONG; otherwise the line says job=-1.
            line += " job=" + std::to_string(in && cbIn == sizeof(LONG) ? *static_cast<LONG*>(in) : -1);
            break;
        default: break;
    }
    Log(line);
    if (escape == g_state.failEvent) {
        SetLastError(ERROR_CANCELLED);
        return DOCUMENTEVENT_FAILURE;
    }
    return DOCUMENTEVENT_SUCCESS;
}

// Logs and always accepts.
WIN_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printer, int event, DWORD flags, LPARAM) {
    Log("DrvPrinterEvent " + std::to_string(event) + " printer=" + Narrow(printer) + " flags=" + Hex(flags));
    return TRUE;
}

WIN_EXPORT BOOL WINAPI DrvDriverEvent(DWORD event, DWORD level, LPBYTE info, LPARAM lParam) {
    std::string line = "DrvDriverEvent " + std::to_string(event) + " level=" + std::to_string(level);
    // The driver name is read only from a level-3 record; lParam is logged as the flags.
    if (level == 3 && info) line += " driver=" + Narrow(reinterpret_cast<DRIVER_INFO_3W*>(info)->pName);
    line += " flags=" + Hex(static_cast<DWORD>(lParam));
    Log(line);
    return TRUE;
}

// Logs the device mode as own, foreign or missing and flags a wrong cbSize or missing printer
// handle. With admitJobs false it copies the reason, at most cchErrorStr characters, terminator
// included when it fits, and sets cchNeeded to 15, the reason's length with terminator; admitJobs
// itself is the return value.
WIN_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info) {
    std::string line = "DevQueryPrintEx level=" + std::to_string(info->Level);
    line += info->pDevMode ? (Ours(info->pDevMode) ? " devmode=own" : " devmode=foreign") : " no-devmode";
    if (info->cbSize != sizeof(DEVQUERYPRINT_INFO) || !info->hPrinter) line += " BAD-INFO";
    Log(line);
    if (!g_state.admitJobs) {
        static const char kWhy[] = "paper mismatch";
        for (DWORD i = 0; i < sizeof kWhy && i < info->cchErrorStr; ++i) info->pszErrorStr[i] = kWhy[i];
        info->cchNeeded = sizeof kWhy;
    }
    return g_state.admitJobs;
}
