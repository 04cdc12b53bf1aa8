// The process clock behind Sleep, GetTickCount and the time of day, and a virtual clock
// for tests.
//
// The real clock reads the host: ticks from the monotonic clock, the time of day from the
// system clock, local time from the host time zone.
//
// The virtual clock (installed with VirtualClockScope) starts at tick `startTick` and at
// the UTC time `startUtc`; it moves only when someone sleeps or calls Advance. Sleep(ms)
// moves it forward by ms at once. On the way it runs the actors whose due time is passed,
// in due order (equal due times in the order they were scheduled), on the sleeping
// thread, with virtual time set to each actor's due time while it runs. Actors may
// schedule further actors and may sleep themselves. Local time is UTC plus
// `localOffsetMinutes`.
//
//   platform::VirtualClockScope clock;
//   clock.After(2000, [&] { peer.SetBusy(false); });   // a scripted peer
//   Sleep(2500);                                       // returns at once; the peer ran
//
// Waits with a timeout in other areas ask IsClockVirtual() and, under the virtual clock,
// poll with AdvanceVirtualTimeToward() instead of blocking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// FILETIME value (100 ns units since 1601-01-01 UTC) of 2026-01-01 00:00:00 UTC, the
// virtual clock's default start.
inline constexpr int64_t kVirtualEpochFileTime = 134116992000000000LL;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the clock started (the 64-bit tick count).
    virtual uint64_t TickMs() = 0;
    // Now as a FILETIME value (UTC).
    virtual int64_t UtcFileTime() = 0;
    // Offset of local time from UTC at that time, in minutes.
    virtual int LocalOffsetMinutes(int64_t utcFileTime) = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    virtual bool IsVirtual() const { return false; }
};

// The clock in use (the real one unless a test installed another).
Clock& CurrentClock();
// Installs a clock for the whole process and returns the one it replaces; nullptr
// restores the real clock. The caller keeps the installed clock alive.
Clock* InstallClock(Clock* clock);

bool IsClockVirtual();

// Under the virtual clock: moves virtual time forward to the next actor's due time or to
// `deadlineTick` (a TickMs value), whichever comes first, running the actors due. Returns
// false once the deadline is reached (or when the clock is not virtual). A waiter polls
// its object between calls.
bool AdvanceVirtualTimeToward(uint64_t deadlineTick);

class VirtualClock : public Clock {
public:
    using ActorId = uint64_t;

    explicit VirtualClock(uint64_t startTick = 0, int64_t startUtc = kVirtualEpochFileTime,
                          int localOffsetMinutes = 0);
    ~VirtualClock() override;

    uint64_t TickMs() override;
    int64_t UtcFileTime() override;
    int LocalOffsetMinutes(int64_t utcFileTime) override;
    void Sleep(uint32_t milliseconds) override;
    bool IsVirtual() const override { return true; }

    // Current virtual tick (same as TickMs).
    uint64_t Now() { return TickMs(); }
    // Moves virtual time forward, running the actors due on the way.
    void Advance(uint64_t milliseconds);
    // Moves virtual time to the next actor or the deadline (see AdvanceVirtualTimeToward).
    bool AdvanceToward(uint64_t deadlineTick);

    // Runs `actor` when virtual time reaches `tick` (at once, at the next Sleep or
    // Advance, when `tick` has passed already).
    ActorId At(uint64_t tick, std::function<void()> actor);
    // Runs `actor` `milliseconds` from now.
    ActorId After(uint64_t milliseconds, std::function<void()> actor);
    // Runs `actor` every `period` milliseconds (period >= 1), the first time one period
    // from now, until cancelled.
    ActorId Every(uint64_t period, std::function<void()> actor);
    // Cancels an actor that has not run yet (or a repeating one); false when unknown.
    bool Cancel(ActorId id);
    // Actors waiting to run.
    size_t PendingActors();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Installs a VirtualClock for its lifetime and restores the previous clock afterwards.
class VirtualClockScope : public VirtualClock {
public:
    explicit VirtualClockScope(uint64_t startTick = 0, int64_t startUtc = kVirtualEpochFileTime,
                               int localOffsetMinutes = 0);
    ~VirtualClockScope() override;
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;

private:
    Clock* previous_;
};

}  // namespace platform
