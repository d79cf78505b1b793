#pragma once
// The AES constant tables, computed at compile time from the field
// arithmetic so that no hand-typed entry can be wrong. Entries are 32-bit
// words whose byte i is byte i in memory (little-endian packing).

#include <array>
#include <bit>
#include <cstdint>

namespace quorvel::aes_tables {

constexpr std::uint8_t Times2(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

constexpr std::uint8_t Multiply(std::uint8_t x, std::uint8_t factor) {
    std::uint8_t product = 0;
    for (; factor != 0; factor >>= 1, x = Times2(x))
        if (factor & 1) product ^= x;
    return product;
}

constexpr std::array<std::uint8_t, 256> MakeSBox() {
    std::array<std::uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        std::uint8_t inverse = 0;
        for (int y = 1; y < 256 && x != 0; ++y)
            if (Multiply(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) == 1) {
                inverse = static_cast<std::uint8_t>(y);
                break;
            }
        std::uint8_t b = inverse;
        std::uint8_t s = b ^ std::rotl(b, 1) ^ std::rotl(b, 2) ^ std::rotl(b, 3) ^ std::rotl(b, 4) ^ 0x63;
        box[x] = s;
    }
    return box;
}

constexpr std::array<std::uint8_t, 256> kSBoxBytes = MakeSBox();

constexpr std::array<std::uint8_t, 256> MakeInverseSBox() {
    std::array<std::uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) box[kSBoxBytes[x]] = static_cast<std::uint8_t>(x);
    return box;
}

constexpr std::array<std::uint8_t, 256> kInverseSBoxBytes = MakeInverseSBox();

constexpr std::uint32_t Pack(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return std::uint32_t{b0} | std::uint32_t{b1} << 8 | std::uint32_t{b2} << 16 | std::uint32_t{b3} << 24;
}

constexpr std::array<std::uint32_t, 256> Widened(const std::array<std::uint8_t, 256>& bytes) {
    std::array<std::uint32_t, 256> words{};
    for (int x = 0; x < 256; ++x) words[x] = bytes[x];
    return words;
}

// S-box entries for the last round, byte value in the low byte.
constexpr std::array<std::uint32_t, 256> kSBox = Widened(kSBoxBytes);
constexpr std::array<std::uint32_t, 256> kInverseSBox = Widened(kInverseSBoxBytes);

// SubBytes and MixColumns of one byte in column position 0: 2·S, S, S, 3·S.
constexpr std::array<std::uint32_t, 256> MakeForwardTable() {
    std::array<std::uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x) {
        std::uint8_t s = kSBoxBytes[x];
        table[x] = Pack(Multiply(s, 2), s, s, Multiply(s, 3));
    }
    return table;
}

// InvSubBytes and InvMixColumns: 14·S⁻¹, 9·S⁻¹, 13·S⁻¹, 11·S⁻¹.
constexpr std::array<std::uint32_t, 256> MakeInverseTable() {
    std::array<std::uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x) {
        std::uint8_t s = kInverseSBoxBytes[x];
        table[x] = Pack(Multiply(s, 14), Multiply(s, 9), Multiply(s, 13), Multiply(s, 11));
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kForwardTable = MakeForwardTable();
constexpr std::array<std::uint32_t, 256> kInverseTable = MakeInverseTable();

constexpr std::array<std::uint8_t, 10> kRoundConstants = {0x01, 0x02, 0x04, 0x08, 0x10,
                                                           0x20, 0x40, 0x80, 0x1B, 0x36};

static_assert(kSBoxBytes[0x00] == 0x63 && kSBoxBytes[0x53] == 0xED && kSBoxBytes[0xFF] == 0x16);
static_assert(kForwardTable[0x00] == 0xA56363C6u);

}  // namespace quorvel::aes_tables
