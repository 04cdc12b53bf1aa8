// What the spooler tells the configuration library: printer events when a printer is added
// and deleted, the driver event before the driver is deleted, and job admission on printers
// that ask their driver (PRINTER_ATTRIBUTE_ENABLE_DEVQ).
#include <filesystem>
#include <functional>

#include "spoolui_fixture.h"

namespace spoolui_test {
namespace {

using Calls = std::vector<std::string>;

// Checks the notifications the spooler sends the driver's configuration library and how it gates
// print jobs through DevQueryPrintEx. Each test runs an action, then compares the lines the
// recording library logged, read and emptied through TakeCalls before and after. PrintOne submits
// a tiny RAW job, Jobs lists the queue with the size-then-fill call pair, and PortHasJob looks for
// the file a delivered job leaves in the USB001 port folder. A delivered job stays listed as
// printing until the test deletes that file.
class SpoolerEventsTest : public SpoolUiTest {
protected:
    // Prints one small job on `h`; the job id, 0 when a call failed.
    static DWORD PrintOne(HANDLE h) {
        // No output file is named, so the job goes to the printer's port.
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"admitted?"), nullptr, const_cast<LPWSTR>(u"RAW")};
        DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
        DWORD written = 0;
        char bytes[] = "page";
        // Any failing step gives 0, with the last error as that call left it.
        if (!job || !WritePrinter(h, bytes, 4, &written) || !EndDocPrinter(h)) return 0;
        return job;
    }

    // The returned entries are copies whose string pointers point into buffer, so the caller keeps
    // buffer alive while using them.
    std::vector<JOB_INFO_1W> Jobs(HANDLE h, std::vector<BYTE>& buffer) {
        DWORD needed = 0, count = 0;
        // The first call only learns needed, the byte count for up to 100 jobs from the first.
        EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
        // At least one byte, so data() is usable when the queue is empty and needed is 0.
        buffer.assign(needed ? needed : 1, 0);
        EXPECT_TRUE(EnumJobsW(h, 0, 100, 1, buffer.data(), needed, &needed, &count));
        auto* first = reinterpret_cast<JOB_INFO_1W*>(buffer.data());
        return std::vector<JOB_INFO_1W>(first, first + count);
    }

    bool PortHasJob(DWORD job) {
        char name[32];
        // Six digits, zero-padded: job 7 is 000007.prn.
        std::snprintf(name, sizeof name, "%06u.prn", job);
        return std::filesystem::exists(machine.Host(std::string("C:\\Ports\\USB001\\") + name));
    }
};

// run returns whether the action went as intended; calls is what the library must have logged
// meanwhile.
struct LifeCase {
    const char* name;
    std::function<bool()> run;
    Calls calls;
};

TEST_F(SpoolerEventsTest, PrinterAndDriverLifeEvents) {
    // Cases run in order on one machine: the second deletes the printer the first added, and the
    // driver can be deleted only in the last, after the fixture's printer is gone.
    const LifeCase cases[] = {
        {"a printer added: PRINTER_EVENT_INITIALIZE, no UI",
         [&] {
             AddPrinter(u"Second Printer");
             return true;
         },
         {"DrvPrinterEvent 3 printer=Second Printer flags=0x1"}},
        {"a printer deleted: PRINTER_EVENT_DELETE first",
         [&] {
             HANDLE h = OpenAs(PRINTER_ALL_ACCESS, u"Second Printer");
             const bool ok = DeletePrinter(h);
             ClosePrinter(h);
             return ok;
         },
         {"DrvPrinterEvent 4 printer=Second Printer flags=0x1"}},
        {"a refused deletion tells nothing",
         [&] {
             // A handle opened only for use may not delete the printer, and no event reaches the
             // driver.
             HANDLE h = OpenAs(PRINTER_ACCESS_USE);
             const bool refused = !DeletePrinter(h) && GetLastError() == ERROR_ACCESS_DENIED;
             ClosePrinter(h);
             return refused;
         },
         {}},
        {"a driver still in use is not told",
         [&] { return !DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kDriver)) &&
                      GetLastError() == ERROR_PRINTER_DRIVER_IN_USE; },
         {}},
        {"the driver deleted: DRIVER_EVENT_DELETE with DRIVER_INFO_3 and the delete flags",
         [&] {
             // The fixture's handle is closed and cleared here so TearDown does not close it
             // again.
             const bool gone = DeletePrinter(printer) != FALSE;
             ClosePrinter(printer);
             printer = nullptr;
             // flags=0x1 in the expected driver event is DPD_DELETE_UNUSED_FILES passed on as the
             // event's lParam.
             return gone && DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(kDriver),
                                                   DPD_DELETE_UNUSED_FILES, 0);
         },
         {"DrvPrinterEvent 4 printer=Spool UI Printer flags=0x1", "DrvDriverEvent 2 level=3 driver=Spool UI Driver flags=0x1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeCalls();
        EXPECT_TRUE(c.run());
        EXPECT_EQ(TakeCalls(), c.calls);
    }
}

// admit is what the library's DevQueryPrintEx returns; delivered whether the job's file must reach
// the port.
struct AdmissionCase {
    const char* name;
    DWORD attributes;
    BOOL admit;
    Calls calls;
    bool delivered;
    DWORD heldStatus;  // the job's status when it stays queued
};

// A printer with PRINTER_ATTRIBUTE_ENABLE_DEVQ asks its driver before a finished job goes
// to the port; a refused job is held in the queue (JOB_STATUS_BLOCKED_DEVQ) until cancelled.
TEST_F(SpoolerEventsTest, JobAdmissionAsksTheDriver) {
    // devmode=own: the job carries a device mode with this driver's own layout.
    const AdmissionCase cases[] = {
        {"not asked without the attribute", 0, FALSE, {}, true, 0},
        {"admitted", PRINTER_ATTRIBUTE_ENABLE_DEVQ, TRUE, {"DevQueryPrintEx level=1 devmode=own"}, true, 0},
        {"refused: held", PRINTER_ATTRIBUTE_ENABLE_DEVQ, FALSE, {"DevQueryPrintEx level=1 devmode=own"}, false,
         JOB_STATUS_BLOCKED_DEVQ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PRINTER_INFO_2W info{};
        info.Attributes = c.attributes;
        // All cases share the fixture's printer, so each sets the attributes anew.
        ASSERT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info), 0));
        // The library answers the spooler's admission question with this flag.
        state->admitJobs = c.admit;
        TakeCalls();
        SetLastError(kSentinel);
        DWORD job = PrintOne(printer);
        ASSERT_NE(job, 0u) << GetLastError();
        EXPECT_EQ(GetLastError(), kSentinel) << "a held job is no failure of the caller";
        Calls calls;
        // Keeps only lines starting with DevQueryPrintEx; rfind at position 0 is a prefix test.
        for (auto& line : TakeCalls())
            if (line.rfind("DevQueryPrintEx", 0) == 0) calls.push_back(line);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(PortHasJob(job), c.delivered);
        std::vector<BYTE> buffer;
        auto jobs = Jobs(printer, buffer);
        if (c.delivered) {
            // Queued, printing, while its file waits at the port; gone once the device took it.
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].Status, static_cast<DWORD>(JOB_STATUS_PRINTING));
            char name[32];
            std::snprintf(name, sizeof name, "C:\\Ports\\USB001\\%06u.prn", job);
            // Once the port file is removed, the queue must be empty.
            std::filesystem::remove(machine.Host(name));
            EXPECT_TRUE(Jobs(printer, buffer).empty());
            continue;
        }
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].JobId, job);
        // Only the held bit is required; other status bits may be set too.
        EXPECT_EQ(jobs[0].Status & c.heldStatus, c.heldStatus);
        // Cancelling removes it, spool file and all.
        ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE));
        EXPECT_TRUE(Jobs(printer, buffer).empty());
        EXPECT_FALSE(PortHasJob(job));
    }
}

}  // namespace
}  // namespace spoolui_test
