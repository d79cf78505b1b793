#pragma once
// Base64 on 256-bit vectors (AVX2), for Base64.cpp: the alphabet mapping of
// whole groups only; lines and skipping stay with the caller.

#include <cstddef>
#include <cstdint>

namespace quorvel::base64_vector {

bool Supported() noexcept;

// 24 bytes to 32 characters; reads 28 bytes from `bytes`.
void Encode24(const std::uint8_t* bytes, char* text);

// 32 alphabet characters to 24 bytes; false, with nothing written, when any
// of the 32 is outside the alphabet.
bool Decode32(const char* text, std::uint8_t* bytes);

}  // namespace quorvel::base64_vector
