// MulDiv and the rectangle functions.
#include "win/rect.h"

#include <algorithm>
#include <cstdint>

extern "C" {

// Computes nNumber*nNumerator/nDenominator in 64 bits so the product cannot overflow, and rounds
// to the nearest integer; -1 signals a zero divisor or a result outside int.
int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
    int64_t divisor = nDenominator;
    // The sign is found once here and the division is done on magnitudes, so rounding is
    // symmetric: MulDiv(7,1,2) gives (7+1)/2 = 4 and MulDiv(-7,1,2) gives -4.
    bool negative = (product < 0) != (divisor < 0);
    // |product| fits: it is at most 2^62.
    uint64_t magnitude = static_cast<uint64_t>(product < 0 ? -product : product);
    uint64_t div = static_cast<uint64_t>(divisor < 0 ? -divisor : divisor);
    uint64_t quotient = (magnitude + div / 2) / div;  // halves round away from zero
    if (negative) {
        // A negative result may reach 2^31 in magnitude, one more than the positive limit below,
        // because INT_MIN fits in an int.
        if (quotient > 0x80000000ull) return -1;
        return static_cast<int>(-static_cast<int64_t>(quotient));
    }
    if (quotient > 0x7FFFFFFFull) return -1;
    return static_cast<int>(quotient);
}

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL WINAPI CopyRect(LPRECT dest, const RECT* src) {
    if (!dest || !src) return FALSE;
    *dest = *src;
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* rect) {
    // A null pointer counts as empty, and so does any rect with zero or negative width or height,
    // such as {5,0,5,10}.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// The test is half-open: the right and bottom edges lie outside, so {0,0,10,10} holds (9,9) but
// not (10,5).
BOOL WINAPI PtInRect(const RECT* rect, POINT point) {
    if (!rect) return FALSE;
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Negative dx or dy shrink the rect, so {0,0,10,10} inflated by -2,-2 becomes {2,2,8,8}.
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

// {0,0,10,10} and {5,5,20,20} overlap in {5,5,10,10}. Rects that only touch, such as {10,0,20,10},
// give an empty r, so dest is zeroed and FALSE is returned.
BOOL WINAPI IntersectRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(&r)) {
        *dest = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    // Empty inputs are left out instead of stretching the bounds toward their coordinates, so an
    // empty rect never enlarges the union.
    bool emptyA = IsRectEmpty(a), emptyB = IsRectEmpty(b);
    if (emptyA && emptyB) {
        *dest = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (emptyA) {
        *dest = *b;
    } else if (emptyB) {
        *dest = *a;
    } else {
        *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                     std::max(a->bottom, b->bottom)};
    }
    return TRUE;
}

// b is removed from a only when their overlap spans a's full width or full height and reaches one
// of a's edges; any other overlap leaves a unchanged.
BOOL WINAPI SubtractRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *dest = RECT{0, 0, 0, 0};
        return FALSE;
    }
    RECT result = *a;
    RECT common;
    if (IntersectRect(&common, a, b)) {
        bool fullWidth = common.left == a->left && common.right == a->right;
        bool fullHeight = common.top == a->top && common.bottom == a->bottom;
        if (fullWidth && fullHeight) {
            *dest = RECT{0, 0, 0, 0};
            return FALSE;
        }
        // With a = {0,0,10,10}, b = {0,0,10,4} spans the full width from the top, so top becomes
        // 4. b = {0,3,10,6} reaches neither edge, so a is copied unchanged.
        if (fullWidth) {
            if (common.top == a->top) result.top = common.bottom;
            else if (common.bottom == a->bottom) result.bottom = common.top;
        } else if (fullHeight) {
            if (common.left == a->left) result.left = common.right;
            else if (common.right == a->right) result.right = common.left;
        }
    }
    *dest = result;
    return TRUE;
}

}  // extern "C"
