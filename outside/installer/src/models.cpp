/*
 * Holds the table of printer models the installer knows, and looks a model up by its code or by
 * its display name. It also builds what a model needs at install: the printer's first registry
 * data values and the file names delivered for a model code. FindModel and FindModelByDriver copy
 * a table row into the caller's Model. InitialPrinterData then turns that row into data values
 * through the little-endian helpers.
 */
#include <cstring>

#include "installer/installer.h"
#include "platform/text.h"
#include "win/registry.h"

#ifndef INSTALLER_MODEL_CODE
// Used only when the build defines no INSTALLER_MODEL_CODE; BuildModelCode returns whichever value
// is in force.
#define INSTALLER_MODEL_CODE "RT310VE"
#endif

namespace installer {
namespace {

// Rows are searched front to back and the first match wins; the first three entries of a row are
// the code, displayName and printerName fields that the lookups and InitialPrinterData read.
const Model kModels[] = {
    {"RTB640", "Qelo RT-B640L", "RT-B640L", "RTB640.inf", "/U /R /B640L", "USB\\Vid_9f2d&Pid_71c1"},
    {"RTH15QC", "Qelo RT-H15QC", "RT-H15QC", "RTH15QC.inf", "/U /R /H15QC", "USB\\Vid_9f2d&Pid_71c5"},
    {"HKT4300", "Halde HKT-4300", "HKT-4300", "HKT4300.inf", "/U /R /HKT4300", "USB\\Vid_8e4a&Pid_4c1e"},
    {"RTG450QCX", "Qelo RT-G450QCX", "RT-G450QCX", "RTG450QCX.inf", "/U /R /G450QCX", "USB\\Vid_9f2d&Pid_71c4"},
    {"RTG450QC", "Qelo RT-G450QC", "RT-G450QC", "RTG450QC.inf", "/U /R /G450QC", "USB\\Vid_9f2d&Pid_71c3"},
    {"LMV2200", "Corvane LMV2200", "LMV2200", "LMV2200.inf", "/U /R /LMV2200", "USB\\Vid_9f2d&Pid_71c3"},
    {"RT520KN", "Qelo RT-520KN/510KN", "RT-520KN", "RT520KN.inf", "/U /R /520KN", "USB\\Vid_9f2d&Pid_72a3"},
    {"RTX300QC", "Qelo RT-E300QC/X300QC", "RT-X300QC", "RTX300QC.inf", "/U /R /X300QC", "USB\\Vid_9f2d&Pid_72a7"},
    {"RT300VE", "Qelo RT-300 Series", "RT-300 Series", "RT300VE.inf", "/U /R /300VE", "USB\\Vid_9f2d&Pid_72a7"},
    {"RT310VE", "Qelo RT-310 Series", "RT-310 Series", "RT310VE.inf", "/U /R /310VE", "USB\\Vid_9f2d&Pid_73da"},
    {"RTG450", "Qelo RT-G450", "RT-G450", "RTG450.inf", "/U /R /G450", "USB\\Vid_9f2d&Pid_71c6"},
};

// Writes the low `bytes` bytes of value, least significant first: Le(0x0100, 2) gives {0x00, 0x01}
// and Le(255, 1) gives {0xFF}; bytes that do not fit are dropped.
std::vector<uint8_t> Le(uint32_t value, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

DataValue Dword(const char* name, uint32_t value) { return {name, REG_DWORD, Le(value, 4)}; }
// Word and Byte store REG_BINARY values of exactly 2 and 1 bytes rather than a REG_DWORD, so a
// reader gets just that many bytes.
DataValue Word(const char* name, uint32_t value) { return {name, REG_BINARY, Le(value, 2)}; }
DataValue Byte(const char* name, uint32_t value) { return {name, REG_BINARY, Le(value, 1)}; }

}  // namespace

// Matches the row's code apart from case; on success the row is copied into model, and on failure
// model is left as it was.
bool FindModel(const std::string& code, Model& model) {
    for (const auto& row : kModels) {
        if (platform::EqualsIgnoreCase(std::string_view(row.code), std::string_view(code))) {
            model = row;
            return true;
        }
    }
    return false;
}

// Same search, but against the display name, so a driver name must equal a row's display name
// apart from case.
bool FindModelByDriver(const std::string& driverName, Model& model) {
    for (const auto& row : kModels) {
        if (platform::EqualsIgnoreCase(std::string_view(row.displayName), std::string_view(driverName))) {
            model = row;
            return true;
        }
    }
    return false;
}

std::string BuildModelCode() { return INSTALLER_MODEL_CODE; }

std::vector<DataValue> InitialPrinterData(const Model& model) {
    // Each value has exactly the size its readers ask for. The printer starts ready, on a
    // port whose status the peer keeps, with no media mounted and its counters at zero.
    std::string deviceId = "MFG:" + model.displayName.substr(0, model.displayName.find(' ')) + ";MDL:" + model.printerName +
                           ";CMD:PJL;CLS:PRINTER;";
    // The manufacturer is the display name up to its first space, or the whole name if it has
    // none: display name "Xy Z-1" with printer name "Z-1" gives
    // "MFG:Xy;MDL:Z-1;CMD:PJL;CLS:PRINTER;".
    std::vector<uint8_t> id(deviceId.begin(), deviceId.end());
    // The stored ID ends in a zero byte, so the value is one byte longer than the text.
    id.push_back(0);
    return {
        Dword("PRINTER STATUS", 0),
        {"DEVICE ID", REG_BINARY, id},
        Dword("IS USB PORT", 1),
        Byte("MOUNTED MEDIA ID", 255),
        Word("RIBBON REMAIN", 0),
        Word("FIRMWARE VERSION", 0x0100),
        Dword("TOTAL PRINT", 0),
        Dword("TOTAL PRINT HEAD", 0),
        Dword("PRT SETTING COPIES", 1),
        Byte("PRT SETTING ENLARGE", 0),
        Byte("PRT SETTING GAMMASEL", 0),
        Dword("PRT SETTING TONE", 0),
        Dword("PRT SETTING SHARPNESS", 0),
        Byte("PRT SETTING BORDER", 0),
        Dword("debug", 0),
    };
}

// Only ASCII A to Z is lowered, and only for the uninstaller name: a code "AB12" gives
// "AB12sm.exe" but "ab12uninst.exe".
std::vector<std::string> DeliverableNames(const std::string& modelCode) {
    std::string lower;
    for (char c : modelCode) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return {modelCode + ".DLL", modelCode + "UI.DLL", modelCode + "CMND.DLL", modelCode + "psm.dll",
            modelCode + "sm.exe", lower + "uninst.exe", modelCode + "RES.DLL"};
}

}  // namespace installer
