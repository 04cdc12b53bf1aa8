// The dialog manager: creation from templates, WM_INITDIALOG, DWLP_MSGRESULT, modal loops
// nested two deep, EndDialog, WM_CLOSE, IsDialogMessageW's keys, dialog units and
// malformed templates.
#include <cstring>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "dialog_support.h"
#include "message_log.h"
#include "platform/gdi_hooks.h"
#include "platform/user_dialog.h"
#include "platform/user_hooks.h"

using user_test::Item;
using user_test::MessageLog;
using user_test::Template;
using Sequence = std::vector<std::string>;

namespace {

// What the test's dialog procedure does per message; it logs every message it sees.
std::map<UINT, std::function<INT_PTR(HWND, WPARAM, LPARAM)>> g_handlers;
// Lists the messages TestDialogProc records. One test narrows it to WM_COMMAND and then puts back
// this same list, so both places must stay in step.
std::set<UINT> g_logged = {WM_INITDIALOG, WM_SETFONT, WM_COMMAND, WM_USER, WM_CLOSE, WM_DESTROY};

// Logs through whichever MessageLog is current, then lets the handler for the message answer. With
// no handler it returns FALSE (not handled), so the dialog manager's defaults apply.
INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (MessageLog::current && g_logged.count(message)) MessageLog::current->Write(dialog, message, wParam, lParam);
    auto it = g_handlers.find(message);
    return it == g_handlers.end() ? FALSE : it->second(dialog, wParam, lParam);
}

class DialogTest : public ::testing::Test {
protected:
    // The handlers are global, so clearing them keeps one test's lambdas from answering the next
    // test's dialogs.
    void TearDown() override { g_handlers.clear(); }
    // Keeps the template bytes in a member so they live as long as the fixture, creates a modeless
    // dialog from them, and names it "dlg" in the log.
    HWND Create(const rc::Dialog& d, LPARAM param = 0, HWND parent = nullptr) {
        bytes = rc::WriteDialog(d);
        HWND dialog = platform::user::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), parent,
                                                            TestDialogProc, param);
        log.Name(dialog, "dlg");
        return dialog;
    }
    MessageLog log;
    std::vector<uint8_t> bytes;
};

// Returning TRUE from WM_INITDIALOG lets the manager focus edit 10, the first tab stop, skipping
// the static. Its EN_SETFOCUS comes after WM_SETFONT and WM_INITDIALOG, and the controls share the
// dialog's font.
TEST_F(DialogTest, CreationSendsSetFontThenInitDialogThenFocusesTheFirstTabStop) {
    g_handlers[WM_INITDIALOG] = [](HWND, WPARAM, LPARAM) -> INT_PTR { return TRUE; };
    HWND dialog = Create(Template({Item(WC_STATICW, 100, SS_LEFT, u"Label"), Item(WC_EDITW, 10, WS_TABSTOP),
                                   Item(WC_EDITW, 11, WS_TABSTOP)}),
                         1234);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, 10);
    log.Name(edit, "edit");
    // WM_INITDIALOG carries the first tab stop and the init parameter.
    ASSERT_GE(log.Entries().size(), 3u);
    // The entries read "?" because these messages arrive during creation, before Create names the
    // dialog.
    EXPECT_EQ(log.Entries()[0], "? WM_SETFONT");
    EXPECT_EQ(log.Entries()[1], "? WM_INITDIALOG");
    EXPECT_EQ(log.Entries()[2], "? WM_COMMAND id=10 code=0x100 from=?");  // EN_SETFOCUS
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(SendMessageW(dialog, WM_GETFONT, 0, 0), SendMessageW(edit, WM_GETFONT, 0, 0));
    DestroyWindow(dialog);
}

// Returning FALSE from WM_INITDIALOG leaves focus where the procedure put it. Focus was cleared
// beforehand, so it stays null. wParam still names button 20, the first tab stop, and lParam
// carries the 99 given at creation.
TEST_F(DialogTest, InitDialogGetsTheFirstTabStopAndTheParameter) {
    // These are static so the captureless handler can write them.
    static WPARAM seenFocus;
    static LPARAM seenParam;
    g_handlers[WM_INITDIALOG] = [](HWND, WPARAM w, LPARAM l) -> INT_PTR {
        seenFocus = w;
        seenParam = l;
        return FALSE;  // the procedure set the focus itself (here: nowhere)
    };
    SetFocus(nullptr);
    HWND dialog = Create(Template({Item(WC_STATICW, 100, SS_LEFT), Item(WC_BUTTONW, 20, WS_TABSTOP)}), 99);
    EXPECT_EQ(seenFocus, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 20)));
    EXPECT_EQ(seenParam, 99);
    EXPECT_EQ(GetFocus(), nullptr);
    DestroyWindow(dialog);
}

// The manager zeroes DWLP_MSGRESULT before each call to the procedure, so the stored 5 is never
// seen. A nonzero return makes SendMessage answer the stored 77, while a zero return falls to
// default handling and answers 0.
TEST_F(DialogTest, MsgResultIsZeroedBeforeEachCallAndAnswersHandledMessages) {
    static LONG_PTR seenAtEntry;
    g_handlers[WM_USER] = [](HWND dialog, WPARAM w, LPARAM) -> INT_PTR {
        seenAtEntry = GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 77);
        return w;  // handled when w is 1
    };
    HWND dialog = Create(Template({}));
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 5);
    EXPECT_EQ(SendMessageW(dialog, WM_USER, 1, 0), 77);
    EXPECT_EQ(seenAtEntry, 0);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 5);
    EXPECT_EQ(SendMessageW(dialog, WM_USER, 0, 0), 0);  // not handled: the default answer
    EXPECT_EQ(seenAtEntry, 0);
    DestroyWindow(dialog);
}

// WM_CLOSE reaches the procedure first. Left unhandled, it comes back as a WM_COMMAND for IDCANCEL
// (id 2, code 0) from the cancel button.
TEST_F(DialogTest, CloseBecomesCancelCommand) {
    HWND dialog = Create(Template({Item(WC_BUTTONW, IDCANCEL, BS_PUSHBUTTON, u"Cancel")}));
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    log.Name(cancel, "cancel");
    log.Clear();
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(log.Entries(), (Sequence{"dlg WM_CLOSE", "dlg WM_COMMAND id=2 code=0x0 from=cancel"}));
    EXPECT_TRUE(IsWindow(dialog));  // a modeless dialog is not ended by it
    DestroyWindow(dialog);
}

// These are globals because the WM_USER handler that opens the inner dialog is a captureless
// lambda.
std::vector<uint8_t> g_inner;
std::vector<uint8_t> g_outer;
INT_PTR g_innerResult;
HWND g_owner;

// The outer modal dialog posts itself WM_USER with its init parameter 1. Handling that opens the
// inner dialog with parameter 2, whose WM_USER ends it twice. The owner stays disabled inside both
// loops. The inner result is the later value 22 and the outer result is 11. Afterwards the owner
// is enabled and active again.
TEST_F(DialogTest, ModalLoopsNestTwoDeepAndEndDialogEndsEachInTurn) {
    g_inner = rc::WriteDialog(Template({Item(WC_BUTTONW, IDOK, BS_DEFPUSHBUTTON, u"OK")}));
    g_outer = rc::WriteDialog(Template({Item(WC_BUTTONW, IDOK, BS_DEFPUSHBUTTON, u"OK")}));
    g_owner = log.Create("owner", nullptr, WS_VISIBLE);
    static int depth;
    depth = 0;
    g_handlers[WM_INITDIALOG] = [](HWND dialog, WPARAM, LPARAM param) -> INT_PTR {
        EXPECT_FALSE(IsWindowEnabled(g_owner));
        // Posting rather than sending lets the modal loop start before the handler runs, so the
        // nested DialogBox call happens inside the outer loop.
        PostMessageW(dialog, WM_USER, param, 0);
        return TRUE;
    };
    g_handlers[WM_USER] = [](HWND dialog, WPARAM which, LPARAM) -> INT_PTR {
        if (which == 1) {  // the outer dialog opens the inner one
            ++depth;
            g_innerResult = platform::user::DialogBoxFromBytes(nullptr, g_inner.data(), g_inner.size(), dialog,
                                                               TestDialogProc, 2);
            // This runs only after the inner loop returns, so the outer dialog ends second.
            EXPECT_TRUE(EndDialog(dialog, 11));
        } else {
            ++depth;
            EXPECT_TRUE(EndDialog(dialog, 21));
            EXPECT_TRUE(EndDialog(dialog, 22));  // a second call: still TRUE, the later result
        }
        return TRUE;
    };
    INT_PTR outer = platform::user::DialogBoxFromBytes(nullptr, g_outer.data(), g_outer.size(), g_owner,
                                                       TestDialogProc, 1);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(g_innerResult, 22);
    EXPECT_EQ(outer, 11);
    EXPECT_TRUE(IsWindowEnabled(g_owner));
    EXPECT_EQ(GetActiveWindow(), g_owner);
    DestroyWindow(g_owner);
}

// A null handle and a window that is not a dialog both fail with ERROR_INVALID_WINDOW_HANDLE.
TEST_F(DialogTest, EndDialogOnBadHandlesFails) {
    HWND plain = log.Create("plain");
    struct Case {
        const char* name;
        HWND hwnd;
    };
    const Case cases[] = {{"null", nullptr}, {"not a dialog", plain}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(EndDialog(c.hwnd, 1));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
    DestroyWindow(plain);
}

// Tab moves focus from edit 10 past the static to edit 11. Enter sends the default push button's
// id 5 and Escape sends IDCANCEL, both as WM_COMMAND to the dialog. A message that is not one of
// its keys gets FALSE.
TEST_F(DialogTest, IsDialogMessageHandlesTabEnterAndEscape) {
    HWND dialog = Create(Template({Item(WC_EDITW, 10, WS_TABSTOP), Item(WC_STATICW, 100, SS_LEFT),
                                   Item(WC_EDITW, 11, WS_TABSTOP), Item(WC_BUTTONW, 5, BS_DEFPUSHBUTTON | WS_TABSTOP),
                                   Item(WC_BUTTONW, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP)}));
    HWND a = GetDlgItem(dialog, 10);
    HWND b = GetDlgItem(dialog, 11);
    SetFocus(a);
    MSG tab{a, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &tab));
    EXPECT_EQ(GetFocus(), b);
    // Only WM_COMMAND is logged during the key steps, so other messages stay out of the
    // comparison. The full list is restored before the test ends.
    g_logged = {WM_COMMAND};
    log.Clear();
    MSG enter{b, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &enter));
    MSG escape{b, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &escape));
    log.Name(GetDlgItem(dialog, 5), "default");
    log.Name(GetDlgItem(dialog, IDCANCEL), "cancel");
    const Sequence expected = {"dlg WM_COMMAND id=5 code=0x0 from=?", "dlg WM_COMMAND id=2 code=0x0 from=?"};
    EXPECT_EQ(log.Entries(), expected);
    g_logged = {WM_INITDIALOG, WM_SETFONT, WM_COMMAND, WM_USER, WM_CLOSE, WM_DESTROY};
    MSG other{nullptr, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(IsDialogMessageW(dialog, &other));
    DestroyWindow(dialog);
}

// Enter in an edit presses the dialog's default button unless the edit is multi-line and
// has ES_WANTRETURN: each style alone leaves Enter to the dialog.
TEST_F(DialogTest, EnterReachesAnEditOnlyWithMultiLineAndWantReturn) {
    struct Case {
        const char* name;
        DWORD style;
        bool pressesDefault;
    };
    const Case cases[] = {
        {"single line", 0, true},
        {"multi-line alone", ES_MULTILINE, true},
        {"want-return alone", ES_WANTRETURN, true},
        {"multi-line with want-return", ES_MULTILINE | ES_WANTRETURN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WPARAM> commands;
        // The handler captures commands by reference and is erased at the end of each pass, before
        // commands goes out of scope.
        g_handlers[WM_COMMAND] = [&](HWND, WPARAM w, LPARAM) -> INT_PTR {
            if (HIWORD(w) == BN_CLICKED) commands.push_back(LOWORD(w));
            return TRUE;
        };
        HWND dialog = Create(Template({Item(WC_EDITW, 10, WS_TABSTOP | c.style),
                                       Item(WC_BUTTONW, 5, BS_DEFPUSHBUTTON | WS_TABSTOP)}));
        ASSERT_NE(dialog, nullptr);
        HWND edit = GetDlgItem(dialog, 10);
        SetFocus(edit);
        MSG enter{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
        // IsDialogMessageW takes the key in every case; the cases differ only in whether a
        // BN_CLICKED for id 5 reaches the procedure.
        EXPECT_TRUE(IsDialogMessageW(dialog, &enter));
        EXPECT_EQ(commands, c.pressesDefault ? std::vector<WPARAM>{5} : std::vector<WPARAM>{});
        g_handlers.erase(WM_COMMAND);
        DestroyWindow(dialog);
    }
}

// DS_CENTER puts a top-level dialog in the middle of the work area (1920 x 1040); without it
// the dialog stands where its template says.
TEST_F(DialogTest, CentredOnlyWithDsCenter) {
    struct Case {
        const char* name;
        DWORD style;
        bool centred;
    };
    const Case cases[] = {{"placed", WS_POPUP | WS_CAPTION, false}, {"centred", WS_POPUP | WS_CAPTION | DS_CENTER, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Template({}, c.style);
        t.x = 30;
        t.y = 40;
        HWND dialog = Create(t);
        ASSERT_NE(dialog, nullptr);
        // The template position 30,40 in dialog units, mapped to pixels through the dialog's font,
        // is where an uncentred dialog is expected to stand.
        RECT placed{30, 40, 30, 40};
        ASSERT_TRUE(MapDialogRect(dialog, &placed));
        RECT got{};
        GetWindowRect(dialog, &got);
        const LONG w = got.right - got.left, h = got.bottom - got.top;
        // Centring uses the window's own size. With the 1920 x 1040 work area, a window 400 pixels
        // wide would start at x = (1920 - 400) / 2 = 760.
        const POINT want = c.centred ? POINT{(1920 - w) / 2, (1040 - h) / 2} : POINT{placed.left, placed.top};
        EXPECT_EQ(got.left, want.x);
        EXPECT_EQ(got.top, want.y);
        DestroyWindow(dialog);
    }
}

// The button at 10,20 sized 40 x 14 dialog units becomes the rectangle 10,20..50,34 mapped to
// pixels. Its window rectangle, taken relative to the dialog's client origin, must match in both
// place and size.
TEST_F(DialogTest, ControlsArePlacedInDialogUnitsOfTheDialogFont) {
    HWND dialog = Create(Template({Item(WC_BUTTONW, 7, BS_PUSHBUTTON, u"B", 10, 20, 40, 14)}));
    RECT expected{10, 20, 50, 34};
    ASSERT_TRUE(MapDialogRect(dialog, &expected));
    RECT got{};
    GetWindowRect(GetDlgItem(dialog, 7), &got);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(got.left - origin.x, expected.left);
    EXPECT_EQ(got.top - origin.y, expected.top);
    EXPECT_EQ(got.right - got.left, expected.right - expected.left);
    EXPECT_EQ(got.bottom - got.top, expected.bottom - expected.top);
    // An 8-point font at 96 dpi: a few pixels per quarter character, about 13 per line.
    RECT unit{0, 0, 4, 8};
    MapDialogRect(dialog, &unit);
    EXPECT_GE(unit.right, 5);
    EXPECT_LE(unit.right, 8);
    EXPECT_GE(unit.bottom, 11);
    EXPECT_LE(unit.bottom, 16);
    DestroyWindow(dialog);
}

// MapDialogRect scales as MulDiv does: x by the base width over 4, y by the base height over
// 8, rounded to the nearest pixel with halves away from zero. The dialog font's base units
// (7 x 14 for 8-point MS Shell Dlg) leave quarters and halves, so truncation would show.
TEST_F(DialogTest, DialogUnitsRoundToTheNearestPixel) {
    HWND dialog = Create(Template({}));
    RECT unit{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &unit));
    const LONG baseX = unit.right, baseY = unit.bottom;
    // If neither base unit left a remainder of a half or more, every case would also pass with
    // truncation, so the test stops here.
    ASSERT_TRUE(baseX % 4 >= 2 && baseY % 8 >= 4) << baseX << "x" << baseY << ": no fraction of a half or more";
    // Distinct bases catch x and y being swapped.
    ASSERT_NE(baseX, baseY);
    // Rounds n/d to the nearest integer, halves away from zero. For n 7 and d 4 it gives (14 + 4)
    // / 8 = 2, for n -7 it gives -2, and for n 6 (exactly 1.5) it gives 2.
    auto nearest = [](LONG n, LONG d) { return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d)); };
    // Negative coordinates check that rounding also goes away from zero below zero.
    const RECT cases[] = {{1, 1, 2, 2}, {3, 3, 5, 5}, {6, 2, 7, 6}, {-2, -3, -1, -1}, {10, 20, 50, 34}};
    for (const auto& c : cases) {
        RECT r = c;
        // A successful call must leave the last error alone.
        SetLastError(0xDEADBEEF);
        EXPECT_TRUE(MapDialogRect(dialog, &r));
        EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
        const RECT want{nearest(c.left * baseX, 4), nearest(c.top * baseY, 8), nearest(c.right * baseX, 4),
                        nearest(c.bottom * baseY, 8)};
        EXPECT_TRUE(EqualRect(&r, &want)) << c.left << "," << c.top << "," << c.right << "," << c.bottom << " -> "
                                          << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    DestroyWindow(dialog);
}

// The template's point size becomes the font's height in pixels at 96 dpi, rounded to the
// nearest: -MulDiv(points, 96, 72).
TEST_F(DialogTest, TheFontHeightIsThePointSizeRoundedToPixels) {
    // For 8 points, 8 * 96 / 72 = 10.67 rounds to 11, giving height -11. For 7 points, 9.33 rounds
    // to 9.
    const struct {
        uint16_t points;
        LONG height;
    } cases[] = {{7, -9}, {8, -11}, {9, -12}, {10, -13}, {11, -15}};
    for (const auto& c : cases) {
        auto t = Template({});
        t.pointSize = c.points;
        HWND dialog = Create(t);
        ASSERT_NE(dialog, nullptr);
        LOGFONTW font;
        // Filling the struct with a non-zero pattern means an lfHeight that GetObjectW did not
        // write cannot pass by chance.
        std::memset(&font, 0x5A, sizeof font);
        HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        ASSERT_EQ(GetObjectW(handle, sizeof font, &font), static_cast<int>(sizeof font)) << c.points;
        EXPECT_EQ(font.lfHeight, c.height) << c.points << " points";
        DestroyWindow(dialog);
    }
}

// Each broken template must fail with ERROR_INVALID_DATA and leave the counts of live windows and
// GDI objects as they were, so nothing half-built remains. The unbroken templates must then still
// load.
TEST_F(DialogTest, MalformedTemplatesAreRefusedWithoutLeftovers) {
    auto good = rc::WriteDialog(Template({Item(WC_BUTTONW, 1, BS_PUSHBUTTON, u"OK")}));
    auto goodOld = rc::WriteDialog(Template({Item(WC_BUTTONW, 1, BS_PUSHBUTTON, u"OK")}, WS_POPUP, false));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Truncates the bytes to n, so the data ends partway through a structure.
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    // Overwrites a little-endian 16-bit count at offset at. The cases use 16 for the extended
    // layout and 8 for the old one, so the count claims more items than the bytes hold.
    auto withCount = [](std::vector<uint8_t> b, size_t at, uint16_t count) {
        b[at] = static_cast<uint8_t>(count);
        b[at + 1] = static_cast<uint8_t>(count >> 8);
        return b;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header cut", cut(good, 10)},
        {"count beyond the data (ex)", withCount(good, 16, 500)},
        {"count beyond the data", withCount(goodOld, 8, 2)},
        {"caption without an end", cut(good, 30)},
        {"item cut", cut(good, good.size() - 3)},
        {"old item cut", cut(goodOld, goodOld.size() - 1)},
    };
    size_t windows = platform::user::testing::LiveWindows();
    auto objects = platform::gdi::CountLiveObjects();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> copy = c.bytes;  // exactly as long as the case, so ASan sees any overread
        SetLastError(0xDEADBEEF);
        // The empty case passes a null pointer with size 0.
        EXPECT_EQ(platform::user::CreateDialogFromBytes(nullptr, copy.empty() ? nullptr : copy.data(), copy.size(),
                                                        nullptr, TestDialogProc, 0),
                  nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    EXPECT_EQ(platform::user::testing::LiveWindows(), windows);
    EXPECT_EQ(platform::gdi::CountLiveObjects().objects, objects.objects);
    // The good ones do load.
    for (auto* bytes : {&good, &goodOld}) {
        HWND dialog = platform::user::CreateDialogFromBytes(nullptr, bytes->data(), bytes->size(), nullptr,
                                                            TestDialogProc, 0);
        EXPECT_NE(dialog, nullptr);
        DestroyWindow(dialog);
    }
}

// GetDlgItemInt trims spaces and accepts a minus sign only when signed. Trailing junk, empty text
// and values outside the 32-bit signed or unsigned range give 0 with translated FALSE.
// SetDlgItemInt writes -12 as signed text, and unsigned the same bits print as 2^32 - 12 =
// 4294967284.
TEST_F(DialogTest, DlgItemIntReadsAndWritesNumbers) {
    HWND dialog = Create(Template({Item(WC_EDITW, 10, WS_TABSTOP)}));
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    const Case cases[] = {
        {u"42", FALSE, TRUE, 42},          {u"  17  ", FALSE, TRUE, 17},   {u"-5", TRUE, TRUE, static_cast<UINT>(-5)},
        {u"-5", FALSE, FALSE, 0},          {u"abc", TRUE, FALSE, 0},       {u"", TRUE, FALSE, 0},
        {u"12x", TRUE, FALSE, 0},          {u"4294967295", FALSE, TRUE, 4294967295u},
        {u"4294967296", FALSE, FALSE, 0},  {u"2147483648", TRUE, FALSE, 0}, {u"-2147483648", TRUE, TRUE, 0x80000000u},
        {u"2147483647", TRUE, TRUE, 0x7FFFFFFFu}, {u"-2147483649", TRUE, FALSE, 0},
    };
    for (const auto& c : cases) {
        SetDlgItemTextW(dialog, 10, c.text);
        // 77 is neither TRUE nor FALSE, so each case shows that the call wrote the flag.
        BOOL translated = 77;
        EXPECT_EQ(GetDlgItemInt(dialog, 10, &translated, c.isSigned), c.value);
        EXPECT_EQ(translated, c.translated);
    }
    SetDlgItemInt(dialog, 10, static_cast<UINT>(-12), TRUE);
    WCHAR text[16];
    GetDlgItemTextW(dialog, 10, text, 16);
    EXPECT_EQ(std::u16string(text), u"-12");
    SetDlgItemInt(dialog, 10, static_cast<UINT>(-12), FALSE);
    GetDlgItemTextW(dialog, 10, text, 16);
    EXPECT_EQ(std::u16string(text), u"4294967284");
    BOOL translated = 77;
    // A missing control id answers 0 with translated FALSE.
    EXPECT_EQ(GetDlgItemInt(dialog, 99, &translated, TRUE), 0u);
    EXPECT_EQ(translated, FALSE);
    DestroyWindow(dialog);
}

}  // namespace
