// The utility program's text drawing: a text in the label font drawn into the 1-bit label
// bitmap that the graphics library copies under its chart pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace utility {

// The label bitmap: rows of ((width + 15) / 16) x 2 bytes, top row first, most significant
// bit leftmost; set bits white, clear bits the text. The font starts at cell height 48 and
// shrinks by one until the text fits; centred across, a quarter of the free height from the
// top. False (nothing drawn) when the font cannot be had or the text does not fit at height 1.
bool DrawLabel(const std::string& fontFile, const std::u16string& text, int width, int height,
               std::vector<uint8_t>& bits);

}  // namespace utility
