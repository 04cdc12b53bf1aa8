// The installed status manager against the real simulated printer program: the status it
// keeps, the device id, a device-side cancel of a printing job, and one manager per printer
// across two processes.
#include <gtest/gtest.h>

#include "peer_fixture.h"
#include "psm_fixture.h"

namespace psm_test {
namespace {

namespace fs = std::filesystem;

// Each test talks to the simulated printer program through the base fixture, with the status
// manager library loaded from the printer's driver directory and its exports bound in psm.
class PsmPeerTest : public peer_test::PeerTest {
protected:
    void SetUp() override {
        peer_test::PeerTest::SetUp();
        // After a fatal failure in the base setup there is no printer to look up, so the library
        // is not loaded and library stays null for TearDown.
        if (HasFatalFailure()) return;
        WCHAR path[MAX_PATH] = {};
        ASSERT_TRUE(PathInDriverDirectory(nullptr, kPrinter, path, MAX_PATH, u"RT310VEpsm.dll"));
        psmPath = path;
        library = LoadLibraryW(path);
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(psm.Bind(library));
    }
    void TearDown() override {
        // The library is freed before the base fixture's own teardown runs; library is null when
        // SetUp stopped early.
        if (library) FreeLibrary(library);
        peer_test::PeerTest::TearDown();
    }
    // The second process's answer: 0 opened, 1 refused.
    int OpenInAnotherProcess() {
        peer_test::Child child;
        EXPECT_TRUE(child.Spawn(testing_support::BuildBinDir() / "psm_open_child",
                                {platform::ToUtf8(psmPath), platform::ToUtf8(kPrinter)}, scratch / "child.err"));
        // The child exits 0 when it opened and closed a manager, 1 when the open was refused and 2
        // when it could not bind the library; a negative result fails the test and prints the
        // child's error output.
        int code = child.Wait(peer_test::kPatience);
        EXPECT_GE(code, 0) << child.Errors();
        return code;
    }

    std::u16string psmPath;
    HMODULE library = nullptr;
    PsmExports psm;
};

TEST_F(PsmPeerTest, WithoutThePeerNoManagerOpens) {
    // Before StartPeer nothing answers, so both kinds of open return null.
    EXPECT_EQ(psm.OpenPrinterStatusManager(kPrinter), nullptr);
    EXPECT_EQ(psm.OpenPrinterStatusInformation(kPrinter), nullptr);
}

TEST_F(PsmPeerTest, FollowsThePrintersFaults) {
    StartPeer();
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    // Codes below 256 carry no fault, and the polling interval the driver gives is 2000 ms.
    EXPECT_LT(psm.GetPrinterStatus(h.get()), 256u);
    EXPECT_EQ(psm.GetPollingInterval(h.get()), 2000u);
    const BYTE* id = psm.GetDeviceId(h.get());
    ASSERT_NE(id, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(id)).find("MDL:"), std::string::npos);
    // rfind from position 0 only checks that the peer's reply starts with "ok".
    EXPECT_EQ(Command({"fault", "door-open"}).rfind("ok", 0), 0u);
    // The manager sees the fault through its own polling, so the status is awaited rather than
    // read once; door-open reads as 263.
    EXPECT_TRUE(peer_test::Eventually([&] { return psm.GetPrinterStatus(h.get()) == 263; }));
    EXPECT_TRUE(psm.CanRetryPrinting(h.get(), 263));
    EXPECT_FALSE(std::u16string(psm.GetErrorMessage(h.get(), 263)).empty());
    Command({"clear"});
    EXPECT_TRUE(peer_test::Eventually([&] { return psm.GetPrinterStatus(h.get()) < 256; }));
}

TEST_F(PsmPeerTest, InformationHandleRefreshesThroughThePeer) {
    StartPeer();
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    ASSERT_TRUE(info);
    Command({"fault", "no-paper"});
    EXPECT_TRUE(peer_test::Eventually([&] { return psm.GetPrinterStatus(info.get()) == 266; }));
}

TEST_F(PsmPeerTest, OneManagerPerPrinterAcrossTwoProcesses) {
    StartPeer();
    {
        Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
        ASSERT_TRUE(h);
        // While this process holds the manager, the second process's open is refused.
        EXPECT_EQ(OpenInAnotherProcess(), 1);
    }
    // Leaving the scope closed the handle, so the child now opens one and closes it at once, which
    // leaves it free for this process again.
    EXPECT_EQ(OpenInAnotherProcess(), 0);
    Handle again(psm, psm.OpenPrinterStatusManager(kPrinter));  // the other process let it go
    EXPECT_TRUE(again);
}

TEST_F(PsmPeerTest, DeviceCancelOfAPrintingJob) {
    const fs::path job = MakeJobFile(3);  // made before the peer runs, so that it takes no other job
    // A sheet time of 3000 ms keeps the job printing long enough for it to be cancelled midway.
    StartPeer({"--sheet-time", "3000"});
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    Deliver(job, 41);
    ASSERT_TRUE(peer_test::Eventually([&] { return psm.IsExistJob(h.get()) != 0; }));
    ASSERT_TRUE(OpenBlock());
    // Waiting for SMF_DEVICE_JOB in the block makes CancelJob take the device-side path rather
    // than the spooler one.
    ASSERT_TRUE(peer_test::Eventually([&] { return (Flags() & SMF_DEVICE_JOB) != 0; }));
    EXPECT_TRUE(psm.CancelJob(h.get()));
    EXPECT_TRUE(peer_test::Eventually([&] { return !psm.IsExistJob(h.get()); }));
    // The peer records in its state how the last job ended; its log is printed when the check
    // fails.
    const std::string lastJob = peer::ReadState(id.peerFolder)["last_job"];
    EXPECT_NE(lastJob.find("cancelled on the device"), std::string::npos)
        << lastJob << "\n" << peer_test::Slurp(peer::ReadState(id.peerFolder)["log"]);
}

TEST_F(PsmPeerTest, SpoolerCancelOfAnOfflinePrintersQueue) {
    StartPeer();
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    Command({"fault", "offline"});
    // The offline fault reads as 256.
    ASSERT_TRUE(peer_test::Eventually([&] { return psm.GetPrinterStatus(h.get()) == 256; }));
    // A job waiting in the spooler's queue for the offline printer.
    HANDLE queue = nullptr;
    ASSERT_TRUE(OpenPrinterW(kPrinter, &queue, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), nullptr, const_cast<LPWSTR>(u"RAW")};
    // StartDocPrinterW returns the job id, or zero on failure; the job stays queued because the
    // printer is offline.
    ASSERT_NE(StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
    ASSERT_TRUE(psm.IsExistJob(h.get()));
    EXPECT_FALSE(psm.CancelJob(h.get()));  // the spooler side's answer is always 0
    // The peer cancelled the job: its writer learns so at its next write, and it goes.
    BYTE data[4] = {};
    DWORD written = 0;
    // The marker value shows that the error checked below was set by this WritePrinter call.
    SetLastError(0xDEAD);
    EXPECT_FALSE(WritePrinter(queue, data, sizeof data, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    ClosePrinter(queue);
    EXPECT_TRUE(peer_test::Eventually([&] { return !psm.IsExistJob(h.get()); }))
        << peer_test::Slurp(peer::ReadState(id.peerFolder)["log"]);
}

}  // namespace
}  // namespace psm_test
