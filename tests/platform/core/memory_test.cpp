// Global blocks, private heaps, the live-allocation counters and failure injection.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testhooks.h"
#include "windows.h"

namespace pt = platform::testing;

TEST(Memory, GlobalBlocksAreCountedSizedAndZeroFilledOnRequest) {
    size_t live = pt::LiveAllocations();
    // GPTR gives a fixed, zero-filled block and GHND a moveable, zero-filled one. Both add to the
    // live count until they are freed.
    HGLOBAL fixed = GlobalAlloc(GPTR, 64);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed);  // fixed blocks: the handle is the address
    auto* bytes = static_cast<unsigned char*>(fixed);
    EXPECT_EQ(std::count(bytes, bytes + 64, 0), 64);
    EXPECT_EQ(GlobalSize(fixed), 64u);
    HGLOBAL moveable = GlobalAlloc(GHND, 10);
    void* p = GlobalLock(moveable);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalFlags(moveable) & GMEM_LOCKCOUNT, 1u);
    // GlobalUnlock returns FALSE once the lock count reaches zero, so FALSE here means the block
    // is fully unlocked.
    EXPECT_FALSE(GlobalUnlock(moveable));  // lock count back to 0
    EXPECT_EQ(pt::LiveAllocations(), live + 2);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    EXPECT_EQ(GlobalFree(moveable), nullptr);
    EXPECT_EQ(pt::LiveAllocations(), live);
    // A block freed twice is refused, not freed again.
    HGLOBAL once = GlobalAlloc(GMEM_FIXED, 4);
    GlobalFree(once);
    // On failure GlobalFree returns the handle it was given, not null.
    EXPECT_EQ(GlobalFree(once), once);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Memory, HeapDestroyFreesEveryBlockAtOnce) {
    size_t live = pt::LiveAllocations();
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    std::vector<void*> blocks;
    // The sizes run from 100 to 109, so blocks[3] is 103 bytes and blocks[9] is 109 bytes.
    for (int i = 0; i < 10; ++i) blocks.push_back(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100 + i));
    EXPECT_EQ(pt::LiveAllocations(), live + 10);
    EXPECT_EQ(HeapSize(heap, 0, blocks[3]), 103u);
    auto* zeroed = static_cast<unsigned char*>(blocks[9]);
    EXPECT_EQ(std::count(zeroed, zeroed + 109, 0), 109);
    EXPECT_TRUE(HeapFree(heap, 0, blocks[0]));
    EXPECT_FALSE(HeapFree(heap, 0, blocks[0]));  // not a block of the heap any more
    // HeapDestroy releases the nine blocks that are still held, which brings the live count back.
    // A second destroy of the same heap, or any destroy of the process heap, fails.
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_EQ(pt::LiveAllocations(), live);
    EXPECT_FALSE(HeapDestroy(heap));
    EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
}

TEST(Memory, HeapReAllocKeepsContentsAndZeroFillsTheGrowth) {
    HANDLE heap = HeapCreate(0, 0, 0);
    auto* p = static_cast<char*>(HeapAlloc(heap, 0, 4));
    std::memcpy(p, "abcd", 4);
    // Growing from 4 to 4096 bytes keeps "abcd", and HEAP_ZERO_MEMORY zeroes the other 4092 bytes.
    auto* q = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4096));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::string(q, 4), "abcd");
    EXPECT_EQ(std::count(q + 4, q + 4096, 0), 4092);
    // In-place-only growth is refused. Shrinking to 16 bytes in place succeeds and returns the
    // same pointer.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 8192), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, q), 4096u);  // a failed resize leaves the block as it was
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 16), q);
    EXPECT_EQ(HeapSize(heap, 0, q), 16u);
    HeapDestroy(heap);
}

TEST(Memory, AMaximumSizeBoundsTheHeap) {
    HANDLE heap = HeapCreate(0, 0, 1000);
    void* a = HeapAlloc(heap, 0, 600);
    EXPECT_NE(a, nullptr);
    // Two 600-byte blocks would need 1200 bytes, which is above the 1000-byte maximum. Once the
    // first block is freed, a new 600-byte block fits.
    EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
    HeapFree(heap, 0, a);
    EXPECT_NE(HeapAlloc(heap, 0, 600), nullptr);
    HeapDestroy(heap);
}

TEST(AllocationFailure, TheNthAllocationFailsOnceWhateverTheAllocator) {
    struct Step {
        const char* name;
        bool (*allocate)(HANDLE heap);  // true when the allocation succeeded
    };
    // The lambdas must convert to plain function pointers, so they cannot capture anything. The
    // blocks they allocate are kept in a static vector and freed at the end.
    static std::vector<void*> globals;
    const Step steps[] = {
        {"GlobalAlloc", [](HANDLE) { void* p = GlobalAlloc(GPTR, 8); if (p) globals.push_back(p); return p != nullptr; }},
        {"LocalAlloc", [](HANDLE) { void* p = LocalAlloc(LPTR, 8); if (p) globals.push_back(p); return p != nullptr; }},
        {"HeapAlloc", [](HANDLE h) { return HeapAlloc(h, 0, 8) != nullptr; }},
        {"HeapCreate", [](HANDLE) { HANDLE h = HeapCreate(0, 0, 0); if (h) HeapDestroy(h); return h != nullptr; }},
    };
    for (size_t failing = 1; failing <= 4; ++failing) {
        // The heap is created before the failure is armed, so this call is not counted. Allocation
        // n then maps to steps[n-1].
        HANDLE heap = HeapCreate(0, 0, 0);
        pt::FailNthAllocation fail(failing);
        for (size_t i = 0; i < 4; ++i) {
            SetLastError(0);
            bool ok = steps[i].allocate(heap);
            // Only the step whose position equals failing may fail. The steps after it must
            // succeed again.
            EXPECT_EQ(ok, i + 1 != failing) << steps[i].name << " with failure at " << failing;
            if (!ok) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
            }
        }
        EXPECT_TRUE(fail.Fired());
        // Later allocations succeed again.
        EXPECT_NE(HeapAlloc(heap, 0, 1), nullptr);
        HeapDestroy(heap);
    }
    for (void* p : globals) GlobalFree(p);
}

TEST(AllocationFailure, AFailedReAllocKeepsTheOldBlock) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
    std::memcpy(block, "wxyz", 4);
    {
        // The reallocation is the first allocation after arming, so it fails. The scope's end
        // disarms the failure.
        pt::FailNthAllocation fail(1);
        EXPECT_EQ(GlobalReAlloc(block, 100, 0), nullptr);
    }
    EXPECT_EQ(GlobalSize(block), 4u);
    EXPECT_EQ(std::string(static_cast<char*>(block), 4), "wxyz");
    GlobalFree(block);
    // Disarmed by the scope: nothing fails any more.
    HGLOBAL next = GlobalAlloc(GMEM_FIXED, 4);
    EXPECT_NE(next, nullptr);
    GlobalFree(next);
}

TEST(AllocationFailure, ACountedWalkFindsEveryAllocationOfAnOperation) {
    // The pattern other areas use: count the allocations of an operation, then fail each.
    auto operation = [] {
        HANDLE heap = HeapCreate(0, 0, 0);
        if (!heap) return false;
        void* a = HeapAlloc(heap, 0, 10);
        HGLOBAL b = a ? GlobalAlloc(GPTR, 10) : nullptr;
        bool ok = a && b;
        if (b) GlobalFree(b);
        HeapDestroy(heap);
        return ok;
    };
    uint64_t before = pt::AllocationCalls();
    size_t live = pt::LiveAllocations();
    ASSERT_TRUE(operation());
    uint64_t count = pt::AllocationCalls() - before;
    EXPECT_EQ(count, 3u);
    // Each pass fails one of the three counted allocations in turn and checks for both failure and
    // leaks.
    for (uint64_t n = 1; n <= count; ++n) {
        pt::FailNthAllocation fail(n);
        EXPECT_FALSE(operation()) << n;
        EXPECT_EQ(pt::LiveAllocations(), live) << "leak when allocation " << n << " fails";
    }
}

TEST(Memory, MemoryMacros) {
    char buffer[8];
    FillMemory(buffer, sizeof buffer, 'x');
    ZeroMemory(buffer, 4);
    CopyMemory(buffer + 4, "ab", 2);
    MoveMemory(buffer + 1, buffer + 4, 3);
    // Trace: fill gives xxxxxxxx, zeroing gives four NULs then xxxx, and the copy puts ab at 4.
    // Moving "abx" from 4 to 1 then gives NUL a b x a b x x.
    EXPECT_EQ(std::string(buffer, 8), std::string("\0abx", 4) + "abxx");
}
