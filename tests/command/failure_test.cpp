// Failure injection: a WritePrinter call that fails or writes short, and each allocation of
// a job failing in turn. Results, the cancel of the spooler job, and nothing left behind.
#include "cmnd_test_support.h"
#include "platform/testhooks.h"

namespace cmnd_test {
namespace {

// Gives 24 bytes of 0x40, three per pixel of the 4 × 2 band described in the tests below.
PageSetup SmallPage() {
    PageSetup page;
    page.pixels = Bytes(24, 0x40);
    return page;
}

struct WriteFailureCase {
    int call;  // the failing WritePrinter call: 1 head, 2 page head, 3 and 4 rows, 5 page end, 6 tail
    // These are the values expected from StartPage, SendBand, EndPage and EndDoc when call fails.
    DWORD startPage, sendBand, endPage, endDoc;
};

class CommandWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

// Each case runs twice, once as a failed write and once as a short one, and both must give the
// same results.
TEST_P(CommandWriteFailure, NoSuccessAfterTheFailedWrite) {
    const WriteFailureCase& c = GetParam();
    for (bool shortWrite : {false, true}) {
        Sink sink;
        (shortWrite ? sink.shortOnCall : sink.failOnCall) = c.call;
        Capture capture(sink);
        JobResult r = RunJob(PlainDevMode(), {SmallPage()});
        SCOPED_TRACE(shortWrite ? "short write" : "failed write");
        EXPECT_EQ(r.startPage, std::vector<DWORD>{c.startPage});
        EXPECT_EQ(r.sendBand, std::vector<DWORD>{c.sendBand});
        EXPECT_EQ(r.endPage, std::vector<DWORD>{c.endPage});
        EXPECT_EQ(r.endDoc, c.endDoc);
        EXPECT_EQ(r.disable, 1u);
        // Nothing is tried after the failed call, and a write failure cancels nothing.
        EXPECT_EQ(sink.attempts, c.call);
        EXPECT_TRUE(sink.cancelledJobs.empty());
    }
}

// A failure at a call zeroes the step making it and every step after it, while earlier steps still
// return 1. Call 3, the first row, leaves StartPage at 1 and SendBand at 0.
INSTANTIATE_TEST_SUITE_P(Calls, CommandWriteFailure,
                         ::testing::Values(WriteFailureCase{1, 0, 0, 0, 0}, WriteFailureCase{2, 0, 0, 0, 0},
                                           WriteFailureCase{3, 1, 0, 0, 0}, WriteFailureCase{4, 1, 0, 0, 0},
                                           WriteFailureCase{5, 1, 1, 0, 0}, WriteFailureCase{6, 1, 1, 1, 0}));

// A one-page, two-row job makes six writes: head, page head, two rows, page end and tail.
TEST(CommandWriteFailure, NoFailureWritesSixCalls) {
    Sink sink;
    Capture capture(sink);
    JobResult r = RunJob(PlainDevMode(), {SmallPage()});
    EXPECT_EQ(r.endDoc, 1u);
    EXPECT_EQ(sink.attempts, 6);
}

// In bitmap mode a failed first write shows in StartPage and a failed second write does not.
// Either way EndPage and EndDoc return 0.
TEST(CommandWriteFailure, BitmapModeReportsAFailedWrite) {
    for (int call : {1, 2}) {
        Sink sink;
        sink.failOnCall = call;
        Capture capture(sink);
        DriverDevMode dm = PlainDevMode();
        dm.priv.flags |= DMPF_BITMAP_OUTPUT;
        JobResult r = RunJob(dm, {SmallPage()});
        EXPECT_EQ(r.startPage, std::vector<DWORD>{call == 1 ? 0u : 1u}) << call;
        EXPECT_EQ(r.endPage, std::vector<DWORD>{0}) << call;
        EXPECT_EQ(r.endDoc, 0u) << call;
    }
}

struct AllocationCase {
    const char* name;
    uint64_t failing;  // which allocation of the job fails
    bool enabled;
    DWORD startDoc, startPage, sendBand, endPage, endDoc;
    bool cancelled;
    size_t writes;
};

class CommandAllocationFailure : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(CommandAllocationFailure, ResultsCancelAndNoLeak) {
    const AllocationCase& c = GetParam();
    Sink sink;
    Capture capture(sink);
    DriverDevMode dm = PlainDevMode();
    // The buffer is static, so it outlives every job and exists before the baseline counts are
    // read.
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    size_t live = platform::testing::LiveAllocations();
    LONG ownLive = cmnd::sys::TestHooks().liveBlocks;
    PageSetup page = SmallPage();
    LONG size[2] = {page.width, page.height};
    CmndBandInfo info{0, 12, 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2}, 0};
    JobResult r;
    // The API is driven call by call, not through RunJob, so each return value and the band's last
    // error can be recorded while the nth allocation fails.
    DWORD bandError = 0;
    {
        platform::testing::FailNthAllocation fail(c.failing);
        HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
        r.enabled = job != nullptr;
        if (job) {
            r.startDoc = CmndStartDoc(job, nullptr, "Doc", 9);
            r.startPage.push_back(CmndStartPage(job, &dm.dm, size, &page.boxes, FALSE, 0, nullptr, 0));
            // The last error is cleared first, so bandError reflects only SendBand.
            SetLastError(0);
            r.sendBand.push_back(CmndSendBand(job, page.pixels.data(), &info));
            bandError = GetLastError();
            r.endPage.push_back(CmndEndPage(job));
            r.endDoc = CmndEndDoc(job);
            r.disable = CmndDisableExtPDEV(job);
        }
        // Fired confirms the job really reached the nth allocation, so the case tested a real
        // failure.
        EXPECT_TRUE(fail.Fired());
    }
    EXPECT_EQ(r.enabled, c.enabled);
    if (c.enabled) {
        EXPECT_EQ(r.startDoc, c.startDoc);
        EXPECT_EQ(r.startPage, std::vector<DWORD>{c.startPage});
        EXPECT_EQ(r.sendBand, std::vector<DWORD>{c.sendBand});
        // When StartPage succeeded but the band failed (the LineBuffer case), the band must report
        // ERROR_NOT_ENOUGH_MEMORY.
        if (!c.sendBand && c.startPage) {
            EXPECT_EQ(bandError, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        }
        EXPECT_EQ(r.endPage, std::vector<DWORD>{c.endPage});
        EXPECT_EQ(r.endDoc, c.endDoc);
        EXPECT_EQ(r.disable, 1u);
    }
    // The failures from OptionBuilder through PageHead cancel spooler job 9, the id given to
    // StartDoc. The other enabled failures finish without cancelling.
    EXPECT_EQ(sink.cancelledJobs, c.cancelled ? std::vector<DWORD>{9} : std::vector<DWORD>{});
    // writes counts sink calls: PageHead leaves 1 (the job head), LineBuffer 4 (no rows), and
    // DocumentName still writes all 6.
    EXPECT_EQ(sink.calls.size(), c.writes);
    // Both allocation counters must return to their baselines, so every failure path frees what it
    // allocated.
    EXPECT_EQ(platform::testing::LiveAllocations(), live);
    EXPECT_EQ(cmnd::sys::TestHooks().liveBlocks, ownLive);
}

// Allocations of a one-page job, in order: 1 job record, 2 document name, 3 option builder,
// 4 job language record, 5 command record, 6 job head block, 7 page head block, 8 line
// buffer, 9 page end block, 10 job tail block.
INSTANTIATE_TEST_SUITE_P(
    Allocations, CommandAllocationFailure,
    ::testing::Values(AllocationCase{"JobRecord", 1, false, 0, 0, 0, 0, 0, false, 0},
                      AllocationCase{"DocumentName", 2, true, 0, 1, 1, 1, 1, false, 6},
                      AllocationCase{"OptionBuilder", 3, true, 1, 0, 0, 0, 0, true, 0},
                      AllocationCase{"LanguageRecord", 4, true, 1, 0, 0, 0, 0, true, 0},
                      AllocationCase{"CommandRecord", 5, true, 1, 0, 0, 0, 0, true, 0},
                      AllocationCase{"JobHead", 6, true, 1, 0, 0, 0, 0, true, 0},
                      AllocationCase{"PageHead", 7, true, 1, 0, 0, 0, 0, true, 1},
                      AllocationCase{"LineBuffer", 8, true, 1, 1, 0, 1, 1, false, 4},
                      AllocationCase{"PageEnd", 9, true, 1, 1, 1, 0, 1, false, 5},
                      AllocationCase{"JobTail", 10, true, 1, 1, 1, 1, 0, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Disabling a job mid-page must still return 1 and bring the platform allocation count back to its
// baseline.
TEST(CommandAllocationFailure, DisableReleasesWhatAnUnfinishedJobHolds) {
    Sink sink;
    Capture capture(sink);
    DriverDevMode dm = PlainDevMode();
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    size_t live = platform::testing::LiveAllocations();
    HANDLE job = CmndEnableExtPDEV(&dm.dm, nullptr, buffer.data());
    CmndStartDoc(job, nullptr, "Doc", 9);
    PageSetup page = SmallPage();
    LONG size[2] = {4, 2};
    CmndStartPage(job, &dm.dm, size, nullptr, FALSE, 0, nullptr, 0);
    CmndBandInfo info{0, 12, 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2}, 0};
    CmndSendBand(job, page.pixels.data(), &info);
    // The caller gives up without ending the page or the document.
    EXPECT_EQ(CmndDisableExtPDEV(job), 1u);
    EXPECT_EQ(platform::testing::LiveAllocations(), live);
}

}  // namespace
}  // namespace cmnd_test
