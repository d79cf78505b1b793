#pragma once
// The two block engines behind ElAES, for its own use. Both take a schedule
// as ElAES lays it out (round key i at words 4i..4i+3, bytes in memory
// order) and process whole blocks; input and output may be the same buffer.

#include <cstddef>
#include <cstdint>

namespace quorvel::aes_engines {

using TBlocksRoutine = void (*)(const std::uint32_t* keys, int rounds, const std::uint8_t* input,
                                std::uint8_t* output, std::size_t blocks);

void PortableEncryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input, std::uint8_t* output,
                           std::size_t blocks);
void PortableDecryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input, std::uint8_t* output,
                           std::size_t blocks);

// The processor's AES instructions; call only when InstructionsSupported().
bool InstructionsSupported() noexcept;
void InstructionsEncryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input,
                               std::uint8_t* output, std::size_t blocks);
void InstructionsDecryptBlocks(const std::uint32_t* keys, int rounds, const std::uint8_t* input,
                               std::uint8_t* output, std::size_t blocks);

}  // namespace quorvel::aes_engines
