// The library's exports: the module entry, the driver enable/query/disable functions and the
// table of driver functions handed to the graphics engine.
#include "driver.h"
#include "driver_state.h"
#include "graphics/brush.h"
#include "graphics/hooks.h"

#ifndef ERROR_BAD_DRIVER_LEVEL
// Defined here only when the included headers lack it; DrvEnableDriver reports it for an engine
// older than the NT4 interface or an enable block that is missing or too short.
#define ERROR_BAD_DRIVER_LEVEL 119L
#endif

namespace graphics_driver {

namespace {

// The table stores every function under the one PFN type, so each typed function pointer is cast
// through void* whatever its signature.
template <class F>
PFN Entry(F function) {
    return reinterpret_cast<PFN>(reinterpret_cast<void*>(function));
}

// The engine finds each function by the INDEX_ value beside it, not by its place, so the order
// here is free; the job and device functions are this driver's, the drawing functions come from
// the graphics namespace.
DRVFN g_functions[] = {
    {INDEX_DrvEnablePDEV, Entry(DrvEnablePDEV)},
    {INDEX_DrvCompletePDEV, Entry(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Entry(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Entry(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Entry(DrvDisableSurface)},
    {INDEX_DrvResetPDEV, Entry(DrvResetPDEV)},
    {INDEX_DrvEscape, Entry(DrvEscape)},
    {INDEX_DrvSendPage, Entry(DrvSendPage)},
    {INDEX_DrvStartPage, Entry(DrvStartPage)},
    {INDEX_DrvEndDoc, Entry(DrvEndDoc)},
    {INDEX_DrvStartDoc, Entry(DrvStartDoc)},
    {INDEX_DrvStartBanding, Entry(DrvStartBanding)},
    {INDEX_DrvNextBand, Entry(DrvNextBand)},
    {INDEX_DrvRealizeBrush, Entry(graphics::DrvRealizeBrush)},
    {INDEX_DrvDitherColor, Entry(graphics::DrvDitherColor)},
    {INDEX_DrvTextOut, Entry(graphics::DrvTextOut)},
    {INDEX_DrvStrokePath, Entry(graphics::DrvStrokePath)},
    {INDEX_DrvFillPath, Entry(graphics::DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Entry(graphics::DrvStrokeAndFillPath)},
    {INDEX_DrvStretchBlt, Entry(graphics::DrvStretchBlt)},
    {INDEX_DrvBitBlt, Entry(graphics::DrvBitBlt)},
    {INDEX_DrvCopyBits, Entry(graphics::DrvCopyBits)},
    {INDEX_DrvAlphaBlend, Entry(graphics::DrvAlphaBlend)},
    {INDEX_DrvStretchBltROP, Entry(graphics::DrvStretchBltROP)},
    {INDEX_DrvQueryDeviceSupport, Entry(graphics::DrvQueryDeviceSupport)},
};
// Breaks the build when an entry is added or removed without the count being changed here as well.
static_assert(sizeof(g_functions) / sizeof(g_functions[0]) == 25);

}  // namespace


}  // namespace graphics_driver

using namespace graphics_driver;

WIN_EXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
    // Other reasons are ignored and the entry always reports success.
    if (reason == DLL_PROCESS_ATTACH) SetLibraryModule(module);
    return TRUE;
}

WIN_EXPORT BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    // The enable block must be at least a full DRVENABLEDATA, because all three of its fields are
    // written below.
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    // The count comes from the array itself, so it follows the table.
    pded->c = sizeof(g_functions) / sizeof(g_functions[0]);
    pded->pdrvfn = g_functions;
    // Until this runs, LockDescriptionLoad and UnlockDescriptionLoad do nothing; a repeated enable
    // leaves the existing lock as it is.
    CreateDescriptionLoadLock();
    return TRUE;
}

WIN_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The needed size is reported before the buffer is checked, so a caller that passes no buffer
    // still learns it.
    if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
    // The one DWORD written is 1, the answer that the driver runs in user mode.
    if (pBuffer == nullptr || cbBuf < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *static_cast<DWORD*>(pBuffer) = 1;
    return TRUE;
}

// After this, locking the description load does nothing until the driver is enabled again.
WIN_EXPORT VOID WINAPI DrvDisableDriver() { DeleteDescriptionLoadLock(); }
