// The main page's layout preview (control 510) as it shows on the screen: the sheet in its
// shape, the tiles filled by pages that wait in the job information, the mark on the tile
// to be filled next, the gap outlines and the direction of the fill order's arrow.
#include "main_page_fixture.h"

#if __has_include("platform/property_sheet.h")
#include <memory>

#include "common/job_info.h"

namespace ui_test {
namespace {

using platform::user::WindowSnapshot;

// The preview's colours as the checks read them: green fills a tile holding a waiting page, white
// is an empty sheet or tile, and black draws outlines, dividers, the next-tile mark and the arrow.
constexpr COLORREF kGreen = RGB(204, 255, 204);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The sheet and its tiles in the control, in fill order, as the preview lays them out.
struct Plan {
    // The client rectangle with one eighth of its height, or of its width, cut off at each end.
    RECT sheet;
    // Only the first two entries are set for two pictures; the rest stay zero.
    RECT tiles[4];
};

// Computes, in client coordinates, where the sheet and its tiles should sit. For a 200x160 client
// with a portrait document and four pictures, the sides are cut, giving a sheet of 25..175 by
// 0..160, a centre of (100, 80), and with inset 4 a first tile of {29, 4, 96, 76}.
Plan PlanOf(const RECT& r, int pictures, bool portraitDocument, bool columns, int inset) {
    Plan p{};
    p.sheet = r;
    // The top and bottom are cut for a portrait document with two pictures, or for a landscape
    // document with one or four. Every other case cuts the sides.
    if ((!portraitDocument) != (pictures == 2)) {
        p.sheet.top += (r.bottom - r.top) / 8;
        p.sheet.bottom -= (r.bottom - r.top) / 8;
    } else {
        p.sheet.left += (r.right - r.left) / 8;
        p.sheet.right -= (r.right - r.left) / 8;
    }
    const RECT& s = p.sheet;
    // The inset pulls each tile edge away from the sheet's edges and midlines, so a gap shows
    // between tiles; with inset 0 the tiles meet.
    const LONG mx = (s.left + s.right) / 2, my = (s.top + s.bottom) / 2, i = inset;
    const RECT tl{s.left + i, s.top + i, mx - i, my - i}, tr{mx + i, s.top + i, s.right - i, my - i};
    const RECT bl{s.left + i, my + i, mx - i, s.bottom - i}, br{mx + i, my + i, s.right - i, s.bottom - i};
    if (pictures == 2 && portraitDocument) {
        p.tiles[0] = {s.left + i, s.top + i, mx - i, s.bottom - i};
        p.tiles[1] = {mx + i, s.top + i, s.right - i, s.bottom - i};
    } else if (pictures == 2) {
        p.tiles[0] = {s.left + i, s.top + i, s.right - i, my - i};
        p.tiles[1] = {s.left + i, my + i, s.right - i, s.bottom - i};
    } else {
        p.tiles[0] = tl;
        // Rows fill top-left, top-right, bottom-left, bottom-right; columns swap the middle two so
        // the order runs down first.
        p.tiles[1] = columns ? bl : tr;
        p.tiles[2] = columns ? tr : bl;
        p.tiles[3] = br;
    }
    return p;
}

// Integer division rounds the centre toward the left and top.
POINT Middle(const RECT& t) { return {(t.left + t.right) / 2, (t.top + t.bottom) / 2}; }

class LayoutPreviewTest : public MainPageTest {
protected:
    // Pages of an earlier four-picture job waiting for their sheet.
    void Waiting(DWORD spooled, DWORD placed, const DriverDevMode& dm) {
        // The job information is zeroed first, so every field not set below reads as zero.
        auto info = std::make_unique<JobInfo>();
        std::memset(info.get(), 0, sizeof(JobInfo));
        info->devmode = dm;
        info->pages_spooled = spooled;
        info->pages_placed = placed;
        info->tiles_per_sheet = 4;
        ASSERT_TRUE(WriteJobInfo(info.get(), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEJI.TMP", nullptr));
    }

    // Opens the sheet and takes a picture of the preview with its client rectangle.
    template <class Check>
    void Look(const DriverDevMode& input, Check check) {
        DriverDevMode output{};
        // The sheet is always cancelled, so only the picture matters; the device mode written out
        // is not checked.
        EXPECT_EQ(Run(input, output, [&](HWND sheet) {
            HWND preview = Ctl(sheet, 510);
            ASSERT_NE(preview, nullptr);
            RECT r{};
            GetClientRect(preview, &r);
            // The snapshot and the client rectangle share the control's own coordinates, so Plan
            // rectangles can index the snapshot directly.
            WindowSnapshot picture(preview);
            ASSERT_TRUE(picture.Valid());
            check(picture, r);
        }, IDCANCEL), IDCANCEL);
    }
};

// Works on a copy, so the caller's device mode is left unchanged.
DriverDevMode Split(DriverDevMode dm, WORD pictures, WORD gap, WORD order, SHORT orientation) {
    dm.priv.main_splitscreen = pictures;
    dm.priv.split_gap = gap;
    dm.priv.main_screenorder = order;
    dm.dm.dmOrientation = orientation;
    return dm;
}

TEST_F(LayoutPreviewTest, WaitingPagesFillTheirTilesAndTheNextTileIsMarked) {
    const DriverDevMode dm = Split(DefaultDevMode(), 4, 10, 1, DMORIENT_PORTRAIT);
    Waiting(3, 1, dm);  // two pages wait
    // The sheet is opened with the default device mode, yet the plan below uses the waiting job's
    // four portrait tiles in rows.
    Look(DefaultDevMode(), [&](const WindowSnapshot& picture, const RECT& r) {
        const Plan p = PlanOf(r, 4, true, false, 4);
        for (int k = 0; k < 4; ++k) {
            // More than half of a tile's pixels must be green, which leaves room for its outline
            // and the arrow crossing it.
            const int area = (p.tiles[k].right - p.tiles[k].left) * (p.tiles[k].bottom - p.tiles[k].top);
            if (k < 2) {
                EXPECT_GT(picture.Count(p.tiles[k], kGreen), area / 2) << "tile " << k << " is filled";
            } else {
                EXPECT_EQ(picture.Count(p.tiles[k], kGreen), 0) << "tile " << k << " waits";
                EXPECT_GT(picture.Count(p.tiles[k], kWhite), area / 2) << "tile " << k << " waits";
            }
        }
        // With rows, order slot 2 is the bottom-left tile, the first one no waiting page has
        // filled.
        const POINT next = Middle(p.tiles[2]);
        EXPECT_EQ(picture.Pixel(next.x, next.y), kBlack) << "the next tile's mark";
        EXPECT_EQ(picture.Pixel(p.sheet.left, p.sheet.top), kBlack) << "the sheet's outline";
        // RECT right and bottom are exclusive, so the last drawn pixel is one less.
        EXPECT_EQ(picture.Pixel(p.sheet.right - 1, p.sheet.bottom - 1), kBlack) << "the sheet's outline";
    });
}

TEST_F(LayoutPreviewTest, OnePictureIsAnOutlinedWhiteSheet) {
    Look(Split(DefaultDevMode(), 1, 0, 1, DMORIENT_PORTRAIT), [&](const WindowSnapshot& picture, const RECT& r) {
        const Plan p = PlanOf(r, 1, true, false, 0);
        EXPECT_EQ(picture.Count(r, kGreen), 0);
        EXPECT_EQ(picture.Pixel(p.sheet.left, p.sheet.top), kBlack);
        EXPECT_EQ(picture.Pixel(p.sheet.left, p.sheet.bottom - 1), kBlack);
        const POINT c = Middle(p.sheet);
        EXPECT_EQ(picture.Pixel(c.x, c.y), kWhite) << "no tiles, no order";
        // White two pixels inside the corner means the outline is a single line with no tile
        // outline inside it.
        EXPECT_EQ(picture.Pixel(p.sheet.left + 2, p.sheet.top + 2), kWhite);
    });
}

TEST_F(LayoutPreviewTest, ShapesDividersGapsAndTheArrowsDirection) {
    struct Case {
        const char* name;
        WORD pictures;
        WORD gap;
        WORD order;
        SHORT orientation;
        bool downward;
    };
    const Case cases[] = {
        {"two side by side", 2, 10, 1, DMORIENT_PORTRAIT, false},
        {"two stacked", 2, 0, 1, DMORIENT_LANDSCAPE, true},
        {"four in rows", 4, 10, 1, DMORIENT_PORTRAIT, false},
        {"four in columns", 4, 0, 2, DMORIENT_PORTRAIT, true},
    };
    for (const auto& c : cases) {
        Look(Split(DefaultDevMode(), c.pictures, c.gap, c.order, c.orientation), [&](const WindowSnapshot& picture, const RECT& r) {
            const bool portrait = c.orientation == DMORIENT_PORTRAIT;
            // The checks assume a four-pixel inset whenever there is any gap, and order 2 means
            // the tiles fill in columns.
            const Plan p = PlanOf(r, c.pictures, portrait, c.order == 2, c.gap > 0 ? 4 : 0);
            const RECT& s = p.sheet;
            const LONG mx = (s.left + s.right) / 2, my = (s.top + s.bottom) / 2;
            // The sheet: landscape-shaped (its top and bottom cut off the control) for a
            // portrait document with two pictures, else portrait-shaped (its sides cut off).
            const bool landscapeSheet = c.pictures == 2 && portrait;
            EXPECT_EQ(picture.Pixel(s.left + 2, s.top), kBlack) << c.name;
            EXPECT_EQ(picture.Pixel(s.left, s.top + 2), kBlack) << c.name;
            // The sheet's top is below zero only when its top and bottom were cut.
            EXPECT_EQ(s.top > 0, landscapeSheet) << c.name;
            EXPECT_EQ(s.left > 0, !landscapeSheet) << c.name;
            // White directly under the top line means the outline is one pixel thick.
            EXPECT_EQ(picture.Pixel(s.left + 2, s.top + 1), kWhite) << c.name;
            // Dividers along the midlines, just inside the sheet.
            const bool stacked = c.pictures == 2 && !portrait;
            if (c.pictures == 4 || stacked) {
                EXPECT_EQ(picture.Pixel(s.left + 1, my), kBlack) << c.name;
            }
            if (c.pictures == 4 || !stacked) {
                EXPECT_EQ(picture.Pixel(mx, s.top + 1), kBlack) << c.name;
            }
            // Tile outlines, 4 pixels inside the sheet, only with a gap.
            const RECT& t = p.tiles[0];
            int outline = 0;
            // Counts black pixels along the first tile's top edge; with a gap, more than a third
            // of its width must be black.
            for (LONG x = t.left + 1; x < t.right - 2; ++x) outline += picture.Pixel(x, t.top) == kBlack;
            if (c.gap > 0) {
                EXPECT_GT(outline, (t.right - t.left) / 3) << c.name;
            } else {
                EXPECT_EQ(picture.Pixel(s.left + 4, s.top + 4), kWhite) << c.name;
                EXPECT_EQ(picture.Pixel(s.left + 6, s.top + 4), kWhite) << c.name;
            }
            // The arrow's head at the last order point.
            const int n = c.pictures;
            // q lies halfway between the sheet's centre and the last tile's centre. For "four in
            // columns" the last tile is the bottom-right one, so q falls on the line into that
            // tile. A black pixel 3 below q means a downward head; 3 to the right means a
            // rightward head.
            const POINT last = Middle(p.tiles[n - 1]), centre = Middle(s);
            const POINT q{(last.x + centre.x) / 2, (last.y + centre.y) / 2};
            EXPECT_EQ(picture.Pixel(q.x, q.y + 3) == kBlack, c.downward) << c.name << ": below the end";
            EXPECT_EQ(picture.Pixel(q.x + 3, q.y) == kBlack, !c.downward) << c.name << ": right of the end";
        });
    }
}

}  // namespace
}  // namespace ui_test
#endif
