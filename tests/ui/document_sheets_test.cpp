// The document property sheet of RT310VEUI.DLL driven through the common property sheet
// protocol (the test plays the host with its own ComPropSheet callback), its silent forms,
// and DrvDocumentProperties.
#include <filesystem>
#include <vector>

#include "ui_context.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using testing_support::DescriptionBuilder;
using DocumentPropertiesFn = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
using AdvancedFn = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW);

// The host's side of the protocol: every ComPropSheet call, answered with page handles.
struct HostCall {
    // One ComPropSheet call as the sheet made it: the CPSFUNC_ code and its two arguments. They
    // are kept in call order, so a test can count the pages added and, for
    // CPSFUNC_ADD_HPROPSHEETPAGE, take the page handle back from first.
    UINT function;
    LPARAM first;
    LPARAM second;
};
// Stands in for the host. Its address goes out as hComPropSheet and ComPropSheet casts that handle
// straight back, so every PROPSHEETUI_INFO sent to the sheet must carry &host.
struct FakeHost {
    std::vector<HostCall> calls;
    // Given to each add-page call and then incremented, so pages get 0x100, 0x101 and so on. None
    // is zero; the refusing host in DeviceSheetTest answers 0 and that makes the device sheet's
    // initialisation fail.
    LONG_PTR nextPage = 0x100;
};

// Records the call, then answers both add-page functions with a fresh page handle and every other
// function with 1.
LONG_PTR CALLBACK ComPropSheet(HANDLE host, UINT function, LPARAM first, LPARAM second) {
    auto* h = static_cast<FakeHost*>(host);
    h->calls.push_back({function, first, second});
    return function == CPSFUNC_ADD_HPROPSHEETPAGE || function == CPSFUNC_ADD_PROPSHEETPAGEW ? h->nextPage++ : 1;
}

// Fixture for DrvDocumentPropertySheets. UiLibraryTest loads the library, the sheet export is
// looked up, and header describes a DM_COPY request whose output is the fixture's own device mode
// buffer.
class DocumentSheetTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        // The model lists pages that are not built yet; most tests use a sheet without them.
        UseDescription(DescriptionBuilder::Minimal());
        // Printer() runs before the leak baseline is taken, so whatever it sets up on first use
        // falls outside what leaks.Expect() later checks.
        Printer();
        leaks = LeakBaseline{};
        sheets = Export<DocumentSheetsFn>("DrvDocumentPropertySheets");
        ASSERT_NE(sheets, nullptr);
        // In order: cbSize, reserved, the printer handle and name, and no input device mode, so
        // the sheet starts from its defaults. Then the output buffer with its full size, and
        // DM_COPY, so an OK is asked to copy the working device mode out.
        header = {sizeof header, 0, Printer(), const_cast<LPWSTR>(kPrinter), nullptr, &output.dm, sizeof output, DM_COPY};
        // Filled with 0xAB so that any byte the library writes shows up. An untouched buffer has
        // dmSize 0xABAB, never the 220 that a written one carries.
        std::memset(&output, 0xAB, sizeof output);
    }

    // The library's process detach, as at its unloading. The spooler keeps a printer's
    // configuration library loaded once it has asked it anything, so FreeLibrary alone
    // does not unload it; the library's own entry does the detach work.
    void Detach() {
        auto initialize = Export<InitializeFn>("DllInitializeUI");
        ASSERT_NE(initialize, nullptr);
        // Reason 0 is DLL_PROCESS_DETACH, and the entry must answer TRUE for it.
        EXPECT_TRUE(initialize(module_, 0));
    }

    // A fresh process state: the description is cached per process.
    void FreshProcessState() {
        // Detaches, then attaches again with reason 1 (DLL_PROCESS_ATTACH). The next sheet then
        // loads the description the test has just installed, not the cached one.
        Detach();
        EXPECT_TRUE(Export<InitializeFn>("DllInitializeUI")(module_, 1));
    }

    // Everything the library allocated is gone once it is detached and unloaded.
    void ExpectNothingLeftAfterUnload() {
        // Leaks are checked after the detach and before the re-attach, so nothing the attach sets
        // up again is counted.
        Detach();
        leaks.Expect();
        EXPECT_TRUE(Export<InitializeFn>("DllInitializeUI")(module_, 1));  // as the spooler still holds it
        FreeLibrary(module_);
        // Cleared because the handle is no longer valid once FreeLibrary has run.
        module_ = nullptr;
    }

    // Builds a Unicode request for one reason, pointing at the fake host and at header. Result
    // starts at kSentinel so a test can tell whether the sheet wrote it.
    PROPSHEETUI_INFO Info(WORD reason, ULONG_PTR userData = 0) {
        PROPSHEETUI_INFO info{};
        info.cbSize = sizeof info;
        info.Version = PROPSHEETUI_INFO_VERSION;
        info.Flags = PSUIINFO_UNICODE;
        info.Reason = reason;
        info.hComPropSheet = &host;
        info.pfnComPropSheet = ComPropSheet;
        info.lParamInit = reinterpret_cast<LPARAM>(&header);
        info.UserData = userData;
        info.Result = kSentinel;
        return info;
    }

    // A sheet initialised; its context (or 0).
    ULONG_PTR Init(LONG expected = 1) {
        PROPSHEETUI_INFO info = Info(PROPSHEETUI_REASON_INIT);
        EXPECT_EQ(sheets(&info, 0), expected);
        // The context comes back in UserData only when init succeeds. A failing init yields 0, so
        // callers never use whatever UserData holds then.
        return expected > 0 ? info.UserData : 0;
    }
    // Sends one reason for an existing context with the given lParam. The request is copied to
    // out, when one is given, so the test can read the Result the sheet set.
    LONG Reason(WORD reason, ULONG_PTR context, LPARAM lParam = 0, PROPSHEETUI_INFO* out = nullptr) {
        PROPSHEETUI_INFO info = Info(reason, context);
        LONG answer = sheets(&info, lParam);
        if (out) *out = info;
        return answer;
    }
    LONG SetResult(ULONG_PTR context, LRESULT result, PROPSHEETUI_INFO* out) {
        // Holds cbSize, reserved, no result handle and the host's result. It reaches the sheet as
        // the lParam of PROPSHEETUI_REASON_SET_RESULT.
        SETRESULT_INFO set{sizeof set, 0, nullptr, result};
        return Reason(PROPSHEETUI_REASON_SET_RESULT, context, reinterpret_cast<LPARAM>(&set), out);
    }

    // Taken again at the end of SetUp, after the library is loaded and the printer is opened, so
    // only what the sheets allocate later is counted.
    LeakBaseline leaks;
    DocumentSheetsFn sheets = nullptr;
    FakeHost host;
    // The buffer that header.pdmOut points at; header.cbOut is its size unless a test changes it.
    DriverDevMode output;
    DOCUMENTPROPERTYHEADER header{};
};

TEST_F(DocumentSheetTest, SheetLifeFromInitialisationToDestruction) {
    DriverDevMode input = DefaultDevMode();
    input.dm.dmCopies = 4;
    input.dm.dmFields |= DM_COPIES;
    // Four copies with DM_COPIES set, so the check of record->devMode shows the caller's input
    // merged over the defaults.
    header.pdmIn = &input.dm;
    const ULONG_PTR context = Init();
    ASSERT_NE(context, 0u);
    const auto* record = reinterpret_cast<const ui::UiContext*>(context);
    // The record points at itself at both marks. ContextMarksAreCheckedForEveryReason shows that a
    // broken selfEnd makes every reason fail.
    EXPECT_EQ(record->self, record);
    EXPECT_EQ(record->selfEnd, record);
    EXPECT_EQ(record->pfnComPropSheet, &ComPropSheet);
    EXPECT_EQ(record->devMode.dm.dmCopies, 4) << "the caller's device mode is merged";
    EXPECT_EQ(std::u16string(record->printerName), kPrinter);
    EXPECT_EQ(std::u16string(record->driverName), kDriverName);
    EXPECT_TRUE(host.calls.empty()) << "a description without pages adds none";

    PROPSHEETUI_INFO_HEADER infoHeader{};
    infoHeader.cbSize = sizeof infoHeader;
    // GET_INFO_HEADER answers 1. It fills the header with the printer name as the title and this
    // module as the icon's instance.
    ASSERT_EQ(Reason(PROPSHEETUI_REASON_GET_INFO_HEADER, context, reinterpret_cast<LPARAM>(&infoHeader)), 1);
    EXPECT_EQ(infoHeader.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
    EXPECT_EQ(infoHeader.pTitle, header.pszPrinterName);
    EXPECT_EQ(infoHeader.hInst, module_);
    EXPECT_EQ(infoHeader.IconID, 64082u);

    PROPSHEETUI_INFO after{};
    ASSERT_EQ(SetResult(context, CPSUI_OK, &after), 1);
    EXPECT_EQ(after.Result, ULONG_PTR(CPSUI_OK));
    // With DM_COPY and a full-size output, OK copies the whole working device mode into output,
    // byte for byte.
    EXPECT_EQ(std::memcmp(&output, &record->devMode, sizeof output), 0) << "OK hands the working device mode back";
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, context), 1);
    // Destroy must free the context; ExpectNothingLeftAfterUnload finds any allocation still live.
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, CancelLeavesTheCallersDeviceModeUntouched) {
    const ULONG_PTR context = Init();
    ASSERT_NE(context, 0u);
    const DriverDevMode before = output;
    PROPSHEETUI_INFO after{};
    ASSERT_EQ(SetResult(context, CPSUI_CANCEL, &after), 1);
    EXPECT_EQ(after.Result, ULONG_PTR(CPSUI_CANCEL));
    // Cancel answers CPSUI_CANCEL and writes nothing, so output still holds the 0xAB fill.
    EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0);
    header.fMode = 0;  // OK without a copy mode copies nothing either
    ASSERT_EQ(SetResult(context, CPSUI_OK, &after), 1);
    EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0);
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, context), 1);
}

TEST_F(DocumentSheetTest, OkWithAnOutputTooSmallIsRefused) {
    const ULONG_PTR context = Init();
    ASSERT_NE(context, 0u);
    const DriverDevMode before = output;
    // 1000 bytes is less than the 1972 that the silent form reports as the device mode's size, so
    // the copy at OK cannot be made.
    header.cbOut = 1000;
    PROPSHEETUI_INFO after{};
    // Set first, so the GetLastError check sees the code this call set rather than one left over
    // from before.
    SetLastError(kSentinel);
    ASSERT_EQ(SetResult(context, CPSUI_OK, &after), 1);
    EXPECT_EQ(after.Result, ULONG_PTR(CPSUI_CANCEL)) << "the device mode did not reach the caller";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::memcmp(&output, &before, sizeof output), 0);
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, context), 1);
}

TEST_F(DocumentSheetTest, TwoSheetsShareOneDescriptionUntilTheLibraryIsUnloaded) {
    const ULONG_PTR first = Init();
    const ULONG_PTR second = Init();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    const auto* a = reinterpret_cast<const ui::UiContext*>(first);
    const auto* b = reinterpret_cast<const ui::UiContext*>(second);
    EXPECT_NE(a, b);
    // Both contexts point at the one loaded description.
    EXPECT_EQ(a->model, b->model);
    const PrinterDescription* shared = a->model;
    // Counted after both contexts exist. The drop after both destroys shows that each context's
    // own memory is freed while the description stays.
    const size_t live = platform::testing::LiveAllocations();
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, first), 1);
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, second), 1);
    EXPECT_LT(platform::testing::LiveAllocations(), live);
    // A third sheet, made after the first two are gone, still finds the same description.
    // Destroying the last context does not release it; only the detach in
    // ExpectNothingLeftAfterUnload does.
    const ULONG_PTR third = Init();
    ASSERT_NE(third, 0u);
    EXPECT_EQ(reinterpret_cast<const ui::UiContext*>(third)->model, shared) << "still loaded";
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, third), 1);
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, PageKindsWithoutTheirPageFailTheSheet) {
    struct Case {
        const char* name;
        uint16_t kind;
    };
    // Kinds beside the ones that have a page: 2, 3, 7, 12, 14, 23, 25 and 26 do.
    const Case cases[] = {{"unknown kind 4", 4},   {"kind 1, below the main page", 1}, {"kind 13", 13},
                          {"kind 24", 24},         {"kind 27, above the last page", 27}, {"kind 0", 0}};
    for (const auto& c : cases) {
        auto builder = DescriptionBuilder::Minimal();
        // One property page of kind c.kind. None of the listed kinds has a page, so initialisation
        // must answer -1.
        builder.Choices(FEATURE_PROPERTY_PAGES, {{u"Page", c.kind, 0, 1400}});
        UseDescription(builder);
        // The description is cached per process. Without a fresh state, every case after the first
        // would see the first case's description.
        FreshProcessState();
        Init(-1);
    }
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, InstalledModelAddsEveryPageItLists) {
    std::error_code ec;
    // The built model file overwrites the installed description, so the sheet reads its full page
    // list.
    std::filesystem::copy_file(testing_support::BuildBinDir() / "model" / "RT310VE.DAT",
                               machine.Host(std::string(kDriverFolder) + "RT310VE.DAT"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    const ULONG_PTR context = Init();
    ASSERT_NE(context, 0u);
    // The main, image, layout, message, template folder, tone and setting lock pages.
    ASSERT_EQ(host.calls.size(), 7u);
    for (const auto& call : host.calls) {
        // Each page comes as a ready page handle that the fake host never shows. It is destroyed
        // here so leaks.Expect() does not count it.
        EXPECT_EQ(call.function, UINT(CPSFUNC_ADD_HPROPSHEETPAGE));
        DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(call.first));
    }
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, context), 1);
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, MissingResourceLibraryFailsCleanly) {
    // Without the resource library, both the interactive init and the silent form (a null info
    // with the header as lParam) fail. ExpectNothingLeftAfterUnload shows that the failing paths
    // free what they allocated.
    std::filesystem::remove(machine.Host(std::string(kDriverFolder) + "RT310VERES.DLL"));
    Init(-1);
    EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&header)), -1);
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, UnloadableDescriptionFailsCleanly) {
    // Contents that do not parse as a description. Both forms fail, as they do when the resource
    // library is missing.
    machine.WriteFile(std::string(kDriverFolder) + "RT310VE.DAT", "broken");
    Init(-1);
    EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&header)), -1);
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, ContextMarksAreCheckedForEveryReason) {
    const ULONG_PTR context = Init();
    ASSERT_NE(context, 0u);
    auto* record = reinterpret_cast<ui::UiContext*>(context);
    // A broken end mark. Each reason below must refuse the context, and the refused destroy must
    // leave it intact for the real destroy later.
    record->selfEnd = nullptr;
    PROPSHEETUI_INFO_HEADER infoHeader{};
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_GET_INFO_HEADER, context, reinterpret_cast<LPARAM>(&infoHeader)), -1);
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, context), -1);
    PROPSHEETUI_INFO after{};
    EXPECT_EQ(SetResult(context, CPSUI_OK, &after), -1);
    // A zero context is refused too.
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, 0), -1);
    record->selfEnd = record;
    // With the mark restored the record is valid again, so this -1 comes from the reason alone.
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_GET_ICON, context), -1) << "a reason the sheet does not handle";
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, context), 1);
    PROPSHEETUI_INFO noHeader = Info(PROPSHEETUI_REASON_INIT);
    // An init without a header fails, and so does a silent call without one.
    noHeader.lParamInit = 0;
    EXPECT_EQ(sheets(&noHeader, 0), -1);
    EXPECT_EQ(sheets(nullptr, 0), -1);
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, FormsAreAddedOncePerPrinter) {
    DWORD forms = kSentinel;
    // There is no "Forms" value before the first context.
    EXPECT_FALSE(ReadPrinterDword(u"Forms", forms));
    const ULONG_PTR first = Init();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(ReadPrinterDword(u"Forms", forms));
    // The description holds two papers, and "Forms" then says 2.
    EXPECT_EQ(forms, 2u);
    DWORD needed = 0, count = 0;
    // The first call, with no buffer, only reports the size needed.
    EnumFormsW(Printer(), 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumFormsW(Printer(), 1, buffer.data(), needed, &needed, &count));
    const auto* list = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    int driverForms = 0;
    // Only forms flagged FORM_PRINTER are counted, which leaves the spooler's built-in forms out.
    for (DWORD i = 0; i < count; ++i)
        if (list[i].Flags == FORM_PRINTER) {
            ++driverForms;
            if (std::u16string(list[i].pName) == u"4x6") {
                // Form sizes are in thousandths of a millimetre: 4 inches is 4 × 25400 = 101600
                // and 6 inches is 6 × 25400 = 152400.
                EXPECT_EQ(list[i].Size.cx, 101600);
                EXPECT_EQ(list[i].Size.cy, 152400);
            }
        }
    EXPECT_EQ(driverForms, 2) << "the two papers of the description";
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, first), 1);
}

// "Forms" = 2 tells a later context that the driver's forms were added: a form the user
// removed since stays removed. Without the value they are added again.
TEST_F(DocumentSheetTest, ASecondContextAddsNoFormsWhileFormsSaysTheyWereAdded) {
    struct Case {
        const char* name;
        bool forget;  // "Forms" set back to 0 before the second context
        bool added;
    };
    for (const Case c : {Case{"forms recorded", false, false}, Case{"forms forgotten", true, true}}) {
        // Deleting the value makes each case's first context add the forms afresh, so 4x6 exists
        // to be deleted below.
        DeletePrinterDataW(Printer(), const_cast<LPWSTR>(u"Forms"));
        const ULONG_PTR first = Init();
        ASSERT_NE(first, 0u) << c.name;
        EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, first), 1) << c.name;
        // The user removes one of the driver's forms.
        ASSERT_TRUE(DeleteFormW(Printer(), const_cast<LPWSTR>(u"4x6"))) << c.name;
        if (c.forget) SetPrinterDword(u"Forms", 0);
        const ULONG_PTR second = Init();
        ASSERT_NE(second, 0u) << c.name;
        EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, second), 1) << c.name;
        BYTE form[256] = {};
        DWORD needed = 0;
        // GetFormW finds 4x6 only if the second context added the forms again, and that happens
        // only when "Forms" was reset to 0.
        EXPECT_EQ(GetFormW(Printer(), const_cast<LPWSTR>(u"4x6"), 1, form, sizeof form, &needed) != FALSE, c.added)
            << c.name;
        DWORD forms = 0;
        EXPECT_TRUE(ReadPrinterDword(u"Forms", forms)) << c.name;
        // Either way, the second context leaves "Forms" at 2.
        EXPECT_EQ(forms, 2u) << c.name;
    }
}

TEST_F(DocumentSheetTest, SilentFormAnswersSizesAndCopiesOut) {
    struct Case {
        const char* name;
        DWORD mode;
        bool withOutput;
        DWORD cbOut;
        LONG answer;
        bool written;
    };
    // 1972 is the full device mode: dmSize 220 plus dmDriverExtra 1752. A mode of 0 or a null
    // output is a size question, answered with 1972. DM_COPY or DM_UPDATE with room answers 1 and
    // writes. DM_IN_PROMPT alone answers 1 and writes nothing. An output of 1971 bytes (one short)
    // or 0 answers -1.
    const Case cases[] = {
        {"size question", 0, true, 1972, 1972, false},
        {"no output", DM_COPY, false, 1972, 1972, false},
        {"copy", DM_COPY, true, 1972, 1, true},
        {"update", DM_UPDATE, true, 1972, 1, true},
        {"prompt flag alone", DM_IN_PROMPT, true, 1972, 1, false},
        {"output too small", DM_COPY, true, 1971, -1, false},
        {"no output size", DM_COPY, true, 0, -1, false},
    };
    for (const auto& c : cases) {
        std::memset(&output, 0xAB, sizeof output);
        DOCUMENTPROPERTYHEADER h{sizeof h, 0, Printer(), const_cast<LPWSTR>(kPrinter), nullptr,
                                 c.withOutput ? &output.dm : nullptr, c.cbOut, c.mode};
        SetLastError(kSentinel);
        EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), c.answer) << c.name;
        // cbOut comes back as 1972 in every case, failures included.
        EXPECT_EQ(h.cbOut, 1972u) << c.name;
        // The 0xAB fill gives dmSize 0xABAB, so 220 there means the device mode was written.
        EXPECT_EQ(output.dm.dmSize == 220, c.written) << c.name;
        if (c.answer == -1) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER)) << c.name;
        }
    }
    ExpectNothingLeftAfterUnload();
}

TEST_F(DocumentSheetTest, SilentCopyOfForeignDeviceModes) {
    const DriverDevMode defaults = DefaultDevMode();
    struct Case {
        const char* name;
        WORD size;
        WORD extra;
        DWORD signature;
        WORD outSize;   // what the output then says
        WORD outExtra;
    };
    // A 220-byte public part with a 1752-byte extra is copied as given, even under another
    // driver's signature. A 220-byte public part alone, or the older 188-byte one, keeps its size.
    // At 100 bytes the input is taken for no device mode, and the output gets the full default 220
    // and 1752.
    const Case cases[] = {
        {"this driver's", 220, 1752, PRIVATE_DEVMODE_SIGNATURE, 220, 1752},
        {"another driver's private part", 220, 1752, 0x11111111u, 220, 1752},
        {"public part alone", 220, 0, PRIVATE_DEVMODE_SIGNATURE, 220, 0},
        {"older public part", 188, 0, 0, 188, 0},
        {"too short to be a device mode", 100, 0, 0, 220, 1752},
    };
    for (const auto& c : cases) {
        DriverDevMode input = defaults;
        input.dm.dmSize = c.size;
        input.dm.dmDriverExtra = c.extra;
        input.dm.dmCopies = 3;
        input.dm.dmFields = DM_COPIES;
        PrivateOf(&input.dm)->signature = c.signature;
        std::memset(&output, 0xAB, sizeof output);
        DOCUMENTPROPERTYHEADER h{sizeof h, 0, Printer(), const_cast<LPWSTR>(kPrinter), &input.dm, &output.dm,
                                 sizeof output, DM_COPY};
        EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1) << c.name;
        EXPECT_EQ(output.dm.dmSize, c.outSize) << c.name;
        EXPECT_EQ(output.dm.dmDriverExtra, c.outExtra) << c.name;
        // The 100-byte input is not taken as a device mode, so its copies are not expected in the
        // output.
        if (c.size >= 188) {
            EXPECT_EQ(output.dm.dmCopies, 3) << c.name;
        }
    }
}

TEST_F(DocumentSheetTest, DocumentPropertiesExports) {
    auto properties = Export<DocumentPropertiesFn>("DrvDocumentProperties");
    auto advanced = Export<AdvancedFn>("DrvAdvancedDocumentProperties");
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(advanced, nullptr);
    // Counted before the size question, to show that it allocates nothing.
    const uint64_t allocations = platform::testing::AllocationCalls();
    // An fMode of 0 is a size question, answered with 1972 even though an output is given.
    EXPECT_EQ(properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &output.dm, nullptr, 0), 1972);
    EXPECT_EQ(platform::testing::AllocationCalls(), allocations) << "no context for a size question";
    // A null output is also a size question, even with DM_COPY. DrvAdvancedDocumentProperties with
    // no output answers the same.
    EXPECT_EQ(properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), nullptr, nullptr, DM_COPY), 1972);
    EXPECT_EQ(advanced(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), nullptr, nullptr), 1972);
    std::memset(&output, 0xAB, sizeof output);
    // With an output and DM_COPY, but no window and no input, the call answers IDOK. It writes a
    // device mode that carries this driver's private signature.
    EXPECT_EQ(properties(nullptr, Printer(), const_cast<LPWSTR>(kPrinter), &output.dm, nullptr, DM_COPY), IDOK);
    EXPECT_EQ(output.dm.dmSize, 220);
    EXPECT_EQ(output.priv.signature, PRIVATE_DEVMODE_SIGNATURE);
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

// The same fake host and sheet protocol, but lParamInit points at a DEVICEPROPERTYHEADER. Its
// hPrinter starts null and each test sets it.
class DeviceSheetTest : public DocumentSheetTest {
protected:
    PROPSHEETUI_INFO DeviceInfo(WORD reason, ULONG_PTR userData = 0) {
        PROPSHEETUI_INFO info = Info(reason, userData);
        info.lParamInit = reinterpret_cast<LPARAM>(&device);
        return info;
    }
    DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), 0, nullptr, const_cast<LPWSTR>(kPrinter)};
};

TEST_F(DeviceSheetTest, PrinterSheetAddsItsOnePageAndWritesNothingAtTheEnd) {
    auto deviceSheets = Export<DocumentSheetsFn>("DrvDevicePropertySheets");
    ASSERT_NE(deviceSheets, nullptr);
    device.hPrinter = Printer();
    PROPSHEETUI_INFO info = DeviceInfo(PROPSHEETUI_REASON_INIT);
    // The device sheet adds one page as a PROPSHEETPAGEW description, not as a ready handle, and
    // leaves Result at 0.
    ASSERT_EQ(deviceSheets(&info, 0), 1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].function, UINT(CPSFUNC_ADD_PROPSHEETPAGEW));
    EXPECT_EQ(info.Result, 0u);
    const auto* record = reinterpret_cast<const ui::UiContext*>(info.UserData);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->self, record);

    PROPSHEETUI_INFO_HEADER infoHeader{};
    PROPSHEETUI_INFO step = DeviceInfo(PROPSHEETUI_REASON_GET_INFO_HEADER, info.UserData);
    ASSERT_EQ(deviceSheets(&step, reinterpret_cast<LPARAM>(&infoHeader)), 1);
    EXPECT_EQ(infoHeader.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
    // It uses its own icon, with the header's printer name as the title.
    EXPECT_EQ(infoHeader.IconID, 64062u);
    EXPECT_EQ(infoHeader.pTitle, device.pszPrinterName);

    SETRESULT_INFO set{sizeof set, 0, nullptr, CPSUI_OK};
    step = DeviceInfo(PROPSHEETUI_REASON_SET_RESULT, info.UserData);
    ASSERT_EQ(deviceSheets(&step, reinterpret_cast<LPARAM>(&set)), 1);
    EXPECT_EQ(step.Result, ULONG_PTR(CPSUI_OK));
    step = DeviceInfo(PROPSHEETUI_REASON_DESTROY, info.UserData);
    EXPECT_EQ(deviceSheets(&step, 0), 1);

    // As with the document sheet, a missing header or a missing info fails.
    PROPSHEETUI_INFO noHeader = DeviceInfo(PROPSHEETUI_REASON_INIT);
    noHeader.lParamInit = 0;
    EXPECT_EQ(deviceSheets(&noHeader, 0), -1);
    EXPECT_EQ(deviceSheets(nullptr, 0), -1);
    ExpectNothingLeftAfterUnload();
}

TEST_F(DeviceSheetTest, PrinterSheetThatTheHostRefusesLeavesNothing) {
    auto deviceSheets = Export<DocumentSheetsFn>("DrvDevicePropertySheets");
    device.hPrinter = Printer();
    PROPSHEETUI_INFO info = DeviceInfo(PROPSHEETUI_REASON_INIT);
    // A host that answers 0 to the add-page call makes init fail with -1, and nothing allocated
    // for the sheet may be left.
    info.pfnComPropSheet = [](HANDLE, UINT, LPARAM, LPARAM) -> LONG_PTR { return 0; };
    EXPECT_EQ(deviceSheets(&info, 0), -1);
    ExpectNothingLeftAfterUnload();
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

TEST_F(DocumentSheetTest, FormsOfTheFirstThirtyTwoPapersOnly) {
    std::vector<testing_support::PaperFields> papers(40);
    for (size_t i = 0; i < papers.size(); ++i) {
        // Names run from "Paper A0" to "Paper D9": i / 10 picks the letter and i % 10 the digit.
        // So papers[31] is "Paper D1", and the ids run from 600 to 639.
        papers[i].name = u"Paper " + std::u16string(1, u'A' + i / 10) + std::u16string(1, u'0' + i % 10);
        papers[i].paperId = static_cast<uint16_t>(600 + i);
    }
    UseDescription(DescriptionBuilder::Minimal().Papers(papers));
    const ULONG_PTR context = Init();
    ASSERT_NE(context, 0u);
    DWORD needed = 0, count = 0;
    EnumFormsW(Printer(), 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumFormsW(Printer(), 1, buffer.data(), needed, &needed, &count));
    const auto* list = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    int driverForms = 0;
    bool lastListed = false;
    for (DWORD i = 0; i < count; ++i) {
        if (list[i].Flags == FORM_PRINTER) ++driverForms;
        if (std::u16string(list[i].pName) == papers[31].name) lastListed = true;
    }
    // Only the first 32 of the 40 papers become forms, and the 32nd, papers[31], is among them.
    EXPECT_EQ(driverForms, 32);
    EXPECT_TRUE(lastListed);
    EXPECT_EQ(Reason(PROPSHEETUI_REASON_DESTROY, context), 1);
}

}  // namespace
}  // namespace ui_test
