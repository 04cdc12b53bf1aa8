// Settings files (the model's ".DSG" and users' ".KTF" files): the reader over the model's
// default device mode, with the model's description and without one, then the merge that
// every device mode read from a file goes through.
#include <cstring>

#include "common/devmode_ops.h"
#include "common/settings_file.h"
#include "fuzz_support.h"

namespace {
constexpr WCHAR kPath[] = u"C:\\Windows\\Temp\\fuzz.KTF";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::WriteMachineFile(kPath, data, size)) return 0;
    const PrinterDescription* model = fuzz::ModelDescription();
    for (const PrinterDescription* d : {model, static_cast<const PrinterDescription*>(nullptr)}) {
        DriverDevMode dm = fuzz::ModelDefaultDevMode();
        if (!ReadSettingsFile(&dm.dm, &dm.priv, kPath, d) || d == nullptr) continue;
        DriverDevMode merged = fuzz::ModelDefaultDevMode();
        MergeDevMode(&merged, &dm.dm, d, nullptr, sizeof dm);
    }
    return 0;
}
