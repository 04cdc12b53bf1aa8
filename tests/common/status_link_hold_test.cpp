// What the peer can see of the refresh request: the status block is checked at every release
// of its mutex (the moments at which the peer may take it), through a wrapper of
// ReleaseMutex that this test program is linked with (-Wl,--wrap=ReleaseMutex).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/status_link.h"
#include "platform/clock.h"
#include "status_peer.h"
#include "temp_machine.h"
#include "test_printer.h"

extern "C" BOOL __real_ReleaseMutex(HANDLE mutex);

namespace {

// The block under watch, and what it held at each release of the mutex.
struct Watch {
    const StatusMonitorBlock* block = nullptr;
    struct Seen {
        bool named;
        bool requested;
    };
    std::vector<Seen> releases;
};
Watch g_watch;

}  // namespace

extern "C" BOOL __wrap_ReleaseMutex(HANDLE mutex) {
    if (const StatusMonitorBlock* block = g_watch.block)
        g_watch.releases.push_back({block->printerName[0] != 0, (ReadStatusFlags(block) & SMF_REFRESH_REQUEST) != 0});
    return __real_ReleaseMutex(mutex);
}

namespace {

using testing_support::ScriptedStatusPeer;

class RefreshAsThePeerSeesIt : public testing_support::MachineTest {
protected:
    void SetUp() override {
        testing_support::TestPrinterSetup setup;
        setup.driverFile = u"RT310VE.DLL";
        setup.printer = u"RT-310 Series";
        setup.driverName = u"Driver RT310VE.DLL";
        ASSERT_TRUE(testing_support::InstallTestPrinter(setup));
        printer_ = std::make_unique<testing_support::PrinterHandle>(testing_support::OpenTestPrinter(setup.printer));
        ASSERT_TRUE(*printer_);
    }
    void TearDown() override { g_watch = Watch{}; }
    std::unique_ptr<testing_support::PrinterHandle> printer_;
};

// Whenever the mutex is free for the peer to take, the printer name and the request bit are
// either both in the block or neither is.
TEST_F(RefreshAsThePeerSeesIt, NameAndRequestAppearTogether) {
    const struct {
        const char* what;
        ScriptedStatusPeer::Mode mode;
        BOOL result;
    } cases[] = {
        {"peer answers at once", ScriptedStatusPeer::Mode::ImmediateDone, TRUE},
        {"silent peer", ScriptedStatusPeer::Mode::Silent, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::VirtualClockScope clock;
        ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {c.mode});
        ASSERT_NE(peer.block(), nullptr);
        g_watch = Watch{peer.block(), {}};
        EXPECT_EQ(RequestStatusRefresh(printer_->get()), c.result);
        const Watch seen = g_watch;
        g_watch = Watch{};
        ASSERT_FALSE(seen.releases.empty());
        bool namedOnce = false;
        for (size_t i = 0; i < seen.releases.size(); ++i) {
            EXPECT_EQ(seen.releases[i].named, seen.releases[i].requested) << "release " << i;
            namedOnce |= seen.releases[i].named;
        }
        EXPECT_TRUE(namedOnce);
        EXPECT_EQ(std::u16string(peer.block()->printerName), u"RT-310 Series");
    }
}

}  // namespace
