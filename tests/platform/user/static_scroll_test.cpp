// Statics and scroll bars: owner-drawn statics, scroll positions kept within their range.
#include "control_fixture.h"

using user_test::ControlTest;
using user_test::Sequence;

namespace {

TEST_F(ControlTest, OwnerDrawnStaticAsksItsParentToDraw) {
    HWND s = Make(WC_STATICW, SS_OWNERDRAW, 510, u"", "preview");
    UpdateWindow(s);
    EXPECT_EQ(log.Entries(), Sequence{"parent WM_DRAWITEM"});
    EXPECT_EQ(SendMessageW(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(ControlTest, ScrollPositionsStayInRangeAndSendNothing) {
    HWND bar = Make(WC_SCROLLBARW, SBS_VERT, 104, u"", "bar");
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 1, 50, TRUE));
    struct Case {
        INT set;
        INT previous;
        INT now;
    };
    const Case cases[] = {{10, 1, 10}, {60, 10, 50}, {-3, 50, 1}, {25, 1, 25}};
    for (const auto& c : cases) {
        EXPECT_EQ(SetScrollPos(bar, SB_CTL, c.set, TRUE), c.previous);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.now);
    }
    INT lo = 0, hi = 0;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 50);
    EXPECT_TRUE(log.Entries().empty());
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetScrollPos(bar, 7), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ControlTest, MessageBoxAnswersItsDefaultButtonWithoutAUser) {
    struct Case {
        UINT type;
        INT answer;
    };
    const Case cases[] = {{MB_OK, IDOK}, {MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO},
                          {MB_RETRYCANCEL, IDRETRY}, {MB_OKCANCEL | MB_DEFBUTTON3, IDOK}};
    for (const auto& c : cases) EXPECT_EQ(MessageBoxW(parent, u"Text", u"Caption", c.type), c.answer);
    RECT area{};
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LT(area.bottom, GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
