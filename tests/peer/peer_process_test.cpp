// The real peer program on an installed machine: jobs delivered to the port come out in the
// tray as PNGs of their sheets, counters and ribbon move, the status block's bits and its
// three handshakes behave, every fault holds the job until cleared, bad jobs raise an error
// state without stopping the peer, and a peer stopped, killed or doubled loses nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <sqlite3.h>

#include "peer/job_reader.h"
#include "peer_fixture.h"
#include "pictures/picture_io.h"

namespace peer_test {
namespace {

// The handshake as a requester runs it, polling every 5 ms: whether busy was seen and done.
struct HandshakeSeen {
    bool busy = false;
    bool done = false;
};
HandshakeSeen RunHandshake(HANDLE mutex, StatusMonitorBlock* block, const HandshakeBits& bits,
                           std::chrono::milliseconds limit) {
    HandshakeSeen seen;
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    block->flags = (block->flags | bits.request) & ~(bits.busy | bits.done);
    ReleaseMutex(mutex);
    Eventually(
        [&] {
            DWORD flags = ReadStatusFlags(block);
            seen.busy = seen.busy || (flags & bits.busy);
            seen.done = (flags & bits.done) != 0;
            return seen.done;
        },
        limit);
    return seen;
}

using PeerProcessTest = PeerTest;

TEST_F(PeerProcessTest, DeliveredJobComesOutInTheTrayAsThePngOfItsSheet) {
    const fs::path job = MakeJobFile(1);
    const std::string bytes = Slurp(job);
    const jobdecode::Job decoded = jobdecode::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(decoded.Ok());
    StartPeer({"--sheet-time", "0", "--ribbon", "300"});
    const fs::path atPort = Deliver(job, 500);

    ASSERT_TRUE(Eventually([&] { return !fs::exists(atPort) && fs::exists(TraySheet(500, 1)); }));
    pictures::Picture sheet;
    std::string error;
    ASSERT_TRUE(pictures::ReadPicture(TraySheet(500, 1), sheet, error)) << error;
    const jobdecode::Page& page = decoded.pages[0];
    ASSERT_EQ(sheet.width(), page.width);
    ASSERT_EQ(sheet.height(), page.height);
    size_t differ = 0;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            differ += sheet.pixel(x, y)[1] != page.raster[size_t(y) * page.width + x];
    EXPECT_EQ(differ, 0u);
    EXPECT_TRUE(Eventually([&] { return Dword(PD_TOTAL_PRINT) == 1 && Dword(PD_TOTAL_PRINT_HEAD) == 1; }));
    WORD ribbon = 0;
    EXPECT_TRUE(ReadValue(PD_RIBBON_REMAIN, &ribbon, 2));
    EXPECT_EQ(ribbon, 299);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(PeerProcessTest, PrintingThroughTheDriverWithThePeerRunning) {
    StartPeer({"--sheet-time", "0"});
    ASSERT_TRUE(OpenBlock());
    const int job = PrintPages(2);
    ASSERT_GT(job, 0);
    EXPECT_TRUE(Eventually([&] { return fs::exists(TraySheet(job, 2)) && !fs::exists(PortFile(job)); }));
    EXPECT_TRUE(fs::exists(TraySheet(job, 1)));
    EXPECT_TRUE(Eventually([&] { return Dword(PD_TOTAL_PRINT) == 2; }));
    // The driver's page-started bit is the driver's: the peer keeps it.
    EXPECT_TRUE(Flags() & SMF_PAGE_STARTED);
    EXPECT_TRUE(Eventually([&] { return (Flags() & SMF_DEVICE_JOB) == 0; }));
}

// A page's copy count makes as many sheets: each a PNG of its own, of its own page, counted,
// and paid for with a print of ribbon and a sheet of paper.
TEST_F(PeerProcessTest, EachCopyOfAPageIsASheetOfItsOwn) {
    const fs::path job = MakeJobFile(2, kPaper4x6, 2);
    StartPeer({"--sheet-time", "0", "--ribbon", "300", "--sheets", "10"});
    const fs::path atPort = Deliver(job, 1500);
    ASSERT_TRUE(Eventually([&] { return !fs::exists(atPort); }));
    EXPECT_EQ(TrayCount(), 4u);
    for (int page : {1, 2})
        for (int copy : {1, 2}) EXPECT_TRUE(fs::exists(TraySheet(1500, page, copy))) << page << "/" << copy;
    // The pictures differ from page to page: each copy is of its own page.
    EXPECT_EQ(Slurp(TraySheet(1500, 1, 2)), Slurp(TraySheet(1500, 1, 1)));
    EXPECT_EQ(Slurp(TraySheet(1500, 2, 2)), Slurp(TraySheet(1500, 2, 1)));
    EXPECT_NE(Slurp(TraySheet(1500, 2, 1)), Slurp(TraySheet(1500, 1, 1)));
    EXPECT_TRUE(Eventually([&] { return Dword(PD_TOTAL_PRINT) == 4 && Dword(PD_TOTAL_PRINT_HEAD) == 4; }));
    WORD ribbon = 0;
    EXPECT_TRUE(Eventually([&] { return ReadValue(PD_RIBBON_REMAIN, &ribbon, 2) && ribbon == 296; })) << ribbon;
    // The state file follows the printer a moment later.
    EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["sheets_loaded"] == "6"; }))
        << peer::ReadState(id.peerFolder)["sheets_loaded"];
}

// A hold between the copies of one page (a jam at sheet 2 of 3, the paper running out after
// 2): once cleared, the copies left are printed; none is lost and none printed twice.
TEST_F(PeerProcessTest, AHoldDuringTheCopiesOfAPageLosesAndDoublesNone) {
    const fs::path job = MakeJobFile(1, kPaper4x6, 3);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> command;
        DWORD status;
        int before;  // copies in the tray while held
    } kCases[] = {
        {"a jam at sheet 2 of 3", {"--sheet-time", "0"}, {"fault", "jam", "2"}, 258, 1},
        {"paper end after 2 sheets", {"--sheet-time", "0", "--sheets", "2"}, {}, 267, 2},
    };
    int jobId = 1600;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Child& child = StartPeer(c.args);
        const DWORD printedBefore = Dword(PD_TOTAL_PRINT);
        if (!c.command.empty()) {
            ASSERT_EQ(Command(c.command).rfind("ok", 0), 0u);
        }
        const fs::path atPort = Deliver(job, ++jobId);
        ASSERT_TRUE(StatusBecomes(c.status));
        for (int copy = 1; copy <= 3; ++copy) EXPECT_EQ(fs::exists(TraySheet(jobId, 1, copy)), copy <= c.before) << copy;
        EXPECT_TRUE(fs::exists(atPort));

        ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
        ASSERT_TRUE(Eventually([&] { return !fs::exists(atPort); }));
        for (int copy = 1; copy <= 3; ++copy) EXPECT_TRUE(fs::exists(TraySheet(jobId, 1, copy))) << copy;
        EXPECT_FALSE(fs::exists(TraySheet(jobId, 1, 4)));
        EXPECT_TRUE(Eventually([&] { return Dword(PD_TOTAL_PRINT) == printedBefore + 3; }))
            << Dword(PD_TOTAL_PRINT) - printedBefore;
        EXPECT_TRUE(StatusBecomes(0));
        StopPeer(child);
    }
}

// Jobs waiting at the port are printed in the order they were sent, by job id, also where
// their names sort the other way as text (job 1000000 after job 999999).
TEST_F(PeerProcessTest, WaitingJobsArePrintedInTheOrderTheyWereSent) {
    const fs::path job = MakeJobFile(1);
    StartPeer({"--sheet-time", "0"});
    ASSERT_EQ(Command({"fault", "offline"}).rfind("ok", 0), 0u);
    ASSERT_TRUE(StatusBecomes(256));
    const int kSent[] = {999999, 1000000, 1000010};
    for (int jobId : kSent) Deliver(job, jobId);
    ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
    // The peer takes a job from the port before it logs the job printed: what is checked here
    // is the log, so the wait is for its three lines.
    auto printedAt = [&](const std::string& log, int jobId) {
        return log.find("job " + PortFile(jobId).filename().string() + " printed");
    };
    std::string log;
    ASSERT_TRUE(Eventually([&] {
        log = Slurp(peer::LogFile(id));
        return std::all_of(std::begin(kSent), std::end(kSent),
                           [&](int jobId) { return printedAt(log, jobId) != std::string::npos; });
    })) << log;
    EXPECT_EQ(TrayCount(), 3u);
    EXPECT_TRUE(peer::WaitingJobs(id.portFolder).empty());
    size_t previous = 0;
    for (int jobId : kSent) {
        SCOPED_TRACE(jobId);
        const size_t printed = printedAt(log, jobId);
        EXPECT_GT(printed, previous) << log;
        previous = printed;
    }
}

TEST_F(PeerProcessTest, PrinterDataValuesAreWrittenWithTheirExactSizes) {
    // Before the start: one value of the wrong size, one setting kept from the user.
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, &all));
    const BYTE two[2] = {1, 0};
    const DWORD tone = 7;
    ASSERT_EQ(SetPrinterDataW(printer, PD_MOUNTED_MEDIA_ID, REG_BINARY, two, 2), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(SetPrinterDataW(printer, PD_SETTING_COPIES, REG_BINARY, two, 2), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(SetPrinterDataW(printer, PD_SETTING_TONE, REG_DWORD, reinterpret_cast<const BYTE*>(&tone), 4),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(printer);

    StartPeer({"--media", "5x7", "--ribbon", "42"});
    const struct {
        const char16_t* name;
        DWORD size;
        DWORD expected;
    } kValues[] = {
        {PD_IS_USB_PORT, 4, 1},          {PD_PRINTER_STATUS, 4, 0},     {PD_MOUNTED_MEDIA_ID, 1, 2},
        {PD_RIBBON_REMAIN, 2, 42},       {PD_FIRMWARE_VERSION, 2, 0x0100}, {PD_TOTAL_PRINT, 4, 0},
        {PD_TOTAL_PRINT_HEAD, 4, 0},     {PD_SETTING_COPIES, 4, 1},     {PD_SETTING_ENLARGE, 1, 0},
        {PD_SETTING_GAMMASEL, 1, 0},     {PD_SETTING_TONE, 4, 7},       {PD_SETTING_SHARPNESS, 4, 0},
        {PD_SETTING_BORDER, 1, 0},
    };
    for (const auto& v : kValues) {
        SCOPED_TRACE(platform::ToUtf8(v.name));
        DWORD value = 0;
        EXPECT_TRUE(ReadValue(v.name, &value, v.size));
        EXPECT_EQ(value, v.expected);
    }
    HANDLE reader = nullptr;
    ASSERT_TRUE(OpenPrinterW(kPrinter, &reader, nullptr));
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(reader, PD_DEVICE_ID, &type, nullptr, 0, &needed), DWORD(ERROR_MORE_DATA));
    std::vector<BYTE> id(needed);
    EXPECT_EQ(GetPrinterDataW(reader, PD_DEVICE_ID, &type, id.data(), needed, &needed), DWORD(ERROR_SUCCESS));
    ClosePrinter(reader);
    EXPECT_NE(std::string(id.begin(), id.end()).find("MDL:RT-310 Series;"), std::string::npos);

    // Values removed or spoilt while the peer runs are whole again after the next refresh.
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, &all));
    EXPECT_EQ(DeletePrinterDataW(printer, PD_PRINTER_STATUS), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(DeletePrinterDataW(printer, PD_SETTING_BORDER), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(SetPrinterDataW(printer, PD_RIBBON_REMAIN, REG_DWORD, reinterpret_cast<const BYTE*>(&tone), 4),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(printer);
    ASSERT_TRUE(OpenBlock());
    EXPECT_TRUE(RunHandshake(mutex, block, kRefreshBits, std::chrono::milliseconds(10000)).done);
    for (const auto& v : kValues) {
        SCOPED_TRACE(platform::ToUtf8(v.name));
        DWORD value = 0;
        EXPECT_TRUE(ReadValue(v.name, &value, v.size));
        EXPECT_EQ(value, v.expected);
    }
}

TEST_F(PeerProcessTest, HandshakesFollowTheChosenBehaviour) {
    StartPeer();
    ASSERT_TRUE(OpenBlock());
    const struct {
        const char* name;
        std::vector<std::string> command;
        bool busy, done;
    } kCases[] = {
        {"immediate", {"fault", "immediate"}, false, true},
        {"busy three times", {"fault", "busy", "3"}, true, true},
        {"silent", {"fault", "silent"}, false, false},
        {"cleared: immediate again", {"clear"}, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Command(c.command).rfind("ok", 0), 0u);
        for (const HandshakeBits& bits : {kRefreshBits, kDeviceCancelBits, kSpoolerCancelBits}) {
            HandshakeSeen seen = RunHandshake(mutex, block, bits, std::chrono::milliseconds(c.done ? 10000 : 500));
            EXPECT_EQ(seen.done, c.done);
            if (c.busy) {
                EXPECT_TRUE(seen.busy);
            }
            // An answered request is taken down, so it is not answered twice.
            if (c.done) {
                EXPECT_FALSE(Flags() & bits.request);
            }
        }
    }
    // Absent: the block's names go once nobody holds them; they come back when told.
    ASSERT_EQ(Command({"fault", "absent"}).rfind("ok", 0), 0u);
    CloseBlock();
    WCHAR mutexName[STATUS_NAME_CHARS], memoryName[STATUS_NAME_CHARS];
    ASSERT_TRUE(FormStatusMonitorNames(u"RT310VE", u"USB001", mutexName, memoryName));
    EXPECT_TRUE(Eventually([&] {
        HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName);
        if (m) CloseHandle(m);
        return m == nullptr;
    }));
    ASSERT_EQ(Command({"fault", "immediate"}).rfind("ok", 0), 0u);
    EXPECT_TRUE(Eventually([&] { return OpenBlock(); }));
    EXPECT_TRUE(RunHandshake(mutex, block, kRefreshBits, std::chrono::milliseconds(10000)).done);
}

TEST_F(PeerProcessTest, RefreshKeepsTheGraphicsLibrarysBits) {
    StartPeer();
    ASSERT_TRUE(OpenBlock());
    const DWORD theirs = SMF_MANAGER_ATTACHED | SMF_MESSAGE_SHOWN | SMF_MEDIA_MISMATCH | SMF_PAGE_STARTED |
                         SMF_CHART_REFUSED;
    OrFlags(theirs);
    EXPECT_TRUE(RunHandshake(mutex, block, kRefreshBits, std::chrono::milliseconds(10000)).done);
    EXPECT_EQ(Flags() & theirs, theirs);
    EXPECT_EQ(Flags() & (SMF_DEVICE_JOB | SMF_STATUS_VARIANT), 0u);
}

TEST_F(PeerProcessTest, DeviceCancelRemovesTheHeldJob) {
    const fs::path job = MakeJobFile(1);
    StartPeer({"--sheet-time", "0"});
    ASSERT_TRUE(OpenBlock());
    ASSERT_EQ(Command({"fault", "jam", "1"}).rfind("ok", 0), 0u);
    const fs::path atPort = Deliver(job, 600);
    ASSERT_TRUE(StatusBecomes(258));
    EXPECT_TRUE(Eventually([&] { return (Flags() & SMF_DEVICE_JOB) != 0; }));
    EXPECT_TRUE(fs::exists(atPort));

    EXPECT_TRUE(RunHandshake(mutex, block, kDeviceCancelBits, std::chrono::milliseconds(10000)).done);
    EXPECT_FALSE(fs::exists(atPort));
    EXPECT_FALSE(Flags() & SMF_DEVICE_JOB);
    EXPECT_EQ(TrayCount(), 0u);
    // The jam itself stays until it is cleared.
    EXPECT_EQ(Status(), 258u);
    ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
    EXPECT_TRUE(StatusBecomes(0));
}

// With how each job ended the printer records the sheets it put out of the sheets the job
// makes: the job's own count, whatever the tray holds of older jobs.
TEST_F(PeerProcessTest, EachJobsEndIsRecordedWithTheSheetsItPutOut) {
    const fs::path twoSheets = MakeJobFile(2);
    const fs::path notAJob = scratch / "not-a-job.prn";
    std::ofstream(notAJob) << "no printer job stream";
    const struct {
        const char* name;
        const fs::path& file;
        int jamAtSheet;  // 0: none; else the job is cancelled on the device, held there
        const char* end;
        const char* sheets;
    } kCases[] = {
        {"printed", twoSheets, 0, "printed", "2/2"},
        {"cancelled before its first sheet", twoSheets, 1, "cancelled on the device", "0/2"},
        {"cancelled after its first sheet", twoSheets, 2, "cancelled on the device", "1/2"},
        {"rejected", notAJob, 0, "rejected: ", "0/0"},
    };
    StartPeer({"--sheet-time", "0"});
    ASSERT_TRUE(OpenBlock());
    int jobId = 1700;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string name = PortFile(++jobId).filename().string();
        if (c.jamAtSheet) {
            ASSERT_EQ(Command({"fault", "jam", std::to_string(c.jamAtSheet)}).rfind("ok", 0), 0u);
        }
        Deliver(c.file, jobId);
        if (c.jamAtSheet) {
            ASSERT_TRUE(StatusBecomes(258));
            ASSERT_TRUE(Eventually([&] { return (Flags() & SMF_DEVICE_JOB) != 0; }));
            EXPECT_TRUE(RunHandshake(mutex, block, kDeviceCancelBits, std::chrono::milliseconds(10000)).done);
        }
        EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["ended_" + name].rfind(c.end, 0) == 0; }))
            << peer::ReadState(id.peerFolder)["ended_" + name];
        EXPECT_EQ(peer::ReadState(id.peerFolder)["sheets_of_" + name], c.sheets);
        ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
    }
}

// Job numbers start again with a new store: a job taken under the file name of an earlier
// job that ended has no end until it ends itself, so no one takes the earlier end for it.
TEST_F(PeerProcessTest, AJobTakenUnderAnEndedJobsNameHasNoEndUntilItEnds) {
    const fs::path oneSheet = MakeJobFile(1);
    StartPeer({"--sheet-time", "0"});
    ASSERT_TRUE(OpenBlock());
    const std::string name = PortFile(1900).filename().string();
    Deliver(oneSheet, 1900);
    ASSERT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["ended_" + name] == "printed"; }));

    ASSERT_EQ(Command({"fault", "jam", "1"}).rfind("ok", 0), 0u);
    Deliver(oneSheet, 1900);
    ASSERT_TRUE(StatusBecomes(258));
    ASSERT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["job"].rfind(name, 0) == 0; }));
    peer::StateMap held = peer::ReadState(id.peerFolder);
    EXPECT_EQ(held.count("ended_" + name), 0u) << held["ended_" + name];
    EXPECT_EQ(held.count("sheets_of_" + name), 0u) << held["sheets_of_" + name];

    ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
    EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["ended_" + name] == "printed"; }));
}

// A device-side cancel asked while the printer does not answer is the job's it held then: a
// job still on it when it answers again is cancelled; one that has left the printer by then
// (printed) drops the request, and the job printing then is not touched.
TEST_F(PeerProcessTest, AnUnansweredDeviceCancelTakesOnlyTheJobItWasAskedFor) {
    const fs::path twoSheets = MakeJobFile(2);
    const fs::path oneSheet = MakeJobFile(1);
    const struct {
        const char* name;
        bool askedJobPrintsFirst;  // the asked job prints whole before the printer answers
        const char* askedJobEnd;   // how the asked job ends
        const char* nextJobEnd;    // how the job printing when the printer answers ends ("": none)
        // The requester named the job it asks for: the job on the printer, or one that ended
        // before the request was set ("earlier"); nullptr: it named none, as the status manager.
        const char* named;
    } kCases[] = {
        {"the job is still on the printer", false, "cancelled on the device", "", nullptr},
        {"the job printed before the printer answered", true, "printed", "printed", nullptr},
        {"the named job is still on the printer", false, "cancelled on the device", "", "asked"},
        {"the named job ended before the request was set", false, "printed", "", "earlier"},
    };
    int jobId = 1100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Child& child = StartPeer({"--sheet-time", "1500"});
        ASSERT_TRUE(OpenBlock());
        const int asked = ++jobId;
        const std::string askedName = PortFile(asked).filename().string();
        Deliver(c.askedJobPrintsFirst ? oneSheet : twoSheets, asked);
        ASSERT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["job"].rfind(askedName, 0) == 0; }));
        ASSERT_EQ(Command({"fault", "silent"}).rfind("ok", 0), 0u);
        const std::string earlierName = PortFile(asked - 1).filename().string();
        const bool namesEarlier = c.named && std::string(c.named) == "earlier";
        if (c.named) {
            ASSERT_TRUE(peer::NameCancelledJob(id.peerFolder, namesEarlier ? earlierName : askedName));
        }
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        block->flags = (block->flags | SMF_DEVICE_CANCEL_REQUEST) & ~(SMF_DEVICE_CANCEL_BUSY | SMF_DEVICE_CANCEL_DONE);
        ReleaseMutex(mutex);
        const std::string cancelFor = namesEarlier ? earlierName : askedName;
        EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["device_cancel_for"] == cancelFor; }))
            << peer::ReadState(id.peerFolder)["device_cancel_for"];
        const int next = ++jobId;
        const std::string nextName = PortFile(next).filename().string();
        if (c.askedJobPrintsFirst) {
            ASSERT_TRUE(Eventually([&] { return !fs::exists(PortFile(asked)); }));
            Deliver(twoSheets, next);
            ASSERT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["job"].rfind(nextName, 0) == 0; }));
        }
        // The printer answers again.
        ASSERT_EQ(Command({"fault", "immediate"}).rfind("ok", 0), 0u);
        EXPECT_TRUE(Eventually([&] { return (Flags() & SMF_DEVICE_CANCEL_DONE) != 0; }));
        EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["ended_" + askedName] == c.askedJobEnd; }))
            << peer::ReadState(id.peerFolder)["ended_" + askedName];
        if (*c.nextJobEnd) {
            EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["ended_" + nextName] == c.nextJobEnd; }))
                << peer::ReadState(id.peerFolder)["ended_" + nextName];
            EXPECT_TRUE(fs::exists(TraySheet(next, 2)));
        }
        if (c.askedJobPrintsFirst) {
            EXPECT_TRUE(fs::exists(TraySheet(asked, 1)));
        }
        if (namesEarlier) {
            EXPECT_TRUE(fs::exists(TraySheet(asked, 2))) << "the job on the printer was cancelled";
        }
        EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["device_cancel_for"] == "none"; }));
        CloseBlock();
        StopPeer(child);
    }
}

TEST_F(PeerProcessTest, SpoolerCancelRemovesThePrintersJobs) {
    const fs::path job = MakeJobFile(1);
    StartPeer({"--sheet-time", "0"});
    ASSERT_TRUE(OpenBlock());
    ASSERT_EQ(Command({"fault", "offline"}).rfind("ok", 0), 0u);
    ASSERT_TRUE(StatusBecomes(256));
    const fs::path waiting = Deliver(job, 700);
    // Pages "printhost decode --out" wrote beside it: not the printer's to remove.
    fs::path pages = waiting;
    pages += "-pages";
    fs::create_directories(pages);
    std::ofstream(pages / "page-001.png") << "png";
    // A job still being spooled by this process.
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"spooling"), nullptr, nullptr};
    DWORD spooling = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(spooling, 0u);
    EXPECT_FALSE(Flags() & SMF_DEVICE_JOB);

    EXPECT_TRUE(RunHandshake(mutex, block, kSpoolerCancelBits, std::chrono::milliseconds(10000)).done);
    EXPECT_FALSE(fs::exists(waiting));
    EXPECT_TRUE(fs::exists(pages / "page-001.png")) << "the pages decode wrote went with the job";
    BYTE buffer[4096];
    DWORD needed = 0;
    ASSERT_TRUE(GetJobW(printer, spooling, 1, buffer, sizeof buffer, &needed));
    EXPECT_TRUE(reinterpret_cast<JOB_INFO_1W*>(buffer)->Status & JOB_STATUS_DELETING);
    EXPECT_FALSE(EndDocPrinter(printer));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    ClosePrinter(printer);
}

TEST_F(PeerProcessTest, EachFaultShowsAndHoldsTheJobUntilCleared) {
    const fs::path job = MakeJobFile(1);
    StartPeer({"--sheet-time", "0"});
    const struct {
        const char* kind;
        DWORD status;
    } kFaults[] = {
        {"offline", 256},   {"jam", 258},        {"door-open", 263}, {"no-paper", 266},
        {"paper-end", 267}, {"ribbon-end", 260}, {"cooling", 272},   {"motor-error", 259},
    };
    int jobId = 800;
    for (const auto& f : kFaults) {
        SCOPED_TRACE(f.kind);
        ASSERT_EQ(Command({"fault", f.kind, "1"}).rfind("ok", 0), 0u);
        const fs::path atPort = Deliver(job, ++jobId);
        ASSERT_TRUE(StatusBecomes(f.status));
        // Held: nothing printed, the job still waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(fs::exists(atPort));
        EXPECT_FALSE(fs::exists(TraySheet(jobId, 1)));
        ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
        EXPECT_TRUE(Eventually([&] { return fs::exists(TraySheet(jobId, 1)) && !fs::exists(atPort); }));
        EXPECT_TRUE(StatusBecomes(0));
    }
}

TEST_F(PeerProcessTest, PaperAndRibbonRunOutAndAreRefilledByClear) {
    const fs::path job = MakeJobFile(2);
    const struct {
        const char* name;
        std::vector<std::string> args;
        DWORD status;
    } kCases[] = {
        {"paper", {"--sheet-time", "0", "--sheets", "1"}, 267},
        {"ribbon", {"--sheet-time", "0", "--ribbon", "1"}, 260},
    };
    int jobId = 900;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Child& child = StartPeer(c.args);
        const fs::path atPort = Deliver(job, ++jobId);
        ASSERT_TRUE(StatusBecomes(c.status));
        EXPECT_TRUE(fs::exists(TraySheet(jobId, 1)));
        EXPECT_FALSE(fs::exists(TraySheet(jobId, 2)));
        EXPECT_TRUE(fs::exists(atPort));
        ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
        EXPECT_TRUE(Eventually([&] { return fs::exists(TraySheet(jobId, 2)) && !fs::exists(atPort); }));
        StopPeer(child);
    }
}

TEST_F(PeerProcessTest, MediaMismatchFoundByThePrinterIsItsOwnState) {
    const fs::path job = MakeJobFile(1);
    StartPeer({"--sheet-time", "0", "--media", "6x9"});
    ASSERT_TRUE(OpenBlock());
    const fs::path atPort = Deliver(job, 1000);
    ASSERT_TRUE(StatusBecomes(274));
    EXPECT_TRUE(Eventually([&] { return (Flags() & SMF_STATUS_VARIANT) != 0; }));
    EXPECT_FALSE(Flags() & SMF_MEDIA_MISMATCH);
    EXPECT_TRUE(fs::exists(atPort));
    EXPECT_TRUE(RunHandshake(mutex, block, kDeviceCancelBits, std::chrono::milliseconds(10000)).done);
    EXPECT_FALSE(fs::exists(atPort));
    EXPECT_TRUE(StatusBecomes(0));
    EXPECT_FALSE(Flags() & SMF_STATUS_VARIANT);
}

TEST_F(PeerProcessTest, UnreadableJobsRaiseAnErrorStateAndThePeerGoesOn) {
    const fs::path good = MakeJobFile(1);
    std::string bytes = Slurp(good);
    std::string otherModel = bytes;
    // The head line names the paper and its media: another model's paper.
    const std::string head = bytes.substr(0, bytes.find('\0'));
    const std::string count = head.substr(14, head.find(',', 14) - 14);
    std::string line = "JOBSIZE=PJL-H," + count + ",A5,9,9,9,9";
    std::memset(otherModel.data(), ' ', 255);
    std::memcpy(otherModel.data(), line.c_str(), line.size() + 1);
    const struct {
        const char* name;
        std::string bytes;
        DWORD status;
    } kCases[] = {
        {"garbage", std::string(5000, '\x5A'), 257},
        {"truncated", bytes.substr(0, bytes.size() / 2), 257},
        {"another model", otherModel, 276},
    };
    StartPeer({"--sheet-time", "0"});
    int jobId = 1100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch / (std::string("bad-") + std::to_string(jobId) + ".prn");
        std::ofstream(file, std::ios::binary) << c.bytes;
        const fs::path atPort = Deliver(file, ++jobId);
        ASSERT_TRUE(StatusBecomes(c.status));
        EXPECT_FALSE(fs::exists(atPort));
        EXPECT_EQ(Slurp(id.peerFolder / "Rejected" / atPort.filename()), c.bytes);
        Deliver(good, ++jobId);
        EXPECT_TRUE(Eventually([&] { return fs::exists(TraySheet(jobId, 1)); }));
        EXPECT_TRUE(StatusBecomes(0));
    }
}

TEST_F(PeerProcessTest, AJobStoppedMidwayGoesOnWithoutPrintingASheetTwice) {
    const fs::path job = MakeJobFile(3);
    const fs::path atPort = Deliver(job, 1200);  // waits at the port while no peer runs
    Child& first = StartPeer({"--sheet-time", "300"});
    ASSERT_TRUE(Eventually([&] { return fs::exists(TraySheet(1200, 1)); }));
    StopPeer(first);
    EXPECT_EQ(first.Wait(std::chrono::milliseconds(0)), 0);
    EXPECT_TRUE(fs::exists(atPort));
    EXPECT_EQ(Status(), 256u);  // no printer behind the port

    StartPeer({"--sheet-time", "0"});
    EXPECT_TRUE(Eventually([&] { return fs::exists(TraySheet(1200, 3)) && !fs::exists(atPort); }));
    EXPECT_EQ(TrayCount(), 3u);
    EXPECT_TRUE(Eventually([&] { return Dword(PD_TOTAL_PRINT) == 3; }));
}

// The spooler-side cancel takes the jobs waiting at the port, not the one the device holds:
// that one is the device's to cancel.
TEST_F(PeerProcessTest, SpoolerCancelLeavesTheJobTheDeviceHasTaken) {
    const fs::path job = MakeJobFile(1);
    StartPeer({"--sheet-time", "0"});
    ASSERT_TRUE(OpenBlock());
    ASSERT_EQ(Command({"fault", "jam", "1"}).rfind("ok", 0), 0u);
    const fs::path taken = Deliver(job, 800);
    ASSERT_TRUE(StatusBecomes(258));
    ASSERT_TRUE(Eventually([&] { return (Flags() & SMF_DEVICE_JOB) != 0; }));
    const fs::path waiting = Deliver(job, 801);

    EXPECT_TRUE(RunHandshake(mutex, block, kSpoolerCancelBits, std::chrono::milliseconds(10000)).done);
    EXPECT_FALSE(fs::exists(waiting));
    EXPECT_TRUE(fs::exists(taken));
    EXPECT_TRUE(Flags() & SMF_DEVICE_JOB);
    ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
    EXPECT_TRUE(Eventually([&] { return !fs::exists(taken); }));
    EXPECT_EQ(TrayCount(), 1u);
}

// A job that left the port while the printer was off (cancelled) leaves no record of its
// progress once the printer is on again; a job whose file goes while it prints ends there.
TEST_F(PeerProcessTest, AJobGoneFromThePortLeavesNothingBehind) {
    const fs::path job = MakeJobFile(3);
    const fs::path atPort = Deliver(job, 1300);
    Child& first = StartPeer({"--sheet-time", "300"});
    ASSERT_TRUE(Eventually([&] { return fs::exists(TraySheet(1300, 1)); }));
    StopPeer(first);
    const fs::path progress = peer::WorkFolder(id.peerFolder) / "001300.progress";
    ASSERT_TRUE(fs::exists(progress));
    // Pages "printhost decode --out" wrote beside the job: not the printer's to remove.
    fs::path pages = atPort;
    pages += "-pages";
    fs::create_directories(pages);
    std::ofstream(pages / "page-001.png") << "png";
    fs::remove(atPort);
    StartPeer({"--sheet-time", "0"});
    EXPECT_TRUE(Eventually([&] { return !fs::exists(progress); }));

    ASSERT_EQ(Command({"fault", "jam", "2"}).rfind("ok", 0), 0u);
    const fs::path second = Deliver(job, 1301);
    ASSERT_TRUE(Eventually([&] { return fs::exists(TraySheet(1301, 1)); }));
    ASSERT_TRUE(StatusBecomes(258));
    fs::remove(second);  // cancelled in the queue while the device holds it
    ASSERT_EQ(Command({"clear"}).rfind("ok", 0), 0u);
    EXPECT_TRUE(Eventually([&] { return peer::ReadState(id.peerFolder)["last_job"].rfind("001301.prn cancelled", 0) == 0; }))
        << Slurp(id.peerFolder / "peer.log");
    EXPECT_FALSE(fs::exists(TraySheet(1301, 2)));
    EXPECT_FALSE(fs::exists(peer::WorkFolder(id.peerFolder) / "001301.progress"));
    EXPECT_TRUE(fs::exists(pages / "page-001.png")) << "the pages decode wrote went with the job";
}

TEST_F(PeerProcessTest, ASecondPeerForThePrinterIsRefused) {
    Child& first = StartPeer();
    Child second;
    ASSERT_TRUE(second.Spawn(testing_support::BuildBinDir() / "rt310peer", {}, scratch / "second.err"));
    EXPECT_EQ(second.Wait(std::chrono::milliseconds(15000)), 4);
    EXPECT_NE(second.Errors().find("already runs"), std::string::npos) << second.Errors();
    EXPECT_EQ(peer::RunningPeer(id.peerFolder), first.pid());
}

// Whoever looks at the printer's lock file while the printer starts (a status reader, a
// backup, an editor) keeps it from starting no more than its looks do: only a running printer
// holds the printer.
TEST_F(PeerProcessTest, AProcessLookingAtTheLockFileKeepsNoPrinterFromStarting) {
    fs::create_directories(id.peerFolder);
    const int look = ::open((id.peerFolder / "peer.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(look, 0);
    ASSERT_EQ(::flock(look, LOCK_SH), 0);
    EXPECT_FALSE(peer::RunningPeer(id.peerFolder));
    Child& child = StartPeer();
    EXPECT_EQ(peer::RunningPeer(id.peerFolder), child.pid()) << child.Errors();
    ::close(look);
}

TEST_F(PeerProcessTest, ABlockLeftByAKilledPeerIsTakenOver) {
    Child& first = StartPeer();
    ASSERT_TRUE(OpenBlock());  // keeps the names alive after the peer dies
    OrFlags(SMF_PAGE_STARTED);
    first.Kill();
    ASSERT_TRUE(Eventually([&] { return !peer::RunningPeer(id.peerFolder); }));
    // What the dead peer left: its own bit and a busy answer that nobody will finish.
    OrFlags(SMF_DEVICE_JOB | SMF_REFRESH_BUSY);

    StartPeer();
    EXPECT_NE(Slurp(peer::LogFile(id)).find("took over"), std::string::npos);
    EXPECT_FALSE(Flags() & (SMF_DEVICE_JOB | SMF_REFRESH_BUSY));
    EXPECT_TRUE(Flags() & SMF_PAGE_STARTED);
    EXPECT_TRUE(RunHandshake(mutex, block, kRefreshBits, std::chrono::milliseconds(10000)).done);
}

TEST_F(PeerProcessTest, ThePortFolderRemovedUnderThePeer) {
    const fs::path job = MakeJobFile(1);
    Child& child = StartPeer({"--sheet-time", "0"});
    fs::remove_all(id.portFolder);
    EXPECT_TRUE(Eventually([&] { return Slurp(peer::LogFile(id)).find("is missing") != std::string::npos; }));
    EXPECT_EQ(peer::RunningPeer(id.peerFolder), child.pid());
    Deliver(job, 1300);
    EXPECT_TRUE(Eventually([&] { return fs::exists(TraySheet(1300, 1)); }));
}

TEST_F(PeerProcessTest, AStoreBusyForAWhileDelaysTheCountersButLosesNothing) {
    const fs::path job = MakeJobFile(2);
    StartPeer({"--sheet-time", "0"});
    // Another process's write transaction holds the store while the job is printed.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((machine.root() / "machine.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Deliver(job, 1400);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_TRUE(Eventually([&] { return fs::exists(TraySheet(1400, 2)); }));
    EXPECT_TRUE(Eventually([&] { return Dword(PD_TOTAL_PRINT) == 2 && Status() == 0; }));
    EXPECT_EQ(peer::RunningPeer(id.peerFolder), peers.back()->pid());
}

}  // namespace
}  // namespace peer_test
