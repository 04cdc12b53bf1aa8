// Mutexes and events, local or shared between the processes of a machine.
#include <cerrno>
#include <memory>

#include "named_object.h"
#include "platform/clock.h"
#include "platform/handles.h"
#include "win/kernel.h"

namespace platform::kernel {
namespace {

// The pthread mutex lives in a Segment header that other handles, possibly in other processes, can
// map too. `ownedHere` on the segment counts acquisitions made through this process and is raised
// on each successful or abandoned wait.
class MutexObject : public KernelObject {
public:
    explicit MutexObject(std::shared_ptr<Segment> segment) : segment_(std::move(segment)) {}

    DWORD Wait(DWORD milliseconds) override {
        pthread_mutex_t* m = &segment_->header()->state.mutex.mutex;
        int rc = LockWithTimeout(m, milliseconds);
        switch (rc) {
            case 0:
                ++segment_->ownedHere;
                return WAIT_OBJECT_0;
            case ETIMEDOUT:
                return WAIT_TIMEOUT;
            case EOWNERDEAD:
                // The owner ended without releasing it: the ownership passes to us.
                pthread_mutex_consistent(m);
                // On WAIT_ABANDONED the caller still owns the mutex and must release it like after
                // a normal wait.
                ++segment_->ownedHere;
                return WAIT_ABANDONED;
            case EAGAIN:
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // recursion count exhausted
                return WAIT_FAILED;
            default:
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
        }
    }

    // Any unlock failure is reported as ERROR_NOT_OWNER, and then ownedHere is left unchanged.
    bool Release() {
        int rc = pthread_mutex_unlock(&segment_->header()->state.mutex.mutex);
        if (rc != 0) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        --segment_->ownedHere;
        return true;
    }

private:
    std::shared_ptr<Segment> segment_;
};

// The lock, condition, `signaled` flag and reset mode live in the segment, so every handle on the
// same object sees one flag. An auto-reset event is cleared by the one waiter that consumes it.
class EventObject : public KernelObject {
public:
    explicit EventObject(std::shared_ptr<Segment> segment) : segment_(std::move(segment)) {}

    DWORD Wait(DWORD milliseconds) override {
        EventState& e = segment_->header()->state.event;
        // When the clock is virtual, timed waits do not block on real time; they poll through
        // Wait(0). A poll that sees an auto-reset event signaled therefore consumes it. Waits of
        // zero and INFINITE take the real path below.
        if (milliseconds != 0 && milliseconds != INFINITE && IsClockVirtual()) {
            bool failed = false;
            bool signaled = WaitVirtually(milliseconds, [&] {
                DWORD r = Wait(0);
                failed = r == WAIT_FAILED;
                return r != WAIT_TIMEOUT;
            });
            return failed ? WAIT_FAILED : signaled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
        if (!Lock(e)) return WAIT_FAILED;
        // The deadline is computed once before the loop, so repeated wakeups do not extend the
        // timeout. For INFINITE it is computed but never used.
        struct timespec deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
        DWORD result = WAIT_OBJECT_0;
        // The flag is rechecked after every wakeup. Another waiter may already have consumed an
        // auto-reset event, or the wakeup may be spurious.
        while (!e.signaled) {
            if (milliseconds == 0) {
                result = WAIT_TIMEOUT;
                break;
            }
            int rc = milliseconds == INFINITE ? pthread_cond_wait(&e.changed, &e.lock)
                                              : pthread_cond_timedwait(&e.changed, &e.lock, &deadline);
            // If a thread died holding the event's lock, the lock is made consistent and the wait
            // carries on with the flag as that thread left it.
            if (rc == EOWNERDEAD) pthread_mutex_consistent(&e.lock);
            // A timeout counts only if the event is still unsignaled, so a Set that races with the
            // deadline still wins.
            if (rc == ETIMEDOUT && !e.signaled) {
                result = WAIT_TIMEOUT;
                break;
            }
        }
        // The broadcast in Set wakes every waiter, but for an auto-reset event only the first to
        // retake the lock sees the flag set and clears it. The others loop and wait again.
        if (result == WAIT_OBJECT_0 && !e.manualReset) e.signaled = 0;
        pthread_mutex_unlock(&e.lock);
        return result;
    }

    // Set(true) stores the flag and wakes all waiters. Set(false) only clears the flag and wakes
    // no one.
    bool Set(bool signaled) {
        EventState& e = segment_->header()->state.event;
        if (!Lock(e)) return false;
        e.signaled = signaled ? 1 : 0;
        if (signaled) pthread_cond_broadcast(&e.changed);
        pthread_mutex_unlock(&e.lock);
        return true;
    }

private:
    // This recovers the lock from a dead owner in the same way Wait does.
    static bool Lock(EventState& e) {
        int rc = pthread_mutex_lock(&e.lock);
        if (rc == EOWNERDEAD) {
            pthread_mutex_consistent(&e.lock);
            rc = 0;
        }
        if (rc != 0) SetLastError(ERROR_INVALID_HANDLE);
        return rc == 0;
    }

    std::shared_ptr<Segment> segment_;
};

// This is the initializer for a new mutex segment; its context is unused.
void InitMutex(SegmentHeader& header, const void*) { InitSharedMutex(&header.state.mutex.mutex, true); }

// CreateEventCommon passes this as the `context` pointer to InitEvent. It lives on that function's
// stack, so it is valid only during the Create call.
struct EventInit {
    bool manualReset;
    bool initialState;
};

void InitEvent(SegmentHeader& header, const void* context) {
    auto* init = static_cast<const EventInit*>(context);
    InitSharedMutex(&header.state.event.lock, false);
    InitSharedCondition(&header.state.event.changed);
    header.state.event.manualReset = init->manualReset ? 1 : 0;
    header.state.event.signaled = init->initialState ? 1 : 0;
}

// Creates or opens a named object; the last error is ERROR_ALREADY_EXISTS or 0 on success.
template <class Object>
HANDLE CreateObject(ObjectType type, const ObjectName& name, Segment::Initializer init,
                    const void* context, bool* existedOut = nullptr) {
    bool existed = false;
    auto segment = Segment::Create(type, name, 0, init, context, existed);
    if (!segment) return nullptr;
    // The handle table holds the object, and the object holds its share of the segment.
    HANDLE handle = InsertHandle(std::make_shared<Object>(std::move(segment)));
    if (existedOut) *existedOut = existed;
    // On success, ERROR_ALREADY_EXISTS marks an opened object and ERROR_SUCCESS a newly created
    // one.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

template <class Object, class Char>
HANDLE OpenObject(ObjectType type, const Char* rawName) {
    auto segment = OpenNamed(type, rawName);
    if (!segment) return nullptr;
    return InsertHandle(std::make_shared<Object>(std::move(segment)));
}

template <class Char>
HANDLE CreateMutexCommon(const Char* rawName, bool initialOwner) {
    ObjectName name;
    if (!ParseObjectName(rawName, name)) return nullptr;
    bool existed = false;
    HANDLE handle = CreateObject<MutexObject>(ObjectType::Mutex, name, InitMutex, nullptr, &existed);
    // Initial ownership is taken only when this call created the mutex; opening an existing one
    // ignores `initialOwner`. After the wait, the last error is reset to ERROR_SUCCESS.
    if (handle && initialOwner && !existed) {
        LookupHandle(handle)->Wait(INFINITE);
        SetLastError(ERROR_SUCCESS);
    }
    return handle;
}

template <class Char>
HANDLE CreateEventCommon(const Char* rawName, bool manualReset, bool initialState) {
    ObjectName name;
    if (!ParseObjectName(rawName, name)) return nullptr;
    EventInit init{manualReset, initialState};
    return CreateObject<EventObject>(ObjectType::Event, name, InitEvent, &init);
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

extern "C" {

// The security attributes are ignored; ownership is requested whenever initialOwner is nonzero.
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    return CreateMutexCommon(name, initialOwner != FALSE);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    return CreateMutexCommon(name, initialOwner != FALSE);
}

// Only the CREATE_MUTEX_INITIAL_OWNER bit of `flags` is read, and the access mask is ignored.
HANDLE WINAPI CreateMutexExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
    return CreateMutexCommon(name, (flags & CREATE_MUTEX_INITIAL_OWNER) != 0);
}

// The access mask and the inherit flag are ignored; the name alone selects the object.
HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR name) { return OpenObject<MutexObject>(ObjectType::Mutex, name); }

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) { return OpenObject<MutexObject>(ObjectType::Mutex, name); }

// A handle that is not a mutex gives FALSE without reaching Release.
BOOL WINAPI ReleaseMutex(HANDLE mutex) {
    auto object = platform::LookupHandleAs<MutexObject>(mutex);
    if (!object) return FALSE;
    return object->Release() ? TRUE : FALSE;
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return CreateEventCommon(name, manualReset != FALSE, initialState != FALSE);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return CreateEventCommon(name, manualReset != FALSE, initialState != FALSE);
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR name) { return OpenObject<EventObject>(ObjectType::Event, name); }

// SetEvent and ResetEvent differ only in the flag they pass to Set.
BOOL WINAPI SetEvent(HANDLE event) {
    auto object = platform::LookupHandleAs<EventObject>(event);
    return object && object->Set(true) ? TRUE : FALSE;
}

BOOL WINAPI ResetEvent(HANDLE event) {
    auto object = platform::LookupHandleAs<EventObject>(event);
    return object && object->Set(false) ? TRUE : FALSE;
}

}  // extern "C"
