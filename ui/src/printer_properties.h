// The printer-level parts of the interface library: the printer page, job admission and the
// upgrade's form clean-up.
#pragma once

#include <cstdarg>

#include "common/description.h"
#include "win/winddiui.h"
#include "windows.h"

namespace ui {

// Resource library numbers.
#define PRINTER_PAGE_TEMPLATE 100
#define IDS_JOB_HELD 200
#define IDS_JOB_HELD_NO_DESCRIPTION 215
#define RESOURCE_MESSAGE_STRING_CHARS 256

// The printer sheet's header: the printer, and DPS_NOPERMISSION when the caller may not
// change its data, which writing printer data "Permission" = 1 finds out.
void MakePrinterSheetHeader(HANDLE printer, DEVICEPROPERTYHEADER* header);

// Deletes the user forms named like a driver paper (when "Forms" says the driver's were
// added), so that the next property sheet adds the driver's own again.
void ForgetClashingForms(HANDLE printer, const PrinterDescription* description);

// Formats `format` into `text` (`size` characters, at most size - 1 written and ended):
// %! inserts the string of the next argument's id from `instance`, %d %u %x %X a 32-bit
// number, %c a character, %s a string; any other character after % stands for itself.
// The needed size (1 + the result's length) goes to `needed` when given. Answers the
// characters written; a missing buffer or a size of 0 writes nothing.
DWORD FormatResourceMessage(HINSTANCE instance, LPWSTR text, DWORD size, DWORD* needed, LPCWSTR format, ...);
DWORD FormatResourceMessageV(HINSTANCE instance, LPWSTR text, DWORD size, DWORD* needed, LPCWSTR format,
                             va_list arguments);

}  // namespace ui
