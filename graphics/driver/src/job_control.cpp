// One print job through the device: document and page start, banding with the page spool,
// page output at the end of each page and the document's end.
#include <algorithm>
#include <cstring>
#include <memory>

#include "common/job_info.h"
#include "common/printer_access.h"
#include "common/status_link.h"
#include "driver.h"
#include "graphics/hooks.h"
#include "graphics_job/page_output.h"
#include "graphics/soft_blit.h"

namespace graphics_driver {

namespace {

using graphics::GraphicsPdev;
using graphics::JOBF_FAILED;
using graphics::JOBF_RESET_IN_JOB;
using graphics::JOBF_STARTED;

DriverPdev* CheckedDevice(SURFOBJ* pso) {
    DriverPdev* device = DeviceOfSurface(pso);
    if (device == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return device;
}

void FreeDocumentName(GraphicsPdev& pdev) {
    if (pdev.documentName) HeapFree(pdev.heap, 0, pdev.documentName);
    pdev.documentName = nullptr;
}

// The job's name in the system code page, on the device's heap; null when it cannot be had.
char* ConvertDocumentName(HANDLE heap, LPCWSTR name) {
    const int bytes = WideCharToMultiByte(GetACP(), 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return nullptr;
    auto* text = static_cast<char*>(HeapAlloc(heap, 0, SIZE_T(bytes)));
    if (text == nullptr) return nullptr;
    if (WideCharToMultiByte(GetACP(), 0, name, -1, text, bytes, nullptr, nullptr) != bytes) {
        HeapFree(heap, 0, text);
        return nullptr;
    }
    return text;
}

// The range of a range feature's first option, when the description has one.
bool FeatureRange(const PrinterDescription* description, int feature, SHORT* low, SHORT* high) {
    const OptionNode* option = description ? GetFirstOption(description, feature) : nullptr;
    if (option == nullptr) return false;
    *low = OptionI16(option, OPT_RANGE_MIN);
    *high = OptionI16(option, OPT_RANGE_MAX);
    return *low <= *high;
}

// A choice value that one of the feature's options carries.
bool IsChoiceValue(const PrinterDescription* description, int feature, DWORD value) {
    for (const OptionNode* option = description ? GetFirstOption(description, feature) : nullptr; option;
         option = NextOption(option)) {
        if (OptionU16(option, OPT_CHOICE_VALUE) == value) return true;
    }
    return false;
}

}  // namespace

// Settings the user asked to take from the printer. Each value read replaces its field only
// when it lies in the field's range: copies as the Copies setting takes them (the model's
// copies range: 0, or a value above it, which the low 16 bits alone would turn into thousands
// of copies, leaves the field as it was), tone and sharpness within the description's ranges,
// gamma one of its choices, switches 0 or 1.
void ApplyPrinterOverrides(GraphicsPdev& pdev) {
    DevModePrivate& p = pdev.devmode.priv;
    const PrinterDescription* d = pdev.description;
    HANDLE printer = pdev.printer;
    SHORT low = 0, high = 0;
    if (p.stg_mask & STG_COPIES) {
        DWORD copies = 0;
        if (ReadPrinterData(printer, PD_SETTING_COPIES, &copies, sizeof copies) &&
            FeatureRange(d, FEATURE_COPIES, &low, &high) && copies >= DWORD(std::max<SHORT>(low, 1)) &&
            copies <= DWORD(std::max<SHORT>(high, 0))) {
            pdev.devmode.dm.dmCopies = SHORT(copies);
        }
    }
    if (p.stg_mask & STG_ENLARGE) {
        BYTE enlarge = 0;
        if (ReadPrinterData(printer, PD_SETTING_ENLARGE, &enlarge, sizeof enlarge) && enlarge <= 1) {
            p.main_enlarge = enlarge;
        }
    }
    if (p.stg_mask & STG_SHARPNESS) {
        DWORD value = 0;
        if (ReadPrinterData(printer, PD_SETTING_SHARPNESS, &value, sizeof value) &&
            FeatureRange(d, FEATURE_SHARPNESS, &low, &high) && LONG(value) >= low && LONG(value) <= high) {
            p.adj_sharpness = SHORT(value);
        }
    }
    if (p.stg_mask & STG_TONE) {
        DWORD value = 0;
        if (ReadPrinterData(printer, PD_SETTING_TONE, &value, sizeof value) &&
            FeatureRange(d, FEATURE_TONE, &low, &high) && LONG(value) >= low && LONG(value) <= high) {
            p.adj_tone = SHORT(value);
        }
    }
    if (p.stg_mask & STG_GAMMA) {
        BYTE gamma = 0;
        if (ReadPrinterData(printer, PD_SETTING_GAMMASEL, &gamma, sizeof gamma) &&
            IsChoiceValue(d, FEATURE_GAMMA, gamma)) {
            p.adj_gamma = gamma;
        }
    }
    BYTE border = 0;
    if (ReadPrinterData(printer, PD_SETTING_BORDER, &border, sizeof border) && border <= 1) p.prt_border = border;
}

DWORD SignalStatusMonitor(HANDLE printer, DWORD bits) {
    SetStatusEventBits(printer, bits);
    return 1;
}

// Ends a job that failed: job files closed, command library released, the job marked failed.
namespace {

// Keeps the first reason the page's spool file could not be written.
void NoteSpoolWriteError(DriverPdev* device) {
    if (device->spoolWriteError == 0) device->spoolWriteError = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
}

bool IsDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

}  // namespace

void FailJob(DriverPdev* device) {
    device->base.jobFlags |= JOBF_FAILED;
    if (device->jobState.devmode != nullptr) graphics_job::EndJobState(&device->jobState, JobDeviceOf(device));
    device->jobState.devmode = nullptr;
    ReleaseCommandLibrary(&device->binding);
    device->base.jobState.resizeBinding = graphics::ResizeBinding{};
    device->base.jobFlags |= JOBF_FAILED;
    // Nothing of the job is on disk any more: the model's next job may start.
    ReleaseDocumentLock(device);
}

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR documentName, DWORD jobId) {
    DriverPdev* device = CheckedDevice(pso);
    if (device == nullptr) return FALSE;
    GraphicsPdev& pdev = device->base;
    pdev.jobFlags |= JOBF_STARTED;
    if ((pdev.jobFlags & JOBF_RESET_IN_JOB) == JOBF_RESET_IN_JOB) return TRUE;
    // Waits while another job of the model renders on this machine.
    if (!TakeDocumentLock(device)) {
        pdev.jobFlags &= ~JOBF_STARTED;
        return FALSE;
    }
    device->pageRefused = false;
    pdev.pageNumber = 1;
    pdev.jobId = jobId;
    FreeDocumentName(pdev);
    if (documentName) pdev.documentName = ConvertDocumentName(pdev.heap, documentName);
    return TRUE;
}

BOOL DrvStartPage(SURFOBJ* pso) {
    DriverPdev* device = CheckedDevice(pso);
    if (device == nullptr) return FALSE;
    if (device->base.jobFlags & JOBF_FAILED) return FALSE;
    device->base.jobFlags &= ~JOBF_RESET_IN_JOB;
    return TRUE;
}

// The first band of a job: command library bound, enabled and started, job state set up.
static BOOL StartJob(DriverPdev* device) {
    GraphicsPdev& pdev = device->base;
    if (!BindCommandLibrary(&device->binding, pdev.printer)) return FALSE;
    if (!CmdLibEnableExtPDEV(&device->binding, &pdev.devmode, pdev.printer)) return FALSE;
    if (!graphics_job::InitJobState(&device->jobState, JobDeviceOf(device))) return FALSE;
    pdev.jobState.resizeBinding = graphics_job::EngineResizeBinding(&device->jobState);
    return CmdLibSucceeded(CmdLibStartDoc(&device->binding, &pdev.devmode, pdev.documentName, pdev.jobId)) ? TRUE
                                                                                                           : FALSE;
}

// Whether the page only takes its place on a split-screen sheet that it does not fill: the
// job keeps its pictures for later jobs (split screen without print-now) and the sheet, with
// the pictures that wait on it (`waiting`, the job-information record when one was read), still
// lacks more than this page. A sheet planned on a layout paper is not counted here.
static bool PageOnlyTakesItsPlace(const GraphicsPdev& pdev, const JobInfo* waiting) {
    const DevModePrivate& p = pdev.devmode.priv;
    if (p.main_splitscreen <= 1 || (p.flags & DMPF_PRINT_NOW)) return false;
    if (waiting && waiting->pages_spooled > waiting->pages_placed && waiting->tiles_per_sheet > 0) {
        if (waiting->state & JS_LAYOUT_JOB) return false;
        const DWORD onSheet = (waiting->pages_spooled - waiting->pages_placed) % waiting->tiles_per_sheet;
        return onSheet + 1 < waiting->tiles_per_sheet;
    }
    if (pdev.paper && pdev.paper->layoutIndex >= 0) return false;
    const DWORD tiles = p.main_splitscreen == 2 || p.main_splitscreen == 4 ? p.main_splitscreen : 1;
    return 1 < tiles;
}

BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    DriverPdev* device = CheckedDevice(pso);
    if (device == nullptr || pptl == nullptr) return FALSE;
    GraphicsPdev& pdev = device->base;
    if (pdev.jobFlags & JOBF_FAILED) return FALSE;
    HANDLE printer = pdev.printer;
    const DevModePrivate& p = pdev.devmode.priv;
    RequestStatusRefresh(printer);

    const bool chart = IsChartMode(pdev.devmode) || (p.flags & DMPF_TEST_CHART) != 0;
    if (chart && pdev.paper && pdev.paper->layoutIndex >= 0) {
        SignalStatusMonitor(printer, SMF_CHART_REFUSED);
        device->pageRefused = true;
        return FALSE;
    }

    bool ready = true;
    DWORD status = 0;
    if (ReadPrinterData(printer, PD_PRINTER_STATUS, &status, sizeof status)) ready = status < PRINTER_STATUS_ERROR_FIRST;
    ApplyPrinterOverrides(pdev);

    auto info = std::make_unique<JobInfo>();
    const bool accumulating = ReadJobInfo(info.get(), nullptr, printer) != FALSE;
    const bool onlyPlaced = PageOnlyTakesItsPlace(pdev, accumulating ? info.get() : nullptr);
    const DWORD jobState = device->jobState.info.state;
    BYTE media = MEDIA_ID_NONE;
    if (!accumulating && !(jobState & (JS_LAYOUT_JOB | JS_SPLIT)) && ready && pdev.paper &&
        ReadPrinterData(printer, PD_MOUNTED_MEDIA_ID, &media, sizeof media) && media != MEDIA_ID_NONE) {
        bool fits = false;
        for (WORD id : pdev.paper->mediaIds) fits = fits || id == media;
        if (!fits) {
            SignalStatusMonitor(printer, SMF_MEDIA_MISMATCH);
            device->pageRefused = true;
            return FALSE;
        }
    }
    // A page that only takes its place on a split-screen sheet sends nothing to the printer:
    // there is no page for the status monitor to follow, and no printer to wait for.
    if (!onlyPlaced) SignalStatusMonitor(printer, SMF_PAGE_STARTED);

    // A second document on this device starts with the geometry cleared by the first one's
    // end: compute it before the first band is placed.
    if (!EnsureGeometry(device)) {
        if (pdev.pageNumber == 1) pdev.jobFlags |= JOBF_FAILED;
        return FALSE;
    }
    const SIZE bandSize{pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    RECT band{};
    graphics_job::FirstBandRect(&device->geometry, &band, bandSize);
    pdev.band = band;
    pdev.bandLocal = RECT{0, 0, band.right - band.left, band.bottom - band.top};
    EraseBand(device, pso);
    pdev.bandCounter = 0;
    pdev.bandInk = RECT{};
    pdev.pageInk = RECT{};

    if (pdev.pageNumber == 1 && !StartJob(device)) {
        FailJob(device);
        return FALSE;
    }
    *pptl = POINTL{band.left, band.top};
    return TRUE;
}

BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    DriverPdev* device = CheckedDevice(pso);
    if (device == nullptr || pptl == nullptr) return FALSE;
    GraphicsPdev& pdev = device->base;
    if (pdev.jobFlags & JOBF_FAILED) return FALSE;
    const graphics_job::PageGeometry& g = device->geometry;

    if (!IsRectEmpty(&pdev.bandInk)) {
        RECT ink = pdev.bandInk;
        OffsetRect(&ink, pdev.band.left - g.pageRect.left, pdev.band.top - g.pageRect.top);
        UnionRect(&pdev.pageInk, &pdev.pageInk, &ink);
    }
    if (pdev.bandCounter == 0) {
        device->spoolWriteError = 0;
        graphics_job::BeginPageSpool(&device->jobState, JobDeviceOf(device), SIZE{g.pageWidth, g.pageHeight});
        // The job was deleted in the spooler since the last page: end it here.
        if (pdev.jobFlags & JOBF_FAILED) {
            FailJob(device);
            return FALSE;
        }
    }
    // The band's own rows: the surface's first rows when the band is shorter than the surface.
    graphics::FinishBandErase(&pdev, pso);
    graphics::ImageBuffer band;
    const LONG bandRows = pdev.band.bottom - pdev.band.top;
    if (graphics::DescribeSurface(&band, pso) && bandRows > 0 && DWORD(bandRows) <= band.height) {
        band.height = DWORD(bandRows);
        if (!graphics_job::WritePageBand(&device->jobState, &band)) NoteSpoolWriteError(device);
    }

    RECT next = pdev.band;
    if (graphics_job::NextBandRect(&g, &next, SIZE{pso->sizlBitmap.cx, pso->sizlBitmap.cy}) > 0) {
        pdev.band = next;
        pdev.bandCounter += 1;
        pdev.bandLocal = RECT{0, 0, next.right - next.left, next.bottom - next.top};
        EraseBand(device, pso);
        pdev.bandInk = RECT{};
        *pptl = POINTL{next.left, next.top};
        return TRUE;
    }

    if (IsRectEmpty(&pdev.pageInk)) pdev.pageInk = RECT{0, 0, g.pageWidth, g.pageHeight};
    graphics_job::AutoEnlargePage(&device->jobState, &g, &pdev.pageInk);
    auto trailer = std::make_unique<graphics_job::PageSpoolTrailer>();
    trailer->devmode = pdev.devmode;
    trailer->content = pdev.pageInk;
    if (!graphics_job::WritePageTrailer(&device->jobState, trailer.get())) NoteSpoolWriteError(device);
    // A page that a full disk kept from its file fails the job with that reason, for the
    // caller to tell.
    if (IsDiskFull(device->spoolWriteError)) {
        const DWORD error = device->spoolWriteError;
        FailJob(device);
        SetLastError(error);
        return FALSE;
    }
    if (!IsPreviewPending(pdev.devmode) && !OutputPage(device)) {
        FailJob(device);
        return FALSE;
    }
    *pptl = POINTL{-1, -1};
    pdev.pageNumber += 1;
    pdev.bandCounter = 0;
    return TRUE;
}

BOOL DrvSendPage(SURFOBJ* pso) { return CheckedDevice(pso) != nullptr ? TRUE : FALSE; }

BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl) {
    DriverPdev* device = CheckedDevice(pso);
    if (device == nullptr) return FALSE;
    GraphicsPdev& pdev = device->base;
    // A document with a refused page is not a printed document: it ends like an aborted one.
    const bool aborted = (fl & ED_ABORTDOC) != 0 || device->pageRefused;
    // An aborted or failed document sends nothing more: a partly filled sheet is dropped.
    const auto canSend = [&] { return !aborted && !(pdev.jobFlags & JOBF_FAILED) && device->binding.module != nullptr; };
    // The preview round trip only for a document that ended well: an aborted one shows nothing.
    if (canSend() && IsPreviewPending(pdev.devmode)) RunPreview(device, pso);
    const bool sendRest = canSend();
    device->jobState.info.state |= JS_END_OF_DOC;
    if (sendRest && !OutputPage(device)) pdev.jobFlags |= JOBF_FAILED;
    if (device->jobState.devmode != nullptr) {
        // An aborted document ends its job files as a failed one, without failing the device.
        graphics_job::JobDevice view = JobDeviceOf(device);
        DWORD flags = pdev.jobFlags | (aborted ? JOBF_FAILED : 0);
        view.jobFlags = &flags;
        graphics_job::EndJobState(&device->jobState, view);
        if (!aborted) pdev.jobFlags |= flags & JOBF_FAILED;
        device->jobState.devmode = nullptr;
    }
    ReleaseCommandLibrary(&device->binding);
    pdev.jobState.resizeBinding = graphics::ResizeBinding{};
    graphics_job::ResetPageGeometry(&device->geometry);
    pdev.jobFlags &= ~(JOBF_STARTED | JOBF_RESET_IN_JOB);
    ReleaseDocumentLock(device);
    // Only a document whose every page went out ends as printed; an abort asked for by the
    // caller has done what it was asked.
    const bool printed = !device->pageRefused && !(pdev.jobFlags & JOBF_FAILED);
    device->pageRefused = false;
    if ((fl & ED_ABORTDOC) != 0 || printed) return TRUE;
    SetLastError(ERROR_PRINT_CANCELLED);
    return FALSE;
}

}  // namespace graphics_driver
