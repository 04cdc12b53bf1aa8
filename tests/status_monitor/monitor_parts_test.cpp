// Parts of the status monitor in the test program: the names it forms (the printer from its
// command line, the libraries beside it, the message caption) and the message dialogs with a
// stand-in status manager, placed as the status manager places them.
#include <gtest/gtest.h>

#include <string>

#include "message_dialogs.h"
#include "monitor_dialog.h"
#include "platform/scripted_user.h"
#include "platform/text.h"

namespace monitor_test {
namespace {

using platform::user::ScriptedUser;

struct NameCase {
    const char* name;
    std::u16string commandLine;
    std::u16string printer;
};

class PrinterNameTest : public testing::TestWithParam<NameCase> {};

// The printer is the first argument: a quoted one is taken whole without its quotes, an unquoted
// one ends at its first space ("RT-310 Series" gives "RT-310"), a blank line gives an empty name,
// and any later arguments are ignored.
TEST_P(PrinterNameTest, IsTheFirstArgument) {
    EXPECT_EQ(CZARNSMDlg::PrinterNameOf(GetParam().commandLine.c_str()).str(), GetParam().printer);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, PrinterNameTest,
                         testing::Values(NameCase{"Quoted", u"\"RT-310 Series\"", u"RT-310 Series"},
                                         NameCase{"Unquoted", u"RT-310 Series", u"RT-310"},
                                         NameCase{"Empty", u"", u""},
                                         NameCase{"Blank", u"   ", u""},
                                         NameCase{"OtherArgumentsIgnored", u"\"A\" \"B\"", u"A"}),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    std::u16string program;
    std::u16string replacement;
    std::u16string expected;
};

class SiblingPathTest : public testing::TestWithParam<PathCase> {};

// SiblingPath lowercases the whole program path and swaps each "sm.exe" in it for the replacement,
// so "C:\Drivers\RT310VEsm.exe" with "psm.dll" becomes "c:\drivers\rt310vepsm.dll".
TEST_P(SiblingPathTest, LowerCasesAndReplacesEveryProgramSuffix) {
    EXPECT_EQ(CPrinterStatusWrapper::SiblingPath(GetParam().program, GetParam().replacement), GetParam().expected);
}

// The last case expects "C:\Asm.exe" with "sm.exe.x" to give "c:\asm.exe.x": text that was put in
// is not searched again, even though it holds "sm.exe" itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, SiblingPathTest,
    testing::Values(PathCase{"StatusManager", u"C:\\Drivers\\RT310VEsm.exe", u"psm.dll", u"c:\\drivers\\rt310vepsm.dll"},
                    PathCase{"Resources", u"C:\\Drivers\\RT310VEsm.exe", u"res.dll", u"c:\\drivers\\rt310veres.dll"},
                    PathCase{"EveryOccurrence", u"C:\\sm.exe\\RT310VEsm.exe", u"psm.dll", u"c:\\psm.dll\\rt310vepsm.dll"},
                    PathCase{"ReplacementHoldsTheSuffix", u"C:\\Asm.exe", u"sm.exe.x", u"c:\\asm.exe.x"}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

struct CaptionCase {
    const char* name;
    size_t length;
    std::u16string expected;
};

class CaptionTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, CutsNamesLongerThan26Characters) {
    std::u16string name;
    // Letters cycle a to z, so the 27th character is 'a' again; the Of27 case expects it dropped
    // and "..." appended in its place.
    for (size_t i = 0; i < GetParam().length; ++i) name += static_cast<char16_t>(u'a' + i % 26);
    EXPECT_EQ(CMessageDlgBase::CaptionOf(name.c_str()).str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, CaptionTest,
                         testing::Values(CaptionCase{"Empty", 0, u""},
                                         CaptionCase{"Exactly26", 26, u"abcdefghijklmnopqrstuvwxyz"},
                                         CaptionCase{"Of27", 27, u"abcdefghijklmnopqrstuvwxyz..."}),
                         [](const testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

// ---- the message dialogs with a stand-in status manager ----

// What the stand-in answers and what it was asked.
struct StandIn {
    // The status StandInStatus returns for every call; the dialogs take it as the printer's
    // current status.
    DWORD status = 263;
    LONG layoutWidth = 0, layoutHeight = 0;  // the small window's layout; 0 = none
    // Counts StandInPlace calls, so a test can check the dialog asked to be placed exactly once.
    int placed = 0;
};
// A global because the functions put into the wrapper are plain WINAPI functions with nothing to
// carry a context; each SetUp resets it.
StandIn g_standIn;
// The StandIn functions ignore their handle argument, so any non-null value works here.
PrinterStatusHandle const kHandle = reinterpret_cast<PrinterStatusHandle>(0x5eed);

DWORD WINAPI StandInStatus(PrinterStatusHandle) { return g_standIn.status; }
LPCWSTR WINAPI StandInMessage(PrinterStatusHandle, DWORD) { return u"Cover open."; }
// As the status manager places a small window: moved to its layout's size.
void WINAPI StandInPlace(PrinterStatusHandle, HWND dialog, UINT, UINT, UINT) {
    ++g_standIn.placed;
    // With a layout of 0 width or height this leaves a zero-sized window unless the dialog puts
    // its own size back afterwards.
    MoveWindow(dialog, 10, 10, g_standIn.layoutWidth, g_standIn.layoutHeight, TRUE);
}

struct PlacementCase {
    const char* name;
    LONG layoutWidth, layoutHeight;
    bool keepsOwnSize;  // the dialog's own rectangle, not the layout's
};

class StandInTest : public testing::Test {
protected:
    void SetUp() override {
        g_standIn = StandIn{};
        // The wrapper's pointers are set directly, so the dialogs call the StandIn functions
        // through it and need no library loaded.
        wrapper.m_hStatus = kHandle;
        wrapper.m_pGetPrinterStatus = &StandInStatus;
        wrapper.m_pGetErrorMessage = &StandInMessage;
        wrapper.m_pSetMessagePosition = &StandInPlace;
    }
    void TearDown() override { wrapper.m_hStatus = nullptr; }  // nothing to close
    CPrinterStatusWrapper wrapper;
};

class MessagePlacementTest : public StandInTest, public testing::WithParamInterface<PlacementCase> {
protected:
    // The base SetUp runs first because it resets g_standIn; setting the layout before it would be
    // wiped out.
    void SetUp() override {
        StandInTest::SetUp();
        g_standIn.layoutWidth = GetParam().layoutWidth;
        g_standIn.layoutHeight = GetParam().layoutHeight;
    }
};

// A small window whose layout has no size keeps its own rectangle, so that the user sees a
// message that can be answered; a layout with a size is used as it is.
TEST_P(MessagePlacementTest, SmallWindowIsNeverZeroSized) {
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    RECT shown{};
    std::u16string text(64, u'\0');
    // When the small retry dialog opens, its screen rectangle and message text are recorded, and
    // only then is IDOK pressed.
    user.WhenDialogOpens(
        IDD_RETRY_MESSAGE_SMALL,
        [&](HWND dialog) {
            GetWindowRect(dialog, &shown);
            // The text is cut to the count GetDlgItemTextW returns, so the comparison sees no
            // trailing nulls.
            text.resize(static_cast<size_t>(GetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, text.data(), 64)));
        },
        IDOK);
    CRetryMessageSDlg dialog;
    dialog.Setup(263, &wrapper, u"RT-310 Series");
    // OK on the small dialog ends it with IDRETRY, the same result the large dialog's Retry button
    // gives.
    EXPECT_EQ(dialog.DoModal(), IDRETRY);
    EXPECT_EQ(g_standIn.placed, 1);
    EXPECT_EQ(text, u"Cover open.");
    const LONG w = shown.right - shown.left, h = shown.bottom - shown.top;
    if (GetParam().keepsOwnSize) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        // Positive sizes alone would pass for NoWidth (0 x 80) only if the dialog restored its
        // width; this also checks it did not keep the layout's size.
        EXPECT_FALSE(w == GetParam().layoutWidth && h == GetParam().layoutHeight);
    } else {
        EXPECT_EQ(w, GetParam().layoutWidth);
        EXPECT_EQ(h, GetParam().layoutHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MessagePlacementTest,
                         testing::Values(PlacementCase{"NoLayout", 0, 0, true}, PlacementCase{"NoWidth", 0, 80, true},
                                         PlacementCase{"NoHeight", 200, 0, true},
                                         PlacementCase{"LayoutOfItsOwn", 200, 80, false}),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// The buttons and Escape of the retry dialogs: the caller cancels the job only on IDCANCEL.
struct ButtonCase {
    const char* name;
    UINT dialog;
    int press;
    INT_PTR result;
};

class RetryButtonsTest : public StandInTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(RetryButtonsTest, EndWithRetryOrCancel) {
    // A layout with a real size, so the small dialog is placed normally and only the button
    // decides the result.
    g_standIn.layoutWidth = 300;
    g_standIn.layoutHeight = 100;
    ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
    // No inspection callback: the scripted user only presses the case's button once the dialog
    // opens.
    user.WhenDialogOpens(static_cast<WORD>(GetParam().dialog), nullptr, GetParam().press);
    INT_PTR result = 0;
    // The two dialog classes are separate types, so each case builds the one its template id
    // names.
    if (GetParam().dialog == IDD_RETRY_MESSAGE) {
        CRetryMessageDlg dialog;
        dialog.Setup(263, &wrapper, u"RT-310 Series");
        result = dialog.DoModal();
    } else {
        CRetryMessageSDlg dialog;
        dialog.Setup(263, &wrapper, u"RT-310 Series");
        result = dialog.DoModal();
    }
    EXPECT_EQ(result, GetParam().result);
}

// Cancel ends both dialogs with IDCANCEL, while the small dialog's OK becomes IDRETRY, the same
// result as the large dialog's Retry.
INSTANTIATE_TEST_SUITE_P(Buttons, RetryButtonsTest,
                         testing::Values(ButtonCase{"LargeRetry", IDD_RETRY_MESSAGE, IDRETRY, IDRETRY},
                                         ButtonCase{"LargeCancel", IDD_RETRY_MESSAGE, IDCANCEL, IDCANCEL},
                                         ButtonCase{"SmallRetry", IDD_RETRY_MESSAGE_SMALL, IDOK, IDRETRY},
                                         ButtonCase{"SmallCancel", IDD_RETRY_MESSAGE_SMALL, IDCANCEL, IDCANCEL}),
                         [](const testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace monitor_test
