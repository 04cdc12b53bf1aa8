// The status link: names, the refresh handshake against a scripted peer, event writers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/status_link.h"
#include "platform/clock.h"
#include "status_peer.h"
#include "temp_machine.h"
#include "test_printer.h"

namespace {

using testing_support::PrinterHandle;
using testing_support::ScriptedStatusPeer;
using Mode = ScriptedStatusPeer::Mode;

// Names are formed only for keys of up to 232 characters; a longer key fails and writes nothing.
// Each buffer is STATUS_NAME_CHARS + 4 wide and filled with '#', so any write at or past
// STATUS_NAME_CHARS would show; the 31-character memory prefix plus 232 characters is 263, plus
// its terminator.
TEST(StatusNames, AreBoundedToTheirBuffers) {
    const struct { size_t keyLength; bool formed; } cases[] = {{0, true}, {7, true}, {232, true}, {233, false}, {400, false}};
    for (const auto& c : cases) {
        std::u16string key(c.keyLength, u'K');
        WCHAR mutex[STATUS_NAME_CHARS + 4], memory[STATUS_NAME_CHARS + 4];
        std::fill(std::begin(mutex), std::end(mutex), u'#');
        std::fill(std::begin(memory), std::end(memory), u'#');
        EXPECT_EQ(FormStatusMonitorNames(key.c_str(), u"", mutex, memory), c.formed ? TRUE : FALSE) << c.keyLength;
        if (c.formed) {
            EXPECT_EQ(std::u16string(mutex), u"Global\\QELO_STATUS_MONITOR_" + key);
            EXPECT_EQ(std::u16string(memory), u"Global\\QELO_STATUS_MONITOR_MEM_" + key);
        } else {
            // A refused key leaves even the first character of each buffer untouched.
            EXPECT_EQ(mutex[0], u'#');
            EXPECT_EQ(memory[0], u'#');
        }
        EXPECT_EQ(mutex[STATUS_NAME_CHARS], u'#');
        EXPECT_EQ(memory[STATUS_NAME_CHARS], u'#');
    }
}

// Install registers a test printer under the given driver file and name and keeps an open handle
// to it; each call replaces the handle from the last.
class StatusLinkTest : public testing_support::MachineTest {
protected:
    void Install(const std::u16string& driverFile = u"RT310VE.DLL", const std::u16string& name = u"RT-310 Series") {
        testing_support::TestPrinterSetup setup;
        setup.driverFile = driverFile;
        setup.printer = name;
        setup.driverName = u"Driver " + driverFile;
        ASSERT_TRUE(testing_support::InstallTestPrinter(setup));
        printer_ = std::make_unique<PrinterHandle>(testing_support::OpenTestPrinter(name));
        ASSERT_TRUE(*printer_);
    }
    HANDLE printer() const { return printer_->get(); }
    std::unique_ptr<PrinterHandle> printer_;
};

// The key is the driver file name up to its first dot, case kept as given, followed by the port
// name, so "RT310VE.X.DLL" on USB001 gives "RT310VEUSB001".
TEST_F(StatusLinkTest, NamesFromTheDriverFileAndPort) {
    const struct { const char16_t* driverFile; const char16_t* printer; const char16_t* key; } cases[] = {
        {u"RT310VE.DLL", u"RT-310 Series", u"RT310VEUSB001"},
        {u"rt310ve.dll", u"Lower", u"rt310veUSB001"},  // the case the spooler reports
        {u"RT310VE.X.DLL", u"Two dots", u"RT310VEUSB001"},
    };
    for (const auto& c : cases) {
        Install(c.driverFile, c.printer);
        WCHAR mutex[STATUS_NAME_CHARS] = {}, memory[STATUS_NAME_CHARS] = {}, name[STATUS_PRINTER_NAME_CHARS] = {};
        ASSERT_TRUE(GetStatusMonitorNames(printer(), mutex, memory, name));
        EXPECT_EQ(std::u16string(mutex), std::u16string(u"Global\\QELO_STATUS_MONITOR_") + c.key);
        EXPECT_EQ(std::u16string(memory), std::u16string(u"Global\\QELO_STATUS_MONITOR_MEM_") + c.key);
        EXPECT_EQ(std::u16string(name), c.printer);
    }
    WCHAR mutex[STATUS_NAME_CHARS] = {}, memory[STATUS_NAME_CHARS] = {};
    // A null handle fails, and the zeroed mutex buffer still starts with 0.
    EXPECT_FALSE(GetStatusMonitorNames(nullptr, mutex, memory, nullptr));
    EXPECT_EQ(mutex[0], 0);
}

// The peer's script, the expected result, and the range of virtual milliseconds the request may
// take.
struct RefreshCase {
    const char* what;
    ScriptedStatusPeer::Script script;
    BOOL result;
    uint64_t minElapsed, maxElapsed;
};

// An absent peer fails at once; a silent one is given up on after 5100 ms; busy pulses 2 or 4 s
// apart keep the request waiting until done, while pulses 6 s apart leave a gap long enough for it
// to give up.
TEST_F(StatusLinkTest, RefreshHandshake) {
    Install();
    const RefreshCase cases[] = {
        {"absent peer", {Mode::Absent}, FALSE, 0, 0},
        {"silent peer", {Mode::Silent}, FALSE, 5100, 5100},
        {"immediate done", {Mode::ImmediateDone}, TRUE, 100, 100},
        {"busy every 2 s for 10 s, then done", {Mode::BusyThenDone, 5, 2000, 2000}, TRUE, 10000, 10100},
        {"short busy pulses 4 s apart restart the count", {Mode::BusyThenDone, 3, 4000, 100}, TRUE, 12000, 12100},
        {"busy pulses 6 s apart let the count run out", {Mode::BusyThenDone, 3, 6000, 100}, FALSE, 5100, 5300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh virtual clock for each case, so elapsed time is measured from its own start.
        platform::VirtualClockScope clock;
        ScriptedStatusPeer peer(clock, u"RT310VEUSB001", c.script);
        uint64_t start = clock.Now();
        EXPECT_EQ(RequestStatusRefresh(printer()), c.result);
        uint64_t elapsed = clock.Now() - start;
        EXPECT_GE(elapsed, c.minElapsed);
        EXPECT_LE(elapsed, c.maxElapsed);
        // Without a peer there is no block to inspect.
        if (c.script.mode == Mode::Absent) continue;
        EXPECT_EQ(peer.requestsSeen(), 1);
        // R stays set; B and D are cleared again; the printer name went into the block.
        EXPECT_EQ(peer.flags() & (SMF_REFRESH_REQUEST | SMF_REFRESH_BUSY | SMF_REFRESH_DONE), SMF_REFRESH_REQUEST);
        EXPECT_EQ(std::u16string(peer.block()->printerName), u"RT-310 Series");
    }
}

// Only the busy and done bits are cleared and the request bit set; every other bit, including the
// top one, survives two requests.
TEST_F(StatusLinkTest, RefreshKeepsOtherBits) {
    Install();
    platform::VirtualClockScope clock;
    ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {Mode::ImmediateDone});
    peer.block()->flags = SMF_DEVICE_JOB | SMF_MANAGER_ATTACHED | SMF_REFRESH_DONE | SMF_REFRESH_BUSY | 0x80000000u;
    // Done and busy from an earlier answer are cleared before the request is made.
    EXPECT_TRUE(RequestStatusRefresh(printer()));
    EXPECT_EQ(peer.flags(), SMF_DEVICE_JOB | SMF_MANAGER_ATTACHED | SMF_REFRESH_REQUEST | 0x80000000u);
    // Each request is answered once; the next one is answered again.
    EXPECT_TRUE(RequestStatusRefresh(printer()));
    EXPECT_EQ(peer.requestsSeen(), 2);
}

TEST_F(StatusLinkTest, EventWriters) {
    Install();
    {
        platform::VirtualClockScope clock;
        ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {Mode::Silent});
        peer.block()->flags = SMF_DEVICE_JOB;
        EXPECT_TRUE(SetStatusEventBits(printer(), SMF_PAGE_STARTED | SMF_MEDIA_MISMATCH));
        EXPECT_EQ(peer.flags(), SMF_DEVICE_JOB | SMF_PAGE_STARTED | SMF_MEDIA_MISMATCH);
        // Only x (-20) and codeMask are checked against the block.
        MessageSettings settings{3, -20, 40, 1, 0x4FFFFF};
        EXPECT_TRUE(WriteStatusMessageSettings(printer(), settings));
        EXPECT_EQ(peer.block()->settings.x, -20);
        EXPECT_EQ(peer.block()->settings.codeMask, 0x4FFFFF);
        // With the peer present the writers do not wait at all.
        EXPECT_EQ(clock.Now(), 0u);
    }
    // Without the peer the writers try 12 times, 250 ms apart, then give up.
    platform::VirtualClockScope clock;
    EXPECT_FALSE(SetStatusEventBits(printer(), SMF_PAGE_STARTED));
    // Twelve tries have eleven 250 ms waits between them, 2750 ms in all, so no wait follows the
    // last try.
    EXPECT_EQ(clock.Now(), 11u * 250u);
}

}  // namespace
