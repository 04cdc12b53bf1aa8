// The image-adjust helper library's row adjustment: colour balance, grey balance, tone with
// its dark and light ends, and per-colour hue, saturation, value and intensity in HSV, as
// the 36 parameter words ask. Integer arithmetic only: the same row and parameters always
// give the same bytes. docs/image-adjust-library.md describes every step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imageadjust {

inline constexpr int kParameterCount = 36;

// Parameter words.
enum Word : int {
    kBalanceRed = 0,
    kBalanceGreen = 1,
    kBalanceBlue = 2,
    kSharpness = 3,
    kTone = 4,
    kDark = 5,
    kLight = 6,
    kGreyX = 7,
    kGreyY = 8,
    kGreyStep = 9,
    kGreyA = 10,
    kGreyB = 11,
    kHue = 12,         // 12..17: red, yellow, green, cyan, blue, magenta
    kSaturation = 18,  // 18..23
    kValue = 24,       // 24..29
    kIntensity = 30,   // 30..35
};

// Byte order of the row's pixels.
enum class Order { Bgr, Rgb };

// Adjusts `width` pixels of 3 bytes in place. A null row or parameter block, or a width
// below 1, changes nothing.
void AdjustRow(uint8_t* row, int width, const int32_t* params, Order order);

// One pixel (r, g, b) in place; what AdjustRow does to each pixel.
void AdjustPixel(int& r, int& g, int& b, const int32_t* params);

}  // namespace imageadjust
