// The virtual clock: Sleep advances at once, actors run in due order on the sleeping
// thread, and every time function reads the same clock.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "windows.h"

// The clock starts at 1000; After is relative to now and At is absolute.
TEST(VirtualClock, SleepAdvancesAndRunsActorsInDueOrder) {
    platform::VirtualClockScope clock(1000);
    std::vector<std::string> log;
    auto record = [&](std::string what) {
        // what is captured by value, so each actor keeps its own label; log and clock by
        // reference.
        return [&log, &clock, what] { log.push_back(what + "@" + std::to_string(clock.Now())); };
    };
    // Due at 3000 (1000 + 2000).
    clock.After(2000, record("peer"));
    clock.At(1500, record("first"));
    clock.After(2000, record("peer2"));  // same due time: scheduling order
    clock.At(500, record("late"));       // already due: runs at the next sleep, at the current time
    EXPECT_TRUE(platform::IsClockVirtual());
    EXPECT_EQ(GetTickCount(), 1000u);
    // From 1000 to 2200: "late" runs first, at 1000, then "first" at 1500; the clock reads each
    // actor's due time while it runs.
    Sleep(1200);
    EXPECT_EQ(GetTickCount(), 2200u);
    // To 4200: peer and peer2, both due at 3000, run in the order they were scheduled.
    Sleep(2000);
    EXPECT_EQ(GetTickCount64(), 4200u);
    std::vector<std::string> want = {"late@1000", "first@1500", "peer@3000", "peer2@3000"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(clock.PendingActors(), 0u);
}

TEST(VirtualClock, RepeatingActorsAndCancellation) {
    platform::VirtualClockScope clock;
    int ticks = 0;
    // Every 500 ms: a Sleep of 1999 reaches 1999, past 500, 1000 and 1500, so three ticks; one
    // more millisecond reaches 2000 for the fourth.
    auto id = clock.Every(500, [&] { ++ticks; });
    Sleep(1999);
    EXPECT_EQ(ticks, 3);
    Sleep(1);
    EXPECT_EQ(ticks, 4);
    // Cancel answers true for a scheduled actor and false once it is gone.
    EXPECT_TRUE(clock.Cancel(id));
    Sleep(5000);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(clock.Cancel(id));
    // An actor may cancel itself and schedule others.
    int runs = 0;
    platform::VirtualClock::ActorId self = 0;
    // self is assigned after Every returns, and the actor reads it by reference only when it runs
    // later, during Sleep.
    self = clock.Every(100, [&] {
        // Runs at 100 and 200; the second run cancels itself and schedules 50 more, due at 250, so
        // runs ends at 2 + 10 = 12.
        if (++runs == 2) {
            clock.Cancel(self);
            clock.After(50, [&] { runs += 10; });
        }
    });
    Sleep(1000);
    EXPECT_EQ(runs, 12);
}

TEST(VirtualClock, AnActorThatSleepsMovesTimeOnItself) {
    platform::VirtualClockScope clock;
    std::vector<uint64_t> seen;
    // The actor due at 100 sleeps until 150, and that nested Sleep runs the actor due at 120
    // before it returns.
    clock.After(100, [&] {
        Sleep(50);  // a peer that waits inside its own step
        seen.push_back(clock.Now());
    });
    clock.After(120, [&] { seen.push_back(clock.Now()); });
    Sleep(1000);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 120u);  // the nested sleep ran the 120 ms actor first
    EXPECT_EQ(seen[1], 150u);
    EXPECT_EQ(clock.Now(), 1000u);
}

TEST(VirtualClock, TickCountWrapsAt32Bits) {
    // Starts 0x100 below 2^32; after 0x200 ms the 64-bit count is 0x100000100, and GetTickCount
    // keeps its low 32 bits, 0x100.
    platform::VirtualClockScope clock(0xFFFFFF00ull);
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    Sleep(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
    EXPECT_EQ(GetTickCount64(), 0x100000100ull);
}

TEST(VirtualClock, WaitersPollTowardTheirDeadline) {
    platform::VirtualClockScope clock;
    bool signalled = false;
    clock.After(300, [&] { signalled = true; });
    uint64_t deadline = clock.Now() + 1000;
    int polls = 0;
    while (!signalled && platform::AdvanceVirtualTimeToward(deadline)) ++polls;
    EXPECT_TRUE(signalled);
    EXPECT_EQ(clock.Now(), 300u);  // time moved only as far as the event
    EXPECT_LE(polls, 2);
    signalled = false;
    // No actor is left, so signalled stays false whatever the advance answers.
    EXPECT_FALSE(platform::AdvanceVirtualTimeToward(clock.Now() + 200) && signalled);
    // Advancing stops answering true once the deadline is reached, leaving the clock at exactly
    // 1000.
    while (platform::AdvanceVirtualTimeToward(deadline)) {
    }
    EXPECT_EQ(clock.Now(), 1000u);
}

TEST(VirtualClock, TimeOfDayFollowsVirtualTime) {
    // The fields run year, month, day of week, day, hour, minute, second, milliseconds;
    // 23:59:59.500 plus 700 ms is 00:00:00.200 on the next day.
    SYSTEMTIME start{2026, 3, 0, 14, 23, 59, 59, 500};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&start, &ft));
    // FILETIME splits a 64-bit count into two halves; this joins them for the scope.
    int64_t utc = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    platform::VirtualClockScope clock(0, utc, 60);
    Sleep(700);
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 15);
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wSecond, 0);
    EXPECT_EQ(now.wMilliseconds, 200);
    EXPECT_EQ(now.wDayOfWeek, 0);  // 2026-03-15 is a Sunday
    GetLocalTime(&now);
    EXPECT_EQ(now.wHour, 1);  // one hour east of UTC
}

TEST(VirtualClock, RemovingTheScopeRestoresTheRealClock) {
    {
        // Tick count and time of day come from the virtual clock only while the scope lives.
        platform::VirtualClockScope clock(5);
        EXPECT_EQ(GetTickCount64(), 5u);
    }
    EXPECT_FALSE(platform::IsClockVirtual());
    // The real tick count is well past 5, so this shows the real clock is back.
    EXPECT_GT(GetTickCount64(), 5u);
}

TEST(Time, SystemTimeAndFileTimeConversions) {
    struct Case {
        SYSTEMTIME st;
        uint64_t fileTime;
    };
    // Each case must convert both ways; memcmp compares the whole SYSTEMTIME, so the day of week
    // must come back as given.
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
        {{2000, 2, 2, 29, 12, 30, 15, 250}, 125963010152500000ull},
        {{2026, 1, 4, 1, 0, 0, 0, 0}, 134116992000000000ull},
        {{2025, 12, 3, 31, 23, 59, 59, 999}, 134116991999990000ull},  // every field at its largest
    };
    for (const auto& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0) << c.st.wYear;
    }
    // Each is out of range in one field: a day past its month's end, month 13, a year too early or
    // too late, hour 24, minute or second 60, or 1000 ms.
    const SYSTEMTIME bad[] = {{2025, 2, 0, 29, 0, 0, 0, 0}, {2025, 13, 0, 1, 0, 0, 0, 0}, {1600, 1, 0, 1, 0, 0, 0, 0},
                              {2025, 1, 0, 1, 24, 0, 0, 0}, {2025, 1, 0, 1, 0, 60, 0, 0},  {2025, 1, 0, 1, 0, 0, 60, 0},
                              {2025, 1, 0, 1, 0, 0, 0, 1000}, {30828, 1, 0, 1, 0, 0, 0, 0}, {2025, 4, 0, 31, 0, 0, 0, 0}};
    for (const auto& st : bad) {
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
                                        << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds);
        // A failing conversion must leave the output untouched.
        FILETIME ft{0x5EED, 0x5EED};
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(ft.dwLowDateTime, 0x5EEDu);
    }
}
