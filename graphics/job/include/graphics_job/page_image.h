// Whole pictures on disk and in memory for the page output: BMP files, 24-bit work pictures,
// quarter turns, the aspect-keeping fit and the canvas colour.
#pragma once

#include "common/devmode.h"
#include "graphics/image_buffer.h"
#include "windows.h"

namespace graphics_job {

inline constexpr DWORD BMP_HEADERS_SIZE = 54;  // file header (14) + info header (40)

// Reads a BMP file's headers and pixel block. Refused (FALSE, nothing kept): a short file, a
// width or height of 0, an unknown depth, an uncompressed block smaller than its rows, or a
// block that runs past the end of the file.
BOOL ReadBmpFile(graphics::ImageBuffer* image, LPCWSTR path);
// Writes headers and pixels (no colour table); TRUE only when every byte was written.
BOOL WriteBmpFile(const graphics::ImageBuffer* image, LPCWSTR path);

// A 24-bit picture with DWORD-aligned rows from GlobalAlloc: bottom-up B,G,R
// (IMGF_BOTTOM_UP), or with AllocImage24Rgb top-down R,G,B (IMGF_RGB). Contents undefined.
BOOL AllocImage24(graphics::ImageBuffer* image, LONG width, LONG height);
BOOL AllocImage24Rgb(graphics::ImageBuffer* image, LONG width, LONG height);
// Frees the pixel block and empties the record; harmless on an empty record.
void FreeImage(graphics::ImageBuffer* image);

// 0 (black) when prt_border is set, else 255 (white).
BYTE CanvasColour(const DriverDevMode* devmode);
void FillImage(graphics::ImageBuffer* image, BYTE value);

// Turns `source` by 0, 90 (counter-clockwise), 180 or 270 (any other angle) degrees into
// `destination`, which the caller sized (H x W for quarter turns) with the same depth.
// FALSE when the destination does not fit the turned picture.
BOOL RotateImage(int angle, graphics::ImageBuffer* destination, const graphics::ImageBuffer* source);

// Fits (width, height) into the box keeping the aspect; factor in per mille. FALSE (and
// nothing set) for a box or picture without area.
struct FitResult {
    LONG width = 0;
    LONG height = 0;
    LONG factor = 0;
};
BOOL FitWithAspect(LONG boxWidth, LONG boxHeight, LONG width, LONG height, FitResult* result);

}  // namespace graphics_job
