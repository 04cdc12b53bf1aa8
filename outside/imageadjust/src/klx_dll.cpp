// The image-adjust helper library: one entry, ordinal 1, that adjusts one row of 24-bit
// pixels in place. Arguments are 32-bit unless they are addresses.
#include "imageadjust/adjust.h"
#include "win/module.h"
#include "win/types.h"

// Row, width in pixels, 1, 0, 0, width again, 1, the 36 parameter words, and the byte order:
// 0 for B,G,R rows (pictures as GetDIBits delivers them), 1 for R,G,B rows (the graphics
// library's canvases). Answers 1 when the row was adjusted, 0 when the call was refused.
WIN_EXPORT INT WINAPI KlxAdjustRow(BYTE* row, INT width, INT, INT, INT, INT width2, INT, INT* params, INT order) {
    if (row == nullptr || params == nullptr || width < 1 || width2 != width) return 0;
    imageadjust::AdjustRow(row, width, reinterpret_cast<const int32_t*>(params),
                           order == 1 ? imageadjust::Order::Rgb : imageadjust::Order::Bgr);
    return 1;
}

// The driver finds the entry by ordinal 1.
WIN_ORDINAL_TABLE({1, "KlxAdjustRow"});
