// Critical sections are re-entrant and exclusive; interlocked operations; environment.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "windows.h"

TEST(CriticalSection, ReentrantForItsOwnerExclusiveForOthers) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // TryEnter by the owning thread succeeds and counts as one more entry.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // Two Enter calls and one TryEnter make a recursion count of 3.
    EXPECT_EQ(section.RecursionCount, 3);
    bool other = true;
    // Another thread's TryEnter must fail without blocking while the section is owned; the join
    // makes sure its answer is stored before the check.
    std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    // Three leaves match the three entries, and only after the last one is the section free for
    // others.
    LeaveCriticalSection(&section);
    std::thread([&] {
        other = TryEnterCriticalSection(&section);
        // The other thread leaves again if it got in, so the section is unowned when it is
        // deleted.
        if (other) LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(other);
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, ProtectsACounterAcrossThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSectionAndSpinCount(&section, 4000);
    long counter = 0;
    LONG atomicCounter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                EnterCriticalSection(&section);
                ++counter;
                LeaveCriticalSection(&section);
                // The interlocked counter is updated outside the section, so it is tested under
                // contention on its own.
                InterlockedIncrement(&atomicCounter);
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads times 2000 increments give 8000; a lost update would leave less.
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(atomicCounter, 8000);
    DeleteCriticalSection(&section);
}

TEST(Interlocked, ReturnValues) {
    LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    // CompareExchange always returns the previous value; 11 does not match 12, so nothing is
    // written.
    EXPECT_EQ(InterlockedCompareExchange(&v, 100, 11), 12);  // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 100, 12), 12);
    EXPECT_EQ(v, 100);
}

TEST(Environment, NamesIgnoreCaseAndSizesFollowTheWindowsRules) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"RtTestVar", u"value1"));
    WCHAR buffer[16];
    // When the value fits, the return is its length without the NUL: 6 for "value1".
    EXPECT_EQ(GetEnvironmentVariableW(u"RTTESTVAR", buffer, 16), 6u);
    EXPECT_EQ(std::u16string(buffer), u"value1");
    // A buffer of 6 is one unit short, and the return then gives the size needed including the
    // NUL.
    EXPECT_EQ(GetEnvironmentVariableW(u"rttestvar", buffer, 6), 7u);  // too small: size with the NUL
    WCHAR expanded[64];
    // A known variable is replaced, while an unknown one stays as written, percent signs included;
    // the 20 characters plus the NUL give 21.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"a%RTTESTVAR%b%NoSuchVar%c", expanded, 64), 21u);
    EXPECT_EQ(std::u16string(expanded), u"avalue1b%NoSuchVar%c");
    // A null value deletes the variable.
    EXPECT_TRUE(SetEnvironmentVariableW(u"RTTESTVAR", nullptr));
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(u"RtTestVar", buffer, 16), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    // A name containing '=' is refused.
    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
}
