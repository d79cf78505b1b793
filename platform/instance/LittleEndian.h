#pragma once
// 32-bit numbers as the instance block and the window messages store them:
// little-endian, whatever the machine.

#include <cstdint>

namespace quorvel {

inline std::uint32_t ReadLittleEndian32(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

inline void WriteLittleEndian32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace quorvel
