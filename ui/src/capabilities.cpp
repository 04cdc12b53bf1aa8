// Device capabilities: answers from the printer's description and from the device mode the
// printer would use for a job (defaults, the printer's device mode, the caller's).
#include <algorithm>

#include "common/description.h"
#include "common/devmode_ops.h"
#include "common/printer_access.h"
#include "exports.h"

namespace ui {

namespace {

// Answer for a description that cannot be loaded, an unknown query or a missing copies option. As
// a DWORD it is -1, the value DeviceCapabilities callers treat as failure.
#define CAPS_ERROR 0xFFFFFFFFu
// Characters per name slot in the DC_PAPERNAMES buffer. Each name is copied bounded by this slot.
#define PAPER_NAME_CHARS 64
#define MIN_EXTENT_X 2100
#define MIN_EXTENT_Y 2790
#define MAX_EXTENT 32767
#define ORIENTATION_DEGREES 270

DWORD PaperCount(const PrinterDescription* d) { return GetOptionCount(d, FEATURE_PAPER); }

// Calls `each(index, paper)` for the papers of the list, in order.
template <class F>
DWORD ForEachPaper(const PrinterDescription* d, F each) {
    const DWORD count = PaperCount(d);
    DWORD i = 0;
    // Stops at the end of the list or after `count` papers, whichever comes first. The count is
    // returned either way, and callers size their buffers by it.
    for (const OptionNode* o = GetFirstOption(d, FEATURE_PAPER); o && i < count; o = NextOption(o), ++i) each(i, o);
    return count;
}

DWORD Answer(const PrinterDescription* d, const DriverDevMode& dm, WORD query, void* output) {
    switch (query) {
        case DC_FIELDS:
            return dm.dm.dmFields;
        case DC_PAPERS:
            // A null buffer asks only for the count, so the caller can size its buffer and call
            // again.
            if (!output) return PaperCount(d);
            return ForEachPaper(d, [&](DWORD i, const OptionNode* o) { static_cast<WORD*>(output)[i] = AsPaper(o)->paperId; });
        case DC_PAPERSIZE: {
            if (!output) return PaperCount(d);
            // Turned only when both fields are 1. A paper 1000 by 1500 then gives (1500, 1000)
            // instead of (1000, 1500). The sizes are read as signed 16-bit values.
            const bool turned = dm.priv.adv_papreg_direction == 1 && dm.priv.paper_landscape == 1;
            return ForEachPaper(d, [&](DWORD i, const OptionNode* o) {
                const LONG a = static_cast<SHORT>(AsPaper(o)->width), b = static_cast<SHORT>(AsPaper(o)->height);
                POINT& p = static_cast<POINT*>(output)[i];
                p.x = turned ? std::max(a, b) : std::min(a, b);
                p.y = turned ? std::min(a, b) : std::max(a, b);
            });
        }
        case DC_PAPERNAMES:
            if (!output) return PaperCount(d);
            return ForEachPaper(d, [&](DWORD i, const OptionNode* o) {
                CopyWideBounded(static_cast<WCHAR*>(output) + i * PAPER_NAME_CHARS, OptionName(o), PAPER_NAME_CHARS);
            });
        case DC_MINEXTENT:
            if (output) *static_cast<POINT*>(output) = {MIN_EXTENT_X, MIN_EXTENT_Y};
            // The low word holds x and the high word y.
            return MAKELONG(MIN_EXTENT_X, MIN_EXTENT_Y);
        case DC_MAXEXTENT:
            if (output) *static_cast<POINT*>(output) = {MAX_EXTENT, MAX_EXTENT};
            return MAKELONG(MAX_EXTENT, MAX_EXTENT);
        case DC_BINS:
        case DC_DUPLEX:
        case DC_BINNAMES:
        case DC_STAPLE:
            return 0;
        case DC_SIZE:
            return dm.dm.dmSize;
        case DC_EXTRA:
            return dm.dm.dmDriverExtra;
        case DC_VERSION:
            return dm.dm.dmSpecVersion;
        case DC_DRIVER:
            return dm.dm.dmDriverVersion;
        case DC_ENUMRESOLUTIONS:
            if (output) {
                LONG* r = static_cast<LONG*>(output);
                // One resolution pair is reported, x and y both the sign-extended print quality,
                // so the count is 1.
                r[0] = r[1] = static_cast<SHORT>(dm.dm.dmPrintQuality);
            }
            return 1;
        case DC_FILEDEPENDENCIES:
            if (output) *static_cast<WORD*>(output) = 0;
            return 0;
        case DC_TRUETYPE:
            // dmTTOption is sign-extended, so a negative value reaches the caller as a negative
            // DWORD.
            return static_cast<DWORD>(static_cast<LONG>(static_cast<SHORT>(dm.dm.dmTTOption)));
        case DC_ORIENTATION:
            return ORIENTATION_DEGREES;
        case DC_COPIES: {
            const OptionNode* copies = GetFirstOption(d, FEATURE_COPIES);
            // The upper bound of the copies option's range, sign-extended.
            return copies ? static_cast<DWORD>(static_cast<LONG>(OptionI16(copies, OPT_RANGE_MAX))) : CAPS_ERROR;
        }
        case DC_EMF_COMPLIANT:
        case DC_COLLATE:
        case DC_COLORDEVICE:
            return 1;
        default:
            return CAPS_ERROR;
    }
}

}  // namespace

}  // namespace ui

extern "C" DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD query, void* output,
                                              PDEVMODEW devMode) {
    PrinterDescription* description = LoadPrinterDescription(printer);
    if (!description) return CAPS_ERROR;
    DriverDevMode dm{};
    // The caller's device mode is merged only onto successfully built defaults. Otherwise the
    // zeroed device mode is answered from, so DC_SIZE, for one, gives 0.
    if (GetPrinterDefaultDevMode(&dm, deviceName, description, printer)) MergeDevMode(&dm, devMode, description, printer);
    const DWORD answer = ui::Answer(description, dm, query, output);
    // Freed only after Answer, which reads the description's paper and copies options.
    FreeDescription(description);
    return answer;
}
