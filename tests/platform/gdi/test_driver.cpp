// The test graphics driver: keeps a 24-bit page, draws through the engine's services when
// its hooks are called, and logs the order of everything GDI asks of it.
#include "test_driver.h"

#include <algorithm>
#include <cstring>

#include "win/module.h"

namespace {

// Shared by every hook and handed to the tests through TestDriverState_Get; the tests set its
// options (size, banding, hooks, failure switches) and read back what the driver logged and kept.
TestDriverState g_state;

// Stored in each Pdev and set to 0 in DisablePDEV just before the delete.
constexpr DWORD kPdevMagic = 0x56445054;

// Per-device state: allocated in EnablePDEV, handed to GDI as the DHPDEV, reached again through
// SURFOBJ::dhpdev, and freed in DisablePDEV.
struct Pdev {
    DWORD magic = kPdevMagic;
    HDEV hdev = nullptr;
    HPALETTE palette = nullptr;
    HSURF surface = nullptr;
    LONG width = 0;
    LONG height = 0;
    // Rows in the surface: the band height when banding, otherwise the whole page height.
    LONG bandHeight = 0;
    // Page row where the current band starts; advanced by bandHeight in NextBand.
    LONG bandTop = 0;
    int band = 0;
    HANDLE printer = nullptr;
};

// A null surface gives a null Pdev, which RecordDraw turns into band -1.
Pdev* PdevOf(SURFOBJ* pso) { return pso ? reinterpret_cast<Pdev*>(pso->dhpdev) : nullptr; }

// Every logged call adds one entry to each list, so calls and keyedCalls stay the same length and
// index-aligned.
void Log(const std::string& s) {
    g_state.calls.push_back(s);
    g_state.keyedCalls.push_back(s);
}

// A call logged with its key arguments in keyedCalls ("DrvStartDoc job=7"), by name in calls.
void LogKeyed(const std::string& name, const std::string& arguments) {
    g_state.calls.push_back(name);
    g_state.keyedCalls.push_back(name + " " + arguments);
}

// Draws without a clip object keep whatever clipBounds and complexity TestDriverDraw starts with.
void RecordDraw(const char* name, SURFOBJ* pso, CLIPOBJ* pco) {
    Log(name);
    TestDriverDraw d;
    d.name = name;
    Pdev* pdev = PdevOf(pso);
    d.band = pdev ? pdev->band : -1;
    if (pco) {
        d.clipBounds = pco->rclBounds;
        d.complexity = pco->iDComplexity;
    }
    g_state.draws.push_back(d);
}

// Whitens the whole surface before a page or band is drawn; needed because EnableSurface asks for
// bits without zero-initialisation.
void EraseBand(SURFOBJ* pso) {
    RECTL all{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    EngEraseSurface(pso, &all, 0xFFFFFF);
}

// Copies the surface's rows into the page from row `top` on.
void KeepRows(SURFOBJ* pso, LONG top, LONG pageHeight) {
    for (LONG y = 0; y < pso->sizlBitmap.cy && top + y < pageHeight; ++y) {
        const BYTE* row = static_cast<const BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
        std::memcpy(&g_state.page[static_cast<size_t>(top + y) * g_state.width * 3], row,
                    static_cast<size_t>(g_state.width) * 3);
    }
}

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR logAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                  ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR, HANDLE hDriver) {
    Log("DrvEnablePDEV");
    bool zero = true;
    // The buffers are checked before anything is written into them, so this shows what GDI handed
    // in.
    for (ULONG i = 0; i < cjCaps; ++i) zero = zero && reinterpret_cast<BYTE*>(pdevcaps)[i] == 0;
    for (ULONG i = 0; i < cjDevInfo; ++i) zero = zero && reinterpret_cast<BYTE*>(pdi)[i] == 0;
    g_state.capsZeroedOnEntry = zero && cjCaps == sizeof(GDIINFO) && cjDevInfo == sizeof(DEVINFO);
    g_state.patternsOffered = phsurfPatterns ? cPat : 0;
    // Every pattern slot is set to null, so no pattern surfaces are given back.
    for (ULONG i = 0; phsurfPatterns && i < cPat; ++i) phsurfPatterns[i] = nullptr;
    g_state.hDriver = hDriver;
    g_state.port = logAddress ? std::u16string(logAddress) : std::u16string();
    auto* pdev = new Pdev;
    pdev->hdev = hdev;
    pdev->printer = hDriver;
    pdev->width = g_state.width;
    pdev->height = g_state.height;
    pdev->bandHeight = g_state.banding ? g_state.bandHeight : g_state.height;
    LONG dpi = 100;
    // The resolution comes from the DEVMODE only when DM_PRINTQUALITY is flagged and positive;
    // otherwise it is 100 dpi.
    if (pdm && (pdm->dmFields & DM_PRINTQUALITY) && pdm->dmPrintQuality > 0) dpi = pdm->dmPrintQuality;
    GDIINFO gdi{};
    gdi.ulVersion = GDI_DRIVER_VERSION;
    gdi.ulTechnology = DT_RASPRINTER;
    gdi.ulHorzRes = static_cast<ULONG>(pdev->width);
    gdi.ulVertRes = static_cast<ULONG>(pdev->height);
    // Millimetres by integer maths: 850 px at 100 dpi gives 850 * 254 / 100 / 10 = 215.
    gdi.ulHorzSize = static_cast<ULONG>(pdev->width * 254 / dpi / 10);
    gdi.ulVertSize = static_cast<ULONG>(pdev->height * 254 / dpi / 10);
    gdi.cBitsPixel = 24;
    gdi.cPlanes = 1;
    gdi.ulNumColors = 256;
    gdi.ulLogPixelsX = gdi.ulLogPixelsY = static_cast<ULONG>(dpi);
    gdi.flTextCaps = TC_RA_ABLE;
    // The physical page is 20 pixels larger each way with a 10-pixel offset, leaving an equal
    // margin on every side of the printable area.
    gdi.szlPhysSize = SIZEL{pdev->width + 20, pdev->height + 20};
    gdi.ptlPhysOffset = POINTL{10, 10};
    // Copies no more than the buffer GDI gave, and no more than the structure holds.
    std::memcpy(pdevcaps, &gdi, std::min<size_t>(cjCaps, sizeof(gdi)));
    // Deleted again in DisablePDEV.
    pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    DEVINFO info{};
    info.iDitherFormat = BMF_24BPP;
    info.hpalDefault = pdev->palette;
    info.flGraphicsCaps = GCAPS_HALFTONE;
    std::memcpy(pdi, &info, std::min<size_t>(cjDevInfo, sizeof(info)));
    return reinterpret_cast<DHPDEV>(pdev);
}

VOID CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    Log("DrvCompletePDEV");
    // Replaces the hdev kept from EnablePDEV; EnableSurface uses this one for EngAssociateSurface.
    reinterpret_cast<Pdev*>(dhpdev)->hdev = hdev;
}

VOID DisablePDEV(DHPDEV dhpdev) {
    Log("DrvDisablePDEV");
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    EngDeletePalette(pdev->palette);
    pdev->magic = 0;
    delete pdev;
}

BOOL ResetPDEV(DHPDEV, DHPDEV) {
    Log("DrvResetPDEV");
    return TRUE;
}

// The bitmap is only bandHeight rows tall when banding. On a failed association or banding mark
// the bitmap is deleted, null is returned and pdev->surface stays null.
HSURF EnableSurface(DHPDEV dhpdev) {
    Log("DrvEnableSurface");
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    HBITMAP bitmap = EngCreateBitmap(SIZEL{pdev->width, pdev->bandHeight}, 0, BMF_24BPP,
                                     BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM, nullptr);
    if (!bitmap) return nullptr;
    HSURF surface = reinterpret_cast<HSURF>(bitmap);
    if (!EngAssociateSurface(surface, pdev->hdev, g_state.hooks) ||
        (g_state.banding && !EngMarkBandingSurface(surface))) {
        EngDeleteSurface(surface);
        return nullptr;
    }
    pdev->surface = surface;
    return surface;
}

VOID DisableSurface(DHPDEV dhpdev) {
    Log("DrvDisableSurface");
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    // Tolerates a surface that EnableSurface never set.
    if (pdev->surface) EngDeleteSurface(pdev->surface);
    pdev->surface = nullptr;
}

BOOL StartDoc(SURFOBJ*, LPWSTR name, DWORD job) {
    LogKeyed("DrvStartDoc", "job=" + std::to_string(job));
    g_state.jobId = job;
    g_state.documentName = name ? std::u16string(name) : std::u16string();
    return TRUE;
}

BOOL EndDoc(SURFOBJ*, FLONG fl) {
    // Logs before failing, so a refused EndDoc still shows in both lists.
    LogKeyed("DrvEndDoc", fl == ED_ABORTDOC ? "ED_ABORTDOC" : "flags=" + std::to_string(fl));
    g_state.endDocFlags = fl;
    return g_state.failEndDoc ? FALSE : TRUE;
}

BOOL StartPage(SURFOBJ* pso) {
    Log("DrvStartPage");
    // The kept page is reset to zero bytes for every page; without banding the drawing surface is
    // the page and is whitened here, with banding StartBanding and NextBand whiten each band.
    g_state.page.assign(static_cast<size_t>(g_state.width) * g_state.height * 3, 0);
    g_state.bandOrigins.clear();
    if (!g_state.banding) EraseBand(pso);
    return TRUE;
}

BOOL SendPage(SURFOBJ* pso) {
    Log("DrvSendPage");
    Pdev* pdev = PdevOf(pso);
    // Without banding the whole page is copied now; with banding NextBand has already copied each
    // band.
    if (!g_state.banding) KeepRows(pso, 0, pdev->height);
    // The driver writes the job itself through the handle GDI gave it.
    DWORD written = 0;
    // Records success only when every page byte was written; SendPage itself returns TRUE either
    // way.
    g_state.writeSucceeded = WritePrinter(pdev->printer, g_state.page.data(), static_cast<DWORD>(g_state.page.size()),
                                          &written) && written == g_state.page.size();
    return TRUE;
}

BOOL StartBanding(SURFOBJ* pso, POINTL* pptl) {
    Log("DrvStartBanding");
    // Refusal happens before any band state changes.
    if (g_state.refuseStartBanding) return FALSE;
    Pdev* pdev = PdevOf(pso);
    pdev->bandTop = 0;
    pdev->band = 0;
    *pptl = POINTL{0, 0};
    g_state.bandOrigins.push_back(*pptl);
    EraseBand(pso);
    return TRUE;
}

// Keeps the band just drawn, then moves down one band height. Origin (-1, -1) says there are no
// more bands, e.g. height 10 with bands of 4 gives origins (0,0), (0,4), (0,8), then (-1,-1).
BOOL NextBand(SURFOBJ* pso, POINTL* pptl) {
    Log("DrvNextBand");
    Pdev* pdev = PdevOf(pso);
    KeepRows(pso, pdev->bandTop, pdev->height);
    pdev->bandTop += pdev->bandHeight;
    if (pdev->bandTop >= pdev->height) {
        *pptl = POINTL{-1, -1};
        return TRUE;
    }
    ++pdev->band;
    *pptl = POINTL{0, pdev->bandTop};
    g_state.bandOrigins.push_back(*pptl);
    EraseBand(pso);
    return TRUE;
}

ULONG Escape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    Log("DrvEscape");
    // A support query carries a four-byte escape number; memcpy reads it without assuming
    // alignment, and only the ping escape is reported as supported.
    if (iEsc == QUERYESCSUPPORT && cjIn == 4) {
        DWORD asked;
        std::memcpy(&asked, pvIn, 4);
        return asked == TESTDRV_ESC_PING ? 1 : 0;
    }
    if (iEsc == TESTDRV_ESC_PING) {
        // The reply is four bytes with no terminator, and needs at least four bytes of output.
        if (!pvOut || cjOut < 4) return 0;
        std::memcpy(pvOut, "pong", 4);
        return 4;
    }
    return 0;
}

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    Log("DrvRealizeBrush");
    ++g_state.realizeCalls;
    // The 16-byte block comes from the engine and is left as allocated.
    void* block = BRUSHOBJ_pvAllocRbrush(pbo, 16);
    if (!block) return FALSE;
    pbo->pvRbrush = block;
    return TRUE;
}

BOOL BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
            POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    RecordDraw("DrvBitBlt", psoTrg, pco);
    // Asking for the realized brush makes GDI call DrvRealizeBrush when the brush is not yet
    // realized, which counts in realizeCalls; the returned pointer is not used.
    if (pbo) BRUSHOBJ_pvGetRbrush(pbo);
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

// Each drawing hook logs itself, then hands the work to the engine function of the same name, so
// the pixels are the engine's.
BOOL CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    RecordDraw("DrvCopyBits", psoDest, pco);
    return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                ULONG iMode) {
    RecordDraw("DrvStretchBlt", psoDest, pco);
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL StretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    RecordDraw("DrvStretchBltROP", psoDest, pco);
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            pbo, rop4);
}

BOOL AlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                BLENDOBJ* pBlendObj) {
    RecordDraw("DrvAlphaBlend", psoDest, pco);
    return EngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
}

BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
             BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    RecordDraw("DrvTextOut", pso, pco);
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix, FLONG fl) {
    RecordDraw("DrvFillPath", pso, pco);
    return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, fl);
}

BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                LINEATTRS* plineattrs, MIX mix) {
    RecordDraw("DrvStrokePath", pso, pco);
    return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG fl) {
    RecordDraw("DrvStrokeAndFillPath", pso, pco);
    return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, fl);
}

// Casts any hook, whatever its signature, to PFN through void* for the function table.
template <class F>
PFN Entry(F f) {
    return reinterpret_cast<PFN>(reinterpret_cast<void*>(f));
}

// Index-to-function table; DrvEnableDriver hands GDI its address and entry count.
DRVFN g_functions[] = {
    {INDEX_DrvEnablePDEV, Entry(EnablePDEV)},
    {INDEX_DrvCompletePDEV, Entry(CompletePDEV)},
    {INDEX_DrvDisablePDEV, Entry(DisablePDEV)},
    {INDEX_DrvEnableSurface, Entry(EnableSurface)},
    {INDEX_DrvDisableSurface, Entry(DisableSurface)},
    {INDEX_DrvResetPDEV, Entry(ResetPDEV)},
    {INDEX_DrvStartDoc, Entry(StartDoc)},
    {INDEX_DrvEndDoc, Entry(EndDoc)},
    {INDEX_DrvStartPage, Entry(StartPage)},
    {INDEX_DrvSendPage, Entry(SendPage)},
    {INDEX_DrvStartBanding, Entry(StartBanding)},
    {INDEX_DrvNextBand, Entry(NextBand)},
    {INDEX_DrvEscape, Entry(Escape)},
    {INDEX_DrvRealizeBrush, Entry(RealizeBrush)},
    {INDEX_DrvBitBlt, Entry(BitBlt)},
    {INDEX_DrvCopyBits, Entry(CopyBits)},
    {INDEX_DrvStretchBlt, Entry(StretchBlt)},
    {INDEX_DrvStretchBltROP, Entry(StretchBltROP)},
    {INDEX_DrvAlphaBlend, Entry(AlphaBlend)},
    {INDEX_DrvTextOut, Entry(TextOut)},
    {INDEX_DrvFillPath, Entry(FillPath)},
    {INDEX_DrvStrokePath, Entry(StrokePath)},
    {INDEX_DrvStrokeAndFillPath, Entry(StrokeAndFillPath)},
};

}  // namespace

// Load and unload are logged into the same lists as the driver calls.
WIN_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Log("attach");
    if (reason == DLL_PROCESS_DETACH) Log("detach");
    return TRUE;
}

WIN_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    Log("DrvQueryDriverInfo");
    if (dwMode != DRVQUERY_USERMODE) return FALSE;
    *pcbNeeded = sizeof(DWORD);
    if (!pBuffer || cbBuf < sizeof(DWORD)) return FALSE;
    *static_cast<DWORD*>(pBuffer) = 1;
    return TRUE;
}

WIN_EXPORT BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    Log("DrvEnableDriver");
    // Refuses engines older than the NT4 interface and an enable structure too small to fill.
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA)) return FALSE;
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    pded->c = sizeof(g_functions) / sizeof(g_functions[0]);
    pded->pdrvfn = g_functions;
    return TRUE;
}

WIN_EXPORT VOID WINAPI DrvDisableDriver() { Log("DrvDisableDriver"); }

// Exported so the tests can reach the state the driver keeps.
WIN_EXPORT TestDriverState* TestDriverState_Get() { return &g_state; }
