// Edits: EN_CHANGE from typing and WM_SETTEXT, silent selection and limit messages,
// WM_CHAR through the window procedure (subclasses drop characters), focus notifications.
#include "control_fixture.h"
#include "platform/user_hooks.h"

using user_test::ControlTest;
using user_test::Sequence;

namespace {

// Sends each character as WM_CHAR through SendMessageW, so it passes through the window procedure
// and any subclass, the same way typing does.
void Type(HWND edit, const std::u16string& text) {
    for (char16_t c : text) SendMessageW(edit, WM_CHAR, c, 0);
}

// Text longer than 127 characters would be cut short by the fixed buffer.
std::u16string TextOf(HWND hwnd) {
    WCHAR buffer[128];
    GetWindowTextW(hwnd, buffer, 128);
    return buffer;
}

// Each of the two typed characters gives an update-then-change pair, and SetWindowTextW gives a
// third pair.
TEST_F(ControlTest, TypingAndSetTextSendUpdateThenChange) {
    HWND edit = Make(WC_EDITW, WS_TABSTOP, 7, u"", "edit");
    Type(edit, u"ab");
    SetWindowTextW(edit, u"xyz");
    const Sequence expected = {
        "parent WM_COMMAND id=7 code=0x400 from=edit", "parent WM_COMMAND id=7 code=0x300 from=edit",
        "parent WM_COMMAND id=7 code=0x400 from=edit", "parent WM_COMMAND id=7 code=0x300 from=edit",
        "parent WM_COMMAND id=7 code=0x400 from=edit", "parent WM_COMMAND id=7 code=0x300 from=edit",
    };
    EXPECT_EQ(log.Entries(), expected);
    EXPECT_EQ(TextOf(edit), u"xyz");
}

// For "hello", selecting 0..-1 selects all, which reads back as (0,5). A reversed range 4,2 reads
// back ordered as (2,4). In each answer the start is the low word and the end the high word.
TEST_F(ControlTest, SelectionLimitAndUndoMessagesAreSilent) {
    HWND edit = Make(WC_EDITW, 0, 7, u"hello", "edit");
    struct Step {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
    };
    const Step steps[] = {
        {"select 1..3", EM_SETSEL, 1, 3, 0},
        {"read selection", EM_GETSEL, 0, 0, MAKELRESULT(1, 3)},
        {"select all", EM_SETSEL, 0, -1, 0},
        {"read all", EM_GETSEL, 0, 0, MAKELRESULT(0, 5)},
        {"reversed", EM_SETSEL, 4, 2, 0},
        {"normalised", EM_GETSEL, 0, 0, MAKELRESULT(2, 4)},
        {"limit", EM_LIMITTEXT, 3, 0, 0},
        {"limit read", EM_GETLIMITTEXT, 0, 0, 3},
        {"limit 0 means the most", EM_LIMITTEXT, 0, 0, 0},
        {"most", EM_GETLIMITTEXT, 0, 0, 0x7FFFFFFE},
        {"empty undo", EM_EMPTYUNDOBUFFER, 0, 0, 0},
        {"cannot undo", EM_CANUNDO, 0, 0, FALSE},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(SendMessageW(edit, s.message, s.wParam, s.lParam), s.answer);
    }
    // Starts at 99 so that a result EM_GETSEL does not write cannot pass for the expected values.
    DWORD start = 99, end = 99;
    SendMessageW(edit, EM_SETSEL, 1, 2);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
    // None of the selection, limit or undo messages above notify the parent.
    EXPECT_TRUE(log.Entries().empty());
}

// With a limit of 3, "12345" keeps "123". Selecting all and typing "9" replaces everything, and
// backspace then empties the text.
TEST_F(ControlTest, TypingStopsAtTheLimitAndReplacesTheSelection) {
    HWND edit = Make(WC_EDITW, 0, 7, u"", "edit");
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    Type(edit, u"12345");
    EXPECT_EQ(TextOf(edit), u"123");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    Type(edit, u"9");
    EXPECT_EQ(TextOf(edit), u"9");
    Type(edit, u"\b");
    EXPECT_EQ(TextOf(edit), u"");
    SendMessageW(edit, EM_LIMITTEXT, 2, 0);
    SetWindowTextW(edit, u"longer");  // WM_SETTEXT is not held to the limit
    EXPECT_EQ(TextOf(edit), u"longer");
}

// A character that still fits changes the text; one beyond the limit changes nothing and
// tells the parent EN_MAXTEXT instead.
TEST_F(ControlTest, OnlyACharacterBeyondTheLimitSendsMaxText) {
    HWND edit = Make(WC_EDITW, 0, 7, u"", "edit");
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    Type(edit, u"12");
    const std::string update = "parent WM_COMMAND id=7 code=0x400 from=edit";
    const std::string change = "parent WM_COMMAND id=7 code=0x300 from=edit";
    const std::string maxText = "parent WM_COMMAND id=7 code=0x501 from=edit";
    struct Case {
        const char* name;
        char16_t typed;
        const char16_t* text;
        Sequence told;
    };
    const Case cases[] = {
        {"the last that fits", u'3', u"123", {update, change}},
        {"one beyond", u'4', u"123", {maxText}},
    };
    // The log is cleared for each case, so the second case shows only what the character beyond
    // the limit caused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        Type(edit, std::u16string(1, c.typed));
        EXPECT_EQ(TextOf(edit), c.text);
        EXPECT_EQ(log.Entries(), c.told);
    }
}

// A plain global, because a window procedure cannot capture. It holds the edit's own procedure for
// DigitsOnly to forward to.
WNDPROC g_previous;

LRESULT CALLBACK DigitsOnly(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Backspace (8) passes through so that deleting still works. Any other non-digit is answered
    // here and never reaches the edit.
    if (message == WM_CHAR && wParam != 8 && (wParam < '0' || wParam > '9')) {
        MessageBeep(0xFFFFFFFF);
        return 0;
    }
    return CallWindowProcW(g_previous, hwnd, message, wParam, lParam);
}

TEST_F(ControlTest, ASubclassSeesEveryTypedCharacterAndCanDropIt) {
    HWND edit = Make(WC_EDITW, 0, 7, u"", "edit");
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DigitsOnly)));
    // Counts only the beeps made from here on, so earlier beeps in the process do not matter.
    unsigned beeps = platform::user::testing::Beeps();
    // 'a' and '-' are dropped, so the text is "123" and there are two beeps.
    Type(edit, u"1a2-3");
    EXPECT_EQ(TextOf(edit), u"123");
    EXPECT_EQ(platform::user::testing::Beeps() - beeps, 2u);
}

TEST_F(ControlTest, FocusChangesSendSetFocusAndKillFocus) {
    HWND a = Make(WC_EDITW, 0, 1, u"", "a");
    HWND b = Make(WC_EDITW, 0, 2, u"", "b");
    // Clearing focus and then the log means only the two following changes are recorded.
    SetFocus(nullptr);
    log.Clear();
    SetFocus(a);
    SetFocus(b);
    // The old window's kill notification comes before the new window's set notification.
    const Sequence expected = {
        "parent WM_COMMAND id=1 code=0x100 from=a",
        "parent WM_COMMAND id=1 code=0x200 from=a",
        "parent WM_COMMAND id=2 code=0x100 from=b",
    };
    EXPECT_EQ(log.Entries(), expected);
}

TEST_F(ControlTest, ReadOnlyAndNumberEditsRefuseCharacters) {
    HWND readOnly = Make(WC_EDITW, ES_READONLY, 1, u"x", "ro");
    Type(readOnly, u"abc");
    EXPECT_EQ(TextOf(readOnly), u"x");
    HWND number = Make(WC_EDITW, ES_NUMBER, 2, u"", "num");
    // ES_NUMBER drops the 'a', so "4a2" becomes "42".
    Type(number, u"4a2");
    EXPECT_EQ(TextOf(number), u"42");
}

}  // namespace
