// PSM_CancelJob through the installed status manager: the refused page acknowledged, the
// spooler-side cancel of an offline printer, the device-side cancel, each against the
// peer's immediate, silent and busy answers with the poll limits on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "psm_fixture.h"

namespace psm_test {
namespace {

// A job waiting in the printer's queue (the spooler's count of jobs).
DWORD QueueJob(HANDLE printer) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Queued"), nullptr, const_cast<LPWSTR>(u"RAW")};
    DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&doc));
    return job;
}

struct CancelCase {
    const char* name;
    DWORD status;       // "PRINTER STATUS"
    DWORD bits;         // set in the block before the cancel
    bool queueJob;      // a job waits in the spooler
    peer::Handshake mode;
    int busyCount;
    uint64_t doneAfter;  // the device cancel's work ends this long after the call
    BOOL result;
    int spoolerRequests, deviceRequests;
    int64_t tookMs;     // -1: not checked
    DWORD bitsAfterClear;  // bits that must be clear afterwards
};

const CancelCase kCancels[] = {
    {"RefusedPageIsAcknowledged", 0, SMF_MEDIA_MISMATCH | SMF_CHART_REFUSED | SMF_DEVICE_JOB, false,
     peer::Handshake::Immediate, 0, 0, FALSE, 0, 0, 0, SMF_MEDIA_MISMATCH | SMF_CHART_REFUSED},
    {"RefusedChartIsAcknowledged", 258, SMF_CHART_REFUSED, true, peer::Handshake::Immediate, 0, 0, FALSE, 0, 0, 0,
     SMF_CHART_REFUSED},
    {"OfflineWithAnEmptyQueueAsksNothing", 256, 0, false, peer::Handshake::Immediate, 0, 0, FALSE, 0, 0, 0, 0},
    {"OfflineWithAQueuedJobCancelsInTheSpooler", 256, 0, true, peer::Handshake::Immediate, 0, 0, FALSE, 1, 0, -1, 0},
    {"OfflineSpoolerCancelUnanswered", 256, 0, true, peer::Handshake::Silent, 0, 0, FALSE, 0, 0, 3100, 0},
    {"NoJobAnywhereNothingToCancel", 258, 0, false, peer::Handshake::Immediate, 0, 0, TRUE, 0, 0, 0, 0},
    // Without a fault nothing holds the queue's jobs: nothing is cancelled, and nothing asked.
    {"ReadyWithAQueuedJobCancelsNothing", 0, 0, true, peer::Handshake::Immediate, 0, 0, TRUE, 0, 0, 0, 0},
    {"PrintingWithAQueuedJobCancelsNothing", 1, 0, true, peer::Handshake::Immediate, 0, 0, TRUE, 0, 0, 0, 0},
    // A job the device has not taken is cancelled on the spooler side; this printer's side
    // answers without removing it, so the cancel has not taken effect.
    {"NoDeviceJobQueuedJobCancelsInTheSpooler", 258, 0, true, peer::Handshake::Immediate, 0, 0, FALSE, 1, 0, -1, 0},
    {"NoDeviceJobSpoolerCancelUnanswered", 259, 0, true, peer::Handshake::Silent, 0, 0, FALSE, 0, 0, 3100, 0},
    {"DeviceCancelDoneAfter200ms", 258, SMF_DEVICE_JOB, false, peer::Handshake::Immediate, 0, 200, TRUE, 0, 1, 1200,
     0},
    {"OfflineWithADeviceJobCancelsOnTheDevice", 256, SMF_DEVICE_JOB, true, peer::Handshake::Immediate, 0, 0, TRUE, 0,
     1, -1, 0},
    {"DeviceCancelUnanswered", 258, SMF_DEVICE_JOB, false, peer::Handshake::Silent, 0, 0, FALSE, 0, 0, 3100, 0},
    {"DeviceCancelBusyThenDone", 258, SMF_DEVICE_JOB, false, peer::Handshake::Busy, 40, 0, TRUE, 0, 1, -1, 0},
};

class PsmCancel : public PsmTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(PsmCancel, FollowsTheHandshakeRules) {
    const CancelCase& c = GetParam();
    SetDword(PD_PRINTER_STATUS, c.status);
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    if (c.queueJob) {
        ASSERT_NE(QueueJob(printer), 0u);
    }
    peer.Or(c.bits);
    peer.server.SetBehaviour(c.mode, c.busyCount);
    const uint64_t start = clock.Now();
    peer.deviceDoneAt = start + c.doneAfter;
    const int spooler = peer.spoolerCancels, device = peer.deviceCancels;
    EXPECT_EQ(psm.CancelJob(h.get()), c.result);
    const uint64_t took = clock.Now() - start;
    EXPECT_EQ(peer.spoolerCancels - spooler > 0 ? 1 : 0, c.spoolerRequests);
    EXPECT_EQ(peer.deviceCancels - device > 0 ? 1 : 0, c.deviceRequests);
    if (c.tookMs >= 0) {
        EXPECT_EQ(took, static_cast<uint64_t>(c.tookMs));
    }
    if (c.mode == peer::Handshake::Busy) {
        EXPECT_GE(took, uint64_t(c.busyCount) * 100 + 1000);  // busy outlasts 31 polls
    }
    EXPECT_EQ(peer.Flags() & c.bitsAfterClear, 0u);
    if (c.bitsAfterClear) {
        EXPECT_EQ(peer.Flags() & SMF_SPOOLER_CANCEL_REQUEST, 0u);
        EXPECT_EQ(peer.Flags() & SMF_DEVICE_CANCEL_REQUEST, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Psm, PsmCancel, testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.name); });

using PsmCancelRules = PsmTest;

TEST_F(PsmCancelRules, InformationHandleNeverCancels) {
    SetDword(PD_PRINTER_STATUS, 258);
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    ASSERT_TRUE(info);
    peer.Or(SMF_DEVICE_JOB | SMF_MEDIA_MISMATCH);
    EXPECT_FALSE(psm.CancelJob(info.get()));
    EXPECT_EQ(peer.Flags() & SMF_MEDIA_MISMATCH, SMF_MEDIA_MISMATCH);
    EXPECT_EQ(peer.deviceCancels, 0);
}

TEST_F(PsmCancelRules, JobExistsWhileTheDeviceHasOneOrTheQueueIsNotEmpty) {
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    EXPECT_FALSE(psm.IsExistJob(h.get()));
    peer.Or(SMF_DEVICE_JOB);
    EXPECT_TRUE(psm.IsExistJob(h.get()));
    peer.Clear(SMF_DEVICE_JOB);
    EXPECT_FALSE(psm.IsExistJob(h.get()));
    ASSERT_NE(QueueJob(printer), 0u);
    EXPECT_TRUE(psm.IsExistJob(h.get()));
}

// A job the spooler delivered to the printer's port: out of the queue, its data waiting in
// the port's folder for the device to take it (no peer takes it in these tests).
DWORD DeliverJob(HANDLE printer) {
    DWORD job = QueueJob(printer);
    char data[] = "job";
    DWORD written = 0;
    if (!job || !WritePrinter(printer, data, 3, &written) || !EndDocPrinter(printer)) return 0;
    return job;
}

// A job delivered to the port through a writer's handle of its own.
class PsmPortJobTest : public PsmTest {
protected:
    void TearDown() override {
        if (writer) ClosePrinter(writer);
        PsmTest::TearDown();
    }
    // The host path of the delivered job's file at the port.
    std::filesystem::path Deliver() {
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &writer, nullptr));
        job = DeliverJob(writer);
        EXPECT_NE(job, 0u);
        char name[32];
        std::snprintf(name, sizeof name, "C:\\Ports\\USB001\\%06u.prn", job);
        return machine.Host(name);
    }
    DWORD JobCount() {
        DWORD needed = 0;
        GetPrinterW(writer, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        if (!GetPrinterW(writer, 2, buffer.data(), needed, &needed)) return 0xFFFFFFFF;
        return reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->cJobs;
    }
    HANDLE writer = nullptr;
    DWORD job = 0;
};

TEST_F(PsmPortJobTest, JobWaitingAtThePortIsAJob) {
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    const std::filesystem::path file = Deliver();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(JobCount(), 1u) << "the queue keeps the job while its data wait at the port";
    EXPECT_TRUE(psm.IsExistJob(h.get())) << "the job waits at the port";
    // The device took it and is done with it: its data left the port.
    std::filesystem::remove(file);
    EXPECT_FALSE(psm.IsExistJob(h.get()));
    EXPECT_EQ(JobCount(), 0u);
}

// A job held at the port by a fault before the device took it (no device job): Cancel takes
// it away on the spooler side, whatever the fault, and answers TRUE only when it is gone.
// The printer's side cancels the queue's jobs as the peer does. Offline follows its own
// branch, which always answers 0; the job goes all the same.
struct HeldCase {
    const char* name;
    DWORD status;
    BOOL result;
};

class PsmHeldJob : public PsmPortJobTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(PsmHeldJob, CancelRemovesTheJobWaitingAtThePort) {
    SetDword(PD_PRINTER_STATUS, GetParam().status);
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    const std::filesystem::path file = Deliver();
    peer.onSpoolerCancel = [&] { SetJobW(writer, job, 0, nullptr, JOB_CONTROL_CANCEL); };
    ASSERT_TRUE(psm.IsExistJob(h.get()));
    EXPECT_EQ(psm.CancelJob(h.get()), GetParam().result);
    EXPECT_EQ(peer.spoolerCancels, 1);
    EXPECT_EQ(peer.deviceCancels, 0);
    EXPECT_FALSE(psm.IsExistJob(h.get()));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the job's data left the port with it";
}

INSTANTIATE_TEST_SUITE_P(Psm, PsmHeldJob,
                         testing::Values(HeldCase{"Jam", 258, TRUE}, HeldCase{"MotorError", 259, TRUE},
                                         HeldCase{"DoorOpen", 263, TRUE}, HeldCase{"PaperEnd", 267, TRUE},
                                         HeldCase{"RibbonEnd", 260, TRUE}, HeldCase{"MediaMismatchAtThePrinter", 274, TRUE},
                                         HeldCase{"Offline", 256, FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

// A printer that cannot be read any more has no job, whatever the block still says.
TEST_F(PsmCancelRules, DeletedPrinterHasNoJob) {
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    peer.Or(SMF_DEVICE_JOB);
    EXPECT_TRUE(psm.IsExistJob(h.get()));
    ASSERT_TRUE(DeletePrinter(printer));
    ClosePrinter(printer);
    printer = nullptr;
    EXPECT_FALSE(psm.IsExistJob(h.get()));
}

// The driver's files are gone (uninstalled, or the machine removed), the status manager's
// own among them: no job is left to watch, whatever the block and the queue still say.
TEST_F(PsmCancelRules, PrinterWhoseFilesAreGoneHasNoJob) {
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    peer.Or(SMF_DEVICE_JOB);
    ASSERT_NE(QueueJob(printer), 0u);
    EXPECT_TRUE(psm.IsExistJob(h.get()));
    ASSERT_TRUE(DeleteFileW(InDriverFolder(u"RT310VEpsm.dll").c_str()));
    EXPECT_FALSE(psm.IsExistJob(h.get()));
}

}  // namespace
}  // namespace psm_test
