// The engine objects' rules: the live-object counters and failure injection, clip enumeration,
// brush realization, paths and raster operations.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "gdi/engine.h"
#include "surface_support.h"
#include "platform/gdi_hooks.h"
#include "windows.h"

using namespace platform::gdi;

namespace {

using gdi_test::MakeSurface;
using gdi_test::SurfacePtr;

// ---- Counters and failure injection ---------------------------------------------------------

TEST(LiveObjects, CountersFollowCreationAndDeletion) {
    // A snapshot of every per-kind counter, so the checks compare differences and do not depend on
    // objects that earlier tests left alive.
    LiveObjects before = CountLiveObjects();
    HBITMAP bitmap = EngCreateBitmap(SIZEL{2, 2}, 0, BMF_8BPP, 0, nullptr);
    ULONG colors[2] = {0, 0xFFFFFF};
    HPALETTE palette = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    CLIPOBJ* clip = EngCreateClip();
    LiveObjects during = CountLiveObjects();
    // Each creation adds exactly one to its own kind's counter. The bitmap counts among surfaces,
    // which is why it is later deleted through EngDeleteSurface.
    EXPECT_EQ(during.surfaces, before.surfaces + 1);
    EXPECT_EQ(during.palettes, before.palettes + 1);
    EXPECT_EQ(during.clips, before.clips + 1);
    EngDeleteClip(clip);
    EngDeletePalette(palette);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    // Deleting all three objects brings the summed total back to the baseline.
    EXPECT_EQ(CountLiveObjects().Total(), before.Total());
}

TEST(FailureInjection, FailsTheChosenCallOnce) {
    // The index counts calls from zero: call 0 (first) succeeds, call 1 (second) fails, and the
    // point then disarms, so call 2 (third) succeeds again.
    FailAt(FailPoint::CreateBitmap, 1);
    HBITMAP first = EngCreateBitmap(SIZEL{1, 1}, 0, BMF_8BPP, 0, nullptr);
    HBITMAP second = EngCreateBitmap(SIZEL{1, 1}, 0, BMF_8BPP, 0, nullptr);
    HBITMAP third = EngCreateBitmap(SIZEL{1, 1}, 0, BMF_8BPP, 0, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // An injected failure reports itself the way a real allocation failure would, through the last
    // error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_NE(third, nullptr);
    EngDeleteSurface(reinterpret_cast<HSURF>(first));
    EngDeleteSurface(reinterpret_cast<HSURF>(third));
    // Without an index, the very next call of that kind fails.
    FailAt(FailPoint::CreatePalette);
    EXPECT_EQ(EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0), nullptr);
    FailAt(FailPoint::CreateClip);
    EXPECT_EQ(EngCreateClip(), nullptr);
    // Disarms any failure point still armed, so later tests in the same process are not affected.
    ClearFailures();
}

// ---- Clip enumeration -------------------------------------------------------------------------

std::unique_ptr<Clip, void (*)(Clip*)> ComplexClip(size_t count) {
    // Rectangle i is 5 wide at x = 10i. Its top is (count - i) * 5, so tops fall as i rises; with
    // count 3 they are 15, 10 and 5. The list is therefore not in top-to-bottom order, which the
    // direction test depends on.
    auto clip = NewClip();
    for (size_t i = 0; i < count; ++i)
        clip->rects.push_back(RECTL{static_cast<LONG>(i * 10), static_cast<LONG>((count - i) * 5),
                                    static_cast<LONG>(i * 10 + 5), static_cast<LONG>((count - i) * 5 + 5)});
    // Marking the clip complex makes enumeration walk the rectangle list rather than return the
    // bounds. The bounds are set to a fixed 1000 square, whatever the rectangles are.
    clip->co.iDComplexity = DC_COMPLEX;
    clip->co.rclBounds = RECTL{0, 0, 1000, 1000};
    return clip;
}

struct EnumCase {
    size_t rects;
    size_t room;                  // rectangles the caller's buffer holds
    std::vector<ULONG> batches;   // counts delivered, one per bEnum call
};

void PrintTo(const EnumCase& c, std::ostream* os) { *os << c.rects << " rectangles, room for " << c.room; }

class ClipEnum : public ::testing::TestWithParam<EnumCase> {};

TEST_P(ClipEnum, DeliversWhatTheBufferHoldsAndTheLastBatchAnswersFalse) {
    const EnumCase& c = GetParam();
    auto clip = ComplexClip(c.rects);
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip->co, FALSE, CT_RECTANGLES, CD_ANY, 0), c.rects);
    // One ULONG holds the count, four ULONGs hold each RECTL, and four extra guard words are
    // filled with 0xAAAAAAAA. The word at index 1 + 4 * room is the first one past cj; with room
    // 2, cj is 36 bytes and index 9 must stay untouched.
    std::vector<ULONG> buffer(1 + 4 * c.room + 4, 0xAAAAAAAA);
    // cj is the exact byte size of an ENUMRECTS holding room rectangles, so bEnum has to fit each
    // batch to this size.
    ULONG cj = static_cast<ULONG>(sizeof(ULONG) + c.room * sizeof(RECTL));
    std::vector<ULONG> batches;
    size_t total = 0;
    // The guard caps the loop at 100 calls, so an enumeration that never answers FALSE fails the
    // test instead of hanging it.
    for (int guard = 0; guard < 100; ++guard) {
        BOOL more = CLIPOBJ_bEnum(&clip->co, cj, buffer.data());
        auto* er = reinterpret_cast<ENUMRECTS*>(buffer.data());
        batches.push_back(er->c);
        total += er->c;
        ASSERT_EQ(buffer[1 + 4 * c.room], 0xAAAAAAAAu) << "wrote past the buffer";
        // The batch that answers FALSE still carries rectangles, so it is recorded and counted
        // before the loop stops.
        if (!more) break;
    }
    EXPECT_EQ(batches, c.batches);
    EXPECT_EQ(total, c.rects);
}

// Batches fill the buffer and the remainder comes last. With 5 rectangles and room for 2 the
// batches are 2, 2, 1. Room larger than the count still gives one batch of all 5.
INSTANTIATE_TEST_SUITE_P(Buffers, ClipEnum,
                         ::testing::Values(EnumCase{5, 1, {1, 1, 1, 1, 1}}, EnumCase{5, 2, {2, 2, 1}},
                                           EnumCase{5, 5, {5}}, EnumCase{5, 10, {5}}, EnumCase{4, 2, {2, 2}},
                                           EnumCase{1, 3, {1}}));

TEST(ClipEnum, LimitAndDirection) {
    auto clip = ComplexClip(3);  // tops 15, 10, 5
    // A non-zero limit below the rectangle count (2 < 3) makes the start fail with DD_ERROR. A
    // limit equal to the count is accepted and the count is returned.
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip->co, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 2), DD_ERROR);
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip->co, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 3), 3u);
    struct {
        ULONG c;
        RECTL r[3];
    } out{};
    // The buffer holds exactly three rectangles, so a single call delivers them all and answers
    // FALSE as the last batch.
    EXPECT_FALSE(CLIPOBJ_bEnum(&clip->co, sizeof(out), reinterpret_cast<ULONG*>(&out)));
    ASSERT_EQ(out.c, 3u);
    // With CD_RIGHTDOWN the rectangle built last, top 5, comes first and top 15 comes last.
    // CD_RIGHTUP below reverses this, so top 15 leads.
    EXPECT_EQ(out.r[0].top, 5);
    EXPECT_EQ(out.r[2].top, 15);
    CLIPOBJ_cEnumStart(&clip->co, FALSE, CT_RECTANGLES, CD_RIGHTUP, 0);
    CLIPOBJ_bEnum(&clip->co, sizeof(out), reinterpret_cast<ULONG*>(&out));
    EXPECT_EQ(out.r[0].top, 15);
}

TEST(ClipEnum, RectangleClipEnumeratesItsBounds) {
    auto clip = NewClip();
    // A DC_RECT clip has no rectangle list; enumeration returns rclBounds as its one rectangle.
    clip->co.iDComplexity = DC_RECT;
    clip->co.rclBounds = RECTL{1, 2, 3, 4};
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip->co, TRUE, CT_RECTANGLES, CD_ANY, 0), 1u);
    ENUMRECTS out{};
    EXPECT_FALSE(CLIPOBJ_bEnum(&clip->co, sizeof(out), reinterpret_cast<ULONG*>(&out)));
    EXPECT_EQ(out.c, 1u);
    EXPECT_EQ(out.arcl[0].right, 3);
}

// ---- Brushes ------------------------------------------------------------------------------------

int g_realized = 0;
// Read by RealizeForTest on each call; each test sets it before it asks for a realization.
bool g_realizeResult = true;

// Counts every call. On refusal it returns FALSE without allocating. Otherwise it allocates a
// 32-byte block through the engine, stores it in pvRbrush and succeeds only if the block exists,
// so an injected AllocRbrush failure also fails the realization.
BOOL RealizeForTest(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    ++g_realized;
    if (!g_realizeResult) return FALSE;
    void* block = BRUSHOBJ_pvAllocRbrush(pbo, 32);
    pbo->pvRbrush = block;
    return block != nullptr;
}

// expectRealized holds only when the driver accepts and the allocation is not made to fail.
struct RealizeCase {
    bool driverSucceeds;
    bool allocationFails;
    bool expectRealized;
};

void PrintTo(const RealizeCase& c, std::ostream* os) { *os << (c.driverSucceeds ? "driver realizes" : "driver refuses") << (c.allocationFails ? ", allocation fails" : ""); }

class BrushRealize : public ::testing::TestWithParam<RealizeCase> {};

TEST_P(BrushRealize, TheDriverIsAskedOnce) {
    const RealizeCase& c = GetParam();
    g_realized = 0;
    g_realizeResult = c.driverSucceeds;
    // rbrushes counts realized blocks that the engine currently holds.
    size_t before = CountLiveObjects().rbrushes;
    {
        // The brush lives in this inner scope, so the check after the scope sees what destroying
        // the brush released.
        Brush brush;
        brush.bo.iSolidColor = 0x112233;
        brush.realize = RealizeForTest;
        if (c.allocationFails) FailAt(FailPoint::AllocRbrush);
        void* first = BRUSHOBJ_pvGetRbrush(&brush.bo);
        // The second request must give the cached result without asking the driver again, even
        // when the first attempt failed; g_realized stays 1 in every case.
        void* second = BRUSHOBJ_pvGetRbrush(&brush.bo);
        EXPECT_EQ(first != nullptr, c.expectRealized);
        EXPECT_EQ(first, second);
        EXPECT_EQ(g_realized, 1);
        // A realized block is counted only while it exists; a refused or failed realization adds
        // nothing.
        EXPECT_EQ(CountLiveObjects().rbrushes, before + (c.expectRealized ? 1 : 0));
    }
    EXPECT_EQ(CountLiveObjects().rbrushes, before);
    ClearFailures();
}

INSTANTIATE_TEST_SUITE_P(Cases, BrushRealize,
                         ::testing::Values(RealizeCase{true, false, true}, RealizeCase{false, false, false},
                                           RealizeCase{true, true, false}));

TEST(Brush, PatternFollowsTheBrushOrigin) {
    Brush brush;
    // An all-ones solid colour marks the brush as not solid, so BrushPixel reads from the 2x2
    // pattern instead.
    brush.bo.iSolidColor = 0xFFFFFFFF;
    brush.pw = 2;
    brush.ph = 2;
    brush.pattern = {1, 2, 3, 4};
    POINTL origin{1, 0};
    // The pattern is read row by row from a 2x2 tile, with coordinates wrapped into it. An origin
    // of (1, 0) shifts the columns by one, so (0, 0) reads 2. Negative coordinates wrap too: (-1,
    // -1) lands on the last cell, 4.
    EXPECT_EQ(BrushPixel(&brush.bo, nullptr, 0, 0), 1u);
    EXPECT_EQ(BrushPixel(&brush.bo, &origin, 0, 0), 2u);
    EXPECT_EQ(BrushPixel(&brush.bo, &origin, 1, 1), 3u);
    EXPECT_EQ(BrushPixel(&brush.bo, nullptr, -1, -1), 4u);
}

// ---- Paths --------------------------------------------------------------------------------------

TEST(PathObj, BoundsAndEnumerationInFixedPoint) {
    Path path;
    // The first subpath is closed with three points; the second is open with two. Coordinates are
    // in 28.4 fixed point, where 16 is one pixel.
    path.subpaths.push_back({{{16, 32}, {160, 32}, {160, 200}}, true});
    path.subpaths.push_back({{{-8, 4}, {40, 400}}, false});
    FinishPath(path);
    // A closed subpath of three points counts three lines, its closing line included. The open
    // two-point subpath adds one.
    EXPECT_EQ(path.po.cCurves, 3u + 1u);
    // Some coordinates, such as 4, -8 and 40, are not multiples of 16, so the path is not made of
    // whole pixels and the flag stays clear.
    EXPECT_EQ(path.po.fl & PO_ALL_INTEGERS, 0u);
    RECTFX bounds;
    PATHOBJ_vGetBounds(&path.po, &bounds);
    // The bounds are the minimum and maximum over both subpaths, kept in fixed-point units.
    EXPECT_EQ(bounds.xLeft, -8);
    EXPECT_EQ(bounds.yTop, 4);
    EXPECT_EQ(bounds.xRight, 160);
    EXPECT_EQ(bounds.yBottom, 400);
    PATHOBJ_vEnumStart(&path.po);
    PATHDATA pd;
    // Each call delivers one subpath with its flags. The call answers TRUE while more subpaths
    // follow.
    EXPECT_TRUE(PATHOBJ_bEnum(&path.po, &pd));
    EXPECT_EQ(pd.count, 3u);
    EXPECT_EQ(pd.flags, static_cast<FLONG>(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE));
    EXPECT_EQ(pd.pptfx[1].x, 160);
    // The last subpath answers FALSE, yet its points and flags are still filled in.
    EXPECT_FALSE(PATHOBJ_bEnum(&path.po, &pd));
    EXPECT_EQ(pd.count, 2u);
    EXPECT_EQ(pd.flags, static_cast<FLONG>(PD_BEGINSUBPATH | PD_ENDSUBPATH));
    // Restarting the enumeration rewinds it to the first subpath.
    PATHOBJ_vEnumStart(&path.po);
    EXPECT_TRUE(PATHOBJ_bEnum(&path.po, &pd));
}

// ---- Raster operations ---------------------------------------------------------------------------

TEST(RasterOps, EveryTernaryOperationMatchesItsTruthTable) {
    for (ULONG rop = 0; rop < 256; ++rop) {
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 2; ++s)
                for (int d = 0; d < 2; ++d) {
                    // Bit p*4 + s*2 + d of the operation code is the result for those inputs. For
                    // 0xCC (binary 11001100) the bits set are 2, 3, 6 and 7, exactly where s = 1,
                    // so it copies the source. All-zero or all-one words are used and only bit 0
                    // of the result is compared.
                    ULONG expected = (rop >> (p * 4 + s * 2 + d)) & 1;
                    ASSERT_EQ(Rop3(rop, p ? ~0u : 0u, s ? ~0u : 0u, d ? ~0u : 0u) & 1, expected) << rop;
                }
    }
    // 0xF0 sets only bits 4 to 7, which depend on p alone, so it uses the pattern but not the
    // source. 0x66 sets bits 1, 2, 5 and 6, which is s XOR d, so it uses no pattern.
    EXPECT_TRUE(RopUsesSource(0xCC));
    EXPECT_FALSE(RopUsesSource(0xF0));
    EXPECT_TRUE(RopUsesPattern(0xF0));
    EXPECT_FALSE(RopUsesPattern(0x66));
    // With R2_COPYPEN the result is the pen value; with R2_NOP it is the destination unchanged.
    // With R2_XORPEN only the low byte is compared, and 0xF0 ^ 0xFF gives 0x0F.
    EXPECT_EQ(Rop2(R2_COPYPEN, 0xAB, 0x12), 0xABu);
    EXPECT_EQ(Rop2(R2_XORPEN, 0xF0, 0xFF) & 0xFF, 0x0Fu);
    EXPECT_EQ(Rop2(R2_NOP, 0xF0, 0x12), 0x12u);
}

}  // namespace

namespace {

TEST(TestObjects, BrushAndTranslationForDriverTests) {
    g_realized = 0;
    g_realizeResult = true;
    // The helper brush caches its realization like Brush does: two requests, one driver call, the
    // same block.
    BRUSHOBJ* brush = CreateBrushObject(0x00FF00, RealizeForTest);
    EXPECT_EQ(brush->iSolidColor, 0x00FF00u);
    void* realized = BRUSHOBJ_pvGetRbrush(brush);
    EXPECT_NE(realized, nullptr);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), realized);
    EXPECT_EQ(g_realized, 1);
    DeleteBrushObject(brush);
    // A table translation maps index i to table[i], so index 2 gives 9.
    const unsigned int table[3] = {7, 8, 9};
    XLATEOBJ* xlate = CreateTableXlate(table, 3);
    EXPECT_EQ(xlate->flXlate, static_cast<FLONG>(XO_TABLE));
    EXPECT_EQ(xlate->cEntries, 3u);
    EXPECT_EQ(XLATEOBJ_iXlate(xlate, 2), 9u);
    DeleteXlate(xlate);
}

}  // namespace
