#pragma once
// What the processor (and the kernel, for the wide registers) lets the
// cipher layers use, found once with cpuid.

namespace quorvel::cpu {

struct TFeatures {
    bool Aes = false;        // AES-NI with SSE4.1
    bool Avx2 = false;       // 256-bit integer vectors, enabled by the kernel
    bool VectorAes = false;  // VAES: AES rounds on 256-bit vectors
};

const TFeatures& Features() noexcept;

}  // namespace quorvel::cpu
