// The vector forms of the alphabet mapping (after W. Muła and D. Lemire's
// published AVX2 method): bytes are spread to 6-bit fields with shuffles and
// multiplies, and fields become characters through small nibble lookups.
#include "crypto/Base64Vector.h"

#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_AVX2_TARGET __attribute__((target("avx2")))
#endif

namespace quorvel::base64_vector {

bool Supported() noexcept { return cpu::Features().Avx2; }

#if defined(__x86_64__) || defined(__i386__)

QUORVEL_AVX2_TARGET void Encode24(const std::uint8_t* bytes, char* text) {
    // Twelve bytes per 128-bit lane, each group of three spread over 32 bits.
    __m256i in = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12)));
    in = _mm256_shuffle_epi8(in, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                                  1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
    __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
    __m256i indices = _mm256_or_si256(high, low);
    // 0..25 -> class 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12;
    // each class has one offset to its character.
    __m256i classes = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
    classes = _mm256_or_si256(classes,
                              _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices), _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    __m256i characters = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, classes), indices);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(text), characters);
}

QUORVEL_AVX2_TARGET bool Decode32(const char* text, std::uint8_t* bytes) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i mask2F = _mm256_set1_epi8(0x2F);
    // A character is in the alphabet when the bit sets looked up by its low
    // and by its high nibble have nothing in common.
    const __m256i lowBits = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highBits = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(in, 4), mask2F);
    const __m256i lowNibbles = _mm256_and_si256(in, mask2F);
    const __m256i low = _mm256_shuffle_epi8(lowBits, lowNibbles);
    const __m256i high = _mm256_shuffle_epi8(highBits, highNibbles);
    if (!_mm256_testz_si256(low, high)) return false;
    const __m256i isSlash = _mm256_cmpeq_epi8(in, mask2F);
    const __m256i values = _mm256_add_epi8(in, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(isSlash, highNibbles)));
    // Four 6-bit values to three bytes, then the bytes of each lane together.
    __m256i merged = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    merged = _mm256_madd_epi16(merged, _mm256_set1_epi32(0x00011000));
    merged = _mm256_shuffle_epi8(merged, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                                          2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    merged = _mm256_permutevar8x32_epi32(merged, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(merged));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 16), _mm256_extracti128_si256(merged, 1));
    return true;
}

#else

void Encode24(const std::uint8_t*, char*) {}
bool Decode32(const char*, std::uint8_t*) { return false; }

#endif

}  // namespace quorvel::base64_vector
