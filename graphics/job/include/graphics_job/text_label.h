// Text labels: a short text drawn with the system's fonts into a 1-bit bitmap the size of a
// label rectangle, then copied onto a picture. Drawn through a memory context on the display;
// without a display, by the utility program beside the driver (driver stem + "UTIL.EXE").
#pragma once

#include "graphics/image_buffer.h"
#include "graphics_job/job_state.h"
#include "windows.h"

namespace graphics_job {

// The label bitmap: rows of ((width + 15) / 16) x 2 bytes, top row first, bit 7 of a row's
// first byte its leftmost pixel; a set bit is white (background), a clear bit black (text).
inline DWORD LabelStride(LONG width) { return DWORD((width + 15) / 16) * 2; }

// The label font: "Arial", height 48, normal weight, TrueType only; the height shrinks by one
// until the text fits the label. A text that does not fit even at height 1 is not drawn.
inline constexpr LONG LABEL_FONT_HEIGHT = 48;

// Draws `text` centred across `rect` of `destination`, a quarter of the free height below
// its top. 1 when the label was copied, 0 when the copy (or the label block) failed, -1 when
// no label could be drawn (no display and no utility program, a short answer file, a text
// that cannot fit or stand on a command line, a rectangle without area). A failure leaves
// the destination untouched.
int RenderTextLabel(const JobState* state, graphics::ImageBuffer* destination, LPCWSTR text, const RECT* rect);

// The two ways of drawing the label bitmap into `block` (stride x height bytes): 1 drawn,
// -1 failed; the display way answers 0 when no display context can be made.
int DrawLabelOnDisplay(BYTE* block, LONG width, LONG height, LPCWSTR text);
int DrawLabelWithUtility(HANDLE printer, BYTE* block, LONG width, LONG height, LPCWSTR text);

// The utility program's arguments: /F "file" /T "text" /W width /H height.
std::u16string UtilityArguments(LPCWSTR file, LPCWSTR text, LONG width, LONG height);

}  // namespace graphics_job
