// Device-independent copies of a bitmap's pixels: GetDIBits reads a bitmap into a DIB,
// SetDIBits writes a DIB into a bitmap. Both take uncompressed 24- and 32-bit DIBs.
#pragma once

#include "win/gdi.h"

extern "C" {
// Rows `start` .. `start + lines` (counted from the DIB's first row as stored: the bottom
// row for a bottom-up DIB) of `bitmap` into `bits` in the format of `info`. Without bits,
// a header whose biBitCount is 0 is filled with the bitmap's size and a 24-bit format.
// The number of rows copied, 0 on failure.
INT WINAPI GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
// The same rows from `bits` into `bitmap`; the number of rows written, 0 on failure.
INT WINAPI SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const VOID* bits, const BITMAPINFO* info,
                     UINT usage);
}
