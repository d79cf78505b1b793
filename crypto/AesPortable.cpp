// The table-driven engine: the state as four column words, one 256-entry
// table per direction used at four rotations, every round unrolled.
#include <bit>
#include <cstring>

#include "crypto/AesEngines.h"
#include "crypto/AesTables.h"

namespace quorvel::aes_engines {
namespace {

using aes_tables::kForwardTable;
using aes_tables::kInverseSBox;
using aes_tables::kInverseTable;
using aes_tables::kSBox;

// Reads four block bytes as a word whose byte i is memory byte i, the packing the tables in
// AesTables.h are built for; memcpy allows any alignment.
inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    // On big-endian hosts the swap keeps memory byte 0 in the low byte, so one set of tables and
    // rotations serves both byte orders.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

inline void StoreWord(std::uint8_t* bytes, std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    std::memcpy(bytes, &word, 4);
}

// Index 0 is the low byte; e.g. Byte(0xA56363C6, 0) is 0xC6 and Byte(0xA56363C6, 3) is 0xA5.
inline std::uint8_t Byte(std::uint32_t word, int index) { return static_cast<std::uint8_t>(word >> (8 * index)); }

// Output column c takes row r from column c + r (ShiftRows).
inline std::uint32_t ForwardColumn(std::uint32_t s0, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                                   std::uint32_t key) {
    // Each lookup gives one byte's SubBytes and MixColumns share for row 0; rotating left by 8·r
    // moves it to row r. Output row 0 thus sums 2·S(a0), 3·S(a1), S(a2) and S(a3), the MixColumns
    // row, before the round key is added.
    return kForwardTable[Byte(s0, 0)] ^ std::rotl(kForwardTable[Byte(s1, 1)], 8) ^
           std::rotl(kForwardTable[Byte(s2, 2)], 16) ^ std::rotl(kForwardTable[Byte(s3, 3)], 24) ^ key;
}

inline std::uint32_t ForwardLastColumn(std::uint32_t s0, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                                       std::uint32_t key) {
    // The last round has no MixColumns, so plain S-box values are shifted to their row instead of
    // using the table.
    return kSBox[Byte(s0, 0)] ^ kSBox[Byte(s1, 1)] << 8 ^ kSBox[Byte(s2, 2)] << 16 ^ kSBox[Byte(s3, 3)] << 24 ^ key;
}

// Output column c takes row r from column c - r (InvShiftRows); callers
// pass the columns in that order.
inline std::uint32_t InverseColumn(std::uint32_t s0, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                                   std::uint32_t key) {
    // Output row 0 sums 14, 11, 13 and 9 times the inverse S-box values with the round key added
    // afterwards, so the keys must be the schedule from ToDecryptionKeys.
    return kInverseTable[Byte(s0, 0)] ^ std::rotl(kInverseTable[Byte(s1, 1)], 8) ^
           std::rotl(kInverseTable[Byte(s2, 2)], 16) ^ std::rotl(kInverseTable[Byte(s3, 3)], 24) ^ key;
}

inline std::uint32_t InverseLastColumn(std::uint32_t s0, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                                       std::uint32_t key) {
    return kInverseSBox[Byte(s0, 0)] ^ kInverseSBox[Byte(s1, 1)] << 8 ^ kInverseSBox[Byte(s2, 2)] << 16 ^
           kInverseSBox[Byte(s3, 3)] << 24 ^ key;
}

// Initial AddRoundKey, Rounds-1 full rounds, then a last round without MixColumns. All four words
// are loaded before any output is stored, so input and output may be the same buffer, as
// CryptBlocks in ElAES.cpp uses them.
template <int Rounds>
void EncryptOne(const std::uint32_t* k, const std::uint8_t* input, std::uint8_t* output) {
    std::uint32_t s0 = LoadWord(input) ^ k[0], s1 = LoadWord(input + 4) ^ k[1];
    std::uint32_t s2 = LoadWord(input + 8) ^ k[2], s3 = LoadWord(input + 12) ^ k[3];
#pragma GCC unroll 14
    for (int round = 1; round < Rounds; ++round) {
        // Round r reads key words 4r to 4r+3; with Rounds 10 the loop reads words 4..39 and the
        // last round words 40..43.
        const std::uint32_t* rk = k + 4 * round;
        std::uint32_t t0 = ForwardColumn(s0, s1, s2, s3, rk[0]);
        std::uint32_t t1 = ForwardColumn(s1, s2, s3, s0, rk[1]);
        std::uint32_t t2 = ForwardColumn(s2, s3, s0, s1, rk[2]);
        std::uint32_t t3 = ForwardColumn(s3, s0, s1, s2, rk[3]);
        // Each new column reads all four old words, hence the temporaries.
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    const std::uint32_t* rk = k + 4 * Rounds;
    StoreWord(output, ForwardLastColumn(s0, s1, s2, s3, rk[0]));
    StoreWord(output + 4, ForwardLastColumn(s1, s2, s3, s0, rk[1]));
    StoreWord(output + 8, ForwardLastColumn(s2, s3, s0, s1, rk[2]));
    StoreWord(output + 12, ForwardLastColumn(s3, s0, s1, s2, rk[3]));
}

template <int Rounds>
void DecryptOne(const std::uint32_t* k, const std::uint8_t* input, std::uint8_t* output) {
    // Decryption walks the schedule backwards: first the key at word 4·Rounds, last words 0..3,
    // which InvertSchedule leaves unchanged.
    const std::uint32_t* first = k + 4 * Rounds;
    std::uint32_t s0 = LoadWord(input) ^ first[0], s1 = LoadWord(input + 4) ^ first[1];
    std::uint32_t s2 = LoadWord(input + 8) ^ first[2], s3 = LoadWord(input + 12) ^ first[3];
#pragma GCC unroll 14
    for (int round = Rounds - 1; round >= 1; --round) {
        const std::uint32_t* rk = k + 4 * round;
        // The order s0, s3, s2, s1 makes row r come from column c - r.
        std::uint32_t t0 = InverseColumn(s0, s3, s2, s1, rk[0]);
        std::uint32_t t1 = InverseColumn(s1, s0, s3, s2, rk[1]);
        std::uint32_t t2 = InverseColumn(s2, s1, s0, s3, rk[2]);
        std::uint32_t t3 = InverseColumn(s3, s2, s1, s0, rk[3]);
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    StoreWord(output, InverseLastColumn(s0, s3, s2, s1, k[0]));
    StoreWord(output + 4, InverseLastColumn(s1, s0, s3, s2, k[1]));
    StoreWord(output + 8, InverseLastColumn(s2, s1, s0, s3, k[2]));
    StoreWord(output + 12, InverseLastColumn(s3, s2, s1, s0, k[3]));
}

template <void (*One)(const std::uint32_t*, const std::uint8_t*, std::uint8_t*)>
void Each(const std::uint32_t* keys, const std::uint8_t* input, std::uint8_t* output, std::size_t blocks) {
    for (std::size_t i = 0; i < blocks; ++i) One(keys, input + 16 * i, output + 16 * i);
}

}  // namespace

void PortableEncryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input, std::uint8_t* output,
                           std::size_t blocks) {
    // The template argument makes the round loop bound a constant; any value other than 10 or 12
    // runs 14 rounds.
    switch (rounds) {
        case 10: return Each<EncryptOne<10>>(keys, input, output, blocks);
        case 12: return Each<EncryptOne<12>>(keys, input, output, blocks);
        default: return Each<EncryptOne<14>>(keys, input, output, blocks);
    }
}

void PortableDecryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input, std::uint8_t* output,
                           std::size_t blocks) {
    // Same dispatch as encryption; any rounds value other than 10 or 12 runs 14 rounds.
    switch (rounds) {
        case 10: return Each<DecryptOne<10>>(keys, input, output, blocks);
        case 12: return Each<DecryptOne<12>>(keys, input, output, blocks);
        default: return Each<DecryptOne<14>>(keys, input, output, blocks);
    }
}

}  // namespace quorvel::aes_engines
