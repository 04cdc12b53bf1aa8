// Colour translation and palettes.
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

// ---- Colour translation -----------------------------------------------------------------------

struct XlateCase {
    // The flags are compared only in their XO_TRIVIAL and XO_TABLE bits.
    const char* what;
    ColorSpace source;
    ULONG value;
    FLONG flags;
    ULONG toBgr;     // translated to PAL_BGR
    ULONG toMono;    // translated to a black-and-white PAL_INDEXED palette
};

void PrintTo(const XlateCase& c, std::ostream* os) { *os << c.what; }

// Index 0 is black and index 1 is white. The toMono column expects red and the mid blue to land on
// 0, and the light grey and white on 1.
const ColorSpace kMono = ColorSpace::Indexed({0x000000, 0xFFFFFF});

class XlateTable : public ::testing::TestWithParam<XlateCase> {};

// Indexed sources must build a table (XO_TABLE) and bitfield sources neither flag. BGR to BGR is
// XO_TRIVIAL and passes the value through unchanged, high byte included: 0xFFC0C0C0 stays
// 0xFFC0C0C0.
TEST_P(XlateTable, TranslatesToBgrAndToTwoColours) {
    const XlateCase& c = GetParam();
    auto toBgr = MakeXlate(c.source, ColorSpace::Bgr());
    EXPECT_EQ(toBgr->xo.flXlate & (XO_TRIVIAL | XO_TABLE), c.flags) << c.what;
    EXPECT_EQ(XLATEOBJ_iXlate(&toBgr->xo, c.value), c.toBgr) << c.what;
    auto toMono = MakeXlate(c.source, kMono);
    EXPECT_EQ(XLATEOBJ_iXlate(&toMono->xo, c.value), c.toMono) << c.what;
}

// In 5-6-5, 0x0010 is blue 16 of 31, which widens to 0x84 in the eight-bit blue byte.
INSTANTIATE_TEST_SUITE_P(
    Sources, XlateTable,
    ::testing::Values(
        XlateCase{"indexed red", ColorSpace::Indexed({0x000000, 0xFF0000, 0xF0F0F0}), 1, XO_TABLE, 0xFF0000, 0},
        XlateCase{"indexed light", ColorSpace::Indexed({0x000000, 0xFF0000, 0xF0F0F0}), 2, XO_TABLE, 0xF0F0F0, 1},
        XlateCase{"555 white", ColorSpace::Bitfields(0x7C00, 0x03E0, 0x001F), 0x7FFF, 0, 0xFFFFFF, 1},
        XlateCase{"555 red", ColorSpace::Bitfields(0x7C00, 0x03E0, 0x001F), 0x7C00, 0, 0xFF0000, 0},
        XlateCase{"565 green", ColorSpace::Bitfields(0xF800, 0x07E0, 0x001F), 0x07E0, 0, 0x00FF00, 0},
        XlateCase{"565 mid blue", ColorSpace::Bitfields(0xF800, 0x07E0, 0x001F), 0x0010, 0, 0x000084, 0},
        XlateCase{"24-bit", ColorSpace::Bgr(), 0x123456, XO_TRIVIAL, 0x123456, 0},
        XlateCase{"32-bit with high byte", ColorSpace::Bgr(), 0xFFC0C0C0, XO_TRIVIAL, 0xFFC0C0C0, 1}));

// Index 200 lies beyond the two entries, yet it answers entry 0's colour rather than reading past
// the table. A null XLATEOBJ returns the value unchanged.
TEST(Xlate, TableValuesBeyondTheTableStayInside) {
    auto xlate = MakeXlate(ColorSpace::Indexed({0x0000FF, 0x00FF00}), ColorSpace::Bgr());
    ASSERT_EQ(xlate->xo.cEntries, 2u);
    EXPECT_EQ(XLATEOBJ_iXlate(&xlate->xo, 1), 0x00FF00u);
    EXPECT_EQ(XLATEOBJ_iXlate(&xlate->xo, 200), 0x0000FFu);
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 77), 77u);
}

// PAL_INDEXED entries are PALETTEENTRY values with red in the low byte, so 0x0000FF reads back as
// RGB 0xFF0000. A second delete of the same palette fails, and zero entries or the flag value 0x40
// give no palette.
TEST(Palette, IndexedEntriesAreRedInTheLowByte) {
    ULONG entries[2] = {0x0000FF, 0xFF0000};  // red, blue as PALETTEENTRY
    HPALETTE palette = EngCreatePalette(PAL_INDEXED, 2, entries, 0, 0, 0);
    ASSERT_NE(palette, nullptr);
    Palette* p = PaletteFromHandle(palette);
    EXPECT_EQ(p->space.ToRgb(0), 0xFF0000u);
    EXPECT_EQ(p->space.ToRgb(1), 0x0000FFu);
    EXPECT_TRUE(EngDeletePalette(palette));
    EXPECT_FALSE(EngDeletePalette(palette));
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, entries, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
}

}  // namespace
