// Jobs at a printer's port: the jobs the spooler delivered to the port's folder and the device
// behind it has not yet done (taken off the folder), counted for the printer's handle.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/port_jobs.h"
#include "platform/store.h"
#include "spool_fixture.h"

namespace fs = std::filesystem;
using platform::spool::JobsAtPort;
using spool_test::InstallPrinter;
using spool_test::Open;
using spool_test::PortFileName;
using spool_test::PrintJob;

namespace {

class PortJobsTest : public testing_support::MachineTest {};

TEST_F(PortJobsTest, CountsDeliveredJobsUntilTheDeviceTookThem) {
    InstallPrinter();
    HANDLE h = Open();
    EXPECT_EQ(JobsAtPort(h), std::optional<DWORD>(0));
    const DWORD first = PrintJob(h, {"first"});
    const DWORD second = PrintJob(h, {"second"});
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(JobsAtPort(h), std::optional<DWORD>(2));
    // A job still being written is in the queue, not at the port.
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"open"), nullptr, nullptr};
    HANDLE writer = Open();
    ASSERT_NE(StartDocPrinterW(writer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    EXPECT_EQ(JobsAtPort(h), std::optional<DWORD>(2));
    AbortPrinter(writer);
    ClosePrinter(writer);
    // The device took the first: its data left the port. Files that are no delivered job
    // (a copy not yet whole, a folder of the device's own) do not count.
    fs::remove(machine.Host("C:\\Ports\\USB001\\" + PortFileName(first)));
    machine.WriteFile("C:\\Ports\\USB001\\000099.prn.partial", "half");
    fs::create_directories(machine.Host("C:\\Ports\\USB001\\Rejected"));
    EXPECT_EQ(JobsAtPort(h), std::optional<DWORD>(1));
    fs::remove(machine.Host("C:\\Ports\\USB001\\" + PortFileName(second)));
    EXPECT_EQ(JobsAtPort(h), std::optional<DWORD>(0));
    ClosePrinter(h);
}

// Job files that a store no longer knows of (it rolled back, or was made anew over an older
// machine's folders): the next job's number passes them, and a file at the port is never
// replaced by a job's delivery.
TEST_F(PortJobsTest, AJobNumberPassesEveryJobFileAndAPortFileIsNeverReplaced) {
    InstallPrinter();
    machine.WriteFile("C:\\Ports\\USB001\\000007.prn", "older job 7");
    machine.WriteFile("C:\\Windows\\System32\\spool\\PRINTERS\\00009.SPL", "older spool file 9");
    HANDLE h = Open();
    SetLastError(0xDEAD);
    const DWORD next = PrintJob(h, {"new job"});
    EXPECT_EQ(next, 10u) << GetLastError();
    EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\000007.prn"), "older job 7");
    EXPECT_EQ(machine.ReadFile("C:\\Windows\\System32\\spool\\PRINTERS\\00009.SPL"), "older spool file 9");
    EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\" + PortFileName(next)), "new job");

    // A file of the job's name that comes to the port while the job is written stays.
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
    SetLastError(0xDEAD);
    const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_EQ(job, next + 1) << GetLastError();
    DWORD written = 0xDEAD;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("late"), 4, &written));
    machine.WriteFile("C:\\Ports\\USB001\\" + PortFileName(job), "came meanwhile");
    SetLastError(0xDEAD);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(machine.ReadFile("C:\\Ports\\USB001\\" + PortFileName(job)), "came meanwhile");
    DWORD needed = 0xDEAD, count = 0xDEAD;
    EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    ASSERT_TRUE(EnumJobsW(h, 0, 10, 1, buffer.data(), needed, &needed, &count));
    for (DWORD i = 0; i < count; ++i) EXPECT_NE(reinterpret_cast<JOB_INFO_1W*>(buffer.data())[i].JobId, job);
    ClosePrinter(h);
}

TEST_F(PortJobsTest, PortsThatHoldNoJobs) {
    struct Case {
        const char* name;
        const char16_t* printer;
        const char16_t* port;
    } cases[] = {
        {"a path port", u"Path Printer", u"C:\\Out\\port.prn"},
        {"a port whose folder is not there", u"Folderless Printer", u"USB077"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallPrinter(c.printer, c.port);
        HANDLE h = Open(c.printer);
        if (std::u16string(c.port).find(u':') != std::u16string::npos) {
            ASSERT_NE(PrintJob(h, {"to the file"}), 0u);
        }
        EXPECT_EQ(JobsAtPort(h), std::optional<DWORD>(0));
        ClosePrinter(h);
    }
}

TEST_F(PortJobsTest, NoAnswerWithoutAPrinter) {
    InstallPrinter();
    HANDLE h = Open();
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    SetLastError(0xDEAD);
    EXPECT_EQ(JobsAtPort(server), std::nullopt);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0xDEAD);
    EXPECT_EQ(JobsAtPort(nullptr), std::nullopt);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    ASSERT_TRUE(DeletePrinter(h));
    SetLastError(0xDEAD);
    EXPECT_EQ(JobsAtPort(h), std::nullopt);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    ClosePrinter(h);
    ClosePrinter(server);
}

}  // namespace
