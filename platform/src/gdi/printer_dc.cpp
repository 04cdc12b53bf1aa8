// The printer driver front end: printer and information contexts opened on a printer's
// graphics library, and the document, page, band and escape calls that drive the driver and
// the spooler. Drawing on a printer context is recorded per page and replayed band by band at
// EndPage. The printer's configuration library hears each of these calls as a document
// event (DrvDocumentEvent): CREATEDCPRE/POST around CreateDC and CreateIC, STARTDOCPRE/POST
// around StartDoc (a FAILURE answer fails it), STARTPAGE, ENDPAGE, ENDDOCPRE/POST, ABORTDOC
// and DELETEDC before the call.
#include <cstring>

#include "dc_internal.h"
#include "spool/config_library.h"

namespace platform::gdi::api {

namespace {

constexpr int kMaxBandsPerPage = 1 << 20;  // a driver that never ends the page is stopped here

std::u16string DriverPathOf(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return {};
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    return info->pDriverPath ? std::u16string(info->pDriverPath) : std::u16string();
}

// The printer's own settings: its stored device mode and its port.
struct PrinterDefaults {
    std::vector<BYTE> devmode;
    std::u16string port;
};

PrinterDefaults DefaultsOf(HANDLE printer) {
    PrinterDefaults out;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0) return out;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return out;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (info->pPortName) out.port = info->pPortName;
    if (info->pDevMode) {
        const BYTE* start = reinterpret_cast<const BYTE*>(info->pDevMode);
        out.devmode.assign(start, start + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    }
    return out;
}

bool DevmodeAcceptable(const DEVMODEW* devmode) {
    return !devmode || (devmode->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) &&
                        devmode->dmSize <= sizeof(DEVMODEW));
}

template <class F>
F DeviceFn(Dc& dc, ULONG index) {
    return dc.device ? dc.device->Fn<F>(index) : nullptr;
}

// Tells the printer's configuration library a document event (DrvDocumentEvent) as GDI
// raises it around its calls; DOCUMENTEVENT_UNSUPPORTED without one. The last error stays
// as it was unless the library answers DOCUMENTEVENT_FAILURE.
int RaiseEvent(PFN_DrvDocumentEvent event, HANDLE printer, HDC hdc, int escape, ULONG cbIn = 0, void* in = nullptr,
               ULONG cbOut = 0, void* out = nullptr) {
    if (!event) return DOCUMENTEVENT_UNSUPPORTED;
    const DWORD saved = GetLastError();
    SetLastError(ERROR_SUCCESS);
    const int answer = event(printer, hdc, escape, cbIn, in, cbOut, out);
    if (answer == DOCUMENTEVENT_FAILURE) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
    } else {
        SetLastError(saved);
    }
    return answer;
}

int RaiseEvent(Dc& dc, HDC hdc, int escape, ULONG cbIn = 0, void* in = nullptr) {
    return RaiseEvent(dc.documentEvent, dc.printer, hdc, escape, cbIn, in);
}

bool ReplayPage(Dc& dc) {
    PrinterDevice& device = *dc.device;
    Target t;
    t.so = device.so;
    t.device = &device;
    t.hooks = device.Hooks();
    if (!t.so) return false;
    if (device.Banding()) {
        auto startBanding = DeviceFn<PFN_DrvStartBanding>(dc, INDEX_DrvStartBanding);
        auto nextBand = DeviceFn<PFN_DrvNextBand>(dc, INDEX_DrvNextBand);
        if (!startBanding || !nextBand) return false;
        POINTL origin{0, 0};
        if (!startBanding(t.so, &origin)) return false;
        for (int band = 0;; ++band) {
            if (band >= kMaxBandsPerPage) return false;
            t.origin = origin;
            for (Command& command : dc.page) command(t);
            // The band is drawn: the rows of the recorded pictures it read need not stay.
            for (const auto& pixels : dc.pagePixels) pixels->DropResident();
            if (!nextBand(t.so, &origin)) return false;
            if (origin.x == -1 && origin.y == -1) break;
        }
    } else {
        for (Command& command : dc.page) command(t);
    }
    return true;
}

}  // namespace

HDC OpenPrinterDc(LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode, bool information) {
    if (!device || !*device || !DevmodeAcceptable(devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterW(device, &printer, nullptr) || !printer) return nullptr;
    // The configuration library hears of the new context before and after it is made, and
    // may hand a device mode of its own for it (freed by it at CREATEDCPOST).
    auto event = platform::spool::ConfigExport<PFN_DrvDocumentEvent>(platform::spool::ConfigModuleOfPrinter(printer),
                                                                      "DrvDocumentEvent");
    std::u16string deviceName(device);
    DOCEVENT_CREATEDCPRE pre{nullptr, deviceName.data(), const_cast<DEVMODEW*>(devmode), information ? TRUE : FALSE};
    DEVMODEW* replaced = nullptr;
    if (RaiseEvent(event, printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof replaced, &replaced) ==
        DOCUMENTEVENT_FAILURE) {
        const DWORD error = GetLastError();
        ClosePrinter(printer);
        SetLastError(error);
        return nullptr;
    }
    if (replaced && DevmodeAcceptable(replaced)) devmode = replaced;
    auto post = [&](HDC made) {
        RaiseEvent(event, printer, made, DOCUMENTEVENT_CREATEDCPOST, sizeof replaced, &replaced);
    };
    std::u16string path = DriverPathOf(printer);
    std::shared_ptr<DriverLib> lib = path.empty() ? nullptr : LoadDriver(path);
    if (!lib) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_MOD_NOT_FOUND);
        post(nullptr);
        const DWORD error = GetLastError();
        ClosePrinter(printer);
        SetLastError(error);
        return nullptr;
    }
    // Without a device mode of the caller's, the printer's own are used.
    PrinterDefaults defaults = DefaultsOf(printer);
    if (!devmode && defaults.devmode.size() >= sizeof(DEVMODEW::dmDeviceName) + 8 &&
        DevmodeAcceptable(reinterpret_cast<const DEVMODEW*>(defaults.devmode.data())))
        devmode = reinterpret_cast<const DEVMODEW*>(defaults.devmode.data());
    std::u16string portName = port ? std::u16string(port) : defaults.port;
    auto enabled = EnableDevice(lib, printer, devmode, device, portName, !information, nullptr);
    if (!enabled) {
        DWORD error = GetLastError();
        lib.reset();
        post(nullptr);
        ClosePrinter(printer);
        SetLastError(error ? error : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_unique<Dc>();
    dc->kind = information ? DcKind::Info : DcKind::Printer;
    dc->device = std::move(enabled);
    dc->printer = printer;
    dc->printerName = device;
    dc->port = portName;
    dc->documentEvent = event;
    HDC made = RegisterDc(std::move(dc));
    post(made);
    return made;
}

void BeforeDeleteDc(Dc& dc, HDC hdc) {
    if (dc.kind == DcKind::Printer || dc.kind == DcKind::Info) RaiseEvent(dc, hdc, DOCUMENTEVENT_DELETEDC);
}

void EndDocument(Dc& dc, bool abort) {
    if (auto endDoc = DeviceFn<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc)) endDoc(dc.device->Obj(), abort ? ED_ABORTDOC : 0);
    if (abort) AbortPrinter(dc.printer);
    else EndDocPrinter(dc.printer);
    dc.inDoc = false;
    dc.inPage = false;
    dc.pageFailed = false;
    dc.ClearPage();
    dc.jobId = 0;
}

INT FinishDocument(Dc& dc, HDC hdc);

}  // namespace platform::gdi::api

using namespace platform::gdi;
using namespace platform::gdi::api;

extern "C" {

HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* devmode) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return nullptr;
    if ((dc->kind != DcKind::Printer && dc->kind != DcKind::Info) || dc->inPage || !DevmodeAcceptable(devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto next = EnableDevice(dc->device->lib, dc->printer, devmode, dc->printerName, dc->port,
                             dc->kind == DcKind::Printer, dc->device.get());
    if (!next) return nullptr;
    DisableDevice(*dc->device);
    dc->device = std::move(next);
    return hdc;
}

INT WINAPI StartDocW(HDC hdc, const DOCINFOW* info) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (dc->kind != DcKind::Printer || dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    std::u16string name = info && info->lpszDocName ? std::u16string(info->lpszDocName) : std::u16string();
    std::u16string output = info && info->lpszOutput ? std::u16string(info->lpszOutput) : std::u16string();
    std::u16string datatype = u"RAW";
    // The configuration library may refuse the document before it starts (pvIn: the
    // DOCINFOW pointer's address) and after (pvIn: the job id).
    const DOCINFOW* given = info;
    if (RaiseEvent(*dc, hdc, DOCUMENTEVENT_STARTDOCPRE, sizeof given, &given) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
    DOC_INFO_1W doc{};
    doc.pDocName = info && info->lpszDocName ? name.data() : nullptr;
    doc.pOutputFile = info && info->lpszOutput ? output.data() : nullptr;
    doc.pDatatype = datatype.data();
    DWORD job = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&doc));
    if (job == 0) return SP_ERROR;
    auto startDoc = DeviceFn<PFN_DrvStartDoc>(*dc, INDEX_DrvStartDoc);
    if (!startDoc || !startDoc(dc->device->Obj(), doc.pDocName, job)) {
        AbortPrinter(dc->printer);
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    dc->inDoc = true;
    dc->pageFailed = false;
    dc->jobId = job;
    LONG jobId = static_cast<LONG>(job);
    if (RaiseEvent(*dc, hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof jobId, &jobId) == DOCUMENTEVENT_FAILURE) {
        const DWORD error = GetLastError();
        AbortDoc(hdc);
        SetLastError(error);
        return SP_ERROR;
    }
    return static_cast<INT>(job);
}

INT WINAPI StartPage(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc || dc->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    RaiseEvent(*dc, hdc, DOCUMENTEVENT_STARTPAGE);
    // The spooler refuses a page of a job that is being cancelled; so does the page start.
    if (!StartPagePrinter(dc->printer)) {
        dc->pageFailed = true;
        return SP_ERROR;
    }
    auto startPage = DeviceFn<PFN_DrvStartPage>(*dc, INDEX_DrvStartPage);
    if (!startPage || !startPage(dc->device->Obj())) {
        DWORD error = GetLastError();
        EndPagePrinter(dc->printer);
        dc->pageFailed = true;
        SetLastError(error);
        return SP_ERROR;
    }
    dc->inPage = true;
    dc->ClearPage();
    return 1;
}

INT WINAPI EndPage(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    RaiseEvent(*dc, hdc, DOCUMENTEVENT_ENDPAGE);
    bool ok = ReplayPage(*dc);
    dc->ClearPage();
    dc->inPage = false;
    if (ok) {
        auto sendPage = DeviceFn<PFN_DrvSendPage>(*dc, INDEX_DrvSendPage);
        ok = sendPage && sendPage(dc->device->Obj());
    }
    ok = EndPagePrinter(dc->printer) && ok;
    if (!ok) dc->pageFailed = true;
    return ok ? 1 : SP_ERROR;
}

INT WINAPI EndDoc(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    RaiseEvent(*dc, hdc, DOCUMENTEVENT_ENDDOCPRE);
    const INT result = FinishDocument(*dc, hdc);
    RaiseEvent(*dc, hdc, DOCUMENTEVENT_ENDDOCPOST);
    return result;
}

INT WINAPI AbortDoc(HDC hdc) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    RaiseEvent(*dc, hdc, DOCUMENTEVENT_ABORTDOC);
    EndDocument(*dc, true);
    return 1;
}

}  // extern "C"

namespace platform::gdi::api {

// EndDoc's work once the configuration library heard of it: the last page, then the
// document ended in the driver and the spooler (aborted after a failed page).
INT FinishDocument(Dc& d, HDC hdc) {
    Dc* dc = &d;
    if (dc->inPage) EndPage(hdc);
    // A document with a failed page was not printed: as the spooler does with a job whose
    // rendering failed, it is aborted and nothing of it reaches the port.
    if (dc->pageFailed) {
        EndDocument(*dc, true);
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    auto endDoc = DeviceFn<PFN_DrvEndDoc>(*dc, INDEX_DrvEndDoc);
    const DWORD callerError = GetLastError();
    SetLastError(ERROR_SUCCESS);  // tells the driver's own error from none
    if (!endDoc || !endDoc(dc->device->Obj(), 0)) {
        const DWORD error = GetLastError();
        AbortPrinter(dc->printer);
        dc->inDoc = false;
        dc->jobId = 0;
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    SetLastError(callerError);
    const bool ok = EndDocPrinter(dc->printer) != FALSE;
    dc->inDoc = false;
    dc->jobId = 0;
    return ok ? 1 : SP_ERROR;
}

}  // namespace platform::gdi::api

extern "C" {

INT WINAPI ExtEscape(HDC hdc, INT escape, INT cjIn, LPCSTR in, INT cjOut, LPSTR out) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return -1;
    if (cjIn < 0 || cjOut < 0 || (cjIn > 0 && !in) || (cjOut > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto escapeFn = DeviceFn<PFN_DrvEscape>(*dc, INDEX_DrvEscape);
    if (!escapeFn) return 0;
    return static_cast<INT>(escapeFn(dc->device->Obj(), static_cast<ULONG>(escape), static_cast<ULONG>(cjIn),
                                     const_cast<LPSTR>(in), static_cast<ULONG>(cjOut), out));
}

INT WINAPI Escape(HDC hdc, INT escape, INT cjIn, LPCSTR in, LPVOID out) {
    Dc* dc = DcFromHandle(hdc);
    if (!dc) return SP_ERROR;
    switch (escape) {
        case NEWFRAME:
            if (EndPage(hdc) <= 0) return SP_ERROR;
            return StartPage(hdc) > 0 ? 1 : SP_ERROR;
        case ABORTDOC:
            return AbortDoc(hdc);
        case ENDDOC:
            return EndDoc(hdc);
        case SETABORTPROC:
            return 1;
        case STARTDOC: {
            std::u16string name;
            for (INT i = 0; in && i < cjIn && in[i]; ++i) name.push_back(static_cast<unsigned char>(in[i]));
            DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
            INT job = StartDocW(hdc, &info);
            return job > 0 ? (StartPage(hdc) > 0 ? job : SP_ERROR) : SP_ERROR;
        }
        case QUERYESCSUPPORT:
            if (cjIn >= 4 && in) {
                INT asked;
                std::memcpy(&asked, in, 4);
                if (asked == NEWFRAME || asked == ABORTDOC || asked == ENDDOC || asked == SETABORTPROC ||
                    asked == STARTDOC || asked == QUERYESCSUPPORT)
                    return 1;
            }
            break;
        default:
            break;
    }
    // Escape does not know the size of the output buffer: the driver is told it has none.
    return ExtEscape(hdc, escape, cjIn, in, 0, static_cast<LPSTR>(out));
}

}  // extern "C"
