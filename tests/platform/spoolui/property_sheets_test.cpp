// DocumentPropertiesW with DM_IN_PROMPT, AdvancedDocumentPropertiesW and PrinterProperties:
// the driver's sheet callbacks run in the common property sheet host with the header as
// their lParam, and the person in front of the screen (the scripted user) chooses.
#include <functional>

#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "platform/user_hooks.h"
#include "spoolui_fixture.h"

namespace spoolui_test {
namespace {

using Calls = std::vector<std::string>;
using platform::user::ScriptedUser;

// Drives the property-sheet entry points end to end. A document call first makes the spooler ask
// the recording library for its size, then opens the common sheet host, whose page the scripted
// user may tick before pressing a button. Each case queues that reaction with WhenSheetOpens
// before the call, then compares the return value, the unchanged last error, the library's logged
// calls and the written device mode. The baselines are retaken after one throwaway sheet, so the
// checks in TearDown see only what each test leaves behind. kNoSheet is the press value for calls
// where no sheet should open.
constexpr int kNoSheet = 0;  // no sheet is expected to open

class PropertySheetsTest : public SpoolUiTest {
protected:
    // The base SetUp took its baselines before any sheet had shown; they are retaken here after a
    // cancelled PrinterProperties, and TakeCalls drops that sheet's log lines.
    void SetUp() override {
        SpoolUiTest::SetUp();
        // System brushes and fonts are made once, when the first sheet shows: one sheet
        // before the counters' baseline.
        user.WhenDialogOpens(platform::comctl::kPropertySheetTemplateId, [](HWND) {}, IDCANCEL);
        PrinterProperties(nullptr, printer);
        TakeCalls();
        liveObjects = platform::gdi::CountLiveObjects();
        liveAllocations = platform::testing::LiveAllocations();
        windows = platform::user::testing::LiveWindows();
    }
    // Windows and sheet nodes are checked before the base TearDown, which closes the printer,
    // unloads the libraries and compares GDI objects and allocations.
    void TearDown() override {
        EXPECT_EQ(platform::user::testing::LiveWindows(), windows) << "windows";
        EXPECT_EQ(platform::compstui::testing::LiveSheetNodes(), 0u) << "sheet groups and pages";
        SpoolUiTest::TearDown();
    }

    // Queues what the user does when the sheet opens, then `press`.
    void WhenSheetOpens(bool tickLandscape, INT press) {
        // kNoSheet queues nothing at all.
        if (press == kNoSheet) return;
        user.WhenDialogOpens(
            platform::comctl::kPropertySheetTemplateId,
            [this, tickLandscape](HWND sheet) {
                // Control 101 is the page's Landscape box, the one the library's page procedure
                // reads on PSN_APPLY.
                if (tickLandscape) user.Click(ScriptedUser::Control(sheet, 101));
            },
            press);
    }

    // Messages from the scripted user become non-fatal test failures.
    ScriptedUser user{[](const std::string& m) { ADD_FAILURE() << m; }};
    size_t windows = 0;
};

// mode is the fMode passed, input whether pdmIn is given, press the button that closes the sheet,
// result the expected return and calls the expected library log.
struct PromptCase {
    const char* name;
    DWORD mode;
    bool input;
    bool tickLandscape;
    INT press;
    LONG result;
    Calls calls;
    std::string tag;  // of the output; "" when it stays untouched
};

TEST_F(PropertySheetsTest, DocumentPromptRunsTheDriversSheets) {
    // The logged fMode is the flags passed: DM_OUT_BUFFER 0x2 plus DM_IN_PROMPT 0x4 give 0x6, and
    // DM_IN_BUFFER 0x8 makes 0xe; cbOut=228 is what the size-only call returned. On cancel no
    // PSN_APPLY reaches the page, so SET_RESULT is never logged.
    const PromptCase cases[] = {
        {"OK with a choice made", DM_IN_PROMPT | DM_OUT_BUFFER, false, true, IDOK, IDOK,
         {kSizeCall, "DrvDocumentPropertySheets INIT fMode=0x6 cbOut=228 out", "page PSN_APPLY landscape",
          "DrvDocumentPropertySheets SET_RESULT 1", "DrvDocumentPropertySheets DESTROY"},
         "PROMPTED"},
        {"OK from the caller's settings", DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER, true, false, IDOK, IDOK,
         {kSizeCall, "DrvDocumentPropertySheets INIT fMode=0xe cbOut=228 in out", "page PSN_APPLY",
          "DrvDocumentPropertySheets SET_RESULT 1", "DrvDocumentPropertySheets DESTROY"},
         "PROMPTED"},
        {"cancelled: nothing written", DM_IN_PROMPT | DM_OUT_BUFFER, false, true, IDCANCEL, IDCANCEL,
         {kSizeCall, "DrvDocumentPropertySheets INIT fMode=0x6 cbOut=228 out", "DrvDocumentPropertySheets DESTROY"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A record with this driver's size, private length and version, so the library's Ours
        // check accepts it; its copies field is flagged and set to 5.
        auto input = MakeDevMode(sizeof(DEVMODEW), kTestDriverExtra, kTestDriverVersion, DM_COPIES);
        reinterpret_cast<DEVMODEW*>(input.data())->dmCopies = 5;
        // Filled with 0xCD so an untouched output can be told from a written one.
        std::vector<BYTE> output(kTestDevModeSize, 0xCD);
        WhenSheetOpens(c.tickLandscape, c.press);
        TakeCalls();
        // The sentinel shows the call left the last error alone, on OK and on cancel alike.
        SetLastError(kSentinel);
        EXPECT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter),
                                      reinterpret_cast<DEVMODEW*>(output.data()),
                                      c.input ? reinterpret_cast<DEVMODEW*>(input.data()) : nullptr, c.mode),
                  c.result);
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_EQ(TakeCalls(), c.calls);
        if (c.tag.empty()) {
            EXPECT_EQ(output, std::vector<BYTE>(kTestDevModeSize, 0xCD));
            continue;
        }
        auto* dm = reinterpret_cast<const DEVMODEW*>(output.data());
        EXPECT_EQ(PrivateTag(dm), c.tag);
        // Portrait comes from the library's default when the box stays unticked.
        EXPECT_EQ(dm->dmOrientation, c.tickLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
        if (c.input) {
            // Copies reach the output only through Merge of the caller's flagged field.
            EXPECT_EQ(dm->dmCopies, 5);
        }
    }
}

TEST_F(PropertySheetsTest, AdvancedPropertiesAskForTheAdvancedPage) {
    std::vector<BYTE> output(kTestDevModeSize, 0xCD);
    WhenSheetOpens(false, IDOK);
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter),
                                          reinterpret_cast<DEVMODEW*>(output.data()), nullptr),
              1);
    Calls calls = TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    // calls[0] is the size query; 0x16 adds DM_ADVANCED 0x10 to the prompt and output flags.
    EXPECT_EQ(calls[1], "DrvDocumentPropertySheets INIT fMode=0x16 cbOut=228 out") << "DM_ADVANCED with the prompt";
    WhenSheetOpens(false, IDCANCEL);
    // Cancel makes this return 0, where DocumentPropertiesW returned IDCANCEL.
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter),
                                          reinterpret_cast<DEVMODEW*>(output.data()), nullptr),
              0)
        << "cancelled";
}

struct DeviceCase {
    const char* name;
    ACCESS_MASK access;
    Calls calls;
};

// PrinterProperties shows the device sheets; without the right to administer the printer
// the driver is told so (DPS_NOPERMISSION).
TEST_F(PropertySheetsTest, PrinterPropertiesTellTheCallersPermission) {
    // flags=0x1 is the DPS_NOPERMISSION bit the spooler sets for a handle opened only for use;
    // both handles still get the page and SET_RESULT.
    const DeviceCase cases[] = {
        {"administrator", PRINTER_ALL_ACCESS,
         {"DrvDevicePropertySheets INIT flags=0x0 printer=Spool UI Printer", "page PSN_APPLY",
          "DrvDevicePropertySheets SET_RESULT 1", "DrvDevicePropertySheets DESTROY"}},
        {"user who may only print", PRINTER_ACCESS_USE,
         {"DrvDevicePropertySheets INIT flags=0x1 printer=Spool UI Printer", "page PSN_APPLY",
          "DrvDevicePropertySheets SET_RESULT 1", "DrvDevicePropertySheets DESTROY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE h = OpenAs(c.access);
        WhenSheetOpens(false, IDOK);
        TakeCalls();
        SetLastError(kSentinel);
        EXPECT_TRUE(PrinterProperties(nullptr, h));
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_EQ(TakeCalls(), c.calls);
        ClosePrinter(h);
    }
    SetLastError(kSentinel);
    // No sheet is queued for this unknown handle value, which must fail with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(PrinterProperties(nullptr, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777))));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace spoolui_test
