// Named and unnamed mutexes and events within one process (the cross-process cases are
// in process_test.cpp).
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "kernel_test_support.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "windows.h"

namespace {

using testing_support::MachineTest;
using testing_support::TempMachine;

// Empty fixture; each mutex test inherits MachineTest's setup, including the `machine` member used
// in MachinesDoNotShareNames.
class KernelMutex : public MachineTest {};

// Runs `body` on another thread and waits for it.
template <class F>
auto OnOtherThread(F body) {
    // Value-initialized so the lambda has somewhere to write, so the result type of `body` must be
    // default-constructible and assignable.
    decltype(body()) result{};
    // Capturing `result` by reference holds only because join() returns before it is read; the
    // caller waits, so `body` runs on a thread that starts out owning no mutex.
    std::thread([&] { result = body(); }).join();
    return result;
}

// Another thread owns the mutex while this lives.
class HeldElsewhere {
public:
    // Returns only once the new thread has taken the mutex. That thread waits with INFINITE, so
    // construction lasts as long as someone else still holds it.
    explicit HeldElsewhere(HANDLE mutex)
        : owner_([this, mutex] {
              // Taken on the owner thread, so ownership belongs to that thread and not to the
              // test's thread.
              WaitForSingleObject(mutex, INFINITE);
              // Set only after the wait returns; the constructor spins on it, so the test's first
              // wait always comes after the acquire.
              held_ = true;
              while (!done_) std::this_thread::yield();
              // Released by the same thread that took it; a release from another thread fails with
              // ERROR_NOT_OWNER, as RecursiveAndReleasedOnlyByItsOwner checks.
              ReleaseMutex(mutex);
          }) {
        while (!held_) std::this_thread::yield();
    }
    // Lets the owner thread release the mutex, then waits for that thread to end, so after the
    // enclosing block the mutex is free again.
    ~HeldElsewhere() {
        done_ = true;
        // The join guarantees ReleaseMutex has run before the destructor returns. The waits that
        // follow a HeldElsewhere block depend on it.
        owner_.join();
    }

private:
    // held_ goes from the owner thread to the constructor, and done_ goes from the destructor to
    // the owner thread; both are atomic because two threads touch each.
    std::atomic<bool> held_{false}, done_{false};
    // Declared after the flags, so they are initialized before the thread starts reading them.
    std::thread owner_;
};

// One create/open pair: the name passed to CreateMutexW, the name then passed to OpenMutexW, and
// the error the open should leave.
struct NameCase {
    const char16_t* created;
    const char16_t* opened;
    DWORD openError;  // 0: the open finds the created mutex
};

// Each case creates the mutex fresh and closes it at the end, so a later row cannot find a name
// left behind by an earlier one.
TEST_F(KernelMutex, NamesAndNamespaces) {
    const NameCase cases[] = {
        {u"Global\\QELO_STATUS_MONITOR_RT310VEUSB001", u"Global\\QELO_STATUS_MONITOR_RT310VEUSB001", 0},
        {u"Global\\Same", u"Same", ERROR_FILE_NOT_FOUND},        // Global and local are apart
        {u"Same2", u"Global\\Same2", ERROR_FILE_NOT_FOUND},
        {u"Plain", u"Local\\Plain", 0},                           // unprefixed is local
        {u"global\\Prefix", u"GLOBAL\\Prefix", 0},                // the prefix ignores case
        {u"CaseName", u"casename", ERROR_FILE_NOT_FOUND},         // the name does not
        {u"Global\\With space/and:more", u"Global\\With space/and:more", 0},
        {u"Other", u"Global\\Missing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Labels failures with both names, converted from UTF-16 for the message.
        SCOPED_TRACE(platform::ToUtf8(c.created) + " / " + platform::ToUtf8(c.opened));
        HANDLE created = CreateMutexW(nullptr, FALSE, c.created);
        ASSERT_NE(created, nullptr);
        // Cleared so a failing open's error is known to come from OpenMutexW.
        SetLastError(0);
        HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, c.opened);
        // A found mutex's extra handle is closed at once; a missing one is checked through
        // GetLastError.
        if (c.openError == 0) {
            EXPECT_NE(opened, nullptr);
            CloseHandle(opened);
        } else {
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(GetLastError(), c.openError);
        }
        // Closing the only creating handle ends the object, as ObjectLivesWhileAnyHandleDoes
        // shows.
        CloseHandle(created);
    }
}

// Two kinds of bad name, each with its own error.
TEST_F(KernelMutex, InvalidNamesAreRefused) {
    SetLastError(0);
    // A second backslash after the namespace prefix is refused as a path, with
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\a\\b"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A name holds up to MAX_PATH characters after its namespace prefix; long names that differ
// only in their last character are different objects.
TEST_F(KernelMutex, LongNamesUpToMaxPath) {
    // Exactly MAX_PATH characters, with any namespace prefix not counted, is the longest accepted
    // name; tooLong adds one character.
    const std::u16string longest(MAX_PATH, u'm');
    const std::u16string tooLong(MAX_PATH + 1, u'm');
    // Two 200-character names that share their first 199 characters and differ only in the last
    // one.
    const std::u16string first = std::u16string(199, u'n') + u"1", second = std::u16string(199, u'n') + u"2";
    struct Case {
        const char* name;
        std::u16string created, opened;
        DWORD createError, openError;
    };
    // Cases run in order. In 'the same long name', `second` is created anew, because the case
    // before it only created `first`.
    const Case cases[] = {
        {"MAX_PATH characters", longest, longest, 0, 0},
        {"MAX_PATH characters after the prefix", u"Global\\" + longest, u"Global\\" + longest, 0, 0},
        {"one more", tooLong, tooLong, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
        {"long names differing at the end", first, second, 0, ERROR_FILE_NOT_FOUND},
        {"the same long name", second, second, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sentinel, so the failing cases prove that the error came from this call.
        SetLastError(0xDEADBEEF);
        HANDLE created = CreateMutexW(nullptr, FALSE, c.created.c_str());
        // In 'one more' the create fails and `created` stays null. The open below then fails with
        // the same length error.
        if (c.createError) {
            EXPECT_EQ(created, nullptr);
            EXPECT_EQ(GetLastError(), c.createError);
        } else {
            ASSERT_NE(created, nullptr);
        }
        SetLastError(0xDEADBEEF);
        HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, c.opened.c_str());
        if (c.openError) {
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(GetLastError(), c.openError);
        } else {
            EXPECT_NE(opened, nullptr);
            CloseHandle(opened);
        }
        // Closed only when the create succeeded; 'one more' leaves it null.
        if (created) CloseHandle(created);
    }
}

TEST_F(KernelMutex, SecondCreateReportsExistingAndSharesTheObject) {
    HANDLE first = CreateMutexW(nullptr, FALSE, u"Global\\Twice");
    ASSERT_NE(first, nullptr);
    // A create that makes a new object leaves 0. The second create succeeds but sets
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE second = CreateMutexW(nullptr, TRUE, u"Global\\Twice");  // ownership is not granted
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The same object: owning it through one handle excludes other threads through the other.
    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    // A zero timeout only polls: WAIT_TIMEOUT means the poll found the mutex owned.
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(second, 0); }), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(second));  // either handle releases the owner's hold
    // After the release, another thread can take it through `second`. That thread releases it
    // before returning, so no thread ends as owner and abandons it.
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD r = WaitForSingleObject(second, 0);
                  ReleaseMutex(second);
                  return r;
              }),
              WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);
}

// Closing the creating handle does not end the object while `b` is open; the name disappears only
// once `b` and `c` are both closed.
TEST_F(KernelMutex, ObjectLivesWhileAnyHandleDoes) {
    HANDLE a = CreateMutexW(nullptr, FALSE, u"Global\\Life");
    HANDLE b = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\Life");
    ASSERT_NE(b, nullptr);
    CloseHandle(a);
    HANDLE c = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\Life");
    EXPECT_NE(c, nullptr);
    CloseHandle(b);
    CloseHandle(c);
    // Cleared so that ERROR_FILE_NOT_FOUND is known to come from the failed open.
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\Life"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A fresh create after the end is a new object.
    HANDLE d = CreateMutexW(nullptr, FALSE, u"Global\\Life");
    // 0 rather than ERROR_ALREADY_EXISTS shows that this create made a new object.
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(d);
}

// A named object made on one machine cannot be opened after the process switches machines, and a
// same-named create there makes a new object.
TEST_F(KernelMutex, MachinesDoNotShareNames) {
    HANDLE here = CreateMutexW(nullptr, FALSE, u"Global\\PerMachine");
    ASSERT_NE(here, nullptr);
    {
        TempMachine other;  // switches the process to another machine
        EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\PerMachine"), nullptr);
        HANDLE there = CreateMutexW(nullptr, FALSE, u"Global\\PerMachine");
        // 0, not ERROR_ALREADY_EXISTS: the name is unused on the other machine even though `here`
        // still holds it on the first.
        EXPECT_EQ(GetLastError(), 0u);
        CloseHandle(there);
    }
    // Points the process back at the fixture's machine root before the name is looked up again.
    platform::SetMachineRoot(machine.root());
    HANDLE again = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\PerMachine");
    // `here` kept the object alive, so the original name resolves again.
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
    CloseHandle(here);
}

// Ownership counts: two waits by the owner need two releases, and only the owner may release.
TEST_F(KernelMutex, RecursiveAndReleasedOnlyByItsOwner) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    // A zero timeout succeeds because the owner may take it again; the count is now 2.
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // again, recursively
    // A release from a non-owner fails with ERROR_NOT_OWNER. An unexpected success returns 0,
    // which fails the comparison.
    EXPECT_EQ(OnOtherThread([&] {
                  SetLastError(0);
                  BOOL ok = ReleaseMutex(m);
                  return ok ? 0u : GetLastError();
              }),
              static_cast<DWORD>(ERROR_NOT_OWNER));
    // The count goes from 2 to 1, so the mutex is still owned, as the next check from another
    // thread shows.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(m, 0); }), static_cast<DWORD>(WAIT_TIMEOUT));
    // The count goes from 1 to 0, and the mutex is free.
    EXPECT_TRUE(ReleaseMutex(m));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));  // not owned any more
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // The other thread takes the mutex and releases it, leaving it unowned before the handle is
    // closed.
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD r = WaitForSingleObject(m, 0);
                  ReleaseMutex(m);
                  return r;
              }),
              WAIT_OBJECT_0);
    CloseHandle(m);
}

// TRUE as the initial owner gives the creating thread ownership at once, without a wait.
TEST_F(KernelMutex, InitialOwnerHoldsIt) {
    HANDLE m = CreateMutexW(nullptr, TRUE, u"Owned");
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(m, 0); }), static_cast<DWORD>(WAIT_TIMEOUT));
    // The release succeeds from the creating thread, which shows it is the owner.
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

// A thread that ends while owning a mutex abandons it, so the next waiter gets WAIT_ABANDONED
// instead of WAIT_OBJECT_0.
TEST_F(KernelMutex, ThreadEndingAsOwnerAbandonsIt) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\Abandoned");
    // The thread takes the mutex and ends without releasing it.
    std::thread([&] { WaitForSingleObject(m, INFINITE); }).join();
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), static_cast<DWORD>(WAIT_ABANDONED));
    // The waiter now owns it, in a usable state.
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(m, 0); }), static_cast<DWORD>(WAIT_TIMEOUT));
    // After this release, a wait gets WAIT_OBJECT_0 again: the abandoned state is not reported a
    // second time.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
}

// Abandonment follows the owning thread, not its handle.
TEST_F(KernelMutex, OwnerClosingItsHandleBeforeEndingStillAbandonsIt) {
    HANDLE kept = CreateMutexW(nullptr, FALSE, u"Global\\ClosedByOwner");
    std::thread([] {
        // Opened by name, so the thread has a handle of its own to close, separate from `kept`.
        HANDLE own = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\ClosedByOwner");
        WaitForSingleObject(own, INFINITE);
        CloseHandle(own);  // still the owner
    }).join();
    // A bounded wait, so that a lost abandonment fails instead of hanging.
    EXPECT_EQ(WaitForSingleObject(kept, 5000), static_cast<DWORD>(WAIT_ABANDONED));
    // The abandoned wait made this thread the owner, so it must release.
    ReleaseMutex(kept);
    CloseHandle(kept);
}

// The HeldElsewhere scope is the window in which another thread owns the mutex.
TEST_F(KernelMutex, WaitWithTimeoutGivesUpWhileOwnedElsewhere) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    {
        HeldElsewhere owner(m);
        // The 10 ms wait times out, because the owner keeps the mutex until the block ends.
        EXPECT_EQ(WaitForSingleObject(m, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // The destructor has joined the owner, which released the mutex, so an unbounded wait returns
    // at once.
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
}

// A name taken by a mutex cannot be created as an event or opened as a file mapping; both fail
// with ERROR_INVALID_HANDLE.
TEST_F(KernelMutex, NameOfAnotherTypeIsRefused) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\Typed");
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Global\\Typed"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Global\\Typed"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Releasing through a null handle returns FALSE.
    EXPECT_FALSE(ReleaseMutex(nullptr));
    CloseHandle(m);
}

// Empty fixture for events, on the same MachineTest setup.
class KernelEvent : public MachineTest {};

// An auto-reset event is used up by the wait it satisfies; a manual-reset event stays signalled
// until ResetEvent.
TEST_F(KernelEvent, AutoAndManualReset) {
    struct Case {
        BOOL manual;
        // The result of a second zero-timeout wait right after one succeeded.
        DWORD secondWait;
    } cases[] = {{FALSE, WAIT_TIMEOUT}, {TRUE, WAIT_OBJECT_0}};
    for (auto c : cases) {
        HANDLE e = CreateEventW(nullptr, c.manual, FALSE, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(SetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
        // ResetEvent returns TRUE even on the auto-reset event, which the wait already left
        // unsignalled.
        EXPECT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        CloseHandle(e);
    }
}

// 'Local\Wake' and 'Wake' name the same event, because unprefixed names are local.
TEST_F(KernelEvent, NamedEventWakesAWaiterThroughAnotherHandle) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"Local\\Wake");
    HANDLE other = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Wake");
    ASSERT_NE(other, nullptr);
    // The set may land before or after the wait starts; this test expects WAIT_OBJECT_0 in either
    // order.
    std::thread setter([&] { SetEvent(other); });
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(other);
    CloseHandle(e);
}

// Under VirtualClockScope, clock.Now() shows how far each timed wait moved virtual time.
TEST_F(KernelEvent, TimedWaitsRunOnTheVirtualClock) {
    platform::VirtualClockScope clock;
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Scheduled at virtual time 2000. The 1000 ms wait ends first, at 1000; the 5000 ms wait then
    // wakes at 2000, when the action runs, not at 6000.
    clock.After(2000, [&] { SetEvent(e); });
    EXPECT_EQ(WaitForSingleObject(e, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(clock.Now(), 1000u);
    EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(clock.Now(), 2000u);  // woken when the actor set it

    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    {
        HeldElsewhere owner(m);
        // Nothing ends this wait early, so it uses its full span on the virtual clock: 2000 +
        // 30000 = 32000.
        EXPECT_EQ(WaitForSingleObject(m, 30000), static_cast<DWORD>(WAIT_TIMEOUT));  // at once, in real time
        EXPECT_EQ(clock.Now(), 32000u);
    }
    CloseHandle(m);
    CloseHandle(e);
}

}  // namespace
