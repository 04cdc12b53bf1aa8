// Jobs: the written bytes reach the port intact and in job order; cancelled and aborted
// jobs leave nothing at the port; the WritePrinter hooks.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "platform/spool_hooks.h"
#include "platform/store.h"
#include "spool_fixture.h"

namespace fs = std::filesystem;
namespace hooks = platform::spool_hooks;
using spool_test::InstallPrinter;
using spool_test::Open;
using spool_test::PortFileName;
using spool_test::PrintJob;

namespace {

// Fills n bytes from a Mersenne Twister seeded with seed, keeping the low 8 bits of each draw, so
// a seed gives the same bytes on every run and any of the 256 byte values can appear; n of 0 gives
// an empty string.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(rng() & 0xFF);
    return out;
}

// Each test gets a freshly installed printer and the handle h opened on it; the hook state is
// reset before the install and again after h is closed, so armed hooks or logged writes of one
// test do not reach the next.
class JobsTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        hooks::Reset();
        InstallPrinter();
        h = Open();
    }
    void TearDown() override {
        ClosePrinter(h);
        hooks::Reset();
    }
    // Names of the entries directly in the port folder, sorted so comparisons do not depend on
    // directory order; with the error_code overload a missing folder ends the iteration at once
    // and yields an empty list instead of throwing.
    std::vector<std::string> PortFiles(const std::string& folder = "C:\\Ports\\USB001") {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(machine.Host(folder), ec)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Two-call pattern: the first GetPrinterW with no buffer only reports the size needed, the
    // second fills the level-2 record; 0xFFFFFFFF marks a failed fetch so it cannot pass for a
    // real count of 0.
    DWORD PrinterJobCount() {
        DWORD needed = 0;
        GetPrinterW(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> printer(needed);
        if (!GetPrinterW(h, 2, printer.data(), needed, &needed)) return 0xFFFFFFFF;
        return reinterpret_cast<PRINTER_INFO_2W*>(printer.data())->cJobs;
    }
    // EnumJobsA level 2 from the first job, one job, as the uninstaller lists a printer's
    // jobs: the JOB_INFO_2A record, or nothing when no job is listed.
    std::vector<BYTE> FirstJobAsTheUninstallerListsIt() {
        // Same two-call pattern, asking for one job from index 0 at level 2; any failure or a
        // count other than 1 gives an empty vector, so callers check emptiness before casting to
        // JOB_INFO_2A.
        DWORD needed = 0, count = 0;
        EnumJobsA(h, 0, 1, 2, nullptr, 0, &needed, &count);
        std::vector<BYTE> jobs(needed);
        if (!EnumJobsA(h, 0, 1, 2, jobs.data(), needed, &needed, &count) || count != 1) return {};
        return jobs;
    }
    // Lists up to 100 jobs at level 1 and returns their ids in the order reported; a failed
    // listing returns the single id 0xFFFFFFFF, which no expected list here holds, so a failure
    // shows as a mismatch.
    std::vector<DWORD> QueuedIds() {
        DWORD needed = 0, count = 0;
        EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
        // The extra byte keeps the buffer non-empty when needed is 0, so data() points at real
        // storage.
        std::vector<BYTE> buffer(needed + 1);
        std::vector<DWORD> ids;
        if (!EnumJobsW(h, 0, 100, 1, buffer.data(), needed, &needed, &count)) return {0xFFFFFFFF};
        for (DWORD i = 0; i < count; ++i) ids.push_back(reinterpret_cast<JOB_INFO_1W*>(buffer.data())[i].JobId);
        return ids;
    }
    // Sets *exists to whether GetJobW found the job and returns its level-1 Status, or 0 when it
    // is gone; tests read a false *exists as the job having left the queue.
    DWORD JobStatus(DWORD job, bool* exists) {
        DWORD needed = 0;
        GetJobW(h, job, 1, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed + 1);
        *exists = GetJobW(h, job, 1, buffer.data(), needed, &needed);
        return *exists ? reinterpret_cast<JOB_INFO_1W*>(buffer.data())->Status : 0;
    }
    // Opened in SetUp and closed in TearDown; tests that leave a document open on it must end or
    // abort it first.
    HANDLE h = nullptr;
};

TEST_F(JobsTest, BytesReachThePortFileIntactAndInJobOrder) {
    // Writes of many sizes, zero bytes included, with every byte value.
    std::vector<std::string> first{RandomBytes(256, 1), "", RandomBytes(1, 2), RandomBytes(300000, 3), RandomBytes(7, 4)};
    std::vector<std::string> second{RandomBytes(1000, 5)};
    // Job ids rise with each job, so the second job's id must be above the first's.
    DWORD job1 = PrintJob(h, first);
    DWORD job2 = PrintJob(h, second);
    ASSERT_NE(job1, 0u);
    ASSERT_GT(job2, job1);
    std::string expected;
    // The port file of the first job must equal its writes joined in order; the empty write adds
    // nothing and the 300000-byte write sits between two small ones.
    for (auto& w : first) expected += w;
    // The sorted listing matches only if the first job's port file name sorts before the second's.
    EXPECT_EQ(PortFiles(), (std::vector<std::string>{PortFileName(job1), PortFileName(job2)}));
    EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\" + PortFileName(job1)), expected);
    EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\" + PortFileName(job2)), second[0]);
    // Delivered jobs leave their spool files; the queue keeps them, printing, while their
    // data wait at the port, and lets each go once the device has taken its file away.
    EXPECT_TRUE(fs::is_empty(machine.Host("C:\\Windows\\System32\\spool\\PRINTERS")));
    // Both delivered jobs stay queued while their files are at the port, the spool folder already
    // being empty.
    EXPECT_EQ(QueuedIds(), (std::vector<DWORD>{job1, job2}));
    bool exists = false;
    EXPECT_EQ(JobStatus(job1, &exists), static_cast<DWORD>(JOB_STATUS_PRINTING));
    // Removing the port file stands for the device taking the job; the next listing drops that job
    // alone.
    fs::remove(machine.Host("C:\\Ports\\USB001\\" + PortFileName(job1)));
    EXPECT_EQ(QueuedIds(), (std::vector<DWORD>{job2}));
    fs::remove(machine.Host("C:\\Ports\\USB001\\" + PortFileName(job2)));
    EXPECT_EQ(QueuedIds(), std::vector<DWORD>{});
}

// A job waiting at the port is one of the printer's jobs for everyone who asks (the job
// list, one job, the printer's job count), and cancelling it takes its data from the port.
TEST_F(JobsTest, JobWaitingAtThePortIsQueuedUntilCancelled) {
    DWORD job = PrintJob(h, {"held"});
    ASSERT_NE(job, 0u);
    const std::string file = "C:\\Ports\\USB001\\" + PortFileName(job);
    ASSERT_TRUE(fs::exists(machine.Host(file)));
    EXPECT_EQ(PrinterJobCount(), 1u);
    std::vector<BYTE> jobs = FirstJobAsTheUninstallerListsIt();
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(reinterpret_cast<JOB_INFO_2A*>(jobs.data())->JobId, job);
    EXPECT_EQ(reinterpret_cast<JOB_INFO_2A*>(jobs.data())->Size, 4u);
    // Level 0 with no record: SetJobW carries only the cancel command.
    ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_FALSE(fs::exists(machine.Host(file)));
    EXPECT_EQ(QueuedIds(), std::vector<DWORD>{});
}

TEST_F(JobsTest, OutputGoesToANamedFileOrAPathPort) {
    // With an output file named, the job's bytes are expected in that file and the port folder
    // stays empty.
    DWORD job = PrintJob(h, {"to a file"}, u"doc", u"C:\\Out\\job.bin");
    ASSERT_NE(job, 0u);
    EXPECT_EQ(machine.ReadFile("C:\\Out\\job.bin"), "to a file");
    EXPECT_TRUE(PortFiles().empty());

    // A port given as a path: each job writes that file, and the second job replaces the first's
    // bytes, so only "second" remains.
    InstallPrinter(u"Path Printer", u"C:\\Out\\port.prn");
    HANDLE p = Open(u"Path Printer");
    ASSERT_NE(PrintJob(p, {"first"}), 0u);
    ASSERT_NE(PrintJob(p, {"second"}), 0u);
    EXPECT_EQ(machine.ReadFile("C:\\Out\\port.prn"), "second");
    ClosePrinter(p);

    InstallPrinter(u"File Printer", u"FILE:");
    HANDLE f = Open(u"File Printer");
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    // StartDocPrinterW returns the job id, 0 meaning failure; on a FILE: port only a document
    // naming its output file gets a job.
    EXPECT_EQ(StartDocPrinterW(f, 1, reinterpret_cast<LPBYTE>(&doc)), 0u) << "FILE: needs an output file";
    ASSERT_NE(PrintJob(f, {"named"}, u"doc", u"C:\\Out\\named.prn"), 0u);
    EXPECT_EQ(machine.ReadFile("C:\\Out\\named.prn"), "named");
    ClosePrinter(f);
}

TEST_F(JobsTest, OutputFileOutsideTheMachineIsRefused) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), const_cast<LPWSTR>(u"C:\\..\\..\\escape.prn"), nullptr};
    EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    EXPECT_FALSE(fs::exists(machine.root() / "escape.prn"));
    EXPECT_FALSE(fs::exists(machine.root().parent_path() / "escape.prn"));
}

TEST_F(JobsTest, CancelledJobIsDeletingThenDisappears) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    DWORD written = 0;
    char data[] = "page one";
    // 8 is the length of "page one" without its terminator.
    ASSERT_TRUE(WritePrinter(h, data, 8, &written));

    // Another handle (as the command library or the status monitor would) cancels it.
    HANDLE other = Open();
    // The cancel comes from a second handle while h still writes the job.
    ASSERT_TRUE(SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL));
    bool exists = false;
    DWORD status = JobStatus(job, &exists);
    EXPECT_TRUE(exists);
    // While its writer still holds it, a cancelled job stays listed with the DELETING bit set
    // rather than vanishing.
    EXPECT_TRUE(status & JOB_STATUS_DELETING);

    // The writer learns of the cancel on its next write, which fails with ERROR_PRINT_CANCELLED
    // and reports 0 bytes written.
    EXPECT_FALSE(WritePrinter(h, data, 8, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(StartPagePrinter(h));
    EXPECT_FALSE(EndDocPrinter(h)) << "a cancelled job is not reported as printed";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    // Only after the writer's EndDocPrinter is the job gone, with no port file and no spool file
    // left.
    JobStatus(job, &exists);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(PortFiles().empty());
    EXPECT_TRUE(fs::is_empty(machine.Host("C:\\Windows\\System32\\spool\\PRINTERS")));
    // The handle can print the next job.
    EXPECT_NE(PrintJob(h, {"next"}), 0u);
    ClosePrinter(other);
}

TEST_F(JobsTest, UnfinishedJobsLeaveNothingAtThePort) {
    struct Case {
        const char* name;
        std::function<void(HANDLE)> end;
    };
    const Case cases[] = {
        {"AbortPrinter", [](HANDLE p) { EXPECT_TRUE(AbortPrinter(p)); }},
        {"ClosePrinter without EndDocPrinter", [](HANDLE p) { ClosePrinter(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE p = Open();
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
        DWORD job = StartDocPrinterW(p, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(job, 0u);
        DWORD written = 0;
        char data[] = "half a job";
        ASSERT_TRUE(WritePrinter(p, data, 10, &written));
        c.end(p);
        // Starting at true means a false result can only come from JobStatus.
        bool exists = true;
        JobStatus(job, &exists);
        EXPECT_FALSE(exists);
        EXPECT_TRUE(PortFiles().empty());
        if (std::string(c.name) == "AbortPrinter") ClosePrinter(p);
    }
}

TEST_F(JobsTest, CancelOfAJobWithoutAWriterRemovesItAtOnce) {
    // A job whose writer is gone (here: a job row left by a process that no longer runs).
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    // Sets the job's writer_pid in the store so the cancel finds a job whose recorded writer does
    // not run.
    platform::store::Write([&](platform::store::Session& s) {
        s.Execute("UPDATE jobs SET writer_pid = 999999999 WHERE id = ?", {int64_t{job}});
    });
    // With no living writer, cancelling removes the job at once instead of leaving it DELETING.
    ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL));
    bool exists = true;
    JobStatus(job, &exists);
    EXPECT_FALSE(exists);
    // A second cancel of the removed job fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // h's document was removed under it, so ending it fails.
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_TRUE(PortFiles().empty());
}

// The process that started a document ended without ending or aborting it (killed, say):
// whichever reading of the queue comes next removes the job and its spool file, and nothing
// reaches the port. A job whose writer still runs stays.
TEST_F(JobsTest, JobsWhoseWriterEndedWithoutEndingThemAreRemoved) {
    // A process id that certainly ended: a child that exits at once, waited for.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit, skipping atexit handlers and the test framework's teardown in
    // the forked copy.
    if (child == 0) ::_exit(0);
    // Reaping the child frees its process id, so no running process holds it when it is written as
    // a job's writer.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    // Counts the listed jobs at level 1, expecting the listing to succeed.
    const auto queueLength = [&] {
        DWORD needed = 0, count = 0;
        EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1);
        EXPECT_TRUE(EnumJobsW(h, 0, 100, 1, buffer.data(), needed, &needed, &count));
        return count;
    };
    // Each case is one way of reading the queue, and each must on its own remove the job of the
    // ended writer while counting only the job of the living one.
    const struct Case {
        const char* name;
        std::function<void(DWORD job)> read;
    } cases[] = {
        {"EnumJobsW", [&](DWORD) { EXPECT_EQ(queueLength(), 1u) << "only the job still being written"; }},
        {"GetJobW", [&](DWORD job) {
             bool exists = true;
             JobStatus(job, &exists);
             EXPECT_FALSE(exists);
         }},
        {"GetPrinterW level 2", [&](DWORD) {
             DWORD needed = 0;
             GetPrinterW(h, 2, nullptr, 0, &needed);
             std::vector<BYTE> buffer(needed + 1);
             ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
             EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->cJobs, 1u);
         }},
        {"EnumPrintersW level 2", [&](DWORD) {
             DWORD needed = 0, count = 0;
             EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
             std::vector<BYTE> buffer(needed + 1);
             ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
             // The fixture installs a single local printer, so its record is the first in the
             // buffer.
             ASSERT_EQ(count, 1u);
             EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->cJobs, 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A job of this process, still being written, and one whose writer ended.
        HANDLE living = Open(), ended = Open();
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
        const DWORD kept = StartDocPrinterW(living, 1, reinterpret_cast<LPBYTE>(&doc));
        const DWORD job = StartDocPrinterW(ended, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(kept, 0u);
        ASSERT_NE(job, 0u);
        DWORD written = 0;
        char data[] = "half a job";
        // Ten bytes give the ended job a spool file for the reading to remove.
        ASSERT_TRUE(WritePrinter(ended, data, 10, &written));
        platform::store::Write([&](platform::store::Session& s) {
            s.Execute("UPDATE jobs SET writer_pid = ? WHERE id = ?", {int64_t{child}, int64_t{job}});
        });
        c.read(job);
        bool exists = true;
        JobStatus(job, &exists);
        EXPECT_FALSE(exists);
        JobStatus(kept, &exists);
        EXPECT_TRUE(exists);
        char name[32];
        // Spool file name of the job: its id zero-padded to five digits, so job 12 gives
        // 00012.SPL.
        std::snprintf(name, sizeof name, "%05u.SPL", static_cast<unsigned>(job));
        EXPECT_FALSE(fs::exists(machine.Host(std::string("C:\\Windows\\System32\\spool\\PRINTERS\\") + name)));
        // Aborting the kept job and closing both handles leaves an empty queue for the next case.
        EXPECT_TRUE(AbortPrinter(living));
        ClosePrinter(living);
        ClosePrinter(ended);
        EXPECT_TRUE(PortFiles().empty());
    }
}

// A writer that has ended but that its parent has not waited for yet still has its process
// id; it writes no more, and its job goes as well.
TEST_F(JobsTest, AJobWhoseWriterEndedButIsNotWaitedForIsRemoved) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    // Ended: its state reads 'Z' until it is waited for.
    for (int i = 0; i < 500; ++i) {
        siginfo_t info{};
        // WNOWAIT reports the exit without reaping, so the child stays a zombie holding its id;
        // the loop polls up to 500 times at 2 ms, about one second.
        if (::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) break;
        ::usleep(2000);
    }
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    HANDLE ended = Open();
    const DWORD job = StartDocPrinterW(ended, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    platform::store::Write([&](platform::store::Session& s) {
        s.Execute("UPDATE jobs SET writer_pid = ? WHERE id = ?", {int64_t{child}, int64_t{job}});
    });
    bool exists = true;
    // Reading the job is what removes it, the writer being ended though unreaped.
    JobStatus(job, &exists);
    EXPECT_FALSE(exists);
    ClosePrinter(ended);
    // The child is reaped only now, which returning its id confirms it had not been before.
    EXPECT_EQ(::waitpid(child, nullptr, 0), child);
}

TEST_F(JobsTest, WriteHooksFailShortenAndLog) {
    struct Case {
        const char* name;
        std::function<void()> arm;
        std::vector<bool> ok;         // result of calls 1..4
        std::vector<DWORD> written;   // reported counts
        DWORD error;                  // last error of the first failing call
    };
    // From the expected values: the first case fails only call 2, with 0 written; the second fails
    // calls 3 and 4 with ERROR_DISK_FULL; the third succeeds throughout but call 1 reports 4 of 10
    // bytes.
    const Case cases[] = {
        {"fail on call 2", [] { hooks::FailWriteOnCall(2); }, {true, false, true, true}, {10, 0, 10, 10}, ERROR_WRITE_FAULT},
        {"fail from call 3 on", [] { hooks::FailWriteOnCall(3, ERROR_DISK_FULL, true); }, {true, true, false, false},
         {10, 10, 0, 0}, ERROR_DISK_FULL},
        {"short on call 1", [] { hooks::ShortWriteOnCall(1, 4); }, {true, true, true, true}, {4, 10, 10, 10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting per case restarts the call counting and empties the log, which must then hold
        // exactly the four writes below.
        hooks::Reset();
        c.arm();
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
        DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(job, 0u);
        std::string expected;
        char data[] = "0123456789";
        for (size_t i = 0; i < 4; ++i) {
            // 99 and the cleared last error show whether the call itself set the count and the
            // error.
            DWORD written = 99;
            SetLastError(0);
            BOOL ok = WritePrinter(h, data, 10, &written);
            EXPECT_EQ(ok != FALSE, c.ok[i]) << "call " << i + 1;
            EXPECT_EQ(written, c.written[i]) << "call " << i + 1;
            // An error of 0 marks a case where no call is expected to fail, so no code is checked.
            if (!ok && c.error) {
                EXPECT_EQ(GetLastError(), c.error);
            }
            // The port must hold what each call reports written: in the short case "0123" and then
            // three full copies, 34 bytes; failed calls add nothing.
            expected.append(data, written);
        }
        auto log = hooks::WriteLog();
        ASSERT_EQ(log.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(log[i].requested, 10u);
            EXPECT_EQ(log[i].written, c.written[i]);
            EXPECT_EQ(log[i].succeeded, c.ok[i]);
        }
        // Failed or short writes do not stop the document from ending as printed.
        ASSERT_TRUE(EndDocPrinter(h));
        EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\" + PortFileName(job)), expected);
    }
}

TEST_F(JobsTest, ManySmallWritesArriveIntactAroundLargeOnes) {
    // A raster sent row by row: thousands of small writes, with large writes between them
    // and writes that end exactly on and just past 64 KiB boundaries.
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
    };
    // 3000 rows of 1800 bytes, 5,400,000 bytes in all.
    std::vector<size_t> rows(3000, 1800);
    // 65536 ends on the 64 KiB boundary, 65535 one short of it, 70000 past it, 131072 on the next;
    // 0 is an empty write.
    std::vector<size_t> mixed{65536, 1, 65535, 2, 70000, 0, 5, 131072, 3};
    std::vector<size_t> rowsThenLarge(100, 700);
    rowsThenLarge.push_back(500000);
    rowsThenLarge.push_back(9);
    const Case cases[] = {{"rows", rows}, {"boundaries", mixed}, {"rows then a large write", rowsThenLarge}};
    // Incremented before each use, so the first write draws with 11 and every write in every case
    // has its own seed.
    unsigned seed = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> writes;
        std::string expected;
        for (size_t n : c.sizes) {
            writes.push_back(RandomBytes(n, ++seed));
            expected += writes.back();
        }
        DWORD job = PrintJob(h, writes);
        ASSERT_NE(job, 0u);
        EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\" + PortFileName(job)), expected);
    }
}

TEST_F(JobsTest, CancelByAnotherProcessFailsTheNextWrite) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    DWORD written = 0;
    char row[1800] = {};
    // 50 rows of 1800 bytes, 90000 bytes accepted before the cancel.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(WritePrinter(h, row, sizeof row, &written));

    // The cancel runs in another process; the check requires the child's SetJobW to have
    // succeeded.
    ASSERT_TRUE(spool_test::InChildWithPrinter(
        [&](HANDLE other) { return SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL) != FALSE; }));

    // The write after the other process's cancel fails with ERROR_PRINT_CANCELLED, and nothing
    // reaches the port.
    EXPECT_FALSE(WritePrinter(h, row, sizeof row, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_TRUE(PortFiles().empty());
}

TEST_F(JobsTest, SpoolFileThatCannotGrowFailsTheJob) {
    // In a child whose files may not grow past 8 MB, 12 MB of small writes: the bytes that
    // could not reach the spool file fail a write or the end of the document, and nothing
    // reaches the port.
    const int code = testing_support::ExitCodeOfChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // 8u << 20 is 8,388,608 bytes, soft and hard limit; with SIGXFSZ ignored a write past it
        // fails instead of ending the process. Codes 3, 4 and 5 mark failed setup steps.
        rlimit limit{8u << 20, 8u << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        HANDLE p = nullptr;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(const_cast<LPWSTR>(spool_test::kPrinter), &p, &defaults)) return 4;
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
        if (StartDocPrinterW(p, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) return 5;
        std::string row(1000, 'x');
        bool writeFailed = false;
        // At most 12000 writes of 1000 bytes, 12,000,000 bytes, well past the limit; the loop
        // stops at the first failed write.
        for (int i = 0; i < 12000 && !writeFailed; ++i) {
            DWORD written = 0;
            writeFailed = !WritePrinter(p, row.data(), DWORD(row.size()), &written);
        }
        // Once accepted bytes were lost, no later write succeeds, however small.
        DWORD written = 0;
        bool laterWrite = WritePrinter(p, row.data(), 1, &written);
        bool ended = EndDocPrinter(p);
        ClosePrinter(p);
        // 1 if the document ended as printed, else 2 if no write failed, else 6 if the 1-byte
        // write succeeded, else 0; failed writes with a failed 1-byte write and end give 0.
        return ended ? 1 : (!writeFailed ? 2 : (laterWrite ? 6 : 0));
    });
    EXPECT_EQ(code, 0) << "1: the job was reported printed; 2: no write failed; "
                          "6: a write after the failure succeeded";
    EXPECT_TRUE(PortFiles().empty());
    // count starts at 9 so it must be set to 0 by the call; with an empty queue the sizing call
    // alone succeeds.
    DWORD needed = 0, count = 9;
    EXPECT_TRUE(EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}

TEST_F(JobsTest, CallsOutOfOrderAreRefused) {
    DWORD written = 0;
    char data[] = "x";
    // Before any StartDocPrinterW a write fails with ERROR_SPL_NO_STARTDOC, and ending or aborting
    // fails too.
    EXPECT_FALSE(WritePrinter(h, data, 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_FALSE(AbortPrinter(h));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u) << "one document per handle";
    // A null buffer with a nonzero length is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(WritePrinter(h, nullptr, 5, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DOC_INFO_1W emf{const_cast<LPWSTR>(u"doc"), nullptr, const_cast<LPWSTR>(u"NT EMF 1.008")};
    HANDLE other = Open();
    // A second handle is used because h already has its document; a datatype other than raw is
    // refused with ERROR_INVALID_DATATYPE.
    EXPECT_EQ(StartDocPrinterW(other, 1, reinterpret_cast<LPBYTE>(&emf)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
    ClosePrinter(other);
    // Aborting leaves h without a document before TearDown closes it.
    EXPECT_TRUE(AbortPrinter(h));
}

TEST_F(JobsTest, PagesAndQueueArePublished) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"two pages"), nullptr, nullptr};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    char data[] = "abc";
    DWORD written = 0;
    // Two pages of 3 bytes each, read back as TotalPages 2 and Size 6.
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(StartPagePrinter(h));
        ASSERT_TRUE(WritePrinter(h, data, 3, &written));
        ASSERT_TRUE(EndPagePrinter(h));
    }
    EXPECT_EQ(PrinterJobCount(), 1u);
    std::vector<BYTE> jobs = FirstJobAsTheUninstallerListsIt();
    ASSERT_FALSE(jobs.empty());
    auto* info = reinterpret_cast<JOB_INFO_2A*>(jobs.data());
    EXPECT_EQ(info->JobId, job);
    EXPECT_STREQ(info->pDocument, "two pages");
    EXPECT_EQ(info->TotalPages, 2u);
    EXPECT_EQ(info->Size, 6u);
    EXPECT_STREQ(info->pDriverName, "Test Driver");
    ASSERT_TRUE(EndDocPrinter(h));
}

TEST_F(JobsTest, KeptJobsStayInTheQueueAsPrinted) {
    // A zeroed level-2 record with only the keep-printed-jobs attribute set, applied with command
    // 0.
    PRINTER_INFO_2W info{};
    info.Attributes = PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
    DWORD job = PrintJob(h, {"kept"});
    ASSERT_NE(job, 0u);
    bool exists = false;
    DWORD status = JobStatus(job, &exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(status, static_cast<DWORD>(JOB_STATUS_PRINTING)) << "its data wait at the port";
    EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\" + PortFileName(job)), "kept");
    // The device is done with it: printed, and kept.
    fs::remove(machine.Host("C:\\Ports\\USB001\\" + PortFileName(job)));
    // Once the device took its file, the kept job stays listed with PRINTED set and PRINTING
    // cleared.
    status = JobStatus(job, &exists);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(status & JOB_STATUS_PRINTED);
    EXPECT_FALSE(status & JOB_STATUS_PRINTING);
}

}  // namespace
