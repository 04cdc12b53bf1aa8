// Bindings of the outside helper libraries beside the driver (driver stem + suffix): the
// image-adjust library (ordinal 1), the template library (five entries by name) and the
// resize library (ordinal 1). A zeroed record means that the library is not bound.
#pragma once

#include "windows.h"

#define IMAGE_ADJUST_PARAMS 36

// Ordinal 1 of the image-adjust library: row, width, 1, 0, 0, width, 1, parameters, mode.
using ImageAdjustEntry = INT(WINAPI*)(BYTE* row, INT width, INT a, INT b, INT c, INT width2, INT d, INT* params,
                                      INT mode);
// Ordinal 1 of the resize library.
using ResizeEntry = INT(WINAPI*)(const BYTE* source, INT sourceWidth, INT sourceHeight, INT left, INT top, INT width,
                                 INT height, INT sourceStride, BYTE* destination, INT destinationWidth,
                                 INT destinationHeight, INT destinationStride, INT mode);
using ZizaStartDllEntry = INT(WINAPI*)(INT flags);
using ZizaFinishDllEntry = void(WINAPI*)();
using ZizaCreateImgEntry = INT(WINAPI*)(LPCWSTR templatePath, const RECT* first, const RECT* second, INT a, INT count1,
                                        INT b, INT count2, INT c, BYTE* buffer, DWORD* needed, DWORD* dataSize);
using ZizaSelectFolderEntry = INT(WINAPI*)(HWND owner, LPCWSTR initialFolder, LPWSTR folder);
using ZizaIsValidFileEntry = INT(WINAPI*)(LPCWSTR templatePath, INT pixelWidth, INT pixelHeight, INT bits, INT mode);

struct ImageAdjustLibrary {
    HMODULE module;
    ImageAdjustEntry entry;
    INT params[IMAGE_ADJUST_PARAMS];
};

struct TemplateLibrary {
    HMODULE module;
    ZizaStartDllEntry ZizaStartDll;
    ZizaFinishDllEntry ZizaFinishDll;
    ZizaCreateImgEntry ZizaCreateIMG;
    ZizaSelectFolderEntry ZizaSelectFolder;
    ZizaIsValidFileEntry ZizaIsValidFile;
};

struct ResizeLibrary {
    HMODULE module;
    ResizeEntry entry;
};

BOOL LoadImageAdjustLibrary(HANDLE printer, ImageAdjustLibrary* binding);
BOOL LoadTemplateLibrary(HANDLE printer, TemplateLibrary* binding);
BOOL LoadResizeLibrary(HANDLE printer, ResizeLibrary* binding);
BOOL FreeImageAdjustLibrary(ImageAdjustLibrary* binding);
BOOL FreeTemplateLibrary(TemplateLibrary* binding);
BOOL FreeResizeLibrary(ResizeLibrary* binding);

// The same bindings from a given module path (the stem path of the loaders above).
BOOL BindImageAdjustLibrary(LPCWSTR path, ImageAdjustLibrary* binding);
BOOL BindTemplateLibrary(LPCWSTR path, TemplateLibrary* binding);
BOOL BindResizeLibrary(LPCWSTR path, ResizeLibrary* binding);

// LoadLibraryW of the driver stem + "RES.DLL" (or any suffix); NULL without a handle.
HMODULE LoadResourceLibrary(HANDLE printer);
HMODULE LoadStemLibrary(HANDLE printer, LPCWSTR suffix);
