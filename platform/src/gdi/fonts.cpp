// Fonts: a face name picks a font file (DejaVu Sans when the name is unknown), FreeType
// renders each glyph as a one-bit bitmap in the engine's GLYPHBITS layout.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "engine.h"

namespace platform::gdi {

struct FontFace {
    FT_Face face = nullptr;
    std::mutex mutex;
    ~FontFace() {
        if (face) FT_Done_Face(face);
    }
};

namespace {

std::mutex g_libraryMutex;
FT_Library g_library = nullptr;

// Lower-cases ASCII and turns every other code unit into '?', so the name checks below only ever
// match ASCII substrings.
std::string Lower(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?');
    return out;
}

// The file for a face name: the DejaVu families by name, the usual fixed and serif names
// mapped onto them, and DejaVu Sans for everything else.
std::string FontFile(const LOGFONTW& lf) {
    // The face name may fill all LF_FACESIZE units without a terminator, so the copy stops at the
    // first null or at the end of the array.
    std::u16string face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
    std::string name = Lower(face);
    std::string family = "DejaVuSans";
    bool fixed = (lf.lfPitchAndFamily & 0x3) == FIXED_PITCH;
    // The checks run in order, so the monospaced family wins over the serif checks; an empty name
    // with FIXED_PITCH also picks it, and a name such as "sans serif" holds both words and stays
    // on the sans family.
    if (name.find("mono") != std::string::npos || name.find("courier") != std::string::npos ||
        name.find("consol") != std::string::npos || (name.empty() && fixed)) {
        family = "DejaVuSansMono";
    } else if (name.find("serif") != std::string::npos && name.find("sans") == std::string::npos) {
        family = "DejaVuSerif";
    } else if (name.find("times") != std::string::npos || name.find("georgia") != std::string::npos) {
        family = "DejaVuSerif";
    }
    bool bold = lf.lfWeight >= FW_SEMIBOLD;
    bool italic = lf.lfItalic != 0;
    std::string style;
    // The serif family names its slanted faces Italic, the others Oblique.
    if (bold && italic) style = family == "DejaVuSerif" ? "-BoldItalic" : "-BoldOblique";
    else if (bold) style = "-Bold";
    else if (italic) style = family == "DejaVuSerif" ? "-Italic" : "-Oblique";
    std::string dir = RT_DEJAVU_FONT_DIR;
    std::string path = dir + "/" + family + style + ".ttf";
    // Opening the file only tests that it exists; when the styled file is missing, the plain sans
    // face below is used, losing family, weight and slant.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return path;
    }
    return dir + "/DejaVuSans.ttf";
}

}  // namespace

std::shared_ptr<FontFace> OpenFont(const LOGFONTW& lf) {
    std::lock_guard lock(g_libraryMutex);
    // The library is created on first use and shared by every face; the same lock covers
    // FT_New_Face, which uses it.
    if (!g_library && FT_Init_FreeType(&g_library) != 0) return nullptr;
    auto font = std::make_shared<FontFace>();
    // Clearing the face keeps the destructor from releasing a face that was never opened.
    if (FT_New_Face(g_library, FontFile(lf).c_str(), 0, &font->face) != 0) {
        font->face = nullptr;
        return nullptr;
    }
    FT_Face face = font->face;
    LONG pixels = 16;
    // A negative height is the em size in pixels; zero keeps the default of 16.
    if (lf.lfHeight < 0) {
        pixels = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height: ascent plus descent.
        long cell = face->ascender - face->descender;
        // Example: lfHeight 16 with 2000 units per em and a cell of 2500 units gives (32000 +
        // 1250) / 2500 = 13 pixels per em.
        pixels = cell > 0 ? static_cast<LONG>((static_cast<int64_t>(lf.lfHeight) * face->units_per_EM + cell / 2) / cell)
                          : lf.lfHeight;
    }
    pixels = std::clamp<LONG>(pixels, 1, 4000);
    // A zero width lets FreeType take the width from the height.
    LONG width = lf.lfWidth > 0 ? std::clamp<LONG>(lf.lfWidth * 2, 1, 8000) : 0;  // average width ~ half the em
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(pixels)) != 0) return nullptr;
    return font;
}

void FontMetrics(FontFace& font, LONG& ascent, LONG& descent, LONG& height, LONG& averageWidth) {
    std::lock_guard lock(font.mutex);
    FT_Size_Metrics& m = font.face->size->metrics;
    // The metrics are 26.6 fixed point; adding 63 before the shift rounds up, and the descender is
    // negative, so it is negated first.
    ascent = static_cast<LONG>((m.ascender + 63) >> 6);
    descent = static_cast<LONG>((-m.descender + 63) >> 6);
    height = ascent + descent;
    // Half the em is the fallback when 'x' cannot be loaded; otherwise the advance of 'x', rounded
    // to the nearest pixel, is used.
    averageWidth = static_cast<LONG>((m.x_ppem + 1) / 2);
    if (FT_Load_Char(font.face, 'x', FT_LOAD_DEFAULT) == 0)
        averageWidth = static_cast<LONG>((font.face->glyph->advance.x + 32) >> 6);
}

// Lays glyphs out left to right on one baseline, each at the sum of the earlier advances; glyphs
// that fail to load are dropped and take no space, and the result is always true.
bool LayoutText(FontFace& font, const std::u16string& text, TextRun& run) {
    std::lock_guard lock(font.mutex);
    FT_Face face = font.face;
    run = TextRun{};
    FT_Size_Metrics& m = face->size->metrics;
    run.ascent = static_cast<LONG>((m.ascender + 63) >> 6);
    run.descent = static_cast<LONG>((-m.descender + 63) >> 6);
    LONG pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600; an unpaired surrogate is looked up as it stands.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        LONG w = static_cast<LONG>(bm.width), h = static_cast<LONG>(bm.rows);
        LONG rowBytes = (w + 7) / 8;
        Glyph glyph;
        // At least one bitmap byte is kept, so an empty glyph such as a space still has a whole
        // GLYPHBITS block.
        glyph.bits.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(1, static_cast<size_t>(rowBytes) * h), 0);
        auto* gb = reinterpret_cast<GLYPHBITS*>(glyph.bits.data());
        // FreeType measures bitmap_top upwards from the baseline while the engine's y grows
        // downwards, hence the sign change.
        gb->ptlOrigin = POINTL{slot->bitmap_left, -slot->bitmap_top};
        gb->sizlBitmap = SIZEL{w, h};
        for (LONG y = 0; y < h; ++y) {
            // The source pitch can be wider than rowBytes, so rows are copied one at a time.
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            BYTE* dst = gb->aj + static_cast<size_t>(y) * rowBytes;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                std::memcpy(dst, src, static_cast<size_t>(rowBytes));
            } else {  // grey bitmaps: threshold at half
                for (LONG x = 0; x < w; ++x)
                    if (src[x] >= 128) dst[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            }
        }
        // The advance is 26.6 fixed point; adding 32 rounds it to the nearest pixel.
        glyph.advance = static_cast<LONG>((slot->advance.x + 32) >> 6);
        run.offsets.push_back(POINTL{pen, 0});
        pen += glyph.advance;
        run.glyphs.push_back(std::move(glyph));
    }
    run.width = pen;
    return true;
}

}  // namespace platform::gdi
