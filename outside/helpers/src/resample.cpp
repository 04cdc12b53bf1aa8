// Separable resampling of 24-bit pictures.
//
// Each axis gets a table of filter taps computed once: for every destination column (or
// row) the first source column it reads, how many it reads and their weights. The two
// passes run in whichever order costs less for the sizes at hand; an axis whose length does
// not change takes each source pixel whole, and is not filtered at all. The row loops come in
// three kinds that give the same bytes (resample_loops.h): the scalar ones here, one pixel at
// a time, and vector ones of four and eight lanes.
#include "helpers/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "resample_loops.h"

namespace helpers {
namespace {

using resample::AxisTaps;
using resample::PairTaps;
using resample::RowLoops;
using resample::ToByte;

double Triangle(double t) {
    t = std::fabs(t);
    return t < 1.0 ? 1.0 - t : 0.0;
}

// Cubic convolution kernel with a = -0.5.
double Cubic(double t) {
    constexpr double a = -0.5;
    t = std::fabs(t);
    if (t < 1.0) return ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
    if (t < 2.0) return ((a * t - 5.0 * a) * t + 8.0 * a) * t - 4.0 * a;
    return 0.0;
}

// Nearest source index for destination index i, sampling at pixel centres.
int32_t NearestIndex(int64_t i, int64_t sourceLength, int64_t destLength) {
    return static_cast<int32_t>(((2 * i + 1) * sourceLength) / (2 * destLength));
}

// Taps of the triangle or cubic filter. Source pixel j (centre j + 0.5) weighs
// K((j + 0.5 - centre) / widen) for the destination centre mapped into the source; widen
// is the shrink factor (at least 1). Weights are normalised to sum to one.
AxisTaps FilterTaps(int32_t sourceLength, int32_t destLength, int32_t mode) {
    const double reach = mode == kResampleBicubic ? 2.0 : 1.0;
    const double scale = static_cast<double>(sourceLength) / destLength;
    const double widen = std::max(scale, 1.0);
    const double support = reach * widen;
    auto kernel = [mode](double t) { return mode == kResampleBicubic ? Cubic(t) : Triangle(t); };

    AxisTaps axis;
    axis.taps = std::min<int32_t>(sourceLength, static_cast<int32_t>(std::ceil(2.0 * support)) + 2);
    axis.first.resize(destLength);
    axis.count.resize(destLength);
    axis.weights.assign(static_cast<size_t>(destLength) * axis.taps, 0.0f);
    std::vector<double> w(axis.taps);

    for (int32_t i = 0; i < destLength; ++i) {
        const double centre = (i + 0.5) * scale;
        int32_t lo = std::max<int32_t>(0, static_cast<int32_t>(std::floor(centre - support - 0.5)));
        int32_t hi = std::min<int32_t>(sourceLength - 1, static_cast<int32_t>(std::ceil(centre + support - 0.5)));
        // Trim source indices whose weight is zero at both ends.
        while (lo < hi && kernel((lo + 0.5 - centre) / widen) == 0.0) ++lo;
        while (hi > lo && kernel((hi + 0.5 - centre) / widen) == 0.0) --hi;
        int32_t n = std::min(hi - lo + 1, axis.taps);
        double sum = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            w[k] = kernel((lo + k + 0.5 - centre) / widen);
            sum += w[k];
        }
        float* out = &axis.weights[static_cast<size_t>(i) * axis.taps];
        if (sum <= 1e-12) {
            // Cannot happen for these kernels (the nearest source pixel always weighs
            // more than zero); fall back to the nearest pixel rather than divide by zero.
            lo = NearestIndex(i, sourceLength, destLength);
            n = 1;
            out[0] = 1.0f;
        } else {
            for (int32_t k = 0; k < n; ++k) out[k] = static_cast<float>(w[k] / sum);
        }
        axis.first[i] = lo;
        axis.count[i] = n;
    }
    return axis;
}

bool ValidPicture(const void* address, int32_t width, int32_t height, int32_t stride) {
    return address != nullptr && width > 0 && height > 0 &&
           std::llabs(static_cast<long long>(stride)) >= 3LL * width;
}

// Copies whole source pixels: destination pixel (x, y) is source pixel (column[x], row[y]).
// Rows that read the source row of the row before are copies of that row; a destination row
// that takes a source row unchanged is one copy.
void CopyPixels(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* dest, ptrdiff_t destStride, int32_t destWidth,
                int32_t destHeight, const int32_t* column, const int32_t* row) {
    bool straight = true;
    for (int32_t x = 0; x < destWidth && straight; ++x) straight = column[x] == x;
    const size_t rowBytes = static_cast<size_t>(destWidth) * 3;
    for (int32_t y = 0; y < destHeight; ++y) {
        uint8_t* out = dest + y * destStride;
        if (y > 0 && row[y] == row[y - 1]) {
            std::memcpy(out, out - destStride, rowBytes);
            continue;
        }
        const uint8_t* in = source + row[y] * sourceStride;
        if (straight) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        for (int32_t x = 0; x < destWidth; ++x) {
            const uint8_t* p = in + 3 * static_cast<ptrdiff_t>(column[x]);
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        }
    }
}

void ResampleNearest(const uint8_t* source, ptrdiff_t sourceStride, int32_t width, int32_t height,
                     uint8_t* dest, ptrdiff_t destStride, int32_t destWidth, int32_t destHeight) {
    std::vector<int32_t> column(destWidth);
    std::vector<int32_t> row(destHeight);
    for (int32_t x = 0; x < destWidth; ++x) column[x] = NearestIndex(x, width, destWidth);
    for (int32_t y = 0; y < destHeight; ++y) row[y] = NearestIndex(y, height, destHeight);
    CopyPixels(source, sourceStride, dest, destStride, destWidth, destHeight, column.data(), row.data());
}

// Filters one row horizontally into `out` (3 floats a destination pixel).
template <typename Sample>
void FilterRow(const Sample* in, const AxisTaps& axis, int32_t destWidth, float* out) {
    const int32_t taps = axis.taps;
    for (int32_t x = 0; x < destWidth; ++x) {
        const float* w = &axis.weights[static_cast<size_t>(x) * taps];
        const Sample* p = in + 3 * axis.first[x];
        const int32_t n = axis.count[x];
        float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        for (int32_t k = 0; k < n; ++k) {
            a0 += w[k] * p[3 * k];
            a1 += w[k] * p[3 * k + 1];
            a2 += w[k] * p[3 * k + 2];
        }
        out[3 * x] = a0;
        out[3 * x + 1] = a1;
        out[3 * x + 2] = a2;
    }
}

// Horizontally filtered source rows, kept in a ring of rows as destination rows need them.
class FilteredRows {
public:
    FilteredRows(int32_t slots, size_t slotFloats) : slotFloats_(slotFloats), ring_(slotFloats * slots), slotRow_(slots, -1) {}
    // Source row r filtered; `filter(r, into)` fills its slot when the ring does not hold it.
    template <class Filter>
    const float* Row(int32_t r, Filter&& filter) {
        const size_t slot = static_cast<size_t>(r) % slotRow_.size();
        float* row = &ring_[slotFloats_ * slot];
        if (slotRow_[slot] != r) {
            filter(r, row);
            slotRow_[slot] = r;
        }
        return row;
    }

private:
    size_t slotFloats_;
    std::vector<float> ring_;
    std::vector<int32_t> slotRow_;  // the source row each slot holds
};

// Rows first: source rows are filtered horizontally into a ring as destination rows need
// them; each destination row is then a weighted sum of ring rows. Suits enlarging.
void ResampleRowsFirst(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* dest, ptrdiff_t destStride,
                       int32_t destWidth, int32_t destHeight, const AxisTaps& columns, const AxisTaps& rows) {
    const size_t rowFloats = static_cast<size_t>(destWidth) * 3;

    FilteredRows ring(rows.taps, rowFloats);
    auto filter = [&](int32_t r, float* into) { FilterRow(source + r * sourceStride, columns, destWidth, into); };
    std::vector<float> sum(rowFloats);
    std::vector<const float*> inputs(rows.taps);

    for (int32_t y = 0; y < destHeight; ++y) {
        const int32_t n = rows.count[y];
        for (int32_t k = 0; k < n; ++k) inputs[k] = ring.Row(rows.first[y] + k, filter);
        const float* w = &rows.weights[static_cast<size_t>(y) * rows.taps];
        uint8_t* out = dest + y * destStride;
        // Few taps (enlarging): one pass straight into the destination row. Many taps
        // (shrinking): sum into a float row first.
        switch (n) {
        case 1:
            for (size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(w[0] * inputs[0][i]);
            break;
        case 2:
            for (size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(w[0] * inputs[0][i] + w[1] * inputs[1][i]);
            break;
        case 3:
            for (size_t i = 0; i < rowFloats; ++i)
                out[i] = ToByte(w[0] * inputs[0][i] + w[1] * inputs[1][i] + w[2] * inputs[2][i]);
            break;
        case 4:
            for (size_t i = 0; i < rowFloats; ++i)
                out[i] = ToByte(w[0] * inputs[0][i] + w[1] * inputs[1][i] + w[2] * inputs[2][i] + w[3] * inputs[3][i]);
            break;
        default: {
            float* acc = sum.data();
            for (size_t i = 0; i < rowFloats; ++i) acc[i] = w[0] * inputs[0][i];
            for (int32_t k = 1; k < n; ++k) {
                const float* in = inputs[k];
                const float wk = w[k];
                for (size_t i = 0; i < rowFloats; ++i) acc[i] += wk * in[i];
            }
            for (size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(acc[i]);
            break;
        }
        }
    }
}

// out[i] = w[0] x rows[0][i] + w[1] x rows[1][i] + ... (n >= 1 byte rows), one row at a time.
void SumByteRows(const uint8_t* const* rows, const float* w, int32_t n, size_t count, float* out) {
    const uint8_t* in = rows[0];
    for (size_t i = 0; i < count; ++i) out[i] = w[0] * in[i];
    for (int32_t k = 1; k < n; ++k) {
        in = rows[k];
        const float wk = w[k];
        for (size_t i = 0; i < count; ++i) out[i] += wk * in[i];
    }
}

// Columns first: for each destination row the source rows it reads are summed into one
// full-width float row, which is then filtered horizontally. Suits strong shrinking,
// where most source rows would otherwise be filtered horizontally to little purpose.
void ResampleColumnsFirst(const uint8_t* source, ptrdiff_t sourceStride, int32_t width, uint8_t* dest,
                          ptrdiff_t destStride, int32_t destWidth, int32_t destHeight, const AxisTaps& columns,
                          const AxisTaps& rows) {
    const size_t sourceFloats = static_cast<size_t>(width) * 3;
    const size_t rowFloats = static_cast<size_t>(destWidth) * 3;
    std::vector<float> column(sourceFloats);
    std::vector<float> filtered(rowFloats);
    std::vector<const uint8_t*> inputs(rows.taps);
    for (int32_t y = 0; y < destHeight; ++y) {
        const int32_t n = rows.count[y];
        for (int32_t k = 0; k < n; ++k) inputs[k] = source + (rows.first[y] + k) * sourceStride;
        SumByteRows(inputs.data(), &rows.weights[static_cast<size_t>(y) * rows.taps], n, sourceFloats, column.data());
        FilterRow(column.data(), columns, destWidth, filtered.data());
        uint8_t* out = dest + y * destStride;
        for (size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(filtered[i]);
    }
}

// The horizontal taps in pairs of destination pixels, for the vector loops.
PairTaps PairUp(const AxisTaps& axis, int32_t destWidth) {
    PairTaps t;
    // Slots for the most taps any pixel reads, which may be fewer than the axis table holds.
    t.taps = 1;
    for (int32_t x = 0; x < destWidth; ++x) t.taps = std::max(t.taps, axis.count[x]);
    t.pairs = (destWidth + 1) / 2;
    const size_t pixels = 2 * static_cast<size_t>(t.pairs);
    t.first.resize(pixels);
    t.count.resize(pixels);
    t.span.resize(t.pairs);
    t.weights.assign(static_cast<size_t>(t.pairs) * t.taps * 8, 0.0f);
    for (size_t x = 0; x < pixels; ++x) {
        const bool real = x < static_cast<size_t>(destWidth);
        const size_t from = real ? x : x - 1;  // an odd last pixel's partner reads where it does
        t.first[x] = axis.first[from];
        t.count[x] = real ? axis.count[from] : 0;
        if (!real) continue;
        const float* w = &axis.weights[from * axis.taps];
        float* to = &t.weights[((x / 2) * t.taps) * 8 + 4 * (x % 2)];
        for (int32_t k = 0; k < axis.count[from]; ++k)
            for (int lane = 0; lane < 4; ++lane) to[8 * k + lane] = w[k];
    }
    for (int32_t pair = 0; pair < t.pairs; ++pair) t.span[pair] = std::max(t.count[2 * pair], t.count[2 * pair + 1]);
    return t;
}

// A float row of `floats` values followed by `padding` zeros.
std::vector<float> PaddedRow(size_t floats, size_t padding) { return std::vector<float>(floats + padding, 0.0f); }

// Floats of a row that ResampleRowsFirstVector blends at a time: a few source rows' pieces
// fit the first-level cache. A multiple of 32, the widest loop's step.
constexpr size_t kBlendPiece = 1024;

// ResampleRowsFirst with vector loops.
void ResampleRowsFirstVector(const RowLoops& loops, const uint8_t* source, ptrdiff_t sourceStride, int32_t width,
                             uint8_t* dest, ptrdiff_t destStride, int32_t destWidth, int32_t destHeight,
                             const AxisTaps& columns, const AxisTaps& rows) {
    const PairTaps pairs = PairUp(columns, destWidth);
    const size_t sourceFloats = static_cast<size_t>(width) * 3;
    const size_t rowFloats = static_cast<size_t>(destWidth) * 3;
    std::vector<float> widened = PaddedRow(sourceFloats, resample::InputPadding(pairs));
    FilteredRows ring(rows.taps, rowFloats + resample::kOutputPadding);
    auto filter = [&](int32_t r, float* into) {
        loops.widen(source + r * sourceStride, sourceFloats, widened.data());
        loops.filterRow(widened.data(), pairs, destWidth, into);
    };
    std::vector<const float*> inputs(rows.taps);
    std::vector<const float*> pieces(rows.taps);
    for (int32_t y = 0; y < destHeight;) {
        const int32_t n = rows.count[y];
        for (int32_t k = 0; k < n; ++k) inputs[k] = ring.Row(rows.first[y] + k, filter);
        // Enlarging, the rows that follow often read the same source rows: they are blended a
        // piece of the row at a time, so that the pieces of the source rows stay in the nearest
        // cache from one destination row to the next.
        int32_t end = y + 1;
        while (end < destHeight && rows.first[end] == rows.first[y] && rows.count[end] == n) ++end;
        for (size_t at = 0; at < rowFloats; at += kBlendPiece) {
            const size_t m = std::min(kBlendPiece, rowFloats - at);
            for (int32_t k = 0; k < n; ++k) pieces[k] = inputs[k] + at;
            for (int32_t row = y; row < end; ++row)
                loops.blendRows(pieces.data(), &rows.weights[static_cast<size_t>(row) * rows.taps], n, m,
                                dest + row * destStride + at);
        }
        y = end;
    }
}

// ResampleColumnsFirst with vector loops.
void ResampleColumnsFirstVector(const RowLoops& loops, const uint8_t* source, ptrdiff_t sourceStride, int32_t width,
                                uint8_t* dest, ptrdiff_t destStride, int32_t destWidth, int32_t destHeight,
                                const AxisTaps& columns, const AxisTaps& rows) {
    const PairTaps pairs = PairUp(columns, destWidth);
    const size_t sourceFloats = static_cast<size_t>(width) * 3;
    const size_t rowFloats = static_cast<size_t>(destWidth) * 3;
    std::vector<float> column = PaddedRow(sourceFloats, resample::InputPadding(pairs));
    std::vector<float> filtered(rowFloats + resample::kOutputPadding);
    std::vector<const uint8_t*> inputs(rows.taps);
    for (int32_t y = 0; y < destHeight; ++y) {
        const int32_t n = rows.count[y];
        for (int32_t k = 0; k < n; ++k) inputs[k] = source + (rows.first[y] + k) * sourceStride;
        loops.sumByteRows(inputs.data(), &rows.weights[static_cast<size_t>(y) * rows.taps], n, sourceFloats,
                          column.data());
        loops.filterRow(column.data(), pairs, destWidth, filtered.data());
        loops.toBytes(filtered.data(), rowFloats, dest + y * destStride);
    }
}

// Whether the axis keeps the source as it is: as many destination indices as source ones,
// each taking its own source index alone at weight 1. Filtering along it then gives every
// value unchanged (a float holds every byte value, and 0 + 1 x v and 1 x v are v), so the
// other axis's filter alone gives the bytes of either order of the passes.
bool Kept(const AxisTaps& axis, int32_t sourceLength) {
    if (static_cast<size_t>(sourceLength) != axis.first.size()) return false;
    for (int32_t i = 0; i < sourceLength; ++i)
        if (axis.first[i] != i || axis.count[i] != 1 || axis.weights[static_cast<size_t>(i) * axis.taps] != 1.0f)
            return false;
    return true;
}

// The columns are kept: each destination row is the weighted sum of its source rows.
void FilterRowsOnly(const RowLoops* loops, const uint8_t* source, ptrdiff_t sourceStride, int32_t width,
                    uint8_t* dest, ptrdiff_t destStride, int32_t destHeight, const AxisTaps& rows) {
    const size_t rowFloats = static_cast<size_t>(width) * 3;
    std::vector<float> sum(rowFloats);
    std::vector<const uint8_t*> inputs(rows.taps);
    for (int32_t y = 0; y < destHeight; ++y) {
        const int32_t n = rows.count[y];
        for (int32_t k = 0; k < n; ++k) inputs[k] = source + (rows.first[y] + k) * sourceStride;
        const float* w = &rows.weights[static_cast<size_t>(y) * rows.taps];
        uint8_t* out = dest + y * destStride;
        if (loops) {
            loops->sumByteRows(inputs.data(), w, n, rowFloats, sum.data());
            loops->toBytes(sum.data(), rowFloats, out);
        } else {
            SumByteRows(inputs.data(), w, n, rowFloats, sum.data());
            for (size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(sum[i]);
        }
    }
}

// The rows are kept: each destination row is its source row filtered horizontally.
void FilterColumnsOnly(const RowLoops* loops, const uint8_t* source, ptrdiff_t sourceStride, int32_t width,
                       uint8_t* dest, ptrdiff_t destStride, int32_t destWidth, int32_t destHeight,
                       const AxisTaps& columns) {
    const size_t sourceFloats = static_cast<size_t>(width) * 3;
    const size_t rowFloats = static_cast<size_t>(destWidth) * 3;
    std::vector<float> filtered(rowFloats + resample::kOutputPadding);
    if (!loops) {
        for (int32_t y = 0; y < destHeight; ++y) {
            FilterRow(source + y * sourceStride, columns, destWidth, filtered.data());
            uint8_t* out = dest + y * destStride;
            for (size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(filtered[i]);
        }
        return;
    }
    const PairTaps pairs = PairUp(columns, destWidth);
    std::vector<float> widened = PaddedRow(sourceFloats, resample::InputPadding(pairs));
    for (int32_t y = 0; y < destHeight; ++y) {
        loops->widen(source + y * sourceStride, sourceFloats, widened.data());
        loops->filterRow(widened.data(), pairs, destWidth, filtered.data());
        loops->toBytes(filtered.data(), rowFloats, dest + y * destStride);
    }
}

bool Avx2Runs() {
#if defined(RESAMPLE_HAVE_AVX2)
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
#else
    return false;
#endif
}

std::atomic<int32_t> g_widestLoops{kLoopsAvx2};

// The vector loops in use, or null for the scalar ones.
const RowLoops* VectorLoops() {
    switch (ResampleLoopsInUse()) {
#if defined(RESAMPLE_HAVE_AVX2)
    case kLoopsAvx2: return &resample::kAvx2Loops;
#endif
#if defined(RESAMPLE_HAVE_SSE2)
    case kLoopsSse2: return &resample::kSse2Loops;
#endif
    default: return nullptr;
    }
}

void ResampleFiltered(const uint8_t* source, ptrdiff_t sourceStride, int32_t width, int32_t height,
                      uint8_t* dest, ptrdiff_t destStride, int32_t destWidth, int32_t destHeight,
                      int32_t mode) {
    const AxisTaps columns = FilterTaps(width, destWidth, mode);
    const AxisTaps rows = FilterTaps(height, destHeight, mode);
    const RowLoops* loops = VectorLoops();
    const bool keptColumns = Kept(columns, width);
    const bool keptRows = Kept(rows, height);
    if (keptColumns && keptRows) {
        CopyPixels(source, sourceStride, dest, destStride, destWidth, destHeight, columns.first.data(), rows.first.data());
        return;
    }
    if (keptColumns) return FilterRowsOnly(loops, source, sourceStride, width, dest, destStride, destHeight, rows);
    if (keptRows) {
        return FilterColumnsOnly(loops, source, sourceStride, width, dest, destStride, destWidth, destHeight, columns);
    }
    // Rough cost of each order: the horizontal filter works pixel by pixel, about four
    // times the cost of the vertical one, which runs along whole rows.
    const double horizontal = static_cast<double>(destWidth) * columns.taps * 3 * 4;
    const double rowsFirst = height * horizontal + static_cast<double>(destHeight) * rows.taps * destWidth * 3;
    const double columnsFirst = destHeight * (static_cast<double>(rows.taps) * width * 3 + horizontal);
    if (columnsFirst < rowsFirst) {
        if (loops) {
            ResampleColumnsFirstVector(*loops, source, sourceStride, width, dest, destStride, destWidth, destHeight,
                                       columns, rows);
        } else {
            ResampleColumnsFirst(source, sourceStride, width, dest, destStride, destWidth, destHeight, columns, rows);
        }
    } else if (loops) {
        ResampleRowsFirstVector(*loops, source, sourceStride, width, dest, destStride, destWidth, destHeight, columns,
                                rows);
    } else {
        ResampleRowsFirst(source, sourceStride, dest, destStride, destWidth, destHeight, columns, rows);
    }
}

}  // namespace

void LimitResampleLoops(ResampleLoops widest) { g_widestLoops.store(widest, std::memory_order_relaxed); }

ResampleLoops ResampleLoopsInUse() {
    int32_t loops = g_widestLoops.load(std::memory_order_relaxed);
    if (loops >= kLoopsAvx2 && !Avx2Runs()) loops = kLoopsSse2;
#if !defined(RESAMPLE_HAVE_SSE2)
    loops = kLoopsScalar;
#endif
    return loops >= kLoopsAvx2 ? kLoopsAvx2 : loops >= kLoopsSse2 ? kLoopsSse2 : kLoopsScalar;
}

bool Resample24(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                int32_t left, int32_t top, int32_t width, int32_t height, int32_t sourceStride,
                uint8_t* dest, int32_t destWidth, int32_t destHeight, int32_t destStride,
                int32_t mode) {
    if (!ValidPicture(source, sourceWidth, sourceHeight, sourceStride)) return false;
    if (!ValidPicture(dest, destWidth, destHeight, destStride)) return false;
    if (left < 0 || top < 0 || width <= 0 || height <= 0 ||
        static_cast<int64_t>(left) + width > sourceWidth ||
        static_cast<int64_t>(top) + height > sourceHeight) {
        return false;
    }
    if (mode != kResampleNearest && mode != kResampleBilinear && mode != kResampleBicubic) return false;

    const ptrdiff_t inStride = sourceStride;
    const uint8_t* origin = source + top * inStride + 3 * static_cast<ptrdiff_t>(left);
    try {
        if (mode == kResampleNearest) {
            ResampleNearest(origin, inStride, width, height, dest, destStride, destWidth, destHeight);
        } else {
            ResampleFiltered(origin, inStride, width, height, dest, destStride, destWidth, destHeight, mode);
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace helpers
