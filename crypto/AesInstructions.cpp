// The engine on the processor's AES instructions. The schedule words are
// the round keys' bytes in memory order, and the decryption schedule is that
// of the equivalent inverse cipher, which is what AESDEC expects; so both
// engines share one key expansion. Eight registers of blocks are kept in
// flight to hide the instructions' latency; with VAES each holds two blocks.
#include "crypto/AesEngines.h"

#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The target attributes let these functions use AES intrinsics without building the whole file for
// them. They may only run after the feature check.
#define QUORVEL_AES_TARGET __attribute__((target("aes,sse4.1")))
// The wide variant also needs AVX2 for its 256-bit registers.
#define QUORVEL_VAES_TARGET __attribute__((target("vaes,avx2,aes,sse4.1")))
#endif

namespace quorvel::aes_engines {

#if defined(__x86_64__) || defined(__i386__)

bool InstructionsSupported() noexcept { return cpu::Features().Aes; }

namespace {

// Eight independent blocks per pass, so consecutive round instructions do not wait on each other's
// results.
constexpr std::size_t kLanes = 8;

// Encrypt is a compile-time flag, so each instance keeps only one of the two instructions.
template <bool Encrypt>
QUORVEL_AES_TARGET inline __m128i Round(__m128i block, __m128i key) {
    return Encrypt ? _mm_aesenc_si128(block, key) : _mm_aesdec_si128(block, key);
}

template <bool Encrypt>
QUORVEL_AES_TARGET inline __m128i LastRound(__m128i block, __m128i key) {
    return Encrypt ? _mm_aesenclast_si128(block, key) : _mm_aesdeclast_si128(block, key);
}

// Unaligned loads and stores: the byte buffers carry no alignment guarantee.
QUORVEL_AES_TARGET inline __m128i Load(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

QUORVEL_AES_TARGET inline void Store(std::uint8_t* bytes, __m128i block) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), block);
}

template <bool Encrypt>
QUORVEL_VAES_TARGET inline __m256i WideRound(__m256i blocks, __m256i key) {
    return Encrypt ? _mm256_aesenc_epi128(blocks, key) : _mm256_aesdec_epi128(blocks, key);
}

template <bool Encrypt>
QUORVEL_VAES_TARGET inline __m256i WideLastRound(__m256i blocks, __m256i key) {
    return Encrypt ? _mm256_aesenclast_epi128(blocks, key) : _mm256_aesdeclast_epi128(blocks, key);
}

// Two blocks per register where the processor has VAES: sixteen in flight.
// Returns the number of blocks done; the rest is left to the 128-bit loop.
template <int Rounds, bool Encrypt>
QUORVEL_VAES_TARGET std::size_t RunWide(const std::uint32_t* words, const std::uint8_t* input, std::uint8_t* output,
                                        std::size_t blocks) {
    // Each 128-bit round key is copied into both halves, so one instruction applies the same round
    // to two blocks.
    __m256i k[Rounds + 1];
    for (int step = 0; step <= Rounds; ++step)
        k[step] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * (Encrypt ? step : Rounds - step))));
    std::size_t i = 0;
    // Sixteen blocks (256 bytes) per pass; for 40 blocks two passes cover 32, and 32 is returned.
    for (; i + 2 * kLanes <= blocks; i += 2 * kLanes) {
        __m256i b[kLanes];
#pragma GCC unroll 8
        // Lane l holds blocks i+2l and i+2l+1; the XOR with k[0] is the initial round-key
        // addition.
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            b[lane] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + 16 * (i + 2 * lane))),
                                       k[0]);
#pragma GCC unroll 14
        for (int step = 1; step < Rounds; ++step) {
#pragma GCC unroll 8
            for (std::size_t lane = 0; lane < kLanes; ++lane) b[lane] = WideRound<Encrypt>(b[lane], k[step]);
        }
#pragma GCC unroll 8
        // Every lane is loaded before any is stored, so input and output may be the same buffer.
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + 16 * (i + 2 * lane)),
                                WideLastRound<Encrypt>(b[lane], k[Rounds]));
    }
    return i;
}

template <int Rounds, bool Encrypt>
QUORVEL_AES_TARGET void Run(const std::uint32_t* words, const std::uint8_t* input, std::uint8_t* output,
                            std::size_t blocks) {
    // Decryption walks the schedule from its end.
    __m128i k[Rounds + 1];
    // For decryption, step 0 loads the schedule's last round key; with 10 rounds that is words
    // 40..43, and the final step uses words 0..3.
    for (int step = 0; step <= Rounds; ++step) k[step] = Load(reinterpret_cast<const std::uint8_t*>(
                                                    words + 4 * (Encrypt ? step : Rounds - step)));
    // Without VAES the eight-block loop starts at block 0.
    std::size_t i = cpu::Features().VectorAes ? RunWide<Rounds, Encrypt>(words, input, output, blocks) : 0;
    // For 40 blocks with VAES, this loop handles the 8 left after the wide pass; without VAES it
    // makes five passes.
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i b[kLanes];
#pragma GCC unroll 8
        for (std::size_t lane = 0; lane < kLanes; ++lane) b[lane] = _mm_xor_si128(Load(input + 16 * (i + lane)), k[0]);
#pragma GCC unroll 14
        for (int step = 1; step < Rounds; ++step) {
#pragma GCC unroll 8
            for (std::size_t lane = 0; lane < kLanes; ++lane) b[lane] = Round<Encrypt>(b[lane], k[step]);
        }
#pragma GCC unroll 8
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            Store(output + 16 * (i + lane), LastRound<Encrypt>(b[lane], k[Rounds]));
    }
    // Fewer than eight blocks remain and are done one by one; for 13 blocks without VAES, one
    // eight-block pass leaves 5 here.
    for (; i < blocks; ++i) {
        __m128i b = _mm_xor_si128(Load(input + 16 * i), k[0]);
#pragma GCC unroll 14
        for (int step = 1; step < Rounds; ++step) b = Round<Encrypt>(b, k[step]);
        Store(output + 16 * i, LastRound<Encrypt>(b, k[Rounds]));
    }
}

// One Run instance per round count, so the round loops have fixed trip counts to unroll.
template <bool Encrypt>
void Dispatch(const std::uint32_t* keys, int rounds, const std::uint8_t* input, std::uint8_t* output,
              std::size_t blocks) {
    switch (rounds) {
        case 10: return Run<10, Encrypt>(keys, input, output, blocks);
        case 12: return Run<12, Encrypt>(keys, input, output, blocks);
        // Any round count other than 10 or 12 runs as 14 rounds.
        default: return Run<14, Encrypt>(keys, input, output, blocks);
    }
}

}  // namespace

void InstructionsEncryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input,
                               std::uint8_t* output, std::size_t blocks) {
    Dispatch<true>(keys, rounds, input, output, blocks);
}

void InstructionsDecryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input,
                               std::uint8_t* output, std::size_t blocks) {
    Dispatch<false>(keys, rounds, input, output, blocks);
}

#else

// Off x86 no instructions are reported, and the entry points do nothing, so the support check must
// come first.
bool InstructionsSupported() noexcept { return false; }
void InstructionsEncryptBlocks(const std::uint32_t*, int, const std::uint8_t*, std::uint8_t*, std::size_t) {}
void InstructionsDecryptBlocks(const std::uint32_t*, int, const std::uint8_t*, std::uint8_t*, std::size_t) {}

#endif

}  // namespace quorvel::aes_engines
