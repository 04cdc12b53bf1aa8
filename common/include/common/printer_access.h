// Files beside the driver (named after the driver file's path stem) and the small printer
// access functions that both driver libraries share.
#pragma once

#include "common/description.h"
#include "common/devmode.h"
#include "windows.h"

// Companion file suffixes: driver path stem + suffix.
#define SUFFIX_DEFAULT_SETTINGS u".DSG"
#define SUFFIX_JOB_INFO u"JI.TMP"
#define SUFFIX_THUMBNAIL u".PRV"
#define SUFFIX_COMMAND_LIBRARY u"CMND.DLL"
#define SUFFIX_PREVIEW_PROGRAM u"PREV.EXE"
#define SUFFIX_UTILITY_PROGRAM u"UTIL.EXE"
#define SUFFIX_RESOURCE_LIBRARY u"RES.DLL"
#define SUFFIX_HSV_BITMAP u"HSV.BMP"
#define SUFFIX_PREVIEW_BITMAP u"PREV.BMP"
#define SUFFIX_TEST_CHART_BITMAP u"GP.BMP"
#define SUFFIX_IMAGE_ADJUST_LIBRARY u"KLX.DLL"
#define SUFFIX_TEMPLATE_LIBRARY u"ZIZA.DLL"
#define SUFFIX_RESIZE_LIBRARY u"VMRQ.DLL"

// Printer data values and the number of bytes each reader asks for.
#define PD_PRINTER_STATUS u"PRINTER STATUS"          // 4, DWORD
#define PD_DEVICE_ID u"DEVICE ID"                    // any, 8-bit text
#define PD_IS_USB_PORT u"IS USB PORT"                // 4, DWORD
#define PD_MOUNTED_MEDIA_ID u"MOUNTED MEDIA ID"      // 1, BYTE
#define PD_RIBBON_REMAIN u"RIBBON REMAIN"            // 2, WORD
#define PD_FIRMWARE_VERSION u"FIRMWARE VERSION"      // 2, WORD
#define PD_TOTAL_PRINT u"TOTAL PRINT"                // 4, DWORD
#define PD_TOTAL_PRINT_HEAD u"TOTAL PRINT HEAD"      // 4, DWORD
#define PD_SETTING_COPIES u"PRT SETTING COPIES"      // 4, DWORD
#define PD_SETTING_ENLARGE u"PRT SETTING ENLARGE"    // 1, BYTE
#define PD_SETTING_GAMMASEL u"PRT SETTING GAMMASEL"  // 1, BYTE
#define PD_SETTING_TONE u"PRT SETTING TONE"          // 4, DWORD
#define PD_SETTING_SHARPNESS u"PRT SETTING SHARPNESS"  // 4, DWORD
#define PD_SETTING_BORDER u"PRT SETTING BORDER"      // 1, BYTE
#define PD_DEBUG u"debug"                            // 4, DWORD
#define PD_FORMS u"Forms"                            // 4, REG_DWORD
#define PD_PERMISSION u"Permission"                  // 4, DWORD

#define MEDIA_ID_NONE 255
#define PRINTER_STATUS_ERROR_FIRST 256

// Stem of the printer's driver file + suffix into `out` (`outChars` characters, at most
// MAX_PATH; 0 means MAX_PATH). Without a handle the printer is opened by name. FALSE when
// the driver path cannot be read, is empty, or the result does not fit.
BOOL PathFromDriverStem(HANDLE printer, LPCWSTR printerName, LPWSTR out, DWORD outChars, LPCWSTR suffix);
BOOL ThumbnailFilePath(HANDLE printer, LPWSTR out);
// The driver path up to and including its last backslash, followed by `fileName`.
BOOL PathInDriverDirectory(HANDLE printer, LPCWSTR printerName, LPWSTR out, DWORD outChars, LPCWSTR fileName);

// GetPrinterDataW with exactly `size` bytes; TRUE only for ERROR_SUCCESS.
BOOL ReadPrinterData(HANDLE printer, LPCWSTR valueName, void* buffer, DWORD size);

// GlobalAlloc buffers holding PRINTER_INFO_n / DRIVER_INFO_n / FORM_INFO_1W[]; NULL on
// failure. The caller frees them with GlobalFree.
void* GetPrinterBuffer(HANDLE printer, DWORD level);
void* GetPrinterDriverBuffer(HANDLE printer, DWORD level);
FORM_INFO_1W* EnumFormsBuffer(HANDLE printer, DWORD* count);

// "watermark_" + size name of the paper id + extension.
BOOL WatermarkFileName(WORD paperId, LPCWSTR extension, LPWSTR out);
// folder + "\" (unless the folder ends with one) + the watermark name. FALSE when the
// result would not fit MAX_PATH characters.
BOOL WatermarkFilePath(WORD paperId, LPCWSTR folder, LPCWSTR extension, LPWSTR out);

// A LUT file: "CLUT" at 0, big-endian length n at 8, file size n + 12.
BOOL IsValidLutFile(LPCWSTR path);

// Copies at most count - 1 characters, always terminates, fills the rest with zeros.
void CopyWideBounded(LPWSTR destination, LPCWSTR source, size_t count);

// A FORM_INFO_1W followed by the buffer its pName points to.
struct FormRecord {
    FORM_INFO_1W info;
    WCHAR name[32];
};

#define FORM_FOUND 0
#define FORM_NOT_FOUND 2
#define PAPER_TABLE_MAX 32

// Finds the device mode's paper in a NULL-terminated table of at most 32 papers and fills
// the form record; the device mode takes the paper's size, id and form name.
int FormInfoFromDevMode(void* unused, const PaperOption* const* papers, DEVMODEW* devmode, FormRecord* form);
// TRUE when the device mode's paper (by id, else by form name) is in the table.
BOOL IsDevModePaperListed(const PaperOption* const* papers, const DEVMODEW* devmode);

// Paper size, printable area (0.1 mm) and resolution of the table's paper named `formName`.
struct PaperArea {
    SIZE size;
    RECT printable;
    LONG dpi;
};
BOOL FillPaperAreaFromForm(const PaperOption* const* papers, LPCWSTR formName, LONG dpi, PaperArea* area);
