// The job-information file ("JI.TMP"): the reader, the split-state restore and the merge of
// the device mode it carries, and the first page of a job that continues the accumulation
// the file records.
#include <cstring>
#include <memory>

#include "common/devmode_ops.h"
#include "common/job_info.h"
#include "fuzz_support.h"
#include "graphics_job/job_state.h"

namespace {
constexpr WCHAR kPath[] = u"C:\\Windows\\Temp\\RT310VEJI.TMP";
constexpr WCHAR kTempFolder[] = u"C:\\Windows\\Temp\\";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::WriteMachineFile(kPath, data, size)) return 0;
    const PrinterDescription* d = fuzz::ModelDescription();

    auto info = std::make_unique<JobInfo>();
    if (!ReadJobInfo(info.get(), kPath, nullptr)) return 0;
    DriverDevMode restored = fuzz::ModelDefaultDevMode();
    RestoreSplitState(info.get(), &restored);
    DriverDevMode merged = fuzz::ModelDefaultDevMode();
    MergeDevMode(&merged, &info->devmode.dm, d, nullptr, sizeof info->devmode);
    graphics_job::IsUsableJobInfo(*info);

    // A job's first page picks the record up from the file (when usable) and goes on.
    auto state = std::make_unique<graphics_job::JobState>();  // zeroed
    std::memcpy(state->tempFolder, kTempFolder, sizeof kTempFolder);
    std::memcpy(state->jobInfoPath, kPath, sizeof kPath);
    graphics_job::JobDevice device;
    device.pageNumber = 1;
    device.devmode = &restored;
    device.paper = FindPaperOption(d, static_cast<WORD>(restored.dm.dmPaperSize));
    device.description = d;
    DWORD flags = 0;
    device.jobFlags = &flags;
    state->devmode = &restored;
    graphics_job::BeginPageSpool(state.get(), device, SIZE{48, 32});
    if (state->spoolPath[0]) DeleteFileW(state->spoolPath);
    // The next page of the same job.
    device.pageNumber = 2;
    graphics_job::BeginPageSpool(state.get(), device, SIZE{32, 48});
    if (state->spoolPath[0]) DeleteFileW(state->spoolPath);
    return 0;
}
