// DrvDocumentEvent of RT310VEUI.DLL: the answer to each event, the latch of the message
// settings at device context creation, and the document start that writes them into the
// printer's status block and starts the status monitor program (a stand-in that records its
// path and command line) with the quoted printer name, around a real print job.
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/machine.h"
#include "status_peer.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using DocumentEventFn = int(WINAPI*)(HANDLE, HDC, int, ULONG, void*, ULONG, void*);
using testing_support::DescriptionBuilder;
using testing_support::ScriptedStatusPeer;

// The input of the device context's creation event, as GDI hands it over.
struct CreateDcPre {
    // The field order follows GDI's input for this event; CreateDc fills these four in that order.
    LPWSTR driverName;
    LPWSTR deviceName;
    PDEVMODEW devMode;
    BOOL informationOnly;
};

constexpr const char* kMonitorRecord = "C:\\monitor-started.txt";

class DocumentEventTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        event = Export<DocumentEventFn>("DrvDocumentEvent");
        ASSERT_NE(event, nullptr);
    }

    // Raises DOCUMENTEVENT_CREATEDCPRE for the fixture's driver and printer. The output is a
    // pointer slot that may receive the device mode, 8 bytes by default; a null dm passes a null
    // device mode. Without a caller's output, the answer goes to a local slot and is dropped.
    int CreateDc(DriverDevMode* dm, ULONG outputBytes = sizeof(PDEVMODEW), void* output = nullptr) {
        CreateDcPre in{const_cast<LPWSTR>(kDriverName), const_cast<LPWSTR>(kPrinter), dm ? &dm->dm : nullptr, FALSE};
        PDEVMODEW answered = nullptr;
        return event(Printer(), nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, outputBytes,
                     output ? output : &answered);
    }
    // Document start needs no input or output; it acts on the settings latched by the last
    // accepted creation event.
    int StartDocPost() { return event(Printer(), nullptr, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr); }

    // The stand-in monitor installed where the library looks for the status monitor.
    void InstallMonitor() {
        std::error_code ec;
        std::filesystem::copy_file(testing_support::BuildBinDir() / "ui_test_monitor",
                                   machine.Host(std::string(kDriverFolder) + "RT310VEsm.exe"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    // What the stand-in recorded, once it has run (an empty text when it never ran).
    std::u16string MonitorRecord() {
        const auto host = machine.Host(kMonitorRecord);
        // Polls for up to 400 × 25 ms, about 10 s of real time, because the monitor runs as a
        // separate process after the call returns.
        for (int i = 0; i < 400 && !std::filesystem::exists(host); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!std::filesystem::exists(host)) return {};
        const std::string bytes = machine.ReadFile(kMonitorRecord);
        // The record is read as UTF-16; an odd trailing byte is dropped by the halving.
        return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    }

    // Message display on, with values distinct enough to spot in the status block: mode 3, a
    // negative x of -20, y 300, the selected-only flag, and mask 0x123456.
    DriverDevMode MessagesOn() {
        DriverDevMode dm = DefaultDevMode();
        dm.priv.msg_dispmsg = 1;
        dm.priv.msg_mode = 3;
        dm.priv.msg_horizontal = -20;
        dm.priv.msg_vertical = 300;
        dm.priv.adv_dispmsg_sel = 1;
        dm.priv.adv_dispmsg_mask = 0x123456u;
        return dm;
    }

    DocumentEventFn event = nullptr;
};

TEST_F(DocumentEventTest, EachEventAnswersAsTheSpoolerExpects) {
    struct Case {
        int event;
        int answer;
    };
    // Creation post, reset post, start doc pre, start page and end doc pre answer 1; the other
    // listed events, event 0 and the unknown 99 answer 0.
    const Case cases[] = {
        {DOCUMENTEVENT_CREATEDCPOST, 1}, {DOCUMENTEVENT_RESETDCPRE, 0}, {DOCUMENTEVENT_RESETDCPOST, 1},
        {DOCUMENTEVENT_STARTDOCPRE, 1},  {DOCUMENTEVENT_STARTPAGE, 1},  {DOCUMENTEVENT_ENDPAGE, 0},
        {DOCUMENTEVENT_ENDDOCPRE, 1},    {DOCUMENTEVENT_ABORTDOC, 0},   {DOCUMENTEVENT_DELETEDC, 0},
        {DOCUMENTEVENT_ESCAPE, 0},       {DOCUMENTEVENT_ENDDOCPOST, 0}, {0, 0},
        {DOCUMENTEVENT_QUERYFILTER, 0},  {99, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(event(Printer(), nullptr, c.event, 0, nullptr, 0, nullptr), c.answer) << "event " << c.event;
}

TEST_F(DocumentEventTest, CreationAnswersTheDeviceModeOnlyThroughAnOutputItWasGiven) {
    DriverDevMode dm = DefaultDevMode();
    // The slot starts at a marker value, so any write to it shows.
    PDEVMODEW answered = reinterpret_cast<PDEVMODEW>(uintptr_t(kSentinel));
    EXPECT_EQ(CreateDc(&dm, sizeof answered, &answered), 1);
    EXPECT_EQ(answered, &dm.dm);

    answered = reinterpret_cast<PDEVMODEW>(uintptr_t(kSentinel));
    // A 4-byte output cannot hold a pointer on this platform, so the slot must keep its marker.
    EXPECT_EQ(CreateDc(&dm, 4, &answered), 1);
    EXPECT_EQ(answered, reinterpret_cast<PDEVMODEW>(uintptr_t(kSentinel))) << "an output too small is left alone";
    // Each of the next three calls still answers 1: a null driver name with no output, no input at
    // all, and an input claimed as only 4 bytes long. None of them may write the marker slot.
    CreateDcPre in{nullptr, const_cast<LPWSTR>(kPrinter), &dm.dm, FALSE};
    EXPECT_EQ(event(Printer(), nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof answered, nullptr), 1);
    EXPECT_EQ(event(Printer(), nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr, sizeof answered, &answered), 1);
    EXPECT_EQ(event(Printer(), nullptr, DOCUMENTEVENT_CREATEDCPRE, 4, &in, sizeof answered, &answered), 1);
    EXPECT_EQ(answered, reinterpret_cast<PDEVMODEW>(uintptr_t(kSentinel))) << "an input too small is not read";
}

TEST_F(DocumentEventTest, DocumentStartWritesTheLatchedSettingsIntoTheStatusBlock) {
    platform::VirtualClockScope clock;
    // A silent peer provides the printer's status block without answering, so only what document
    // start writes is observed.
    ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {ScriptedStatusPeer::Mode::Silent});
    ASSERT_NE(peer.block(), nullptr);
    DriverDevMode dm = MessagesOn();
    ASSERT_EQ(CreateDc(&dm), 1);
    ASSERT_EQ(StartDocPost(), 1);
    const MessageSettings& s = peer.block()->settings;
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.x, -20);
    EXPECT_EQ(s.y, 300);
    EXPECT_EQ(s.selectedOnly, 1);
    EXPECT_EQ(DWORD(s.codeMask), 0x123456u);
    // The five settings sit at offset 520 as little-endian 32-bit values. -20 is EC FF FF FF, 300
    // is 2C 01 00 00, and 0x123456 is 56 34 12 00.
    const BYTE* bytes = reinterpret_cast<const BYTE*>(peer.block()) + 520;
    const BYTE expected[20] = {3, 0, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0, 1, 0, 0, 0, 0x56, 0x34, 0x12, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0) << "the block's bytes at 520";
}

TEST_F(DocumentEventTest, ForeignPrivatePartsLeaveTheLastSettingsLatched) {
    platform::VirtualClockScope clock;
    ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {ScriptedStatusPeer::Mode::Silent});
    ASSERT_NE(peer.block(), nullptr);
    DriverDevMode ours = MessagesOn();
    // Latches x = -20 from this driver's own device mode before the foreign ones arrive.
    ASSERT_EQ(CreateDc(&ours), 1);
    struct Case {
        const char* name;
        WORD extra;
        DWORD signature;
    };
    const Case cases[] = {
        {"another driver's signature", 1752, 0x12345678u},
        {"private part too short", 1000, PRIVATE_DEVMODE_SIGNATURE},
        {"no private part", 0, PRIVATE_DEVMODE_SIGNATURE},
    };
    for (const auto& c : cases) {
        // Each foreign mode carries x = 77, so latching any of them would show in the block.
        DriverDevMode foreign = MessagesOn();
        foreign.priv.msg_horizontal = 77;
        foreign.priv.signature = c.signature;
        foreign.dm.dmDriverExtra = c.extra;
        ASSERT_EQ(CreateDc(&foreign), 1) << c.name;
    }
    // A creation with no device mode also keeps the earlier latch.
    ASSERT_EQ(CreateDc(nullptr), 1);
    ASSERT_EQ(StartDocPost(), 1);
    EXPECT_EQ(peer.block()->settings.x, -20) << "the settings of the last device mode of this driver";
}

TEST_F(DocumentEventTest, MessagesOffWritesNothingAndStartsNothing) {
    platform::VirtualClockScope clock;
    ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {ScriptedStatusPeer::Mode::Silent});
    ASSERT_NE(peer.block(), nullptr);
    InstallMonitor();
    // A copy of the whole block, compared afterwards to show nothing in it changed.
    const StatusMonitorBlock before = *peer.block();
    DriverDevMode dm = MessagesOn();
    dm.priv.msg_dispmsg = 0;
    ASSERT_EQ(CreateDc(&dm), 1);
    ASSERT_EQ(StartDocPost(), 1);
    EXPECT_EQ(std::memcmp(peer.block(), &before, sizeof before), 0);
    // Waits 200 ms of real time, long enough for an installed monitor to leave its record, before
    // checking that it did not run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(machine.Host(kMonitorRecord)));
}

TEST_F(DocumentEventTest, DocumentStartRunsTheMonitorWithTheQuotedPrinterName) {
    InstallMonitor();
    DriverDevMode dm = MessagesOn();
    // With no peer, the status mutex is tried 12 times, so 11 waits of 250 ms advance the virtual
    // clock to 2750 ms.
    platform::VirtualClockScope clock;  // no peer: 12 attempts at the status mutex, in virtual time
    ASSERT_EQ(CreateDc(&dm), 1);
    ASSERT_EQ(StartDocPost(), 1);
    EXPECT_EQ(clock.Now(), 11u * 250u);
    const std::u16string record = MonitorRecord();
    ASSERT_FALSE(record.empty()) << "the monitor did not run";
    // The record's first line is the started program's path and the rest is the command line.
    const size_t newline = record.find(u'\n');
    EXPECT_EQ(lstrcmpiW(record.substr(0, newline).c_str(), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEsm.exe"), 0);
    EXPECT_EQ(record.substr(newline + 1), u"\"RT-310 Series\"\n");
}

TEST_F(DocumentEventTest, MonitorFolderOfTheDescriptionIsUsed) {
    // The monitor folder and program name come from the description, replacing the driver folder
    // and RT310VEsm.exe.
    UseDescription(DescriptionBuilder::Minimal()
                       .Text(FEATURE_MONITOR_FOLDER, u"C:\\Monitor\\")
                       .Text(FEATURE_MONITOR_PROGRAM, u"watch.exe"));
    std::error_code ec;
    std::filesystem::create_directories(machine.Host("C:\\Monitor"), ec);
    std::filesystem::copy_file(testing_support::BuildBinDir() / "ui_test_monitor", machine.Host("C:\\Monitor\\watch.exe"), ec);
    ASSERT_FALSE(ec) << ec.message();
    platform::VirtualClockScope clock;
    DriverDevMode dm = MessagesOn();
    ASSERT_EQ(CreateDc(&dm), 1);
    ASSERT_EQ(StartDocPost(), 1);
    const std::u16string record = MonitorRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(lstrcmpiW(record.substr(0, record.find(u'\n')).c_str(), u"C:\\Monitor\\watch.exe"), 0);
}

TEST_F(DocumentEventTest, MissingMonitorProgramLetsTheJobGoOn) {
    platform::VirtualClockScope clock;
    ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {ScriptedStatusPeer::Mode::Silent});
    DriverDevMode dm = MessagesOn();
    ASSERT_EQ(CreateDc(&dm), 1);
    // The leak baseline is taken just before the document start, so only what that call leaves
    // open counts.
    LeakBaseline leaks;
    EXPECT_EQ(StartDocPost(), 1);
    // The status block is still written when no monitor program is installed, and the event still
    // answers 1.
    EXPECT_EQ(peer.block()->settings.x, -20) << "the block is written all the same";
    leaks.Expect();
}

// A real document through GDI: GDI raises the events itself (the library latches the
// device mode's message settings at the context's creation, writes them into the status block
// and starts the monitor at the document's start), and the job goes on to the end.
TEST_F(DocumentEventTest, EventsInOrderAroundARealPrintJob) {
    InstallMonitor();
    platform::VirtualClockScope clock;
    // This peer answers at once, so the real job does not wait on the status exchange.
    ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {ScriptedStatusPeer::Mode::ImmediateDone});
    DriverDevMode dm = MessagesOn();
    // GDI raises the creation event itself here, latching the settings from dm.
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &dm.dm);
    ASSERT_NE(dc, nullptr);
    // Checked before StartDocW, because the monitor is started only at the document's start.
    EXPECT_TRUE(MonitorRecord().empty()) << "nothing starts before the document";
    DOCINFOW doc{sizeof doc, u"events", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));

    EXPECT_EQ(peer.block()->settings.mode, 3);
    EXPECT_EQ(peer.block()->settings.x, -20);
    const std::u16string record = MonitorRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.substr(record.find(u'\n') + 1), u"\"RT-310 Series\"\n");
}

}  // namespace
}  // namespace ui_test
