// Global/local blocks, private heaps and the allocation test hooks.
#include "win/memory.h"

#include <malloc.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/testhooks.h"
#include "win/errors.h"

// Error code that GlobalUnlock sets when it is called on a block whose lock count is already zero.
constexpr DWORD kErrorNotLocked = 158;  // the block was not locked

namespace {

// Like the Windows heap manager, the process keeps memory it has freed for the next
// allocation instead of handing every large block back to the system: a printing process
// allocates and frees page-sized blocks (tens of megabytes) on every page, and fresh pages
// from the system cost a fault each on first touch. Blocks up to 32 MB come from the heap
// and up to 256 MB of free memory stays with it. A malloc setting given in the environment
// (GLIBC_TUNABLES) is left as it is.
__attribute__((constructor)) void KeepFreedMemory() {
    // If any glibc.malloc tunable is already set in the environment, this returns before either
    // mallopt call, so both settings are left at the values the environment gives.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.")) return;
    // Requests below 33554432 bytes are served from the heap arena rather than by a separate
    // mapping, so freeing one leaves its memory reusable by the next allocation.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the top of the heap goes back to the system only once it exceeds 256 MB.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace

namespace platform::testing {
namespace {
// Raised by RawAllocate and lowered by RawFree. A zero-byte request still counts as one block.
std::atomic<size_t> g_liveBlocks{0};
// Sums requested sizes, not the one byte that is really allocated for a zero-byte request.
std::atomic<size_t> g_liveBytes{0};
// Raised once by every ShouldFailAllocation call, so it counts the allocation entry points that
// consult the hook, not the blocks that were allocated.
std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_failAt{0};  // value of g_calls that fails; 0: none
std::atomic<bool> g_fired{false};
}  // namespace

size_t LiveAllocations() { return g_liveBlocks.load(); }
size_t LiveAllocationBytes() { return g_liveBytes.load(); }
uint64_t AllocationCalls() { return g_calls.load(); }

// The target counts from the current call number. With g_calls at 10 and n = 3, call 13 fails. n =
// 0 disarms the hook, and either way the fired flag is cleared.
void ArmAllocationFailure(uint64_t n) {
    g_fired = false;
    g_failAt = n == 0 ? 0 : g_calls.load() + n;
}

bool AllocationFailureFired() { return g_fired.load(); }

// The atomic increment gives each caller its own call number, so among concurrent callers exactly
// one can match the target. The hook then disarms itself, making the failure happen once.
bool ShouldFailAllocation() {
    uint64_t call = ++g_calls;
    uint64_t target = g_failAt.load();
    if (target != 0 && call == target) {
        g_failAt = 0;
        g_fired = true;
        return true;
    }
    return false;
}


// The kill point hook: set when the process starts with PRINTHOST_TEST_KILL_AT in its
// environment, null otherwise.
namespace {

// Points at the environment string itself and is read by KillHere.
const char* g_killAt = nullptr;

void KillHere(const char* point) {
    // The match is exact and case-sensitive. SIGKILL cannot be caught, so the process ends at that
    // point.
    if (g_killAt && point && std::strcmp(point, g_killAt) == 0) ::raise(SIGKILL);
}

// An unset or empty variable leaves the hook null, so no kill point is active.
KillPointHook InitialKillPointHook() {
    const char* at = std::getenv("PRINTHOST_TEST_KILL_AT");
    if (!at || !*at) return nullptr;
    g_killAt = at;
    return &KillHere;
}

}  // namespace

// Set during static initialisation, so the environment is read once per process.
KillPointHook g_killPointHook = InitialKillPointHook();

}  // namespace platform::testing

namespace {

using platform::testing::g_liveBlocks;
using platform::testing::g_liveBytes;

// One allocated block: counted while alive.
void* RawAllocate(size_t bytes, bool zero) {
    // A zero-byte request still allocates one byte, so each block gets a distinct non-null address
    // that can serve as a table key.
    void* p = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (p) {
        ++g_liveBlocks;
        g_liveBytes += bytes;
    }
    return p;
}

// The counters are lowered without any check, so the caller must pass a live block and the size it
// recorded for it.
void RawFree(void* p, size_t bytes) {
    std::free(p);
    --g_liveBlocks;
    g_liveBytes -= bytes;
}

// Moves a block to a new size; the old one stays valid on failure.
void* RawResize(void* p, size_t oldBytes, size_t newBytes, bool zeroGrowth) {
    // If realloc fails, the old block and the counters are left untouched. The block count never
    // changes here, because one block is replaced by one.
    void* q = std::realloc(p, newBytes ? newBytes : 1);
    if (!q) return nullptr;
    // Only the grown tail is cleared. Growing from 100 to 150 bytes zeroes bytes 100 to 149.
    if (zeroGrowth && newBytes > oldBytes) std::memset(static_cast<char*>(q) + oldBytes, 0, newBytes - oldBytes);
    // Adding the new size and then subtracting the old one nets the difference. Unsigned
    // wraparound makes this correct for shrinking too.
    g_liveBytes += newBytes;
    g_liveBytes -= oldBytes;
    return q;
}

// Global and local blocks share one table: handle == address.
struct GlobalBlock {
    size_t size;
    UINT flags;
    UINT locks;
};

struct GlobalTable {
    std::mutex lock;
    std::unordered_map<void*, GlobalBlock> blocks;
};

GlobalTable& Globals() {
    // Created on first use and never deleted, so the table stays usable while static objects are
    // destroyed at exit.
    static auto* table = new GlobalTable;
    return *table;
}

HGLOBAL AllocateGlobal(UINT flags, SIZE_T bytes) {
    // The hook is checked before anything is allocated, so a forced failure leaves nothing to
    // undo.
    if (platform::testing::ShouldFailAllocation()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = RawAllocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto& table = Globals();
    std::lock_guard guard(table.lock);
    // The handle is the address itself, and the lock count starts at zero.
    table.blocks[p] = GlobalBlock{bytes, flags, 0};
    return p;
}

// Returns null on success and returns the handle back when it is unknown. A null handle returns
// null without setting an error.
HGLOBAL FreeGlobal(HGLOBAL block) {
    if (!block) return nullptr;
    auto& table = Globals();
    size_t size;
    {
        std::lock_guard guard(table.lock);
        auto it = table.blocks.find(block);
        if (it == table.blocks.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return block;
        }
        size = it->second.size;
        // The record is erased under the lock, while the memory itself is freed after the lock is
        // released.
        table.blocks.erase(it);
    }
    RawFree(block, size);
    return nullptr;
}

HGLOBAL ResizeGlobal(HGLOBAL block, SIZE_T bytes, UINT flags) {
    auto& table = Globals();
    // The lock is held across the realloc, so no other thread can look up the old address while
    // the block moves.
    std::lock_guard guard(table.lock);
    auto it = table.blocks.find(block);
    if (it == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // GMEM_MODIFY changes only the MOVEABLE bit. Size and memory stay as they are, and the call is
    // not counted by the failure hook.
    if (flags & GMEM_MODIFY) {
        it->second.flags = (it->second.flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
        return block;
    }
    if (platform::testing::ShouldFailAllocation()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The record is copied because realloc may move the block. It is then re-keyed under the new
    // address. On failure both the old block and its record remain.
    GlobalBlock info = it->second;
    void* q = RawResize(block, info.size, bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!q) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    table.blocks.erase(it);
    info.size = bytes;
    table.blocks[q] = info;
    return q;
}

// Runs `use` on the record of a live block under the table lock; `failed` (with
// ERROR_INVALID_HANDLE) when the block is not live.
template <class T, class Use>
T OnGlobal(HGLOBAL block, T failed, Use use) {
    auto& table = Globals();
    std::lock_guard guard(table.lock);
    auto it = table.blocks.find(block);
    if (it == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed;
    }
    return use(it->second);
}

// A private heap: its blocks and their sizes.
constexpr uint32_t kHeapSignature = 0x48454150;  // "HEAP"

// maximum 0 means the heap can grow without limit. used is the sum of recorded block sizes. lock
// guards blocks and used.
struct Heap {
    uint32_t signature = kHeapSignature;
    bool process = false;
    size_t maximum = 0;  // 0: growable
    size_t used = 0;
    std::mutex lock;
    std::unordered_map<void*, size_t> blocks;
};

// A heap handle is a Heap pointer, and it is only dereferenced after membership in this set has
// been checked.
struct HeapRegistry {
    std::mutex lock;
    std::unordered_set<Heap*> heaps;
};

HeapRegistry& Heaps() {
    static auto* registry = new HeapRegistry;
    return *registry;
}

Heap* ProcessHeap() {
    // Created and registered on the first call. HeapDestroy refuses to destroy it, so it lives for
    // the whole process.
    static Heap* heap = [] {
        auto* h = new Heap;
        h->process = true;
        std::lock_guard guard(Heaps().lock);
        Heaps().heaps.insert(h);
        return h;
    }();
    return heap;
}

Heap* FindHeap(HANDLE handle) {
    auto* heap = static_cast<Heap*>(handle);
    auto& registry = Heaps();
    std::lock_guard guard(registry.lock);
    // Only membership is checked under the registry lock. The pointer is used after that lock is
    // released.
    if (!heap || !registry.heaps.count(heap)) return nullptr;
    return heap;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) { return AllocateGlobal(flags, bytes); }
HGLOBAL WINAPI GlobalFree(HGLOBAL block) { return FreeGlobal(block); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) { return ResizeGlobal(block, bytes, flags); }

// Only GMEM_MOVEABLE blocks are counted, and the count stops at GMEM_LOCKCOUNT. The handle itself
// is returned as the pointer, because handle and address are the same.
LPVOID WINAPI GlobalLock(HGLOBAL block) {
    return OnGlobal<LPVOID>(block, nullptr, [&](GlobalBlock& info) {
        if ((info.flags & GMEM_MOVEABLE) && info.locks < GMEM_LOCKCOUNT) ++info.locks;
        return block;
    });
}

// Starting from 2 locks this returns TRUE with 1 lock left. From 1 lock it returns FALSE with last
// error NO_ERROR. From 0 locks it returns FALSE with kErrorNotLocked.
BOOL WINAPI GlobalUnlock(HGLOBAL block) {
    return OnGlobal<BOOL>(block, FALSE, [](GlobalBlock& info) {
        if (info.locks == 0) {
            SetLastError(kErrorNotLocked);
            return FALSE;
        }
        if (--info.locks == 0) SetLastError(NO_ERROR);
        return info.locks != 0 ? TRUE : FALSE;
    });
}

SIZE_T WINAPI GlobalSize(HGLOBAL block) {
    return OnGlobal<SIZE_T>(block, 0, [](GlobalBlock& info) { return info.size; });
}

UINT WINAPI GlobalFlags(HGLOBAL block) {
    // Reports the lock count and no other flag bits. An unknown handle gives GMEM_INVALID_HANDLE.
    return OnGlobal<UINT>(block, GMEM_INVALID_HANDLE, [](GlobalBlock& info) { return info.locks; });
}

// Only the start address of a block resolves to a handle. A pointer into the middle of a block
// gives null.
HGLOBAL WINAPI GlobalHandle(LPCVOID pointer) {
    void* block = const_cast<void*>(pointer);
    return OnGlobal<HGLOBAL>(block, nullptr, [&](GlobalBlock&) { return block; });
}

// The local functions use the same table as the global ones, so a block from LocalAlloc can be
// passed to the Global functions.
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) { return AllocateGlobal(flags, bytes); }
HLOCAL WINAPI LocalFree(HLOCAL block) { return FreeGlobal(block); }
HLOCAL WINAPI LocalReAlloc(HLOCAL block, SIZE_T bytes, UINT flags) { return ResizeGlobal(block, bytes, flags); }
LPVOID WINAPI LocalLock(HLOCAL block) { return GlobalLock(block); }
BOOL WINAPI LocalUnlock(HLOCAL block) { return GlobalUnlock(block); }
SIZE_T WINAPI LocalSize(HLOCAL block) { return GlobalSize(block); }

HANDLE WINAPI HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) {
    // Apart from this check, options and initialSize have no effect.
    if (maximumSize != 0 && initialSize > maximumSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (platform::testing::ShouldFailAllocation()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* heap = new Heap;
    heap->maximum = maximumSize;
    auto& registry = Heaps();
    std::lock_guard guard(registry.lock);
    registry.heaps.insert(heap);
    return heap;
}

BOOL WINAPI HeapDestroy(HANDLE handle) {
    Heap* heap;
    {
        auto& registry = Heaps();
        std::lock_guard guard(registry.lock);
        heap = static_cast<Heap*>(handle);
        // The heap is removed from the registry before its blocks are freed, so lookups that start
        // afterwards fail.
        if (!heap || !registry.heaps.count(heap) || heap->process) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        registry.heaps.erase(heap);
    }
    // Every block that is still recorded is freed, and the live counters drop with it.
    for (auto& [block, size] : heap->blocks) RawFree(block, size);
    delete heap;
    return TRUE;
}

HANDLE WINAPI GetProcessHeap() { return ProcessHeap(); }

LPVOID WINAPI HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
    // The handle is checked before the hook, so an invalid handle does not advance the call count.
    Heap* heap = FindHeap(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (platform::testing::ShouldFailAllocation()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard guard(heap->lock);
    // With used 900, maximum 1000 and 200 bytes requested, the request fails without allocating.
    if (heap->maximum != 0 && heap->used + bytes > heap->maximum) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = RawAllocate(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    heap->blocks[p] = bytes;
    heap->used += bytes;
    return p;
}

LPVOID WINAPI HeapReAlloc(HANDLE handle, DWORD flags, LPVOID block, SIZE_T bytes) {
    Heap* heap = FindHeap(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard guard(heap->lock);
    auto it = heap->blocks.find(block);
    // An unknown block sets ERROR_INVALID_PARAMETER and does not advance the hook.
    if (it == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (platform::testing::ShouldFailAllocation()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    size_t old = it->second;
    // Only growth is measured against the maximum. Going from 100 to 300 bytes with used 800 and
    // maximum 1000 gives 1000, which is not greater, so it succeeds.
    if (heap->maximum != 0 && bytes > old && heap->used + (bytes - old) > heap->maximum) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Growth is refused. Shrinking keeps the same allocation and only lowers the recorded size and
    // counters, so later frees subtract the smaller size.
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
        if (bytes > old) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Shrinking in place: the block keeps its address and reports the new size.
        g_liveBytes -= old - bytes;
        heap->used -= old - bytes;
        it->second = bytes;
        return block;
    }
    void* q = RawResize(block, old, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (!q) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    heap->blocks.erase(it);
    heap->blocks[q] = bytes;
    // used tracks the resize.
    heap->used = heap->used - old + bytes;
    return q;
}

BOOL WINAPI HeapFree(HANDLE handle, DWORD flags, LPVOID block) {
    // A null block succeeds before the handle is even checked.
    if (!block) return TRUE;
    Heap* heap = FindHeap(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(heap->lock);
    auto it = heap->blocks.find(block);
    if (it == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t size = it->second;
    heap->blocks.erase(it);
    heap->used -= size;
    RawFree(block, size);
    return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE handle, DWORD flags, LPCVOID block) {
    Heap* heap = FindHeap(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        // Both failures return all bits set.
        return static_cast<SIZE_T>(-1);
    }
    std::lock_guard guard(heap->lock);
    auto it = heap->blocks.find(const_cast<void*>(block));
    if (it == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<SIZE_T>(-1);
    }
    return it->second;
}

BOOL WINAPI HeapValidate(HANDLE handle, DWORD flags, LPCVOID block) {
    Heap* heap = FindHeap(handle);
    // Sets no last error. A null block checks only the heap handle.
    if (!heap) return FALSE;
    if (!block) return TRUE;
    std::lock_guard guard(heap->lock);
    return heap->blocks.count(const_cast<void*>(block)) ? TRUE : FALSE;
}

}  // extern "C"
