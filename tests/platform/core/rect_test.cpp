// MulDiv rounding and the rectangle rules for empty rectangles.
#include <gtest/gtest.h>

#include "windows.h"

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    struct Case {
        int number, numerator, denominator, want;
    };
    const Case cases[] = {
        {10, 1, 3, 3},       // 3.33
        {20, 1, 3, 7},       // 6.67
        {1, 1, 2, 1},        // 0.5 away from zero
        {-1, 1, 2, -1},
        {3, 1, 2, 2},        // 1.5
        {-3, 1, 2, -2},
        {5, 1, -2, -3},      // -2.5
        {-5, -1, 2, 3},
        {0, 7, 5, 0},
        {2100, 600, 1000, 1260},  // per-mille scaling
        {4961, 333, 1000, 1652},  // 1652.01
        {1000, 1000, 3, 333333},
        {2147483647, 2, 2, 2147483647},  // the 64-bit intermediate does not overflow
        {65536, 65536, 65536, 65536},
        {7, 5, 0, -1},                    // zero divisor
        {2147483647, 2, 1, -1},           // result outside 32 bits
        {-2147483647, 2, 1, -1},
        {-1073741824, 2, 1, -2147483647 - 1},  // exactly the smallest int: it fits
        {1073741824, 2, 1, -1},                // one past the largest int
        {2147483647, 1, 1, 2147483647},        // exactly the largest int
        {-2147483647 - 1, 1, -1, -1},          // its negation does not fit
        {-4294967, 1000, 2000, -2147484},      // -2147483.5 rounds away from zero
        {4294967, 1000, 2000, 2147484},        // 2147483.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.want)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}

TEST(Rect, EmptyRectanglesInIntersectAndUnion) {
    struct Case {
        RECT a, b;
        BOOL intersects;
        RECT intersection;
        BOOL unionNonEmpty;
        RECT unionRect;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}, TRUE, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, TRUE, {0, 0, 20, 10}},  // touching edges
        {{0, 0, 10, 10}, {3, 3, 3, 8}, FALSE, {0, 0, 0, 0}, TRUE, {0, 0, 10, 10}},     // empty b is ignored
        {{5, 5, 5, 5}, {20, 20, 30, 30}, FALSE, {0, 0, 0, 0}, TRUE, {20, 20, 30, 30}},
        {{5, 5, 1, 9}, {2, 2, 2, 2}, FALSE, {0, 0, 0, 0}, FALSE, {0, 0, 0, 0}},       // both empty
        {{-10, -10, 0, 0}, {-5, -20, 5, -5}, TRUE, {-5, -10, 0, -5}, TRUE, {-10, -20, 5, 0}},
    };
    for (const auto& c : cases) {
        RECT out{99, 99, 99, 99};
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.intersects);
        EXPECT_TRUE(EqualRect(&out, &c.intersection));
        out = RECT{99, 99, 99, 99};
        EXPECT_EQ(UnionRect(&out, &c.a, &c.b), c.unionNonEmpty);
        EXPECT_TRUE(EqualRect(&out, &c.unionRect));
    }
}

TEST(Rect, SmallOperations) {
    RECT r;
    EXPECT_TRUE(SetRect(&r, 1, 2, 3, 4));
    EXPECT_FALSE(IsRectEmpty(&r));
    EXPECT_TRUE(OffsetRect(&r, 10, -2));
    EXPECT_TRUE(EqualRect(&r, std::data({RECT{11, 0, 13, 2}})));
    EXPECT_TRUE(InflateRect(&r, 1, 1));
    EXPECT_TRUE(EqualRect(&r, std::data({RECT{10, -1, 14, 3}})));
    EXPECT_TRUE(PtInRect(&r, POINT{10, -1}));
    EXPECT_FALSE(PtInRect(&r, POINT{14, 0}));  // right and bottom edges are outside
    EXPECT_FALSE(PtInRect(&r, POINT{10, 3}));
    EXPECT_TRUE(SetRectEmpty(&r));
    EXPECT_TRUE(IsRectEmpty(&r));
    EXPECT_TRUE(IsRectEmpty(nullptr));
    EXPECT_FALSE(OffsetRect(nullptr, 1, 1));
    RECT inverted{5, 5, 0, 10};
    EXPECT_TRUE(IsRectEmpty(&inverted));
}
