/*
 * Names, for a model code, the libraries a printer package ships and the exported names each
 * caller finds them by, and checks a built library against that list. PackageLibraryCalls builds
 * the expected table from the code. MissingFunctions compares one entry's names with those
 * ExportedNames gives for a file.
 */
#include "installer/library_calls.h"

#include <algorithm>

#include "image_check.h"
#include "windows.h"

namespace installer {

// Each list is what the caller's code looks up with GetProcAddress (or, for the resource
// library, what the platform's resource look-up finds the module's resources by). The
// libraries bound by ordinal are found through their ordinal table.
std::vector<LibraryCalls> PackageLibraryCalls(const std::string& modelCode) {
    // Every file name is the model code plus a fixed suffix, so a code "AB12" gives "AB12.DLL",
    // "AB12CMND.DLL" and so on, and the suffixes keep their case, as in "psm.dll". After the file
    // name come a description, its callers and the names that are checked.
    return {
        {modelCode + ".DLL", "the graphics library", "GDI",
         {"DrvQueryDriverInfo", "DrvEnableDriver", "DrvDisableDriver"}},
        {modelCode + "CMND.DLL", "the command library", "the graphics library",
         {"CmndEnableExtPDEV", "CmndDisableExtPDEV", "CmndStartDoc", "CmndEndDoc", "CmndStartPage", "CmndEndPage",
          "CmndSendBand"}},
        {modelCode + "UI.DLL", "the interface library", "the spooler and GDI",
         {"DrvDocumentPropertySheets", "DrvDevicePropertySheets", "DrvDeviceCapabilities", "DrvConvertDevMode",
          "DrvDocumentEvent", "DrvPrinterEvent", "DrvDriverEvent", "DevQueryPrintEx"}},
        {modelCode + "psm.dll", "the status manager", "the status monitor and printhost",
         {"PSM_OpenPrinterStatusManager", "PSM_OpenPrinterStatusInformation", "PSM_GetPrinterHandle",
          "PSM_ClosePrinterStatusManager", "PSM_GetPrinterStatus", "PSM_GetDeviceId", "PSM_IsExistJob",
          "PSM_CancelJob", "PSM_SetShowMessage", "PSM_GetErrorMessage", "PSM_SetMessagePosition",
          "PSM_IsShowSmallWindow", "PSM_CanRetryPrinting", "PSM_CanDisplayErrorMsg", "PSM_GetPollingInterval"}},
        {modelCode + "RES.DLL", "the resource library", "the platform's resource look-up", {WIN_RESOURCE_BLOCK_SYMBOL}},
        {modelCode + "KLX.DLL", "the image-adjust library", "the graphics and interface libraries", {WIN_ORDINAL_TABLE_SYMBOL}},
        {modelCode + "VMRQ.DLL", "the resize library", "the graphics library", {WIN_ORDINAL_TABLE_SYMBOL}},
        {modelCode + "ZIZA.DLL", "the template library", "the graphics and interface libraries",
         {"ZizaStartDll", "ZizaFinishDll", "ZizaCreateIMG", "ZizaSelectFolder", "ZizaIsValidFile"}},
    };
}

std::vector<std::string> MissingFunctions(const std::filesystem::path& path, const LibraryCalls& library) {
    std::vector<std::string> exported = ExportedNames(path);
    // Sorting once lets each wanted name be found by binary search, about m log m plus k log m
    // comparisons for k wanted names against m exports.
    std::sort(exported.begin(), exported.end());
    std::vector<std::string> missing;
    // The result keeps the order of library.functions and is empty when every name is exported; a
    // name listed twice and absent is reported twice.
    for (const auto& function : library.functions)
        if (!std::binary_search(exported.begin(), exported.end(), function)) missing.push_back(function);
    return missing;
}

}  // namespace installer
