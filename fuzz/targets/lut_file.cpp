// LUT files chosen by users: the check of the "CLUT" header and the length it announces.
#include "common/printer_access.h"
#include "fuzz_support.h"

namespace {
constexpr WCHAR kPath[] = u"C:\\Windows\\Temp\\fuzz.LUT";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::WriteMachineFile(kPath, data, size)) return 0;
    const bool valid = IsValidLutFile(kPath) != FALSE;
    // A valid file is exactly its header and the announced table.
    if (valid && (size < 12 || size != 12 + ((size_t(data[8]) << 24) | (size_t(data[9]) << 16) |
                                             (size_t(data[10]) << 8) | data[11])))
        __builtin_trap();
    return 0;
}
