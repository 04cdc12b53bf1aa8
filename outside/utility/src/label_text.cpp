/*
 * Draws a text label as a 1-bit bitmap with FreeType: it shrinks the cell height from 48 pixels
 * until the text fits, then clears the inked pixels of each glyph on an all-set background,
 * centred across and a quarter of the spare height down.
 */
#include "label_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace utility {

namespace {

// Owns the FreeType library and face; the face is released before the library it came from.
struct Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// A cell height (ascent plus descent) as the pixel size of the em, rounded.
bool SetCellHeight(FT_Face face, int cell) {
    const long units = face->ascender - face->descender;
    // Scales the em so that ascent plus descent fill the cell: with 2048 units per em, ascender
    // 1900 and descender -500, cell 48 gives (98304 + 1200) / 2400 = 41 pixels.
    const long pixels = units > 0 ? (long(cell) * face->units_per_EM + units / 2) / units : cell;
    return FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels < 1 ? 1 : pixels)) == 0;
}

// Size metrics are 26.6 fixed point; adding 63 before the shift rounds up to whole pixels.
int Ascent(FT_Face face) { return int((face->size->metrics.ascender + 63) >> 6); }
int Descent(FT_Face face) { return int((-face->size->metrics.descender + 63) >> 6); }

int Advance(FT_Face face, char16_t c) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return 0;
    return int((face->glyph->advance.x + 32) >> 6);
}

int TextWidth(FT_Face face, const std::u16string& text) {
    int width = 0;
    for (char16_t c : text) width += Advance(face, c);
    return width;
}

void Clear(std::vector<uint8_t>& bits, size_t stride, int width, int height, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    bits[size_t(y) * stride + size_t(x) / 8] &= uint8_t(~(0x80 >> (x % 8)));
}

}  // namespace

bool DrawLabel(const std::string& fontFile, const std::u16string& text, int width, int height,
               std::vector<uint8_t>& bits) {
    if (width < 1 || height < 1) return false;
    Library ft;
    if (FT_Init_FreeType(&ft.library) != 0 || FT_New_Face(ft.library, fontFile.c_str(), 0, &ft.face) != 0) return false;
    int cell = 48, textWidth = 0;
    for (;; --cell) {
        if (cell < 1 || !SetCellHeight(ft.face, cell)) return false;
        textWidth = TextWidth(ft.face, text);
        if (textWidth <= width && Ascent(ft.face) + Descent(ft.face) <= height) break;
    }
    // Rows are padded to 16 bits: width 20 gives 4 bytes a row.
    const size_t stride = size_t((width + 15) / 16) * 2;
    bits.assign(stride * size_t(height), 0xFF);
    const int textHeight = Ascent(ft.face) + Descent(ft.face);
    int pen = (width - textWidth) / 2;
    const int baseline = (height - textHeight) / 4 + Ascent(ft.face);
    for (char16_t c : text) {
        if (FT_Load_Char(ft.face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
        const FT_GlyphSlot slot = ft.face->glyph;
        const FT_Bitmap& glyph = slot->bitmap;
        for (unsigned gy = 0; gy < glyph.rows; ++gy) {
            const unsigned char* row = glyph.buffer + ptrdiff_t(gy) * glyph.pitch;
            for (unsigned gx = 0; gx < glyph.width; ++gx) {
                // Monochrome bitmaps pack eight pixels into a byte; any other mode is read as one
                // grey byte a pixel, inked from 128 up.
                const bool ink = glyph.pixel_mode == FT_PIXEL_MODE_MONO ? (row[gx / 8] & (0x80 >> (gx % 8))) != 0
                                                                        : row[gx] >= 128;
                if (ink) Clear(bits, stride, width, height, pen + slot->bitmap_left + int(gx),
                               baseline - slot->bitmap_top + int(gy));
            }
        }
        pen += int((slot->advance.x + 32) >> 6);
    }
    return true;
}

}  // namespace utility
