// The printer information dialog of the main page: the printer's state as the peer of the
// status link keeps it in the printer's data (mounted media, status, ribbon remaining,
// firmware version and the print counters), in the rows the model's description lists.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

#define PRINTER_INFO_TEMPLATE 10
#define IDC_INFO_FIRST_LABEL 150
#define IDC_INFO_FIRST_VALUE 160
#define PRINTER_INFO_ROWS 6
#define PRINTER_INFO_ROW_PIXELS 18

// Strings of the resource library.
#define IDS_PRINTER_OFFLINE 1004
#define IDS_PRINTER_OFFLINE_CAPTION 1005
#define IDS_NO_MEDIA 1081

// Opened with DialogBoxParamW; the init parameter is the sheet's context.
INT_PTR CALLBACK PrinterInfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Button 143 of the main page: a fresh status from the printer, then the dialog, or a
// message when the printer is off line or does not answer.
void ShowPrinterInformation(HWND page);

// The string id of a printer status's text; the status itself for the codes without one.
UINT PrinterStatusTextId(DWORD status);

}  // namespace ui
