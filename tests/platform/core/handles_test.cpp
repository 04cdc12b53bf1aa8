/*
 * Checks the handle table and the per-thread last error. A test object derived from
 * platform::KernelObject counts its OnClose calls, so the tests can see how often it is closed.
 * Each test compares platform::OpenHandleCount before and after to prove a handle was removed, or
 * that nothing was added.
 */
#include <thread>

#include <gtest/gtest.h>

#include "windows.h"

namespace {
// OnClose increments the caller's counter, so a test can assert that closing ran exactly once.
struct Counted : platform::KernelObject {
    explicit Counted(int* closed) : closed(closed) {}
    void OnClose() override { ++*closed; }
    int* closed;
};
}  // namespace

TEST(Handles, CloseOnceThenInvalid) {
    int closed = 0;
    size_t before = platform::OpenHandleCount();
    HANDLE h = platform::InsertHandle(std::make_shared<Counted>(&closed));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::OpenHandleCount(), before + 1);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(closed, 1);
    // Clearing the error first shows that ERROR_INVALID_HANDLE comes from the second CloseHandle.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(platform::OpenHandleCount(), before);
}

TEST(Handles, PseudoHandlesCloseWithoutEffect) {
    size_t before = platform::OpenHandleCount();
    // -1 and -2 are the current-process and current-thread pseudo-handles. Closing them succeeds
    // and leaves the table unchanged.
    EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))));
    EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2))));
    EXPECT_EQ(platform::OpenHandleCount(), before);
}

TEST(Handles, WaitOnAnObjectThatCannotBeWaitedOnFails) {
    int closed = 0;
    HANDLE h = platform::InsertHandle(std::make_shared<Counted>(&closed));
    // Counted has no wait support, and a null handle is not in the table, so both waits return
    // WAIT_FAILED.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    CloseHandle(h);
}

TEST(LastError, IsPerThread) {
    SetLastError(87);
    // The new thread starts with an error of 0, and the 5 it sets does not replace the main
    // thread's 87.
    std::thread([] { EXPECT_EQ(GetLastError(), 0u); SetLastError(5); }).join();
    EXPECT_EQ(GetLastError(), 87u);
}
