// The size-query protocol of the spooler's query functions: FALSE, error 122 and the
// needed size for a missing or short buffer; the record and its strings inside the
// caller's buffer when it is large enough.
#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "spool_fixture.h"

using spool_test::InstallPrinter;
using spool_test::Open;

namespace {

// Checks the spooler's query functions against the size protocol, using a table built by Cases.
// Each QueryCase pairs a call that fills a given buffer with a check of the record it leaves
// there. The main test installs two printers and opens the first. It then runs every case three
// times on the same handle: with no buffer, with a buffer one byte short, and with exactly the
// size reported. The check gets the exact size as the buffer length, so Inside can show that every
// string pointer lands within the bytes asked for. The remaining tests cover a job query, an empty
// printer list, and refused levels, environments, names and handles.
struct QueryCase {
    const char* name;
    // Runs the query into (buffer, size); answers the result and the needed size.
    std::function<BOOL(HANDLE, LPBYTE, DWORD, LPDWORD)> query;
    // Checks the filled buffer (whose strings must lie inside it).
    std::function<void(const BYTE*, DWORD)> check;
};

// A null pointer becomes "(null)", so a missing string fails the comparison with a readable value
// instead of building a string from null.
std::u16string W(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

bool Inside(const void* p, const BYTE* buf, DWORD size) {
    auto* b = static_cast<const BYTE*>(p);
    // The range is half-open: a pointer equal to buf + size is outside.
    return b >= buf && b < buf + size;
}

// Queries that need no printer ignore the handle they are given.
std::vector<QueryCase> Cases() {
    return {
        {"GetPrinterW level 2",
         [](HANDLE h, LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, b, n, need); },
         [](const BYTE* b, DWORD n) {
             auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(b);
             ASSERT_TRUE(Inside(info->pPrinterName, b, n));
             ASSERT_TRUE(Inside(info->pPortName, b, n));
             EXPECT_EQ(W(info->pPrinterName), u"Test Printer");
             EXPECT_EQ(W(info->pPortName), u"USB001");
             EXPECT_EQ(W(info->pDriverName), u"Test Driver");
             EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_LOCAL);
             // No job has been printed, so the count is 0.
             EXPECT_EQ(info->cJobs, 0u);
         }},
        {"GetPrinterW level 4",
         [](HANDLE h, LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 4, b, n, need); },
         [](const BYTE* b, DWORD n) {
             auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(b);
             ASSERT_TRUE(Inside(info->pPrinterName, b, n));
             EXPECT_EQ(W(info->pPrinterName), u"Test Printer");
             // The printer is local, so there is no server name.
             EXPECT_EQ(info->pServerName, nullptr);
         }},
        {"GetPrinterDriverW level 2",
         [](HANDLE h, LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, b, n, need); },
         [](const BYTE* b, DWORD n) {
             auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(b);
             ASSERT_TRUE(Inside(info->pDriverPath, b, n));
             EXPECT_EQ(info->cVersion, 3u);
             EXPECT_EQ(W(info->pEnvironment), u"Windows x64");
             // The driver was added with bare file names, and the query reports them inside the
             // driver directory for x64, version 3.
             EXPECT_EQ(W(info->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TEST.DLL");
             EXPECT_EQ(W(info->pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TESTUI.DLL");
         }},
        {"GetPrinterDriverW level 3",
         [](HANDLE h, LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 3, b, n, need); },
         [](const BYTE* b, DWORD n) {
             auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(b);
             ASSERT_TRUE(Inside(info->pDependentFiles, b, n));
             // The dependent files form a list of strings, each ended by a zero, with one more
             // zero after the last. The second string starts just past the first one's zero.
             std::u16string first(info->pDependentFiles);
             std::u16string second(info->pDependentFiles + first.size() + 1);
             EXPECT_EQ(first, u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TESTCMND.DLL");
             EXPECT_EQ(second, u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TEST.DSG");
             // The extra zero that ends the list must be there, right after the second name.
             EXPECT_EQ(info->pDependentFiles[first.size() + 1 + second.size() + 1], 0);
         }},
        {"GetPrinterDriverDirectoryW",
         [](HANDLE, LPBYTE b, DWORD n, LPDWORD need) {
             return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, n, need);
         },
         [](const BYTE* b, DWORD n) {
             EXPECT_EQ(W(reinterpret_cast<const WCHAR*>(b)), u"C:\\Windows\\System32\\spool\\drivers\\x64");
             // n is the size that was reported as needed, so this checks that it is exactly the
             // byte size of the path with its zero.
             EXPECT_EQ(n, sizeof(u"C:\\Windows\\System32\\spool\\drivers\\x64"));
         }},
        {"EnumPrintersW level 2",
         [](HANDLE, LPBYTE b, DWORD n, LPDWORD need) {
             DWORD count = 0;
             return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, &count);
         },
         [](const BYTE* b, DWORD n) {
             auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(b);
             // The entries are sorted by name, so "Second Printer" comes before "Test Printer".
             // Both must be installed before this case runs.
             EXPECT_EQ(W(info[0].pPrinterName), u"Second Printer");
             EXPECT_EQ(W(info[1].pPrinterName), u"Test Printer");
             ASSERT_TRUE(Inside(info[1].pPortName, b, n));
         }},
        {"EnumPrintersA level 2",
         [](HANDLE, LPBYTE b, DWORD n, LPDWORD need) {
             DWORD count = 0;
             return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, &count);
         },
         [](const BYTE* b, DWORD n) {
             // The 8-bit call packs single-byte strings into the same buffer.
             auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(b);
             ASSERT_TRUE(Inside(info[1].pDriverName, b, n));
             EXPECT_STREQ(info[0].pPrinterName, "Second Printer");
             EXPECT_STREQ(info[1].pDriverName, "Test Driver");
             EXPECT_STREQ(info[1].pPortName, "USB001");
         }},
        {"EnumFormsW level 1",
         [](HANDLE h, LPBYTE b, DWORD n, LPDWORD need) {
             DWORD count = 0;
             return EnumFormsW(h, 1, b, n, need, &count);
         },
         [](const BYTE* b, DWORD n) {
             auto* form = reinterpret_cast<const FORM_INFO_1W*>(b);
             ASSERT_TRUE(Inside(form->pName, b, n));
             EXPECT_EQ(W(form->pName), u"Letter");
             EXPECT_EQ(form->Flags, static_cast<DWORD>(FORM_BUILTIN));
             // Form sizes are in thousandths of a millimetre, so 215900 is 215.9 mm.
             EXPECT_EQ(form->Size.cx, 215900);
         }},
    };
}

class SizeQueryTest : public testing_support::MachineTest {};

TEST_F(SizeQueryTest, EveryQueryFollowsTheProtocol) {
    InstallPrinter();
    InstallPrinter(u"Second Printer", u"USB002");
    HANDLE h = Open();
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        DWORD needed = 0;
        // Clearing the error first means a stale value cannot satisfy the check that follows.
        SetLastError(0);
        EXPECT_FALSE(c.query(h, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        ASSERT_GT(needed, 0u);

        // One byte short: refused; the bytes offered come back zero-filled (as Windows
        // returns them through RPC), nothing past them is touched.
        std::vector<BYTE> buffer(needed + 16, 0xCD);
        DWORD again = 0;
        SetLastError(0);
        // The short buffer must be refused with the same needed size as the first call.
        EXPECT_FALSE(c.query(h, buffer.data(), needed - 1, &again));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(again, needed);
        // Bytes [0, needed-1) come back zero. From needed-1 to the end, including the 16 guard
        // bytes, the buffer still holds 0xCD.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + needed - 1, [](BYTE v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(buffer.begin() + needed - 1, buffer.end(), [](BYTE v) { return v == 0xCD; }));
        // Refilled so that the next call's writes are measured against a fresh guard.
        std::fill(buffer.begin(), buffer.end(), 0xCD);

        // Exactly the size asked for: everything lands inside it.
        DWORD filled = 0;
        ASSERT_TRUE(c.query(h, buffer.data(), needed, &filled)) << GetLastError();
        EXPECT_TRUE(std::all_of(buffer.begin() + needed, buffer.end(), [](BYTE v) { return v == 0xCD; }));
        // Passing needed rather than the buffer size makes Inside reject any string placed in the
        // guard bytes.
        c.check(buffer.data(), needed);
    }
    ClosePrinter(h);
}

TEST_F(SizeQueryTest, GetJobReportsTheJobAndItsDocument) {
    InstallPrinter();
    HANDLE h = Open();
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Holiday photo"), nullptr, nullptr};
    // The document is started but never ended, so the job stays spooling while it is queried.
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(h, job, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetJobW(h, job, 1, buffer.data(), needed, &needed));
    auto* info = reinterpret_cast<JOB_INFO_1W*>(buffer.data());
    EXPECT_EQ(info->JobId, job);
    EXPECT_EQ(W(info->pDocument), u"Holiday photo");
    // The expected name is the account the machine runs processes under.
    EXPECT_EQ(W(info->pUserName), u"Administrator");
    EXPECT_EQ(W(info->pPrinterName), u"Test Printer");
    EXPECT_TRUE(info->Status & JOB_STATUS_SPOOLING);
    // It is the only job, so it holds position 1.
    EXPECT_EQ(info->Position, 1u);
    // Cancels the unfinished job before the handle is closed.
    EXPECT_TRUE(AbortPrinter(h));
    ClosePrinter(h);
}

TEST_F(SizeQueryTest, EmptyListsSucceedWithNothing) {
    // Both start at 99, so passing shows the call really wrote zero to each. No printer is
    // installed in this test.
    DWORD needed = 99, count = 99;
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(SizeQueryTest, RefusesUnknownLevelsAndPrinters) {
    InstallPrinter();
    HANDLE h = Open();
    DWORD needed = 0;
    // Level 10 is not a level that GetPrinterW serves.
    EXPECT_FALSE(GetPrinterW(h, 10, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    // An environment the spooler does not know is refused before any size is reported.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, u"Windows IA64", 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
    ClosePrinter(h);
    HANDLE none = nullptr;
    EXPECT_FALSE(OpenPrinterW(u"No Such Printer", &none, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // A failed open leaves the handle null.
    EXPECT_EQ(none, nullptr);
    // A value never returned by OpenPrinterW is refused as an invalid handle.
    EXPECT_FALSE(ClosePrinter(reinterpret_cast<HANDLE>(0x7777)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
