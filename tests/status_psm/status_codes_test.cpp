// The status code table and the status manager's small rules: texts, retry, display filter,
// block overrides, the model code of its module name, the polling interval and the name of
// its one-per-printer guard.
#include <gtest/gtest.h>

#include <string>

#include "instance_guard.h"
#include "status_codes.h"
#include "temp_machine.h"

namespace {

using namespace psm;

// These are short names for the three block bits that change the status answers, so that each
// table row fits on one line.
constexpr DWORD V = SMF_STATUS_VARIANT;
constexpr DWORD MM = SMF_MEDIA_MISMATCH;
constexpr DWORD CR = SMF_CHART_REFUSED;

// These are the expected large and small text ids for a code under the given block bits; 0 means
// no text.
struct TextCase {
    const char* name;
    DWORD code, flags;
    UINT large, small;
};

// Each small id is the large one plus 101 (Jam gives 5201 and 5302). The variant bit picks the
// next text for 258 and for a 274 that the printer reported, but with SMF_MEDIA_MISMATCH also set,
// 274 keeps its plain texts; the codes outside 256 to 278 listed here have none whatever the bits.
const TextCase kTexts[] = {
    {"Offline", 256, 0, 5217, 5318},
    {"Other", 257, 0, 5220, 5321},
    {"Jam", 258, 0, 5201, 5302},
    {"JamWithVariant", 258, V, 5202, 5303},
    {"MotorError", 259, 0, 5203, 5304},
    {"FirstUnnamed", 260, 0, 5204, 5305},
    {"DoorOpen", 263, 0, 5207, 5308},
    {"Cooling", 272, 0, 5216, 5317},
    {"Code273", 273, 0, 5219, 5320},
    {"MismatchOfThePrinter", 274, 0, 5218, 5319},
    {"MismatchOfThePrinterWithVariant", 274, V, 5219, 5320},
    {"MismatchOfTheDriverWithVariant", 274, V | MM, 5218, 5319},
    {"ChartRefused", 275, 0, 5221, 5322},
    {"PaperError", 276, 0, 5222, 5323},
    {"AnalogError", 277, 0, 5223, 5324},
    {"FeedingError", 278, V, 5224, 5325},
    {"ReadyHasNone", 0, 0, 0, 0},
    {"BelowTheTable", 255, 0, 0, 0},
    {"AboveTheTable", 279, 0, 0, 0},
    {"FarAbove", 300, V, 0, 0},
};

class StatusText : public testing::TestWithParam<TextCase> {};
TEST_P(StatusText, LargeAndSmallIds) {
    const TextCase& c = GetParam();
    // The third argument selects the small window's ids.
    EXPECT_EQ(MessageTextId(c.code, c.flags, false), c.large);
    EXPECT_EQ(MessageTextId(c.code, c.flags, true), c.small);
}
INSTANTIATE_TEST_SUITE_P(Psm, StatusText, testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

struct RetryCase {
    const char* name;
    DWORD code, flags;
    // This is the status manager's module name, without extension, and it decides the edition.
    const char16_t* module;
    BOOL retry;
};

// Offline is refused a retry only when the module name equals HKT4300PSM ignoring case; a longer
// name does not count, and that edition still retries a jam. The variant bit takes the retry away
// from a jam but not from cooling, and 279 and 300 are not retried.
const RetryCase kRetries[] = {
    {"Offline", 256, 0, u"RT310VEpsm", TRUE},
    {"OfflineInTheEditionWithoutOfflineRetry", 256, 0, u"HKT4300PSM", FALSE},
    {"OfflineEditionNameWithoutRegardToCase", 256, 0, u"hkt4300psm", FALSE},
    {"OtherEditionNameIsNotEnough", 256, 0, u"HKT4300PSM2", TRUE},
    {"JamOfThatEditionStillRetries", 258, 0, u"HKT4300PSM", TRUE},
    {"Other", 257, 0, u"RT310VEpsm", FALSE},
    {"Jam", 258, 0, u"RT310VEpsm", TRUE},
    {"JamWithVariant", 258, V, u"RT310VEpsm", FALSE},
    {"MotorError", 259, 0, u"RT310VEpsm", FALSE},
    {"Cooling", 272, V, u"RT310VEpsm", TRUE},
    {"Code273", 273, 0, u"RT310VEpsm", TRUE},
    {"MediaMismatch", 274, 0, u"RT310VEpsm", FALSE},
    {"ChartRefused", 275, 0, u"RT310VEpsm", FALSE},
    {"FeedingError", 278, 0, u"RT310VEpsm", TRUE},
    {"Code279CancelsTheJob", 279, 0, u"RT310VEpsm", FALSE},
    {"Code300CancelsTheJob", 300, 0, u"RT310VEpsm", FALSE},
    {"Ready", 0, 0, u"RT310VEpsm", FALSE},
};

class StatusRetry : public testing::TestWithParam<RetryCase> {};
TEST_P(StatusRetry, FollowsTheTable) {
    const RetryCase& c = GetParam();
    EXPECT_EQ(CanRetry(c.code, c.flags, c.module), c.retry);
}
INSTANTIATE_TEST_SUITE_P(Psm, StatusRetry, testing::ValuesIn(kRetries),
                         [](const auto& info) { return std::string(info.param.name); });

struct DisplayCase {
    const char* name;
    // A nonzero selectedOnly applies the mask, in which bit n stands for code 256 + n.
    LONG selectedOnly, mask;
    DWORD code;
    BOOL shown;
};

// Without selection every code shows. With it, 0x4FFFFF keeps bits 0 to 19 and bit 22, so 276 (bit
// 20) and 277 (bit 21) are hidden; 0 and 279 show even with an empty mask; 0xFF800000 sets only
// bits 23 to 31, so 278 (bit 22) is hidden.
const DisplayCase kDisplays[] = {
    {"AllShownWithoutSelection", 0, 0, 256, TRUE},
    {"AllShownWithoutSelectionEvenMasked", 0, 0, 278, TRUE},
    {"Bit0Offline", 1, 0x4FFFFF, 256, TRUE},
    {"Bit19ChartRefused", 1, 0x4FFFFF, 275, TRUE},
    {"Bit22Feeding", 1, 0x4FFFFF, 278, TRUE},
    {"Bit20PaperErrorHidden", 1, 0x4FFFFF, 276, FALSE},
    {"Bit21AnalogHidden", 1, 0x4FFFFF, 277, FALSE},
    {"Code279AlwaysShown", 1, 0, 279, TRUE},
    {"ReadyAlwaysShown", 1, 0, 0, TRUE},
    {"EmptyMaskHides256", 1, 0, 256, FALSE},
    {"EmptyMaskHides278", 1, 0, 278, FALSE},
    {"HighBitsOfTheMaskDoNotLeak", 1, static_cast<LONG>(0xFF800000u), 278, FALSE},
};

class StatusDisplay : public testing::TestWithParam<DisplayCase> {};
TEST_P(StatusDisplay, FollowsTheUsersSelection) {
    const DisplayCase& c = GetParam();
    // The first three fields are left at zero, so the filter is exercised on the selection flag
    // and the mask alone.
    MessageSettings settings{0, 0, 0, c.selectedOnly, c.mask};
    EXPECT_EQ(CanDisplay(c.code, settings), c.shown);
}
INSTANTIATE_TEST_SUITE_P(Psm, StatusDisplay, testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PsmStatusOverrides, BlockBitsOverThePrintersValue) {
    // SMF_MEDIA_MISMATCH turns a ready 0 into 274 even with SMF_CHART_REFUSED set; the chart bit
    // alone turns 258 into 275; the variant and device-job bits leave 258 as it was.
    EXPECT_EQ(StatusWithBlockOverrides(0, MM), 274u);
    EXPECT_EQ(StatusWithBlockOverrides(0, MM | CR), 274u);
    EXPECT_EQ(StatusWithBlockOverrides(258, CR), 275u);
    EXPECT_EQ(StatusWithBlockOverrides(258, V | SMF_DEVICE_JOB), 258u);
}

struct ModelCase {
    const char* name;
    const char16_t* module;
    const char16_t* code;
};

// A trailing "psm" in any case is removed: ABCSMPSM keeps its SM, a name without that ending stays
// whole, and "psm" alone gives an empty code.
const ModelCase kModels[] = {
    {"ThisBuild", u"RT310VEpsm", u"RT310VE"},
    {"UpperCase", u"HKT4300PSM", u"HKT4300"},
    {"OnlyThreeLettersGo", u"ABCSMPSM", u"ABCSM"},
    {"ModelEndingInM", u"RTG450QCMpsm", u"RTG450QCM"},
    {"NoSuffixStays", u"RT310VESM", u"RT310VESM"},
    {"SuffixOnly", u"psm", u""},
    {"Empty", u"", u""},
};

class PsmModelCode : public testing::TestWithParam<ModelCase> {};
TEST_P(PsmModelCode, FromTheModuleName) { EXPECT_EQ(ModelCodeOfModuleName(GetParam().module), GetParam().code); }
INSTANTIATE_TEST_SUITE_P(Psm, PsmModelCode, testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

struct IntervalCase {
    const char* name;
    int result;
    WORD value;
    DWORD interval;
};

// Only a successful escape (result 1) with a value from 1 to 32767 is taken. Zero, values with the
// top bit set (the WORD of -5 is 0xFFFB), and results 0 or -1 give the 1000 ms default.
const IntervalCase kIntervals[] = {
    {"DriverValue", 1, 2000, 2000},
    {"DriverWithoutTheFeatureLeavesTheDefault", 1, 1000, 1000},
    {"One", 1, 1, 1},
    {"Largest", 1, 32767, 32767},
    {"Zero", 1, 0, 1000},
    {"Negative", 1, static_cast<WORD>(-5), 1000},
    {"32768", 1, 0x8000, 1000},
    {"65535", 1, 0xFFFF, 1000},
    {"EscapeFailed", 0, 2000, 1000},
    {"EscapeUnsupported", -1, 2000, 1000},
};

class PsmPollingInterval : public testing::TestWithParam<IntervalCase> {};
TEST_P(PsmPollingInterval, FromTheEscape) {
    EXPECT_EQ(PollingIntervalFromEscape(GetParam().result, GetParam().value), GetParam().interval);
}
INSTANTIATE_TEST_SUITE_P(Psm, PsmPollingInterval, testing::ValuesIn(kIntervals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The one-per-printer guard ----

using PsmInstanceGuard = testing_support::MachineTest;

TEST_F(PsmInstanceGuard, EveryPrinterNameGetsAGuardThatHoldsOnce) {
    // The two long names differ only in their 300th character, beyond the 260 that the mutex name
    // may hold, so shortening the name must still keep them apart.
    const std::u16string longA(300, u'A'), longB = std::u16string(299, u'A') + u"B";
    const std::u16string names[] = {u"RT-310 Series", u"\\\\server\\RT-310 Series", longA, longB, u"Global\\x"};
    std::vector<HANDLE> guards;
    for (const auto& name : names) {
        // The marker value shows that the error read below was set by the second call.
        SetLastError(0xDEAD);
        HANDLE guard = CreateInstanceGuard(name);
        ASSERT_NE(guard, nullptr) << "error " << GetLastError();
        SetLastError(0xDEAD);
        // A second guard for a name that is already held is refused with ERROR_ALREADY_EXISTS,
        // while the first stays open.
        EXPECT_EQ(CreateInstanceGuard(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        guards.push_back(guard);
    }
    EXPECT_EQ(InstanceMutexName(u"RT-310 Series"), u"RT-310 Series");  // the printer's own name
    // Each backslash becomes a comma, so \\server\P gives ,,,server,P.
    EXPECT_EQ(InstanceMutexName(u"\\\\server\\P"), u",,,server,P");
    EXPECT_NE(InstanceMutexName(longA), InstanceMutexName(longB));
    EXPECT_LE(InstanceMutexName(longA).size(), 260u);
    for (HANDLE guard : guards) CloseHandle(guard);
    // Closing every handle freed the names, so the server-qualified name can be guarded again.
    HANDLE again = CreateInstanceGuard(names[1]);  // free again once closed
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
}

}  // namespace
