// Resampling of 24-bit pictures, checked against a direct two-dimensional reference, with
// each kind of row loop; and the vector loops byte for byte against the scalar ones.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/resample.h"

namespace {

constexpr uint8_t kGuard = 0xEE;  // bytes outside the pictures' pixels

// A 24-bit picture in a block with padded rows, either row order.
struct TestPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;     // positive
    bool bottomUp = false;
    std::vector<uint8_t> block;

    TestPicture(int32_t w, int32_t h, int32_t padding, bool upward)
        : width(w), height(h), stride(3 * w + padding), bottomUp(upward),
          block(static_cast<size_t>(stride) * h, kGuard) {}

    // Byte c of pixel (x, y), y counted from the top.
    uint8_t& at(int32_t x, int32_t y, int c) {
        const int32_t row = bottomUp ? height - 1 - y : y;
        return block[static_cast<size_t>(row) * stride + 3 * x + c];
    }
    uint8_t at(int32_t x, int32_t y, int c) const { return const_cast<TestPicture*>(this)->at(x, y, c); }

    // The address and signed stride the resize call is given: the top row first.
    uint8_t* firstRow() { return bottomUp ? &block[static_cast<size_t>(height - 1) * stride] : block.data(); }
    int32_t walk() const { return bottomUp ? -stride : stride; }

    void FillNoise(uint32_t seed) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1664525u + 1013904223u;
                    at(x, y, c) = static_cast<uint8_t>(seed >> 24);
                }
    }
};

double Kernel(int mode, double t) {
    t = std::fabs(t);
    if (mode == helpers::kResampleBilinear) return t < 1 ? 1 - t : 0;
    // Keys' cubic convolution, a = -0.5.
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

// Weights of every source index for destination index d (zero where the filter does not
// reach), normalised to sum to one.
std::vector<double> ReferenceWeights(int mode, int32_t sourceLength, int32_t destLength, int32_t d) {
    std::vector<double> w(sourceLength, 0.0);
    if (mode == helpers::kResampleNearest) {
        w[static_cast<int64_t>(2 * d + 1) * sourceLength / (2 * destLength)] = 1.0;
        return w;
    }
    const double scale = static_cast<double>(sourceLength) / destLength;
    const double widen = scale > 1 ? scale : 1;
    const double centre = (d + 0.5) * scale;
    double sum = 0;
    for (int32_t s = 0; s < sourceLength; ++s) sum += w[s] = Kernel(mode, (s + 0.5 - centre) / widen);
    for (double& v : w) v /= sum;
    return w;
}

// The source rectangle resampled onto a destWidth x destHeight picture, pixel by pixel.
std::vector<uint8_t> Reference(const TestPicture& source, int32_t left, int32_t top, int32_t width, int32_t height,
                               int32_t destWidth, int32_t destHeight, int mode) {
    std::vector<std::vector<double>> wx(destWidth), wy(destHeight);
    for (int32_t x = 0; x < destWidth; ++x) wx[x] = ReferenceWeights(mode, width, destWidth, x);
    for (int32_t y = 0; y < destHeight; ++y) wy[y] = ReferenceWeights(mode, height, destHeight, y);
    std::vector<uint8_t> out(static_cast<size_t>(destWidth) * destHeight * 3);
    for (int32_t y = 0; y < destHeight; ++y)
        for (int32_t x = 0; x < destWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int32_t j = 0; j < height; ++j) {
                    if (wy[y][j] == 0) continue;
                    for (int32_t i = 0; i < width; ++i) v += wy[y][j] * wx[x][i] * source.at(left + i, top + j, c);
                }
                v = std::floor(v + 0.5);
                out[(static_cast<size_t>(y) * destWidth + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return out;
}

struct ResampleCase {
    const char* name;
    int32_t sourceWidth, sourceHeight;
    int32_t left, top, width, height;   // source rectangle
    int32_t destWidth, destHeight;      // destination rectangle
    int32_t sourcePadding, destPadding; // bytes after each row
    bool sourceBottomUp, destBottomUp;
    int32_t destLeft, destTop;          // rectangle position in a larger destination
};

void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.name; }

const ResampleCase kCases[] = {
    {"identity", 7, 5, 0, 0, 7, 5, 7, 5, 0, 0, false, false, 0, 0},
    {"enlarge", 5, 4, 0, 0, 5, 4, 13, 11, 0, 0, false, false, 0, 0},
    {"enlarge_by_two", 6, 6, 0, 0, 6, 6, 12, 12, 1, 3, false, false, 0, 0},
    {"shrink", 23, 17, 0, 0, 23, 17, 6, 5, 0, 0, false, false, 0, 0},
    {"shrink_far", 200, 3, 0, 0, 200, 3, 3, 1, 0, 0, false, false, 0, 0},
    {"wide_up_tall_down", 6, 20, 0, 0, 6, 20, 15, 7, 0, 0, false, false, 0, 0},
    {"column_up", 1, 9, 0, 0, 1, 9, 1, 20, 0, 0, false, false, 0, 0},
    {"column_down", 1, 20, 0, 0, 1, 20, 1, 7, 0, 0, false, false, 0, 0},
    {"row_up", 9, 1, 0, 0, 9, 1, 25, 1, 0, 0, false, false, 0, 0},
    {"row_down", 25, 1, 0, 0, 25, 1, 4, 1, 0, 0, false, false, 0, 0},
    {"single_pixel", 1, 1, 0, 0, 1, 1, 5, 3, 0, 0, false, false, 0, 0},
    {"row_to_column", 8, 1, 0, 0, 8, 1, 1, 8, 0, 0, false, false, 0, 0},
    {"source_rectangle", 20, 15, 3, 2, 9, 7, 11, 13, 0, 0, false, false, 0, 0},
    {"padded_rows", 9, 8, 0, 0, 9, 8, 14, 5, 5, 7, false, false, 0, 0},
    {"bottom_up_source", 10, 7, 1, 2, 8, 4, 17, 9, 2, 0, true, false, 0, 0},
    {"bottom_up_both", 10, 7, 0, 0, 10, 7, 6, 12, 2, 1, true, true, 0, 0},
    {"into_larger_destination", 6, 5, 0, 0, 6, 5, 9, 8, 0, 2, false, true, 3, 2},
    {"shrink_bottom_up_padded", 31, 29, 2, 3, 27, 25, 5, 4, 3, 2, true, true, 1, 1},
    {"same_width_taller", 9, 6, 0, 0, 9, 6, 9, 17, 1, 2, true, false, 0, 0},
    {"same_width_shorter", 12, 30, 2, 1, 7, 27, 7, 5, 0, 3, false, true, 1, 2},
    {"same_height_wider", 5, 7, 0, 0, 5, 7, 22, 7, 3, 0, false, true, 2, 0},
    {"same_height_narrower", 40, 6, 1, 0, 37, 6, 8, 6, 2, 1, true, true, 0, 1},
};

const int kModes[] = {helpers::kResampleNearest, helpers::kResampleBilinear, helpers::kResampleBicubic};
const helpers::ResampleLoops kLoops[] = {helpers::kLoopsScalar, helpers::kLoopsSse2, helpers::kLoopsAvx2};
const char* const kLoopNames[] = {"scalar", "sse2", "avx2"};

// Keeps the resampling to the given loops for a scope.
struct UseLoops {
    explicit UseLoops(helpers::ResampleLoops widest) { helpers::LimitResampleLoops(widest); }
    ~UseLoops() { helpers::LimitResampleLoops(helpers::kLoopsAvx2); }
};

// Tests of a case, a mode and a kind of loop; skipped where the processor lacks the loops.
template <class Case>
class LoopsTest : public ::testing::TestWithParam<std::tuple<Case, int, helpers::ResampleLoops>> {
protected:
    void SetUp() override {
        if (helpers::ResampleLoopsInUse() < std::get<2>(this->GetParam()))
            GTEST_SKIP() << "the processor has no " << kLoopNames[std::get<2>(this->GetParam())];
    }
};

class ResampleTest : public LoopsTest<ResampleCase> {
protected:
    UseLoops loops_{std::get<2>(GetParam())};
};

TEST_P(ResampleTest, MatchesReferenceAndWritesOnlyTheRectangle) {
    const ResampleCase& c = std::get<0>(GetParam());
    const int mode = std::get<1>(GetParam());
    ASSERT_EQ(helpers::ResampleLoopsInUse(), std::get<2>(GetParam()));
    TestPicture source(c.sourceWidth, c.sourceHeight, c.sourcePadding, c.sourceBottomUp);
    source.FillNoise(static_cast<uint32_t>(c.sourceWidth * 7919 + c.sourceHeight));
    const std::vector<uint8_t> sourceBefore = source.block;
    TestPicture dest(c.destLeft + c.destWidth + 2, c.destTop + c.destHeight + 1, c.destPadding, c.destBottomUp);
    uint8_t* destOrigin = dest.firstRow() + static_cast<ptrdiff_t>(c.destTop) * dest.walk() + 3 * c.destLeft;

    ASSERT_TRUE(helpers::Resample24(source.firstRow(), c.sourceWidth, c.sourceHeight, c.left, c.top, c.width,
                                    c.height, source.walk(), destOrigin, c.destWidth, c.destHeight, dest.walk(), mode));

    const std::vector<uint8_t> expected =
        Reference(source, c.left, c.top, c.width, c.height, c.destWidth, c.destHeight, mode);
    // Nearest copies bytes; the filters may round a value that lies on .5 either way.
    const int tolerance = mode == helpers::kResampleNearest ? 0 : 1;
    int worst = 0;
    for (int32_t y = 0; y < dest.height; ++y)
        for (int32_t x = 0; x < dest.width; ++x)
            for (int k = 0; k < 3; ++k) {
                const int32_t dx = x - c.destLeft, dy = y - c.destTop;
                const bool inside = dx >= 0 && dy >= 0 && dx < c.destWidth && dy < c.destHeight;
                if (!inside) {
                    ASSERT_EQ(dest.at(x, y, k), kGuard) << "pixel outside the rectangle written at " << x << "," << y;
                    continue;
                }
                const int diff = std::abs(dest.at(x, y, k) - expected[(static_cast<size_t>(dy) * c.destWidth + dx) * 3 + k]);
                ASSERT_LE(diff, tolerance) << "at " << dx << "," << dy << " byte " << k;
                worst = std::max(worst, diff);
            }
    // Row padding of the destination is never written.
    for (int32_t row = 0; row < dest.height; ++row)
        for (int32_t b = 3 * dest.width; b < dest.stride; ++b)
            ASSERT_EQ(dest.block[static_cast<size_t>(row) * dest.stride + b], kGuard);
    EXPECT_EQ(source.block, sourceBefore);
}

TEST_P(ResampleTest, KeepsAFlatColourFlat) {
    const ResampleCase& c = std::get<0>(GetParam());
    const int mode = std::get<1>(GetParam());
    TestPicture source(c.sourceWidth, c.sourceHeight, c.sourcePadding, c.sourceBottomUp);
    for (int32_t y = 0; y < c.sourceHeight; ++y)
        for (int32_t x = 0; x < c.sourceWidth; ++x) {
            source.at(x, y, 0) = 0;
            source.at(x, y, 1) = 255;
            source.at(x, y, 2) = 77;
        }
    TestPicture dest(c.destWidth, c.destHeight, c.destPadding, c.destBottomUp);
    ASSERT_TRUE(helpers::Resample24(source.firstRow(), c.sourceWidth, c.sourceHeight, c.left, c.top, c.width,
                                    c.height, source.walk(), dest.firstRow(), c.destWidth, c.destHeight, dest.walk(), mode));
    for (int32_t y = 0; y < c.destHeight; ++y)
        for (int32_t x = 0; x < c.destWidth; ++x) {
            ASSERT_EQ(dest.at(x, y, 0), 0);
            ASSERT_EQ(dest.at(x, y, 1), 255);
            ASSERT_EQ(dest.at(x, y, 2), 77);
        }
}

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, int, helpers::ResampleLoops>>& info) {
    static const char* const kModeNames[] = {"nearest", "bilinear", "bicubic"};
    return std::string(std::get<0>(info.param).name) + "_" + kModeNames[std::get<1>(info.param)] + "_" +
           kLoopNames[std::get<2>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Table, ResampleTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kLoops)),
                         CaseName<ResampleCase>);

TEST(ResampleIdentity, CopiesEveryModeExactly) {
    for (int mode : kModes) {
        TestPicture source(11, 6, 1, false);
        source.FillNoise(99);
        TestPicture dest(11, 6, 1, false);
        ASSERT_TRUE(helpers::Resample24(source.firstRow(), 11, 6, 0, 0, 11, 6, source.walk(), dest.firstRow(), 11, 6,
                                        dest.walk(), mode));
        EXPECT_EQ(dest.block, source.block) << "mode " << mode;
    }
}

// Where the rectangle and the destination have the same width, the same height or both, the
// other axis's filter alone gives every byte (the kept axis takes each source pixel at weight
// 1), and resampling goes a shorter way. Each case is checked byte for byte against resampling
// the rectangle one source column (or row) at a time onto two destination columns (rows) with
// the scalar loops, which goes the full way: a single source column spread over two still
// takes it whole in each, and the other axis gets the same filter.
struct KeptAxisCase {
    const char* name;
    int32_t sourceWidth, sourceHeight;
    int32_t left, top, width, height;    // source rectangle
    int32_t destWidth, destHeight;       // destination: the rectangle's width, height or both
    int32_t sourcePadding, destPadding;  // bytes after each row
    bool sourceBottomUp, destBottomUp;
};

void PrintTo(const KeptAxisCase& c, std::ostream* os) { *os << c.name; }

const KeptAxisCase kKeptCases[] = {
    {"both_odd", 7, 5, 0, 0, 7, 5, 7, 5, 0, 0, false, false},
    {"both_padded_bottom_up", 13, 9, 2, 1, 9, 7, 9, 7, 3, 1, true, true},
    {"both_one_pixel", 3, 2, 1, 1, 1, 1, 1, 1, 0, 0, false, true},
    {"both_wide", 67, 4, 0, 0, 67, 3, 67, 3, 1, 2, false, true},
    {"columns_taller", 9, 6, 0, 0, 9, 6, 9, 17, 0, 0, false, false},
    {"columns_shorter", 11, 40, 1, 3, 7, 33, 7, 5, 2, 3, true, false},
    {"columns_far_shorter", 6, 200, 0, 0, 6, 200, 6, 3, 1, 0, false, true},
    {"columns_one_wide", 1, 8, 0, 0, 1, 8, 1, 3, 0, 1, false, true},
    {"columns_two_rows_enlarged", 45, 2, 0, 0, 45, 2, 45, 31, 1, 0, true, true},
    {"rows_wider", 5, 4, 0, 0, 5, 4, 21, 4, 0, 0, false, false},
    {"rows_narrower", 50, 7, 3, 0, 41, 7, 9, 7, 1, 2, false, true},
    {"rows_one_high", 33, 1, 0, 0, 33, 1, 4, 1, 0, 0, true, false},
    {"rows_far_narrower", 300, 3, 0, 0, 300, 3, 7, 3, 0, 3, true, true},
    {"rows_odd_wider", 8, 5, 1, 2, 7, 3, 19, 3, 2, 1, true, false},
};

using ResampleKeptAxisTest = LoopsTest<KeptAxisCase>;

TEST_P(ResampleKeptAxisTest, GivesTheBytesOfTheFullWay) {
    const KeptAxisCase& c = std::get<0>(GetParam());
    const int mode = std::get<1>(GetParam());
    const bool keptColumns = c.destWidth == c.width, keptRows = c.destHeight == c.height;
    ASSERT_TRUE(keptColumns || keptRows) << "a case keeps the width, the height or both";
    TestPicture source(c.sourceWidth, c.sourceHeight, c.sourcePadding, c.sourceBottomUp);
    source.FillNoise(static_cast<uint32_t>(c.sourceWidth * 31 + c.sourceHeight * 7 + mode));

    // expected[(y x destWidth + x) x 3 + k]
    std::vector<uint8_t> expected(static_cast<size_t>(c.destWidth) * c.destHeight * 3);
    auto put = [&](int32_t x, int32_t y, const TestPicture& from, int32_t fx, int32_t fy) {
        for (int k = 0; k < 3; ++k) expected[(static_cast<size_t>(y) * c.destWidth + x) * 3 + k] = from.at(fx, fy, k);
    };
    if (keptColumns && keptRows) {
        for (int32_t y = 0; y < c.destHeight; ++y)
            for (int32_t x = 0; x < c.destWidth; ++x) put(x, y, source, c.left + x, c.top + y);
    } else {
        UseLoops scalar(helpers::kLoopsScalar);
        const int32_t strips = keptColumns ? c.width : c.height;
        for (int32_t i = 0; i < strips; ++i) {
            TestPicture strip(keptColumns ? 2 : c.destWidth, keptColumns ? c.destHeight : 2, 1, false);
            ASSERT_TRUE(helpers::Resample24(source.firstRow(), c.sourceWidth, c.sourceHeight,
                                            keptColumns ? c.left + i : c.left, keptColumns ? c.top : c.top + i,
                                            keptColumns ? 1 : c.width, keptColumns ? c.height : 1, source.walk(),
                                            strip.firstRow(), strip.width, strip.height, strip.walk(), mode));
            if (keptColumns) {
                for (int32_t y = 0; y < c.destHeight; ++y) put(i, y, strip, 0, y);
            } else {
                for (int32_t x = 0; x < c.destWidth; ++x) put(x, i, strip, x, 0);
            }
        }
    }

    UseLoops loops(std::get<2>(GetParam()));
    ASSERT_EQ(helpers::ResampleLoopsInUse(), std::get<2>(GetParam()));
    TestPicture dest(c.destWidth, c.destHeight, c.destPadding, c.destBottomUp);
    ASSERT_TRUE(helpers::Resample24(source.firstRow(), c.sourceWidth, c.sourceHeight, c.left, c.top, c.width, c.height,
                                    source.walk(), dest.firstRow(), c.destWidth, c.destHeight, dest.walk(), mode));
    for (int32_t y = 0; y < c.destHeight; ++y)
        for (int32_t x = 0; x < c.destWidth; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(dest.at(x, y, k), expected[(static_cast<size_t>(y) * c.destWidth + x) * 3 + k])
                    << "at " << x << "," << y << " byte " << k;
    for (int32_t row = 0; row < dest.height; ++row)
        for (int32_t b = 3 * dest.width; b < dest.stride; ++b)
            ASSERT_EQ(dest.block[static_cast<size_t>(row) * dest.stride + b], kGuard) << "row padding written";
}

INSTANTIATE_TEST_SUITE_P(Table, ResampleKeptAxisTest,
                         ::testing::Combine(::testing::ValuesIn(kKeptCases), ::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kLoops)),
                         CaseName<KeptAxisCase>);

// Known values: a two-pixel ramp 0 .. 200 stretched to four pixels.
TEST(ResampleValues, TwoPixelRampStretchedToFour) {
    struct Row {
        int mode;
        uint8_t values[4];
    };
    // Destination centres fall at source positions -0.25, 0.25, 0.75, 1.25 (in pixel
    // units from the first centre); the filters renormalise at the picture's edges.
    const Row rows[] = {
        {helpers::kResampleNearest, {0, 0, 200, 200}},
        {helpers::kResampleBilinear, {0, 50, 150, 200}},
        // Cubic weights at 0.25: (-0.0703, 0.8672, 0.2266, -0.0234) of which only the
        // middle two fall inside the picture; renormalised: 200 x 0.2266 / 1.0938 = 41.4.
        // The outer pixels overshoot as a cubic does at a step: -17.6 (held at 0) and
        // 200 x 0.8672 / 0.7969 = 217.6.
        {helpers::kResampleBicubic, {0, 41, 159, 218}},
    };
    for (const Row& r : rows) {
        TestPicture source(2, 1, 0, false);
        for (int c = 0; c < 3; ++c) {
            source.at(0, 0, c) = 0;
            source.at(1, 0, c) = 200;
        }
        TestPicture dest(4, 1, 0, false);
        ASSERT_TRUE(helpers::Resample24(source.firstRow(), 2, 1, 0, 0, 2, 1, source.walk(), dest.firstRow(), 4, 1,
                                        dest.walk(), r.mode));
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.at(x, 0, 1), r.values[x]) << "mode " << r.mode << " pixel " << x;
    }
}

TEST(ResampleRefusals, BadArgumentsWriteNothing) {
    TestPicture source(4, 4, 0, false);
    source.FillNoise(5);
    struct Call {
        const char* what;
        bool nullSource, nullDest;
        int32_t sourceWidth, sourceHeight, left, top, width, height, sourceStride;
        int32_t destWidth, destHeight, destStride, mode;
    };
    const Call calls[] = {
        {"null source", true, false, 4, 4, 0, 0, 4, 4, 12, 4, 4, 12, 1},
        {"null destination", false, true, 4, 4, 0, 0, 4, 4, 12, 4, 4, 12, 1},
        {"empty source", false, false, 0, 4, 0, 0, 0, 4, 12, 4, 4, 12, 1},
        {"empty rectangle", false, false, 4, 4, 0, 0, 0, 4, 12, 4, 4, 12, 1},
        {"empty destination", false, false, 4, 4, 0, 0, 4, 4, 12, 0, 4, 12, 1},
        {"negative destination height", false, false, 4, 4, 0, 0, 4, 4, 12, 4, -4, 12, 1},
        {"rectangle past the right", false, false, 4, 4, 1, 0, 4, 4, 12, 4, 4, 12, 1},
        {"rectangle past the bottom", false, false, 4, 4, 0, 2, 4, 3, 12, 4, 4, 12, 1},
        {"negative left", false, false, 4, 4, -1, 0, 2, 2, 12, 4, 4, 12, 1},
        {"source stride short", false, false, 4, 4, 0, 0, 4, 4, 11, 4, 4, 12, 1},
        {"destination stride short", false, false, 4, 4, 0, 0, 4, 4, 12, 4, 4, -11, 1},
        {"mode 3", false, false, 4, 4, 0, 0, 4, 4, 12, 4, 4, 12, 3},
        {"mode -1", false, false, 4, 4, 0, 0, 4, 4, 12, 4, 4, 12, -1},
        {"huge rectangle overflowing", false, false, 4, 4, 2, 0, 0x7FFFFFFF, 4, 12, 4, 4, 12, 1},
    };
    for (const Call& call : calls) {
        std::vector<uint8_t> dest(4 * 12 * 2, kGuard);
        uint8_t* origin = dest.data() + (call.destStride < 0 ? 3 * 12 : 0);
        EXPECT_FALSE(helpers::Resample24(call.nullSource ? nullptr : source.firstRow(), call.sourceWidth,
                                         call.sourceHeight, call.left, call.top, call.width, call.height,
                                         call.sourceStride, call.nullDest ? nullptr : origin, call.destWidth,
                                         call.destHeight, call.destStride, call.mode))
            << call.what;
        for (uint8_t b : dest) ASSERT_EQ(b, kGuard) << call.what;
    }
}

// A block of bytes that ends exactly where an unreadable, unwritable page begins, so that any
// access past its last byte stops the test.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t bytes) : bytes_(bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        mapped_ = (bytes + page - 1) / page * page + page;
        void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(base);
        mprotect(base_ + mapped_ - page, page, PROT_NONE);
    }
    ~GuardedBlock() {
        if (base_) munmap(base_, mapped_);
    }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    uint8_t* data() const { return base_ ? base_ + mapped_ - static_cast<size_t>(sysconf(_SC_PAGESIZE)) - bytes_ : nullptr; }

private:
    size_t bytes_;
    size_t mapped_ = 0;
    uint8_t* base_ = nullptr;
};

// One random resampling: sizes from a single pixel to a few hundred (enlarging, shrinking
// and strong shrinking on either axis), a source rectangle anywhere in its picture, rows with
// and without padding in either order, the destination rectangle inside a larger picture,
// and pixels that are noise, flat or at the ends of the range (where the cubic overshoots).
struct RandomCase {
    int32_t sourceWidth, sourceHeight, left, top, width, height, sourcePadding;
    int32_t destWidth, destHeight, destPadding, destLeft, destTop, destPictureWidth, destPictureHeight;
    bool sourceBottomUp, destBottomUp;
    int mode;
    uint32_t pixelSeed;
    int pixels;  // 0 noise, 1 extremes, 2 smooth

    explicit RandomCase(uint32_t seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
        auto length = [&]() {
            switch (pick(0, 3)) {
            case 0: return pick(1, 4);
            case 1: return pick(1, 40);
            case 2: return pick(40, 160);
            default: return pick(160, 400);
            }
        };
        width = length();
        height = length();
        left = pick(0, 3);
        top = pick(0, 3);
        sourceWidth = left + width + pick(0, 3);
        sourceHeight = top + height + pick(0, 3);
        sourcePadding = pick(0, 1) ? 0 : pick(1, 7);
        destWidth = length();
        destHeight = length();
        destLeft = pick(0, 2);
        destTop = pick(0, 2);
        destPictureWidth = destLeft + destWidth + pick(0, 2);
        destPictureHeight = destTop + destHeight + pick(0, 2);
        destPadding = pick(0, 1) ? 0 : pick(1, 7);
        sourceBottomUp = pick(0, 1) != 0;
        destBottomUp = pick(0, 1) != 0;
        mode = pick(0, 5) == 0 ? helpers::kResampleNearest : pick(0, 1) ? helpers::kResampleBilinear : helpers::kResampleBicubic;
        pixelSeed = static_cast<uint32_t>(rng());
        pixels = pick(0, 2);
    }
};

// The destination picture's bytes after resampling `c` with the given loops; the source ends
// at a guard page. Guard bytes everywhere else.
std::vector<uint8_t> ResampleWith(const RandomCase& c, helpers::ResampleLoops loops) {
    const int32_t sourceStride = 3 * c.sourceWidth + c.sourcePadding;
    const size_t sourceBytes = static_cast<size_t>(sourceStride) * c.sourceHeight;
    GuardedBlock source(sourceBytes);
    uint8_t* bytes = source.data();
    if (!bytes) return {};
    std::mt19937 rng(c.pixelSeed);
    for (size_t i = 0; i < sourceBytes; ++i) {
        const uint32_t r = rng();
        switch (c.pixels) {
        case 0: bytes[i] = static_cast<uint8_t>(r); break;
        case 1: bytes[i] = (r & 1) ? 255 : 0; break;
        default: bytes[i] = static_cast<uint8_t>((i / 3 % 97) * 2 + (r & 7)); break;
        }
    }
    const uint8_t* sourceFirst = c.sourceBottomUp ? bytes + sourceBytes - sourceStride : bytes;
    const int32_t sourceWalk = c.sourceBottomUp ? -sourceStride : sourceStride;

    const int32_t destStride = 3 * c.destPictureWidth + c.destPadding;
    std::vector<uint8_t> dest(static_cast<size_t>(destStride) * c.destPictureHeight, kGuard);
    uint8_t* destFirst = c.destBottomUp ? dest.data() + dest.size() - destStride : dest.data();
    const int32_t destWalk = c.destBottomUp ? -destStride : destStride;
    uint8_t* destOrigin = destFirst + static_cast<ptrdiff_t>(c.destTop) * destWalk + 3 * c.destLeft;

    UseLoops use(loops);
    if (!helpers::Resample24(sourceFirst, c.sourceWidth, c.sourceHeight, c.left, c.top, c.width, c.height, sourceWalk,
                             destOrigin, c.destWidth, c.destHeight, destWalk, c.mode))
        return {};
    return dest;
}

// The vector loops give exactly the scalar loops' bytes, and touch nothing more, over the random
// cases of seeds 1 .. last, each shaped by `shape`. RT_RESAMPLE_SEED=<seed> runs one case alone.
void CompareLoopsOverRandomCases(uint32_t last, void (*shape)(RandomCase&, uint32_t seed)) {
    uint32_t first = 1;
    if (const char* only = std::getenv("RT_RESAMPLE_SEED")) first = last = static_cast<uint32_t>(std::strtoul(only, nullptr, 10));
    for (helpers::ResampleLoops loops : {helpers::kLoopsSse2, helpers::kLoopsAvx2}) {
        UseLoops use(loops);
        if (helpers::ResampleLoopsInUse() != loops) {
            std::printf("the processor has no %s loops: not compared\n", kLoopNames[loops]);
            continue;
        }
        for (uint32_t seed = first; seed <= last; ++seed) {
            RandomCase c(seed);
            shape(c, seed);
            const std::vector<uint8_t> scalar = ResampleWith(c, helpers::kLoopsScalar);
            ASSERT_FALSE(scalar.empty()) << "seed " << seed;
            const std::vector<uint8_t> vector = ResampleWith(c, loops);
            ASSERT_EQ(vector.size(), scalar.size()) << kLoopNames[loops] << " loops, seed " << seed;
            for (size_t i = 0; i < scalar.size(); ++i)
                ASSERT_EQ(vector[i], scalar[i]) << kLoopNames[loops] << " loops, seed " << seed << " (RT_RESAMPLE_SEED="
                                                << seed << "), mode " << c.mode << ", " << c.width << "x" << c.height
                                                << " onto " << c.destWidth << "x" << c.destHeight << ", byte " << i;
        }
    }
}

// Over random geometry.
TEST(ResampleLoops, VectorLoopsGiveTheScalarBytes) {
    CompareLoopsOverRandomCases(600, [](RandomCase&, uint32_t) {});
}

// Where the destination keeps the rectangle's width, its height or both (by seed).
TEST(ResampleLoops, VectorLoopsGiveTheScalarBytesWhereAnAxisIsKept) {
    CompareLoopsOverRandomCases(300, [](RandomCase& c, uint32_t seed) {
        if (seed % 3 != 1) c.destWidth = c.width;
        if (seed % 3 != 2) c.destHeight = c.height;
        c.destPictureWidth = c.destLeft + c.destWidth + static_cast<int32_t>(seed % 2);
        c.destPictureHeight = c.destTop + c.destHeight + static_cast<int32_t>(seed / 2 % 2);
    });
}

// The loops chosen never pass the limit, and by default are the widest the processor runs.
TEST(ResampleLoops, LimitKeepsToNarrowerLoops) {
    const helpers::ResampleLoops widest = helpers::ResampleLoopsInUse();
    for (helpers::ResampleLoops limit : kLoops) {
        UseLoops use(limit);
        EXPECT_EQ(helpers::ResampleLoopsInUse(), std::min(limit, widest)) << kLoopNames[limit];
    }
#if defined(__x86_64__)
    EXPECT_GE(widest, helpers::kLoopsSse2);
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_EQ(widest, helpers::kLoopsAvx2);
    }
#endif
}

}  // namespace
