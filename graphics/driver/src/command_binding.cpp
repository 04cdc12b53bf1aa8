// The command library as the graphics library binds it: loaded from the driver's folder at
// the first band of a job, its seven exports, the command buffer it writes into, and the thin
// wrappers through which pages reach it.
#include "common/printer_access.h"
#include "driver.h"

namespace graphics_driver {

namespace {

// Resolves the export by name and casts it through void* to the entry's function type; the entry
// is null, and the result false, when the name is not exported.
template <class T>
bool Bind(HMODULE module, const char* name, T* entry) {
    *entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *entry != nullptr;
}

}  // namespace

// Starts from an empty binding, loads the command library from the path derived from the driver
// stem, binds the seven exports and allocates the command buffer; any failure frees the library
// and empties the binding again, so callers see all of it or none.
BOOL BindCommandLibrary(CommandLibraryBinding* binding, HANDLE printer) {
    *binding = CommandLibraryBinding{};
    WCHAR path[MAX_PATH];
    if (!PathFromDriverStem(printer, nullptr, path, MAX_PATH, SUFFIX_COMMAND_LIBRARY)) return FALSE;
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) return FALSE;
    binding->module = module;
    // The && chain stops at the first missing export, and the later entries stay null until the
    // reset below.
    const bool bound = Bind(module, "CmndEnableExtPDEV", &binding->enableExtPdev) &&
                       Bind(module, "CmndDisableExtPDEV", &binding->disableExtPdev) &&
                       Bind(module, "CmndStartDoc", &binding->startDoc) &&
                       Bind(module, "CmndEndDoc", &binding->endDoc) &&
                       Bind(module, "CmndStartPage", &binding->startPage) &&
                       Bind(module, "CmndEndPage", &binding->endPage) &&
                       Bind(module, "CmndSendBand", &binding->sendBand);
    if (bound) binding->commandBuffer = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, COMMAND_BUFFER_SIZE));
    if (bound && binding->commandBuffer != nullptr) return TRUE;
    FreeLibrary(module);
    *binding = CommandLibraryBinding{};
    return FALSE;
}

// Releases whatever is present, so it also works on a partial or empty binding, and always returns
// TRUE.
BOOL UnbindCommandLibrary(CommandLibraryBinding* binding) {
    if (binding->module) FreeLibrary(binding->module);
    if (binding->commandBuffer) GlobalFree(binding->commandBuffer);
    *binding = CommandLibraryBinding{};
    return TRUE;
}

BOOL CmdLibEnableExtPDEV(CommandLibraryBinding* binding, DriverDevMode* devmode, HANDLE printer) {
    if (binding->enableExtPdev == nullptr) return FALSE;
    // The library's device context is made over the public device mode and the shared command
    // buffer; the wrappers below return 0 until it exists.
    binding->extPdev = binding->enableExtPdev(&devmode->dm, printer, binding->commandBuffer);
    return binding->extPdev != nullptr ? TRUE : FALSE;
}

DWORD CmdLibDisableExtPDEV(CommandLibraryBinding* binding) {
    if (binding->extPdev == nullptr) return 0;
    const DWORD result = binding->disableExtPdev(binding->extPdev);
    // Clearing extPdev makes a second disable, and every later wrapper, return 0 without calling
    // into the library.
    binding->extPdev = nullptr;
    return result;
}

DWORD CmdLibStartDoc(CommandLibraryBinding* binding, DriverDevMode* devmode, const char* documentName, DWORD jobId) {
    if (binding->extPdev == nullptr) return 0;
    return binding->startDoc(binding->extPdev, &devmode->dm, documentName, jobId);
}

DWORD CmdLibStartPage(CommandLibraryBinding* binding, DriverDevMode* devmode, const LONG size[2],
                      const CmndPageBoxes* boxes, BOOL landscape, WORD angle, const BYTE* lamiData,
                      DWORD lamiLength) {
    if (binding->extPdev == nullptr) return 0;
    return binding->startPage(binding->extPdev, &devmode->dm, size, boxes, landscape, angle, lamiData, lamiLength);
}

DWORD CmdLibSendBand(CommandLibraryBinding* binding, const BYTE* bits, const CmndBandInfo* info) {
    if (binding->extPdev == nullptr) return 0;
    return binding->sendBand(binding->extPdev, bits, info);
}

DWORD CmdLibEndPage(CommandLibraryBinding* binding) {
    if (binding->extPdev == nullptr) return 0;
    return binding->endPage(binding->extPdev);
}

DWORD CmdLibEndDoc(CommandLibraryBinding* binding) {
    if (binding->extPdev == nullptr) return 0;
    return binding->endDoc(binding->extPdev);
}

// The document is ended before disabling, because disabling clears extPdev and would turn
// CmdLibEndDoc into a no-op; unbinding comes last because it unloads the code the entries point
// into.
void ReleaseCommandLibrary(CommandLibraryBinding* binding) {
    CmdLibEndDoc(binding);
    CmdLibDisableExtPDEV(binding);
    UnbindCommandLibrary(binding);
}

}  // namespace graphics_driver
