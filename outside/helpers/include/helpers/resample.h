// Resampling of 24-bit pictures: the work behind the resize helper library.
//
// Pictures are 3 bytes a pixel; the byte order is never looked at, so B,G,R and R,G,B
// pictures both pass unchanged. Rows are addressed from a first-row address and a signed
// stride, so a bottom-up picture is walked top to bottom by giving the address of its last
// stored row and the stride negated.
#pragma once

#include <cstdint>

namespace helpers {

// Resampling modes of the resize call.
enum ResampleMode : int32_t {
    kResampleNearest = 0,   // nearest pixel, sampled at pixel centres
    kResampleBilinear = 1,  // triangle filter
    kResampleBicubic = 2,   // cubic convolution (a = -0.5)
};

// The row loops of the bilinear and bicubic filters. Every kind gives the same bytes: the
// scalar loops work one pixel at a time (the others are tested against them); the vector ones
// take a pixel's three channels in one register and rows several values a step.
enum ResampleLoops : int32_t {
    kLoopsScalar = 0,
    kLoopsSse2 = 1,  // four lanes
    kLoopsAvx2 = 2,  // eight lanes: two pixels a step across a row
};

// Keeps this process's resampling to loops no wider than `widest` (for tests and benchmarks);
// by default it uses the widest the processor runs.
void LimitResampleLoops(ResampleLoops widest);
// The loops a resampling call uses now.
ResampleLoops ResampleLoopsInUse();

// Copies the source rectangle (left, top, width, height) of a source picture of
// sourceWidth x sourceHeight pixels onto a destination rectangle of destWidth x destHeight
// pixels, resampled with `mode`. `dest` is the address of the destination rectangle's
// top-left pixel; only the rectangle's bytes are written. Samples are taken from inside
// the source rectangle only. When shrinking, the bilinear and bicubic filters widen with
// the shrink factor so that every source pixel contributes.
//
// Returns false, writing nothing, when the arguments do not describe two valid pictures
// (null addresses, empty sizes, a rectangle outside the source, a stride shorter than a
// row, an unknown mode) or when working memory cannot be had.
bool Resample24(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                int32_t left, int32_t top, int32_t width, int32_t height, int32_t sourceStride,
                uint8_t* dest, int32_t destWidth, int32_t destHeight, int32_t destStride,
                int32_t mode);

}  // namespace helpers
