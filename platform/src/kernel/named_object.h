// Storage of kernel objects that may be shared between processes.
//
// Every synchronisation object and section lives in a block of shared memory: the first
// page holds the object's header (type, size, holders, and the process-shared pthread
// state); a section's data follows the first page. A named object's block is a POSIX
// shared memory object whose name is formed from the machine tag, the namespace and the
// object name; an unnamed object's block is anonymous.
//
// Lifetime: the header lists the processes that hold the object (by pid, start time and
// a count). Opening adds to the caller's entry, the last local reference removes from
// it; entries of processes that ended are dropped, and when none is left the shared
// memory object is unlinked. A process that ends gives up what it still holds, as the
// system closes the handles of an ending process (a process killed outright cannot: its
// entry is dropped by the next process that opens the object). All of this runs under the
// machine's object lock (a process-wide mutex and an flock on a file of the machine), so
// that creation, opening and the last close never race.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "win/errors.h"
#include "win/types.h"

namespace platform::kernel {

enum class ObjectType : uint32_t { Mutex = 1, Event = 2, Section = 3 };

inline constexpr size_t kHeaderSize = 4096;
inline constexpr int kMaxHolders = 96;
inline constexpr size_t kMaxBackingPath = 1536;

struct Holder {
    int32_t pid;
    uint32_t count;
    uint64_t startTime;
};

struct MutexState {
    pthread_mutex_t mutex;
};

struct EventState {
    pthread_mutex_t lock;
    pthread_cond_t changed;
    uint32_t signaled;
    uint32_t manualReset;
};

struct SegmentHeader {
    uint32_t magic;
    uint32_t type;
    uint64_t dataSize;    // sections: the size of the data after the header page
    uint32_t protect;     // sections: the page protection they were created with
    uint32_t holderCount;
    Holder holders[kMaxHolders];
    alignas(64) union {
        MutexState mutex;
        EventState event;
        unsigned char raw[256];
    } state;
    char backingPath[kMaxBackingPath];  // sections on a file: the file's host path
};
static_assert(sizeof(SegmentHeader) <= kHeaderSize);

// A parsed object name.
struct ObjectName {
    bool named = false;
    std::string sharedMemoryName;  // "/..." for shm_open
};

// Parses a Windows object name ("Global\x", "Local\x", "x"); NULL or empty means
// unnamed. False with the last error set for a name that is not valid.
bool ParseObjectName(const WCHAR* name, ObjectName& parsed);
bool ParseObjectName(const char* name, ObjectName& parsed);

// One process's reference to an object's shared block.
class Segment {
public:
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    SegmentHeader* header() const { return header_; }
    int fd() const { return fd_; }
    ObjectType type() const { return static_cast<ObjectType>(header_->type); }
    bool named() const { return !name_.empty(); }

    // Mutex acquisitions minus releases made through this reference. While a thread of
    // this process owns the mutex its header stays mapped, even after the last handle
    // goes: the thread's robust-mutex list points into it, and the system marks the
    // mutex abandoned there when the thread ends.
    std::atomic<long> ownedHere{0};

    // Fills a new header's type-specific part; runs under the object lock.
    using Initializer = void (*)(SegmentHeader& header, const void* context);

    // Creates the object, or opens the existing one of that name (existed = true).
    // dataSize bytes of zero-filled data follow the header page. On failure returns
    // nullptr with the last error set (ERROR_INVALID_HANDLE for an object of another type).
    static std::shared_ptr<Segment> Create(ObjectType type, const ObjectName& name, uint64_t dataSize,
                                           Initializer init, const void* context, bool& existed);
    // Opens an existing named object; ERROR_FILE_NOT_FOUND when there is none.
    static std::shared_ptr<Segment> Open(ObjectType type, const ObjectName& name);

    // Gives up this reference's hold on a named object without unmapping it, unlinking the
    // object when no holder is left; for the end of the process. Later releases do nothing.
    void ReleaseHold();

private:
    Segment() = default;
    static std::shared_ptr<Segment> CreateOrAttach(ObjectType type, const ObjectName& name, uint64_t dataSize,
                                                   Initializer init, const void* context, bool& existed);
    static std::shared_ptr<Segment> Attach(ObjectType type, const ObjectName& name);
    void Track();
    bool released_ = false;  // the hold was given up (ReleaseHold)
    SegmentHeader* header_ = nullptr;
    int fd_ = -1;
    std::string name_;      // shm name; empty for an unnamed object
    std::string lockPath_;  // the machine's object lock file
};

// Opens an existing named object by its Windows name (OpenMutex, OpenFileMapping ...);
// nullptr with the last error set.
template <class Char>
std::shared_ptr<Segment> OpenNamed(ObjectType type, const Char* rawName) {
    ObjectName name;
    if (!rawName || !*rawName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!ParseObjectName(rawName, name)) return nullptr;
    return Segment::Open(type, name);
}

// Initialises process-shared pthread objects.
bool InitSharedMutex(pthread_mutex_t* mutex, bool recursive);
bool InitSharedCondition(pthread_cond_t* condition);

// Locks a process-shared robust mutex with a time-out in milliseconds (INFINITE waits);
// under the virtual clock the time-out is virtual time.
// Returns 0, ETIMEDOUT, EOWNERDEAD (the caller now owns it and must make it consistent)
// or another error number.
int LockWithTimeout(pthread_mutex_t* mutex, DWORD milliseconds);

// Under the virtual clock: polls `ready` while moving virtual time toward a deadline
// `milliseconds` ahead (running the actors due on the way); true when it became ready.
bool WaitVirtually(DWORD milliseconds, const std::function<bool()>& ready);

// An absolute CLOCK_MONOTONIC time `milliseconds` from now.
struct timespec DeadlineAfter(DWORD milliseconds);

}  // namespace platform::kernel
