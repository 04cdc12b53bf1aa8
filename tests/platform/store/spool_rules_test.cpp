// Spooler rules as Windows keeps them: out-pointers checked as its RPC layer checks them,
// 8-bit enumerations sized like the wide ones, the print server's handle and data, the
// printer and driver levels, the default printer, and the device mode of level 2.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store.h"
#include "platform/text.h"
#include "spool_fixture.h"

namespace fs = std::filesystem;
using spool_test::InstallPrinter;
using spool_test::Open;

namespace {

// Runs the spooler functions against a prepared machine, with each test starting from one
// installed printer opened into h, which TearDown closes. Query sizes a buffer with a first call
// that passes no buffer, then fills it with a second call. The level and enumeration tests read
// whole structures by casting the start of that buffer. kSpoolSentinel is preloaded into
// out-values and the last error, so a test can tell an untouched value from a written one. W turns
// a wide string that may be null into a u16string that can be compared, showing null as "(null)".
constexpr DWORD kSpoolSentinel = 0xBEEF;

// A null field becomes the text "(null)", so it compares unequal to any expected string instead of
// being read as one.
std::u16string W(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

class SpoolRulesTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        InstallPrinter();
        h = Open();
    }
    void TearDown() override { ClosePrinter(h); }
    // A query's whole answer, sized by asking first.
    std::vector<BYTE> Query(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call) {
        // The first call only reports the size in needed, and its result is ignored. If it reports
        // zero, the vector is empty and the second call gets a buffer of size zero.
        DWORD needed = 0;
        call(nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        // The exact reported size is offered. A failure is recorded as a non-fatal expectation
        // with the last error in its message, and the buffer is returned either way.
        EXPECT_TRUE(call(buffer.data(), needed, &needed)) << GetLastError();
        return buffer;
    }
    HANDLE h = nullptr;
};

// NULL out-pointers (pcbNeeded, pcReturned) give RPC_X_NULL_REF_POINTER and a NULL buffer
// with a non-zero size ERROR_INVALID_USER_BUFFER, as Windows answers through its RPC layer.
TEST_F(SpoolRulesTest, OutPointersAreCheckedAsRpcChecksThem) {
    using Call = std::function<BOOL(LPBYTE, DWORD, LPDWORD, LPDWORD)>;
    // enumeration marks the calls that take a pcReturned. The other lambdas ignore their fourth
    // argument, so only enumerations get the null-needed check below.
    struct Api {
        const char* name;
        bool enumeration;
        Call call;
    };
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    // A job is started so that GetJobW and EnumJobsW have something to answer. AbortPrinter ends
    // it at the close of the test.
    const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    const Api apis[] = {
        {"EnumPrintersW", true, [](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) {
             return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, ret);
         }},
        {"EnumPrintersA", true, [](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) {
             return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, ret);
         }},
        {"GetPrinterW", false, [&](LPBYTE b, DWORD n, LPDWORD need, LPDWORD) { return GetPrinterW(h, 2, b, n, need); }},
        {"GetPrinterDriverW", false,
         [&](LPBYTE b, DWORD n, LPDWORD need, LPDWORD) { return GetPrinterDriverW(h, nullptr, 3, b, n, need); }},
        {"EnumPrinterDriversW", true, [](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) {
             return EnumPrinterDriversW(nullptr, nullptr, 3, b, n, need, ret);
         }},
        {"GetPrinterDriverDirectoryW", false, [](LPBYTE b, DWORD n, LPDWORD need, LPDWORD) {
             return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, n, need);
         }},
        {"GetJobW", false, [&](LPBYTE b, DWORD n, LPDWORD need, LPDWORD) { return GetJobW(h, job, 1, b, n, need); }},
        {"EnumJobsW", true,
         [&](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) { return EnumJobsW(h, 0, 5, 1, b, n, need, ret); }},
        {"EnumJobsA", true,
         [&](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) { return EnumJobsA(h, 0, 5, 2, b, n, need, ret); }},
        {"EnumFormsW", true, [&](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) { return EnumFormsW(h, 1, b, n, need, ret); }},
        {"GetFormW", false, [&](LPBYTE b, DWORD n, LPDWORD need, LPDWORD) { return GetFormW(h, u"A4", 1, b, n, need); }},
        {"EnumPortsW", true,
         [](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) { return EnumPortsW(nullptr, 1, b, n, need, ret); }},
        {"EnumMonitorsW", true,
         [](LPBYTE b, DWORD n, LPDWORD need, LPDWORD ret) { return EnumMonitorsW(nullptr, 1, b, n, need, ret); }},
    };
    for (const auto& api : apis) {
        SCOPED_TRACE(api.name);
        // Both out-values start at the sentinel, which shows whether a refused call wrote to
        // either of them.
        DWORD needed = kSpoolSentinel, returned = kSpoolSentinel;
        SetLastError(kSpoolSentinel);
        // With a null pcbNeeded and a valid pcReturned, the call must fail before writing
        // returned.
        EXPECT_FALSE(api.call(nullptr, 0, nullptr, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_X_NULL_REF_POINTER));
        EXPECT_EQ(returned, kSpoolSentinel);
        // Only an enumeration has a pcReturned, so only it can be handed a null one.
        if (api.enumeration) {
            SetLastError(kSpoolSentinel);
            EXPECT_FALSE(api.call(nullptr, 0, &needed, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_X_NULL_REF_POINTER));
            EXPECT_EQ(needed, kSpoolSentinel);
        }
        SetLastError(kSpoolSentinel);
        // A null buffer with a size of 100 is refused before any size is reported, so needed keeps
        // its sentinel.
        EXPECT_FALSE(api.call(nullptr, 100, &needed, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
        EXPECT_EQ(needed, kSpoolSentinel);
        // A buffer too small comes back zero-filled; what lies beyond it is not touched.
        DWORD full = 0;
        // full receives the size of the whole answer; neither the call's result nor its count is
        // checked here.
        api.call(nullptr, 0, &full, &returned);
        // A call whose answer needs at most 8 bytes would succeed with the 8-byte buffer below, so
        // the insufficient-buffer check would not hold for it.
        if (full <= 8) continue;  // an empty list fits any buffer
        // Only 8 of the 64 bytes are offered. The other 56 keep 0xCD unless the call writes past
        // the size it was given.
        std::vector<BYTE> buffer(64, 0xCD);
        SetLastError(kSpoolSentinel);
        EXPECT_FALSE(api.call(buffer.data(), 8, &needed, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 8, [](BYTE b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(buffer.begin() + 8, buffer.end(), [](BYTE b) { return b == 0xCD; }));
    }
    // The job started above is aborted, so it does not outlive the test.
    EXPECT_TRUE(AbortPrinter(h));
}

// EnumPrintersA reports the same needed size as EnumPrintersW, so a buffer sized from
// either call holds the answer of both.
TEST_F(SpoolRulesTest, EightBitEnumerationNeedsWhatTheWideOneNeeds) {
    // A second printer with a longer name and its own port, so each level enumerates two entries
    // of different lengths.
    InstallPrinter(u"Second Printer With A Longer Name", u"USB002");
    // The count variable is shared by all three calls of a level; only the count of the filled
    // 8-bit call is asserted.
    for (DWORD level : {1u, 2u, 4u}) {
        SCOPED_TRACE(level);
        DWORD wide = 0, narrow = 0, count = 0;
        EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &wide, &count));
        EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &narrow, &count));
        // With equal sizes, a buffer sized by the 8-bit call is as large as the wide answer needs,
        // even though the 8-bit strings are narrower.
        EXPECT_EQ(narrow, wide);
        std::vector<BYTE> buffer(narrow);
        EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, buffer.data(), narrow, &narrow, &count));
        EXPECT_EQ(count, 2u);
        // The filled call reports the same size back, so needed is not lowered to the length of
        // the 8-bit strings.
        EXPECT_EQ(narrow, wide);
    }
}

// A print-server handle (OpenPrinterW with NULL, or with this machine's own name) answers
// the server's documented printer data with their types and size queries; an empty name
// is ERROR_INVALID_PRINTER_NAME.
TEST_F(SpoolRulesTest, PrintServerHandleAnswersServerData) {
    // none starts as a non-null handle value, so the test can see the failed open write null into
    // it.
    HANDLE none = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(kSpoolSentinel));
    SetLastError(kSpoolSentinel);
    EXPECT_FALSE(OpenPrinterW(u"", &none, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(none, nullptr);
    // An 8-bit open of an empty name fails as well; its last error is not checked.
    EXPECT_FALSE(OpenPrinterA("", &none, nullptr));

    struct Value {
        const char16_t* name;
        DWORD type;
        DWORD size;  // 0: not checked
    };
    // Sizes taken from sizeof of wide literals count the terminating zero in bytes. For example,
    // "Windows x64" is 11 characters, so it needs 24 bytes.
    const Value values[] = {
        {u"DefaultSpoolDirectory", REG_SZ, sizeof(u"C:\\Windows\\System32\\spool\\PRINTERS")},
        {u"Architecture", REG_SZ, sizeof(u"Windows x64")},
        {u"MajorVersion", REG_DWORD, 4},
        {u"BeepEnabled", REG_DWORD, 4},
        {u"SchedulerThreadPriority", REG_DWORD, 4},
        {u"OSVersion", REG_BINARY, sizeof(OSVERSIONINFOW)},
        {u"OSVersionEx", REG_BINARY, sizeof(OSVERSIONINFOEXW)},
        {u"DNSMachineName", REG_SZ, 0},
    };
    // The machine's name is given in two cases, so a match in either case passes as the server.
    for (const char16_t* serverName : {static_cast<const char16_t*>(nullptr), u"\\\\PRINTHOST", u"\\\\printhost"}) {
        SCOPED_TRACE(serverName ? "by this machine's name" : "by NULL");
        HANDLE server = nullptr;
        ASSERT_TRUE(OpenPrinterW(serverName, &server, nullptr)) << GetLastError();
        for (const auto& v : values) {
            SCOPED_TRACE(platform::ToUtf8(v.name));
            DWORD type = kSpoolSentinel, needed = 0;
            // GetPrinterDataW returns its status instead of setting the last error. A null buffer
            // of size zero still reports the type and size, along with ERROR_MORE_DATA.
            EXPECT_EQ(GetPrinterDataW(server, v.name, &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
            EXPECT_EQ(type, v.type);
            // A size of zero, as for DNSMachineName, leaves only the type and the round trip to be
            // checked.
            if (v.size) {
                EXPECT_EQ(needed, v.size);
            }
            // Four extra bytes of 0xEE after the offered size show whether the call writes beyond
            // needed.
            std::vector<BYTE> data(needed + 4, 0xEE);
            EXPECT_EQ(GetPrinterDataW(server, v.name, &type, data.data(), needed, &needed),
                      static_cast<DWORD>(ERROR_SUCCESS));
            if (v.type == REG_SZ) {
                // needed includes the terminator, so the last offered byte is the high byte of the
                // terminating zero character.
                EXPECT_EQ(data[needed - 1], 0) << "closed by its zero";
            }
            EXPECT_EQ(data[needed], 0xEE);
        }
        // 64 characters are room enough for the spool directory, and a null type pointer is
        // accepted when the caller does not want the type.
        WCHAR directory[64];
        DWORD needed = 0;
        ASSERT_EQ(GetPrinterDataW(server, u"DefaultSpoolDirectory", nullptr, reinterpret_cast<LPBYTE>(directory),
                                  sizeof directory, &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(W(directory), u"C:\\Windows\\System32\\spool\\PRINTERS");
        DWORD major = 0;
        ASSERT_EQ(GetPrinterDataW(server, u"MajorVersion", nullptr, reinterpret_cast<LPBYTE>(&major), 4, &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(major, 3u);
        // An unknown value name gives ERROR_FILE_NOT_FOUND, not ERROR_MORE_DATA, even for a size
        // query.
        EXPECT_EQ(GetPrinterDataW(server, u"NoSuchValue", nullptr, nullptr, 0, &needed),
                  static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(GetPrinterDataW(h, u"DefaultSpoolDirectory", nullptr, nullptr, 0, &needed),
                  static_cast<DWORD>(ERROR_FILE_NOT_FOUND))
            << "a printer's handle has no server values";
        ClosePrinter(server);
    }
}

// GetPrinterDataExW on a print server's handle ignores the key it names and answers the
// server's values as GetPrinterDataW does; a printer's handle keeps its keys apart.
TEST_F(SpoolRulesTest, ServerDataWhateverTheKey) {
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    struct Case {
        const char* name;
        // The handle is held by address because h is a fixture member and server is a local; both
        // are set before the table is read.
        HANDLE* handle;
        const char16_t* key;
        DWORD result;
    };
    // An empty key and a null key are accepted on the server handle as well. Only the printer
    // handle's DsSpooler case fails, with ERROR_FILE_NOT_FOUND.
    const Case cases[] = {
        {"server, PrinterDriverData", &server, u"PrinterDriverData", ERROR_SUCCESS},
        {"server, another key", &server, u"DsSpooler", ERROR_SUCCESS},
        {"server, empty key", &server, u"", ERROR_SUCCESS},
        {"server, NULL key", &server, nullptr, ERROR_SUCCESS},
        {"printer, another key", &h, u"DsSpooler", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR directory[64];
        // Filling with '#' keeps earlier contents from passing for the expected path.
        std::fill(std::begin(directory), std::end(directory), u'#');
        DWORD type = kSpoolSentinel, needed = kSpoolSentinel;
        EXPECT_EQ(GetPrinterDataExW(*c.handle, c.key, u"DefaultSpoolDirectory", &type,
                                    reinterpret_cast<LPBYTE>(directory), sizeof directory, &needed),
                  c.result);
        // A refused read is not checked further, so neither its buffer nor its sentinels are
        // compared.
        if (c.result != ERROR_SUCCESS) continue;
        EXPECT_EQ(type, DWORD(REG_SZ));
        // The size is the whole path with its terminator in bytes, the same size GetPrinterDataW
        // reports for this value.
        EXPECT_EQ(needed, sizeof(u"C:\\Windows\\System32\\spool\\PRINTERS"));
        EXPECT_EQ(W(directory), u"C:\\Windows\\System32\\spool\\PRINTERS");
        DWORD major = 0;
        EXPECT_EQ(GetPrinterDataExW(*c.handle, c.key, u"MajorVersion", &type, reinterpret_cast<LPBYTE>(&major), 4,
                                    &needed),
                  DWORD(ERROR_SUCCESS));
        EXPECT_EQ(major, 3u);
    }
    ClosePrinter(server);
}

// GetPrinterDriverDirectoryW takes the environment's name without regard to case.
TEST_F(SpoolRulesTest, DriverDirectoryEnvironmentIgnoresCase) {
    struct Case {
        const char16_t* environment;
        bool known;
        std::u16string folder;
    };
    // A null environment gives the x64 folder, and names that differ only in case give the same
    // folder. A trailing space or another version number makes the environment unknown.
    const Case cases[] = {
        {nullptr, true, u"C:\\Windows\\System32\\spool\\drivers\\x64"},
        {u"windows X64", true, u"C:\\Windows\\System32\\spool\\drivers\\x64"},
        {u"WINDOWS NT X86", true, u"C:\\Windows\\System32\\spool\\drivers\\W32X86"},
        {u"Windows 4.0", true, u"C:\\Windows\\System32\\spool\\drivers\\WIN40"},
        {u"windowS 4.0", true, u"C:\\Windows\\System32\\spool\\drivers\\WIN40"},
        {u"Windows 4.1", false, u""},
        {u"Windows 4.0 ", false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.environment ? c.environment : u"(null)"));
        WCHAR folder[64];
        // The '#' filling shows that an unknown environment leaves the buffer untouched.
        std::fill(std::begin(folder), std::end(folder), u'#');
        DWORD needed = kSpoolSentinel;
        SetLastError(kSpoolSentinel);
        EXPECT_EQ(GetPrinterDriverDirectoryW(nullptr, c.environment, 1, reinterpret_cast<LPBYTE>(folder),
                                             sizeof folder, &needed) != FALSE,
                  c.known);
        if (!c.known) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ENVIRONMENT));
            EXPECT_EQ(folder[0], u'#');
            continue;
        }
        // A successful call leaves the last error alone, so the sentinel set before it is still
        // there.
        EXPECT_EQ(GetLastError(), kSpoolSentinel);
        EXPECT_EQ(W(folder), c.folder);
        // The size includes the terminator in bytes. For example,
        // "C:\Windows\System32\spool\drivers\x64" is 37 characters, so needed is 76.
        EXPECT_EQ(needed, (c.folder.size() + 1) * sizeof(WCHAR));
    }
}

// GetPrinterW answers levels 3, 5, 6, 7, 8 and 9.
TEST_F(SpoolRulesTest, PrinterLevels) {
    // Each level's buffer is kept in its own variable while the structure cast from its start is
    // read.
    auto level = [&](DWORD n) { return Query([&](LPBYTE b, DWORD c, LPDWORD need) { return GetPrinterW(h, n, b, c, need); }); };
    auto three = level(3);
    auto* info3 = reinterpret_cast<PRINTER_INFO_3*>(three.data());
    ASSERT_NE(info3->pSecurityDescriptor, nullptr);
    EXPECT_EQ(static_cast<const BYTE*>(info3->pSecurityDescriptor)[0], 1) << "a self-relative descriptor, revision 1";
    auto five = level(5);
    auto* info5 = reinterpret_cast<PRINTER_INFO_5W*>(five.data());
    EXPECT_EQ(W(info5->pPrinterName), u"Test Printer");
    EXPECT_EQ(W(info5->pPortName), u"USB001");
    EXPECT_TRUE(info5->Attributes & PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_EQ(info5->DeviceNotSelectedTimeout, 15000u);
    EXPECT_EQ(info5->TransmissionRetryTimeout, 45000u);
    auto six = level(6);
    // Level 6 reports no status bits set for the new printer.
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_6*>(six.data())->dwStatus, 0u);
    auto seven = level(7);
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_7W*>(seven.data())->pszObjectGUID, nullptr);
    // Level 7 reports the printer as unpublished, with no object GUID.
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_7W*>(seven.data())->dwAction, static_cast<DWORD>(DSPRINT_UNPUBLISH));
    auto nine = level(9);
    // No per-user device mode has been set, so level 9 carries none.
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W*>(nine.data())->pDevMode, nullptr);

    // Level 8 carries the printer's device mode.
    DEVMODEW dm{};
    // A device mode with a paper size of 9 is stored through level 2, so level 8 has something to
    // return.
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x0401;
    dm.dmFields = 0x2;
    dm.dmPaperSize = 9;
    PRINTER_INFO_2W info{};
    info.pDevMode = &dm;
    // Only pDevMode is set in the level 2 structure, and a command of 0 asks SetPrinterW just to
    // store it.
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
    auto eight = level(8);
    auto* info8 = reinterpret_cast<PRINTER_INFO_8W*>(eight.data());
    ASSERT_NE(info8->pDevMode, nullptr);
    EXPECT_EQ(info8->pDevMode->dmPaperSize, 9);
    DWORD needed = 0;
    // Level 10 is not among the answered levels, so the size query fails with ERROR_INVALID_LEVEL.
    EXPECT_FALSE(GetPrinterW(h, 10, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

// EnumPrinterDriversW answers levels 3 to 6 and 8; each level begins with the fields of
// the level before it.
TEST_F(SpoolRulesTest, DriverLevels) {
    // The package is registered with its INF path and driver name, so level 8 has a pszInfPath to
    // report.
    platform::store::AddDriverPackage("C:\\Windows\\System32\\DriverStore\\FileRepository\\test.inf\\test.inf",
                                      {"Test Driver"});
    for (DWORD level : {3u, 4u, 5u, 6u, 8u}) {
        SCOPED_TRACE(level);
        // The count is checked only when the call succeeds, which is Query's second call; the size
        // query is expected to fail.
        auto buffer = Query([&](LPBYTE b, DWORD c, LPDWORD need) {
            DWORD count = 0;
            BOOL ok = EnumPrinterDriversW(nullptr, nullptr, level, b, c, need, &count);
            if (ok) {
                EXPECT_EQ(count, 1u);
            }
            return ok;
        });
        auto* d2 = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());  // levels 3 to 8 begin like level 2
        EXPECT_EQ(W(d2->pName), u"Test Driver");
        EXPECT_EQ(W(d2->pEnvironment), u"Windows x64");
        EXPECT_EQ(W(d2->pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TESTUI.DLL");
        // Level 5 does not carry the level 3 fields, so it stops after the fields it shares with
        // level 2.
        if (level == 5) continue;
        auto* d3 = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
        // pDependentFiles is a list of strings; W reads only the first, which here is the single
        // dependent file.
        EXPECT_EQ(W(d3->pDependentFiles), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TESTCMND.DLL");
        if (level == 3) continue;
        // A list with no previous names begins with its terminator, so its first string reads as
        // empty.
        EXPECT_EQ(W(reinterpret_cast<DRIVER_INFO_4W*>(buffer.data())->pszzPreviousNames), u"");
        if (level == 8) {
            auto* d8 = reinterpret_cast<DRIVER_INFO_8W*>(buffer.data());
            EXPECT_EQ(W(d8->pszInfPath), u"C:\\Windows\\System32\\DriverStore\\FileRepository\\test.inf\\test.inf");
            EXPECT_EQ(W(d8->pszPrintProcessor), u"winprint");
        }
    }
    // GetPrinterDriverW also answers level 8 for the driver of the open printer.
    auto level8 = Query([&](LPBYTE b, DWORD c, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 8, b, c, need); });
    EXPECT_EQ(W(reinterpret_cast<DRIVER_INFO_8W*>(level8.data())->pName), u"Test Driver");
    DWORD needed = 0, count = 0;
    // Level 7 is refused even though levels 6 and 8 are answered.
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 7, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

// GetDefaultPrinterW / SetDefaultPrinterW over the documented registry value.
TEST_F(SpoolRulesTest, DefaultPrinter) {
    // A second printer, so that choosing a default with a null name has two candidates. The test
    // then expects Another Printer to be chosen.
    InstallPrinter(u"Another Printer", u"USB002");
    WCHAR name[64];
    DWORD size = 64;
    SetLastError(kSpoolSentinel);
    // No default is set yet, so the read fails with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetDefaultPrinterW(u"No Such Printer"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));

    ASSERT_TRUE(SetDefaultPrinterW(nullptr)) << "no default yet: the first printer";
    size = 64;
    ASSERT_TRUE(GetDefaultPrinterW(name, &size));
    // "Another Printer" has 15 characters, so size comes back as 16.
    EXPECT_EQ(W(name), u"Another Printer");
    EXPECT_EQ(size, 16u) << "characters with the zero";

    ASSERT_TRUE(SetDefaultPrinterW(u"test printer"));
    ASSERT_TRUE(SetDefaultPrinterW(u"")) << "a default stands: nothing changes";
    // "Test Printer" needs 12 characters plus the zero. A size of 12 is one short, so the call
    // reports 13.
    size = 12;
    EXPECT_FALSE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 13u);
    // size now holds 13 from the refused call, which is enough for the retry.
    ASSERT_TRUE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(W(name), u"Test Printer") << "the printer's own spelling";
    // A null buffer with a size of 0 still has the needed 13 characters written back.
    size = 0;
    EXPECT_FALSE(GetDefaultPrinterW(nullptr, &size));
    EXPECT_EQ(size, 13u);
    EXPECT_FALSE(GetDefaultPrinterW(name, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // The default is kept in the current user's Windows key as the printer name, winspool and the
    // port, separated by commas.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    WCHAR device[64];
    DWORD bytes = sizeof device;
    ASSERT_EQ(RegQueryValueExW(key, u"Device", nullptr, nullptr, reinterpret_cast<LPBYTE>(device), &bytes), ERROR_SUCCESS);
    // The stored name uses the printer's own spelling, not the "test printer" passed in, followed
    // by that printer's port USB001.
    EXPECT_EQ(W(device), u"Test Printer,winspool,USB001");
    RegCloseKey(key);
}

// GetPrinterW level 2 always carries a device mode: the stored one, else the driver's
// default, asked of its configuration library (DrvConvertDevMode, CDM_DRIVER_DEFAULT).
TEST_F(SpoolRulesTest, LevelTwoCarriesTheDriversDefaultDeviceMode) {
    // The Windows path of the driver's configuration file is mapped to a host path, and a prebuilt
    // test module is copied there so the default can be asked of it.
    const fs::path config = machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TESTUI.DLL");
    fs::create_directories(config.parent_path());
    fs::copy_file(testing_support::BuildBinDir() / "spool_test_config_module.so", config,
                  fs::copy_options::overwrite_existing);
    auto level2 = [&]() {
        return Query([&](LPBYTE b, DWORD c, LPDWORD need) { return GetPrinterW(h, 2, b, c, need); });
    };
    // No device mode has been stored yet, so this level 2 answer holds the default produced by the
    // module.
    auto fresh = level2();
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(fresh.data());
    ASSERT_NE(info->pDevMode, nullptr) << "a freshly installed printer";
    EXPECT_EQ(W(info->pDevMode->dmDeviceName), u"Test Printer");
    EXPECT_EQ(info->pDevMode->dmDriverVersion, 0x0123);
    EXPECT_EQ(info->pDevMode->dmDriverExtra, 8);
    // The 8 extra bytes follow the public part at dmSize. They hold "DRVDFLT" with its terminator,
    // as placed by the module.
    EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(info->pDevMode) + info->pDevMode->dmSize, "DRVDFLT", 8), 0);

    // EnumPrintersW carries it too.
    auto all = Query([](LPBYTE b, DWORD c, LPDWORD need) {
        DWORD count = 0;
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, c, need, &count);
    });
    // Only the first enumerated entry is looked at.
    ASSERT_NE(reinterpret_cast<PRINTER_INFO_2W*>(all.data())->pDevMode, nullptr);

    // A stored device mode wins.
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x0401;
    dm.dmDriverVersion = 0x0777;
    PRINTER_INFO_2W set{};
    set.pDevMode = &dm;
    // Storing a device mode through level 2 takes the place of the driver's default in later
    // answers.
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0));
    auto stored = level2();
    info = reinterpret_cast<PRINTER_INFO_2W*>(stored.data());
    ASSERT_NE(info->pDevMode, nullptr);
    // The version is the stored 0x0777, not the module's 0x0123.
    EXPECT_EQ(info->pDevMode->dmDriverVersion, 0x0777);
}

// Each printer call checks its own right on the handle: a handle that may only print
// cannot change or delete the printer or its data, one without the right to print
// cannot start a document. Nothing changes on a refusal.
TEST_F(SpoolRulesTest, EachPrinterCallNeedsItsRight) {
    // The value "kept" is set to 1 through h, which may set data, so the refused changes can be
    // checked against it later.
    ASSERT_EQ(SetPrinterDataW(h, u"kept", REG_DWORD, reinterpret_cast<const BYTE*>("\x01\0\0\0"), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    struct Case {
        const char* name;
        ACCESS_MASK access;
        std::function<bool(HANDLE)> refused;  // true when the call was refused for its right
    };
    const Case cases[] = {
        {"SetPrinterW without administering", PRINTER_ACCESS_USE,
         [](HANDLE p) {
             PRINTER_INFO_2W info{};
             info.pComment = const_cast<LPWSTR>(u"changed");
             // A refusal counts only if the call fails with ERROR_ACCESS_DENIED as its last error.
             return !SetPrinterW(p, 2, reinterpret_cast<LPBYTE>(&info), 0) && GetLastError() == ERROR_ACCESS_DENIED;
         }},
        {"SetPrinterDataW without administering", PRINTER_ACCESS_USE,
         [](HANDLE p) {
             return SetPrinterDataW(p, u"kept", REG_DWORD, reinterpret_cast<const BYTE*>("\x02\0\0\0"), 4) ==
                    static_cast<DWORD>(ERROR_ACCESS_DENIED);
         }},
        {"DeletePrinterDataW without administering", PRINTER_ACCESS_USE,
         [](HANDLE p) { return DeletePrinterDataW(p, u"kept") == static_cast<DWORD>(ERROR_ACCESS_DENIED); }},
        {"DeletePrinter without DELETE", PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER,
         [](HANDLE p) { return !DeletePrinter(p) && GetLastError() == ERROR_ACCESS_DENIED; }},
        {"StartDocPrinterW without the right to print", 0x00020000 /* READ_CONTROL */,
         [](HANDLE p) {
             DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
             return StartDocPrinterW(p, 1, reinterpret_cast<LPBYTE>(&doc)) == 0 && GetLastError() == ERROR_ACCESS_DENIED;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own handle with only the access it names and closes it afterwards.
        HANDLE p = Open(spool_test::kPrinter, c.access);
        EXPECT_TRUE(c.refused(p));
        ClosePrinter(p);
    }
    auto info = Query([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, b, n, need); });
    // The comment is still empty, so the refused SetPrinterW changed nothing.
    EXPECT_EQ(W(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pComment), u"");
    DWORD value = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, u"kept", nullptr, reinterpret_cast<LPBYTE>(&value), 4, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Still 1, so neither the refused write of 2 nor the refused delete took effect.
    EXPECT_EQ(value, 1u);
    DWORD count = 0;
    // No job exists, so the refused StartDocPrinterW left nothing queued.
    EXPECT_TRUE(EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}

}  // namespace
