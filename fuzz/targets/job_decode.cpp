// The job-stream decoder: a whole printer job byte stream (or a bitmap-mode stream) and
// the readable report of what it found.
#include <string>

#include "fuzz_support.h"
#include "jobdecode/jobdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCopy input(data, size);
    const jobdecode::Job job = jobdecode::Decode(input.data(), input.size());
    const std::string report = jobdecode::Describe(job);
    if (report.empty()) __builtin_trap();
    for (const jobdecode::Page& page : job.pages)
        if (job.Ok() && page.raster.size() != uint64_t(page.width) * page.height) __builtin_trap();
    return 0;
}
