// The status manager's client of the status block against the peer's block server, on the
// virtual clock: attaching, the refresh and cancel handshakes with their poll limits, and a
// mutex left abandoned.
#include <gtest/gtest.h>

#include <thread>

#include "block_server.h"
#include "status_interface.h"
#include "temp_machine.h"

namespace psm_test {
namespace {

using psm::CStatusInterface;

// Each test runs on the virtual clock, so sleeps and polls advance clock.Now() rather than real
// time, and the peer's block server runs on the same clock.
class StatusInterfaceTest : public testing_support::MachineTest {
protected:
    platform::VirtualClockScope clock;
    BlockServer peer{clock};
};

TEST_F(StatusInterfaceTest, WithoutAPeerOpenFailsAtOnce) {
    CStatusInterface block;
    // The first name joins the model code and the port; the last argument FALSE opens as a
    // manager, and TRUE opens as information only.
    EXPECT_FALSE(block.Open(u"RT310VEUSB001", u"RT-310 Series", FALSE));
    EXPECT_FALSE(block.IsOpen());
    EXPECT_EQ(clock.Now(), 0u);  // no retries, no sleeps
}

TEST_F(StatusInterfaceTest, ManagerAttachesWritesTheNameAndDetachesOnClose) {
    ASSERT_TRUE(peer.Start());
    // The bits set before the open show which ones the close clears.
    peer.Or(SMF_PAGE_STARTED | SMF_MESSAGE_SHOWN);
    {
        CStatusInterface block;
        ASSERT_TRUE(block.Open(u"RT310VEUSB001", u"RT-310 Series", FALSE));
        EXPECT_EQ(peer.Flags() & SMF_MANAGER_ATTACHED, SMF_MANAGER_ATTACHED);
        EXPECT_EQ(peer.PrinterNameInBlock(), u"RT-310 Series");
        EXPECT_EQ(peer.refreshes, 1);  // the open's refresh
    }
    // Closing the manager clears its attach bit and SMF_PAGE_STARTED but leaves SMF_MESSAGE_SHOWN
    // set.
    EXPECT_EQ(peer.Flags() & (SMF_MANAGER_ATTACHED | SMF_PAGE_STARTED), 0u);
    EXPECT_EQ(peer.Flags() & SMF_MESSAGE_SHOWN, SMF_MESSAGE_SHOWN);
}

TEST_F(StatusInterfaceTest, InformationOnlyNeitherAttachesNorDetaches) {
    ASSERT_TRUE(peer.Start());
    peer.Or(SMF_MANAGER_ATTACHED | SMF_PAGE_STARTED);  // another manager's
    {
        CStatusInterface info;
        ASSERT_TRUE(info.Open(u"RT310VEUSB001", u"RT-310 Series", TRUE));
    }
    // When an information-only handle closes, it leaves another manager's bits as they were.
    EXPECT_EQ(peer.Flags() & (SMF_MANAGER_ATTACHED | SMF_PAGE_STARTED), SMF_MANAGER_ATTACHED | SMF_PAGE_STARTED);
    peer.Clear(SMF_MANAGER_ATTACHED);
    {
        CStatusInterface info;
        ASSERT_TRUE(info.Open(u"RT310VEUSB001", u"RT-310 Series", TRUE));
        // It does not attach either when no manager is attached.
        EXPECT_EQ(peer.Flags() & SMF_MANAGER_ATTACHED, 0u);
    }
}

// How long a handshake takes against each behaviour of the peer, and what it answers.
struct HandshakeCase {
    const char* name;
    peer::Handshake mode;
    // This is how many times the busy peer answers busy before it finishes.
    int busyCount;
    uint64_t startTick;  // the clock's start (near 2^32: the tick count wraps meanwhile)
    BOOL refreshDone;
    uint64_t refreshMs;  // exact when set
};

// A silent peer costs 31 polls of 50 ms, which is 1550 ms, and the request stays set. Starting 700
// ms before 2^32 puts the tick wrap inside those 1550 ms, and the duration is still the same. A
// busy peer keeps the requester waiting past that poll limit, at least 100 ms per busy answer,
// until it finishes.
const HandshakeCase kRefreshes[] = {
    {"Immediate", peer::Handshake::Immediate, 0, 0, TRUE, 0},
    {"SilentEndsAfter31PollsOf50ms", peer::Handshake::Silent, 0, 0, FALSE, 31 * 50},
    {"SilentAcrossTheTickWrap", peer::Handshake::Silent, 0, 0xFFFFFFFFull - 700, FALSE, 31 * 50},
    {"BusyTwiceThenDone", peer::Handshake::Busy, 2, 0, TRUE, 0},
    {"BusyLongerThanThePollLimitKeepsTheRequesterWaiting", peer::Handshake::Busy, 20, 0, TRUE, 0},
};

class RefreshHandshake : public testing_support::MachineTest, public testing::WithParamInterface<HandshakeCase> {};

TEST_P(RefreshHandshake, EndsAsThePeerAnswers) {
    const HandshakeCase& c = GetParam();
    platform::VirtualClockScope clock(c.startTick);
    BlockServer peer(clock);
    ASSERT_TRUE(peer.Start());
    CStatusInterface block;
    // The open itself runs a refresh, so the peer answers that one at once and only then takes on
    // the case's behaviour.
    peer.server.SetBehaviour(peer::Handshake::Immediate, 0);
    ASSERT_TRUE(block.Open(u"RT310VEUSB001", u"RT-310 Series", TRUE));
    peer.server.SetBehaviour(c.mode, c.busyCount);
    const uint64_t start = clock.Now();
    EXPECT_EQ(block.Refresh(), c.refreshDone);
    const uint64_t took = clock.Now() - start;
    // A refreshMs of 0 means the duration is not checked exactly.
    if (c.refreshMs) {
        EXPECT_EQ(took, c.refreshMs);
    }
    if (c.mode == peer::Handshake::Busy) {
        EXPECT_GE(took, uint64_t(c.busyCount) * 100);
    }
    if (c.refreshDone) {
        EXPECT_EQ(block.Flags() & SMF_REFRESH_DONE, SMF_REFRESH_DONE);
    }
    // A finished refresh clears SMF_REFRESH_REQUEST, while a silent peer leaves it set in the
    // block.
    EXPECT_EQ(block.Flags() & SMF_REFRESH_REQUEST, c.refreshDone ? 0u : SMF_REFRESH_REQUEST);
}

INSTANTIATE_TEST_SUITE_P(Psm, RefreshHandshake, testing::ValuesIn(kRefreshes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusInterfaceTest, CancelDoneAfter200msReturnsAfterOneMoreSecond) {
    ASSERT_TRUE(peer.Start());
    CStatusInterface block;
    ASSERT_TRUE(block.Open(u"RT310VEUSB001", u"RT-310 Series", FALSE));
    const uint64_t start = clock.Now();
    // The peer marks the device cancel as done 200 ms in.
    peer.deviceDoneAt = start + 200;
    EXPECT_TRUE(block.RunCancel(kDeviceCancelBits));
    // That is 200 ms until the answer plus the one second the cancel still waits afterwards, 1200
    // ms in all.
    EXPECT_EQ(clock.Now() - start, 1200u);
}

TEST_F(StatusInterfaceTest, UnansweredCancelEndsAfter31PollsOf100ms) {
    ASSERT_TRUE(peer.Start());
    CStatusInterface block;
    ASSERT_TRUE(block.Open(u"RT310VEUSB001", u"RT-310 Series", FALSE));
    peer.server.SetBehaviour(peer::Handshake::Silent, 0);
    const uint64_t start = clock.Now();
    // With no answer, the cancel polls 31 times at 100 ms, 3100 ms in all, and reports failure.
    EXPECT_FALSE(block.RunCancel(kSpoolerCancelBits));
    EXPECT_EQ(clock.Now() - start, 3100u);
}

TEST_F(StatusInterfaceTest, AbandonedMutexIsTakenAsOwnedAndReleasedAgain) {
    ASSERT_TRUE(peer.Start());
    CStatusInterface block;
    ASSERT_TRUE(block.Open(u"RT310VEUSB001", u"RT-310 Series", FALSE));
    WCHAR mutexName[STATUS_NAME_CHARS], memoryName[STATUS_NAME_CHARS];
    ASSERT_TRUE(FormStatusMonitorNames(u"RT310VE", u"USB001", mutexName, memoryName));
    // A requester that took the mutex and ended without releasing it.
    std::thread([&] {
        // This thread takes the mutex and ends without releasing it, which leaves the mutex
        // abandoned.
        HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
        CloseHandle(m);
    }).join();
    // A wait on an abandoned mutex still grants ownership, so the flag change goes through.
    EXPECT_TRUE(block.ChangeFlags(SMF_MESSAGE_SHOWN, 0));
    EXPECT_EQ(block.Flags() & SMF_MESSAGE_SHOWN, SMF_MESSAGE_SHOWN);
    // Released: another thread takes it at once.
    DWORD other = WAIT_TIMEOUT;
    std::thread([&] {
        HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        // A zero timeout succeeds only when no one owns the mutex, so this shows that ChangeFlags
        // released it.
        other = WaitForSingleObject(m, 0);
        if (other == WAIT_OBJECT_0) ReleaseMutex(m);
        CloseHandle(m);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
}

}  // namespace
}  // namespace psm_test
