// The process clock (real or virtual) and the Windows time functions over it.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "win/clock.h"
#include "win/errors.h"

namespace {
// Each FILETIME unit is 100 ns. Adding this count converts Unix-epoch seconds into FILETIME, and
// subtracting it converts back.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;  // 1970-01-01 in FILETIME units
// There are 10,000 units of 100 ns in a millisecond.
constexpr int64_t kTicksPerMs = 10000;
// One day in FILETIME units: 86,400 s × 10,000,000 = 864,000,000,000.
constexpr int64_t kTicksPerDay = 864000000000LL;
}  // namespace

namespace platform {
namespace {

// Serves the host clocks whenever no other clock has been installed through InstallClock.
class RealClock : public Clock {
public:
    uint64_t TickMs() override {
        timespec ts{};
        clock_gettime(CLOCK_BOOTTIME, &ts);
        // Nanoseconds are truncated to whole milliseconds, so 5 s 999,999,999 ns reads as 5999.
        return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    }
    int64_t UtcFileTime() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        // Whole seconds are scaled to 100 ns units and the nanoseconds truncated to them; no
        // leap-second handling beyond what CLOCK_REALTIME gives.
        return kUnixEpochFileTime + static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    }
    // Asks localtime_r for the zone offset in force at the given instant rather than now, so
    // conversions follow that moment's daylight-saving rule; tm_gmtoff 3600 gives 60.
    int LocalOffsetMinutes(int64_t utcFileTime) override {
        time_t seconds = static_cast<time_t>((utcFileTime - kUnixEpochFileTime) / 10000000);
        tm local{};
        localtime_r(&seconds, &local);
        return static_cast<int>(local.tm_gmtoff / 60);
    }
    void Sleep(uint32_t milliseconds) override {
        // A zero wait yields the thread instead of sleeping.
        if (milliseconds == 0) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

RealClock g_realClock;
// Null means the real clock is current; it holds a borrowed pointer that this code never deletes.
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& CurrentClock() {
    // The acquire load pairs with InstallClock's exchange, so a clock installed on another thread
    // is seen fully built.
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_realClock;
}

// Returns the previous clock (null for the real one), so a caller can put it back later.
Clock* InstallClock(Clock* clock) { return g_clock.exchange(clock, std::memory_order_acq_rel); }

bool IsClockVirtual() { return CurrentClock().IsVirtual(); }

bool AdvanceVirtualTimeToward(uint64_t deadlineTick) {
    // The cast fails for the real clock or any non-virtual Clock, which makes this return false.
    auto* clock = dynamic_cast<VirtualClock*>(&CurrentClock());
    return clock ? clock->AdvanceToward(deadlineTick) : false;
}

// One mutex guards the tick and the actor map for every VirtualClock method.
struct VirtualClock::State {
    struct Actor {
        ActorId id;
        uint64_t period;  // 0: runs once
        std::function<void()> run;
    };
    std::mutex lock;
    uint64_t tick;
    uint64_t startTick;
    int64_t startUtc;
    int localOffset;
    // A tie-breaker that grows on every scheduling, including each reschedule of a periodic actor.
    uint64_t nextSequence = 0;
    ActorId nextId = 1;
    // Keyed by (due tick, scheduling sequence): equal due times run in scheduling order.
    std::map<std::pair<uint64_t, uint64_t>, Actor> actors;

    // The id comes from a separate counter, so Cancel has to search for it by value.
    ActorId Add(uint64_t due, uint64_t period, std::function<void()> run) {
        std::lock_guard guard(lock);
        ActorId id = nextId++;
        actors.emplace(std::make_pair(due, nextSequence++), Actor{id, period, std::move(run)});
        return id;
    }

    // Runs every actor due up to `target`, then sets the time to `target` (never back).
    void RunUntil(uint64_t target) {
        for (;;) {
            std::function<void()> run;
            {
                // The lock is dropped before run(), so an actor may call At, After, Every, Cancel
                // or TickMs on this clock without deadlocking on the non-recursive mutex.
                std::lock_guard guard(lock);
                auto it = actors.begin();
                if (it == actors.end() || it->first.first > target) {
                    if (target > tick) tick = target;
                    return;
                }
                uint64_t due = it->first.first;
                Actor actor = std::move(it->second);
                actors.erase(it);
                // The actor sees its own due time as the current tick. An actor due in the past
                // runs at the current tick, and time never moves back.
                if (due > tick) tick = due;
                if (actor.period) {
                    // The next run is scheduled before this one runs, so the actor can cancel itself.
                    run = actor.run;
                    // The next run is counted from the due time, not from the current tick, so
                    // Every(10) from tick 100 runs at 110, 120, 130 with no drift.
                    actors.emplace(std::make_pair(due + actor.period, nextSequence++), std::move(actor));
                } else {
                    run = std::move(actor.run);
                }
            }
            // An actor that schedules another one due at or before `target` sees that one run in
            // this same call.
            run();
        }
    }
};

VirtualClock::VirtualClock(uint64_t startTick, int64_t startUtc, int localOffsetMinutes)
    : state_(std::make_unique<State>()) {
    // The tick starts equal to startTick, so UtcFileTime begins exactly at startUtc.
    state_->tick = startTick;
    state_->startTick = startTick;
    state_->startUtc = startUtc;
    state_->localOffset = localOffsetMinutes;
}

VirtualClock::~VirtualClock() = default;

uint64_t VirtualClock::TickMs() {
    std::lock_guard guard(state_->lock);
    return state_->tick;
}

int64_t VirtualClock::UtcFileTime() {
    std::lock_guard guard(state_->lock);
    // Wall time moves in step with the tick: startTick 1000, tick 1500 and startUtc S give S + 500
    // × 10,000.
    return state_->startUtc + static_cast<int64_t>(state_->tick - state_->startTick) * kTicksPerMs;
}

// The offset is fixed at construction, whatever instant is asked about.
int VirtualClock::LocalOffsetMinutes(int64_t) { return state_->localOffset; }

// Sleep moves virtual time on and runs the actors that come due. Sleep(0) moves nothing but still
// runs actors already due.
void VirtualClock::Sleep(uint32_t milliseconds) { Advance(milliseconds); }

// The target is fixed before any actor runs, so actors scheduled during the advance cannot
// lengthen it.
void VirtualClock::Advance(uint64_t milliseconds) { state_->RunUntil(TickMs() + milliseconds); }

// Moves at most to the sooner of the deadline and the first actor's due tick, and returns true
// while the deadline is still ahead, so callers loop. From tick 100, with an actor at 150 and a
// deadline of 200, the first call stops at 150 and returns true; the next reaches 200 and returns
// false.
bool VirtualClock::AdvanceToward(uint64_t deadlineTick) {
    uint64_t target;
    {
        std::lock_guard guard(state_->lock);
        if (state_->tick >= deadlineTick) return false;
        target = deadlineTick;
        if (!state_->actors.empty()) target = std::min(target, state_->actors.begin()->first.first);
    }
    state_->RunUntil(target);
    return TickMs() < deadlineTick;
}

// The tick is absolute; one already past runs at the next advance without moving time back.
VirtualClock::ActorId VirtualClock::At(uint64_t tick, std::function<void()> actor) {
    return state_->Add(tick, 0, std::move(actor));
}

VirtualClock::ActorId VirtualClock::After(uint64_t milliseconds, std::function<void()> actor) {
    return state_->Add(TickMs() + milliseconds, 0, std::move(actor));
}

// A period of 0 becomes 1, so a periodic actor cannot be rescheduled at the same tick forever
// within one RunUntil.
VirtualClock::ActorId VirtualClock::Every(uint64_t period, std::function<void()> actor) {
    if (period == 0) period = 1;
    return state_->Add(TickMs() + period, period, std::move(actor));
}

// The map is keyed by time, so this scans linearly for the id. A periodic actor's next run is
// already in the map while it runs, so it can cancel itself; a one-shot actor already taken out
// gives false.
bool VirtualClock::Cancel(ActorId id) {
    std::lock_guard guard(state_->lock);
    for (auto it = state_->actors.begin(); it != state_->actors.end(); ++it) {
        if (it->second.id == id) {
            state_->actors.erase(it);
            return true;
        }
    }
    return false;
}

size_t VirtualClock::PendingActors() {
    std::lock_guard guard(state_->lock);
    return state_->actors.size();
}

// The base clock is built before `previous_` is set, so the clock is complete when it is
// installed. Scopes must end in reverse order, or a stale clock is restored.
VirtualClockScope::VirtualClockScope(uint64_t startTick, int64_t startUtc, int localOffsetMinutes)
    : VirtualClock(startTick, startUtc, localOffsetMinutes), previous_(InstallClock(this)) {}

VirtualClockScope::~VirtualClockScope() { InstallClock(previous_); }

}  // namespace platform

namespace {

using platform::CurrentClock;

// Days since 1601-01-01 of a civil date, and back (proleptic Gregorian calendar).

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March so that a leap day falls at the end of the year. Both callers
    // subtract or add DaysFromCivil(1601, 1, 1), so this count's own origin cancels out.
    y -= m <= 2;
    // There are 146,097 days in each 400-year Gregorian cycle; the adjustment for negative years
    // makes the division round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day of a March-based year: 1 March gives 0 and 1 January (m = 1) gives (153 × 10 + 2) /
    // 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe);
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // The inverse of DaysFromCivil, rebuilding the era, the year of the era and the March-based
    // day from the day count.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Values 0 to 9 of mp are March to December, and 10 and 11 are January and February.
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year, undoing the shift made in DaysFromCivil.
    y += m <= 2;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12. SystemTimeToFileTime tests the month before the day, so its `||` chain
    // never reaches this with a bad month.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool ToSystemTime(int64_t fileTime, SYSTEMTIME& st) {
    // Negative values are refused, as are years past 30827 below; on false, `st` is left part
    // written or untouched.
    if (fileTime < 0) return false;
    int64_t days = fileTime / kTicksPerDay;
    int64_t rest = fileTime % kTicksPerDay;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + DaysFromCivil(1601, 1, 1), y, m, d);
    if (y > 30827) return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    int64_t ms = rest / kTicksPerMs;
    // The remainder is under a day, so the hour stays within 0 to 23.
    st.wHour = static_cast<WORD>(ms / 3600000);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return true;
}

int64_t Combine(const FILETIME& ft) {
    // Values with the top bit of dwHighDateTime set come out negative, which ToSystemTime refuses.
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME Split(int64_t value) {
    return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(value)), static_cast<DWORD>(static_cast<uint64_t>(value) >> 32)};
}

}  // namespace

extern "C" {

void WINAPI Sleep(DWORD milliseconds) { CurrentClock().Sleep(milliseconds); }

// The alertable flag is ignored and 0 is always returned.
DWORD WINAPI SleepEx(DWORD milliseconds, BOOL) {
    CurrentClock().Sleep(milliseconds);
    return 0;
}

// Truncated to 32 bits, so the count wraps after 2^32 ms.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(CurrentClock().TickMs()); }

ULONGLONG WINAPI GetTickCount64() { return CurrentClock().TickMs(); }

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
    if (time) *time = Split(CurrentClock().UtcFileTime());
}

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
    // When ToSystemTime fails, `*time` may be left as it was.
    if (time) ToSystemTime(CurrentClock().UtcFileTime(), *time);
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    if (!time) return;
    auto& clock = CurrentClock();
    int64_t utc = clock.UtcFileTime();
    // Offset minutes × 60 s × 10,000,000 units per second.
    ToSystemTime(utc + static_cast<int64_t>(clock.LocalOffsetMinutes(utc)) * 60 * 10000000, *time);
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
    // wDayOfWeek is neither checked nor used. For example, 1601-01-02 00:00:00.000 gives 1 day, or
    // 864,000,000,000.
    if (!st || !fileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - DaysFromCivil(1601, 1, 1);
    int64_t ms = ((static_cast<int64_t>(st->wHour) * 60 + st->wMinute) * 60 + st->wSecond) * 1000 + st->wMilliseconds;
    *fileTime = Split(days * kTicksPerDay + ms * kTicksPerMs);
    return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    if (!fileTime || !systemTime || !ToSystemTime(Combine(*fileTime), *systemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t utc = Combine(*fileTime);
    *localFileTime = Split(utc + static_cast<int64_t>(CurrentClock().LocalOffsetMinutes(utc)) * 600000000);
    return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t local = Combine(*localFileTime);
    *fileTime = Split(local - static_cast<int64_t>(CurrentClock().LocalOffsetMinutes(local)) * 600000000);
    return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
    // Compared as unsigned, so values with the high bit set sort after all the others.
    uint64_t x = static_cast<uint64_t>(Combine(*a)), y = static_cast<uint64_t>(Combine(*b));
    return x < y ? -1 : x > y ? 1 : 0;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    auto& clock = CurrentClock();
    if (clock.IsVirtual()) {
        // Virtual milliseconds × 1000 give microseconds, matching the fixed frequency of
        // 1,000,000.
        counter->QuadPart = static_cast<LONGLONG>(clock.TickMs()) * 1000;
    } else {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        counter->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    // Both counter branches count microseconds, hence 1 MHz.
    frequency->QuadPart = 1000000;
    return TRUE;
}

}  // extern "C"
