// Job rules that a slip in the spooler would break silently: who may control a job, which
// jobs an enumeration from an offset answers, and that no spool file stays open once a
// document is aborted or its handle closed.
#include <dirent.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "spool_fixture.h"
#include "win/security.h"

namespace fs = std::filesystem;
using spool_test::InstallPrinter;
using spool_test::Open;
using spool_test::PrintJob;

namespace {

// The descriptors this process holds open.
size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

class JobRulesTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        ::setenv("PRINTHOST_USER", "alice", 1);
        InstallPrinter();
        h = Open();
    }
    void TearDown() override {
        ClosePrinter(h);
        ::unsetenv("PRINTHOST_USER");
    }
    DWORD StartDoc(HANDLE printer) {
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
        return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    }
    bool JobExists(DWORD job) {
        DWORD needed = 0;
        GetJobW(h, job, 1, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed + 1);
        return GetJobW(h, job, 1, buffer.data(), needed, &needed) != FALSE;
    }
    HANDLE h = nullptr;
};

// A job may be controlled by its owner or through a handle with the right to administer
// the printer; anyone else is refused with ERROR_ACCESS_DENIED.
TEST_F(JobRulesTest, OnlyTheOwnerOrAnAdministratorControlsAJob) {
    struct Case {
        const char* name;
        const char* user;      // who calls SetJobW
        ACCESS_MASK access;    // rights of the caller's handle
        DWORD command;
        bool allowed;
    };
    const Case cases[] = {
        {"another user with a use-only handle cancels", "bob", PRINTER_ACCESS_USE, JOB_CONTROL_CANCEL, false},
        {"another user with a use-only handle pauses", "bob", PRINTER_ACCESS_USE, JOB_CONTROL_PAUSE, false},
        {"the owner with a use-only handle pauses", "alice", PRINTER_ACCESS_USE, JOB_CONTROL_PAUSE, true},
        {"another user with an administering handle pauses", "bob", PRINTER_ACCESS_ADMINISTER, JOB_CONTROL_PAUSE, true},
        {"the owner with a use-only handle cancels", "alice", PRINTER_ACCESS_USE, JOB_CONTROL_CANCEL, true},
    };
    HANDLE writer = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("PRINTHOST_USER", "alice", 1);
        DWORD job = StartDoc(writer);
        ASSERT_NE(job, 0u);
        ::setenv("PRINTHOST_USER", c.user, 1);
        HANDLE caller = Open(spool_test::kPrinter, c.access);
        SetLastError(0xBEEF);
        BOOL ok = SetJobW(caller, job, 0, nullptr, c.command);
        EXPECT_EQ(ok != FALSE, c.allowed);
        EXPECT_EQ(GetLastError(), c.allowed ? 0xBEEFu : static_cast<DWORD>(ERROR_ACCESS_DENIED));
        ClosePrinter(caller);
        ::setenv("PRINTHOST_USER", "alice", 1);
        if (c.allowed && c.command == JOB_CONTROL_CANCEL) {
            EXPECT_FALSE(EndDocPrinter(writer)) << "the cancel reached the job";
        } else {
            EXPECT_TRUE(JobExists(job));
            EXPECT_TRUE(AbortPrinter(writer));
        }
    }
    ClosePrinter(writer);
}

// The spooler takes the user from the identity layer: a thread that impersonates another
// account prints jobs owned by that account, and SetJobW checks ownership against the
// caller's impersonated account, not the process's (here "alice").
TEST_F(JobRulesTest, AnImpersonatingThreadActsAsTheUserItImpersonates) {
    // Runs `work` on a thread of its own, impersonating `user` (nullptr: the process's user).
    auto onThread = [](const char16_t* user, const std::function<void()>& work) {
        std::thread thread([&] {
            HANDLE token = nullptr;
            if (user) {
                token = platform::TokenForAccount(user, TokenImpersonation);
                ASSERT_NE(token, nullptr);
                ASSERT_TRUE(ImpersonateLoggedOnUser(token));
            }
            work();
            if (token) {
                RevertToSelf();
                CloseHandle(token);
            }
        });
        thread.join();
    };
    struct Case {
        const char* name;
        const char16_t* writer;  // whom the printing thread impersonates
        const char16_t* caller;  // whom the thread calling SetJobW impersonates
        const char* owner;       // the job's owner as GetJobW answers it
        bool allowed;            // with a use-only handle
    };
    const Case cases[] = {
        {"impersonated writer, same impersonated caller", u"Guest", u"Guest", "Guest", true},
        {"impersonated writer, the process's user calls", u"Guest", nullptr, "Guest", false},
        {"the process's user writes, an impersonated caller", nullptr, u"Guest", "alice", false},
        {"the process's user writes and calls", nullptr, nullptr, "alice", true},
        {"impersonated writer, an impersonated administrator calls", u"Guest", u"Administrator", "Guest", false},
    };
    HANDLE writer = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD job = 0;
        onThread(c.writer, [&] { job = StartDoc(writer); });
        ASSERT_NE(job, 0u);
        DWORD needed = 0;
        GetJobW(h, job, 1, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(GetJobW(h, job, 1, buffer.data(), needed, &needed));
        EXPECT_EQ(platform::ToUtf8(platform::WideView(reinterpret_cast<JOB_INFO_1W*>(buffer.data())->pUserName)), c.owner);
        BOOL ok = FALSE;
        DWORD error = 0xBEEF;
        onThread(c.caller, [&] {
            HANDLE caller = Open(spool_test::kPrinter, PRINTER_ACCESS_USE);
            SetLastError(0xBEEF);
            ok = SetJobW(caller, job, 0, nullptr, JOB_CONTROL_PAUSE);
            error = GetLastError();
            ClosePrinter(caller);
        });
        EXPECT_EQ(ok != FALSE, c.allowed);
        EXPECT_EQ(error, c.allowed ? 0xBEEFu : static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(AbortPrinter(writer));
    }
    ClosePrinter(writer);
}

// EnumJobs answers at most NoJobs jobs, starting at the zero-based position FirstJob.
TEST_F(JobRulesTest, EnumerationFromAnOffsetAnswersTheJobsAskedFor) {
    PRINTER_INFO_2W info{};
    info.Attributes = PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
    std::vector<DWORD> jobs;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(PrintJob(h, {"job"}));
        ASSERT_NE(jobs.back(), 0u);
    }
    struct Case {
        const char* name;
        DWORD first, count;
        std::vector<size_t> expected;  // indexes into `jobs`
    };
    const Case cases[] = {
        {"all", 0, 10, {0, 1, 2, 3, 4}},
        {"exactly all", 0, 5, {0, 1, 2, 3, 4}},
        {"two from the second", 1, 2, {1, 2}},
        {"one from the first", 0, 1, {0}},
        {"more than remain from the fourth", 3, 5, {3, 4}},
        {"the last one", 4, 1, {4}},
        {"past the end", 5, 1, {}},
        {"none asked", 2, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (DWORD level : {1u, 2u}) {
            SCOPED_TRACE(level);
            DWORD needed = 0, returned = 77;
            EnumJobsW(h, c.first, c.count, level, nullptr, 0, &needed, &returned);
            std::vector<BYTE> buffer(needed + 8);
            returned = 77;
            ASSERT_TRUE(EnumJobsW(h, c.first, c.count, level, buffer.data(), needed, &needed, &returned));
            ASSERT_EQ(returned, c.expected.size());
            for (size_t i = 0; i < c.expected.size(); ++i) {
                DWORD id = level == 1 ? reinterpret_cast<JOB_INFO_1W*>(buffer.data())[i].JobId
                                      : reinterpret_cast<JOB_INFO_2W*>(buffer.data())[i].JobId;
                DWORD position = level == 1 ? reinterpret_cast<JOB_INFO_1W*>(buffer.data())[i].Position
                                            : reinterpret_cast<JOB_INFO_2W*>(buffer.data())[i].Position;
                EXPECT_EQ(id, jobs[c.expected[i]]);
                EXPECT_EQ(position, c.expected[i] + 1) << "positions count from 1 in the whole queue";
            }
        }
    }
}

// The spool file's descriptor is closed on every way a document can end without
// EndDocPrinter, and the file is gone.
TEST_F(JobRulesTest, AbortedDocumentsCloseTheirSpoolFile) {
    struct Case {
        const char* name;
        bool closeHandle;  // ClosePrinter with the document open, else AbortPrinter
        bool written;      // bytes were written (and are still gathered in memory)
    };
    const Case cases[] = {
        {"AbortPrinter before any write", false, false},
        {"AbortPrinter after writes", false, true},
        {"ClosePrinter before any write", true, false},
        {"ClosePrinter after writes", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE p = Open();
        const size_t before = OpenDescriptors();
        ASSERT_NE(StartDoc(p), 0u);
        EXPECT_EQ(OpenDescriptors(), before + 1) << "the document holds its spool file open";
        if (c.written) {
            std::string bytes(100000, 'x');
            DWORD done = 0;
            ASSERT_TRUE(WritePrinter(p, bytes.data(), 10, &done));
            ASSERT_TRUE(WritePrinter(p, bytes.data(), DWORD(bytes.size()), &done));
        }
        if (c.closeHandle) {
            EXPECT_TRUE(ClosePrinter(p));
        } else {
            EXPECT_TRUE(AbortPrinter(p));
        }
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_TRUE(fs::is_empty(machine.Host("C:\\Windows\\System32\\spool\\PRINTERS")));
        if (!c.closeHandle) {
            const size_t afterAbort = OpenDescriptors();
            EXPECT_TRUE(ClosePrinter(p));
            EXPECT_EQ(OpenDescriptors(), afterAbort);
        }
    }
}

// Documents that fail end with their spool file closed too: a cancelled job's
// EndDocPrinter, and a StartDocPrinter that is refused opens nothing.
TEST_F(JobRulesTest, FailedDocumentsLeaveNoDescriptor) {
    HANDLE p = Open();
    const size_t before = OpenDescriptors();
    const DWORD job = StartDoc(p);
    ASSERT_NE(job, 0u);
    DWORD done = 0;
    char data[] = "bytes";
    ASSERT_TRUE(WritePrinter(p, data, 5, &done));
    ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_FALSE(EndDocPrinter(p));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(OpenDescriptors(), before) << "after a cancelled EndDocPrinter";
    ClosePrinter(p);

    InstallPrinter(u"File Printer", u"FILE:");
    HANDLE f = Open(u"File Printer");
    const size_t beforeRefusal = OpenDescriptors();
    EXPECT_EQ(StartDoc(f), 0u) << "FILE: needs an output file";
    EXPECT_EQ(OpenDescriptors(), beforeRefusal);
    ClosePrinter(f);
    EXPECT_TRUE(fs::is_empty(machine.Host("C:\\Windows\\System32\\spool\\PRINTERS")));
}

}  // namespace
