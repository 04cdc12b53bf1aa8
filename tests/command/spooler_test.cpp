// The library against the machine's own spooler: the job reaches the printer's port intact,
// a failing WritePrinter ends the output, and a page that cannot start cancels the job.
#include <dlfcn.h>

#include "../platform/store/spool_fixture.h"
#include "cmnd_test_support.h"
#include "jobdecode/jobdecode.h"
#include "platform/spool_hooks.h"

namespace cmnd_test {
namespace {

// Each test installs the printer on the machine, opens a handle to it and clears the spool hooks,
// so WriteLog, WriteCount and any armed failure start empty. TearDown clears the hooks again
// before closing the handle.
class CommandSpooler : public testing_support::MachineTest {
protected:
    void SetUp() override {
        spool_test::InstallPrinter();
        printer_ = spool_test::Open();
        platform::spool_hooks::Reset();
    }
    void TearDown() override {
        platform::spool_hooks::Reset();
        ClosePrinter(printer_);
    }

    // Starts a level-1 RAW spooler job on the printer handle. The result is the job id, or 0 if
    // the spooler refuses.
    DWORD StartJob() {
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Holiday"), nullptr, const_cast<LPWSTR>(u"RAW")};
        return StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    }

    // One page of 4 x 2 through the exports on the real printer handle.
    JobResult Print(DWORD jobId, DriverDevMode dm, const CmndPageBoxes& boxes = {}) {
        // Calls every export in order and records each return without stopping at a failure, so
        // the failure cases can see what each later call answers. The buffer is static so it
        // outlives the job.
        JobResult r;
        static Bytes buffer(COMMAND_BUFFER_SIZE);
        HANDLE job = CmndEnableExtPDEV(&dm.dm, printer_, buffer.data());
        r.enabled = job != nullptr;
        r.startDoc = CmndStartDoc(job, &dm, "Holiday", jobId);
        LONG size[2] = {4, 2};
        r.startPage.push_back(CmndStartPage(job, &dm.dm, size, &boxes, FALSE, 0, nullptr, 0));
        Bytes pixels(24, 0x90);
        CmndBandInfo info{0, 12, 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2}, 0};
        r.sendBand.push_back(CmndSendBand(job, pixels.data(), &info));
        r.endPage.push_back(CmndEndPage(job));
        r.endDoc = CmndEndDoc(job);
        r.disable = CmndDisableExtPDEV(job);
        return r;
    }

    // The byte count requested by each WritePrinter call the hooks saw, in call order.
    std::vector<DWORD> WriteSizes() {
        std::vector<DWORD> sizes;
        for (const auto& call : platform::spool_hooks::WriteLog()) sizes.push_back(call.requested);
        return sizes;
    }

    HANDLE printer_ = nullptr;
};

TEST_F(CommandSpooler, JobReachesThePortAndDecodes) {
    DWORD id = StartJob();
    ASSERT_NE(id, 0u);
    JobResult r = Print(id, PlainDevMode());
    EXPECT_EQ(r.endDoc, 1u);
    // The spooler job is ended before the port file is read, so the file holds the whole job.
    ASSERT_TRUE(EndDocPrinter(printer_));
    // One WritePrinter call per part: head, page head, two rows, page end, tail.
    EXPECT_EQ(WriteSizes(), (std::vector<DWORD>{348, 548, 4, 4, 7, 558}));
    // The port file's name is derived from the spooler job id.
    std::string port = machine.ReadFile("C:\\Ports\\USB001\\" + spool_test::PortFileName(id));
    jobdecode::Job job = jobdecode::Decode(reinterpret_cast<const uint8_t*>(port.data()), port.size());
    ASSERT_TRUE(job.Ok()) << jobdecode::Describe(job);
    EXPECT_EQ(job.title, "Holiday");
    ASSERT_EQ(job.pages.size(), 1u);
    // Eight bytes of 0x90: one per pixel of the 4 x 2 page sent as 24 bytes.
    EXPECT_EQ(job.pages[0].raster, Bytes(8, 0x90));
}

// call is the 1-based WritePrinter call that fails, or, with shortWrite, writes only one byte. The
// other fields are the expected returns of the page start, band and page end.
struct SpoolerFailureCase {
    uint32_t call;
    bool shortWrite;
    DWORD startPage, sendBand, endPage;
};

class CommandSpoolerFailure : public CommandSpooler, public ::testing::WithParamInterface<SpoolerFailureCase> {};

// Following the call order of the test above, a failure on call 1 or 2 makes the page start return
// 0, on 3 or 4 the band, on 5 the page end, and on 6 only the document end. WriteCount equal to
// call shows nothing was written after the failed one. AbortPrinter then discards the spooler job.
TEST_P(CommandSpoolerFailure, NothingAfterTheFailedWrite) {
    const SpoolerFailureCase& c = GetParam();
    DWORD id = StartJob();
    ASSERT_NE(id, 0u);
    if (c.shortWrite)
        platform::spool_hooks::ShortWriteOnCall(c.call, 1);
    else
        platform::spool_hooks::FailWriteOnCall(c.call);
    JobResult r = Print(id, PlainDevMode());
    EXPECT_EQ(r.startPage, std::vector<DWORD>{c.startPage});
    EXPECT_EQ(r.sendBand, std::vector<DWORD>{c.sendBand});
    EXPECT_EQ(r.endPage, std::vector<DWORD>{c.endPage});
    EXPECT_EQ(r.endDoc, 0u);
    EXPECT_EQ(platform::spool_hooks::WriteCount(), c.call);
    AbortPrinter(printer_);
}

INSTANTIATE_TEST_SUITE_P(Calls, CommandSpoolerFailure,
                         ::testing::Values(SpoolerFailureCase{1, false, 0, 0, 0}, SpoolerFailureCase{2, false, 0, 0, 0},
                                           SpoolerFailureCase{3, false, 1, 0, 0}, SpoolerFailureCase{5, false, 1, 1, 0},
                                           SpoolerFailureCase{6, false, 1, 1, 1}, SpoolerFailureCase{2, true, 0, 0, 0},
                                           SpoolerFailureCase{4, true, 1, 0, 0}));

// The 40 boxes make the page start fail. The job must then be cancelled at the spooler, so GetJobW
// reports JOB_STATUS_DELETING and a further WritePrinter fails with ERROR_PRINT_CANCELLED. If
// GetJobW itself fails, deleting stays false and the test fails.
TEST_F(CommandSpooler, APageThatCannotStartCancelsTheJob) {
    DWORD id = StartJob();
    ASSERT_NE(id, 0u);
    CmndPageBoxes boxes{};
    boxes.count = 40;  // more than the box command carries
    JobResult r = Print(id, PlainDevMode(), boxes);
    EXPECT_EQ(r.startPage, std::vector<DWORD>{0});
    EXPECT_EQ(r.endDoc, 0u);
    BYTE buffer[1024];
    DWORD needed = 0;
    bool deleting = GetJobW(printer_, id, 1, buffer, sizeof(buffer), &needed) &&
                    (reinterpret_cast<JOB_INFO_1W*>(buffer)->Status & JOB_STATUS_DELETING);
    EXPECT_TRUE(deleting) << "the spooler job is cancelled";
    DWORD written = 0;
    BYTE byte = 0;
    EXPECT_FALSE(WritePrinter(printer_, &byte, 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EndDocPrinter(printer_);
}

TEST(CommandDeliverable, ExportsTheSevenFunctions) {
    std::string path = (testing_support::BuildBinDir() / "RT310VECMND.DLL").string();
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails dlopen here. RTLD_LOCAL
    // keeps the library's symbols out of later global lookups.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"CmndEnableExtPDEV", "CmndDisableExtPDEV", "CmndStartDoc", "CmndEndDoc", "CmndStartPage",
                             "CmndEndPage", "CmndSendBand"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Nothing of the library's inside is visible.
    EXPECT_EQ(dlsym(library, "_ZN4cmnd11ConvertBandEPNS_7ExtPDEVEPNS_14BandDescriptorE"), nullptr);
    auto enable = reinterpret_cast<PFN_CmndEnableExtPDEV>(dlsym(library, "CmndEnableExtPDEV"));
    auto disable = reinterpret_cast<PFN_CmndDisableExtPDEV>(dlsym(library, "CmndDisableExtPDEV"));
    DriverDevMode dm = PlainDevMode();
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    // A job enabled through the looked-up export with no printer handle must disable with 1.
    HANDLE job = enable(&dm.dm, nullptr, buffer.data());
    EXPECT_NE(job, nullptr);
    EXPECT_EQ(disable(job), 1u);
    dlclose(library);
}

// The built library is copied into the machine's C:\Drivers through Host and loaded by the
// platform's LoadLibraryW. The job's module must then equal the HMODULE returned, and its printer
// the handle passed in.
TEST_F(CommandSpooler, LoadsAsAModuleAndKnowsItsHandle) {
    std::filesystem::create_directories(machine.Host("C:\\Drivers"));
    std::filesystem::copy_file(testing_support::BuildBinDir() / "RT310VECMND.DLL",
                               machine.Host("C:\\Drivers\\RT310VECMND.DLL"),
                               std::filesystem::copy_options::overwrite_existing);
    HMODULE module = LoadLibraryW(u"C:\\Drivers\\RT310VECMND.DLL");
    ASSERT_NE(module, nullptr) << GetLastError();
    auto enable = reinterpret_cast<PFN_CmndEnableExtPDEV>(GetProcAddress(module, "CmndEnableExtPDEV"));
    auto disable = reinterpret_cast<PFN_CmndDisableExtPDEV>(GetProcAddress(module, "CmndDisableExtPDEV"));
    ASSERT_NE(enable, nullptr);
    ASSERT_NE(disable, nullptr);
    DriverDevMode dm = PlainDevMode();
    static Bytes buffer(COMMAND_BUFFER_SIZE);
    HANDLE job = enable(&dm.dm, printer_, buffer.data());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(static_cast<cmnd::ExtPDEV*>(job)->module, module);
    EXPECT_EQ(static_cast<cmnd::ExtPDEV*>(job)->printer, printer_);
    EXPECT_EQ(disable(job), 1u);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace cmnd_test
