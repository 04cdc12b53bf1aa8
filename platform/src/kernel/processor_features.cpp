// IsProcessorFeaturePresent: the running processor's features, read with cpuid once a
// process. A feature that needs the system to save wider registers (AVX and up) counts only
// when XCR0 says the system does.
#include <cstdint>

#include "win/sysinfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

uint64_t Bit(DWORD feature) { return uint64_t{1} << feature; }

uint64_t DetectFeatures() {
    uint64_t present = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    if (d & (1u << 8)) present |= Bit(PF_COMPARE_EXCHANGE_DOUBLE);
    if (d & (1u << 23)) present |= Bit(PF_MMX_INSTRUCTIONS_AVAILABLE);
    if (d & (1u << 25)) present |= Bit(PF_XMMI_INSTRUCTIONS_AVAILABLE);
    if (d & (1u << 4)) present |= Bit(PF_RDTSC_INSTRUCTION_AVAILABLE);
    if (d & (1u << 6)) present |= Bit(PF_PAE_ENABLED);
    if (d & (1u << 26)) present |= Bit(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
    if (c & (1u << 0)) present |= Bit(PF_SSE3_INSTRUCTIONS_AVAILABLE);
    if (c & (1u << 13)) present |= Bit(PF_COMPARE_EXCHANGE128);
    if (c & (1u << 9)) present |= Bit(PF_SSSE3_INSTRUCTIONS_AVAILABLE);
    if (c & (1u << 19)) present |= Bit(PF_SSE4_1_INSTRUCTIONS_AVAILABLE);
    if (c & (1u << 20)) present |= Bit(PF_SSE4_2_INSTRUCTIONS_AVAILABLE);
    const bool osSaves = (c & (1u << 27)) != 0;  // OSXSAVE: the system uses XSAVE
    if (osSaves) present |= Bit(PF_XSAVE_ENABLED);
    uint64_t xcr0 = 0;
    if (osSaves) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        xcr0 = (uint64_t{hi} << 32) | lo;
    }
    const bool ymmSaved = (xcr0 & 0x6) == 0x6;     // SSE and AVX state
    const bool zmmSaved = (xcr0 & 0xE6) == 0xE6;   // and opmask, ZMM upper halves, ZMM16-31
    const bool avx = ymmSaved && (c & (1u << 28)) != 0;
    if (avx) present |= Bit(PF_AVX_INSTRUCTIONS_AVAILABLE);
    unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (avx && (b & (1u << 5))) present |= Bit(PF_AVX2_INSTRUCTIONS_AVAILABLE);
        if (zmmSaved && (b & (1u << 16))) present |= Bit(PF_AVX512F_INSTRUCTIONS_AVAILABLE);
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d) && (d & (1u << 20))) present |= Bit(PF_NX_ENABLED);
#endif
    return present;
}

}  // namespace

extern "C" BOOL WINAPI IsProcessorFeaturePresent(DWORD feature) {
    static const uint64_t present = DetectFeatures();
    return feature < 64 && (present & Bit(feature)) ? TRUE : FALSE;
}
