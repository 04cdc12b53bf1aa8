// The interface library's exports, as the spooler, GDI and applications call them.
#pragma once

#include "win/compstui.h"
#include "win/winddiui.h"
#include "windows.h"

// Shares one routine with DllEntryPoint: on process attach it attaches the library for the module,
// on process detach it detaches it, and it returns TRUE for every reason, including thread attach
// and detach.
WIN_EXPORT BOOL WINAPI DllInitializeUI(HMODULE module, DWORD reason);
WIN_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD query, void* output,
                                              PDEVMODEW devMode);
// Document property sheets come through the common property sheet interface: the PROPSHEETUI_INFO
// it passes carries the request, and lParam is its parameter.
WIN_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
WIN_EXPORT LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                             PDEVMODEW input, DWORD mode);
WIN_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                                     PDEVMODEW input);
WIN_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, LONG* needed,
                                         DWORD mode);
WIN_EXPORT int WINAPI DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputBytes, void* input,
                                       ULONG outputBytes, void* output);
// Driver events concern the installed driver; printer events name one printer by its name and
// carry their own flags and parameter.
WIN_EXPORT BOOL WINAPI DrvDriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM parameter);
WIN_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM parameter);
// Device property sheets come through the same property sheet interface as the document sheets,
// but for the printer's own settings.
WIN_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
WIN_EXPORT BOOL WINAPI PrinterProperties(HWND window, HANDLE printer);
WIN_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO request);
WIN_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE upgradeInfo);
