// A second process on the test's machine: loads the status manager at the path given and
// tries to open a manager for the printer given. Exit code 0 when it opened (it is closed
// again at once), 1 when the open was refused, 2 when the library could not be bound.
#include "psm/psm_exports.h"
#include "windows.h"

int wmain(int argc, WCHAR** argv) {
    if (argc < 3) return 2;
    HMODULE library = LoadLibraryW(argv[1]);
    if (!library) return 2;
    auto open = reinterpret_cast<PSM_OpenPrinterStatusManagerFn>(GetProcAddress(library, "PSM_OpenPrinterStatusManager"));
    auto close = reinterpret_cast<PSM_ClosePrinterStatusManagerFn>(GetProcAddress(library, "PSM_ClosePrinterStatusManager"));
    if (!open || !close) return 2;
    PrinterStatusHandle handle = open(argv[2]);
    int code = handle ? 0 : 1;
    if (handle) close(handle);
    FreeLibrary(library);
    return code;
}
