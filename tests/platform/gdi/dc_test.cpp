// Device contexts as an API: what each call answers on an unknown handle and on a refused
// value, with the last error and the out-arguments set to a sentinel before the call, so that a
// call that must leave them alone is seen to.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "memory_dc_support.h"
#include "windows.h"

using gdi_test::MemoryDc;

namespace {

// kErrorSentinel is set as the last error before a call, so any change is seen. kOutSentinel fills
// out-arguments the same way. kUnknownDc is a handle value no call in these tests creates.
constexpr DWORD kErrorSentinel = 0x5EE5EE5Eu;
constexpr LONG kOutSentinel = 0x5A5A5A5A;
const HDC kUnknownDc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xBAD0DC));

// A call on a context, its answer widened to 64 bits.
using DcCall = std::function<int64_t(HDC)>;

// Answers are widened to int64_t, so the unsigned failure values CLR_INVALID and 0xFFFFFFFF
// compare as positive numbers, distinct from -1.
struct RefusalCase {
    const char* what;
    DcCall call;
    int64_t answer;   // the failure value
    DWORD lastError;  // kErrorSentinel: the call leaves the last error alone
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

// ---- Unknown handles ----------------------------------------------------------------------------

class UnknownDc : public ::testing::TestWithParam<RefusalCase> {};

// Every call listed for an unknown handle must answer its failure value and set
// ERROR_INVALID_HANDLE.
TEST_P(UnknownDc, IsRefusedWithInvalidHandle) {
    const RefusalCase& c = GetParam();
    SetLastError(kErrorSentinel);
    EXPECT_EQ(c.call(kUnknownDc), c.answer);
    EXPECT_EQ(GetLastError(), c.lastError);
}

// CreateCompatibleDC is reduced to whether it returned a handle. The colour calls answer
// CLR_INVALID, SetTextAlign 0xFFFFFFFF, the document calls SP_ERROR, ExtEscape -1, and the rest 0
// or FALSE.
INSTANTIATE_TEST_SUITE_P(
    Calls, UnknownDc,
    ::testing::Values(
        RefusalCase{"DeleteDC", [](HDC dc) { return int64_t(DeleteDC(dc)); }, FALSE, ERROR_INVALID_HANDLE},
        RefusalCase{"CreateCompatibleDC", [](HDC dc) { return int64_t(CreateCompatibleDC(dc) != nullptr); }, 0,
                    ERROR_INVALID_HANDLE},
        RefusalCase{"GetDeviceCaps", [](HDC dc) { return int64_t(GetDeviceCaps(dc, HORZRES)); }, 0,
                    ERROR_INVALID_HANDLE},
        RefusalCase{"SetBkMode", [](HDC dc) { return int64_t(SetBkMode(dc, OPAQUE)); }, 0, ERROR_INVALID_HANDLE},
        RefusalCase{"SetBkColor", [](HDC dc) { return int64_t(SetBkColor(dc, 0)); }, int64_t(CLR_INVALID),
                    ERROR_INVALID_HANDLE},
        RefusalCase{"SetTextColor", [](HDC dc) { return int64_t(SetTextColor(dc, 0)); }, int64_t(CLR_INVALID),
                    ERROR_INVALID_HANDLE},
        RefusalCase{"SetTextAlign", [](HDC dc) { return int64_t(SetTextAlign(dc, TA_LEFT)); }, int64_t(0xFFFFFFFFu),
                    ERROR_INVALID_HANDLE},
        RefusalCase{"SetROP2", [](HDC dc) { return int64_t(SetROP2(dc, R2_COPYPEN)); }, 0, ERROR_INVALID_HANDLE},
        RefusalCase{"SetStretchBltMode", [](HDC dc) { return int64_t(SetStretchBltMode(dc, COLORONCOLOR)); }, 0,
                    ERROR_INVALID_HANDLE},
        RefusalCase{"SetPolyFillMode", [](HDC dc) { return int64_t(SetPolyFillMode(dc, WINDING)); }, 0,
                    ERROR_INVALID_HANDLE},
        RefusalCase{"GetPixel", [](HDC dc) { return int64_t(GetPixel(dc, 0, 0)); }, int64_t(CLR_INVALID),
                    ERROR_INVALID_HANDLE},
        RefusalCase{"SetPixel", [](HDC dc) { return int64_t(SetPixel(dc, 0, 0, 0)); }, int64_t(CLR_INVALID),
                    ERROR_INVALID_HANDLE},
        RefusalCase{"PatBlt", [](HDC dc) { return int64_t(PatBlt(dc, 0, 0, 1, 1, BLACKNESS)); }, FALSE,
                    ERROR_INVALID_HANDLE},
        RefusalCase{"StartDocW", [](HDC dc) {
                        // Only the size and the document name are filled in; the other fields are
                        // null or zero.
                        DOCINFOW doc{sizeof(DOCINFOW), u"x", nullptr, nullptr, 0};
                        return int64_t(StartDocW(dc, &doc));
                    },
                    SP_ERROR, ERROR_INVALID_HANDLE},
        RefusalCase{"EndDoc", [](HDC dc) { return int64_t(EndDoc(dc)); }, SP_ERROR, ERROR_INVALID_HANDLE},
        RefusalCase{"ExtEscape", [](HDC dc) { return int64_t(ExtEscape(dc, 1, 0, nullptr, 0, nullptr)); }, -1,
                    ERROR_INVALID_HANDLE}));

// Out-arguments of calls on an unknown handle keep what the caller put there.
TEST(UnknownDcOutArguments, AreLeftAlone) {
    POINT previous{kOutSentinel, kOutSentinel};
    SetLastError(kErrorSentinel);
    EXPECT_FALSE(MoveToEx(kUnknownDc, 1, 2, &previous));
    EXPECT_EQ(previous.x, kOutSentinel);
    EXPECT_EQ(previous.y, kOutSentinel);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    SIZE size{kOutSentinel, kOutSentinel};
    SetLastError(kErrorSentinel);
    EXPECT_FALSE(GetTextExtentPoint32W(kUnknownDc, u"ab", 2, &size));
    EXPECT_EQ(size.cx, kOutSentinel);
    EXPECT_EQ(size.cy, kOutSentinel);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Filling every byte with 0x5A makes each four-byte LONG field, tmHeight among them, equal
    // kOutSentinel.
    TEXTMETRICW metrics;
    std::memset(&metrics, 0x5A, sizeof metrics);
    SetLastError(kErrorSentinel);
    EXPECT_FALSE(GetTextMetricsW(kUnknownDc, &metrics));
    EXPECT_EQ(metrics.tmHeight, kOutSentinel);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ---- Refused values on a working context ----------------------------------------------------------

class RefusedValue : public MemoryDc, public ::testing::WithParamInterface<RefusalCase> {};

// The refused call is followed by checks of the context's state. The stretch mode is still
// BLACKONWHITE, and each setter answers the default it replaces. The 16 x 8 bitmap must hold no
// black pixel, so nothing was drawn.
TEST_P(RefusedValue, AnswersTheFailureValueAndKeepsTheState) {
    const RefusalCase& c = GetParam();
    SetLastError(kErrorSentinel);
    EXPECT_EQ(c.call(dc), c.answer);
    EXPECT_EQ(GetLastError(), c.lastError);
    // The context's state is as it was.
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    // SetBkMode answering OPAQUE shows the mode was still OPAQUE before this call.
    EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE);
    EXPECT_EQ(SetROP2(dc, R2_COPYPEN), R2_COPYPEN);
    EXPECT_EQ(SetPolyFillMode(dc, ALTERNATE), ALTERNATE);
    EXPECT_EQ(Picture(RGB(0, 0, 0)), std::string(16, '.') + ("|" + std::string(16, '.')) + ("|" + std::string(16, '.')) +
                                         ("|" + std::string(16, '.')) + ("|" + std::string(16, '.')) +
                                         ("|" + std::string(16, '.')) + ("|" + std::string(16, '.')) +
                                         ("|" + std::string(16, '.')));
}

// Out-of-range modes and pixels outside the bitmap fail without touching the last error. Column 16
// is one past the 16-pixel width, and row -1 is above the top. The document, page and missing-size
// cases set ERROR_INVALID_PARAMETER.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValue,
    ::testing::Values(
        RefusalCase{"background mode 7", [](HDC dc) { return int64_t(SetBkMode(dc, 7)); }, 0, kErrorSentinel},
        RefusalCase{"mix mode 0", [](HDC dc) { return int64_t(SetROP2(dc, 0)); }, 0, kErrorSentinel},
        RefusalCase{"mix mode 17", [](HDC dc) { return int64_t(SetROP2(dc, R2_WHITE + 1)); }, 0, kErrorSentinel},
        RefusalCase{"stretch mode 99", [](HDC dc) { return int64_t(SetStretchBltMode(dc, 99)); }, 0, kErrorSentinel},
        RefusalCase{"fill mode 3", [](HDC dc) { return int64_t(SetPolyFillMode(dc, 3)); }, 0, kErrorSentinel},
        RefusalCase{"pixel right of the bitmap", [](HDC dc) { return int64_t(GetPixel(dc, 16, 0)); },
                    int64_t(CLR_INVALID), kErrorSentinel},
        RefusalCase{"pixel above the bitmap", [](HDC dc) { return int64_t(SetPixel(dc, 0, -1, 0)); },
                    int64_t(CLR_INVALID), kErrorSentinel},
        RefusalCase{"document on a memory context",
                    [](HDC dc) {
                        DOCINFOW doc{sizeof(DOCINFOW), u"x", nullptr, nullptr, 0};
                        return int64_t(StartDocW(dc, &doc));
                    },
                    SP_ERROR, ERROR_INVALID_PARAMETER},
        RefusalCase{"page outside a document", [](HDC dc) { return int64_t(StartPage(dc)); }, SP_ERROR,
                    ERROR_INVALID_PARAMETER},
        RefusalCase{"text extent without a size", [](HDC dc) {
                        return int64_t(GetTextExtentPoint32W(dc, u"a", 1, nullptr));
                    },
                    FALSE, ERROR_INVALID_PARAMETER}));

// Calls that succeed answer the previous value and leave the last error alone.
TEST_F(MemoryDc, SettersAnswerThePreviousValue) {
    // The first answers are the context's defaults: OPAQUE, a white background, black text,
    // TA_LEFT | TA_TOP, BLACKONWHITE, R2_COPYPEN and ALTERNATE.
    SetLastError(kErrorSentinel);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(dc, 0xFF000000u | RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(dc, 0), RGB(4, 5, 6));  // the high byte is not kept
    EXPECT_EQ(SetTextColor(dc, RGB(9, 9, 9)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextAlign(dc, TA_CENTER | TA_BASELINE), static_cast<UINT>(TA_LEFT | TA_TOP));
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    EXPECT_EQ(SetROP2(dc, R2_NOT), R2_COPYPEN);
    EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
    // The current position starts at (0, 0). Each MoveToEx then reports the position the previous
    // call set.
    POINT previous{kOutSentinel, kOutSentinel};
    EXPECT_TRUE(MoveToEx(dc, 3, 4, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    EXPECT_TRUE(MoveToEx(dc, 5, 6, &previous));
    EXPECT_EQ(previous.x, 3);
    EXPECT_EQ(previous.y, 4);
    // SetPixel answers the colour actually stored; here the colour is stored exactly as given.
    EXPECT_EQ(SetPixel(dc, 2, 1, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetLastError(), kErrorSentinel);
}

// A memory context reports a raster display with the selected bitmap's 32 bits per pixel and 96
// pixels per logical inch. An index not in the list answers 0 without setting the last error.
TEST_F(MemoryDc, DisplayCapabilitiesDescribeTheSelectedBitmap) {
    SetLastError(kErrorSentinel);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING, 0);
    EXPECT_EQ(GetDeviceCaps(dc, 12345), 0);
    EXPECT_EQ(GetLastError(), kErrorSentinel);
}

}  // namespace
