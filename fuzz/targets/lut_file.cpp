// LUT files chosen by users: the check of the "CLUT" header and the length it announces,
// and the command library's LUT command built from the file.
#include <cstring>
#include <vector>

#include "cmnd_internal.h"
#include "common/printer_access.h"
#include "fuzz_support.h"

namespace {

constexpr WCHAR kPath[] = u"C:\\Windows\\Temp\\fuzz.LUT";
constexpr char kPath8[] = "C:\\Windows\\Temp\\fuzz.LUT";
// The LUT command's place in the command library's builder table.
constexpr int kLutBuilderSlot = 25;

// Sizes the LUT command of the file, then builds it into a buffer of exactly that size.
void BuildLutCommand() {
    cmnd::CommandRecord record;
    cmnd::InitCommandRecord(record);
    record.values[cmnd::PK_mask] = 255;
    std::memcpy(record.lutfile, kPath8, sizeof kPath8);
    LONG size = 0;
    cmnd::RunBuilder(record, kLutBuilderSlot, nullptr, &size);
    if (size <= 0) return;
    std::vector<BYTE> out(static_cast<size_t>(size));
    LONG room = size;
    cmnd::RunBuilder(record, kLutBuilderSlot, out.data(), &room);
    if (room > size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::WriteMachineFile(kPath, data, size)) return 0;
    const bool valid = IsValidLutFile(kPath) != FALSE;
    // A valid file is exactly its header and the announced table.
    if (valid && (size < 12 || size != 12 + ((size_t(data[8]) << 24) | (size_t(data[9]) << 16) |
                                             (size_t(data[10]) << 8) | data[11])))
        __builtin_trap();
    BuildLutCommand();
    return 0;
}
