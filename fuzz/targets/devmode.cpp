// Device modes from callers: the merge onto the model's default device mode, the
// spooler's conversions into buffers of each device mode version, and the copy back to a
// caller's buffer of the input's size.
#include <cstring>
#include <memory>

#include "common/devmode_ops.h"
#include "fuzz_support.h"

namespace {

// A buffer of `bytes` bytes holding an empty device mode of the given sizes.
std::unique_ptr<BYTE[]> OutputBuffer(WORD dmSize, WORD driverExtra) {
    const size_t bytes = size_t(dmSize) + driverExtra;
    std::unique_ptr<BYTE[]> buffer(new BYTE[bytes]);
    std::memset(buffer.get(), 0, bytes);
    auto* dm = reinterpret_cast<DEVMODEW*>(buffer.get());
    dm->dmSize = dmSize;
    dm->dmDriverExtra = driverExtra;
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A caller's device mode: the public part up to its size fields at least, and whole
    // as its own sizes describe it (the spooler hands over nothing shorter).
    if (size < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD)) return 0;
    fuzz::InputCopy input(data, size);
    const auto* caller = reinterpret_cast<const DEVMODEW*>(input.data());
    const PrinterDescription* d = fuzz::ModelDescription();

    DriverDevMode merged = fuzz::ModelDefaultDevMode();
    const BOOL mergedOk = MergeDevMode(&merged, caller, d, nullptr, DWORD(size));
    if (size_t(caller->dmSize) + caller->dmDriverExtra > size) return 0;
    MergeDevMode(&merged, caller, d, nullptr, 0);

    struct Shape {
        WORD dmSize, driverExtra;
    };
    for (Shape shape : {Shape{DEVMODE_SIZE_401, DEVMODE_PRIVATE_SIZE}, Shape{DEVMODE_SIZE_320, 0},
                        Shape{DEVMODE_SIZE_400, DEVMODE_351_DRIVER_EXTRA}, Shape{DEVMODE_SIZE_401, 16}}) {
        auto out = OutputBuffer(shape.dmSize, shape.driverExtra);
        LONG needed = LONG(shape.dmSize) + shape.driverExtra;
        ConvertDevModeForSpooler(u"RT-310 Series", caller, reinterpret_cast<DEVMODEW*>(out.get()), &needed,
                                 CDM_CONVERT, nullptr);
    }
    {
        auto out = OutputBuffer(DEVMODE_SIZE_320, DEVMODE_351_DRIVER_EXTRA);
        LONG needed = DEVMODE_351_TOTAL;
        ConvertDevModeForSpooler(u"RT-310 Series", caller, reinterpret_cast<DEVMODEW*>(out.get()), &needed,
                                 CDM_CONVERT351, nullptr);
    }
    if (mergedOk) {
        // The caller's buffer, of the caller's size, takes the merged device mode back.
        std::unique_ptr<BYTE[]> back(new BYTE[size]);
        std::memcpy(back.get(), input.data(), size);
        CopyDevModeOut(&merged, caller, reinterpret_cast<DEVMODEW*>(back.get()), DWORD(size));
    }
    return 0;
}
