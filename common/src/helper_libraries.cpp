/*
 * Loads helper libraries, from a given path or from one built out of the printer's driver stem and
 * a suffix, and binds their entry points into records. Each Load call goes through LoadFromStem to
 * the matching Bind call, and each Bind or Load call zeroes its record first, so a failure leaves
 * it zeroed. A bound record holds its module until the matching Free call unloads it and zeroes
 * the record again.
 */
#include "common/helper_libraries.h"

#include <cstring>

#include "common/printer_access.h"

namespace {

template <class T>
T Entry(HMODULE module, LPCSTR name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A library bound by one entry at ordinal 1.
template <class Record, class EntryType>
BOOL BindByOrdinal(LPCWSTR path, Record* binding) {
    if (!binding) return FALSE;
    std::memset(binding, 0, sizeof *binding);
    if (!path) return FALSE;
    HMODULE module = LoadLibraryW(path);
    if (!module) return FALSE;
    // The export is looked up by ordinal 1, not by name; without it the library is unloaded at
    // once.
    auto entry = Entry<EntryType>(module, MAKEINTRESOURCEA(1));
    if (!entry) {
        FreeLibrary(module);
        std::memset(binding, 0, sizeof *binding);
        return FALSE;
    }
    binding->module = module;
    binding->entry = entry;
    return TRUE;
}

template <class Record>
BOOL FreeBinding(Record* binding) {
    // A null record counts as already freed.
    if (!binding) return TRUE;
    if (binding->module) FreeLibrary(binding->module);
    std::memset(binding, 0, sizeof *binding);
    return TRUE;
}

template <class Record, class Bind>
BOOL LoadFromStem(HANDLE printer, LPCWSTR suffix, Record* binding, Bind bind) {
    if (!binding) return FALSE;
    std::memset(binding, 0, sizeof *binding);
    WCHAR path[MAX_PATH];
    if (!printer || !PathFromDriverStem(printer, nullptr, path, MAX_PATH, suffix)) return FALSE;
    return bind(path, binding);
}

}  // namespace

BOOL BindImageAdjustLibrary(LPCWSTR path, ImageAdjustLibrary* binding) {
    return BindByOrdinal<ImageAdjustLibrary, ImageAdjustEntry>(path, binding);
}

BOOL BindResizeLibrary(LPCWSTR path, ResizeLibrary* binding) {
    return BindByOrdinal<ResizeLibrary, ResizeEntry>(path, binding);
}

BOOL BindTemplateLibrary(LPCWSTR path, TemplateLibrary* binding) {
    if (!binding) return FALSE;
    std::memset(binding, 0, sizeof *binding);
    if (!path) return FALSE;
    HMODULE module = LoadLibraryW(path);
    if (!module) return FALSE;
    // Entries go into a local record and reach *binding only when all five exports exist and
    // ZizaStartDll(0) returns nonzero; otherwise ZizaFinishDll runs if it was found and the module
    // is unloaded, leaving *binding zeroed.
    TemplateLibrary b{};
    b.module = module;
    b.ZizaStartDll = Entry<ZizaStartDllEntry>(module, "ZizaStartDll");
    b.ZizaFinishDll = Entry<ZizaFinishDllEntry>(module, "ZizaFinishDll");
    b.ZizaCreateIMG = Entry<ZizaCreateImgEntry>(module, "ZizaCreateIMG");
    b.ZizaSelectFolder = Entry<ZizaSelectFolderEntry>(module, "ZizaSelectFolder");
    b.ZizaIsValidFile = Entry<ZizaIsValidFileEntry>(module, "ZizaIsValidFile");
    bool complete = b.ZizaStartDll && b.ZizaFinishDll && b.ZizaCreateIMG && b.ZizaSelectFolder && b.ZizaIsValidFile;
    if (complete && b.ZizaStartDll(0) != 0) {
        *binding = b;
        return TRUE;
    }
    if (b.ZizaFinishDll) b.ZizaFinishDll();
    FreeLibrary(module);
    return FALSE;
}

BOOL LoadImageAdjustLibrary(HANDLE printer, ImageAdjustLibrary* binding) {
    return LoadFromStem(printer, SUFFIX_IMAGE_ADJUST_LIBRARY, binding, BindImageAdjustLibrary);
}

BOOL LoadResizeLibrary(HANDLE printer, ResizeLibrary* binding) {
    return LoadFromStem(printer, SUFFIX_RESIZE_LIBRARY, binding, BindResizeLibrary);
}

BOOL LoadTemplateLibrary(HANDLE printer, TemplateLibrary* binding) {
    return LoadFromStem(printer, SUFFIX_TEMPLATE_LIBRARY, binding, BindTemplateLibrary);
}

BOOL FreeImageAdjustLibrary(ImageAdjustLibrary* binding) { return FreeBinding(binding); }
BOOL FreeResizeLibrary(ResizeLibrary* binding) { return FreeBinding(binding); }

BOOL FreeTemplateLibrary(TemplateLibrary* binding) {
    // ZizaFinishDll runs before FreeBinding, while its module is still loaded.
    if (binding && binding->module && binding->ZizaFinishDll) binding->ZizaFinishDll();
    return FreeBinding(binding);
}

HMODULE LoadStemLibrary(HANDLE printer, LPCWSTR suffix) {
    WCHAR path[MAX_PATH];
    // Unlike the Load calls this returns the bare module, which the caller releases with
    // FreeLibrary; null when the printer is null or the path cannot be built.
    if (!printer || !PathFromDriverStem(printer, nullptr, path, MAX_PATH, suffix)) return nullptr;
    return LoadLibraryW(path);
}

HMODULE LoadResourceLibrary(HANDLE printer) { return LoadStemLibrary(printer, SUFFIX_RESOURCE_LIBRARY); }
