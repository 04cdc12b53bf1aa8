// Painting: update regions, WM_PAINT from the queue, BeginPaint's erase and the window's
// surface.
#include <gtest/gtest.h>

#include "message_log.h"
#include "platform/gdi_hooks.h"
#include "platform/user_hooks.h"

using user_test::MessageLog;
using Sequence = std::vector<std::string>;

namespace {

// Writes every message it gets to the current MessageLog, if there is one. On WM_PAINT it fills
// the box from (2,2) to (6,6) in red; FillRect leaves out the right and bottom edges, so pixels 2
// through 5 on each axis turn red. Everything else, WM_ERASEBKGND included, goes to
// DefWindowProcW.
LRESULT CALLBACK RedPainter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (MessageLog::current) MessageLog::current->Write(hwnd, message, wParam, lParam);
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT box{2, 2, 6, 6};
        FillRect(dc, &box, red);
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakePainter() {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = RedPainter;
    wc.lpszClassName = u"RedPainter";
    // The class background is the window-colour brush, used by the erase inside BeginPaint; the
    // tests expect it to read back as white.
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"RedPainter", u"", WS_POPUP, 0, 0, 20, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(Paint, QueueMakesWmPaintAfterPostedMessagesUntilValidated) {
    MessageLog log;
    HWND w = MakePainter();
    log.Name(w, "w");
    ShowWindow(w, SW_SHOW);
    PostMessageW(w, WM_USER, 0, 0);
    log.Watch({WM_USER, WM_PAINT, WM_ERASEBKGND});
    log.Clear();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // The posted WM_USER is handled before the queue makes WM_PAINT. WM_ERASEBKGND is logged after
    // WM_PAINT because BeginPaint sends it from inside the paint handler.
    const Sequence expected = {"w WM_USER w=0", "w WM_PAINT", "w WM_ERASEBKGND"};
    EXPECT_EQ(log.Entries(), expected);
    // The surface shows the background and the painting.
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    RECT update{1, 1, 1, 1};
    // Painting validated the whole window, so no update region is left.
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
    RECT part{5, 5, 8, 8};
    // FALSE asks for no erase, so the update rectangle is exactly part, and the next paint sends
    // no WM_ERASEBKGND.
    InvalidateRect(w, &part, FALSE);
    EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.left, 5);
    EXPECT_EQ(update.right, 8);
    log.Clear();
    UpdateWindow(w);
    EXPECT_EQ(log.Entries(), Sequence{"w WM_PAINT"});  // no erase was asked for
    DestroyWindow(w);
}

TEST(Paint, FillAndFrameRectangles) {
    HWND w = MakePainter();
    HDC dc = GetDC(w);
    RECT all{0, 0, 20, 10};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    RECT box{2, 2, 8, 6};
    EXPECT_EQ(FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWTEXT)), 1);
    struct Case {
        int x, y;
        COLORREF color;
    };
    // FrameRect draws a one-pixel border inside the rectangle, x from 2 to 7 and y from 2 to 5.
    // Its corners and edges are black, while the inside point (4,4) and the point (8,6) just
    // outside stay white.
    const Case cases[] = {{2, 2, RGB(0, 0, 0)}, {7, 5, RGB(0, 0, 0)}, {4, 2, RGB(0, 0, 0)}, {2, 4, RGB(0, 0, 0)},
                          {4, 4, RGB(255, 255, 255)}, {8, 6, RGB(255, 255, 255)}};
    for (const auto& c : cases) EXPECT_EQ(GetPixel(dc, c.x, c.y), c.color) << c.x << "," << c.y;
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST(Paint, HiddenWindowsAreNotPainted) {
    MessageLog log;
    HWND w = MakePainter();
    InvalidateRect(w, nullptr, TRUE);
    MSG msg;
    // The window was never shown, so invalidating it makes no WM_PAINT.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    DestroyWindow(w);
}

TEST(Paint, DestroyWindowLeavesNoGdiObjectOrWindow) {
    {
        HWND warm = MakePainter();  // system brushes are made once, on first use
        ShowWindow(warm, SW_SHOW);
        UpdateWindow(warm);
        DestroyWindow(warm);
    }
    // The counts are taken after the warm-up, so only objects tied to this window's life are
    // compared.
    auto before = platform::gdi::CountLiveObjects();
    size_t windows = platform::user::testing::LiveWindows();
    HWND w = MakePainter();
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    // Resizing with repaint TRUE makes the window paint again at 40 by 40 before it is destroyed.
    MoveWindow(w, 0, 0, 40, 40, TRUE);
    UpdateWindow(w);
    DestroyWindow(w);
    auto after = platform::gdi::CountLiveObjects();
    EXPECT_EQ(after.dcs, before.dcs);
    EXPECT_EQ(after.objects, before.objects);
    EXPECT_EQ(after.surfaces, before.surfaces);
    EXPECT_EQ(platform::user::testing::LiveWindows(), windows);
}

}  // namespace
