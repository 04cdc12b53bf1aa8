// The resize helper library: one entry, ordinal 1, that resamples a rectangle of a 24-bit
// picture onto a rectangle of another. Arguments are 32-bit unless they are addresses.
#include "helpers/resample.h"
#include "win/module.h"
#include "win/types.h"

// Source: first-row address, width, height, rectangle left, top, width, height, stride;
// destination: address of the rectangle's top-left pixel, width, height, stride; mode
// (0 nearest, 1 bilinear, 2 bicubic). Non-zero when done; 0 when the call was refused.
WIN_EXPORT INT WINAPI VmrqResize(const BYTE* source, INT sourceWidth, INT sourceHeight,
                                 INT left, INT top, INT width, INT height, INT sourceStride,
                                 BYTE* dest, INT destWidth, INT destHeight, INT destStride,
                                 INT mode) {
    return helpers::Resample24(source, sourceWidth, sourceHeight, left, top, width, height,
                               sourceStride, dest, destWidth, destHeight, destStride, mode)
               ? TRUE
               : FALSE;
}

// The driver finds the entry by ordinal 1.
WIN_ORDINAL_TABLE({1, "VmrqResize"});
