// The compiled model's layout papers: each names a layout record whose sheet is the pixel
// size of the media the paper is printed on, whose tiles (the paper's pixel size) lie inside
// that sheet without overlapping, and whose cut count is the number of pieces the sheet is
// cut into.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/description.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

class ModelLayouts : public testing_support::MachineTest {
protected:
    void SetUp() override {
        const std::string name = std::string(MODEL_CODE_NAME) + ".DAT";
        const auto target = machine.Host("C:\\Model\\" + name);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(testing_support::BuildBinDir() / "model" / name, target);
        const std::u16string path = u"C:\\Model\\" + std::u16string(name.begin(), name.end());
        description = LoadDescriptionFile(path.c_str());
        ASSERT_NE(description, nullptr);
    }
    void TearDown() override { FreeDescription(description); }

    std::vector<const PaperOption*> Papers() const {
        std::vector<const PaperOption*> papers;
        for (const OptionNode* o = GetFirstOption(description, FEATURE_PAPER); o; o = NextOption(o))
            papers.push_back(AsPaper(o));
        return papers;
    }

    PrinterDescription* description = nullptr;
};

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(ModelLayouts, LayoutPapersFitTheirSheets) {
    // The layout papers the model offers, their tiles and the pieces each sheet is cut into.
    const struct {
        const char* name;
        WORD paperId;
        DWORD tiles, pieces;
    } expected[] = {
        {"4x6 x2", 532, 2, 2},
        {"2x6 x2", 533, 2, 2},
    };
    size_t layoutPapers = 0;
    for (const PaperOption* paper : Papers()) layoutPapers += paper->layoutIndex >= 0;
    EXPECT_EQ(layoutPapers, std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const PaperOption* paper = FindPaperOption(description, e.paperId);
        ASSERT_NE(paper, nullptr);
        ASSERT_EQ(paper->paperId, e.paperId);
        ASSERT_GE(paper->layoutIndex, 0);
        const OptionNode* layout = GetOptionAt(description, FEATURE_NUP_LAYOUT, paper->layoutIndex);
        ASSERT_NE(layout, nullptr);
        const LONG sheetWidth = OptionI32(layout, 20), sheetHeight = OptionI32(layout, 24);
        const DWORD columns = OptionU32(layout, 28), rows = OptionU32(layout, 32);
        const bool byColumn = OptionU16(layout, 52) == 1;
        EXPECT_LE(OptionU16(layout, 52), 1);
        EXPECT_EQ(columns * rows, e.tiles);
        // The sheet is the media the paper is printed on: a paper without layout of the same
        // printer paper id has that pixel size.
        bool media = false;
        for (const PaperOption* other : Papers()) {
            media = media || (other->layoutIndex < 0 && other->printerPaperId == paper->printerPaperId &&
                              other->pixelWidth == sheetWidth && other->pixelHeight == sheetHeight);
        }
        EXPECT_TRUE(media) << "sheet " << sheetWidth << " x " << sheetHeight;
        // Every tile cell, enumerated as the sheet plan enumerates them, inside the sheet and
        // apart from the others.
        std::vector<RECT> cells(columns * rows);
        for (DWORD c = 0; c < columns; ++c) {
            for (DWORD r = 0; r < rows; ++r) {
                const LONG x = OptionI32(layout, 36) + LONG(c) * OptionI32(layout, 44);
                const LONG y = OptionI32(layout, 40) + LONG(r) * OptionI32(layout, 48);
                cells[byColumn ? c * rows + r : r * columns + c] = RECT{x, y, x + paper->pixelWidth, y + paper->pixelHeight};
            }
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            const RECT& cell = cells[i];
            EXPECT_TRUE(cell.left >= 0 && cell.top >= 0 && cell.right <= sheetWidth && cell.bottom <= sheetHeight)
                << "tile " << i;
            for (size_t j = 0; j < i; ++j) EXPECT_FALSE(Overlap(cell, cells[j])) << "tiles " << j << " and " << i;
        }
        // The device mode's cut count (rows when offset 52 is set, else columns) is the number
        // of pieces, and the cut counts are switched on.
        EXPECT_EQ(byColumn ? rows : columns, e.pieces);
        EXPECT_NE(OptionU16(layout, 54), 0);
    }
}

}  // namespace
