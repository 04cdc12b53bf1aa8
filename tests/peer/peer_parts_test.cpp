// The peer's parts on their own: the job reader's verdicts on good and bad job files, the
// status block server's take-over and its answers to work that needs more than one pass,
// and the one-peer-per-printer lock, also after its holder died.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "child_process.h"
#include "peer/codes.h"
#include "peer/control.h"
#include "peer/job_reader.h"
#include "peer/status_block.h"
#include "peer_fixture.h"

namespace peer_test {
namespace {

using PeerPartsTest = PeerTest;

TEST_F(PeerPartsTest, JobReaderVerdicts) {
    const fs::path good = MakeJobFile(2);
    const std::string bytes = Slurp(good);
    std::string bitmap(54, '\0');
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    const struct {
        const char* name;
        std::string bytes;
        uint32_t status;
        size_t pages;
    } kCases[] = {
        {"sound job", bytes, 0, 2},
        {"empty file", "", 257, 0},
        {"garbage", std::string(3000, '\x01'), 257, 0},
        {"truncated in the raster", bytes.substr(0, bytes.size() - 1000), 257, 0},
        {"missing its tail", bytes.substr(0, bytes.size() - 558), 257, 0},
        {"a bitmap stream", bitmap, 257, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch / "case.prn";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        peer::CheckedJob checked = peer::ReadJob(file, id.papers);
        EXPECT_EQ(checked.errorStatus, c.status) << checked.message;
        EXPECT_EQ(checked.errorStatus == 0 ? checked.job.pages.size() : 0u, c.pages);
        if (c.status) {
            EXPECT_FALSE(checked.message.empty());
        }
    }
    // The 4x6 paper prints on media 1 and 3.
    peer::CheckedJob checked = peer::ReadJob(good, id.papers);
    EXPECT_EQ(checked.paper, "4x6");
    const struct {
        uint8_t mounted;
        bool fits;
    } kMedia[] = {{1, true}, {3, true}, {2, false}, {4, false}, {255, false}};
    for (const auto& m : kMedia) EXPECT_EQ(peer::MediaFits(checked, m.mounted), m.fits) << int(m.mounted);
}

// Every copy of a page is a sheet, in printing order: all copies of a page before the next
// page; a copy count of 0 prints the page once.
TEST_F(PeerPartsTest, SheetsOfAJobAreItsPagesCopies) {
    const struct {
        const char* name;
        std::vector<uint32_t> copies;  // of each page
        std::vector<std::string> sheets;  // tray names of job 42, in printing order
    } kCases[] = {
        {"one page, one copy", {1}, {"000042-001-1.png"}},
        {"one page, three copies", {3}, {"000042-001-1.png", "000042-001-2.png", "000042-001-3.png"}},
        {"pages with their own counts", {2, 1, 3},
         {"000042-001-1.png", "000042-001-2.png", "000042-002-1.png", "000042-003-1.png", "000042-003-2.png",
          "000042-003-3.png"}},
        {"a count of 0", {0, 2}, {"000042-001-1.png", "000042-002-1.png", "000042-002-2.png"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        jobdecode::Job job;
        for (uint32_t copies : c.copies) {
            job.pages.emplace_back();
            job.pages.back().copies = copies;
        }
        ASSERT_EQ(peer::SheetCount(job), c.sheets.size());
        std::vector<std::string> names;
        for (size_t i = 0; i < c.sheets.size(); ++i)
            names.push_back(peer::SheetFile("tray", "000042.prn", peer::SheetAt(job, i)).filename().string());
        EXPECT_EQ(names, c.sheets);
    }
}

// The string naming each status code: its own for 0, 1 and 2, its number's below 256, the
// status code table's row from 256 to 278, none past the table.
TEST(PeerCodesTest, InformationTextOfEachStatus) {
    const struct {
        uint32_t status;
        uint32_t text;
    } kCases[] = {
        {0, 1120},   {1, 1121},   {2, 1199},   {3, 3},      {255, 255},  {256, 1122}, {258, 1124},
        {260, 1126}, {261, 1126}, {262, 1127}, {267, 1132}, {273, 1138}, {274, 1138}, {275, 5221},
        {278, 5224}, {279, 0},    {300, 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(peer::InformationTextId(c.status), c.text) << c.status;
}

TEST_F(PeerPartsTest, WaitingJobsAreTakenInJobOrderAndHalfWrittenOnesWait) {
    fs::create_directories(id.portFolder);
    // Job 1000000 sorts before job 999999 as text.
    for (const char* name : {"000010.prn", "1000000.prn", "000009.prn", "999999.prn", "000011.prn.partial", "notes.txt"})
        std::ofstream(id.portFolder / name) << "x";
    std::vector<std::string> names;
    for (const auto& p : peer::WaitingJobs(id.portFolder)) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"000009.prn", "000010.prn", "999999.prn", "1000000.prn"}));
    EXPECT_TRUE(peer::WaitingJobs(id.portFolder / "gone").empty());
}

TEST_F(PeerPartsTest, BlockServerTakesOverAndKeepsRequestersBusyUntilTheWorkIsDone) {
    // A block left behind, still held by this process as a status manager would hold it.
    WCHAR mutexName[STATUS_NAME_CHARS], memoryName[STATUS_NAME_CHARS];
    ASSERT_TRUE(FormStatusMonitorNames(u"RT310VE", u"USB009", mutexName, memoryName));
    HANDLE oldMutex = CreateMutexW(nullptr, FALSE, mutexName);
    HANDLE oldMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, STATUS_BLOCK_SIZE, memoryName);
    ASSERT_TRUE(oldMutex && oldMapping);
    auto* old = static_cast<StatusMonitorBlock*>(MapViewOfFile(oldMapping, FILE_MAP_ALL_ACCESS, 0, 0, STATUS_BLOCK_SIZE));
    ASSERT_NE(old, nullptr);
    old->flags = SMF_DEVICE_JOB | SMF_STATUS_VARIANT | SMF_REFRESH_BUSY | SMF_SPOOLER_CANCEL_DONE |
                 SMF_MANAGER_ATTACHED | SMF_MEDIA_MISMATCH | SMF_REFRESH_REQUEST;

    peer::StatusBlockServer server;
    bool tookOver = false;
    std::string error;
    ASSERT_TRUE(server.Open(u"RT310VE", u"USB009", tookOver, error)) << error;
    EXPECT_TRUE(tookOver);
    // The peer's own bits and answers are reset; the others' bits and pending requests stay.
    EXPECT_EQ(server.Flags(), SMF_MANAGER_ATTACHED | SMF_MEDIA_MISMATCH | SMF_REFRESH_REQUEST);
    EXPECT_TRUE(server.SetOwnBits(SMF_DEVICE_JOB | SMF_MEDIA_MISMATCH, SMF_DEVICE_JOB | SMF_STATUS_VARIANT));
    EXPECT_EQ(ReadStatusFlags(old) & (SMF_DEVICE_JOB | SMF_STATUS_VARIANT), SMF_DEVICE_JOB);

    // Work that takes three passes: the requester sees busy, then done.
    std::atomic<int> passes{0};
    peer::HandshakeHandlers handlers;
    handlers.refresh = [&] { return ++passes >= 3; };
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        uint64_t now = 0;
        while (!stop) {
            server.Serve(handlers, now += 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_TRUE(RunStatusHandshake(oldMutex, old, kRefreshBits, 5, 200));
    stop = true;
    serving.join();
    EXPECT_GE(passes.load(), 3);
    EXPECT_FALSE(ReadStatusFlags(old) & SMF_REFRESH_REQUEST);
    UnmapViewOfFile(old);
    CloseHandle(oldMapping);
    CloseHandle(oldMutex);
}

TEST_F(PeerPartsTest, OnePeerLockPerPrinterAndNoneAfterItsHolderDied) {
    const fs::path folder = scratch / "peer";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        peer::PeerLock lock;
        int holder = 0;
        std::string error;
        char ok = lock.Acquire(folder, holder, error) ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(peer::RunningPeer(folder), child);
    peer::PeerLock second;
    int holder = 0;
    std::string error;
    EXPECT_FALSE(second.Acquire(folder, holder, error));
    EXPECT_EQ(holder, child);

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(peer::RunningPeer(folder));
    EXPECT_TRUE(second.Acquire(folder, holder, error)) << error;
    EXPECT_EQ(peer::RunningPeer(folder), ::getpid());
}

}  // namespace
}  // namespace peer_test
