// Rectangles and MulDiv, with the Windows rules: a rectangle is empty when its right edge
// is not right of its left edge or its bottom not below its top; the right and bottom
// edges are exclusive. Functions given a NULL rectangle return FALSE.
#pragma once

#include "win/types.h"

extern "C" {

// nNumber * nNumerator / nDenominator with a 64-bit intermediate, rounded to the nearest
// integer (halves away from zero). -1 when nDenominator is 0 or the result does not fit
// in 32 bits.
int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL WINAPI SetRectEmpty(LPRECT rect);
BOOL WINAPI CopyRect(LPRECT dest, const RECT* src);
BOOL WINAPI IsRectEmpty(const RECT* rect);
BOOL WINAPI EqualRect(const RECT* a, const RECT* b);
BOOL WINAPI PtInRect(const RECT* rect, POINT point);
BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
// The common part; when it is empty (or either input is) `dest` becomes (0,0,0,0) and the
// result is FALSE.
BOOL WINAPI IntersectRect(LPRECT dest, const RECT* a, const RECT* b);
// The smallest rectangle holding both; an empty input is ignored; when both are empty
// `dest` becomes (0,0,0,0) and the result is FALSE.
BOOL WINAPI UnionRect(LPRECT dest, const RECT* a, const RECT* b);
// `a` minus `b` when the difference is a rectangle, else `a` itself.
BOOL WINAPI SubtractRect(LPRECT dest, const RECT* a, const RECT* b);

}  // extern "C"
