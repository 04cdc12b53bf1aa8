// Buttons: BM_SETCHECK and BM_GETCHECK send nothing; a click checks automatic boxes and
// radio buttons and sends BN_CLICKED; group boxes and radio groups.
#include "control_fixture.h"

using user_test::ControlTest;
using user_test::Sequence;

namespace {

// For each of the four check and radio kinds, BM_SETCHECK changes what BM_GETCHECK reports, but
// the parent's log stays empty. Setting the check is silent, unlike a click.
TEST_F(ControlTest, SetCheckSendsNoNotificationForAnyKind) {
    const DWORD kinds[] = {BS_CHECKBOX, BS_AUTOCHECKBOX, BS_RADIOBUTTON, BS_AUTORADIOBUTTON};
    for (DWORD kind : kinds) {
        SCOPED_TRACE(kind);
        // Make clears the log after creating the control, so any entry seen later comes from the
        // messages that follow.
        HWND b = Make(WC_BUTTONW, kind, 5);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_TRUE(log.Entries().empty());
        DestroyWindow(b);
    }
}

// Every kind sends the same WM_COMMAND with its id and code 0 (BN_CLICKED), and takes the focus.
// Only the automatic kinds change their own check, so a plain check box or radio button stays
// unchecked after a click.
TEST_F(ControlTest, ClickingByKind) {
    struct Case {
        const char* name;
        DWORD style;
        LRESULT checkAfter;
    };
    const Case cases[] = {
        {"push", BS_PUSHBUTTON, BST_UNCHECKED},       {"default push", BS_DEFPUSHBUTTON, BST_UNCHECKED},
        {"check box", BS_CHECKBOX, BST_UNCHECKED},    {"auto check box", BS_AUTOCHECKBOX, BST_CHECKED},
        {"radio", BS_RADIOBUTTON, BST_UNCHECKED},     {"auto radio", BS_AUTORADIOBUTTON, BST_CHECKED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND b = Make(WC_BUTTONW, c.style, 9, u"B", "b");
        SendMessageW(b, BM_CLICK, 0, 0);
        EXPECT_EQ(log.Entries(), Sequence{"parent WM_COMMAND id=9 code=0x0 from=b"});
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), c.checkAfter);
        EXPECT_EQ(GetFocus(), b);
        DestroyWindow(b);
    }
}

// Two clicks toggle an auto check box on and back off, logging one command each. A group box sends
// nothing when clicked and answers WM_GETDLGCODE as a static does.
TEST_F(ControlTest, AutoCheckBoxTogglesAndGroupBoxDoesNothing) {
    HWND box = Make(WC_BUTTONW, BS_AUTOCHECKBOX, 3, u"", "box");
    SendMessageW(box, BM_CLICK, 0, 0);
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(log.Entries().size(), 2u);
    HWND group = Make(WC_BUTTONW, BS_GROUPBOX, 4, u"Group", "group");
    SendMessageW(group, BM_CLICK, 0, 0);
    // Make cleared the two click entries when it created the group box, so an empty log here means
    // the click sent nothing.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(SendMessageW(group, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// a starts one group and c starts the next, so a and b share a group. Clicking b unchecks a but
// leaves c checked, because c is in the other group.
TEST_F(ControlTest, AutoRadioUnchecksTheRestOfItsGroupOnly) {
    HWND a = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 1, u"", "a");
    HWND b = Make(WC_BUTTONW, BS_AUTORADIOBUTTON, 2, u"", "b");
    HWND c = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 3, u"", "c");
    SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(log.Entries(), Sequence{"parent WM_COMMAND id=2 code=0x0 from=b"});
}

// CheckRadioButton checks id 13 and unchecks the rest of the range 11..13, and CheckDlgButton sets
// one button by id. Neither notifies the parent. For an id with no control, CheckDlgButton fails
// and IsDlgButtonChecked answers 0.
TEST_F(ControlTest, CheckRadioButtonAndDlgButtonHelpers) {
    HWND a = Make(WC_BUTTONW, BS_RADIOBUTTON, 11, u"", "a");
    Make(WC_BUTTONW, BS_RADIOBUTTON, 12, u"", "b");
    Make(WC_BUTTONW, BS_RADIOBUTTON, 13, u"", "c");
    SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(CheckRadioButton(parent, 11, 13, 13));
    EXPECT_EQ(IsDlgButtonChecked(parent, 11), 0u);
    EXPECT_EQ(IsDlgButtonChecked(parent, 13), 1u);
    EXPECT_TRUE(CheckDlgButton(parent, 12, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(parent, 12), 1u);
    EXPECT_TRUE(log.Entries().empty());
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(CheckDlgButton(parent, 99, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(parent, 99), 0u);
}

// These are globals because the WM_DRAWITEM action is a captureless lambda; they carry what the
// parent received out to the assertions.
HWND g_drawn;
UINT g_drawType;

TEST_F(ControlTest, OwnerDrawnButtonAsksItsParentToDraw) {
    HWND b = Make(WC_BUTTONW, BS_OWNERDRAW, 21, u"", "owner");
    // The parent's action checks the DRAWITEMSTRUCT as delivered: id 21, a whole-item draw, a
    // device context, and a right edge of 80, which is the width Make gives every control.
    log.actions[WM_DRAWITEM] = [](HWND, WPARAM, LPARAM l) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        g_drawn = dis->hwndItem;
        g_drawType = dis->CtlType;
        EXPECT_EQ(dis->CtlID, 21u);
        EXPECT_EQ(dis->itemAction, ODA_DRAWENTIRE);
        EXPECT_NE(dis->hDC, nullptr);
        EXPECT_EQ(dis->rcItem.right, 80);
    };
    // UpdateWindow paints the button now, and that paint is what sends the single WM_DRAWITEM to
    // the parent.
    UpdateWindow(b);
    EXPECT_EQ(log.Entries(), Sequence{"parent WM_DRAWITEM"});
    EXPECT_EQ(g_drawn, b);
    EXPECT_EQ(g_drawType, static_cast<UINT>(ODT_BUTTON));
    log.actions.clear();
}

}  // namespace
