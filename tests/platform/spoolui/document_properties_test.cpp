// DocumentPropertiesW and AdvancedDocumentPropertiesW as the configuration library sees
// them: the size query, the output and merged device modes, and the input device modes a
// driver must never be handed.
#include <cstring>
#include <functional>

#include "spoolui_fixture.h"

namespace spoolui_test {
namespace {

using Calls = std::vector<std::string>;


// Adds nothing to SpoolUiTest; it gives these tests their own suite name.
class DocumentPropertiesTest : public SpoolUiTest {};

// One DocumentPropertiesW call and what it must give: the return value, the exact driver log, and
// checks on the output record.
struct PropertiesCase {
    const char* name;
    DWORD mode;
    std::function<std::vector<BYTE>()> input;  // empty: no input device mode
    bool byName;                               // hPrinter NULL, the printer named
    // kTestDevModeSize for a size query (mode 0), IDOK when a record is merged or written.
    LONG result;
    Calls calls;
    std::function<void(const DEVMODEW*)> check;  // of the output, when there is one
};

// Every case's log starts with kSizeCall, so the library asks the driver for the record size
// before any call that merges or writes one.
TEST_F(DocumentPropertiesTest, CallsTheDriversSheetsWithoutAPropertySheet) {
    auto own = [] {
        // A record of this driver (its version and private size) with landscape set; the private
        // part starts right after the public DEVMODEW.
        auto bytes = MakeDevMode(sizeof(DEVMODEW), kTestDriverExtra, kTestDriverVersion, DM_ORIENTATION);
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        dm->dmOrientation = DMORIENT_LANDSCAPE;
        // "USERPRV" plus its null character is 8 bytes, the tag PrivateTag later reads back.
        std::memcpy(bytes.data() + sizeof(DEVMODEW), "USERPRV", 8);
        return bytes;
    };
    auto foreign = [] {
        // Another driver's version and no private part; dmFields marks only copies and paper size
        // as set.
        auto bytes = MakeDevMode(sizeof(DEVMODEW), 0, 0x0777, DM_COPIES | DM_PAPERSIZE);
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        dm->dmCopies = 3;
        dm->dmPaperSize = DMPAPER_LETTER;
        return bytes;
    };
    auto shortRecord = [] {  // an older, shorter public record of another driver
        // dmSize ends before dmFormName, so every field from dmFormName on is absent from the
        // record, which also carries 4 private bytes of its own.
        auto bytes = MakeDevMode(offsetof(DEVMODEW, dmFormName), 4, 0x0100, DM_ORIENTATION);
        reinterpret_cast<DEVMODEW*>(bytes.data())->dmOrientation = DMORIENT_LANDSCAPE;
        return bytes;
    };
    // fMode=0x2 is DM_OUT_BUFFER alone; the cases below log 0xa, DM_IN_BUFFER (8) plus
    // DM_OUT_BUFFER (2), or 0x8 with cbOut=0 when no output is asked.
    const std::string out = "DrvDocumentPropertySheets fMode=0x2 printer=Spool UI Printer cbOut=228 out";
    const PropertiesCase cases[] = {
        {"size query", 0, nullptr, false, kTestDevModeSize, {kSizeCall}, nullptr},
        {"size query by name", 0, nullptr, true, kTestDevModeSize, {kSizeCall}, nullptr},
        {"output: the driver's default", DM_OUT_BUFFER, nullptr, false, IDOK, {kSizeCall, out},
         [](const DEVMODEW* dm) {
             EXPECT_EQ(dm->dmOrientation, DMORIENT_PORTRAIT);
             // With no input the private part is the driver's default, tagged "DRVDFLT", and the
             // device name is filled in with the printer's.
             EXPECT_EQ(PrivateTag(dm), "DRVDFLT");
             EXPECT_EQ(std::u16string(dm->dmDeviceName), kPrinter);
         }},
        {"input of this driver merged, private part kept", DM_IN_BUFFER | DM_OUT_BUFFER, own, false, IDOK,
         {kSizeCall, "DrvDocumentPropertySheets fMode=0xa printer=Spool UI Printer cbOut=228 in=own out"},
         [](const DEVMODEW* dm) {
             EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
             EXPECT_EQ(PrivateTag(dm), "USERPRV");
         }},
        {"foreign input: its public fields only", DM_IN_BUFFER | DM_OUT_BUFFER, foreign, false, IDOK,
         {kSizeCall, "DrvDocumentPropertySheets fMode=0xa printer=Spool UI Printer cbOut=228 in=foreign out"},
         [](const DEVMODEW* dm) {
             EXPECT_EQ(dm->dmCopies, 3);
             EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
             // The foreign record had no private part, yet the output carries this driver's full
             // private size, tagged "PUBLIC", instead of the caller's bytes.
             EXPECT_EQ(dm->dmDriverExtra, kTestDriverExtra);
             EXPECT_EQ(PrivateTag(dm), "PUBLIC");
         }},
        {"shorter public record of another driver", DM_IN_BUFFER | DM_OUT_BUFFER, shortRecord, false, IDOK,
         {kSizeCall, "DrvDocumentPropertySheets fMode=0xa printer=Spool UI Printer cbOut=228 in=foreign out"},
         [](const DEVMODEW* dm) { EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE); }},
        {"the shortest public record, ending with dmFields", DM_IN_BUFFER | DM_OUT_BUFFER,
         [] { return MakeDevMode(offsetof(DEVMODEW, dmFields) + sizeof(DWORD), 0, 0x0100); }, false, IDOK,
         {kSizeCall, "DrvDocumentPropertySheets fMode=0xa printer=Spool UI Printer cbOut=228 in=foreign out"},
         nullptr},
        {"input without output: merged and checked only", DM_IN_BUFFER, own, false, IDOK,
         {kSizeCall, "DrvDocumentPropertySheets fMode=0x8 printer=Spool UI Printer cbOut=0 in=own"}, nullptr},
        {"output by name", DM_OUT_BUFFER, nullptr, true, IDOK, {kSizeCall, out},
         [](const DEVMODEW* dm) { EXPECT_EQ(PrivateTag(dm), "DRVDFLT"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without an input builder gets an empty vector, which is passed as a null pointer.
        std::vector<BYTE> input = c.input ? c.input() : std::vector<BYTE>();
        // The 0xCD fill marks bytes the call leaves alone; the output is passed only when
        // DM_OUT_BUFFER is in the mode.
        std::vector<BYTE> output(kTestDevModeSize, 0xCD);
        const bool wantsOutput = (c.mode & DM_OUT_BUFFER) != 0;
        TakeCalls();
        SetLastError(kSentinel);
        // With byName the handle is null, so the printer is found through the name alone; the
        // const_cast is there because the parameter is a non-const LPWSTR.
        LONG result = DocumentPropertiesW(nullptr, c.byName ? nullptr : printer, const_cast<LPWSTR>(kPrinter),
                                          wantsOutput ? reinterpret_cast<DEVMODEW*>(output.data()) : nullptr,
                                          input.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(input.data()), c.mode);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(GetLastError(), kSentinel) << "a success leaves the last error alone";
        // The driver's log must match exactly, in order, with no extra calls.
        EXPECT_EQ(TakeCalls(), c.calls);
        if (c.check) c.check(reinterpret_cast<const DEVMODEW*>(output.data()));
    }
}

// One request that must be refused before any driver call, with the error it must leave.
struct RefusalCase {
    const char* name;
    std::function<std::vector<BYTE>()> input;
    DWORD mode;
    bool outputBuffer;
    // The loop also reads INVALID_HANDLE_VALUE, as a request to pass a null handle.
    HANDLE handle;  // nullptr: the fixture's printer; else this one
    const char16_t* device;
    DWORD error;
};

// Input device modes whose size fields cannot be right never reach the driver, nor do
// requests that cannot be met; the caller's output buffer is left as it was.
TEST_F(DocumentPropertiesTest, BadInputIsRefusedBeforeTheDriverSeesIt) {
    // 40 bytes cannot hold the public header up to dmFields.
    auto tooSmall = [] { return MakeDevMode(40, 0, kTestDriverVersion); };
    // dmSize ends 3 bytes into the 4-byte dmFields.
    auto justShort = [] { return MakeDevMode(offsetof(DEVMODEW, dmFields) + 3, 0, kTestDriverVersion); };
    // 2 bytes past a whole DEVMODEW, larger than any public record.
    auto tooLarge = [] { return MakeDevMode(sizeof(DEVMODEW) + 2, 0, kTestDriverVersion); };
    // A handle value that was never returned by an open call.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777));
    const RefusalCase cases[] = {
        {"dmSize smaller than the fixed header", tooSmall, DM_IN_BUFFER | DM_OUT_BUFFER, true, nullptr, kPrinter,
         ERROR_INVALID_PARAMETER},
        {"dmSize ends inside dmFields", justShort, DM_IN_BUFFER | DM_OUT_BUFFER, true, nullptr, kPrinter,
         ERROR_INVALID_PARAMETER},
        {"dmSize beyond a whole DEVMODEW", tooLarge, DM_IN_BUFFER | DM_OUT_BUFFER, true, nullptr, kPrinter,
         ERROR_INVALID_PARAMETER},
        {"output asked without a buffer", nullptr, DM_OUT_BUFFER, false, nullptr, kPrinter, ERROR_INVALID_PARAMETER},
        {"unknown printer by name", nullptr, DM_OUT_BUFFER, true, INVALID_HANDLE_VALUE, u"No Such Printer",
         ERROR_INVALID_PRINTER_NAME},
        {"a handle that is no printer", nullptr, DM_OUT_BUFFER, true, bogus, kPrinter, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> input = c.input ? c.input() : std::vector<BYTE>();
        std::vector<BYTE> output(kTestDevModeSize, 0xCD);
        // nullptr picks the fixture's printer, INVALID_HANDLE_VALUE becomes a null handle so the
        // unknown name itself is looked up, and any other value is passed as given.
        HANDLE h = c.handle == nullptr ? printer : (c.handle == INVALID_HANDLE_VALUE ? nullptr : c.handle);
        TakeCalls();
        SetLastError(kSentinel);
        EXPECT_EQ(DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(c.device),
                                      c.outputBuffer ? reinterpret_cast<DEVMODEW*>(output.data()) : nullptr,
                                      input.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(input.data()), c.mode),
                  -1);
        EXPECT_EQ(GetLastError(), c.error);
        // An empty log shows that each check happens before the driver is called.
        EXPECT_EQ(TakeCalls(), Calls{}) << "the driver never saw it";
        // Comparing every byte with the 0xCD fill shows that the output buffer is untouched.
        EXPECT_EQ(output, std::vector<BYTE>(kTestDevModeSize, 0xCD)) << "the output buffer is untouched";
    }
}

// AdvancedDocumentPropertiesW without an output buffer answers the size, silently.
TEST_F(DocumentPropertiesTest, AdvancedPropertiesWithoutOutputAnswerTheSize) {
    SetLastError(kSentinel);
    // The size comes back without a property sheet, and the log holds only the size call.
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter), nullptr, nullptr),
              kTestDevModeSize);
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(TakeCalls(), Calls{kSizeCall});
}

// A library without DrvDocumentPropertySheets: the documented failure, nothing written.
class BareLibraryTest : public SpoolUiTest {
protected:
    BareLibraryTest() : SpoolUiTest(Library::Bare) {}
};

// Each of the four entries fails with -1 or FALSE and ERROR_PROC_NOT_FOUND; the output buffer
// passed by the second entry is checked once the loop ends.
TEST_F(BareLibraryTest, EachEntryAnswersItsDocumentedFailure) {
    std::vector<BYTE> output(kTestDevModeSize, 0xCD);
    struct Case {
        const char* name;
        // long long holds the LONG, int and BOOL results of the different entries in one table.
        std::function<long long()> call;
        long long result;
        DWORD error;
    };
    const Case cases[] = {
        {"DocumentPropertiesW size",
         [&] { return DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter), nullptr, nullptr, 0); }, -1,
         ERROR_PROC_NOT_FOUND},
        {"DocumentPropertiesW output",
         [&] {
             return DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter),
                                        reinterpret_cast<DEVMODEW*>(output.data()), nullptr, DM_OUT_BUFFER);
         },
         -1, ERROR_PROC_NOT_FOUND},
        {"DeviceCapabilitiesW", [&] { return DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERS, nullptr, nullptr); }, -1,
         ERROR_PROC_NOT_FOUND},
        {"PrinterProperties", [&] { return PrinterProperties(nullptr, printer); }, FALSE, ERROR_PROC_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A failed output call must write nothing.
    EXPECT_EQ(output, std::vector<BYTE>(kTestDevModeSize, 0xCD));

    // Events and job admission simply do not happen; printing and deleting still work.
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    SetLastError(kSentinel);
    DOCINFOW doc{sizeof(DOCINFOW), u"bare", nullptr, nullptr, 0};
    // The sentinel is read only after the whole print sequence and DeleteDC, so none of these
    // calls may set an error on the way.
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(GetLastError(), kSentinel);
}

// Without any configuration library the printer still answers a device mode: a bare public
// record the graphics library completes with its defaults, merged with the caller's fields.
class MissingLibraryTest : public SpoolUiTest {
protected:
    // Library::Missing sets up the printer with no configuration library at all.
    MissingLibraryTest() : SpoolUiTest(Library::Missing) {}
};

TEST_F(MissingLibraryTest, DocumentPropertiesFallsBackToABareDeviceMode) {
    SetLastError(kSentinel);
    // The size is exactly sizeof(DEVMODEW): the fallback record has no private part.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter), nullptr, nullptr, 0),
              static_cast<LONG>(sizeof(DEVMODEW)));
    // The input carries 16 private bytes of another driver's version; the output buffer is only
    // sizeof(DEVMODEW), which fits because those bytes are dropped.
    auto input = MakeDevMode(sizeof(DEVMODEW), 16, 0x0777, DM_ORIENTATION | DM_COPIES);
    reinterpret_cast<DEVMODEW*>(input.data())->dmOrientation = DMORIENT_LANDSCAPE;
    reinterpret_cast<DEVMODEW*>(input.data())->dmCopies = 2;
    std::vector<BYTE> output(sizeof(DEVMODEW), 0xCD);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter),
                                  reinterpret_cast<DEVMODEW*>(output.data()), reinterpret_cast<DEVMODEW*>(input.data()),
                                  DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(GetLastError(), kSentinel);
    auto* dm = reinterpret_cast<const DEVMODEW*>(output.data());
    EXPECT_EQ(std::u16string(dm->dmDeviceName), kPrinter);
    EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
    EXPECT_EQ(dm->dmDriverExtra, 0) << "a foreign private part is not carried over";
    // dmFields holds exactly the caller's two fields, so the defaults fill values without marking
    // them as set.
    EXPECT_EQ(dm->dmFields, static_cast<DWORD>(DM_ORIENTATION | DM_COPIES));
    EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm->dmCopies, 2);

    SetLastError(kSentinel);
    // DM_IN_PROMPT needs the library's settings UI, so without the library it fails with
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter),
                                  reinterpret_cast<DEVMODEW*>(output.data()), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER),
              -1)
        << "no settings can be shown";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    SetLastError(kSentinel);
    EXPECT_FALSE(PrinterProperties(nullptr, printer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    struct Cap {
        WORD capability;
        int answer;
        DWORD error;
    };
    // DC_SIZE, DC_EXTRA and DC_VERSION are answered from the fallback record and leave the
    // sentinel, while DC_PAPERS needs the library and fails.
    for (const Cap& c : {Cap{DC_SIZE, static_cast<int>(sizeof(DEVMODEW)), kSentinel}, Cap{DC_EXTRA, 0, kSentinel},
                         Cap{DC_VERSION, DM_SPECVERSION, kSentinel}, Cap{DC_PAPERS, -1, ERROR_MOD_NOT_FOUND}}) {
        SCOPED_TRACE(c.capability);
        SetLastError(kSentinel);
        EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, c.capability, nullptr, nullptr), c.answer);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
}  // namespace spoolui_test
