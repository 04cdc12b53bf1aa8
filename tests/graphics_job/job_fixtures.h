// Device modes, papers, pictures and a stand-in resize entry for the job-side tests.
#pragma once

#include <memory>
#include <string>

#include "common/description.h"
#include "common/devmode.h"
#include "graphics/image_buffer.h"
#include "graphics_job/job_state.h"
#include "windows.h"

namespace job_test {

// A portrait 300 dpi device mode with the model tag "RT31".
DriverDevMode MakeDevMode();

// A paper record: size and margins in 0.1 mm, inset and pixel counts in pixels.
PaperOption MakePaper(LONG width, LONG height, RECT margins, RECT inset, LONG pixelWidth, LONG pixelHeight,
                      SHORT layoutIndex = -1);

// Nearest-pixel stand-in for the resize library's entry (same argument contract).
INT NearestResize(const BYTE* input, INT inputWidth, INT inputHeight, INT left, INT top, INT width, INT height,
                  INT inputStride, BYTE* output, INT outputWidth, INT outputHeight, INT outputStride, INT mode);
// The mode of the last NearestResize call.
extern INT lastResizeMode;

// A job state in the machine's temporary folder with the job-information file beside it,
// bound to NearestResize.
std::unique_ptr<graphics_job::JobState> MakeJobState(DriverDevMode* devmode);

// A 24-bit bottom-up picture whose pixel (x, y) (display coordinates) is (x, y, x ^ y).
graphics::ImageBuffer PatternPicture(LONG width, LONG height);
// Pixel bytes (B, G, R as stored) at display (x, y).
const BYTE* PixelAt(const graphics::ImageBuffer& image, DWORD x, DWORD y);

// Little-endian bytes of a field.
std::string Le32(uint32_t value);
std::string Le16(uint16_t value);

std::u16string Wide(const std::string& text);
std::string Narrow(const std::u16string& text);

}  // namespace job_test
