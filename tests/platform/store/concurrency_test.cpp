// Several processes write printer data and print jobs at once; nothing is lost or mixed.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/store.h"
#include "platform/text.h"
#include "spool_fixture.h"

namespace fs = std::filesystem;
using spool_test::InstallPrinter;
using spool_test::Open;
using spool_test::PrintJob;

namespace {

// Six processes each write 40 values and print 8 jobs, so the parent expects 240 counter
// increments, 240 named values and 48 job files.
constexpr int kProcesses = 6;
constexpr int kValuesEach = 40;
constexpr int kJobsEach = 8;

// The text header makes every job's bytes unique. The body grows by 97 bytes per job number: job 0
// has 5000 body bytes and job 7 has 5679. The 1000-byte first write in Child therefore never holds
// a whole job.
std::string JobBytes(int process, int job) {
    std::string bytes = "process " + std::to_string(process) + " job " + std::to_string(job) + "\n";
    for (int i = 0; i < 5000 + 97 * job; ++i) bytes += static_cast<char>((i * 31 + process * 7 + job) & 0xFF);
    return bytes;
}

// The work of one child process; answers its exit code. It starts when `start` closes.
int Child(int process, int start) {
    char go;
    // The read blocks until every write end of the pipe is closed, then answers 0 for end of file.
    // A byte or an error instead makes the child exit with 9; the parent only checks that the exit
    // code is zero.
    if (::read(start, &go, 1) != 0) return 9;
    HANDLE h = Open();
    if (!h) return 10;
    for (int i = 0; i < kValuesEach; ++i) {
        std::u16string name = u"VALUE " + platform::ToUtf16(std::to_string(process) + "-" + std::to_string(i));
        DWORD value = static_cast<DWORD>(process * 1000 + i);
        if (SetPrinterDataW(h, name.c_str(), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) != ERROR_SUCCESS) return 11;
        // Everyone also rewrites one shared value; its final content must be one whole write.
        BYTE shared[64];
        // Each process fills all 64 bytes with its own number, so a value mixed from two writes
        // would show differing bytes, which the parent looks for.
        std::memset(shared, process, sizeof shared);
        if (SetPrinterDataW(h, u"SHARED", REG_BINARY, shared, sizeof shared) != ERROR_SUCCESS) return 12;
        // A read-modify-write in one transaction never loses an increment.
        platform::store::Write([](platform::store::Session& s) {
            int64_t n = platform::store::AsInt(s.QueryOne("SELECT n FROM counter")->at(0));
            s.Execute("UPDATE counter SET n = ?", {n + 1});
        });
        // kValuesEach / kJobsEach is 5, so a job is printed at i = 0, 5, ..., 35, giving job
        // numbers 0 to 7.
        if (i % (kValuesEach / kJobsEach) == 0) {
            int job = i / (kValuesEach / kJobsEach);
            std::string bytes = JobBytes(process, job);
            // The job goes in as two writes split at byte 1000; the port file must still hold it
            // joined whole.
            if (!PrintJob(h, {bytes.substr(0, 1000), bytes.substr(1000)})) return 13;
        }
    }
    ClosePrinter(h);
    return 0;
}

class ConcurrencyTest : public testing_support::MachineTest {};

TEST_F(ConcurrencyTest, ProcessesWritingAtOnceLoseNothing) {
    InstallPrinter();
    // The counter row is created before the fork, so every child finds one row starting at 0.
    platform::store::Write([](platform::store::Session& s) {
        s.Execute("CREATE TABLE counter(n INTEGER)");
        s.Execute("INSERT INTO counter VALUES(0)");
    });
    platform::store::Close();  // the children open the store themselves
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child closes its copy of the write end, or its own read would never see end of file.
        // _exit skips the exit handlers the child inherited from the parent.
        if (pid == 0) {
            ::close(start[1]);
            ::_exit(Child(p, start[0]));
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // all children start together
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    int64_t increments = 0;
    platform::store::Read([&](platform::store::Session& s) {
        increments = platform::store::AsInt(s.QueryOne("SELECT n FROM counter")->at(0));
    });
    // 6 processes × 40 increments = 240; a lost update would leave fewer.
    EXPECT_EQ(increments, kProcesses * kValuesEach);
    HANDLE h = Open();
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kValuesEach; ++i) {
            std::u16string name = u"VALUE " + platform::ToUtf16(std::to_string(p) + "-" + std::to_string(i));
            DWORD value = 0, needed = 0;
            ASSERT_EQ(GetPrinterDataW(h, name.c_str(), nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
                      static_cast<DWORD>(ERROR_SUCCESS));
            EXPECT_EQ(value, static_cast<DWORD>(p * 1000 + i));
        }
    }
    BYTE shared[64];
    DWORD needed = 0;
    ASSERT_EQ(GetPrinterDataW(h, u"SHARED", nullptr, shared, sizeof shared, &needed), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(needed, sizeof shared);
    // Every byte must equal the first, so the final SHARED value is one process's whole write.
    for (BYTE b : shared) EXPECT_EQ(b, shared[0]);

    // Every job arrived once, whole, under its own id.
    std::set<std::string> expected;
    for (int p = 0; p < kProcesses; ++p)
        for (int j = 0; j < kJobsEach; ++j) expected.insert(JobBytes(p, j));
    std::set<std::string> arrived;
    size_t files = 0;
    // Every file in the port folder is counted; a leftover or a job split across files would
    // change the count or the set.
    for (auto& entry : fs::directory_iterator(machine.Host("C:\\Ports\\USB001"))) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".prn");
        arrived.insert(machine.ReadFile("C:\\Ports\\USB001\\" + entry.path().filename().string()));
    }
    EXPECT_EQ(files, static_cast<size_t>(kProcesses * kJobsEach));
    // Each JobBytes result is distinct, so the sets are equal only when every job arrived whole.
    EXPECT_EQ(arrived, expected);
    // Each waits at the port, and in the queue, until the device takes it; here nothing does.
    DWORD count = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    // The first call only sizes the buffer; the +1 keeps the vector nonempty when needed is 0.
    std::vector<BYTE> queue(needed + 1);
    EXPECT_TRUE(EnumJobsW(h, 0, 100, 1, queue.data(), needed, &needed, &count));
    EXPECT_EQ(count, static_cast<DWORD>(kProcesses * kJobsEach));
    ClosePrinter(h);
}

TEST_F(ConcurrencyTest, ThreadsShareOneConnection) {
    InstallPrinter();
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // Each thread opens a handle of its own, writes a name only it uses and reads it back at
        // once.
        threads.emplace_back([t, &failures] {
            HANDLE h = Open();
            for (int i = 0; i < kEach; ++i) {
                std::u16string name = u"T" + platform::ToUtf16(std::to_string(t) + "-" + std::to_string(i));
                DWORD value = static_cast<DWORD>(t * 100 + i), read = 0, needed = 0;
                if (SetPrinterDataW(h, name.c_str(), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) != ERROR_SUCCESS ||
                    GetPrinterDataW(h, name.c_str(), nullptr, reinterpret_cast<BYTE*>(&read), 4, &needed) != ERROR_SUCCESS ||
                    read != value)
                    ++failures;
            }
            ClosePrinter(h);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    int64_t rows = 0;
    platform::store::Read([&](platform::store::Session& s) {
        // The expected 4 × 50 = 200 rows assume that only these threads' names start with T.
        rows = platform::store::AsInt(s.QueryOne("SELECT COUNT(*) FROM printer_data WHERE name LIKE 'T%'")->at(0));
    });
    EXPECT_EQ(rows, kThreads * kEach);
}

}  // namespace
