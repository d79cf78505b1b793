/*
 * Finds once, on the first Features call, whether the processor reports AES-NI, AVX2 and VAES and
 * whether the kernel enables the wide registers; on other architectures every flag stays false.
 */
#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdint>

namespace quorvel::cpu {
namespace {

TFeatures Detect() noexcept {
    TFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
    features.Aes = (ecx & bit_AES) && (ecx & bit_SSE4_1);
    bool avx = (ecx & bit_OSXSAVE) && (ecx & bit_AVX);
    if (avx) {
        // The kernel must save the vector registers (XMM and YMM state).
        std::uint32_t low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        // XCR0 bits 1 and 2 are the XMM and YMM state, hence the mask 6.
        avx = (low & 6) == 6;
    }
    // AVX2 and VAES are in leaf 7 and are reported only when AVX is usable.
    if (!avx || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
    features.Avx2 = (ebx & bit_AVX2) != 0;
    features.VectorAes = features.Avx2 && features.Aes && (ecx & bit_VAES);
#endif
    return features;
}

}  // namespace

const TFeatures& Features() noexcept {
    static const TFeatures features = Detect();
    return features;
}

}  // namespace quorvel::cpu
