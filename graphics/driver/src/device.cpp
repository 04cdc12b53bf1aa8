// The device: enable, complete, disable and reset, GDI's two capability records, and the
// band surface GDI renders every page into.
#include <cstring>
#include <new>

#include "common/devmode_ops.h"
#include "common/printer_access.h"
#include "driver.h"
#include "graphics/hooks.h"
#include "graphics_job/page_output.h"
#include "driver_state.h"

namespace graphics_driver {

namespace {

using graphics::GraphicsPdev;
using graphics::IsValidPdev;
using graphics::PDEV_SIGNATURE;

// Initial commit size of the device's private heap; the zero maximum passed to HeapCreate lets the
// heap grow.
constexpr SIZE_T kHeapInitialSize = 8192;
// First byte budget for the band bitmap (4 MiB), which DrvEnableSurface halves until a bitmap can
// be created.
constexpr DWORD kBandBudget = 0x400000;
constexpr FLONG kBandBitmapFlags = BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM;
constexpr FLONG kBandHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                             HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_ALPHABLEND;
// Pins the hook mask to a fixed value, so any edit to the list is caught at compile time.
static_assert(kBandHooks == 0x124EB);

// The band spool stores three bytes a pixel, so the device draws at 24 bits only.
constexpr WORD kDeviceDepth = 24;

// "ＭＳ ゴシック"
constexpr WCHAR kDefaultFace[] = u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";

// The heap handle is read before the destructor runs because the DriverPdev itself lives in that
// heap; destroying the heap frees the block and everything else allocated from it, such as a
// copied document name.
void DestroyDevice(DriverPdev* device) {
    GraphicsPdev& pdev = device->base;
    if (pdev.palette) EngDeletePalette(pdev.palette);
    if (pdev.description) FreeDescription(pdev.description);
    HANDLE heap = pdev.heap;
    device->~DriverPdev();
    HeapDestroy(heap);
}

// In chart mode with chart_neutral set, the six colour and tone adjustments are zeroed; chart mode
// or print_adjust 1 also turns margins off.
void ApplyChartFixups(DriverDevMode* devmode) {
    DevModePrivate& p = devmode->priv;
    const bool chart = IsChartMode(*devmode);
    if (chart && p.chart_neutral != 0) {
        p.adjustr = 0;
        p.adjustg = 0;
        p.adjustb = 0;
        p.adj_dark = 0;
        p.adj_tone = 0;
        p.adj_light = 0;
    }
    if (chart || p.print_adjust == 1) p.use_margins = 0;
}

// Builds the default device mode, merges the caller's on top, applies the chart rules, then finds
// the paper and the page geometry from the result; any device mode whose depth is not 24 bits is
// refused.
BOOL InitPdev(DriverPdev* device, const DEVMODEW* callerDevmode, LPCWSTR deviceName) {
    GraphicsPdev& pdev = device->base;
    pdev.jobFlags = 0;
    if (!BuildDefaultDevMode(&pdev.devmode, deviceName, pdev.description, pdev.printer)) return FALSE;
    if (callerDevmode) MergeDevMode(&pdev.devmode, callerDevmode, pdev.description, pdev.printer);
    ApplyChartFixups(&pdev.devmode);
    pdev.paper = FindPaperOption(pdev.description, pdev.devmode.dm.dmPaperSize);
    // A device without a page cannot band or answer GDI's page size; refuse it here.
    if (!EnsureGeometry(device)) return FALSE;
    pdev.pageNumber = 0;
    if (pdev.devmode.dm.dmBitsPerPel != kDeviceDepth) return FALSE;
    pdev.palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    // White in the palette's BGR order; EraseBand fills surfaces with it.
    pdev.white = 0xFFFFFF;
    return pdev.palette != nullptr ? TRUE : FALSE;
}

// Finds the smallest n with n*n at least x*x + y*y, the rounded-up diagonal, counting up from the
// larger side; e.g. 300 and 600 give 450000, and n stops at 671 since 670*670 = 448900.
ULONG AspectDiagonal(ULONG x, ULONG y) {
    const uint64_t want = uint64_t(x) * x + uint64_t(y) * y;
    uint64_t n = x > y ? x : y;
    while (n * n < want) ++n;
    return ULONG(n);
}

void FillGdiInfo(const DriverPdev* device, ULONG cjCaps, ULONG* caps) {
    if (caps == nullptr || cjCaps == 0) return;
    const graphics_job::PageGeometry& g = device->geometry;
    // Resolutions below 1 become 1, so the MulDiv calls below never divide by zero.
    const LONG x = g.resolutionX > 0 ? g.resolutionX : 1;
    const LONG y = g.resolutionY > 0 ? g.resolutionY : 1;
    GDIINFO info{};
    info.ulVersion = 0x400;
    info.ulTechnology = DT_RASPRINTER;
    // Pixels times 25400 over dots per inch gives micrometres, and dividing by 1000 gives
    // millimetres; e.g. 4800 pixels at 600 dpi gives 203200, so 203 mm.
    info.ulHorzSize = ULONG(MulDiv(g.pageWidth, 25400, x) / 1000);
    info.ulVertSize = ULONG(MulDiv(g.pageHeight, 25400, x) / 1000);
    info.ulHorzRes = ULONG(g.pageWidth);
    info.ulVertRes = ULONG(g.pageHeight);
    info.cBitsPixel = kDeviceDepth;
    info.cPlanes = 1;
    info.ulNumColors = 256;
    info.ulLogPixelsX = ULONG(x);
    info.ulLogPixelsY = ULONG(x);
    info.flTextCaps = TC_RA_ABLE;
    info.ulAspectX = ULONG(y);
    info.ulAspectY = ULONG(x);
    info.ulAspectXY = AspectDiagonal(ULONG(x), ULONG(y));
    info.xStyleStep = 1;
    info.yStyleStep = 1;
    // x/50 with a floor of 1; e.g. 600 gives 12, while anything below 50 gives 1.
    info.denStyleStep = x / 50 != 0 ? x / 50 : 1;
    info.ptlPhysOffset = POINTL{g.originX, g.originY};
    info.szlPhysSize = SIZEL{g.physWidth2, g.physHeight2};
    info.ulNumPalReg = 0;
    COLORINFO& c = info.ciDevice;
    c.Red = {6380, 3350, 0};
    c.Green = {2345, 6075, 0};
    c.Blue = {1410, 932, 0};
    c.Cyan = {2000, 2450, 0};
    c.Magenta = {5210, 2100, 0};
    c.Yellow = {4750, 5100, 0};
    c.AlignmentWhite = {3127, 3290, 0};
    c.RedGamma = c.GreenGamma = c.BlueGamma = 12500;
    c.MagentaInCyanDye = 585;
    c.YellowInCyanDye = 120;
    c.CyanInMagentaDye = 0;
    c.YellowInMagentaDye = 0;
    c.CyanInYellowDye = 0;
    c.MagentaInYellowDye = 10000;
    info.ulDevicePelsDPI = ULONG(x);
    info.ulPrimaryOrder = PRIMARY_ORDER_ABC;
    info.ulHTPatternSize = HT_PATSIZE_8x8;
    info.ulHTOutputFormat = HT_FORMAT_24BPP;
    info.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
    // Only as many bytes as the caller's buffer holds are copied, so a short buffer receives a
    // prefix of the record.
    std::memcpy(caps, &info, cjCaps < sizeof info ? cjCaps : sizeof info);
}

LOGFONTW DeviceFont(LONG height, BYTE charset, BYTE pitchAndFamily, LPCWSTR face) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = 400;
    font.lfCharSet = charset;
    font.lfPitchAndFamily = pitchAndFamily;
    if (face) CopyWideBounded(font.lfFaceName, face, LF_FACESIZE);
    return font;
}

BOOL FillDevInfo(const DriverPdev* device, ULONG cjDevInfo, DEVINFO* out) {
    const GraphicsPdev& pdev = device->base;
    if (pdev.devmode.dm.dmBitsPerPel != kDeviceDepth) return FALSE;
    DEVINFO info{};
    // Eleven points in device pixels, rounded to nearest and made negative so the font is matched
    // by character height; e.g. quality 600 gives (6600 + 36) / 72 = 92, so -92.
    const LONG height = -((11 * LONG(pdev.devmode.dm.dmPrintQuality) + 36) / 72);
    info.lfDefaultFont = DeviceFont(height, SHIFTJIS_CHARSET, FF_MODERN | FIXED_PITCH, kDefaultFace);
    info.lfAnsiVarFont = DeviceFont(height, ANSI_CHARSET, FF_ROMAN | VARIABLE_PITCH, nullptr);
    info.lfAnsiFixFont = DeviceFont(height, ANSI_CHARSET, FF_MODERN | FIXED_PITCH, nullptr);
    info.flGraphicsCaps = GCAPS_HALFTONE;
    // GDI may journal only when the private flags allow it.
    if (!(pdev.devmode.priv.flags & DMPF_ALLOW_JOURNAL)) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;
    info.cFonts = 0;
    info.iDitherFormat = BMF_24BPP;
    info.cxDither = 0;
    info.cyDither = 0;
    info.hpalDefault = pdev.palette;
    info.flGraphicsCaps2 = 0;
    // Copied as a prefix, like the GDI record; with no output buffer the call still succeeds.
    if (out && cjDevInfo) std::memcpy(out, &info, cjDevInfo < sizeof info ? cjDevInfo : sizeof info);
    return TRUE;
}

}  // namespace

// A handle counts as a device only if IsValidPdev accepts it and its signature matches; otherwise
// null is returned, which the entry points below treat as a bad handle.
DriverPdev* DeviceOf(void* dhpdev) {
    if (!IsValidPdev(dhpdev)) return nullptr;
    auto* device = reinterpret_cast<DriverPdev*>(dhpdev);
    return device->signature == PDEV_SIGNATURE ? device : nullptr;
}

DriverPdev* DeviceOfSurface(SURFOBJ* surface) { return surface ? DeviceOf(surface->dhpdev) : nullptr; }

graphics_job::JobDevice JobDeviceOf(DriverPdev* device) {
    return graphics_job::JobDeviceOf(&device->base, &device->geometry);
}

BOOL EnsureGeometry(DriverPdev* device) {
    GraphicsPdev& pdev = device->base;
    if (!graphics_job::EnsurePageGeometry(&pdev.devmode, pdev.description, &device->geometry)) return FALSE;
    graphics_job::ExportEngineGeometry(device->geometry, &pdev.geometry);
    return TRUE;
}

bool IsChartMode(const DriverDevMode& devmode) {
    return devmode.priv.adjust_chart == 1 && devmode.priv.graybalance_type == 1;
}

bool IsPreviewPending(const DriverDevMode& devmode) {
    return devmode.priv.print_adjust == 1 || (IsChartMode(devmode) && !(devmode.priv.flags & DMPF_CHART_NO_PREVIEW));
}

// The device's own band surface is only marked, leaving the erase to the band code; any other
// surface is filled with white at once.
void EraseBand(DriverPdev* device, SURFOBJ* band) {
    if (band == nullptr) return;
    if (band->hsurf != nullptr && band->hsurf == device->base.bandSurface) {
        graphics::MarkBandForErase(&device->base);
        return;
    }
    RECTL all{0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy};
    EngEraseSurface(band, &all, device->base.white);
}

// The device lives in its own heap and is constructed in place in a zeroed block; every failure
// after that goes through DestroyDevice, which frees the palette, the description and the heap
// together.
DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                     ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR deviceName, HANDLE hDriver) {
    HANDLE heap = HeapCreate(0, kHeapInitialSize, 0);
    if (heap == nullptr) return nullptr;
    void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(DriverPdev));
    if (block == nullptr) {
        HeapDestroy(heap);
        return nullptr;
    }
    auto* device = new (block) DriverPdev;
    GraphicsPdev& pdev = device->base;
    pdev.printer = hDriver;
    pdev.heap = heap;
    pdev.module = LibraryModule();
    if (pdev.module == nullptr) {
        DestroyDevice(device);
        return nullptr;
    }
    LockDescriptionLoad();
    pdev.description = LoadPrinterDescription(hDriver);
    UnlockDescriptionLoad();
    if (pdev.description && InitPdev(device, pdm, deviceName)) {
        FillGdiInfo(device, cjCaps, pdevcaps);
        if (FillDevInfo(device, cjDevInfo, pdi)) {
            // No hatch patterns are offered; each slot GDI passed is set to null.
            for (ULONG i = 0; phsurfPatterns && i < cPat; ++i) phsurfPatterns[i] = nullptr;
            return reinterpret_cast<DHPDEV>(device);
        }
    }
    DestroyDevice(device);
    return nullptr;
}

VOID DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    DriverPdev* device = DeviceOf(dhpdev);
    if (device == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    device->base.hdev = hdev;
}

VOID DrvDisablePDEV(DHPDEV dhpdev) {
    DriverPdev* device = DeviceOf(dhpdev);
    if (device == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    // A job that never reached its end (its device context went away mid-job) still holds
    // the command library; release it rather than leave the library loaded.
    if (device->binding.module != nullptr) {
        // The job state is ended only when a job set its device mode, and this happens before the
        // command library is released.
        if (device->jobState.devmode != nullptr) graphics_job::EndJobState(&device->jobState, JobDeviceOf(device));
        ReleaseCommandLibrary(&device->binding);
    }
    // Nor does it keep the other jobs of the model waiting.
    ReleaseDocumentLock(device);
    DestroyDevice(device);
}

BOOL DrvResetPDEV(DHPDEV oldDhpdev, DHPDEV newDhpdev) {
    DriverPdev* from = DeviceOf(oldDhpdev);
    DriverPdev* to = DeviceOf(newDhpdev);
    if (from == nullptr || to == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Nothing carries over unless the old device had started a job.
    if (!(from->base.jobFlags & graphics::JOBF_STARTED)) return TRUE;
    to->base.pageNumber = from->base.pageNumber;
    to->base.jobId = from->base.jobId;
    to->base.documentName = nullptr;
    if (from->base.documentName) {
        // The name is copied into the new device's heap because the old heap goes away with the
        // old device; if the allocation fails, the name stays null.
        const size_t length = std::strlen(from->base.documentName) + 1;
        auto* copy = static_cast<char*>(HeapAlloc(to->base.heap, 0, length));
        if (copy) {
            std::memcpy(copy, from->base.documentName, length);
            to->base.documentName = copy;
        }
    }
    to->base.jobFlags |= graphics::JOBF_STARTED | graphics::JOBF_RESET_IN_JOB;
    // The successor owns the command library and the job's helper libraries from now on.
    to->binding = from->binding;
    from->binding = CommandLibraryBinding{};
    to->documentLock = from->documentLock;
    from->documentLock = nullptr;
    to->pageRefused = from->pageRefused;
    // The job state is copied byte for byte; the old copy's resize and templates are then zeroed
    // so that each has a single owner, and the pointers into the old device are re-aimed at the
    // new one.
    std::memcpy(static_cast<void*>(&to->jobState), &from->jobState, sizeof to->jobState);
    std::memset(static_cast<void*>(&from->jobState.resize), 0, sizeof from->jobState.resize);
    std::memset(static_cast<void*>(&from->jobState.templates), 0, sizeof from->jobState.templates);
    to->jobState.printer = to->base.printer;
    to->jobState.devmode = &to->base.devmode;
    to->jobState.geometry = &to->geometry;
    // The engine's resize binding is rebuilt over the new job state.
    to->base.jobState.resizeBinding = graphics_job::EngineResizeBinding(&to->jobState);
    return TRUE;
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
    DriverPdev* device = DeviceOf(dhpdev);
    if (device == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GraphicsPdev& pdev = device->base;
    if (!EnsureGeometry(device)) return nullptr;
    if (pdev.devmode.dm.dmBitsPerPel != kDeviceDepth) return nullptr;
    const LONG width = device->geometry.pageWidth;
    const LONG height = device->geometry.pageHeight;
    if (width <= 0 || height <= 0) return nullptr;
    const uint64_t stride = graphics::DwordAlignedStride(uint64_t(width), kDeviceDepth);
    HBITMAP bitmap = nullptr;
    // Band height is the number of rows the budget holds, cut to a multiple of 8 and to the page,
    // and the budget is halved after each failed creation; e.g. a 14880-byte stride gives 4194304
    // / 14880 = 281 rows, cut to 280. A stride larger than the budget gives no rows, and the loop
    // ends with no bitmap once the budget reaches 0.
    for (DWORD budget = kBandBudget; budget != 0 && bitmap == nullptr; budget /= 2) {
        uint64_t rows = budget / stride;
        rows -= rows % 8;
        if (rows > uint64_t(height)) rows = uint64_t(height);
        if (rows != 0) {
            bitmap = EngCreateBitmap(SIZEL{width, LONG(rows)}, LONG(stride), BMF_24BPP, kBandBitmapFlags, nullptr);
        }
    }
    if (bitmap == nullptr) return nullptr;
    HSURF surface = reinterpret_cast<HSURF>(bitmap);
    // The surface is hooked for the listed drawing calls and marked as banding; if either step
    // fails, it is deleted rather than returned.
    if (!EngAssociateSurface(surface, pdev.hdev, kBandHooks) || !EngMarkBandingSurface(surface)) {
        EngDeleteSurface(surface);
        return nullptr;
    }
    // Kept so that EraseBand can tell the band surface apart and DrvDisableSurface can delete it.
    pdev.bandSurface = surface;
    return surface;
}

VOID DrvDisableSurface(DHPDEV dhpdev) {
    DriverPdev* device = DeviceOf(dhpdev);
    if (device == nullptr || device->base.bandSurface == nullptr) return;
    EngDeleteSurface(device->base.bandSurface);
    // Cleared so that a repeated disable deletes nothing.
    device->base.bandSurface = nullptr;
}

}  // namespace graphics_driver
