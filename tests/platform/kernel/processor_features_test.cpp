// IsProcessorFeaturePresent against the compiler's own reading of the processor, and the
// numbers it does not know.
#include <gtest/gtest.h>

#include "windows.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
TEST(ProcessorFeatures, AnswersAsTheProcessorAndSystemAllow) {
    __builtin_cpu_init();
    const struct Case {
        const char* name;
        DWORD feature;
        bool present;  // as the compiler's runtime reads the processor (system support included)
    } cases[] = {
        {"MMX", PF_MMX_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("mmx") != 0},
        {"SSE", PF_XMMI_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("sse") != 0},
        {"SSE2", PF_XMMI64_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("sse2") != 0},
        {"SSE3", PF_SSE3_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("sse3") != 0},
        {"SSSE3", PF_SSSE3_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("ssse3") != 0},
        {"SSE4.1", PF_SSE4_1_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("sse4.1") != 0},
        {"SSE4.2", PF_SSE4_2_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("sse4.2") != 0},
        {"AVX", PF_AVX_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("avx") != 0},
        {"AVX2", PF_AVX2_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("avx2") != 0},
        {"AVX-512F", PF_AVX512F_INSTRUCTIONS_AVAILABLE, __builtin_cpu_supports("avx512f") != 0},
    };
    for (const Case& c : cases) {
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(IsProcessorFeaturePresent(c.feature) != FALSE, c.present) << c.name;
        EXPECT_EQ(GetLastError(), 0xDEADBEEFu) << c.name;
    }
#if defined(__x86_64__)
    // Every 64-bit processor has these.
    for (DWORD feature : {PF_XMMI64_INSTRUCTIONS_AVAILABLE, PF_COMPARE_EXCHANGE_DOUBLE, PF_RDTSC_INSTRUCTION_AVAILABLE})
        EXPECT_TRUE(IsProcessorFeaturePresent(feature)) << feature;
#endif
}
#endif

TEST(ProcessorFeatures, UnknownAndOtherArchitecturesFeaturesAreAbsent) {
    // 30: the Arm v8 instructions; 63 and beyond: numbers no feature has.
    for (DWORD feature : {30u, 63u, 64u, 65u, 1000u, 0xFFFFFFFFu}) {
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(IsProcessorFeaturePresent(feature)) << feature;
        EXPECT_EQ(GetLastError(), 0xDEADBEEFu) << feature;
    }
}

}  // namespace
