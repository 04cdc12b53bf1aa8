// Whether a process of this machine's host still runs, read from /proc.
#pragma once

#include <cstdint>

namespace platform::kernel {

// True while process `pid` runs: false for an id no process has, and for a process that has
// ended but is not yet waited for (a zombie). `startTime`, when given, receives the process's
// start time (clock ticks since boot), which tells a process from a later one given its id.
bool ProcessRuns(int64_t pid, uint64_t* startTime = nullptr);

}  // namespace platform::kernel
