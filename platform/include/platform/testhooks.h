// Test hooks of the platform.
//
// Memory: counters of live blocks and a switch that makes
// one chosen allocation fail, so that tests can walk every out-of-memory path.
//
// "Allocation" here is every GlobalAlloc, GlobalReAlloc, LocalAlloc, LocalReAlloc,
// HeapCreate, HeapAlloc and HeapReAlloc call (with the process heap too). The counters
// and the switch are process-wide.
//
//   platform::testing::FailNthAllocation fail(3);   // the third allocation from now fails
//   RunTheCode();
//   EXPECT_TRUE(fail.Fired());
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::testing {

// Blocks allocated and not yet freed (heap blocks freed by HeapDestroy count as freed).
size_t LiveAllocations();
// Bytes in those blocks.
size_t LiveAllocationBytes();
// Allocation calls made since the process started (failed ones included).
uint64_t AllocationCalls();

// Arms the switch: the n-th allocation call from now (n >= 1) fails as if memory were
// exhausted; later calls succeed again. n == 0 disarms. Replaces an earlier arming.
void ArmAllocationFailure(uint64_t n);
// True once the armed failure has happened (reset by ArmAllocationFailure).
bool AllocationFailureFired();

// RAII form of ArmAllocationFailure; disarms when it goes out of scope.
class FailNthAllocation {
public:
    explicit FailNthAllocation(uint64_t n) { ArmAllocationFailure(n); }
    ~FailNthAllocation() { ArmAllocationFailure(0); }
    FailNthAllocation(const FailNthAllocation&) = delete;
    FailNthAllocation& operator=(const FailNthAllocation&) = delete;
    bool Fired() const { return AllocationFailureFired(); }
};

// The shared decision point: true when this allocation call must fail. Every allocator
// of the platform asks it once per call; other areas that allocate on behalf of the
// package (for example spooler buffers) may ask it too.
bool ShouldFailAllocation();

// Profile files read from disk and parsed since the process started (reads served from
// the parse cache do not count).
uint64_t ProfileFileParses();

}  // namespace platform::testing

namespace platform::testing {

// A kill at a chosen point, for tests of what a killed command leaves behind: code whose files
// a kill must leave whole names its points (KillPoint("job-info-written")). The hook is a null
// pointer unless the environment of the process names a point in PRINTHOST_TEST_KILL_AT when
// the platform loads; the process then kills itself (SIGKILL) when it reaches that point.
using KillPointHook = void (*)(const char* point);
extern KillPointHook g_killPointHook;
inline void KillPoint(const char* point) {
    if (g_killPointHook) g_killPointHook(point);
}

}  // namespace platform::testing
