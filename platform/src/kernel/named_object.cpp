/*
 * Implements named and unnamed kernel objects as shared memory blocks, each starting with a
 * SegmentHeader followed by the object's data. Unnamed objects live in a private memfd. Named
 * objects live in POSIX shared memory, under a name that ParseName builds from the Windows name.
 * They are created or joined only while ObjectLock is held, which takes an in-process mutex and
 * then an flock on a machine-wide lock file. The header lists holders by process id and start
 * time, so a block whose holders have all ended is found, unlinked and made afresh. Live named
 * segments are tracked so an exit handler can give up their holds. Helpers for process-shared
 * mutexes and conditions and for timed locking follow, and timed locking honours the virtual
 * clock.
 */
#include "named_object.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_set>

#include "platform/clock.h"
#include "process_state.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "win/errors.h"

namespace platform::kernel {
namespace {

// Written last when a block is created; a block without it is treated as unfinished.
constexpr uint32_t kMagic = 0x4A424F52;  // "ROBJ"

// Allocated once and never destroyed, so it stays usable from the exit handler.
std::mutex& ProcessObjectLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Holds the machine's object lock: first within the process, then across processes.
class ObjectLock {
public:
    // Takes the process mutex first, then the flock, retrying when a signal interrupts the flock.
    // If the lock file cannot be opened, only the in-process mutex is held.
    explicit ObjectLock(const std::string& path) : guard_(ProcessObjectLock()) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~ObjectLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the flock
    }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

private:
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

std::string MachineLockPath() { return (MachineRoot() / ".kernel-objects.lock").string(); }

// This process's start time, which its holder entries carry, read from /proc once per
// process. Kept with the id it was read for: a child forked after the parent read it has a
// start time of its own, and entries carrying the parent's would look to every other process
// like entries of an ended process that took over the child's id, and be pruned while the
// child still holds the object. Caller holds the process's object lock.
uint64_t OwnStartTime() {
    static pid_t readFor = 0;
    static uint64_t value = 0;
    const pid_t pid = ::getpid();
    if (pid != readFor) {
        value = 0;
        // If the process cannot be read, the value stays 0.
        ProcessRuns(pid, &value);
        readFor = pid;
    }
    return value;
}

// Drops the entries of processes that ended.
void PruneHolders(SegmentHeader& header) {
    // Compacts the table in place. This process's entries are always kept, and other entries only
    // while their pid runs with the same start time. A pid reused by a later process therefore
    // fails the start-time test. The bound on kMaxHolders limits the scan even if holderCount
    // reads larger.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < header.holderCount && i < kMaxHolders; ++i) {
        Holder h = header.holders[i];
        uint64_t start = 0;
        bool self = h.pid == static_cast<int32_t>(::getpid());
        if (!self && (!ProcessRuns(h.pid, &start) || start != h.startTime)) continue;
        header.holders[kept++] = h;
    }
    header.holderCount = kept;
}

// One entry per process, with a count of holds. It returns false only when the table is full, and
// AttachExisting then gives up just as it does on a type mismatch.
bool AddHolder(SegmentHeader& header) {
    int32_t pid = static_cast<int32_t>(::getpid());
    for (uint32_t i = 0; i < header.holderCount; ++i) {
        if (header.holders[i].pid == pid) {
            ++header.holders[i].count;
            return true;
        }
    }
    if (header.holderCount >= kMaxHolders) return false;
    header.holders[header.holderCount++] = Holder{pid, 1, OwnStartTime()};
    return true;
}

// At count 0 the last entry is moved into the freed slot, so holder order is not kept. A process
// with no entry changes nothing.
void RemoveHolder(SegmentHeader& header) {
    int32_t pid = static_cast<int32_t>(::getpid());
    for (uint32_t i = 0; i < header.holderCount; ++i) {
        if (header.holders[i].pid != pid) continue;
        if (--header.holders[i].count == 0) {
            header.holders[i] = header.holders[header.holderCount - 1];
            --header.holderCount;
        }
        return;
    }
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
        case ENOMEM: case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        default: return ERROR_GEN_FAILURE;
    }
}

// Maps only the first kHeaderSize bytes of the block.
SegmentHeader* MapHeader(int fd) {
    void* p = ::mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<SegmentHeader*>(p);
}

// Letters, digits, '_' and '-' are kept, and every other byte becomes '.' plus two hex digits. For
// example, "a b" gives "a.20b". Because '.' itself is escaped, distinct names give distinct
// encodings until the 180-character limit.
std::string EncodeName(std::string_view utf8) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '.';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > 180) {
        // Too long for a shared memory name: two independent 64-bit hashes stand in for it.
        uint64_t a = 1469598103934665603ull, b = 0x9E3779B97F4A7C15ull;
        for (unsigned char c : utf8) {
            a = (a ^ c) * 1099511628211ull;
            b = (b + c) * 0xBF58476D1CE4E5B9ull;
            b ^= b >> 31;
        }
        char buf[40];
        // The result is "h" followed by 32 hex digits.
        std::snprintf(buf, sizeof buf, "h%016llx%016llx", static_cast<unsigned long long>(a),
                      static_cast<unsigned long long>(b));
        out = buf;
    }
    return out;
}

// An empty name is a valid unnamed object. Prefixes are matched ignoring case: "Global\\" gives
// the space 'g', and "Local\\" or no prefix gives 'l', so "Local\\x" and "x" name the same object.
// For example, "Global\\Foo" gives "/rt310.<tag>.g.Foo". The length limit applies after the prefix
// is removed.
bool ParseName(std::u16string_view name, ObjectName& parsed) {
    parsed = ObjectName{};
    if (name.empty()) return true;
    char space = 'l';
    auto hasPrefix = [&](std::u16string_view prefix) {
        return name.size() >= prefix.size() && EqualsIgnoreCase(name.substr(0, prefix.size()), prefix);
    };
    if (hasPrefix(u"Global\\")) {
        space = 'g';
        name.remove_prefix(7);
    } else if (hasPrefix(u"Local\\")) {
        name.remove_prefix(6);
    }
    if (name.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (name.find(u'\\') != std::u16string_view::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    parsed.named = true;
    parsed.sharedMemoryName = "/rt310." + MachineTag() + "." + space + "." + EncodeName(ToUtf8(name));
    return true;
}

enum class Existing { Attached, Missing, Gone, OtherType, OpenFailed };

// Joins the existing shared block of that name as a holder (under the object lock).
// A block that was never finished or whose holders have all ended is unlinked (Gone).
Existing AttachExisting(const std::string& shmName, ObjectType type, int& fdOut, SegmentHeader*& headerOut) {
    int fd = ::shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ENOENT ? Existing::Missing : Existing::OpenFailed;
    struct stat st {};
    SegmentHeader* h = nullptr;
    // A block shorter than the header, such as one whose creator died before ftruncate, is not
    // mapped and ends up Gone.
    if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kHeaderSize)) h = MapHeader(fd);
    // Pruning comes before the holder-count test, so a block held only by ended processes is Gone.
    if (h && h->magic == kMagic) PruneHolders(*h);
    if (!h || h->magic != kMagic || h->holderCount == 0) {
        // Left behind by a creator that died half-way, or by holders that all ended.
        if (h) ::munmap(h, kHeaderSize);
        ::close(fd);
        ::shm_unlink(shmName.c_str());
        return Existing::Gone;
    }
    // On a type mismatch or a full holder table, nothing is kept.
    if (h->type != static_cast<uint32_t>(type) || !AddHolder(*h)) {
        ::munmap(h, kHeaderSize);
        ::close(fd);
        return Existing::OtherType;
    }
    fdOut = fd;
    headerOut = h;
    return Existing::Attached;
}

// The named objects this process holds. Handles are never closed at exit (the handle table
// outlives the process's static objects), so an exit handler gives their holds up instead.
struct LiveSegments {
    std::mutex lock;
    std::unordered_set<Segment*> segments;
};

LiveSegments& Live() {
    static auto* live = new LiveSegments;  // never destroyed: used by the exit handler
    return *live;
}

// ReleaseHold sets released_, so a later destructor does not remove the hold twice.
void ReleaseLiveSegmentsAtExit() {
    auto& live = Live();
    std::lock_guard guard(live.lock);
    for (Segment* segment : live.segments) segment->ReleaseHold();
}

}  // namespace

// The exit handler is registered once, on the first named segment tracked.
void Segment::Track() {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(ReleaseLiveSegmentsAtExit); });
    auto& live = Live();
    std::lock_guard guard(live.lock);
    live.segments.insert(this);
}

// Only named segments act, and only once. Under the object lock this process's entry is removed
// and dead holders are pruned. The name is unlinked when none remain, so the next create makes a
// fresh block, while existing mappings stay valid.
void Segment::ReleaseHold() {
    if (!named() || released_) return;
    released_ = true;
    ObjectLock lock(lockPath_);
    RemoveHolder(*header_);
    PruneHolders(*header_);
    if (header_->holderCount == 0) ::shm_unlink(name_.c_str());
}

bool ParseObjectName(const WCHAR* name, ObjectName& parsed) { return ParseName(WideView(name), parsed); }

bool ParseObjectName(const char* name, ObjectName& parsed) {
    return ParseName(name ? ToUtf16(name) : std::u16string(), parsed);
}

Segment::~Segment() {
    // The segment leaves the live list before its hold is released, so the exit handler never
    // reaches a segment being destroyed.
    if (named()) {
        {
            auto& live = Live();
            std::lock_guard guard(live.lock);
            live.segments.erase(this);
        }
        ReleaseHold();
    }
    if (header_ && ownedHere.load() <= 0) ::munmap(header_, kHeaderSize);
    if (fd_ >= 0) ::close(fd_);
}

// Tracked once the object lock is given back: the exit handler takes the list's lock first.
std::shared_ptr<Segment> Segment::Create(ObjectType type, const ObjectName& name, uint64_t dataSize,
                                         Initializer init, const void* context, bool& existed) {
    auto segment = CreateOrAttach(type, name, dataSize, init, context, existed);
    if (segment && segment->named()) segment->Track();
    return segment;
}

std::shared_ptr<Segment> Segment::Open(ObjectType type, const ObjectName& name) {
    auto segment = Attach(type, name);
    if (segment && segment->named()) segment->Track();
    return segment;
}

// An unnamed object gets a memfd sized to the header plus data, is initialised, and then receives
// its magic. For a named object, O_EXCL creation is tried under the object lock; on EEXIST the
// existing block is joined. A block found Gone or Missing is retried once, so a stale block
// unlinked on the first pass is recreated on the second.
std::shared_ptr<Segment> Segment::CreateOrAttach(ObjectType type, const ObjectName& name, uint64_t dataSize,
                                                 Initializer init, const void* context, bool& existed) {
    existed = false;
    std::shared_ptr<Segment> segment(new Segment);
    off_t total = static_cast<off_t>(kHeaderSize + dataSize);
    if (!name.named) {
        int fd = ::memfd_create("rt310-object", MFD_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, total) != 0) {
            if (fd >= 0) ::close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Set before mapping, so the destructor closes the descriptor if mapping fails.
        segment->fd_ = fd;
        segment->header_ = MapHeader(fd);
        if (!segment->header_) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto& h = *segment->header_;
        h.type = static_cast<uint32_t>(type);
        h.dataSize = dataSize;
        if (init) init(h, context);
        h.magic = kMagic;
        return segment;
    }

    segment->lockPath_ = MachineLockPath();
    ObjectLock lock(segment->lockPath_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::shm_open(name.sharedMemoryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::ftruncate(fd, total) != 0) {
                ::close(fd);
                ::shm_unlink(name.sharedMemoryName.c_str());
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            segment->fd_ = fd;
            segment->name_ = name.sharedMemoryName;
            segment->header_ = MapHeader(fd);
            if (!segment->header_) {
                segment->name_.clear();
                ::shm_unlink(name.sharedMemoryName.c_str());
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            auto& h = *segment->header_;
            h.type = static_cast<uint32_t>(type);
            h.dataSize = dataSize;
            // The creator becomes the first holder before init runs.
            h.holderCount = 0;
            AddHolder(h);
            if (init) init(h, context);
            h.magic = kMagic;  // last: a block without it was never finished
            return segment;
        }
        if (errno != EEXIST) {
            SetLastError(ErrorFromErrno(errno));
            return nullptr;
        }
        // AttachExisting writes the descriptor and header straight into the segment.
        switch (AttachExisting(name.sharedMemoryName, type, segment->fd_, segment->header_)) {
            case Existing::Attached:
                segment->name_ = name.sharedMemoryName;
                existed = true;
                return segment;
            case Existing::OtherType:
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            default:
                // Missing is retried too, because the block can be unlinked between the O_EXCL
                // attempt and this open.
                continue;  // gone in between: create it afresh
        }
    }
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
}

// Only named objects can be opened. A block that is missing or abandoned reports
// ERROR_FILE_NOT_FOUND.
std::shared_ptr<Segment> Segment::Attach(ObjectType type, const ObjectName& name) {
    if (!name.named) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Segment> segment(new Segment);
    segment->lockPath_ = MachineLockPath();
    ObjectLock lock(segment->lockPath_);
    switch (AttachExisting(name.sharedMemoryName, type, segment->fd_, segment->header_)) {
        case Existing::Attached:
            segment->name_ = name.sharedMemoryName;
            return segment;
        case Existing::OtherType:
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        case Existing::OpenFailed:
            SetLastError(ErrorFromErrno(errno));
            return nullptr;
        default:
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
    }
}

// The mutex is process-shared and robust, so a holder that dies leaves EOWNERDEAD for the next
// locker instead of a lock that is never released. Only the result of the mutex init is reported.
bool InitSharedMutex(pthread_mutex_t* mutex, bool recursive) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (recursive) pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    bool ok = pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

bool InitSharedCondition(pthread_cond_t* condition) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Timed waits then use monotonic deadlines like those from DeadlineAfter, which clock changes
    // do not move.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    bool ok = pthread_cond_init(condition, &attr) == 0;
    pthread_condattr_destroy(&attr);
    return ok;
}

// For example, 5 s plus 900,000,000 ns, plus 1500 ms, gives 6 s plus 1,400,000,000 ns, which
// carries to 7 s plus 400,000,000 ns. One carry suffices because both nanosecond parts are below
// one second.
struct timespec DeadlineAfter(DWORD milliseconds) {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += milliseconds / 1000;
    ts.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// Polls ready and advances virtual time toward the deadline. When time can advance no further, it
// checks once more.
bool WaitVirtually(DWORD milliseconds, const std::function<bool()>& ready) {
    uint64_t deadline = CurrentClock().TickMs() + milliseconds;
    for (;;) {
        if (ready()) return true;
        if (!AdvanceVirtualTimeToward(deadline)) return ready();
    }
}

// INFINITE blocks and 0 tries once. EBUSY becomes ETIMEDOUT, so callers see one timeout code.
// Under a virtual clock the lock is polled, and otherwise pthread_mutex_clocklock waits until a
// monotonic deadline. Other codes, such as EOWNERDEAD, pass through.
int LockWithTimeout(pthread_mutex_t* mutex, DWORD milliseconds) {
    if (milliseconds == INFINITE) return pthread_mutex_lock(mutex);
    if (milliseconds == 0) {
        int rc = pthread_mutex_trylock(mutex);
        return rc == EBUSY ? ETIMEDOUT : rc;
    }
    if (IsClockVirtual()) {
        int rc = EBUSY;
        WaitVirtually(milliseconds, [&] {
            rc = pthread_mutex_trylock(mutex);
            return rc != EBUSY;
        });
        return rc == EBUSY ? ETIMEDOUT : rc;
    }
    struct timespec deadline = DeadlineAfter(milliseconds);
    return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
}

}  // namespace platform::kernel

namespace platform {

// Unlinks every block in both spaces for this machine. If /dev/shm cannot be listed, nothing is
// removed. Processes that still map a block keep their mappings.
void RemoveMachineObjects(const std::filesystem::path& root) {
    // The names ParseName gives: "/rt310.<tag>.<space>.<name>", kept by the system in /dev/shm.
    const std::string prefix = "rt310." + MachineTagOf(root) + ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) ::shm_unlink(("/" + name).c_str());
    }
}

}  // namespace platform
