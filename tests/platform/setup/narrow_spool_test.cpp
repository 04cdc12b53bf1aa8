// The 8-bit spooler calls a removal program makes, against their wide twins, and the system
// libraries it reaches them through by name.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handles.h"
#include "platform/text.h"
#include "temp_machine.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDriverDir = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

class NarrowSpoolTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        // Each driver file is written with its own name as content; the test that removes the
        // driver later checks that all four are gone from the host.
        for (const char* f : {"ND.DLL", "ND.DAT", "NDUI.DLL", "NDCMND.DLL"}) machine.WriteFile(std::string(kDriverDir) + f, f);
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<LPWSTR>(u"Narrow Driver");
        driver.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        driver.pDriverPath = const_cast<LPWSTR>(u"ND.DLL");
        driver.pDataFile = const_cast<LPWSTR>(u"ND.DAT");
        driver.pConfigFile = const_cast<LPWSTR>(u"NDUI.DLL");
        // The dependent-files field is a list of strings ending in an empty one; the explicit \0
        // plus the literal's own terminator make the two closing nulls.
        static const char16_t deps[] = u"NDCMND.DLL\0";
        driver.pDependentFiles = const_cast<LPWSTR>(deps);
        // Registers the driver before the printers, because each printer below names it in
        // pDriverName.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)));
        for (const char16_t* name : {u"Narrow One", u"Narrow Two"}) {
            PRINTER_INFO_2W info{};
            info.pPrinterName = const_cast<LPWSTR>(name);
            info.pPortName = const_cast<LPWSTR>(u"USB001");
            info.pDriverName = const_cast<LPWSTR>(u"Narrow Driver");
            info.pComment = const_cast<LPWSTR>(u"a comment");
            HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
            ASSERT_NE(h, nullptr);
            // The handle from AddPrinterW is closed at once, so the printers exist with no handle
            // left open on them.
            ClosePrinter(h);
        }
        // Counted after setup, so TearDown checks only the handles a test opens and leaves open.
        handles = platform::OpenHandleCount();
    }
    void TearDown() override { EXPECT_EQ(platform::OpenHandleCount(), handles); }
    // Maps the emulated driver path onto the host file system and reports whether the file is
    // still there.
    bool DriverFile(const char* name) { return fs::exists(machine.Host(std::string(kDriverDir) + name)); }
    size_t handles = 0;
};

// Both overloads turn a string into UTF-8 so 8-bit and wide fields compare as std::string, and a
// null pointer becomes "(null)" so two null fields still compare equal.
std::string Narrow(const WCHAR* text) { return text ? platform::ToUtf8(platform::WideView(text)) : "(null)"; }
std::string Narrow(const char* text) { return text ? text : "(null)"; }

// The 8-bit printer list carries the wide list's text; its size query asks for enough, and
// a buffer one byte short comes back zero-filled.
TEST_F(NarrowSpoolTest, EnumPrintersAMatchesItsWideTwin) {
    // The first wide call only sizes the buffer; its result is not checked.
    DWORD neededW = 0, countW = kSentinel;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &neededW, &countW);
    std::vector<BYTE> wide(neededW);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, wide.data(), neededW, &neededW, &countW));

    DWORD needed = kSentinel, count = kSentinel;
    SetLastError(kSentinel);
    // With no buffer and size zero, the call must fail with ERROR_INSUFFICIENT_BUFFER, write the
    // size it needs and report no entries.
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 0u);
    // The buffer is filled with 0xCC, so the zero check below shows the call cleared it; with
    // needed at 200, all 199 bytes must come back as 0.
    std::vector<BYTE> shortBuffer(needed - 1, 0xCC);
    SetLastError(kSentinel);
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, shortBuffer.data(), needed - 1, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(shortBuffer, std::vector<BYTE>(needed - 1, 0));
    std::vector<BYTE> narrow(needed);
    SetLastError(kSentinel);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, narrow.data(), needed, &needed, &count));
    // A successful call leaves the last error as it was, so the sentinel survives.
    EXPECT_EQ(GetLastError(), kSentinel);
    ASSERT_EQ(count, countW);
    // Both buffers begin with an array of count records, so index i addresses the same printer in
    // each, assuming both lists use the same order.
    auto* a = reinterpret_cast<PRINTER_INFO_2A*>(narrow.data());
    auto* w = reinterpret_cast<PRINTER_INFO_2W*>(wide.data());
    for (DWORD i = 0; i < count; ++i) {
        SCOPED_TRACE(Narrow(w[i].pPrinterName));
        EXPECT_EQ(Narrow(a[i].pPrinterName), Narrow(w[i].pPrinterName));
        EXPECT_EQ(Narrow(a[i].pDriverName), Narrow(w[i].pDriverName));
        EXPECT_EQ(Narrow(a[i].pPortName), Narrow(w[i].pPortName));
        EXPECT_EQ(Narrow(a[i].pComment), Narrow(w[i].pComment));
        EXPECT_EQ(a[i].Attributes, w[i].Attributes);
        // Setup gave no device mode, so the 8-bit record must carry a null pointer.
        EXPECT_EQ(a[i].pDevMode, nullptr);
    }
}

// A removal walks its printers with the 8-bit calls: open by the listed name, look for one
// job, delete. The driver then goes with its files.
TEST_F(NarrowSpoolTest, PrintersDriverAndFilesGoThroughTheEightBitCalls) {
    // Full access lets the handles below start a job, abort it and delete their printer.
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE busy = nullptr;
    ASSERT_TRUE(OpenPrinterA("Narrow Two", &busy, &all));
    DOC_INFO_1A doc{const_cast<LPSTR>("queued"), nullptr, const_cast<LPSTR>("RAW")};
    // A separate handle on "Narrow Two" starts a document, leaving one queued job there; a job id
    // of 0 would mean the call failed.
    DWORD job = StartDocPrinterA(busy, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);

    struct Step {
        const char* printer;
        DWORD jobs;
    } steps[] = {{"Narrow One", 0}, {"Narrow Two", 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.printer);
        // Starts from a non-null value, so the checks rely on OpenPrinterA writing a real handle.
        HANDLE h = reinterpret_cast<HANDLE>(0x1);
        SetLastError(kSentinel);
        ASSERT_TRUE(OpenPrinterA(step.printer, &h, &all));
        EXPECT_EQ(GetLastError(), kSentinel);
        DWORD needed = kSentinel, returned = kSentinel;
        // Asks for one level-2 job from position 0 with no buffer: an empty queue needs no bytes
        // and succeeds, while a queued job makes it fail with a size.
        BOOL listed = EnumJobsA(h, 0, 1, 2, nullptr, 0, &needed, &returned);
        if (step.jobs) {
            EXPECT_FALSE(listed);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            std::vector<BYTE> buffer(needed);
            ASSERT_TRUE(EnumJobsA(h, 0, 1, 2, buffer.data(), needed, &needed, &returned));
            ASSERT_EQ(returned, 1u);
            auto* info = reinterpret_cast<JOB_INFO_2A*>(buffer.data());
            EXPECT_EQ(info->JobId, job);
            EXPECT_STREQ(info->pDocument, "queued");
            EXPECT_STREQ(info->pPrinterName, "Narrow Two");
            // The wide twin lists the same job.
            DWORD neededW = 0, returnedW = 0;
            EnumJobsW(h, 0, 1, 2, nullptr, 0, &neededW, &returnedW);
            std::vector<BYTE> wide(neededW);
            ASSERT_TRUE(EnumJobsW(h, 0, 1, 2, wide.data(), neededW, &neededW, &returnedW));
            EXPECT_EQ(reinterpret_cast<JOB_INFO_2W*>(wide.data())->JobId, job);
            // The user name is compared as text, because the two records hold it in different
            // encodings.
            EXPECT_EQ(Narrow(reinterpret_cast<JOB_INFO_2W*>(wide.data())->pUserName), Narrow(info->pUserName));
        } else {
            EXPECT_TRUE(listed);
            EXPECT_EQ(returned, 0u);
            // Only the idle printer is deleted here; the busy one must remain, so the driver is
            // still in use below.
            EXPECT_TRUE(DeletePrinter(h));
        }
        // Closed even after DeletePrinter, so the handle count in TearDown balances.
        ClosePrinter(h);
    }
    // The driver stays while a printer uses it.
    SetLastError(kSentinel);
    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, "Windows x64", "Narrow Driver", DPD_DELETE_ALL_FILES, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
    EXPECT_TRUE(AbortPrinter(busy));
    EXPECT_TRUE(DeletePrinter(busy));
    ClosePrinter(busy);
    SetLastError(kSentinel);
    // The lower-case driver name still matches "Narrow Driver", so the name lookup ignores case.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, "Windows x64", "narrow driver", DPD_DELETE_ALL_FILES, 0));
    EXPECT_EQ(GetLastError(), kSentinel);
    for (const char* f : {"ND.DLL", "ND.DAT", "NDUI.DLL", "NDCMND.DLL"}) EXPECT_FALSE(DriverFile(f)) << f;
    SetLastError(kSentinel);
    // Once removed, the driver is unknown, and the plain delete call fails with
    // ERROR_UNKNOWN_PRINTER_DRIVER.
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, "Windows x64", "Narrow Driver"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

// What a program finds by name in the system libraries.
TEST_F(NarrowSpoolTest, SystemLibrariesAnswerThePlatformsExports) {
    // Each case names a library in a different form (upper-case .DRV name, full path, bare name
    // with no extension) and expects the export to match the address linked into the test.
    struct Case {
        const char* name;
        const char* library;
        const char* function;
        FARPROC expected;
    } cases[] = {
        {"spooler driver package removal", "WINSPOOL.DRV", "DeletePrinterDriverPackageA",
         reinterpret_cast<FARPROC>(&DeletePrinterDriverPackageA)},
        {"SID text by full path", "C:\\Windows\\System32\\advapi32.dll", "ConvertSidToStringSidA",
         reinterpret_cast<FARPROC>(&ConvertSidToStringSidA)},
        {"native system information", "kernel32", "GetNativeSystemInfo",
         reinterpret_cast<FARPROC>(&GetNativeSystemInfo)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        HMODULE module = LoadLibraryA(c.library);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(GetProcAddress(module, c.function), c.expected);
        // Neither loading nor looking up by name may change the last error when they succeed.
        EXPECT_EQ(GetLastError(), kSentinel);
        // Each load is matched by a free, so the library's handle does not outlive the case.
        EXPECT_TRUE(FreeLibrary(module));
    }
    // A system library's name in another folder is a file like any other.
    SetLastError(kSentinel);
    // The file name alone does not pick the system library: this folder has no such file, so the
    // load fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(LoadLibraryA("C:\\Temp\\advapi32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
